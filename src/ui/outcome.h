// Forwarding header: outcome texts live in the core.
#pragma once
#include "poker/outcome.h"  // IWYU pragma: export
