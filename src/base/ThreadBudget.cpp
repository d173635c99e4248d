/*
 * Answers how many threads may be busy right now and splits work over that many. Two process-wide
 * atomics hold the state: a chosen budget, where 0 lets the CPU mask decide, and the number of
 * threads lent out; threadBudget() combines them anew at each call. The functions that start
 * threads keep part of the work on the calling thread and join their helpers before returning, so
 * helpers may refer to the caller's callables and local variables.
 */
#include "base/ThreadBudget.h"

#include "base/StartThread.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace gm {

namespace {

std::atomic<int> g_budget{0}; // 0: the CPU mask
std::atomic<int> g_lent{0};   // threads lent to work beside the stages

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

namespace {

int wholeBudget()
{
    const int set = g_budget.load(std::memory_order_relaxed);
    return set > 0 ? set : std::min(availableProcessors(), kMaxThreadBudget);
}

} // namespace

int threadBudget()
{
    // Lowering the setting to 1 while one loan is out would give 1 - 1 = 0, so the result is held
    // at 1.
    return std::max(1, wholeBudget() - g_lent.load(std::memory_order_relaxed));
}

BudgetLoan::BudgetLoan() : m_held(threadBudget() >= 2)
{
    if (m_held)
        g_lent.fetch_add(1, std::memory_order_relaxed);
}

BudgetLoan::~BudgetLoan()
{
    // A loan refused at a budget of 1 was never counted; giving it back would push g_lent below
    // zero and raise the budget.
    if (m_held)
        g_lent.fetch_sub(1, std::memory_order_relaxed);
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
    forRowBands(rows, minRows, threadBudget(), fn);
}

void forRowBands(int rows, int minRows, int threads, const std::function<void(int, int)> &fn)
{
    if (rows <= 0)
        return;
    // With 100 rows, minRows 30 and 8 threads, 100 / 30 gives 3 bands: 0-33, 33-66 and 66-100.
    // Each end equals the next start, so no row is lost or done twice.
    const int n = int(std::clamp<long long>(rows / std::max(1, minRows), 1, std::clamp(threads, 1, kMaxThreadBudget)));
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

bool makeAndWriteInOrder(int count, int threads, const std::function<void(int)> &make,
                         const std::function<bool(int)> &write)
{
    if (count <= 0)
        return true;
    threads = std::clamp(threads, 1, count);
    // With 2 threads the window is 4: pieces 0 to 3 may start before anything is written, piece 4
    // only once piece 0 is.
    const int window = 2 * threads;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> made(size_t(count), 0);
    int next = 0, written = 0;
    bool stop = false;
    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= count || next < written + window; });
            if (stop || next >= count)
                return;
            const int i = next++;
            // Piece i is already claimed, so make can run unlocked beside the other workers.
            lock.unlock();
            make(i);
            lock.lock();
            made[size_t(i)] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads && threads > 1; ++t)
        if (!startThread(workers, work))
            break; // fewer threads than asked: those that started do the work
    const bool alone = workers.empty();

    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        if (alone) {
            make(i);
        } else {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return made[size_t(i)] != 0; });
        }
        ok = write(i);
        if (!alone) {
            std::lock_guard lock(mutex);
            written = i + 1;
            changed.notify_all();
        }
    }
    if (!alone) {
        {
            std::lock_guard lock(mutex);
            // Workers waiting for the window to move must see stop, or join() would wait forever
            // after a failed write.
            stop = true;
            changed.notify_all();
        }
        for (std::thread &t : workers)
            t.join();
    }
    return ok;
}

} // namespace gm
