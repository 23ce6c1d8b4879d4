#pragma once
// Zero-latency non-uniform partitioned convolution for fx.convolver.
//
// The impulse is split three ways so that the whole response is applied without latency:
// - samples 0..127 by a direct 128-tap FIR, per frame;
// - samples 128..1023 in seven 128-sample partitions, 256-point FFTs once per 128 frames
//   (their block latency of 128 is covered by the FIR);
// - samples from 1024 on in 1,024-sample partitions, 2,048-point FFTs once per 1,024 frames
//   (block latency 1,024, covered by the two stages above), the multiply-adds of partitions
//   1..T-1 spread over the eight 128-frame sub-blocks.
// All arithmetic of the FFT path and of the FIR is single precision.
#include "dsp/ConvolutionFft.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veskmurl::dsp {

/// Partition layout shared by kernels and convolver states.
struct ConvolutionLayout
{
    static constexpr int kHeadTaps = 128;        // direct FIR taps, also the head block length
    static constexpr int kHeadPartitions = 7;    // covers impulse samples 128..1023
    static constexpr int kHeadFftSize = 256;
    static constexpr int kHeadBins = 129;        // kHeadFftSize / 2 + 1
    static constexpr int kHeadBinStride = 132;   // bins padded to a multiple of 4 for the vector loops
    static constexpr int kTailBlock = 1024;
    static constexpr int kTailFftSize = 2048;
    static constexpr int kTailBins = 1025;       // kTailFftSize / 2 + 1
    static constexpr int kTailBinStride = 1028;
    static constexpr int kSubBlocks = 8;         // head blocks per tail block
    static constexpr int kFirReadAhead = 8;      // the FIR's vector reads run this far past a run
};

/// A stereo impulse response prepared for the convolver: time samples, FIR taps and partition
/// spectra. Shared read-only between engines once built (the default kernel).
class ConvolutionKernel
{
public:
    /// Sizes and zeroes every buffer for impulses of up to max(length, 1024) samples.
    /// Allocates: construction time only.
    void init(int length);

    /// Loads an impulse (right may be null: the left is used for both), linearly resampled from
    /// impulseRate to engineRate (Hz) and normalised to the calibrated loudness. Leaves the kernel
    /// empty (activeLength 0) for no data, 0 frames, capacity 0, rates that are not positive and
    /// finite, or a resampled length below 1. Rewrites the buffers in place: never allocates.
    /// Message thread (or any thread that does not render with this kernel meanwhile).
    void build(const float* left, const float* right, uint32_t frames, double impulseRate, double engineRate);

    int activeLength = 0;      // impulse samples in use, 0 = empty
    int capacity = 0;          // max(requested length, 1024)
    int tailPartitions = 0;    // K: 1,024-sample tail partitions in use
    int maxTailPartitions = 0; // (capacity - 1) >> 10

    struct Channel
    {
        std::vector<float> time;     // (maxTailPartitions + 1) * 1024 resampled, scaled samples
        std::vector<float> headTaps; // 128 FIR taps
        std::vector<float> headRe;   // kHeadPartitions * kHeadBinStride
        std::vector<float> headIm;
        std::vector<float> tailRe;   // maxTailPartitions * kTailBinStride
        std::vector<float> tailIm;
    };
    Channel channels[2];

    // Scratch of the build only; rendering never touches it (kernels are shared between engines).
    std::vector<float> fftRe;
    std::vector<float> fftIm;
};

/// The running state of one convolver slot: input blocks, output blocks, spectra history.
class ConvolverState
{
public:
    /// Sizes and zeroes the state for `historySlots` tail history slots (clamped to at least 1);
    /// pass the default kernel's maxTailPartitions. Allocates: construction time only.
    void init(int historySlots);

    /// Zeroes every buffer of both channels and rewinds positions and history slots; the number
    /// of history slots stays. Never allocates.
    void reset();

    /// Floats in all buffers of the state, the range that clearSlice works through.
    size_t floatCount() const;
    /// Zeroes floats from..from + count - 1 of the buffers taken one after another, so that a
    /// released state can be cleared over several calls. Never allocates.
    void clearSlice(size_t from, size_t count);
    /// Rewinds positions and history slots, keeping the buffers.
    void rewind();

    bool isSized() const { return historySlots > 0; }

    int headPosition = 0; // 0..127
    int tailPosition = 0; // 0..1023
    int headSlot = 0;     // 0..6
    int tailSlot = 0;     // 0..historySlots - 1
    int historySlots = 0; // S, 0 until init

    struct Channel
    {
        // The previous and the current 128-sample block, plus room for the FIR's vector reads
        // past the current frame. Its window [position + 1, 128 + position] holds the last 128
        // input samples that the FIR reads.
        std::vector<float> headInput;
        std::vector<float> headOutput;  // 128
        std::vector<float> headHistRe;  // kHeadPartitions * kHeadBinStride
        std::vector<float> headHistIm;
        std::vector<float> tailInput;   // 2,048: previous and current 1,024-sample block
        std::vector<float> tailOutput;  // 1,024
        std::vector<float> tailHistRe;  // historySlots * kTailBinStride
        std::vector<float> tailHistIm;
        std::vector<float> tailAccRe;   // kTailBinStride
        std::vector<float> tailAccIm;
    };
    Channel channels[2];

    std::vector<float> fftRe; // 2,048 + 2,048 floats of FFT scratch, the state's own
    std::vector<float> fftIm;
};

/// Convolves left and right (chain buffers, `frames` samples each) in place with the kernel:
/// out = (float)(wet * convolved + dry * input), dry and wet linear gains. Does nothing when the
/// kernel is empty or the state was never sized, so the input passes at unity gain.
/// Audio thread; no allocation, any block size, zero latency.
void renderConvolution(ConvolverState& state, const ConvolutionKernel& kernel, float* left, float* right,
                       int frames, double dry, double wet);

/// Fills `frames` samples per channel of the synthetic default impulse response (a decaying,
/// darkening noise tail after 12 ms of silence) for `sampleRate` Hz. right may be null.
/// Deterministic; allocation-free, any thread.
void makeDefaultImpulse(float* left, float* right, int frames, double sampleRate);

} // namespace veskmurl::dsp
