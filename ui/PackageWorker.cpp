// Placeholder: filled in with the package sequence.
#include "ui/PackageWorker.h"

#include "app/GameState.h"

int PackageThreadProc(StatusText*) {
    g_bGameReady = true;
    return 1;
}
