// Note-driven sources: the note list turned into sounding notes through the chain's random-note,
// chord and arpeggiator, then matched against the voices.
#include "notes/Chords.h"
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

namespace {

// Sixteen list entries with up to four chord tones each make 64 items, so the chord step fits
// exactly. The arpeggiator's octave copies can go past that, and add() then leaves them out.
constexpr int kMaxItems = 64;
constexpr int kNoNoteKey = 60; // where "no note" sits when a pitch is needed (chords, sorting)

/// One note on its way through the modifiers.
struct Item
{
    int32_t controller = 0;
    int32_t note = -1; // -1: no note
    int32_t channel = 0;
    // Semitones added by the modifiers. The note field keeps the held key, so a voice can still be
    // matched to the key that started it.
    double offset = 0.0;
    double bend = 0.0;
    int entry = -1;    // note-list index, -1 for the no-note item
};

struct ItemList
{
    Item items[kMaxItems];
    int count = 0;

    void add(const Item& item)
    {
        if (count < kMaxItems)
            items[count++] = item;
    }
};

int keyNote(const Item& item) { return item.note < 0 ? kNoNoteKey : item.note; }

// Bend is left out on purpose: a bent note is still the same note, and retriggerNotes moves its
// pitch without a restart. Comparing the offsets exactly works because they are sums of whole
// semitones.
bool sameNote(const Voice& v, const Item& item)
{
    return v.controller == item.controller && v.note == item.note && v.channel == item.channel
        && v.noteOffset == item.offset;
}

/// Stable ascending insertion sort by sounding pitch: equal pitches keep their order, and no
/// library sort's unspecified order can differ between builds.
void sortByPitch(ItemList& list)
{
    for (int i = 1; i < list.count; ++i)
    {
        const Item item = list.items[i];
        const double key = keyNote(item) + item.offset + item.bend;
        int j = i;
        while (j > 0 && keyNote(list.items[j - 1]) + list.items[j - 1].offset + list.items[j - 1].bend > key)
        {
            list.items[j] = list.items[j - 1];
            --j;
        }
        list.items[j] = item;
    }
}

// Shows the pitch class, so 61 gives 1, and raises a counter so that picking the same class twice
// still shows as a change.
void setPickMonitor(Node& modifier, int pitch)
{
    modifier.monitor[0] = static_cast<float>(floorMod(pitch, 12));
    modifier.monitor[1] += 1.0f;
}

} // namespace

// Any entry with the same note, controller and channel is removed first, for press and release
// alike. A repeated press therefore moves to the newest place instead of standing twice in the
// list.
void Engine::updateNoteList(int slot, int controllerSlot, int32_t note, int32_t channel, bool on)
{
    NodeNotes& notes = nodes[slot].notes;
    const int32_t controller = nodes[controllerSlot].id;
    int kept = 0;
    for (int i = 0; i < notes.listCount; ++i)
    {
        const NoteListEntry& e = notes.list[i];
        if (!(e.note == note && e.controller == controller && e.channel == channel))
            notes.list[kept++] = e;
    }
    notes.listCount = kept;

    const bool keysSetPitch = controllerKeysSetPitch(controllerSlot);
    if (on)
    {
        // Still full after the removal means sixteen other notes are held, so the oldest gives way
        // to the new one.
        if (notes.listCount == NodeNotes::kMaxList)
        {
            for (int i = 1; i < notes.listCount; ++i)
                notes.list[i - 1] = notes.list[i];
            --notes.listCount;
        }
        // A fresh entry has no random pick and an empty chord cache, so pressing a key again draws
        // a new random note.
        NoteListEntry e;
        e.note = static_cast<int16_t>(note);
        e.channel = static_cast<int16_t>(channel);
        e.controller = controller;
        e.keysSetPitch = keysSetPitch ? 1 : 0;
        e.polyphonic = isPolyphonicController(controllerSlot) ? 1 : 0;
        notes.list[notes.listCount++] = e;
    }
    // Only a press that plays a note counts as a trigger. Keep is set so that the other held
    // entries hold on to their random picks.
    retriggerNotes(slot, on && !keysSetPitch, true);
}

