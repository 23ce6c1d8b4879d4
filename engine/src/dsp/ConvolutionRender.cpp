#include "dsp/Convolution.h"

#include "dsp/ConvolutionSimd.h"

#include <algorithm>
#include <cstring>

namespace veskmurl::dsp {
namespace {

using L = ConvolutionLayout;
using simd::Vec4;

// FIR over a run of frames, vectorised across frames: lane i sums its own taps in tap order,
// f = ((t_0 + 0) + t_1) + t_2 ..., exactly as a frame-by-frame loop would.
// `x` points at the input of the run's first frame; x[i - j] is input i frames on, j back.
template <int Vectors>
inline void firGroup(const float* x, const float* taps, int tapCount, float* out)
{
    Vec4 acc[Vectors];
    for (int v = 0; v < Vectors; ++v)
        acc[v] = simd::broadcast(0.0f);
    for (int j = 0; j < tapCount; ++j)
    {
        const Vec4 w = simd::broadcast(taps[j]);
        const float* xj = x - j;
        for (int v = 0; v < Vectors; ++v)
            acc[v] = acc[v] + simd::load(xj + 4 * v) * w;
    }
    for (int v = 0; v < Vectors; ++v)
        simd::store(out + 4 * v, acc[v]);
}

// Eight accumulators keep the adders busy; the remainder goes in groups of eight frames, whose
// lanes past the run read the input buffer's padding and are discarded.
void fir(const float* x, const float* taps, int tapCount, int frames, float* out)
{
    int i = 0;
    for (; i + 32 <= frames; i += 32)
        firGroup<8>(x + i, taps, tapCount, out + i);
    static_assert(L::kFirReadAhead == 8, "the remainder groups read up to 8 frames ahead");
    for (; i < frames; i += 8)
        firGroup<2>(x + i, taps, tapCount, out + i);
}

struct Plan
{
    int firTaps;      // n
    int tails;        // T
    int workPerBlock; // tail partitions multiplied per 128-frame sub-block
};

void headBlock(ConvolverState& st, ConvolverState::Channel& ch, const ConvolutionKernel::Channel& k,
               const ConvolutionFftTables& tables)
{
    const int h = st.headSlot;
    realSpectrum(ch.headHistRe.data() + h * L::kHeadBinStride, ch.headHistIm.data() + h * L::kHeadBinStride,
                 ch.headInput.data(), L::kHeadFftSize, L::kHeadFftSize, st.fftRe.data(), st.fftIm.data(), tables);
    alignas(16) float accRe[L::kHeadBinStride] = {};
    alignas(16) float accIm[L::kHeadBinStride] = {};
    SpectrumPair pairs[L::kHeadPartitions];
    for (int p = 0; p < L::kHeadPartitions; ++p)
    {
        const int slot = (h + L::kHeadPartitions - p) % L::kHeadPartitions;
        pairs[p] = {ch.headHistRe.data() + slot * L::kHeadBinStride, ch.headHistIm.data() + slot * L::kHeadBinStride,
                    k.headRe.data() + p * L::kHeadBinStride, k.headIm.data() + p * L::kHeadBinStride};
    }
    complexMultiplyAccumulatePairs(accRe, accIm, pairs, L::kHeadPartitions, L::kHeadBinStride);
    inverseRealTransformUpperHalf(ch.headOutput.data(), accRe, accIm, L::kHeadFftSize, st.fftRe.data(),
                                  st.fftIm.data(), tables);
    std::memmove(ch.headInput.data(), ch.headInput.data() + L::kHeadTaps, sizeof(float) * L::kHeadTaps);
}

inline size_t tailOffset(int slot) { return static_cast<size_t>(slot) * L::kTailBinStride; }

void tailBlock(ConvolverState& st, ConvolverState::Channel& ch, const ConvolutionKernel::Channel& k, int tails,
               const ConvolutionFftTables& tables)
{
    const int s = st.tailSlot;
    float* histRe = ch.tailHistRe.data() + tailOffset(s);
    float* histIm = ch.tailHistIm.data() + tailOffset(s);
    realSpectrum(histRe, histIm, ch.tailInput.data(), L::kTailFftSize, L::kTailFftSize, st.fftRe.data(),
                 st.fftIm.data(), tables);
    if (tails > 0)
    {
        complexMultiplyAccumulate(ch.tailAccRe.data(), ch.tailAccIm.data(), histRe, histIm, k.tailRe.data(),
                                  k.tailIm.data(), L::kTailBinStride);
        inverseRealTransformUpperHalf(ch.tailOutput.data(), ch.tailAccRe.data(), ch.tailAccIm.data(),
                                      L::kTailFftSize, st.fftRe.data(), st.fftIm.data(), tables);
    }
    else
    {
        // A kernel without tail partitions: the input history stays current for a later longer
        // kernel, and an earlier kernel's last tail block must not repeat every 1,024 frames.
        std::fill(ch.tailOutput.begin(), ch.tailOutput.end(), 0.0f);
    }
    std::memmove(ch.tailInput.data(), ch.tailInput.data() + L::kTailBlock, sizeof(float) * L::kTailBlock);
    std::fill(ch.tailAccRe.begin(), ch.tailAccRe.end(), 0.0f);
    std::fill(ch.tailAccIm.begin(), ch.tailAccIm.end(), 0.0f);
}

// Partitions q * work + 1 .. min(q * work + 1 + work, T) - 1 of sub-block q, against the input
// blocks they meet: partition j pairs with the block j blocks back.
void tailSubBlock(ConvolverState& st, ConvolverState::Channel& ch, const ConvolutionKernel::Channel& k,
                  const Plan& plan)
{
    const int q = st.tailPosition / L::kHeadTaps;
    const int first = q * plan.workPerBlock + 1;
    const int end = std::min(first + plan.workPerBlock, plan.tails);
    const int slots = st.historySlots;
    constexpr int kBatch = 16; // pairs per pass over the accumulator
    SpectrumPair pairs[kBatch];
    for (int j = first; j < end;)
    {
        int count = 0;
        for (; count < kBatch && j < end; ++count, ++j)
        {
            const int slot = (slots + st.tailSlot - j) % slots;
            pairs[count] = {ch.tailHistRe.data() + tailOffset(slot), ch.tailHistIm.data() + tailOffset(slot),
                            k.tailRe.data() + tailOffset(j), k.tailIm.data() + tailOffset(j)};
        }
        complexMultiplyAccumulatePairs(ch.tailAccRe.data(), ch.tailAccIm.data(), pairs, count, L::kTailBinStride);
    }
}

// Frames [0, count) of one channel, all inside one 128-frame head block.
void renderRun(ConvolverState& st, ConvolverState::Channel& ch, const ConvolutionKernel::Channel& k,
               const Plan& plan, float* samples, int count, double dry, double wet)
{
    const int p = st.headPosition;
    const int tp = st.tailPosition;
    float* headIn = ch.headInput.data() + L::kHeadTaps + p;
    std::memcpy(headIn, samples, sizeof(float) * static_cast<size_t>(count));
    std::memcpy(ch.tailInput.data() + L::kTailBlock + tp, samples, sizeof(float) * static_cast<size_t>(count));

    alignas(16) float direct[L::kHeadTaps + L::kFirReadAhead];
    fir(headIn, k.headTaps.data(), plan.firTaps, count, direct);

    const float* tailOut = ch.tailOutput.data() + tp;
    const float* headOut = ch.headOutput.data() + p;
    for (int i = 0; i < count; ++i)
    {
        const float y = tailOut[i] + headOut[i] + direct[i];
        samples[i] = static_cast<float>(static_cast<double>(y) * wet + static_cast<double>(headIn[i]) * dry);
    }
}

} // namespace

void renderConvolution(ConvolverState& st, const ConvolutionKernel& kernel, float* left, float* right, int frames,
                       double dry, double wet)
{
    if (kernel.activeLength < 1 || !st.isSized() || !left || frames <= 0)
        return;
    const ConvolutionFftTables& tables = convolutionFftTables();
    Plan plan;
    plan.firTaps = std::min(kernel.activeLength, L::kHeadTaps);
    plan.tails = std::min(st.historySlots, kernel.tailPartitions);
    // ceil((T - 1) / 8): partitions 1..T-1 shared out over the eight sub-blocks.
    plan.workPerBlock = plan.tails < 2 ? 0 : (plan.tails + L::kSubBlocks - 2) / L::kSubBlocks;
    float* buffers[2] = {left, right};
    const int channelCount = right ? 2 : 1;

    int done = 0;
    while (done < frames)
    {
        const int count = std::min(frames - done, L::kHeadTaps - st.headPosition);
        for (int c = 0; c < channelCount; ++c)
            renderRun(st, st.channels[c], kernel.channels[c], plan, buffers[c] + done, count, dry, wet);
        done += count;
        st.headPosition += count;
        st.tailPosition += count;
        if (st.headPosition < L::kHeadTaps)
            continue;

        st.headPosition = 0;
        for (int c = 0; c < channelCount; ++c)
            headBlock(st, st.channels[c], kernel.channels[c], tables);
        st.headSlot = (st.headSlot + 1) % L::kHeadPartitions;

        if (st.tailPosition == L::kTailBlock)
        {
            st.tailPosition = 0;
            for (int c = 0; c < channelCount; ++c)
                tailBlock(st, st.channels[c], kernel.channels[c], plan.tails, tables);
            st.tailSlot = (st.tailSlot + 1) % st.historySlots;
        }
        if (plan.workPerBlock > 0)
            for (int c = 0; c < channelCount; ++c)
                tailSubBlock(st, st.channels[c], kernel.channels[c], plan);
    }
}

} // namespace veskmurl::dsp
