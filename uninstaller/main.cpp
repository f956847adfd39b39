// Placeholder: filled in with the uninstall steps.
#include "util/Resources.h"

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{};
    return module;
}

int main() { return 255; }
