#pragma once
// What jobs and posted callbacks hold instead of their owner: the owner clears it in its
// destructor, and a callback that runs later finds nothing to call. A callback running while the
// owner goes finishes first, because both take the token's lock.
#include <memory>
#include <mutex>

namespace veskmurl::plugin {

template <typename Owner>
class AliveToken
{
public:
    explicit AliveToken(Owner& ownerToGuard) : owner(&ownerToGuard) {}

    /// Runs `work` with the owner while it lives; does nothing afterwards.
    template <typename Work>
    void run(Work&& work)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (owner != nullptr)
            work(*owner);
    }

    /// Called by the owner's destructor, before anything a callback uses is gone.
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        owner = nullptr;
    }

private:
    std::mutex mutex;
    Owner* owner;
};

} // namespace veskmurl::plugin
