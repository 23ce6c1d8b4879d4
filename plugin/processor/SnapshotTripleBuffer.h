#pragma once
// Lock-free hand-over of the newest snapshot from one writer (the rendering thread) to one reader
// (the editor tick). Three slots: the writer fills its own, publishes it by swapping it into the
// shared word, and the reader swaps its own slot back out when the word says there is news. The
// write index, the read index and the slot in the shared word always name three different slots.
#include "EngineSnapshot.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace veskmurl::plugin {

template <typename Slot>
class TripleBuffer
{
public:
    TripleBuffer() : slots(new Slot[3])
    {
        std::memset(static_cast<void*>(slots.get()), 0, 3 * sizeof(Slot));
    }

    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    /// Writer: the slot to fill before publish(). Never the slot the reader holds.
    Slot& writeSlot() noexcept { return slots[static_cast<size_t>(writeIndex)]; }

    /// Writer: hands the filled slot over; an earlier publish the reader has not taken is dropped.
    void publish() noexcept
    {
        const int previous = shared.exchange(writeIndex | kNewData);
        writeIndex = previous & kIndexMask;
    }

    /// Reader: the newest published slot, or null when nothing was published since the last take.
    /// The slot stays valid and unchanged until the next take.
    const Slot* take() noexcept
    {
        if ((shared.load() & kNewData) == 0)
            return nullptr;
        const int previous = shared.exchange(readIndex);
        readIndex = previous & kIndexMask;
        return &slots[static_cast<size_t>(readIndex)];
    }

private:
    static constexpr int kIndexMask = 3;
    static constexpr int kNewData = 4;

    std::unique_ptr<Slot[]> slots; // on the heap: three snapshots are a few hundred kilobytes
    int writeIndex = 0;            // writer only
    int readIndex = 1;             // reader only
    std::atomic<int> shared { 2 }; // slot 2, no new data
};

using SnapshotTripleBuffer = TripleBuffer<EngineSnapshot>;

} // namespace veskmurl::plugin
