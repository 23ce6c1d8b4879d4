#pragma once
// Pictures of the morphing tables for the page's wavetable row, synthesised on demand from the
// table recipes, without building a TableBank.

namespace veskmurl::dsp {

/// Writes `points` floats (nothing when `out` is null or points <= 0) drawing table
/// clamp(table, 0, 8) at morph position `position` (clamped 0..1, NaN 0) over `scale` (clamped
/// 0..1, NaN 0) of the stored period. The two neighbouring morph positions are synthesised at full
/// resolution, each scaled to a peak of 1 (a TableBank's level 0, bit for bit), read linearly and
/// mixed by the morph fraction. One caller at a time (static scratch); no allocation.
void synthesizeTablePicture(float* out, int table, double position, int points, double scale);

} // namespace veskmurl::dsp
