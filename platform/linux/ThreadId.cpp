// Thread ids on Linux: the kernel thread id from gettid.
#include "platform/ThreadId.h"

#include <unistd.h>

namespace platform {

unsigned long CurrentThreadId() { return static_cast<unsigned long>(::gettid()); }

}  // namespace platform
