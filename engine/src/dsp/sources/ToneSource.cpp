// source.tone and source.wavetable: band-limited oscillators with glide, pitch modulation, the
// slide low-pass and the shared envelope.
#include "dsp/Envelope.h"
#include "dsp/Wavetable.h"
#include "dsp/sources/Sources.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

// The slide low-pass; a coefficient of 1 (open) leaves the signal alone.
inline double slide(Voice& voice, double x)
{
    const double c = voice.slide;
    if (!(c < 1.0))
        return x;
    const double y = (x - voice.dsp.slideState) * c + voice.dsp.slideState;
    voice.dsp.slideState = y;
    return y;
}

inline void addVoiceSample(Voice& voice, const SourceContext& context, int32_t i, double x)
{
    smoothGain(voice, context.positionSmoothing);
    const double envelope = stepEnvelope(voice);
    context.out[i] += static_cast<float>(x * envelope * kSourceLevel * voice.gain);
}

} // namespace

void setupVoiceOscillator(uint16_t type, Voice& voice, const WavetableBank* wavetables, const TableBank* tables,
                          double sampleRate)
{
    if (type == SourceTone)
        voice.dsp.oscillator.setup(voice.frequency, wavetables);
    else if (type == SourceWavetable)
        voice.dsp.table.setup(voice.frequency, tables, sampleRate);
}

void Engine::setupOscillator(Node& node, Voice& voice)
{
    setupVoiceOscillator(node.type, voice, wavetableBank.get(), tableBank.get(), static_cast<double>(sampleRate));
}

void renderToneVoices(Node& node, const SourceContext& context)
{
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        Voice& voice = node.voices[v];
        Oscillator& oscillator = voice.dsp.oscillator;
        for (int32_t i = 0; i < context.frames; ++i)
        {
            if (stepGlide(voice))
                oscillator.setup(voice.frequency, context.wavetables);
            if (voice.stage == EnvelopeStage::Off)
            {
                if (voice.glideSamplesLeft > 0)
                    continue;
                // Voice 0's phase runs on in silence; the others stop.
                if (v == 0)
                    for (int32_t j = i; j < context.frames; ++j)
                        oscillator.advanceSilent();
                break;
            }
            double x = context.modulation != nullptr ? oscillator.nextDetuned(context.modulation[i]) : oscillator.next();
            x = slide(voice, x);
            addVoiceSample(voice, context, i, x);
        }
    }
}

void renderWavetableVoices(Node& node, const SourceContext& context)
{
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        Voice& voice = node.voices[v];
        WavetableVoice& table = voice.dsp.table;
        for (int32_t i = 0; i < context.frames; ++i)
        {
            if (stepGlide(voice))
                table.setup(voice.frequency, context.tables, context.sampleRate);
            if (voice.stage == EnvelopeStage::Off)
            {
                if (voice.glideSamplesLeft > 0)
                    continue;
                if (v == 0)
                    for (int32_t j = i; j < context.frames; ++j)
                        table.advanceSilent();
                break;
            }
            double x = context.modulation != nullptr ? table.sampleDetuned(context.modulation[i]) : table.next();
            x = slide(voice, x);
            addVoiceSample(voice, context, i, x);
        }
    }
}

} // namespace veskmurl::dsp
