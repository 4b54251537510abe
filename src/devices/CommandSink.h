#pragma once
#include "core/CommandSink.h" // moved to core; kept so older includes still build
