/*
 * Lowers the calling thread's scheduling priority.
 */
#include "platform/linux/background_thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace qxfax::linux {

bool LowerThisThread() {
  // The thread's own id is needed: getpid would name the main thread.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), BACKGROUND_NICE) == 0;
}

}  // namespace qxfax::linux
