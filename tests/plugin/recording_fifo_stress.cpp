// The recording hand-over under two threads: an audio thread pushing into the FIFO inside the
// callback lock while a message thread starts, drains, stops and starts again in quick
// succession, resetting the FIFO only under that lock. Built with ThreadSanitizer, which fails the
// run on any data race.
#include "samples/RecordingFifo.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main()
{
    using veskmurl::plugin::RecordingFifo;
    constexpr int kBlock = 64;
    RecordingFifo fifo;
    fifo.prepare(4096);
    juce::CriticalSection callbackLock; // stands for the processor's callback lock
    std::atomic<bool> recording { false }, stop { false };

    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        // Counts the frames the FIFO took, so the values stay exact as floats however long the
        // message thread is held up (a counter of every frame offered passes 2^24 under load).
        int value = 0;
        while (!stop.load())
        {
            const juce::ScopedLock lock(callbackLock);
            if (!recording.load(std::memory_order_acquire))
                continue;
            for (int i = 0; i < kBlock; ++i)
                left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = static_cast<float>(value + i);
            value += fifo.pushFromAudioThread(left.data(), right.data(), kBlock);
        }
    });

    std::vector<float> left, right;
    size_t frames = 0;
    for (int take = 0; take < 2000; ++take)
    {
        left.clear();
        right.clear();
        {
            const juce::ScopedLock lock(callbackLock);
            fifo.reset();
        }
        recording.exchange(true);
        // Each take waits for a few blocks, so starts and stops overlap pushes in every phase.
        while (left.size() < 4 * kBlock)
        {
            fifo.drainInto(left, right, 1u << 20);
            std::this_thread::yield();
        }
        recording.exchange(false);
        fifo.drainInto(left, right, 1u << 20);
        frames += left.size();
        // Frames arrive in order and never twice, both channels alike (a full FIFO may drop some).
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i] != right[i] || (i > 0 && !(left[i] > left[i - 1])))
            {
                std::fprintf(stderr, "take %d: frame %zu out of order\n", take, i);
                stop.store(true);
                audio.join();
                return 1;
            }
    }
    stop.store(true);
    audio.join();
    std::printf("%zu frames recorded in 2000 takes\n", frames);
    return 0;
}
