#pragma once
// The voice envelope shared by every played source, and the per-frame glide and gain smoothing.
#include "notes/Voice.h"

namespace veskmurl::dsp {

namespace envelope_detail {

// A stage time in frames, never below one frame, so a time of 0 completes in the first frame.
inline double stageFrames(double seconds, double rate)
{
    const double frames = seconds * rate;
    return frames > 1.0 ? frames : 1.0;
}

} // namespace envelope_detail

/// One envelope step; returns the value this frame uses (0 for an idle voice). Audio thread.
inline double stepEnvelope(Voice& voice)
{
    switch (voice.stage)
    {
    case EnvelopeStage::Attack:
        voice.envelopeLevel += 1.0 / envelope_detail::stageFrames(voice.attack, voice.envelopeRate);
        if (voice.envelopeLevel >= 1.0)
        {
            voice.envelopeLevel = 1.0;
            voice.stage = EnvelopeStage::Decay;
        }
        break;
    case EnvelopeStage::Decay:
        voice.envelopeLevel -= (1.0 - voice.sustain) / envelope_detail::stageFrames(voice.decay, voice.envelopeRate);
        if (voice.envelopeLevel <= voice.sustain)
        {
            voice.envelopeLevel = voice.sustain;
            voice.stage = EnvelopeStage::Sustain;
        }
        break;
    case EnvelopeStage::Sustain:
        break;
    case EnvelopeStage::Release:
        voice.envelopeLevel -= voice.releaseLevel / envelope_detail::stageFrames(voice.release, voice.envelopeRate);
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

/// One frame of glide: counts the glide down and moves the frequency (or rate) by its step, landing
/// on the target exactly. True while the voice was gliding this frame.
inline bool stepGlide(Voice& voice)
{
    if (voice.glideSamplesLeft <= 0)
        return false;
    --voice.glideSamplesLeft;
    voice.frequency = voice.glideSamplesLeft == 0 ? voice.glideTarget : voice.frequency + voice.glideStep;
    return true;
}

/// One frame of gain smoothing towards the target gain by `coefficient` (the 5 ms one-pole), snapping
/// once within 1e-07.
inline void smoothGain(Voice& voice, double coefficient)
{
    if (voice.gain == voice.targetGain)
        return;
    voice.gain += (voice.targetGain - voice.gain) * coefficient;
    const double left = voice.targetGain - voice.gain;
    if (left < 1e-07 && left > -1e-07)
        voice.gain = voice.targetGain;
}

} // namespace veskmurl::dsp
