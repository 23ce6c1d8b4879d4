#pragma once
// Helpers shared by the simulation's units. Any thread, no allocation.
#include "engine/Node.h"
#include "sim/Params.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Convert.h"

#include <cstdint>

namespace veskmurl::dsp {

/// Power hits last this long: 0.15 s.
constexpr int32_t kHitTicks = 36;
constexpr double kTicksPerSecond = 240.0;
constexpr double kRadiansPerDegree = 0.017453292519943295;

inline int64_t clampInt(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline BlockKind kindOf(const Node& node) { return blockCatalogue[node.type].kind; }

/// True for a power.power whose `cutByHits` is not 0.
inline bool cutsByHits(const Node& node)
{
    return node.type == PowerPower && node.params[PowerParam::CutByHits] != 0.0;
}

/// A tick `ticks` after `from`. Tick numbers wrap like the 32-bit counter they are compared
/// with, so a deadline is reached however long the engine has run.
inline int32_t tickAfter(int32_t from, int32_t ticks)
{
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(ticks));
}

/// True while `now` lies before `until` on the wrapping tick line.
inline bool tickBefore(int32_t now, int32_t until)
{
    return static_cast<int32_t>(static_cast<uint32_t>(until) - static_cast<uint32_t>(now)) > 0;
}

/// Longest pulse and pulse delay. Longer values (only reachable through edited patches) are cut
/// here so that no tick arithmetic can overflow.
constexpr double kMaxPowerSeconds = 60.0;

/// Whole ticks of a duration in seconds, clamped to 0..kMaxPowerSeconds (NaN counts as 0).
inline int32_t durationTicks(double seconds)
{
    return roundToInt32(clampValue(finiteOrZero(seconds), 0.0, kMaxPowerSeconds) * kTicksPerSecond);
}

/// Beat slot of an emitter at `beat` (division, offset and swing applied).
int64_t emitterBeatSlot(const Node& emitter, double beat);

/// `angle` moved by a rotation of `rotate` (hundredths of a quarter degree per tick), kept in
/// the range -270..90 degrees.
double rotateAngle(double angle, double rotate);

} // namespace veskmurl::dsp
