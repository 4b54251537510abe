#pragma once
#include "core/TimedLock.h" // moved to core; kept so older includes still build
