#include "runtime/errors/memory_reserve.h"

#include <cstdlib>
#include <new>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

// Enough for the few exception objects alive at once: a bad_alloc, the error it becomes and
// an error of the end step's closing.
constexpr std::size_t kMemoryReserve = 16 * 1024;
void* memoryReserve = nullptr;

// A failed new: the reserve goes back to the heap, where the bad_alloc's object then lies.
void GiveBackAndFail() {
  ReleaseMemoryReserve();
  throw std::bad_alloc();
}

}  // namespace

bool KeepMemoryReserve() noexcept {
  if (memoryReserve == nullptr) memoryReserve = std::malloc(kMemoryReserve);
  if (memoryReserve == nullptr) return false;
  std::set_new_handler(GiveBackAndFail);
  return true;
}

void ReleaseMemoryReserve() noexcept {
  if (memoryReserve == nullptr) return;
  std::free(memoryReserve);
  memoryReserve = nullptr;
  std::set_new_handler(nullptr);
}

void* AllocateRunBuffer(std::size_t size) {
  void* buffer = std::malloc(size);
  if (buffer == nullptr) RaiseRunError(OutOfMemory);
  return buffer;
}

}  // namespace orbendale
