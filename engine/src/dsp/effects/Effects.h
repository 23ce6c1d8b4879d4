#pragma once
// Per-sample renderers of the filter, modulation and delay effects. Each processes the two chain
// buffers of one chain in place for one slice (`frames` samples, at most one bus) and advances
// the block's running state. All run on the rendering thread and never allocate.
#include "dsp/NodeDsp.h"

#include <cstdint>

namespace veskmurl::dsp {

class WavetableBank;

/// Four bands in series per channel.
void renderEq(EqState& state, float* left, float* right, int32_t frames);
/// One section per channel, then the output gain when it is not exactly 1.
void renderFilter(FilterState& state, float* left, float* right, int32_t frames);
/// Envelope follower sweeping three resonant low-passes and a peak; redesigns every frame.
void renderAutoWah(AutoWahState& state, float* left, float* right, int32_t frames);
/// A peaking filter that jumps to a random centre on 128-frame boundaries.
void renderChomp(ChompState& state, float* left, float* right, int32_t frames);
/// A 65,536-point staircase curve, read with linear interpolation and mixed with the input.
void renderBitCrusher(const BitCrusherState& state, float* left, float* right, int32_t frames);
/// Gain modulation by one oscillator per channel. `bank` may be null (shaped waves read 0).
void renderChopper(ChopperState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);
/// Ten swept all-pass sections per channel, redesigned every frame.
void renderPhaser(PhaserState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);
/// Both channels times the gain.
void renderVolume(const VolumeState& state, float* left, float* right, int32_t frames);

// The delay effects do nothing (the block passes its input) when the block holds no pool
// instance, that is when its first line view has length 0.

/// Two modulated lines feeding each other crosswise.
void renderChorus(ChorusState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);
/// Eight damped combs (four per channel) and four all-pass sections per channel.
void renderReverb(ReverbState& state, float* left, float* right, int32_t frames);
/// Ping-pong delay with a gliding delay time.
void renderStereoDelay(StereoDelayState& state, float* left, float* right, int32_t frames);
/// Two crossfaded taps sweeping across a 0.1 s window.
void renderPitchShifter(PitchShifterState& state, float* left, float* right, int32_t frames, const WavetableBank* bank);

} // namespace veskmurl::dsp
