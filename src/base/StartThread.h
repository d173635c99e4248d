#pragma once
// Starting a helper thread where having none must not end the program.

#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace gm {

// Starts a copy of `fn` on a thread of its own, added to `threads`. False,
// with nothing started, when no thread can be had (the address space or the
// process's thread limit is used up): the caller then does the work itself,
// which gives the same result.
template <typename F>
bool startThread(std::vector<std::thread> &threads, const F &fn)
{
    try {
        threads.emplace_back(fn);
        return true;
    } catch (const std::system_error &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace gm
