// Sources that pass audio from outside the chain: the engine input, the microphone and the
// stages' inner engines.
#include "dsp/Envelope.h"
#include "dsp/refresh/Refresh.h"
#include "dsp/sources/Sources.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// Mixes sound from outside the chain into one of three destinations. renderAudioIn adds the engine
// input to the live bus pair and renderStage adds an inner engine's output to stageMix; whichever
// node comes first while liveInputUsed or stageMixReady is down clears that buffer, and later
// nodes add to it. renderPlayedMicrophone adds a mono signal to the chain's own out instead, and
// is heard only while the node's voices hold its gate open.
constexpr int kGain = 0; // source.audio-in, source.microphone and source.stage
constexpr double kGateSeconds = 0.005;
constexpr double kMaxStageGain = 4.0;

} // namespace

void Engine::renderAudioIn(const Node& node, int32_t n)
{
    float* liveLeft = buses[LivePartLeft];
    float* liveRight = buses[LivePartRight];
    if (!liveInputUsed)
    {
        liveInputUsed = true;
        for (int32_t i = 0; i < n; ++i)
            liveLeft[i] = liveRight[i] = 0.0f;
    }
    // Returning only after the clear leaves silence on the live buses, not old samples, when there
    // is no input.
    if (inputLeft == nullptr && inputRight == nullptr)
        return;
    const auto g = static_cast<float>(toCatalogueRange(node.type, kGain, node.params[kGain]));
    const float* inLeft = inputLeft != nullptr ? inputLeft + inputOffset : nullptr;
    const float* inRight = inputRight != nullptr ? inputRight + inputOffset : nullptr;
    for (int32_t i = 0; i < n; ++i)
    {
        const float a = inLeft != nullptr ? inLeft[i] : 0.0f;
        // A missing right channel copies the left, but a missing left stays silent, so right-only
        // input is heard on the right alone.
        const float b = inRight != nullptr ? inRight[i] : a;
        liveLeft[i] += a * g;
        liveRight[i] += b * g;
    }
}

void Engine::renderStage(const Node& node, int32_t n)
{
    if (isInner || node.poolSlot < 0 || innerEngines[node.poolSlot] == nullptr)
        return;
    if (!stageMixReady)
    {
        stageMixReady = true;
        for (int32_t i = 0; i < n; ++i)
            stageMix[0][i] = stageMix[1][i] = 0.0f;
    }
    const double clamped = clampValue(finiteOrZero(node.params[kGain]), 0.0, kMaxStageGain);
    const auto g = static_cast<float>(clamped);
    // Each pool slot owns 2 * kBusFrames floats, left half first, so slot 3 starts at 6 *
    // kBusFrames.
    const float* halves = innerOutput.data() + static_cast<size_t>(node.poolSlot) * 2 * kBusFrames;
    for (int32_t i = 0; i < n; ++i)
    {
        stageMix[0][i] += g * halves[i];
        stageMix[1][i] += g * halves[kBusFrames + i];
    }
}

void renderPlayedMicrophone(Node& node, const SourceContext& context, const float* inputLeft,
                            const float* inputRight)
{
    // At 48000 Hz the step is 1/240, so the gate opens or closes fully in 240 frames.
    const double gateStep = 1.0 / (context.sampleRate * kGateSeconds);
    const bool hasInput = inputLeft != nullptr || inputRight != nullptr;
    const double gain = toCatalogueRange(node.type, kGain, node.params[kGain]);
    double gate = node.dsp.source.gateLevel;
    for (int32_t i = 0; i < context.frames; ++i)
    {
        bool sounding = false;
        for (Voice& voice : node.voices)
            if (voice.stage != EnvelopeStage::Off)
            {
                sounding = true;
                stepEnvelope(voice);
            }
        gate = sounding ? (gate + gateStep < 1.0 ? gate + gateStep : 1.0)
                        : (gate - gateStep > 0.0 ? gate - gateStep : 0.0);
        // Skipping only here keeps envelopes and gate moving while nothing is heard.
        if (gate == 0.0 || !hasInput)
            continue;
        const double a = inputLeft != nullptr ? inputLeft[i] : 0.0;
        const double b = inputRight != nullptr ? inputRight[i] : a;
        context.out[i] += static_cast<float>((a + b) * 0.5 * gain * kSourceLevel * gate);
    }
    // Stored so that a ramp cut by the end of the slice carries on in the next.
    node.dsp.source.gateLevel = gate;
}

} // namespace veskmurl::dsp
