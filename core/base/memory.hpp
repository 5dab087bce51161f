#pragma once

namespace tallyhour {

// Hands memory the program has freed back to the system. The allocator keeps what a thread freed
// for that thread's next allocations, so a worker that once held a whole workspace's text would
// otherwise keep its size for as long as the program runs. Costs a walk over the free lists: call
// it on a worker, after such a job.
void releaseFreedMemory();

} // namespace tallyhour
