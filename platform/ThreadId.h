// The identity of the calling thread as the operating system numbers it, for
// diagnostic lines.
#pragma once

namespace platform {

// The kernel's id of the calling thread (not the thread library's handle).
unsigned long CurrentThreadId();

}  // namespace platform
