// Thread ids on Windows: the system's thread id, as diagnostic tools show it.
#include "platform/ThreadId.h"

#include <windows.h>

namespace platform {

unsigned long CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace platform
