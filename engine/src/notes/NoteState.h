#pragma once
// Note bookkeeping of one audio source: its power voice, held notes and the note list of
// note-driven sources.
#include <cstdint>

namespace veskmurl::dsp {

struct HeldNote
{
    int32_t note = 0;
    int32_t channel = 0;
    int32_t controller = 0;
};

struct ChordCache
{
    int16_t root = -1000; // none
    uint8_t type = 255;   // none
    uint8_t toneCount = 0;
    uint8_t intervals[4] {};
};

struct NoteListEntry
{
    int16_t note = 0;
    int16_t channel = 0;
    int32_t controller = 0;
    uint8_t keysSetPitch = 0;
    uint8_t polyphonic = 0;
    double bend = 0.0;
    int16_t randomPick = -1;
    ChordCache chord;
};

struct NodeNotes
{
    static constexpr int kMaxHeld = 16;

    int32_t voiceCount = 1;
    int32_t powerVoice = -1;
    int32_t lastVoice = -1;
    int64_t lastPowerRelease = -1; // negative: never
    HeldNote held[kMaxHeld];
    int32_t heldCount = 0;
    uint64_t stampCounter = 0;
    uint8_t noteDriven = 0;
    uint8_t machinePlaying = 0;
    NoteListEntry list[kMaxHeld];
    int32_t listCount = 0;
    NoteListEntry noNote;  // pick and chord cache while no note is held
    uint8_t noNoteHeld = 0;
    double previousChord[4] {};
    int32_t previousChordCount = 0;
    int32_t arpStep = 0;
    int32_t arpTickCounter = 0;
    uint32_t arpRandom = 0;
    int64_t arpBeatSlot = 0;
};

} // namespace veskmurl::dsp
