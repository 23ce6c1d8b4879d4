// Chopper and phaser: effects driven by one low-frequency oscillator per channel.
#include "veskmurl/Engine.h"

#include "dsp/effects/SectionHelpers.h"
#include "dsp/ModOscillator.h"

namespace veskmurl::dsp {

namespace {

constexpr int kPhaserStages = 10; // all-pass sections per channel

// Designs the channel's ten sections for the sweep frequency (one design shared by all ten, which
// gives each the coefficients its own design would) and runs the sample through them.
float phaseChannel(BiquadSection* sections, double frequency, double q, double sampleRate, float x)
{
    computeBiquad(sections[0], kAllpass, frequency, q, 0.0, sampleRate);
    for (int k = 1; k < kPhaserStages; ++k)
        copyCoefficients(sections[k], sections[0]);
    for (int k = 0; k < kPhaserStages; ++k)
        x = static_cast<float>(biquadStep(sections[k], x));
    return x;
}

} // namespace

void renderChopper(ChopperState& state, float* left, float* right, int32_t frames, const WavetableBank* bank)
{
    const double wet = state.wet, dry = state.dry, depth = state.depth;
    for (int32_t i = 0; i < frames; ++i)
    {
        const double oL = nextModOscillatorValue(state.left, bank);
        const double oR = nextModOscillatorValue(state.right, bank);
        const double l = left[i], r = right[i];
        left[i] = static_cast<float>(l * wet * (1.0 - (oL * depth + 1.0) * 0.5) + l * dry);
        right[i] = static_cast<float>(r * wet * (1.0 - (oR * depth + 1.0) * 0.5) + r * dry);
    }
}

void renderPhaser(PhaserState& state, float* left, float* right, int32_t frames, const WavetableBank* bank)
{
    const double wet = state.wet, dry = state.dry;
    for (int32_t i = 0; i < frames; ++i)
    {
        const double fL = nextModOscillatorValue(state.left, bank);
        const double fR = nextModOscillatorValue(state.right, bank);
        const float l = left[i], r = right[i];
        const float pl = phaseChannel(state.sections, fL, state.allpassQ, state.sampleRate, l);
        const float pr = phaseChannel(state.sections + kPhaserStages, fR, state.allpassQ, state.sampleRate, r);
        left[i] = static_cast<float>(static_cast<double>(l) * dry + static_cast<double>(pl) * wet);
        right[i] = static_cast<float>(static_cast<double>(r) * dry + static_cast<double>(pr) * wet);
    }
}

} // namespace veskmurl::dsp
