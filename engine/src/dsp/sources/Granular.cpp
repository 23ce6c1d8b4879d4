// source.granular: up to twelve overlapping grains of the attached sample, started at a fixed
// interval around the region (or the slide position) and played by the newest sounding voice.
#include "dsp/Envelope.h"
#include "dsp/sources/Sources.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <algorithm>
#include <cmath>

namespace veskmurl::dsp {

namespace {

// Renders a cloud of short windowed reads from one sample into the left chain bus. Each call picks
// a lead voice, derives the grain timing in frames, then for each frame may start a grain, sums
// the active ones and scales the sum by the lead's envelope and gain. Grains live in the node and
// not in a voice, so they carry on when a newer voice takes the lead. Countdown and next slot
// persist between calls, keeping the spacing even across blocks.
constexpr int kDensity = 2;
constexpr int kRegion = 3;
constexpr int kSpread = 4;
constexpr int kGrainLength = 5;

constexpr double kShortestGrain = 0.01; // seconds
constexpr double kLongestGrain = 2.0;
constexpr int32_t kShortestGrainFrames = 4;
// Grains overlap: a new one starts every 1.5 x (2 x length / count) seconds, rounded to 1 ms.
constexpr double kIntervalMilliseconds = 1500.0;
// The grain window rises over the first 40% and falls from 60% of the grain length.
constexpr double kWindowRise = 0.4;
constexpr double kWindowFall = 0.6;

} // namespace

void Engine::renderGranular(Node& node, int32_t n)
{
    NodeSample& sample = node.sample;
    Voice* lead = nullptr;
    for (Voice& voice : node.voices)
        if (voice.stage != EnvelopeStage::Off && (lead == nullptr || voice.startStamp > lead->startStamp))
            lead = &voice;
    // Older voices are silent here, but their envelopes must still advance, or a released one
    // would never reach Off and could take the lead again later.
    for (Voice& voice : node.voices)
        if (&voice != lead && voice.stage != EnvelopeStage::Off)
            for (int32_t i = 0; i < n; ++i)
                stepEnvelope(voice);
    if (lead == nullptr)
    {
        for (Grain& grain : sample.grains)
            grain.active = 0;
        return;
    }

    const double* p = node.params;
    const double rate = static_cast<double>(sampleRate);
    const double g = clampValue(finiteOrZero(p[kGrainLength]), kShortestGrain, kLongestGrain);
    const int32_t count = static_cast<int32_t>(clampValue(finiteOrZero(std::round(p[kDensity])), 1.0, 12.0));
    const bool attached = sample.left != nullptr && sample.frames > 0;
    const double frames = static_cast<double>(sample.frames);
    const double duration = attached ? frames / sample.sampleRate : 0.0;
    // Length 0.2 s and count 4 give 2 * 0.2 / 4 * 1500 = 150 ms, or 7200 frames at 48 kHz. The
    // floor of 1 keeps the countdown valid.
    const int32_t interval = std::max(1, roundToInt32(std::round(2.0 * g / count * kIntervalMilliseconds) / 1000.0 * rate));
    const int32_t grainFrames = std::max(kShortestGrainFrames, roundToInt32(rate * g));
    const int32_t attack = std::max(1, roundToInt32(g * kWindowRise * rate));
    const int32_t releaseStart = roundToInt32(g * kWindowFall * rate);
    const int32_t releaseFrames = std::max(1, grainFrames - releaseStart);
    const double lastFrame = frames - 1.0;
    SourceState& state = node.dsp.source;

    for (int32_t i = 0; i < n; ++i)
    {
        // The countdown is tested last, so it stands still while the voice is inactive or no
        // sample fits. Requiring the grain to be shorter than the sample keeps duration - g
        // positive for the start limit below.
        if (lead->active != 0 && attached && g < duration && --state.grainCountdown < 1)
        {
            state.grainCountdown = interval;
            // The stored slot is checked before indexing. If the count drops from 12 to 4 with
            // slot 9 next, slot 9 is used once and (9 + 1) % 4 continues at 2.
            const int32_t k = state.nextGrain >= 0 && state.nextGrain < NodeSample::kMaxGrains ? state.nextGrain : 0;
            state.nextGrain = (k + 1) % count;
            const double centre = lead->granularSlide >= 0.0 ? lead->granularSlide * duration : p[kRegion];
            const double w = p[kSpread] > 0.0 ? p[kSpread] : 0.0;
            const double u = static_cast<double>(node.rng.nextUnit24());
            // The draw spreads the start around the centre: centre 1 s, width 0.4 s and draw 0.25
            // give 0.9 s. The two limits then keep a grain at normal speed inside the sample.
            double start = u * w + (centre - w * 0.5);
            start = start > 0.0 ? start : 0.0;
            start = start < duration - g ? start : duration - g;
            Grain& grain = sample.grains[k];
            grain.position = finiteOrZero(start * sample.sampleRate);
            // A grain keeps the step it starts with, so during a glide it takes the target at once
            // instead of bending.
            grain.rate = lead->glideSamplesLeft >= 1 ? lead->glideTarget : lead->frequency;
            grain.age = 0;
            grain.length = grainFrames;
            grain.active = 1;
        }
        for (Voice& voice : node.voices)
            stepGlide(voice);

        double sum = 0.0;
        if (attached)
            for (Grain& grain : sample.grains)
            {
                if (grain.active == 0)
                    continue;
                double e;
                // With 9600 frames the window rises over 3840, holds until 5760 and falls over
                // 3840, so ages 1920 and 7680 both give 0.5.
                if (grain.age < attack)
                    e = static_cast<double>(grain.age) / attack;
                else if (grain.age < releaseStart)
                    e = 1.0;
                else
                {
                    e = 1.0 - static_cast<double>(grain.age - releaseStart) / releaseFrames;
                    e = e > 0.0 ? e : 0.0;
                }
                double position = grain.position < lastFrame ? grain.position : lastFrame;
                // Written as a negation so that NaN also lands on 0.
                if (!(position >= 0.0))
                    position = 0.0;
                sum += readSampleFrame(sample, position) * e;
                grain.position += grain.rate;
                grain.age += 1;
                // A step above 1 uses up the sample faster than the start limit allows for, so a
                // grain may end at the last frame before its length is reached.
                if (grain.age >= grain.length || !(grain.position < lastFrame))
                    grain.active = 0;
            }

        // Runs even without a sample, so that a released voice can still finish.
        const double envelope = stepEnvelope(*lead);
        smoothGain(*lead, positionSmoothing);
        buses[ChainLeft][i] += static_cast<float>(sum * envelope * kSourceLevel * lead->gain);
    }
}

} // namespace veskmurl::dsp
