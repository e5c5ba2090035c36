#include "core/util/SteadyClock.h"

int64_t SteadyClock::NowNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const SteadyClock& SteadyClock::Real()
{
    static const SteadyClock clock;
    return clock;
}
