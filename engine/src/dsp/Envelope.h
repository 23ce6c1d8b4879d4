#pragma once
// The voice envelope shared by every played source, and the per-frame glide and gain smoothing.
#include "notes/Voice.h"

namespace veskmurl::dsp {

/// Envelope times of a voice: attack, decay and release in seconds, sustain as a level 0..1.
struct EnvelopeTimes
{
    double attack = 0.01;
    double decay = 0.5;
    double sustain = 0.5;
    double release = 0.01;
};

/// One envelope step; returns the value this frame uses (0 for an idle voice). Audio thread.
double stepEnvelope(Voice& voice);

/// One frame of glide: counts the glide down and moves the frequency (or rate) by its step, landing
/// on the target exactly. True while the voice was gliding this frame.
bool stepGlide(Voice& voice);

/// One frame of gain smoothing towards the target gain by `coefficient` (the 5 ms one-pole), snapping
/// once within 1e-07.
void smoothGain(Voice& voice, double coefficient);

} // namespace veskmurl::dsp
