// Parameters to the state of the delay effects. Delay positions, rings and oscillator phases run
// on across later changes; only the AddBlock batch sets them.
#include "dsp/refresh/Refresh.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Maths.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Turns the raw parameters of the chorus, pitch shifter, reverb and stereo delay into the state
// their renderers read on each frame. Engine::refreshEffect calls one of these functions per
// block, and each stores the sample rate, a dry and wet pair from equalPowerGains and its own
// targets. Looping feedback goes through boundedFeedback first. The initialising call also fixes
// the values that later calls leave alone, so a parameter change does not restart a running sweep.
constexpr double kLog2OfE = 1.4426950408889634;

// The stereo delay's time glides with a 50 ms time constant.
constexpr double kDelayGlideSeconds = 0.05;
// A synced delay never exceeds its line (one second); an unsynced one stays within half a second.
constexpr double kLongestSyncedDelay = 1.0;
constexpr double kLongestDelay = 0.5;

// The pitch shifter's window is fixed at 0.1 s; its taps sweep it 12 times per unit of factor.
constexpr double kShifterWindow = 0.1;
constexpr double kShifterRatePerFactor = 11.999999999999998;

} // namespace

void refreshChorus(ChorusState& state, const double* p, double sr, bool initialising)
{
    enum { kRate = 0, kDelayTime = 1, kDepth = 2, kFeedback = 3 };
    state.feedback = boundedFeedback(FxChorus, kFeedback, p[kFeedback]);
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, 1.0);
    state.dry = gains[0];
    state.wet = gains[1];
    const double d = p[kDelayTime] / 1000.0; // ms to seconds
    const double w = d * p[kDepth];
    for (int k = 0; k < 2; ++k)
    {
        ModOscillator& m = state.oscillators[k];
        // The delay swings around its centre by the depth: 4 ms at depth 0.5 sweeps 2 to 6 ms. A
        // depth above 1 would make the lower end negative, so that end stops at 0.
        setModOscillator(m, p[kRate], d - w > 0.0 ? d - w : 0.0, d + w);
        if (initialising)
        {
            m.rateDenominator = sr;
            m.phaseOffset = k == 0 ? 0.0 : 0.5;
            m.shape = 0;
        }
    }
}

void refreshPitchShifter(PitchShifterState& state, const double* p, double sr, bool initialising)
{
    enum { kMix = 0, kPitchOffset = 1 };
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    const double v = p[kPitchOffset];
    double factor, low, high;
    if (v < 0.0)
    {
        factor = portableExp2((v - 1.0) / 12.0) + 1.0;
        low = 0.0;
        high = kShifterWindow;
    }
    else
    {
        // An offset of 12 gives factor 1, so 12 sweeps a second; an offset of 0 gives 0 and the
        // taps stand still. The factor is not negative in either branch, so the swapped low and
        // high alone reverse the sweep.
        factor = portableExp2(v / 12.0) - 1.0;
        low = kShifterWindow;
        high = 0.0;
    }
    const double rate = factor * kShifterRatePerFactor;
    setModOscillator(state.a, rate, low, high);
    setModOscillator(state.b, rate, low, high);
    // The crossfade must run at the taps' rate, or its quarter-cycle lead would drift and a tap
    // would be heard while it jumps. Its 0 to 1 range is set once below.
    state.crossfade.rate = rate;
    if (initialising)
    {
        state.a.phaseOffset = 0.0;
        state.b.phaseOffset = 0.5;
        state.crossfade.phaseOffset = 0.25;
        state.a.rateDenominator = state.b.rateDenominator = state.crossfade.rateDenominator = sr;
        state.a.shape = state.b.shape = 3;  // sawtooth sweeps
        state.crossfade.shape = 2;          // triangle crossfade
        state.crossfade.low = 0.0;
        state.crossfade.high = 1.0;
    }
}

void refreshReverb(ReverbState& state, const double* p, double sr, bool addedNow, uint8_t changedParam)
{
    enum { kDampening = 0, kRoomSize = 1, kMix = 2 };
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    // Each call fills sections k and k + 4, the left and right cascades of renderReverb.
    for (int k = 0; k < 4; ++k)
        setEqualiserPair(state.allpass, k, kAllpass, reverbAllpassFrequencies[k], 1.0, 0.0, sr);
    const double roomSize = boundedFeedback(FxReverb, kRoomSize, p[kRoomSize]);
    if (addedNow)
    {
        state.roomSize = roomSize;
        setDampingFilters(state, p[kDampening], sr);
    }
    else if (changedParam == kRoomSize)
        state.roomSize = roomSize;
    else if (changedParam == kDampening)
        setDampingFilters(state, p[kDampening], sr);
}

void refreshStereoDelay(StereoDelayState& state, const double* p, double sr, double tempo, bool initialising)
{
    enum { kDelayTime = 0, kFeedback = 1, kMix = 2, kSync = 3, kDelayBeats = 4 };
    double target;
    if (p[kSync] != 0.0)
    {
        // Half a beat at 120 beats per minute is 0.25 s; four beats would be 2 s and are cut to 1
        // s.
        const double synced = p[kDelayBeats] * 60.0 / tempo;
        target = synced < kLongestSyncedDelay ? synced : kLongestSyncedDelay;
        if (!(target == target))
            target = 0.0;
    }
    else
    {
        target = clampParam(p[kDelayTime], 0.0, kLongestDelay);
    }
    state.targetDelay = target;
    state.feedback = boundedFeedback(FxStereoDelay, kFeedback, p[kFeedback]);
    state.sampleRate = sr;
    double gains[2];
    equalPowerGains(gains, p[kMix]);
    state.dry = gains[0];
    state.wet = gains[1];
    // Starting on the target avoids an audible glide when the block is added; later changes leave
    // the move to renderStereoDelay.
    if (initialising)
        state.currentDelay = target;
    // This is 1 - exp(-1 / (sr * 0.05)), the share of the remaining distance covered per frame:
    // about 0.000417 at 48 kHz, or 63% after 2400 frames.
    state.smoothing = 1.0 - portableExp2(-1.0 / (sr * kDelayGlideSeconds) * kLog2OfE);
}

} // namespace veskmurl::dsp
