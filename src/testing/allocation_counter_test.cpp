/*
 * Tests the counting operators by reading allocation_count before and after a piece of work and
 * comparing the difference, since the total also includes what the rest of the program allocated.
 * The first test goes through several forms of new, then alignment, then work that allocates
 * nothing. The second sets a hook that itself allocates, then removes it.
 */
#include "testing/allocation_counter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

// An alignment of 64 is above the default of operator new on common platforms, so new Wide picks
// the aligned overloads.
struct alignas(64) Wide {
    std::uint8_t bytes[64];
};

// Pointers stored here escape, so the compiler cannot drop the allocations under test.
void* volatile sink = nullptr;
template <class T>
T* kept(T* p) {
    sink = p;
    return p;
}

TEST(AllocationCounter, CountsEveryFormOfNew) {
    struct Case {
        const char* form;
        void (*allocate)();
    };
    const Case cases[] = {
        {"new", [] { delete kept(new int(1)); }},
        {"new[]", [] { delete[] kept(new int[4]); }},
        {"aligned new", [] { delete kept(new Wide{}); }},
        {"aligned new[]", [] { delete[] kept(new Wide[3]); }},
        {"nothrow new", [] { delete kept(new (std::nothrow) int(1)); }},
        {"a vector's growth",
         [] {
             std::vector<int> v(100);
             v.push_back(1);
             kept(v.data());
         }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = testing_support::allocation_count();
        c.allocate();
        // At least one, not exactly one: the vector allocates for its 100 elements and may
        // allocate again to grow.
        EXPECT_GE(testing_support::allocation_count() - before, 1u) << c.form;
    }
    // Aligned forms honour the alignment.
    const auto wide = std::make_unique<Wide[]>(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(kept(wide.get())) % 64, 0u);
    // Work without allocations counts nothing.
    std::vector<int> reserved;
    // Reserved before the count is read, so the 16 push_backs find room.
    reserved.reserve(16);
    const std::uint64_t before = testing_support::allocation_count();
    for (int i = 0; i < 16; ++i) reserved.push_back(i);
    EXPECT_EQ(testing_support::allocation_count(), before);
}

int hook_calls = 0;
void allocating_hook() {
    ++hook_calls;
    delete kept(new int(2));  // neither counted nor reported again
}

TEST(AllocationCounter, HookSeesEachCountedAllocationOnceAndNotItsOwn) {
    hook_calls = 0;
    testing_support::set_allocation_hook(&allocating_hook);
    const std::uint64_t before = testing_support::allocation_count();
    delete kept(new int(1));
    delete kept(new int(1));
    // Taken before the expectations, so nothing they allocate can enter the difference.
    const std::uint64_t counted = testing_support::allocation_count() - before;
    testing_support::set_allocation_hook(nullptr);
    EXPECT_EQ(counted, 2u);
    EXPECT_EQ(hook_calls, 2);
    delete kept(new int(1));
    EXPECT_EQ(hook_calls, 2);  // removed
}

}  // namespace
