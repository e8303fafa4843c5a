#include "runtime/errors/memory_reserve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "runtime/errors/run_error.h"

namespace orbendale {
namespace {

// Larger than any object may be (more than PTRDIFF_MAX bytes): std::malloc answers it with a
// null pointer at once, on 32-bit hosts too, where half the address space may be had.
constexpr std::size_t kTooMuch = SIZE_MAX / 2 + 1;

// The reserve is held while the run works and given back before any error is raised, so the
// error's exception object finds memory.
TEST(MemoryReserveTest, EveryRaiseGivesTheReserveBackFirst) {
  ASSERT_TRUE(KeepMemoryReserve());
  EXPECT_NE(std::get_new_handler(), nullptr);
  EXPECT_THROW(RaiseRunError(FileNotFound), RunError);
  EXPECT_EQ(std::get_new_handler(), nullptr);
  ReleaseMemoryReserve();  // nothing held: nothing done
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

#if !defined(ORBENDALE_SANITIZED)  // the sanitizer's allocator stops at such a request
TEST(MemoryReserveTest, ABufferTheHeapCannotGiveIsErrorSeven) {
  ASSERT_TRUE(KeepMemoryReserve());
  try {
    AllocateRunBuffer(kTooMuch);
    FAIL() << "AllocateRunBuffer returned";
  } catch (const RunError& error) {
    EXPECT_EQ(error.id(), OutOfMemory);
  }
  EXPECT_EQ(std::get_new_handler(), nullptr);
  void* buffer = AllocateRunBuffer(4096);
  EXPECT_NE(buffer, nullptr);
  std::free(buffer);
}

TEST(MemoryReserveTest, AFailedNewGivesTheReserveBackAndThrows) {
  ASSERT_TRUE(KeepMemoryReserve());
  volatile std::size_t size = kTooMuch;  // not folded into a known-bad size at compile time
  // Kept in a volatile pointer: an optimiser may drop a new whose memory nobody uses.
  char* volatile buffer = nullptr;
  EXPECT_THROW(buffer = new char[size], std::bad_alloc);
  delete[] buffer;
  EXPECT_EQ(std::get_new_handler(), nullptr);
}
#endif

}  // namespace
}  // namespace orbendale
