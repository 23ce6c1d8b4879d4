/*
 * Turns an impulse response into the partitioned form that renderConvolution multiplies against
 * the input. init sizes the buffers once for the longest kernel; build then resamples the impulse
 * to the engine rate, normalises its level and splits it into direct taps, short head spectra and
 * 1,024-tap tail spectra. build works within the capacity that init set, so init has to come
 * first. While activeLength is 0 the renderer leaves its samples untouched.
 */
#include "dsp/Convolution.h"

#include "veskmurl/Convert.h"
#include "veskmurl/Maths.h"

#include <algorithm>
#include <cmath>

namespace veskmurl::dsp {
namespace {

using L = ConvolutionLayout;

// Power floor of the normalisation: an all-zero impulse stays silent instead of dividing by 0.
constexpr double kMinPower = 0.000125;
// log2 of 10^(-58/20): the -58 dB calibration of a normalised impulse.
constexpr double kCalibrationLog2 = -9.633591475173352;
// The calibration holds at 44.1 kHz; other rates scale by 44100 / rate so the summed energy
// of the resampled impulse stays the same.
constexpr double kCalibrationRate = 44100.0;

void fill(std::vector<float>& v, size_t size)
{
    v.assign(size, 0.0f);
}

// Non-finite impulse samples (a damaged file) count as silence instead of poisoning the kernel.
inline double sampleAt(const float* x, uint32_t i) { return finiteOrZero(static_cast<double>(x[i])); }

// Root mean square over all samples of the channels given, so two identical channels measure the
// same as one. frames must not be 0; build rejects that before calling.
double impulsePower(const float* left, const float* right, uint32_t frames)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double x = sampleAt(left, i);
        sum += x * x;
    }
    if (right)
        for (uint32_t i = 0; i < frames; ++i)
        {
            const double x = sampleAt(right, i);
            sum += x * x;
        }
    const double channels = right ? 2.0 : 1.0;
    return std::sqrt(sum / (channels * static_cast<double>(frames)));
}

} // namespace

void ConvolutionKernel::init(int length)
{
    capacity = std::max(length, L::kTailBlock);
    // The first 1,024 taps belong to the head, so only the rest needs tail partitions: a capacity
    // of 2,500 gives 2499 >> 10 = 2, and the time buffer rounds up to 3 * 1,024 = 3,072 samples.
    maxTailPartitions = (capacity - 1) >> 10;
    activeLength = 0;
    tailPartitions = 0;
    const auto timeLength = static_cast<size_t>(maxTailPartitions + 1) * L::kTailBlock;
    const auto headSize = static_cast<size_t>(L::kHeadPartitions) * L::kHeadBinStride;
    const auto tailSize = static_cast<size_t>(maxTailPartitions) * L::kTailBinStride;
    for (Channel& ch : channels)
    {
        fill(ch.time, timeLength);
        fill(ch.headTaps, L::kHeadTaps);
        fill(ch.headRe, headSize);
        fill(ch.headIm, headSize);
        fill(ch.tailRe, tailSize);
        fill(ch.tailIm, tailSize);
    }
    fill(fftRe, L::kTailFftSize);
    fill(fftIm, L::kTailFftSize);
}

