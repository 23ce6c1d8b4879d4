/*
 * Allocates a pool's zeroed sample storage with each instance marked free, and rounds line lengths
 * up to powers of two.
 */
#include "engine/DelayPool.h"

namespace veskmurl::dsp {

void DelayPool::init(int32_t lines, int32_t count, uint32_t length)
{
    linesPerInstance = lines;
    instances = count;
    lineLength = length;
    samples.assign(static_cast<size_t>(count) * static_cast<size_t>(lines) * length, 0.0f);
    owners.assign(static_cast<size_t>(count), int16_t(-1));
}

uint32_t delayLineLength(double minimum)
{
    uint32_t length = 2;
    // A minimum of 5 gives 8; the second test ends the doubling at 2^30.
    while (static_cast<double>(length) < minimum && length < (uint32_t(1) << 30))
        length <<= 1;
    return length;
}

} // namespace veskmurl::dsp
