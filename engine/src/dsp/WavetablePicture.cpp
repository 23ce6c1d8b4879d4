/*
 * Draws a stretch of one morphing table as a row of floats. The requested morph position is split
 * into two neighbouring morph indices and a fraction, and both indices are synthesised in full on
 * each call. The drawing loop then interpolates along the period inside each morph, and between
 * the two results. The static scratch holds the working arrays and both finished morphs, so
 * nothing survives a call that a later one relies on.
 */
#include "WavetablePicture.h"

#include "TableBank.h"
#include "TablePartials.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr int kPictureSize = TableBank::kLevelSizes[0];

struct PictureScratch
{
    TableSpectrum spectrum;
    PartialScratch partials;
    double re[kPictureSize];
    double im[kPictureSize];
    // Two rows, because the second synthesis reuses the spectrum, partials and transform arrays
    // above while the first morph must stay readable.
    float morphs[2][kPictureSize];
};

// Static so that drawing allocates nothing; hence one caller at a time.
PictureScratch& pictureScratch()
{
    static PictureScratch scratch;
    return scratch;
}

// The negated test also sends NaN to 0, keeping it out of the integer casts below.
double clampUnit(double v) { return !(v > 0.0) ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Morph index `morph` of `table` at full resolution, scaled to a peak of 1: a TableBank's level 0.
void synthesizeMorph(PictureScratch& s, int table, int morph, float* out)
{
    buildTablePartials(table, static_cast<double>(morph) / 63.0, s.spectrum, s.partials);
    TableBank::synthesizeLevels(s.spectrum, TableBank::kLevelZeroBins, kPictureSize, s.re, s.im, out, 1.0);
    float peak = 0.0f;
    for (int n = 0; n < kPictureSize; ++n)
    {
        const float a = std::fabs(out[n]);
        peak = a > peak ? a : peak;
    }
    // A silent morph stays all zeros; scaling it would divide by zero.
    if (peak == 0.0f)
        return;
    const double gain = 1.0 / static_cast<double>(peak);
    for (int n = 0; n < kPictureSize; ++n)
        out[n] = static_cast<float>(static_cast<double>(out[n]) * gain);
}

} // namespace

void synthesizeTablePicture(float* out, int table, double position, int points, double scale)
{
    if (out == nullptr || points <= 0)
        return;
    const int t = table < 0 ? 0 : (table > kTableCount - 1 ? kTableCount - 1 : table);
    const double p = clampUnit(position) * 63.0;
    // Position 0.5 gives 31.5, so morphs 31 and 32 mix equally; position 1 is held at 62 with
    // fraction 1, keeping m + 1 within 63.
    int m = static_cast<int>(std::floor(p));
    if (m > 62)
        m = 62;
    const double morphFraction = p - static_cast<double>(m);

    PictureScratch& s = pictureScratch();
    synthesizeMorph(s, t, m, s.morphs[0]);
    synthesizeMorph(s, t, m + 1, s.morphs[1]);
    const float* a = s.morphs[0];
    const float* b = s.morphs[1];

    constexpr int kLast = kPictureSize - 1;
    // At least 1, so a single point reads sample 0 instead of dividing 0 by 0.
    const double span = static_cast<double>((points > 2 ? points : 2) - 1);
    const double reach = clampUnit(scale);
    for (int k = 0; k < points; ++k)
    {
        const double x = reach * static_cast<double>(k) / span * static_cast<double>(kLast);
        const int i = static_cast<int>(x);
        // The picture ends on the last stored sample and does not wrap to the first.
        const int j = i < kLast ? i + 1 : kLast;
        const double d = x - static_cast<double>(i);
        const double va = static_cast<double>(a[i]) + (static_cast<double>(a[j]) - static_cast<double>(a[i])) * d;
        const double vb = static_cast<double>(b[i]) + (static_cast<double>(b[j]) - static_cast<double>(b[i])) * d;
        out[k] = static_cast<float>(va + (vb - va) * morphFraction);
    }
}

} // namespace veskmurl::dsp
