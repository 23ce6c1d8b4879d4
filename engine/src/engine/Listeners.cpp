// Sound-laser levels: a peak follower over each listener tap, optionally band-filtered.
#include "dsp/Biquad.h"
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Levels under this snap to zero, so a decaying follower does not linger on ever smaller values.
constexpr double kTiny = 1e-30;

} // namespace

void Engine::measureListeners(int32_t frames)
{
    const int band = findParamIndex(PowerSoundLaser, "band");
    for (int t = 0; t < kListenerTaps; ++t)
    {
        const int owner = listenerTapOwners[t];
        if (owner < 0)
            continue;
        Node& node = nodes[owner];
        NodeSoundLaser& listener = node.soundLaser;
        const float* tap = listenerTapBuffers.data() + static_cast<size_t>(t) * kBusFrames;
        // Clamped before rounding, so b stays within -8 to 8: a parameter of -7.6 gives -8. A
        // missing parameter gives 0, the unfiltered path.
        const long b = band >= 0 ? std::lround(finiteOrZero(clampValue(node.params[band], -8.0, 8.0))) : 0;
        double level = finiteOrZero(listener.level);
        for (int32_t i = 0; i < frames; ++i)
        {
            const double x = tap[i];
            double magnitude;
            if (b == 0)
            {
                magnitude = std::fabs(x);
            }
            else
            {
                // Two filter stages in series; their state lives in the listener and carries over
                // between slices.
                const float first = static_cast<float>(biquadStep(listener.band[0], tap[i]));
                magnitude = std::fabs(static_cast<float>(biquadStep(listener.band[1], first)));
            }
            // Peaks are taken at once and fall off by listenerDecay per sample: from 0.8, a
            // magnitude of 0.5 leaves the level at 0.8 * listenerDecay while that is larger.
            const double decayed = level * listenerDecay;
            level = decayed > magnitude ? decayed : magnitude;
        }
        listener.level = level < kTiny || !std::isfinite(level) ? 0.0 : level;
    }
}

} // namespace veskmurl::dsp
