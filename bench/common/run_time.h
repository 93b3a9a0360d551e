#pragma once
// Wall and processor time of one piece of a benchmark.
#include <time.h>

namespace benchtime {

inline double Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timed {
    double wall = 0, cpu = 0;
};

template <typename F>
Timed Time(F&& f) {
    const double w = Now(CLOCK_MONOTONIC), c = Now(CLOCK_PROCESS_CPUTIME_ID);
    f();
    return {Now(CLOCK_MONOTONIC) - w, Now(CLOCK_PROCESS_CPUTIME_ID) - c};
}

}  // namespace benchtime
