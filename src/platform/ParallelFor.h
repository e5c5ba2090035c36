// A parallel loop over an index range on a process-wide pool of worker threads, in place of the
// platform task scheduler: the range is split into contiguous parts whose sizes differ by at
// most one, one part per worker (or per index when there are fewer indices); the calling thread
// runs the last part itself and returns when every part has run.
#pragma once

#include <cstddef>
#include <functional>

namespace vxplatform
{
// Runs body(i) for i in 0..count-1. count 1 runs on the calling thread without the pool. May
// be called from several threads at once; a body must not call ParallelFor itself.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

// Threads that take part in one loop: the pool's workers plus the calling thread.
std::size_t ParallelForThreads();
}
