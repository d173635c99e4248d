#include "base/ThreadBudget.h"

#include "base/StartThread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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

void forRowBandsOnBudget(int rows, int minRows, const std::function<void(int, int)> &fn)
{
    if (rows <= 0)
        return;
    const int n = threadsFor(rows / std::max(1, minRows));
    std::vector<std::thread> helpers;
    std::vector<int> ranAlone; // bands no thread could be had for
    for (int t = 1; t < n; ++t) {
        const int y0 = int(static_cast<long long>(rows) * t / n);
        const int y1 = int(static_cast<long long>(rows) * (t + 1) / n);
        if (!startThread(helpers, [&fn, y0, y1] { fn(y0, y1); }))
            ranAlone.push_back(t);
    }
    fn(0, int(static_cast<long long>(rows) / n));
    for (int t : ranAlone)
        fn(int(static_cast<long long>(rows) * t / n), int(static_cast<long long>(rows) * (t + 1) / n));
    for (std::thread &h : helpers)
        h.join();
}

} // namespace gm
