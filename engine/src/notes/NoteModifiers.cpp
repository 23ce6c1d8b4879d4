// The note modifiers of a source's chain, and the random-note block's weighted draw.
#include "notes/NoteHelpers.h"

namespace veskmurl::dsp {

using namespace notes;

NoteModifiers Engine::findNoteModifiers(int slot) const
{
    NoteModifiers found;
    forEachInChain(*this, slot, [&](int s) {
        switch (nodes[s].type)
        {
        case FxRandomNote: found.random = s; break;
        case FxChord: found.chord = s; break;
        case FxArpeggiator: found.arpeggiator = s; break;
        default: break;
        }
    });
    return found;
}

int32_t Engine::pickRandomNote(int randomSlot, int32_t note)
{
    Node& r = nodes[randomSlot];
    const int32_t key = floorMod(lround32(r.params[param::kRandomKey]), 12);
    // The playable range: two octaves below middle C up to the B above the fourth octave.
    constexpr double kLowest = 24.0, kHighest = 107.0;
    const int32_t a = lround32(clampValue(r.params[param::kRandomLow], kLowest, kHighest));
    const int32_t b = lround32(clampValue(r.params[param::kRandomHigh], kLowest, kHighest));
    const int32_t low = a < b ? a : b;
    const int32_t high = a < b ? b : a;
    auto weight = [&](int32_t m) { return clampValue(r.params[floorMod(floorMod(m, 12) - key, 12)], 0.0, 1.0); };

    double sum = 0.0;
    for (int32_t m = low; m <= high; ++m)
        sum += weight(m);
    if (!(sum > 0.0))
        return note;
    double x = r.rng.nextUnit() * sum;
    int32_t last = note;
    for (int32_t m = low; m <= high; ++m)
    {
        const double w = weight(m);
        if (w == 0.0)
            continue;
        last = m;
        x -= w;
        if (x < 0.0)
            return m;
    }
    return last;
}

} // namespace veskmurl::dsp
