// source.sample, source.recorder and source.sample-gen: voices reading the attached sample at
// their playback ratio, forwards or reversed, once or looping.
#include "dsp/Envelope.h"
#include "dsp/sources/Sources.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Parameter numbers shared by the three sample types.
constexpr int kReverse = 2;
constexpr int kEndPosition = 4;
constexpr int kLoop = 5;
constexpr int kLoopStart = 6;
constexpr int kLoopEnd = 7;
constexpr int kVolume = 8;

// NaN (a region parameter that is not a number) takes the lower end.
inline double clampTo(double v, double lo, double hi) { return v < lo || v != v ? lo : (v > hi ? hi : v); }

} // namespace

void renderSampleVoices(Node& node, const SourceContext& context)
{
    const NodeSample& sample = node.sample;
    const bool attached = sample.left != nullptr && sample.frames > 0;
    const double frames = static_cast<double>(sample.frames);
    const double rate = sample.sampleRate;
    const double* p = node.params;

    // The playing region, in frames of the sample.
    double end = p[kEndPosition] > 0.0 ? p[kEndPosition] * rate : frames;
    end = clampTo(end, 1.0, frames > 1.0 ? frames : 1.0);
    const double loopStart = clampTo(p[kLoopStart] * rate, 0.0, end - 1.0);
    double loopEnd = clampTo(p[kLoopEnd] * rate, 0.0, frames);
    if (!(loopEnd > loopStart))
        loopEnd = end;
    const bool looping = p[kLoop] != 0.0;
    const bool reversed = p[kReverse] != 0.0;
    const double loopLength = loopEnd - loopStart > 1.0 ? loopEnd - loopStart : 1.0;
    // Only the recorder applies its volume (dB, in steps of 6 per doubling).
    const double g = (node.type == SourceRecorder ? portableExp2(p[kVolume] / 6.0) : 1.0) * kSourceLevel;
    const double lastFrame = frames - 1.0;

    for (Voice& voice : node.voices)
    {
        if (!attached || voice.samplePlaying == 0)
        {
            for (int32_t i = 0; i < context.frames; ++i)
                stepEnvelope(voice);
            continue;
        }
        for (int32_t i = 0; i < context.frames; ++i)
        {
            stepGlide(voice);
            if (voice.samplePlaying == 0)
                break;
            double r = reversed ? lastFrame - voice.samplePosition : voice.samplePosition;
            r = clampTo(r, 0.0, lastFrame); // a position that is not a number reads the first frame
            const double x = readSampleFrame(sample, r);
            const double envelope = stepEnvelope(voice);
            smoothGain(voice, context.positionSmoothing);
            context.out[i] += static_cast<float>(x * envelope * g * voice.gain);

            voice.samplePosition += voice.frequency;
            if (!looping)
            {
                if (voice.samplePosition >= end)
                    voice.samplePlaying = 0;
            }
            else if (voice.samplePosition >= loopEnd)
            {
                voice.samplePosition = std::fmod(voice.samplePosition - loopStart, loopLength) + loopStart;
            }
        }
    }
}

} // namespace veskmurl::dsp
