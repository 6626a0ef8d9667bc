// The process's own memory. A long run (a toss of a million TICs) frees and allocates all the
// time; the allocator keeps what was freed in the middle of its heaps for later use, and the
// pages of those holes stay resident. Handing them back from time to time keeps the resident
// size near what the run actually holds.
#pragma once

namespace quvix {

// Gives the free pages of every heap of the process back to the system (the memory itself
// stays available to the program). Costs a pass over the free lists: for use after large
// frees, not per allocation.
void ReleaseFreeMemory();

}  // namespace quvix