// Works out from the list which notes should sound, passes them through random note, chord and
// arpeggiator in that order, and then ends or starts only the voices that differ. Picks and chords
// are stored per entry, so calling again without a trigger or an arpeggiator step gives the same
// notes and leaves their voices running.
void Engine::retriggerNotes(int slot, bool trigger, bool keep)
{
    Node& node = nodes[slot];
    if (node.type == SourceStage)
        return;
    NodeNotes& notes = node.notes;

    // 1. A plain note, or power, keeps the machine playing; keys that only set pitch do not.
    bool real = false;
    for (int i = 0; i < notes.listCount; ++i)
        real = real || notes.list[i].keysSetPitch == 0;
    bool started = false;
    if (node.power.sounding != 0 || real)
    {
        // True only on the change from stopped to playing; the arpeggiator uses it to begin its
        // pattern again.
        started = notes.machinePlaying == 0;
        notes.machinePlaying = 1;
    }
    else
    {
        notes.machinePlaying = 0;
        for (int v = 0; v < kVoicesPerNode; ++v)
            if (node.voices[v].active)
                endVoice(slot, v);
        // The next start without a held note will draw a new random pick.
        notes.noNoteHeld = 0;
        updateControllerHeld(slot);
        return;
    }

    // 2. Base items: the list in order; a monophonic controller sounds only its newest plain note.
    ItemList list;
    for (int i = 0; i < notes.listCount; ++i)
    {
        const NoteListEntry& e = notes.list[i];
        if (e.keysSetPitch == 0 && e.polyphonic == 0)
        {
            // The older entry is skipped, not removed. With 60 held and then 64, only 64 sounds,
            // and releasing 64 brings 60 back.
            bool later = false;
            for (int k = i + 1; k < notes.listCount && !later; ++k)
                later = notes.list[k].keysSetPitch == 0 && notes.list[k].controller == e.controller;
            if (later)
                continue;
        }
        Item item;
        item.controller = e.controller;
        item.note = e.note;
        item.channel = e.channel;
        item.bend = e.bend;
        item.entry = i;
        list.add(item);
    }
    // The last list entry is never skipped, so this happens only when the list is empty. The
    // random step relies on that when it uses entry as an index.
    if (list.count == 0)
        list.add(Item {});

    const NoteModifiers mods = findNoteModifiers(slot);

    // 3. Random note.
    if (mods.random >= 0)
    {
        Node& r = nodes[mods.random];
        if (notes.listCount == 0)
        {
            if (trigger || notes.noNoteHeld == 0)
            {
                const int32_t pick = pickRandomNote(mods.random, -1);
                notes.noNoteHeld = 1;
                notes.noNote.randomPick = static_cast<int16_t>(pick);
                setPickMonitor(r, pick >= 0 ? pick : kNoNoteKey);
            }
            list.items[0].note = notes.noNote.randomPick >= 0 ? notes.noNote.randomPick : -1;
        }
        else
        {
            for (int i = 0; i < list.count; ++i)
            {
                Item& item = list.items[i];
                NoteListEntry& e = notes.list[item.entry];
                if (e.randomPick < 0 || (trigger && !keep))
                {
                    e.randomPick = static_cast<int16_t>(pickRandomNote(mods.random, item.note));
                    setPickMonitor(r, e.randomPick);
                }
                // With 60 held and 67 picked the offset is 7. If no note has any weight, the pick
                // is the note itself and the offset is 0.
                item.offset = e.randomPick - item.note;
            }
        }
    }

    // 4. Chord: every item becomes the tones of the chord of its scale degree.
    if (mods.chord >= 0)
    {
        Node& c = nodes[mods.chord];
        const int32_t key = floorMod(lround32(c.params[param::kChordKey]), 12);
        int64_t transpose = 0; // wide: a patch may hold any transpose
        if (node.type == SourceTone)
            transpose = lround32(node.params[param::kToneTranspose]);
        else if (node.type == SourceWavetable)
            transpose = lround32(node.params[param::kWavetableTranspose]);
        else if (node.type == SourceGranular || node.type == SourceSample)
            transpose = lround32(node.params[param::kPlaybackRate]);
        const bool smooth = c.params[param::kChordSmooth] != 0.0;

        ItemList chords;
        for (int i = 0; i < list.count; ++i)
        {
            const Item& item = list.items[i];
            const int32_t root = lround32(keyNote(item) + item.offset);
            // The outer wrap keeps the degree in 0..11: a pitch class of 2 in key 5 gives -3,
            // which becomes degree 9.
            const auto degree = static_cast<int32_t>(floorMod<int64_t>(floorMod<int64_t>(root + transpose, 12) - key, 12));
            const int32_t quality = lround32(clampValue(c.params[degree], 0.0, 7.0));
            const auto type = static_cast<uint8_t>(quality + (smooth ? 8 : 0));
            // Building a chord also takes the previous chord, which changes with each new one. The
            // cache keeps a held note's tones steady from call to call.
            ChordCache& cache = item.entry >= 0 ? notes.list[item.entry].chord : notes.noNote.chord;
            if (cache.root != root || cache.type != type)
            {
                const ChordTones tones = buildChord(quality, smooth, root, notes.previousChord, notes.previousChordCount);
                cache.root = static_cast<int16_t>(root);
                cache.type = type;
                cache.toneCount = tones.count;
                for (int t = 0; t < 4; ++t)
                    cache.intervals[t] = tones.intervals[t];
                setPickMonitor(c, static_cast<int32_t>(floorMod<int64_t>(root + transpose, 12)));
                if (tones.count > 1)
                {
                    for (int t = 0; t < tones.count; ++t)
                        notes.previousChord[t] = root + tones.intervals[t];
                    notes.previousChordCount = tones.count;
                }
            }
            for (int t = 0; t < cache.toneCount; ++t)
            {
                Item tone = item;
                tone.offset = item.offset + cache.intervals[t];
                chords.add(tone);
            }
        }
        list = chords;
    }

    // 5. Arpeggiator: one item at a time.
    if (mods.arpeggiator >= 0)
    {
        Node& a = nodes[mods.arpeggiator];
        const bool perHit = a.params[param::kArpPerHit] != 0.0;
        const bool stepNow = perHit ? trigger : arpeggiatorStep != 0;
        if (started && !perHit)
        {
            notes.arpStep = 0;
            notes.arpTickCounter = -1;
            notes.arpRandom = a.rng.next();
            // The number of the current division, so beat 2.5 at a division of 0.25 is slot 10.
            // The lower limit prevents a division by zero, and the small addition catches a beat
            // that rounding left just under its boundary.
            notes.arpBeatSlot = saturatingFloor<int64_t>(beatAtTick / std::fmax(a.params[param::kArpDivision], 1.0 / 64.0) + 1e-9);
        }
        else if (stepNow)
        {
            notes.arpStep = notes.arpStep < INT32_MAX ? notes.arpStep + 1 : 0;
            notes.arpRandom = a.rng.next();
        }
        // Sorting comes before the octave copies, which are appended in rising order: 60, 64, 67
        // over two octaves becomes 60, 64, 67, 72, 76, 79.
        sortByPitch(list);
        const int octaves = lround32(clampValue(a.params[param::kArpOctaves], 1.0, 3.0));
        const int base = list.count;
        for (int j = 1; j < octaves; ++j)
            for (int i = 0; i < base; ++i)
            {
                Item up = list.items[i];
                up.offset += 12.0 * j;
                list.add(up);
            }
        const int pattern = lround32(clampValue(a.params[param::kArpPattern], 0.0, 3.0));
        list.items[0] = list.items[arpeggioIndex(pattern, notes.arpStep, list.count, notes.arpRandom)];
        list.count = 1;
        // Without this, a step that lands on the same note again would match the voice already
        // sounding and start nothing.
        if (stepNow)
            for (int v = 0; v < kVoicesPerNode; ++v)
                if (node.voices[v].active)
                    endVoice(slot, v);
    }

    // 6. Voices: end what no longer sounds, start what is new, follow bends.
    const int m = notes.voiceCount < list.count ? notes.voiceCount : list.count;
    // Only the first m items may sound, so with one voice just the first item is kept.
    for (int v = 0; v < kVoicesPerNode; ++v)
    {
        if (!node.voices[v].active)
            continue;
        bool wanted = false;
        for (int i = 0; i < m && !wanted; ++i)
            wanted = sameNote(node.voices[v], list.items[i]);
        if (!wanted)
            endVoice(slot, v);
    }
    // The envelope is left out only when a power input drives the source and no plain note is
    // held.
    const bool useEnvelope = real || node.power.inputCount == 0;
    for (int i = 0; i < m; ++i)
    {
        const Item& item = list.items[i];
        bool sounding = false;
        for (const Voice& v : node.voices)
            sounding = sounding || (v.active && sameNote(v, item));
        if (!sounding)
            startVoice(slot, item.controller, item.note, true, 0.0, useEnvelope, item.channel, item.offset);
        for (int v = 0; v < kVoicesPerNode; ++v)
        {
            Voice& voice = node.voices[v];
            if (voice.active && sameNote(voice, item) && voice.bend != item.bend)
            {
                voice.bend = item.bend;
                // A glide of zero sets the new pitch at once and drops any glide still running.
                notePitch(slot, v, 0.0);
            }
        }
    }
    updateControllerHeld(slot);
}

} // namespace veskmurl::dsp
