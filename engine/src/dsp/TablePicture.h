#pragma once
// Pictures of the morphing tables for the page's wavetable row: one stored period (or part of it)
// of a table at a morph position, synthesised on demand without building a TableBank.
// tablePeriodOf (cycles stored by each table) comes with the table partials.
#include "dsp/TablePartials.h"

namespace veskmurl::dsp {

/// Writes `points` floats (nothing when points <= 0) drawing table clamp(table, 0, 8) at morph
/// position `position` (clamped 0..1, NaN 0) over `scale` (clamped 0..1, NaN 0) of the stored
/// period, read from the two neighbouring morph positions synthesised at full resolution and each
/// scaled to a peak of 1. One caller at a time (static scratch); no allocation.
void drawTablePicture(float* out, int table, double position, int points, double scale);

} // namespace veskmurl::dsp
