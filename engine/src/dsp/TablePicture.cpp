// The table picture: the level-0 synthesis of the TableBank for two morph positions, read the way
// the page draws it.
#include "dsp/TablePicture.h"

#include "dsp/TableBank.h"
#include "dsp/TablePartials.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr int kPictureSize = TableBank::kLevelSizes[0];

struct PictureScratch
{
    TableSpectrum spectrum;
    PartialScratch partials;
    double workRe[kPictureSize];
    double workIm[kPictureSize];
    float levels[2][kPictureSize];
};

PictureScratch& scratch()
{
    static PictureScratch s;
    return s;
}

int clampTable(int table)
{
    return table < 0 ? 0 : (table >= kTableCount ? kTableCount - 1 : table);
}

double clampUnit(double v)
{
    return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Level 0 of one morph position exactly as the bank stores it: synthesised, then scaled so that
// its largest magnitude is 1.
void synthesizeLevelZero(PictureScratch& s, int table, int morph, float* out)
{
    buildTablePartials(table, static_cast<double>(morph) / 63.0, s.spectrum, s.partials);
    TableBank::synthesizeLevels(s.spectrum, TableBank::kLevelZeroBins, kPictureSize, s.workRe, s.workIm, out, 1.0);
    float peak = 0.0f;
    for (int n = 0; n < kPictureSize; ++n)
        peak = std::fmax(peak, std::fabs(out[n]));
    const double gain = peak == 0.0f ? 1.0 : 1.0 / static_cast<double>(peak);
    for (int n = 0; n < kPictureSize; ++n)
        out[n] = static_cast<float>(static_cast<double>(out[n]) * gain);
}

} // namespace

void drawTablePicture(float* out, int table, double position, int points, double scale)
{
    if (out == nullptr || points <= 0)
        return;
    const int t = clampTable(table);
    const double p = clampUnit(position) * 63.0;
    // The last pair is 62 and 63, read with fraction 1 at position 1.
    const int m = p < 62.0 ? static_cast<int>(std::floor(p)) : 62;
    const double fraction = p - static_cast<double>(m);
    PictureScratch& s = scratch();
    synthesizeLevelZero(s, t, m, s.levels[0]);
    synthesizeLevelZero(s, t, m + 1, s.levels[1]);
    const float* a = s.levels[0];
    const float* b = s.levels[1];
    readTablePicture(out, a, b, points, clampUnit(scale), fraction);
}

} // namespace veskmurl::dsp
