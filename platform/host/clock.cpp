// The BIOS tick count from the host's monotonic clock.
#include "platform/host/clock.h"

#include <time.h>

std::uint32_t biosTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 18.2 ticks a second = 91 ticks every 5 seconds, in whole milliseconds.
    const unsigned long long ms =
        static_cast<unsigned long long>(now.tv_sec) * 1000ull + static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
    return static_cast<std::uint32_t>(ms * 91ull / 5000ull);
}
