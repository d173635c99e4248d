#pragma once
// How many threads the program may keep busy at once. The budget starts as
// the number of processors the process may run on (its CPU mask: taskset, a
// container's cpuset), not the machine's total, and `--threads N` or the
// window's preference can set it. Every stage that starts threads takes its
// share of it through `threadsFor`, so that the whole program stays within
// it; the results never depend on it.

#include <functional>

namespace gm {

// The most threads any budget may hold.
inline constexpr int kMaxThreadBudget = 256;

// The processors of the CPU mask (at least 1).
int availableProcessors();

// The budget now: the value set by setThreadBudget, else availableProcessors(),
// less the threads lent (BudgetLoan), at least 1.
int threadBudget();

// Sets the budget (clamped to 1..kMaxThreadBudget); 0 goes back to the CPU mask.
void setThreadBudget(int threads);

// One thread of the budget lent to work that runs beside the stages on a
// thread of its own (the command line opens a mosaic's faces while the
// picture decodes): while the loan is held, threadBudget() is one less, so
// the stages that start meanwhile leave that thread to it. It is taken only
// when the budget holds at least 2 (held() says whether it was), and the
// budget never falls below 1.
class BudgetLoan
{
public:
    BudgetLoan();
    ~BudgetLoan();
    BudgetLoan(const BudgetLoan &) = delete;
    BudgetLoan &operator=(const BudgetLoan &) = delete;
    bool held() const { return m_held; }

private:
    bool m_held;
};

// The threads a stage with `units` independent pieces of work should use:
// the budget, never more than the pieces, at least 1.
int threadsFor(long long units);

// Runs fn(firstRow, endRow) over `rows` in bands of at least `minRows` rows
// on up to the budget's threads (the calling thread takes the first band;
// bands whose thread cannot be started run here too). For work whose rows
// do not depend on each other: the result is the same for any split.
void forRowBandsOnBudget(int rows, int minRows, const std::function<void(int, int)> &fn);
// The same on at most `threads` threads (a stage given its share).
void forRowBands(int rows, int minRows, int threads, const std::function<void(int, int)> &fn);

// Makes pieces 0..count-1 with make(i) on up to `threads` threads and hands
// each to write(i) on the calling thread, in order, as soon as it and all
// before it are made. Workers run at most twice their number of pieces
// ahead of the one written, so the memory held stays bounded. write returns
// false to stop (a failure, or a stop asked for): no later piece is written
// and no new one is made. With one thread, or when none can be started, the
// calling thread makes each piece just before writing it. True when every
// piece was written.
bool makeAndWriteInOrder(int count, int threads, const std::function<void(int)> &make,
                         const std::function<bool(int)> &write);

} // namespace gm
