#pragma once
// Heap allocations counted by replacing every form of operator new, for the benchmarks and tools
// that show how much a frame allocates. The counting operators are built as an object library of
// their own (allocation_counter), linked only into the programs that want them: inside the static
// testing library, any program that allocates would pull them in to resolve operator new.

#include <cstdint>

namespace testing_support {

// Allocations through operator new (any form) since the program started; the hook's own are not
// counted.
std::uint64_t allocation_count();

// Called after each counted allocation while set (for example to print the call stack), on the
// allocating thread; allocations made inside the hook are neither counted nor reported. nullptr
// removes it.
void set_allocation_hook(void (*hook)());

}  // namespace testing_support
