#pragma once
// Table storage shared by every bank that needs the same tables. Banks of any engine in the process
// reuse storage that another live bank already built (the tables depend only on their size, not on
// the engine), and the last bank to go frees it. The lock guards only the hand-over of a pointer;
// building happens outside it, so two threads that race may both build, and one result is kept.
#include <atomic>
#include <memory>
#include <vector>

namespace veskmurl::dsp {

struct SharedTableSlot
{
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::weak_ptr<const std::vector<float>> kept;
};

/// The storage kept in `slot`, or, when none is alive, the result of `build()` (a
/// std::vector<float>), which the slot then keeps. Construction threads only; allocates.
template <typename Build>
std::shared_ptr<const std::vector<float>> shareTables(SharedTableSlot& slot, Build build)
{
    auto take = [&slot]() {
        while (slot.busy.test_and_set(std::memory_order_acquire))
        {
        }
        std::shared_ptr<const std::vector<float>> alive = slot.kept.lock();
        slot.busy.clear(std::memory_order_release);
        return alive;
    };
    if (auto alive = take())
        return alive;
    auto built = std::make_shared<const std::vector<float>>(build());
    while (slot.busy.test_and_set(std::memory_order_acquire))
    {
    }
    std::shared_ptr<const std::vector<float>> alive = slot.kept.lock();
    if (alive)
        built = std::move(alive);
    else
        slot.kept = built;
    slot.busy.clear(std::memory_order_release);
    return built;
}

} // namespace veskmurl::dsp
