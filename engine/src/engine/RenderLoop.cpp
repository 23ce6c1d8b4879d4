// Engine::process: the 240 Hz simulation interleaved with audio slices.
#include "veskmurl/Convert.h"
#include "veskmurl/Engine.h"

#include <algorithm>

namespace veskmurl::dsp {

void Engine::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, uint32_t frames)
{
    inputLeft = inLeft;
    inputRight = inRight;
    int64_t done = 0;
    const auto total = static_cast<int64_t>(frames);
    while (done < total)
    {
        const int64_t next = sampleOfTick(tick);
        if (next <= now)
        {
            // Commands and the tick take effect before the first frame at the tick's sample.
            clearReleasedInstances();
            drainCommands();
            simulateTick();
            advanceTick();
            continue;
        }

        if (chainsChanged)
        {
            chainsChanged = false;
            // During a fade-out the newest pending table is taken when that fade-out ends.
            if (fadeState != 1)
            {
                SlotSet mask;
                for (int i = 0; i < currentChains.chainCount; ++i)
                    if (chainChanged(currentChains, i, pendingChains))
                        mask.set(i);
                if (mask.empty())
                {
                    swapChains();
                }
                else
                {
                    fadeMask = mask;
                    // A chain that was fading in fades out from its present gain.
                    fadePosition = fadeState == 2 ? fadeLength - fadePosition : 0;
                    fadeState = 1;
                }
            }
        }

        int64_t n = std::min<int64_t>(total - done, next - now);
        const int64_t cap = fadeState != 0 ? std::min<int64_t>(fadeLength - fadePosition, kBusFrames) : kBusFrames;
        n = std::min(n, cap);
        inputOffset = static_cast<int32_t>(done);
        renderSlice(outLeft + done, outRight + done, static_cast<int32_t>(n));
        now += n;
        done += n;
    }
}

void Engine::swapChains()
{
    previousChains = currentChains;
    currentChains = pendingChains;
    fadeMask.clearAll();
    for (int i = 0; i < currentChains.chainCount; ++i)
        if (chainChanged(currentChains, i, previousChains))
            fadeMask.set(i);
    fadePosition = 0;
    fadeState = fadeMask.empty() ? 0 : 2;
    finishRetiring();
}

void equalPowerGains(double gains[2], double mix)
{
    constexpr double kHalfPi = 1.5707963267948966;
    constexpr double kSilent = 0.001; // below this a side is off
    const double m = mix == mix ? clampValue(mix, 0.0, 1.0) : 0.0;
    gains[1] = m < kSilent ? 0.0 : portableSin(m * kHalfPi);
    gains[0] = 1.0 - m < kSilent ? 0.0 : portableSin((1.0 - m) * kHalfPi);
}

} // namespace veskmurl::dsp
