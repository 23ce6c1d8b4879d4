// Construction: start values, shared banks, flags and every pool, sized from the sample rate.
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <cmath>
#include <new>

namespace veskmurl::dsp {

namespace {

// Effect pool sizes of a top engine; inner engines get a quarter.
constexpr int kReverbInstances = 32;
constexpr int kStereoDelayInstances = 16;
constexpr int kChorusInstances = 32;
constexpr int kPitchShifterInstances = 16;
constexpr int kConvolverInstances = 4;
constexpr int kCompressorInstances = 16;
constexpr double kImpulseSeconds = 2.5; // longest impulse a convolver holds

int poolSize(int topCount, bool inner) { return inner ? topCount / 4 : topCount; }

} // namespace

bool Engine::supportsSampleRate(double hz)
{
    return std::isfinite(hz) && hz >= kMinSampleRate && hz <= kMaxSampleRate;
}

std::unique_ptr<Engine> Engine::create(const EngineConfig& config)
{
    if (!supportsSampleRate(config.sampleRate))
        return nullptr;
    // Shared banks are built for one rate; an inner engine of another rate cannot reuse them.
    if (config.parent != nullptr && config.parent->sampleRate != config.sampleRate)
        return nullptr;
    return std::unique_ptr<Engine>(new (std::nothrow) Engine(config));
}

Engine::Engine(const EngineConfig& config)
{
    const int rate = config.sampleRate;
    const bool inner = config.inner;

    // 1. Header members (the rest start at their declared values).
    sampleRate = rate;
    builtParent = config.parent;
    rng.seed(config.seed, kPcgDefaultStream);
    for (int i = 0; i < kMaxNodes; ++i)
        resetNode(i);

    // 2. Shared banks.
    if (config.parent != nullptr)
    {
        tableBank = config.parent->tableBank;
        wavetableBank = config.parent->wavetableBank;
    }
    else
    {
        tableBank = std::make_shared<const TableBank>(rate);
        wavetableBank = std::make_shared<const WavetableBank>(rate);
    }

    // 3. Flags and derived constants.
    isInner = inner;
    compressorActive = config.masterCompressor && !inner;
    microphoneFollowsInput = config.microphoneFollowsInput;
    masterGain = inner ? 1.0 : 0.25;
    outputCompressor.setSampleRate(rate);
    seed = config.seed;
    // 5 ms position smoothing and the 50 ms listener peak follower.
    positionSmoothing = 1.0 - portableExp2(-1.0 / (0.005 * rate) * 1.4426950408889634);
    listenerDecay = portableExp2(-1.0 / (rate * 0.05) * 1.4426950408889634);
    fadeLength = rate / 200 > 1 ? rate / 200 : 1; // 5 ms

    // 4. Delay pools: line lengths cover each effect's longest delay plus interpolation taps.
    reverbPool.init(8, poolSize(kReverbInstances, inner), delayLineLength(rate * 0.0367 + 4));
    stereoDelayPool.init(3, poolSize(kStereoDelayInstances, inner), delayLineLength(rate + 4.0));
    chorusPool.init(4, poolSize(kChorusInstances, inner), delayLineLength(rate * 0.0165 + 132));
    pitchShifterPool.init(4, poolSize(kPitchShifterInstances, inner), delayLineLength(rate * 0.1 + 4));

    const int kernelLength = saturatingTrunc<int>(rate * kImpulseSeconds);
    if (config.parent != nullptr)
    {
        defaultKernel = config.parent->defaultKernel;
    }
    else
    {
        auto kernel = std::make_shared<ConvolutionKernel>();
        kernel->init(kernelLength);
        std::vector<float> left(static_cast<size_t>(kernelLength)), right(static_cast<size_t>(kernelLength));
        makeDefaultImpulse(left.data(), right.data(), kernelLength, rate);
        kernel->build(left.data(), right.data(), static_cast<uint32_t>(kernelLength), rate, rate);
        defaultKernel = std::move(kernel);
    }

    // 5. Convolver pool, laid out like the default kernel (1,024-sample tail partitions).
    const int convolvers = poolSize(kConvolverInstances, inner);
    const int tailPartitions = defaultKernel ? defaultKernel->maxTailPartitions : 0;
    convolverStates.resize(static_cast<size_t>(convolvers));
    convolverKernels.resize(static_cast<size_t>(convolvers));
    convolverOwners.assign(static_cast<size_t>(convolvers), int16_t(-1));
    for (int i = 0; i < convolvers; ++i)
    {
        convolverStates[static_cast<size_t>(i)].init(tailPartitions > 1 ? tailPartitions : 1);
        convolverKernels[static_cast<size_t>(i)].init(kernelLength);
    }

    // 6. Compressor pool.
    const int compressorCount = poolSize(kCompressorInstances, inner);
    compressors.resize(static_cast<size_t>(compressorCount));
    compressorOwners.assign(static_cast<size_t>(compressorCount), int16_t(-1));
    for (auto& compressor : compressors)
    {
        compressor.setSampleRate(rate);
        compressor.reset();
    }

    // 7. Listener taps and stage slots.
    listenerTapBuffers.assign(static_cast<size_t>(kListenerTaps) * kBusFrames, 0.0f);
    for (auto& owner : listenerTapOwners)
        owner = -1;
    for (auto& owner : stageSlotOwners)
        owner = -1;
    if (!inner)
        innerOutput.assign(static_cast<size_t>(kStageSlots) * 2 * kBusFrames, 0.0f);

    for (auto& entry : commandRing)
        entry.atSample = -1;
}

Engine::~Engine()
{
    // Bindings point both ways; whichever engine goes first leaves the other without a dangling
    // pointer.
    for (Engine*& inner : innerEngines)
        if (inner != nullptr)
        {
            inner->boundParent = nullptr;
            inner = nullptr;
        }
    if (boundParent != nullptr)
        for (Engine*& inner : boundParent->innerEngines)
            if (inner == this)
                inner = nullptr;
}

void Engine::resetNode(int slot)
{
    nodes[slot] = Node {};
}

} // namespace veskmurl::dsp
