#pragma once
// Counts global operator new calls made by the current thread while a counter is alive, so a
// test can prove that a processing path never allocates:
//
//     veskmurl::test::AllocationCounter counter;
//     engine.process(...);
//     EXPECT_EQ(counter.count(), 0);
//
// The replacement operators live in AllocationCounter.cpp, linked once into the test program.
#include <cstddef>

namespace veskmurl::test {

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /// Allocations on this thread since construction.
    long count() const;
    /// Bytes requested by those allocations.
    std::size_t bytes() const;

private:
    long startCount;
    std::size_t startBytes;
};

} // namespace veskmurl::test