void ConvolutionKernel::build(const float* left, const float* right, uint32_t frames, double impulseRate,
                              double engineRate)
{
    // Cleared before the checks, so a rejected impulse leaves an inactive kernel rather than the
    // previous one.
    activeLength = 0;
    tailPartitions = 0;
    if (!left || frames == 0 || capacity == 0 || channels[0].time.empty())
        return;
    // The negated comparisons also reject NaN, which would otherwise pass through step into the
    // tap count.
    if (!(impulseRate > 0.0) || !(engineRate > 0.0) || !std::isfinite(impulseRate) || !std::isfinite(engineRate))
        return;

    const double step = impulseRate / engineRate;
    // An impulse of 1,000 frames at 44.1 kHz becomes 2,000 taps at 88.2 kHz (step 0.5). A longer
    // result is cut off at the capacity.
    const double resampled = std::min(std::floor(static_cast<double>(frames) / step), static_cast<double>(capacity));
    const int count = saturatingTrunc<int>(resampled);
    if (count < 1)
        return;

    const double power = impulsePower(left, right, frames);
    // At 44.1 kHz an impulse with power 0.1 gets 10 * 0.001259 = 0.01259. The power floor limits
    // the first factor to 8,000.
    const double gain = 1.0 / std::max(power, kMinPower) * portableExp2(kCalibrationLog2) * (kCalibrationRate / engineRate);
    // 1,024 taps need no tail partition, 1,025 to 2,048 need one, and 2,049 need two.
    const int tails = count < L::kTailBlock + 1 ? 0 : (count - 1) / L::kTailBlock;
    const ConvolutionFftTables& tables = convolutionFftTables();

    for (int c = 0; c < 2; ++c)
    {
        Channel& ch = channels[c];
        const float* src = (c == 1 && right) ? right : left;
        if (c == 1 && !right)
        {
            // A mono impulse plays the same response on both channels.
            std::copy(channels[0].time.begin(), channels[0].time.end(), ch.time.begin());
            std::copy(channels[0].headTaps.begin(), channels[0].headTaps.end(), ch.headTaps.begin());
            std::copy(channels[0].headRe.begin(), channels[0].headRe.end(), ch.headRe.begin());
            std::copy(channels[0].headIm.begin(), channels[0].headIm.end(), ch.headIm.begin());
            std::copy(channels[0].tailRe.begin(), channels[0].tailRe.end(), ch.tailRe.begin());
            std::copy(channels[0].tailIm.begin(), channels[0].tailIm.end(), ch.tailIm.begin());
            break;
        }

        // Linear resampling; the sample after the last one is 0.
        for (int j = 0; j < count; ++j)
        {
            // Computed from j instead of summed up, so rounding errors do not accumulate. With
            // step 0.5, j = 3 reads halfway between samples 1 and 2.
            const double t = static_cast<double>(j) * step;
            const auto i = static_cast<uint32_t>(t);
            const double x = i < frames ? sampleAt(src, i) : 0.0;
            const double next = i + 1 < frames ? sampleAt(src, i + 1) : 0.0;
            ch.time[static_cast<size_t>(j)] = static_cast<float>(((t - static_cast<double>(i)) * (next - x) + x) * gain);
        }
        // Clears what a longer earlier impulse left behind and zero-pads the last partition, which
        // is transformed as a whole block.
        std::fill(ch.time.begin() + count, ch.time.end(), 0.0f);
        std::copy(ch.time.begin(), ch.time.begin() + L::kHeadTaps, ch.headTaps.begin());

        // The direct FIR covers the first kHeadTaps taps, so partition p starts one block later,
        // at kHeadTaps * (p + 1).
        for (int p = 0; p < L::kHeadPartitions; ++p)
            realSpectrum(ch.headRe.data() + p * L::kHeadBinStride, ch.headIm.data() + p * L::kHeadBinStride,
                         ch.time.data() + L::kHeadTaps * (p + 1), L::kHeadTaps, L::kHeadFftSize, fftRe.data(),
                         fftIm.data(), tables);
        for (int p = 0; p < maxTailPartitions; ++p)
        {
            float* re = ch.tailRe.data() + static_cast<size_t>(p) * L::kTailBinStride;
            float* im = ch.tailIm.data() + static_cast<size_t>(p) * L::kTailBinStride;
            if (p < tails)
            {
                realSpectrum(re, im, ch.time.data() + static_cast<size_t>(L::kTailBlock) * (p + 1), L::kTailBlock,
                             L::kTailFftSize, fftRe.data(), fftIm.data(), tables);
                continue;
            }
            std::fill(re, re + L::kTailBinStride, 0.0f);
            std::fill(im, im + L::kTailBinStride, 0.0f);
        }
    }

    // Set last, once both channels hold their taps and spectra, because these two values tell the
    // renderer how much of the buffers to use.
    tailPartitions = tails;
    activeLength = count;
}

} // namespace veskmurl::dsp
