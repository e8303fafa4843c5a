// Memory held back for the moment the heap runs out. Raising a RunError allocates its
// exception object, and a failed new throws a bad_alloc that needs one too; with the heap
// exhausted, and the C++ runtime's own emergency store never made (under a tight limit its
// start-up allocation fails), that allocation would end the process in std::terminate. So
// every raise gives the reserve back first, and the exception object finds memory there.
#pragma once

#include <cstddef>

namespace orbendale {

// Takes the reserve with std::malloc, which reports a failure without an exception, and
// makes a failing new give it back and throw. False when the heap cannot give even that:
// then no error can safely be raised.
bool KeepMemoryReserve() noexcept;

// Gives the reserve back to the heap and puts the default new handler back; nothing when no
// reserve is held.
void ReleaseMemoryReserve() noexcept;

// A buffer of the run from std::malloc, freed with std::free; error 7 "Out of memory" when
// the heap has no room for it.
void* AllocateRunBuffer(std::size_t size);

}  // namespace orbendale
