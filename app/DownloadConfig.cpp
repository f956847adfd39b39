// Placeholder: filled in with the download configuration fetch.
#include "app/KRNLaunch.h"

void CKRNLaunchApp::CheckDownloadConfig() {}
