#pragma once
#include "core/AutoResetEvent.h" // moved to core; kept so older includes still build
