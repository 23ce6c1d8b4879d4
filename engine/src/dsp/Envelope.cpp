/*
 * Advances a voice by one frame: its envelope level, its glide and its smoothed gain. Everything
 * lives in the Voice, so each function must run once per frame to keep its timing.
 */
#include "Envelope.h"

namespace veskmurl::dsp {

namespace {

// A stage time in frames, never below one frame, so a time of 0 completes in the first frame.
inline double stageFrames(double seconds, double rate)
{
    const double frames = seconds * rate;
    return frames > 1.0 ? frames : 1.0;
}

} // namespace

// A stage change takes effect on the next call: the frame that completes the attack still returns
// 1.0.
double stepEnvelope(Voice& voice)
{
    switch (voice.stage)
    {
    case EnvelopeStage::Attack:
        // An attack of 0.01 s at a rate of 48,000 adds 1/480 per frame.
        voice.envelopeLevel += 1.0 / stageFrames(voice.attack, voice.envelopeRate);
        if (voice.envelopeLevel >= 1.0)
        {
            voice.envelopeLevel = 1.0;
            voice.stage = EnvelopeStage::Decay;
        }
        break;
    case EnvelopeStage::Decay:
        voice.envelopeLevel -= (1.0 - voice.sustain) / stageFrames(voice.decay, voice.envelopeRate);
        if (voice.envelopeLevel <= voice.sustain)
        {
            voice.envelopeLevel = voice.sustain;
            voice.stage = EnvelopeStage::Sustain;
        }
        break;
    case EnvelopeStage::Sustain:
        break;
    case EnvelopeStage::Release:
        // The slope is fixed by releaseLevel, so a fall that starts there takes the full release
        // time whatever its height.
        voice.envelopeLevel -= voice.releaseLevel / stageFrames(voice.release, voice.envelopeRate);
        if (voice.envelopeLevel <= 0.0)
        {
            voice.envelopeLevel = 0.0;
            voice.stage = EnvelopeStage::Off;
        }
        break;
    case EnvelopeStage::Off:
    default:
        return 0.0;
    }
    // A level that is no longer a number (a NaN sustain) would otherwise never leave its stage.
    if (!(voice.envelopeLevel == voice.envelopeLevel))
    {
        voice.envelopeLevel = 0.0;
        voice.stage = EnvelopeStage::Off;
        return 0.0;
    }
    return voice.envelopeLevel;
}

bool stepGlide(Voice& voice)
{
    if (voice.glideSamplesLeft <= 0)
        return false;
    --voice.glideSamplesLeft;
    // The last frame assigns the target itself, which drops the rounding error of the repeated
    // additions.
    voice.frequency = voice.glideSamplesLeft == 0 ? voice.glideTarget : voice.frequency + voice.glideStep;
    return true;
}

void smoothGain(Voice& voice, double coefficient)
{
    if (voice.gain == voice.targetGain)
        return;
    // Covers a fixed share of the remaining distance, so it would only creep towards the target
    // without the snap below.
    voice.gain += (voice.targetGain - voice.gain) * coefficient;
    const double left = voice.targetGain - voice.gain;
    if (left < 1e-07 && left > -1e-07)
        voice.gain = voice.targetGain;
}

} // namespace veskmurl::dsp
