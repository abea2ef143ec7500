// A fixture for the include check, never compiled: Linux headers, one of
// POSIX and one of the Linux side of the platform layer.
#pragma once

#include <unistd.h>
#include "platform/linux/host_idle.h"
#include "platform/idle.h"
