#include "base/ThreadBudget.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace gm {

namespace {

std::atomic<int> g_budget{0}; // 0: the CPU mask

} // namespace

int availableProcessors()
{
    // Read each time: the mask may change while the program runs.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int threadBudget()
{
    const int set = g_budget.load(std::memory_order_relaxed);
    return set > 0 ? set : std::min(availableProcessors(), kMaxThreadBudget);
}

void setThreadBudget(int threads)
{
    g_budget.store(threads <= 0 ? 0 : std::min(threads, kMaxThreadBudget), std::memory_order_relaxed);
}

int threadsFor(long long units)
{
    return int(std::clamp<long long>(units, 1, threadBudget()));
}

} // namespace gm
