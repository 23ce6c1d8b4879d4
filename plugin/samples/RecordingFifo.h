#pragma once
// The hand-over of recorded output from the audio thread (single producer) to the message thread
// (single consumer): a lock-free FIFO over two preallocated channels.
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace veskmurl::plugin {

/// Seconds of output the FIFO holds: the message thread may stall that long without a loss.
inline constexpr double kRecordingFifoSeconds = 4.0;

class RecordingFifo
{
public:
    /// Sizes the FIFO to `frames` stereo frames. Only while the audio thread is kept out.
    void prepare(int frames);
    /// Empties the FIFO. Only while the audio thread cannot be pushing (under the callback lock).
    void reset() { fifo.reset(); }
    int capacity() const noexcept { return fifo.getTotalSize(); }

    /// Copies `frames` frames of both channels in; what does not fit is dropped. Returns the
    /// frames taken. Audio thread; no allocation, no lock.
    int pushFromAudioThread(const float* left, const float* right, int frames) noexcept;

    /// Moves everything ready into the two vectors, keeping them at most `maxFrames` long (the
    /// rest is read and dropped). Message thread; the vectors may grow.
    void drainInto(std::vector<float>& left, std::vector<float>& right, size_t maxFrames);

private:
    juce::AbstractFifo fifo { 1 };
    juce::AudioBuffer<float> buffer { 2, 1 };
};

} // namespace veskmurl::plugin
