// The tool's own entries of the C++ runtime, linked here in place of the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace tonmar_test {
namespace {

TEST(CxxRuntime, NothrowNewReturnsNullWhenMemoryRunsOut) {
  void* memory = ::operator new(SIZE_MAX / 2, std::nothrow);
  EXPECT_EQ(memory, nullptr);
  ::operator delete(memory, std::nothrow);
}

TEST(CxxRuntime, NewOfNothingIsStillAnObjectOfItsOwn) {
  void* first = ::operator new(0);
  void* second = ::operator new(0, std::nothrow);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(first, second);
  ::operator delete(first);
  ::operator delete(second);
}

TEST(CxxRuntimeDeathTest, PlainNewEndsTheProcessWhenMemoryRunsOut) {
  EXPECT_DEATH(static_cast<void>(::operator new(SIZE_MAX / 2)), "");
}

}  // namespace
}  // namespace tonmar_test
