// The BIOS tick count: a monotonic clock at 18.2 ticks a second.
#pragma once
#include <cstdint>

inline constexpr double TicksPerSecond = 18.2;

// Ticks since an arbitrary fixed start; never goes back.
std::uint32_t biosTicks();
