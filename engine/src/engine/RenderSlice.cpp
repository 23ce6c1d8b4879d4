// One slice: inner engines, listener taps, every chain with its fade gain, and the master output.
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

void zero(float* buffer, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] = 0.0f;
}

// An infinity or NaN that a runaway path produced becomes silence instead of reaching the host
// or the output compressor's state.
void silenceNonFinite(float* buffer, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        if (!std::isfinite(buffer[i]))
            buffer[i] = 0.0f;
}

} // namespace

// Expects n to be at most kBusFrames and, during a fade, not to run past its end; process cuts its
// slices to both limits. The order matters: inner engines, then chains, then taps and master, and
// the fade state last.
void Engine::renderSlice(float* outLeft, float* outRight, int32_t n)
{
    float* masterLeft = buses[MasterLeft];
    float* masterRight = buses[MasterRight];
    zero(masterLeft, n);
    zero(masterRight, n);

    // Inner engines run before the chains, so their output for this slice is ready when the chains
    // render. Only an outer engine has innerOutput allocated, hence the test.
    if (!isInner)
        for (int s = 0; s < kStageSlots; ++s)
        {
            Engine* inner = innerEngines[s];
            if (inner == nullptr)
                continue;
            float* out = innerOutput.data() + static_cast<size_t>(s) * 2 * kBusFrames;
            inner->process(inputLeft != nullptr ? inputLeft + inputOffset : nullptr,
                           inputRight != nullptr ? inputRight + inputOffset : nullptr, out, out + kBusFrames,
                           static_cast<uint32_t>(n));
            // Events of inner engines are dropped after each slice, which keeps their logs from
            // filling up.
            inner->eventCount = 0;
        }

    // Listener taps hear the chains of the blocks connected to their sound-laser.
    SlotSet tapChains[kListenerTaps];
    bool anyTap = false;
    for (int t = 0; t < kListenerTaps; ++t)
    {
        const int owner = listenerTapOwners[t];
        if (owner < 0)
            continue;
        anyTap = true;
        zero(listenerTapBuffers.data() + static_cast<size_t>(t) * kBusFrames, n);
        for (int i = 0; i < activeCount; ++i)
        {
            const int k = activeSlots[i];
            const uint16_t chain = currentChains.chainOf[k];
            // A set, so a chain with several blocks connected to the same sound-laser is added to
            // its tap once. Blocks outside every chain are passed over.
            if (graph.connected(owner, k) && chain != ChainTable::kNoChain)
                tapChains[t].set(chain);
        }
    }

    bool liveUsed = false;
    const float* chainLeft = buses[ChainLeft];
    const float* chainRight = buses[ChainRight];
    for (int l = 0; l < currentChains.chainCount; ++l)
    {
        renderChain(l, n);

        if (anyTap)
            for (int t = 0; t < kListenerTaps; ++t)
            {
                // Taps take the chain before its fade gain, mixed to mono as the mean of both
                // sides: 0.6 and 0.2 add 0.4.
                if (listenerTapOwners[t] < 0 || !tapChains[t].test(l))
                    continue;
                float* tap = listenerTapBuffers.data() + static_cast<size_t>(t) * kBusFrames;
                for (int32_t i = 0; i < n; ++i)
                    tap[i] += (chainLeft[i] + chainRight[i]) * 0.5f;
            }

        // The live buses are cleared at the first chain that needs them, and only once, since
        // later chains add to what is already there.
        if (liveInputUsed && !liveUsed)
        {
            zero(buses[LiveLeft], n);
            zero(buses[LiveRight], n);
            liveUsed = true;
        }
        float* toLeft = liveInputUsed ? buses[LiveLeft] : masterLeft;
        float* toRight = liveInputUsed ? buses[LiveRight] : masterRight;

        if (fadeState != 0 && fadeMask.test(l))
        {
            const double length = fadeLength;
            for (int32_t i = 0; i < n; ++i)
            {
                // With a fade length of 240 and a position of 60, the first frame gets 0.25 when
                // fading in and 0.75 when fading out. Adding i moves the gain on every frame, so
                // slices join without a step.
                double g = (fadePosition + i) / length;
                if (fadeState == 1)
                    g = 1.0 - g;
                toLeft[i] += static_cast<float>(chainLeft[i] * g);
                toRight[i] += static_cast<float>(chainRight[i] * g);
            }
        }
        else
        {
            // Chains outside the mask are unchanged by the swap and play on at full gain.
            for (int32_t i = 0; i < n; ++i)
            {
                toLeft[i] += chainLeft[i];
                toRight[i] += chainRight[i];
            }
        }
    }

    if (anyTap)
        measureListeners(n);

    // Pitch modulators outside every chain keep their oscillator running.
    for (int i = 0; i < activeCount; ++i)
    {
        const int slot = activeSlots[i];
        Node& node = nodes[slot];
        if ((node.type != FxVibrato && node.type != FxScuzz) || currentChains.chainOf[slot] != ChainTable::kNoChain)
            continue;
        ModOscillator& m = node.dsp.modulation;
        const double step = m.rate / sampleRate;
        for (int32_t k = 0; k < n; ++k)
        {
            m.phase += step;
            // Keeps the phase in 0 to 1, also for a negative rate: -0.25 becomes 0.75.
            m.phase -= std::floor(m.phase);
        }
        if (!std::isfinite(m.phase))
            m.phase = 0.0;
    }

    silenceNonFinite(masterLeft, n);
    silenceNonFinite(masterRight, n);
    if (compressorActive)
        outputCompressor.process(masterLeft, masterRight, n);
    const double gain = masterGain;
    for (int32_t i = 0; i < n; ++i)
    {
        outLeft[i] = static_cast<float>(masterLeft[i] * gain);
        outRight[i] = static_cast<float>(masterRight[i] * gain);
    }
    // Live input joins after the compressor and master gain, so neither affects it.
    if (liveUsed)
        for (int32_t i = 0; i < n; ++i)
        {
            outLeft[i] += buses[LiveLeft][i];
            outRight[i] += buses[LiveRight][i];
        }
    // A second pass, because the live buses were not covered by the first one.
    silenceNonFinite(outLeft, n);
    silenceNonFinite(outRight, n);

    if (fadeState != 0)
    {
        fadePosition += n;
        // After a fade-out, swapChains installs the pending table and may start the fade-in,
        // resetting the position itself. It has to wait until here because the loops above still
        // read currentChains and fadeMask.
        if (fadePosition >= fadeLength)
        {
            if (fadeState == 1)
            {
                swapChains();
            }
            else
            {
                fadeState = 0;
                fadePosition = 0;
                fadeMask.clearAll();
            }
        }
    }
}

} // namespace veskmurl::dsp
