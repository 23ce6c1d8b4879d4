#pragma once
// The played sources of a chain. Each adds its voices, one after another and voice 0 first, into
// the chain's mono sum `out` as (float)(product in double). Audio thread; none allocates.
#include "engine/Node.h"

#include <cstdint>

namespace veskmurl::dsp {

class TableBank;
class WavetableBank;

/// 2^(-5/3): every voice source's samples are scaled by it.
constexpr double kSourceLevel = 0.31498026247371824;

/// What the sources of one chain and slice share.
struct SourceContext
{
    float* out = nullptr;               // chain output left, the mono sum
    int32_t frames = 0;
    const double* modulation = nullptr; // cents per frame, null when the chain has no modulator
    double positionSmoothing = 0.0;     // the engine's 5 ms one-pole coefficient
    double sampleRate = 48000.0;        // the engine's rate, Hz
    const WavetableBank* wavetables = nullptr;
    const TableBank* tables = nullptr;
};

/// One noise sample of `type` (0 white, 1 pink, any other brown) from `generator`.
double renderNoise(NoiseFilter& filter, int32_t type, Pcg32& generator);

/// Mono frame of the attached sample at position r (0..frames - 1), linear between neighbours with
/// each neighbour difference in single precision. The sample holds at least one frame.
inline double readSampleFrame(const NodeSample& sample, double r)
{
    const uint32_t last = sample.frames - 1;
    const auto i0 = static_cast<uint32_t>(r);
    const uint32_t i1 = i0 + 1 < last ? i0 + 1 : last;
    const double d = r - static_cast<double>(i0);
    const float* left = sample.left;
    const float* right = sample.right;
    return (static_cast<double>(right[i1] - right[i0]) * d + static_cast<double>(right[i0]) +
            static_cast<double>(left[i1] - left[i0]) * d + static_cast<double>(left[i0])) * 0.5;
}

void renderNoiseVoices(Node& node, const SourceContext& context);
void renderToneVoices(Node& node, const SourceContext& context);
void renderWavetableVoices(Node& node, const SourceContext& context);
/// source.sample, source.recorder and source.sample-gen.
void renderSampleVoices(Node& node, const SourceContext& context);
/// source.microphone played by its voices: the input through a 5 ms gate.
void renderPlayedMicrophone(Node& node, const SourceContext& context, const float* inputLeft,
                            const float* inputRight);

} // namespace veskmurl::dsp
