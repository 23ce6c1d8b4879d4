// Parameter values to DSP state: the one place where a block's parameters become coefficients,
// gains, delay ranges and oscillator settings.
#include "dsp/refresh/Refresh.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

namespace veskmurl::dsp {

namespace {

bool isVoiceSource(uint16_t type)
{
    switch (type)
    {
    case SourceGranular:
    case SourceNoise:
    case SourceRecorder:
    case SourceSample:
    case SourceSampleGen:
    case SourceTone:
    case SourceWavetable: return true;
    default: return false;
    }
}

// Parameter numbers of the sources read here.
constexpr int kToneWaveform = 0;
constexpr int kWavetableTable = 0;
constexpr int kWavetablePosition = 1;
constexpr int kNoiseWaveform = 1;

} // namespace

void Engine::refreshNode(int slot)
{
    Node& node = nodes[slot];
    // The AddBlock batch (one sample position) initialises; later changes keep the running state.
    const bool initialising = node.dsp.refreshed == 0 || node.addedAt == now;
    // Set only after initialising has been read from it; any earlier, the first refresh would pass
    // for a later change unless addedAt still equalled now.
    node.dsp.refreshed = 1;
    if (isVoiceSource(node.type))
        refreshSource(node, slot, initialising);
    else
        refreshEffect(node, initialising);
}

void Engine::refreshSource(Node& node, int slot, bool initialising)
{
    const double sr = static_cast<double>(sampleRate);
    const double* p = node.params;
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        Voice& voice = node.voices[v];
        if (initialising)
        {
            // Only an initialising refresh writes the envelope defaults; written on later ones,
            // they would replace whatever times the voice had been given meanwhile.
            const EnvelopeTimes defaults;
            voice.attack = defaults.attack;
            voice.decay = defaults.decay;
            voice.sustain = defaults.sustain;
            voice.release = defaults.release;
            voice.envelopeRate = sr;
        }
        switch (node.type)
        {
        // Oscillator::setup and nextDetuned pick their tables by this value, so it is stored
        // before any tuning of the voice that follows.
        case SourceTone: voice.oscillator.waveform = static_cast<uint8_t>(truncParam(p[kToneWaveform], 0, 3)); break;
        case SourceWavetable:
        {
            WavetableVoice& table = voice.wavetable;
            table.table = roundParam(p[kWavetableTable], 0, 8);
            table.smoothing = positionSmoothing;
            table.targetPosition = clampParam(p[kWavetablePosition], 0.0, 1.0);
            // A new block starts at its target, with no glide from the default position; a later
            // change moves only targetPosition and leaves the running position where it is.
            if (initialising)
                table.position = table.targetPosition;
            break;
        }
        case SourceNoise: voice.dsp.noise.type = truncParam(p[kNoiseWaveform], 0, 2); break;
        default: break;
        }
        // A change of wavetable position has no bearing on pitch, so notePitch is skipped for it,
        // as it is for noise; a change of table still goes through.
        const bool positionOnly = node.type == SourceWavetable && node.changedParam == kWavetablePosition;
        if (node.type != SourceNoise && !positionOnly)
            notePitch(slot, v, 0.0);
    }
}

} // namespace veskmurl::dsp
