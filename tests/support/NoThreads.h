#pragma once
// Runs a check in a child process in which no thread can be started: its
// address space has room for small allocations but not for a thread's stack
// (and new threads ask for stacks larger than any that ended threads left
// for reuse).

#include <functional>

namespace gmtest {

// The child's exit status: 0 when `check` returned true, 1 when false, 3
// when it threw, 2 when the child could not be set up; -1 when it ended by
// a signal (an abort or a crash).
int runWithoutThreads(const std::function<bool()> &check);

} // namespace gmtest
