// source.noise: white, pink or brown noise from each voice's own generator.
#include "dsp/Envelope.h"
#include "dsp/sources/Sources.h"

namespace veskmurl::dsp {

double renderNoise(NoiseFilter& filter, int32_t type, Pcg32& generator)
{
    const double u = generator.nextUnit();
    const double white = u + u - 1.0;
    if (type == 0)
        return white;
    if (type == 1)
    {
        // Pink: white noise through a sum of six one-pole filters and a direct term.
        double* b = filter.b;
        b[0] = b[0] * 0.99886 + white * 0.0555179;
        b[1] = b[1] * 0.99332 + white * 0.0750759;
        b[2] = b[2] * 0.969 + white * 0.153852;
        b[3] = b[3] * 0.8665 + white * 0.3104856;
        b[4] = b[4] * 0.55 + white * 0.5329522;
        b[5] = b[5] * -0.7616 - white * 0.016898;
        const double pink = (white * 0.5362 + (((((b[1] + b[0]) + b[2]) + b[3]) + b[4]) + b[5]) + b[6]) * 0.11;
        b[6] = white * 0.115926;
        return pink;
    }
    // Brown: a leaky integrator, scaled back to about the white level.
    filter.brown = (white * 0.02 + filter.brown) / 1.02;
    return filter.brown * 3.5;
}

void renderNoiseVoices(Node& node, const SourceContext& context)
{
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        Voice& voice = node.voices[v];
        NoiseVoice& noise = voice.dsp.noise;
        for (int32_t i = 0; i < context.frames; ++i)
        {
            // Voice 0 keeps its generator running in silence; the others stop.
            if (v > 0 && voice.stage == EnvelopeStage::Off)
                break;
            const double s = (renderNoise(noise.filters[0], noise.type, voice.rng) +
                              renderNoise(noise.filters[1], noise.type, voice.rng)) * 0.5;
            const double y = s * 0.82 + noise.previous * 0.18;
            noise.previous = s;
            if (voice.stage == EnvelopeStage::Off)
                continue;
            smoothGain(voice, context.positionSmoothing);
            const double envelope = stepEnvelope(voice);
            context.out[i] += static_cast<float>(y * envelope * kSourceLevel * voice.gain);
        }
    }
}

} // namespace veskmurl::dsp
