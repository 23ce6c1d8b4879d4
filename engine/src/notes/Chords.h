#pragma once
// The pure parts of the note modifiers: chord shapes with voice leading, and the arpeggiator's
// step patterns. No engine state; any thread, no allocation.
#include <cstdint>

namespace veskmurl::dsp {

struct ChordTones
{
    uint8_t count = 1;
    int8_t intervals[4] {}; // semitones from the root, the root (0) first
};

/// The tones of chord quality q (clamped to 0..7) on `root`. With `smooth`, every tone after the
/// root moves by whole octaves to stay within 12 semitones of the root and as near as possible to
/// a note of the previous chord (`previous`, `previousCount` notes); ties keep the plain interval.
ChordTones buildChord(int quality, bool smooth, int root, const double* previous, int previousCount);

/// Index of the item an arpeggiator plays at `step` (negative counts as 0) over `count` items:
/// pattern 0 up, 1 down, 2 up and down (ends not repeated), 3 random (`random` mod count).
int arpeggioIndex(int pattern, int32_t step, int count, uint32_t random);

} // namespace veskmurl::dsp
