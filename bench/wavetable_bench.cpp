// Cost of the shared wavetable banks (built once per top engine) and of reading them per sample.
// Construction is compared in the same run with the textbook transform that evaluates every twiddle
// where it is used; per-sample costs are reported as a multiple of real time.
#include "../tests/engine/ReferenceFft.h"
#include "dsp/Fft.h"
#include "dsp/Oscillator.h"
#include "dsp/Wavetable.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace veskmurl::dsp;

namespace {

template <bool Inline>
void BM_InverseFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> re(n), im(n);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
        {
            re[i] = i & 7;
            im[i] = 0.0;
        }
        if (Inline)
            reference::inverseFft(re.data(), im.data(), n);
        else
            inverseFft(re.data(), im.data(), n);
        benchmark::DoNotOptimize(re.data());
    }
}
BENCHMARK(BM_InverseFft<false>)->Name("InverseFft/precomputed")->Arg(64)->Arg(2048)->Arg(16384);
BENCHMARK(BM_InverseFft<true>)->Name("InverseFft/inline-twiddles")->Arg(64)->Arg(2048)->Arg(16384);

void BM_WavetableBankBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bank = std::make_shared<const WavetableBank>(static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(bank.get());
    }
    state.SetLabel("tone bank construction");
}
BENCHMARK(BM_WavetableBankBuild)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

void BM_TableBankBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bank = std::make_shared<const TableBank>(static_cast<double>(state.range(0)));
        benchmark::DoNotOptimize(bank.get());
    }
    state.SetLabel("morphing bank construction");
}
BENCHMARK(BM_TableBankBuild)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// The whole top engine, banks included, so the banks' share of its construction shows in one run.
void BM_TopEngineBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        EngineConfig config;
        config.sampleRate = static_cast<int32_t>(state.range(0));
        auto engine = Engine::create(config);
        benchmark::DoNotOptimize(engine.get());
    }
    state.SetLabel("engine construction, banks included");
}
BENCHMARK(BM_TopEngineBuild)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// A rebuild: the engine being replaced is still alive, so the new one shares its banks.
void BM_TopEngineRebuild(benchmark::State& state)
{
    EngineConfig config;
    config.sampleRate = static_cast<int32_t>(state.range(0));
    auto current = Engine::create(config);
    for (auto _ : state)
    {
        auto next = Engine::create(config);
        benchmark::DoNotOptimize(next.get());
    }
    state.SetLabel("engine construction while another engine is alive");
}
BENCHMARK(BM_TopEngineRebuild)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

constexpr double kRate = 48000.0;

// Frames rendered per second of processing, divided by the sample rate: how many voices one core
// could run in real time.
void reportRealTime(benchmark::State& state, int framesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(state.iterations()) * framesPerIteration / kRate,
                                                     benchmark::Counter::kIsRate);
}

constexpr int kFrames = 1024;

void BM_WavetableVoice(benchmark::State& state)
{
    static const TableBank bank(kRate);
    WavetableVoice v;
    v.table = static_cast<int>(state.range(0));
    v.smoothing = 0.004;
    v.targetPosition = 0.7;
    v.setup(220.0, &bank, kRate);
    const bool detuned = state.range(1) != 0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kFrames; ++i)
            sum += detuned ? v.sampleDetuned(12.5) : v.next();
        benchmark::DoNotOptimize(sum);
    }
    reportRealTime(state, kFrames);
}
BENCHMARK(BM_WavetableVoice)->ArgNames({ "table", "detuned" })->Args({ 0, 0 })->Args({ 4, 0 })->Args({ 4, 1 });

void BM_ToneOscillator(benchmark::State& state)
{
    static const WavetableBank bank(kRate);
    Oscillator o;
    o.waveform = static_cast<uint8_t>(state.range(0));
    o.setup(220.0, &bank);
    const bool detuned = state.range(1) != 0;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < kFrames; ++i)
            sum += detuned ? o.nextDetuned(12.5) : o.next();
        benchmark::DoNotOptimize(sum);
    }
    reportRealTime(state, kFrames);
}
BENCHMARK(BM_ToneOscillator)->ArgNames({ "waveform", "detuned" })->Args({ 0, 0 })->Args({ 3, 0 })->Args({ 3, 1 });

} // namespace
