// Cost of the convolver per second of 48 kHz stereo audio with a 2.5 s impulse, against JUCE's
// juce::dsp::Convolution (non-uniform partitioned, 128-sample head, zero latency) on the same
// impulse in the same run. Counters: milliseconds of CPU per second of audio for each, and
// ratio = ours / JUCE's (below 1: ours is cheaper).
#include "dsp/Convolution.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using veskmurl::dsp::ConvolutionKernel;
using veskmurl::dsp::ConvolverState;

// Renders one second of fixed noise through two wrappers, Ours and Juce, which share the same
// process(l, r, n) shape so that renderSecond can drive either. Both are built from one generated
// impulse, checked and warmed up, and then take turns inside each timed iteration. Their seconds
// add up separately, and the counters come from those sums, because the framework's own timing
// covers both together.
constexpr double kRate = 48000.0;
constexpr int kImpulseFrames = static_cast<int>(kRate * 2.5);
constexpr int kSecondFrames = static_cast<int>(kRate);

struct Stereo
{
    std::vector<float> left, right;
};

Stereo defaultImpulse()
{
    Stereo s{std::vector<float>(kImpulseFrames), std::vector<float>(kImpulseFrames)};
    veskmurl::dsp::makeDefaultImpulse(s.left.data(), s.right.data(), kImpulseFrames, kRate);
    return s;
}

// The fixed seed gives the same samples on each run; nextFloat() lies in [0, 1), so the scaled
// values lie in [-1, 1).
Stereo noiseInput()
{
    Stereo s{std::vector<float>(kSecondFrames), std::vector<float>(kSecondFrames)};
    juce::Random random(1234);
    for (int i = 0; i < kSecondFrames; ++i)
    {
        s.left[static_cast<size_t>(i)] = random.nextFloat() * 2.0f - 1.0f;
        s.right[static_cast<size_t>(i)] = random.nextFloat() * 2.0f - 1.0f;
    }
    return s;
}

struct Ours
{
    ConvolutionKernel kernel;
    ConvolverState state;

    explicit Ours(const Stereo& impulse)
    {
        kernel.init(kImpulseFrames);
        kernel.build(impulse.left.data(), impulse.right.data(), kImpulseFrames, kRate, kRate);
        // The state takes its size from the kernel, so this follows the kernel's set-up.
        state.init(kernel.maxTailPartitions);
    }

    void process(float* l, float* r, int n) { veskmurl::dsp::renderConvolution(state, kernel, l, r, n, 0.0, 1.0); }
};

struct Juce
{
    juce::dsp::Convolution convolution{juce::dsp::Convolution::NonUniform{128}};

    Juce(const Stereo& impulse, int blockSize)
    {
        juce::AudioBuffer<float> ir(2, kImpulseFrames);
        ir.copyFrom(0, 0, impulse.left.data(), kImpulseFrames);
        ir.copyFrom(1, 0, impulse.right.data(), kImpulseFrames);
        // Trim::no keeps all 120,000 frames, so JUCE convolves the same length as ours; the length
        // check before timing relies on it.
        convolution.loadImpulseResponse(std::move(ir), kRate, juce::dsp::Convolution::Stereo::yes,
                                        juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
        // prepare() makes the impulse loaded above active for the first process() call.
        convolution.prepare({kRate, static_cast<juce::uint32>(blockSize), 2});
    }

    void process(float* l, float* r, int n)
    {
        float* channels[2] = {l, r};
        juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(n));
        convolution.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
};

// One second of audio through `conv` in host blocks of blockSize frames; returns CPU seconds.
template <typename Convolver>
double renderSecond(Convolver& conv, const Stereo& input, Stereo& work, int blockSize)
{
    const auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < kSecondFrames; done += blockSize)
    {
        // Not every block size divides 48,000: at 512 there are 93 full blocks and a last one of
        // 384 frames.
        const int n = std::min(blockSize, kSecondFrames - done);
        float* l = work.left.data();
        float* r = work.right.data();
        // process() overwrites its buffers, so each block starts from a fresh copy of the input;
        // the copying is timed for both convolvers alike.
        std::copy_n(input.left.data() + done, n, l);
        std::copy_n(input.right.data() + done, n, r);
        conv.process(l, r, n);
        benchmark::DoNotOptimize(l[0]);
        benchmark::DoNotOptimize(r[n - 1]);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void convolutionVersusJuce(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const Stereo impulse = defaultImpulse();
    const Stereo input = noiseInput();
    Stereo work{std::vector<float>(static_cast<size_t>(blockSize)), std::vector<float>(static_cast<size_t>(blockSize))};
    Ours ours(impulse);
    Juce juce(impulse, blockSize);
    // Comes after prepare() has made the impulse active. A reference with added latency or another
    // impulse length would not be comparable, so the benchmark stops before timing.
    if (juce.convolution.getLatency() != 0 || juce.convolution.getCurrentIRSize() != kImpulseFrames)
    {
        state.SkipWithError("JUCE's convolution is not the zero-latency full-length reference");
        return;
    }
    // Warm up: caches, and the full impulse's history in both.
    for (int s = 0; s < 3; ++s)
    {
        // Three passes of one second outlast the 2.5 s impulse, so its whole length already meets
        // real input when timing starts.
        renderSecond(ours, input, work, blockSize);
        renderSecond(juce, input, work, blockSize);
    }

    double oursSeconds = 0.0;
    double juceSeconds = 0.0;
    for (auto _ : state)
    {
        oursSeconds += renderSecond(ours, input, work, blockSize);
        juceSeconds += renderSecond(juce, input, work, blockSize);
    }
    // Each iteration renders one second of audio, so the iteration count is also the seconds of
    // audio: 0.4 s spent over 100 iterations reports 4 ms per second.
    const double seconds = static_cast<double>(state.iterations());
    state.counters["ours_ms_per_s"] = oursSeconds * 1000.0 / seconds;
    state.counters["juce_ms_per_s"] = juceSeconds * 1000.0 / seconds;
    state.counters["ratio"] = oursSeconds / juceSeconds;
}

} // namespace

// The block sizes fall below, on and above JUCE's 128-sample head.
BENCHMARK(convolutionVersusJuce)->ArgName("block")->Arg(32)->Arg(128)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
