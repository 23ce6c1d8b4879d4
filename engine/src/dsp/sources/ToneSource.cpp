// source.tone and source.wavetable: band-limited oscillators with glide, pitch modulation, the
// slide low-pass and the shared envelope.
#include "dsp/Envelope.h"
#include "dsp/Wavetable.h"
#include "dsp/sources/Sources.h"
#include "veskmurl/Catalogue.h"

namespace veskmurl::dsp {

namespace {

// The slide low-pass; a coefficient of 1 (open) leaves the signal alone.
inline double slide(Voice& voice, double x)
{
    const double c = voice.slide;
    // Written as a negated test so that a coefficient that is not a number also passes the signal
    // through and never reaches slideState.
    if (!(c < 1.0))
        return x;
    // With c = 0.25, a state of 0 and a steady input of 1, the output runs 0.25, 0.4375 and on
    // towards 1.
    const double y = (x - voice.slideState) * c + voice.slideState;
    voice.slideState = y;
    return y;
}

// Moves the voice's gain and envelope on by one frame, so it must run exactly once per sounding
// frame.
inline void addVoiceSample(Voice& voice, const SourceContext& context, int32_t i, double x)
{
    smoothGain(voice, context.positionSmoothing);
    const double envelope = stepEnvelope(voice);
    context.out[i] += static_cast<float>(x * envelope * kSourceLevel * voice.gain);
}

} // namespace

void renderToneVoices(Node& node, const SourceContext& context)
{
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        Voice& voice = node.voices[v];
        Oscillator& oscillator = voice.oscillator;
        for (int32_t i = 0; i < context.frames; ++i)
        {
            // Glide steps before the stage test, so a silent voice still reaches its target pitch.
            if (stepGlide(voice))
                oscillator.setup(voice.frequency, context.wavetables);
            if (voice.stage == EnvelopeStage::Off)
            {
                // Moves to the next frame instead of leaving the loop, because the glide has to be
                // stepped again.
                if (voice.glideSamplesLeft > 0)
                    continue;
                // Voice 0's phase runs on in silence; the others stop.
                if (v == 0)
                    for (int32_t j = i; j < context.frames; ++j)
                        oscillator.advanceSilent();
                break;
            }
            // Modulation is indexed by frame, so the voices of the node all bend by the same cents
            // at the same moment.
            double x = context.modulation != nullptr ? oscillator.nextDetuned(context.modulation[i]) : oscillator.next();
            x = slide(voice, x);
            addVoiceSample(voice, context, i, x);
        }
    }
}

// Follows the same order as renderToneVoices: glide, stage test, sample, slide, then gain and
// envelope.
void renderWavetableVoices(Node& node, const SourceContext& context)
{
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        Voice& voice = node.voices[v];
        WavetableVoice& table = voice.wavetable;
        for (int32_t i = 0; i < context.frames; ++i)
        {
            if (stepGlide(voice))
                table.setup(voice.frequency, context.tables, context.sampleRate);
            if (voice.stage == EnvelopeStage::Off)
            {
                if (voice.glideSamplesLeft > 0)
                    continue;
                // Counting from i covers just the frames left in the slice, so voice 0 does not
                // advance twice over those it has already rendered.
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
