// Renders one processing chain: pitch modulation, the sources' mono sum, stage and live input,
// then every effect in chain order, in place on the two chain buses.
#include "dsp/sources/Sources.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

void zero(float* buffer, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] = 0.0f;
}

bool isPitchModulator(uint16_t type) { return type == FxVibrato || type == FxScuzz; }

} // namespace

// Walks the chain's nodes three times: modulators, sources, effects. The modulation must be
// complete before a source reads it, and the sources' sum before the first effect runs. An empty
// chain leaves silence on both buses.
void Engine::renderChain(int chain, int32_t n)
{
    float* left = buses[ChainLeft];
    float* right = buses[ChainRight];
    // Clearing left is enough: the sources work on it alone, and right is overwritten by the copy
    // after them.
    zero(left, n);
    // Both flags are read after the source pass. Left over from another chain, they would mix that
    // chain's live input or stage audio into this one.
    liveInputUsed = false;
    stageMixReady = false;

    const ChainRange range = currentChains.chains[chain];
    const uint16_t* order = currentChains.order + range.start;

    // Pitch modulation in cents: every vibrato and scuzz of the chain adds its oscillator.
    bool modulated = false;
    for (int k = 0; k < range.length; ++k)
    {
        Node& node = nodes[order[k]];
        if (!isPitchModulator(node.type))
            continue;
        // The buffer is cleared at the first modulator found, so a chain without one skips the
        // work and hands its sources a null modulation pointer.
        if (!modulated)
        {
            for (int32_t i = 0; i < n; ++i)
                modulation[i] = 0.0;
            modulated = true;
        }
        ModOscillator& oscillator = node.dsp.modulation;
        // The oscillator advances once per frame for the chain, not per voice. Modulators add up:
        // 20 and -5 cents give 15.
        for (int32_t i = 0; i < n; ++i)
            modulation[i] += nextModOscillatorValue(oscillator, wavetableBank.get());
    }

    SourceContext context;
    context.out = left;
    context.frames = n;
    context.modulation = modulated ? modulation : nullptr;
    context.positionSmoothing = positionSmoothing;
    context.sampleRate = static_cast<double>(sampleRate);
    context.wavetables = wavetableBank.get();
    context.tables = tableBank.get();
    // The null test comes before the offset is added, so an absent input stays null for the
    // microphone renderer.
    const float* inLeft = inputLeft != nullptr ? inputLeft + inputOffset : nullptr;
    const float* inRight = inputRight != nullptr ? inputRight + inputOffset : nullptr;

    for (int k = 0; k < range.length; ++k)
    {
        Node& node = nodes[order[k]];
        switch (node.type)
        {
        case SourceAudioIn: renderAudioIn(node, n); break;
        case SourceMicrophone:
            if (microphoneFollowsInput)
                renderAudioIn(node, n);
            else
                renderPlayedMicrophone(node, context, inLeft, inRight);
            break;
        case SourceNoise: renderNoiseVoices(node, context); break;
        case SourceTone: renderToneVoices(node, context); break;
        case SourceWavetable: renderWavetableVoices(node, context); break;
        case SourceSample:
        case SourceRecorder:
        case SourceSampleGen: renderSampleVoices(node, context); break;
        case SourceGranular: renderGranular(node, n); break;
        case SourceStage: renderStage(node, n); break;
        default: break;
        }
    }

    // The sources' sum is mono; the channels can first differ once the stage mix or live input is
    // added.
    for (int32_t i = 0; i < n; ++i)
        right[i] = left[i];
    if (stageMixReady)
        for (int32_t i = 0; i < n; ++i)
        {
            left[i] += stageMix[0][i];
            right[i] += stageMix[1][i];
        }
    if (liveInputUsed)
    {
        // Live input escapes the master gain, so the chain's other sources take it here.
        const auto gain = static_cast<float>(masterGain);
        const float* liveLeft = buses[LivePartLeft];
        const float* liveRight = buses[LivePartRight];
        // The stage mix is already in the buses, so it takes the gain as well. With gain 0.5, a
        // bus value of 0.8 and live input of 0.3 give 0.7.
        for (int32_t i = 0; i < n; ++i)
        {
            left[i] = gain * left[i] + liveLeft[i];
            right[i] = gain * right[i] + liveRight[i];
        }
    }

    for (int k = 0; k < range.length; ++k)
        renderEffect(nodes[order[k]], left, right, n);
}

} // namespace veskmurl::dsp
