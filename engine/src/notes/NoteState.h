#pragma once
// Note bookkeeping of one audio source: its power voice, the held-note stack of monophonic
// playing, and the note list that note-driven sources turn into the notes they sound.
#include <cstdint>

namespace veskmurl::dsp {

/// One entry of the monophonic held-note stack.
struct HeldNote
{
    int32_t note = 0;
    int32_t channel = 0;
    int32_t controller = 0;
};

/// The chord last built for one note-list entry: its root and type decide whether it is reused.
struct ChordCache
{
    static constexpr int16_t kNoRoot = -1000;
    static constexpr uint8_t kNoType = 255;

    int16_t root = kNoRoot;
    uint8_t type = kNoType;     // quality + 8 when voice-led
    uint8_t toneCount = 0;
    int8_t intervals[4] {};     // semitones from the root; voice leading may make them negative
};

struct NoteListEntry
{
    int16_t note = 0;
    int16_t channel = 0;
    int32_t controller = 0;     // controller block id
    uint8_t keysSetPitch = 0;   // the controller only sets pitch, it does not trigger
    uint8_t polyphonic = 0;
    double bend = 0.0;          // semitones
    int16_t randomPick = -1;    // fx.random-note's pick for this entry, -1 none
    ChordCache chord;
};

/// Times of a voice envelope: seconds, sustain a level 0..1.
struct EnvelopeTimes
{
    double attack = 0.01;
    double decay = 0.5;
    double sustain = 0.5;
    double release = 0.01;
};

/// The note modifiers of a source's chain (node slots, -1 when absent).
struct NoteModifiers
{
    int random = -1;
    int chord = -1;
    int arpeggiator = -1;
};

struct NodeNotes
{
    static constexpr int kMaxHeld = 16;
    static constexpr int kMaxList = 16;

    int32_t voiceCount = 1;        // 1 or 9
    int32_t powerVoice = -1;       // voice shared by power and monophonic notes, -1 none
    int32_t lastVoice = -1;        // last monophonic voice
    int64_t lastPowerRelease = -1; // sample at which the power voice last ended; negative: never
    HeldNote held[kMaxHeld];       // oldest first
    int32_t heldCount = 0;
    uint64_t stampCounter = 0;     // +1 at every voice start and end
    uint8_t noteDriven = 0;
    uint8_t machinePlaying = 0;
    uint8_t controllerHeld = 0;    // some active voice plays a controller's note
    NoteListEntry list[kMaxList];  // oldest first
    int32_t listCount = 0;
    NoteListEntry noNote;          // random pick and chord cache while no note is held
    uint8_t noNoteHeld = 0;        // noNote.randomPick is held
    double previousChord[4] {};    // notes of the last chord with several tones, for voice leading
    int32_t previousChordCount = 0;
    // A per-hit arpeggiator adds one before it plays, so its first hit plays step 0.
    int32_t arpStep = -1;
    int32_t arpTickCounter = 0;
    uint32_t arpRandom = 0;
    int64_t arpBeatSlot = 0;
};

} // namespace veskmurl::dsp
