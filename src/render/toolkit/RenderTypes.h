#pragma once
// What every renderer shares: the progress and cancel callback. A renderer is
// a function of a picture, a text, the project parameters, a random generator
// and this callback; it returns an image plus the placed characters.

#include <functional>

namespace gm {

// Called after every row or step with the work done and the work in all.
// Returning false asks the renderer to stop at the next row (KeepRendering
// cleared); it then returns what it has drawn so far, marked as cancelled.
using ProgressFn = std::function<bool(long long done, long long total)>;

inline bool keepGoing(const ProgressFn &fn, long long done, long long total)
{
    return !fn || fn(done, total);
}

} // namespace gm
