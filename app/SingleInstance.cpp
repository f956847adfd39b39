// Placeholder: filled in with the single-instance checks.
#include "app/SingleInstance.h"

void EnsureSingleInstance() {}
void HoldInstanceLock() {}
