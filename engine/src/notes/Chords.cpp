// Chord shapes and arpeggiator patterns.
#include "notes/Chords.h"

#include <cmath>
#include <cstdlib>

namespace veskmurl::dsp {

namespace {

struct Quality
{
    // Only the first `count` intervals are tones; the zeros after them are padding.
    uint8_t count;
    int8_t intervals[4];
};

// Single note, sus2, minor, major, sus4, minor 7th, dominant 7th, major 7th.
constexpr Quality kQualities[8] = {
    { 1, { 0, 0, 0, 0 } },  { 3, { 0, 2, 7, 0 } },  { 3, { 0, 3, 7, 0 } },  { 3, { 0, 4, 7, 0 } },
    { 3, { 0, 5, 7, 0 } },  { 4, { 0, 3, 7, 10 } }, { 4, { 0, 4, 7, 10 } }, { 4, { 0, 4, 7, 11 } },
};

constexpr int kOctave = 12;

} // namespace

ChordTones buildChord(int quality, bool smooth, int root, const double* previous, int previousCount)
{
    const Quality& q = kQualities[quality < 0 ? 0 : (quality > 7 ? 7 : quality)];
    ChordTones tones;
    tones.count = q.count;
    for (int t = 0; t < q.count; ++t)
        tones.intervals[t] = q.intervals[t];
    if (!smooth || previousCount <= 0)
        return tones;

    // The root keeps its place. With root 60, a major chord and previous notes 55, 59 and 62, the
    // fifth can be 67 (distance 5) or 55 (distance 0), so its interval turns from 7 into -5. The
    // third stays at 64, as 52 is further away.
    for (int t = 1; t < q.count; ++t)
    {
        const int plain = q.intervals[t];
        int best = plain;
        double bestDistance = INFINITY;
        for (int shift = -2; shift <= 1; ++shift)
        {
            const int candidate = plain + shift * kOctave;
            if (candidate < -kOctave || candidate > kOctave)
                continue;
            double distance = INFINITY;
            for (int p = 0; p < previousCount; ++p)
                distance = std::fmin(distance, std::fabs(static_cast<double>(root + candidate) - previous[p]));
            const bool nearer = distance < bestDistance;
            // Lower octaves are tried first, so without this rule a tie would go to the lower one
            // instead of the plain interval.
            const bool tieNearerPlain = distance == bestDistance && std::abs(candidate - plain) < std::abs(best - plain);
            if (nearer || tieNearerPlain)
            {
                best = candidate;
                bestDistance = distance;
            }
        }
        tones.intervals[t] = static_cast<int8_t>(best);
    }
    return tones;
}

int arpeggioIndex(int pattern, int32_t step, int count, uint32_t random)
{
    // Also keeps the period of pattern 2 and the divisors below from being zero.
    if (count <= 1)
        return 0;
    const int64_t s = step > 0 ? step : 0;
    switch (pattern)
    {
    case 1: return count - 1 - static_cast<int>(s % count);
    case 2:
    {
        // For 4 items the period is 6, giving 0 1 2 3 2 1: steps at or past `count` are mirrored,
        // so step 4 becomes 6 - 4 = 2.
        const int64_t period = 2 * static_cast<int64_t>(count) - 2;
        const int64_t u = s % period;
        return static_cast<int>(u >= count ? period - u : u);
    }
    case 3: return static_cast<int>(random % static_cast<uint32_t>(count));
    default: return static_cast<int>(s % count);
    }
}

} // namespace veskmurl::dsp
