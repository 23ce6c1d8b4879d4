/*
 * Manages the memory of a running convolver: input history, pending output, spectra and the
 * positions within them. init allocates and resets; afterwards the state can be cleared at once
 * with reset, or piecewise by covering 0 to floatCount() with clearSlice and then calling rewind.
 * All clearing and counting goes through one buffer list, so a buffer missing there would keep its
 * old sound.
 */
#include "dsp/Convolution.h"

#include <algorithm>

namespace veskmurl::dsp {
namespace {

using L = ConvolutionLayout;

void zero(std::vector<float>& v) { std::fill(v.begin(), v.end(), 0.0f); }

// Every buffer of a state, in the order clearSlice counts them.
template <typename State, typename Fn>
void forEachBuffer(State& state, Fn fn)
{
    for (auto& ch : state.channels)
    {
        fn(ch.headInput);
        fn(ch.headOutput);
        fn(ch.headHistRe);
        fn(ch.headHistIm);
        fn(ch.tailInput);
        fn(ch.tailOutput);
        fn(ch.tailHistRe);
        fn(ch.tailHistIm);
        fn(ch.tailAccRe);
        fn(ch.tailAccIm);
    }
    fn(state.fftRe);
    fn(state.fftIm);
}

} // namespace

void ConvolverState::init(int slots)
{
    // At least one slot, since the renderer takes slot numbers modulo this count.
    historySlots = std::max(slots, 1);
    const auto headSize = static_cast<size_t>(L::kHeadPartitions) * L::kHeadBinStride;
    const auto tailSize = static_cast<size_t>(historySlots) * L::kTailBinStride;
    for (Channel& ch : channels)
    {
        // One block of past input for the FIR to look back on, one block being filled, and padding
        // for its read-ahead.
        ch.headInput.assign(2 * L::kHeadTaps + L::kFirReadAhead, 0.0f);
        ch.headOutput.assign(L::kHeadTaps, 0.0f);
        ch.headHistRe.assign(headSize, 0.0f);
        ch.headHistIm.assign(headSize, 0.0f);
        ch.tailInput.assign(L::kTailFftSize, 0.0f);
        ch.tailOutput.assign(L::kTailBlock, 0.0f);
        ch.tailHistRe.assign(tailSize, 0.0f);
        ch.tailHistIm.assign(tailSize, 0.0f);
        ch.tailAccRe.assign(L::kTailBinStride, 0.0f);
        ch.tailAccIm.assign(L::kTailBinStride, 0.0f);
    }
    fftRe.assign(L::kTailFftSize, 0.0f);
    fftIm.assign(L::kTailFftSize, 0.0f);
    convolutionFftTables(); // builds the shared twiddle layout now, not on the audio thread
    reset();
}

void ConvolverState::reset()
{
    forEachBuffer(*this, [](std::vector<float>& v) { zero(v); });
    rewind();
}

size_t ConvolverState::floatCount() const
{
    size_t total = 0;
    forEachBuffer(*this, [&total](const std::vector<float>& v) { total += v.size(); });
    return total;
}

// Treats the buffers as one long array and clears the part of each that overlaps the range. If the
// first buffer holds 264 floats, from = 260 and count = 10 clear its last 4 and the next one's
// first 6. Positions past the end touch nothing.
void ConvolverState::clearSlice(size_t from, size_t count)
{
    const size_t end = from + count;
    size_t start = 0; // index of the current buffer's first float
    forEachBuffer(*this, [&](std::vector<float>& v) {
        const size_t lo = std::max(from, start);
        const size_t hi = std::min(end, start + v.size());
        if (lo < hi)
            std::fill(v.begin() + static_cast<std::ptrdiff_t>(lo - start), v.begin() + static_cast<std::ptrdiff_t>(hi - start), 0.0f);
        start += v.size();
    });
}

// Moves the positions only; the buffers keep their contents.
void ConvolverState::rewind()
{
    headPosition = 0;
    tailPosition = 0;
    headSlot = 0;
    tailSlot = 0;
}

} // namespace veskmurl::dsp
