#include "dsp/Convolution.h"

#include <algorithm>

namespace veskmurl::dsp {
namespace {

using L = ConvolutionLayout;

void zero(std::vector<float>& v) { std::fill(v.begin(), v.end(), 0.0f); }

} // namespace

void ConvolverState::init(int slots)
{
    historySlots = std::max(slots, 1);
    const auto headSize = static_cast<size_t>(L::kHeadPartitions) * L::kHeadBinStride;
    const auto tailSize = static_cast<size_t>(historySlots) * L::kTailBinStride;
    for (Channel& ch : channels)
    {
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
    for (Channel& ch : channels)
    {
        zero(ch.headInput);
        zero(ch.headOutput);
        zero(ch.headHistRe);
        zero(ch.headHistIm);
        zero(ch.tailInput);
        zero(ch.tailOutput);
        zero(ch.tailHistRe);
        zero(ch.tailHistIm);
        zero(ch.tailAccRe);
        zero(ch.tailAccIm);
    }
    zero(fftRe);
    zero(fftIm);
    headPosition = 0;
    tailPosition = 0;
    headSlot = 0;
    tailSlot = 0;
}

} // namespace veskmurl::dsp
