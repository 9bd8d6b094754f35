// Forwarding header: money texts live in the core.
#pragma once
#include "poker/money.h"  // IWYU pragma: export
