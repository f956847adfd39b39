// The test program carries no resources of its own.
#include "util/Resources.h"

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{};
    return module;
}
