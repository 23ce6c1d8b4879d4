/*
 * Moves stereo frames between two threads through a ring: the FIFO object tracks the positions,
 * the buffer holds the samples. A transfer can wrap at the ring's end, so both directions copy up
 * to two blocks.
 */
#include "RecordingFifo.h"

namespace veskmurl::plugin {

void RecordingFifo::prepare(int frames)
{
    frames = juce::jmax(1, frames);
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != frames)
        buffer.setSize(2, frames);
    // Setting the size also empties the FIFO, so frames not yet drained are lost.
    fifo.setTotalSize(frames);
}

int RecordingFifo::pushFromAudioThread(const float* left, const float* right, int frames) noexcept
{
    // The write position advances when this object leaves scope, after both copies, so the reader
    // never sees unfinished frames.
    const auto write = fifo.write(frames);
    const auto copy = [&](int start, int count, int offset) {
        if (count <= 0)
            return;
        buffer.copyFrom(0, start, left + offset, count);
        buffer.copyFrom(1, start, right + offset, count);
    };
    copy(write.startIndex1, write.blockSize1, 0);
    copy(write.startIndex2, write.blockSize2, write.blockSize1);
    return juce::jmax(0, write.blockSize1) + juce::jmax(0, write.blockSize2);
}

void RecordingFifo::drainInto(std::vector<float>& left, std::vector<float>& right, size_t maxFrames)
{
    const auto read = fifo.read(fifo.getNumReady());
    const auto append = [&](int start, int count) {
        // With 90 values held, a maximum of 100 and blocks of 8 and 5, the two calls append 8,
        // then 2.
        const auto room = maxFrames > left.size() ? maxFrames - left.size() : 0;
        const auto n = std::min(room, static_cast<size_t>(juce::jmax(0, count)));
        left.insert(left.end(), buffer.getReadPointer(0, start), buffer.getReadPointer(0, start) + n);
        right.insert(right.end(), buffer.getReadPointer(1, start), buffer.getReadPointer(1, start) + n);
    };
    append(read.startIndex1, read.blockSize1);
    append(read.startIndex2, read.blockSize2);
}

} // namespace veskmurl::plugin
