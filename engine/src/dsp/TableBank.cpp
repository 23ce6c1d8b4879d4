/*
 * Synthesises the morphing wavetables and then serves read-only lookups into them. When the shared
 * storage has to be filled, each spectrum becomes level 0, which is normalised to a peak of 1, and
 * the smaller levels take the same gain. Afterwards levelFor turns a playback rate into a mip
 * level and levelData turns indices into a pointer, while the picture functions read level 0 for
 * drawing.
 */
#include "TableBank.h"

#include "Fft.h"
#include "WavetableShare.h"
#include "veskmurl/Maths.h"

#include <cfloat>
#include <cmath>
#include <memory>

namespace veskmurl::dsp {

namespace {

int clampIndex(int v, int last) { return v < 0 ? 0 : (v > last ? last : v); }

} // namespace

void TableBank::synthesizeLevels(const TableSpectrum& spectrum, int bins, int samples, double* workRe,
                                 double* workIm, float* output, double gain)
{
    for (int n = 0; n < samples; ++n)
    {
        workRe[n] = 0.0;
        workIm[n] = 0.0;
    }
    // Bin (d, c) = A (cos phi, sin phi) becomes d sin + c cos of its frequency: half of it on the
    // positive and half on the mirrored negative frequency.
    const int last = bins < samples / 2 - 1 ? bins : samples / 2 - 1;
    // Bin 0 stays zero, so no level carries a constant offset, and the middle bin samples / 2 is
    // left out because it would be its own mirror.
    for (int i = 1; i <= last; ++i)
    {
        const double d = spectrum.re[i];
        const double c = spectrum.im[i];
        workRe[i] = 0.5 * c;
        workIm[i] = -0.5 * d;
        workRe[samples - i] = 0.5 * c;
        workIm[samples - i] = 0.5 * d;
    }
    // The mirrored bins are conjugates, so the result is real and only workRe is read.
    inverseFft(workRe, workIm, samples);
    for (int n = 0; n < samples; ++n)
        output[n] = static_cast<float>(gain * workRe[n]);
}

namespace {

// Every morph position of every table, table-major, each position's levels one after the other.
std::vector<float> synthesizeAllTables()
{
    constexpr int kLevels = TableBank::kLevels;
    std::vector<float> storage(static_cast<size_t>(kTableCount) * TableBank::kMorphPositions
                               * TableBank::kFloatsPerPosition);
    auto spectrum = std::make_unique<TableSpectrum>();
    auto scratch = std::make_unique<PartialScratch>();
    std::vector<double> workRe(static_cast<size_t>(TableBank::kLevelSizes[0]));
    std::vector<double> workIm(static_cast<size_t>(TableBank::kLevelSizes[0]));

    for (int t = 0; t < kTableCount; ++t)
    {
        for (int m = 0; m < TableBank::kMorphPositions; ++m)
        {
            // Dividing by 63 makes the first position exactly 0 and the last exactly 1;
            // writeTablePicture multiplies by the same 63 to find its way back.
            buildTablePartials(t, static_cast<double>(m) / 63.0, *spectrum, *scratch);
            float* position = storage.data()
                              + static_cast<size_t>(t * TableBank::kMorphPositions + m) * TableBank::kFloatsPerPosition;

            constexpr int kSize0 = TableBank::kLevelSizes[0];
            TableBank::synthesizeLevels(*spectrum, TableBank::kLevelZeroBins, kSize0, workRe.data(), workIm.data(),
                                        position, 1.0);
            float peak = 0.0f;
            for (int n = 0; n < kSize0; ++n)
            {
                const float a = std::fabs(position[n]);
                peak = a > peak ? a : peak;
            }
            // A silent table would divide by zero here, so it keeps gain 1.
            const double gain = peak == 0.0f ? 1.0 : 1.0 / static_cast<double>(peak);
            for (int n = 0; n < kSize0; ++n)
                position[n] = static_cast<float>(static_cast<double>(position[n]) * gain);

            // Every level shares level 0's gain, so levels differ only in the harmonics they keep.
            for (int k = 1; k < kLevels; ++k)
            {
                const int bins = TableBank::kLevelZeroBins >> k;
                // These sizes have to agree with kLevelSizes and kLevelOffsets: k = 3 keeps 64
                // bins in 256 samples, while k = 6 keeps 8 bins and still takes the minimum of 64.
                const int samples = 4 * bins > 64 ? 4 * bins : 64;
                TableBank::synthesizeLevels(*spectrum, bins, samples, workRe.data(), workIm.data(),
                                            position + TableBank::kLevelOffsets[k], gain);
            }
        }
    }
    return storage;
}

SharedTableSlot sharedStorage;

} // namespace

// storage must be declared before data, since members initialise in declaration order and data
// points into the vector that storage keeps alive.
TableBank::TableBank(double sampleRate)
    : nyquistFrequency(sampleRate / 2.0),
      storage(shareTables(sharedStorage, synthesizeAllTables)),
      data(storage->data())
{
}

TableBank::Level TableBank::levelFor(double periodsPerSecond) const
{
    if (!(periodsPerSecond > 0.0))
        return {};
    if (!(periodsPerSecond <= DBL_MAX))
        return { kLevels - 1, 0.0 };
    // Level 0's highest partial (bin 512) at this rate, in octaves relative to the Nyquist
    // frequency; each level above 0 keeps one octave fewer.
    const double y = portableLog2(periodsPerSecond * 512.0 / nyquistFrequency);
    if (y < -1.0)
        return {};
    // At 48000 Hz a rate of 100 gives y = log2(51200 / 24000), about 1.09, so level 2 with
    // fraction 0.09; its 128th partial sits at 12800 Hz, below the Nyquist frequency.
    const double whole = std::floor(y);
    const int level = static_cast<int>(whole) + 1;
    if (level < kLevels - 1)
        return { level, y - whole };
    return { kLevels - 1, 0.0 };
}

const float* TableBank::levelData(int table, int morph, int level) const
{
    const int t = clampIndex(table, kTableCount - 1);
    const int m = clampIndex(morph, kMorphPositions - 1);
    const int l = clampIndex(level, kLevels - 1);
    return data + static_cast<size_t>(t * kMorphPositions + m) * kFloatsPerPosition + kLevelOffsets[l];
}

void writeTablePicture(const TableBank& bank, float* out, int table, double position, int points, double scale)
{
    if (out == nullptr || points <= 0)
        return;
    const double x = !(position > 0.0) ? 0.0 : (position > 1.0 ? 1.0 : position);
    const double s = !(scale > 0.0) ? 0.0 : (scale > 1.0 ? 1.0 : scale);
    const double p = x * 63.0;
    int m = static_cast<int>(std::floor(p));
    // Position 1 gives p = 63, held at m = 62 with fraction 1, so b still points at the last
    // stored position; 0.5 gives m = 31 and fraction 0.5.
    if (m > 62)
        m = 62;
    const double morphFraction = p - static_cast<double>(m);
    const float* a = bank.levelData(table, m, 0);
    const float* b = bank.levelData(table, m + 1, 0);
    readTablePicture(out, a, b, points, s, morphFraction);
}

void readTablePicture(float* out, const float* a, const float* b, int points, double reach, double fraction)
{
    constexpr int kLast = TableBank::kLevelSizes[0] - 1;
    const double span = static_cast<double>((points > 2 ? points : 2) - 1);
    for (int k = 0; k < points; ++k)
    {
        const double at = reach * static_cast<double>(k) / span * static_cast<double>(kLast);
        const int i = static_cast<int>(at);
        // The read stops at the last sample instead of wrapping to the first. With 5 points and
        // reach 1, k = 1 lands at 511.75, three quarters of the way from sample 511 to 512.
        const int j = i + 1 < kLast ? i + 1 : kLast;
        const double d = at - static_cast<double>(i);
        const double va = static_cast<double>(a[i]) + (static_cast<double>(a[j]) - static_cast<double>(a[i])) * d;
        const double vb = static_cast<double>(b[i]) + (static_cast<double>(b[j]) - static_cast<double>(b[i])) * d;
        out[k] = static_cast<float>(va + (vb - va) * fraction);
    }
}

} // namespace veskmurl::dsp
