#pragma once
// Work on a picture's rows split into bands over several threads.

#include <functional>

namespace gm {

// Runs fn(firstRow, endRow) over `rows` split into bands on up to `threads`
// threads (the calling thread takes the first band).
void forRowBands(int rows, int threads, const std::function<void(int, int)> &fn);

} // namespace gm
