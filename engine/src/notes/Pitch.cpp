// The pitch of a voice: a frequency for tone and wavetable voices, a playback ratio for the
// sample types and granular, with an optional linear glide.
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

namespace {

constexpr double kBaseFrequency = 261.6; // Hz of a tone voice without a note (about middle C)
constexpr double kA4 = 440.0;
constexpr int kA4Note = 69;
constexpr int kBaseNote = 60; // sample types play at their own pitch at this note

} // namespace

void Engine::notePitch(int slot, int voiceIndex, double glideSeconds)
{
    Node& node = nodes[slot];
    Voice& voice = node.voices[voiceIndex];
    double value;
    switch (node.type)
    {
    case SourceGranular:
    case SourceRecorder:
    case SourceSample:
    case SourceSampleGen:
    {
        const double e = voice.note < 0 ? 0.0 : static_cast<double>(controllerTranspose(slot)) + voice.note + voice.bend - kBaseNote;
        const double semis = node.params[param::kPlaybackRate] + node.params[param::kDetune] + e + voice.noteOffset;
        value = portableExp2(semis / 12.0) * (attachedRate(node, sampleRate) / static_cast<double>(sampleRate));
        break;
    }
    case SourceTone:
    case SourceWavetable:
    {
        const bool tone = node.type == SourceTone;
        const double p = node.params[tone ? param::kToneTranspose : param::kWavetableTranspose]
            + node.params[tone ? param::kToneFine : param::kWavetableFine];
        if (voice.note < 0)
            value = kBaseFrequency * portableExp2(p / 12.0);
        else
            value = kA4 * portableExp2((static_cast<double>(controllerTranspose(slot)) + voice.note + p + voice.bend - kA4Note) / 12.0);
        if (voice.noteOffset != 0.0)
            value *= portableExp2(voice.noteOffset / 12.0);
        break;
    }
    default: return;
    }

    const int32_t samples = roundToInt32(static_cast<double>(sampleRate) * glideSeconds);
    if (samples > 0 && voice.frequency > 0.0)
    {
        // The renderer steps towards the target once per sample (and re-binds the oscillator).
        voice.glideTarget = value;
        voice.glideSamplesLeft = samples;
        voice.glideStep = (value - voice.frequency) / static_cast<double>(samples);
        return;
    }
    voice.frequency = value;
    voice.glideTarget = value;
    voice.glideStep = 0.0;
    voice.glideSamplesLeft = 0;
    setupOscillator(slot, voiceIndex);
}

void Engine::setupOscillator(int slot, int voiceIndex)
{
    Node& node = nodes[slot];
    Voice& voice = node.voices[voiceIndex];
    if (node.type == SourceTone)
        voice.oscillator.setup(voice.frequency, wavetableBank.get());
    else if (node.type == SourceWavetable)
        voice.wavetable.setup(voice.frequency, tableBank.get(), static_cast<double>(sampleRate));
}

} // namespace veskmurl::dsp
