// Pass-through bodies of the effect renderers: every effect leaves the chain buffers as they are.
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

// Gives the effect renderers empty bodies, so a call returns at once whatever its frame count.
// Block state stands still too: no oscillator, delay ring, filter memory or frame counter moves,
// and wet, dry and gain settings have no effect. The bank pointer is never read.
void renderEq(EqState&, float*, float*, int32_t) {}
void renderFilter(FilterState&, float*, float*, int32_t) {}
void renderAutoWah(AutoWahState&, float*, float*, int32_t) {}
void renderChomp(ChompState&, float*, float*, int32_t) {}
void renderBitCrusher(const BitCrusherState&, float*, float*, int32_t) {}
void renderChopper(ChopperState&, float*, float*, int32_t, const WavetableBank*) {}
void renderPhaser(PhaserState&, float*, float*, int32_t, const WavetableBank*) {}
void renderVolume(const VolumeState&, float*, float*, int32_t) {}
void renderChorus(ChorusState&, float*, float*, int32_t, const WavetableBank*) {}
void renderReverb(ReverbState&, float*, float*, int32_t) {}
void renderStereoDelay(StereoDelayState&, float*, float*, int32_t) {}
void renderPitchShifter(PitchShifterState&, float*, float*, int32_t, const WavetableBank*) {}

} // namespace veskmurl::dsp
