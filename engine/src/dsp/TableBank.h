#pragma once
// The morphing tables of source.wavetable: nine tables x 64 morph positions x 10 mip levels,
// synthesised from their spectra when a top engine is built and shared read-only afterwards.
#include "TablePartials.h"

#include <memory>
#include <vector>

namespace veskmurl::dsp {

class TableBank
{
public:
    static constexpr int kMorphPositions = 64;
    static constexpr int kLevels = 10;
    /// Floats of one morph position: every level one after the other.
    static constexpr int kFloatsPerPosition = 4288;
    static constexpr int kLevelSizes[kLevels] = { 2048, 1024, 512, 256, 128, 64, 64, 64, 64, 64 };
    static constexpr int kLevelOffsets[kLevels] = { 0, 2048, 3072, 3584, 3840, 3968, 4032, 4096, 4160, 4224 };
    /// Harmonics kept by level 0; level k keeps 512 >> k.
    static constexpr int kLevelZeroBins = 512;

    /// The bank for sample rate `sampleRate` (Hz, > 0). The tables themselves do not depend on the
    /// rate: a bank built while another is alive shares its tables; otherwise it synthesises them,
    /// which is costly (thousands of inverse FFTs, about 10 MB). Construction of a top engine only.
    explicit TableBank(double sampleRate);

    struct Level
    {
        int level = 0;
        double fraction = 0.0;
    };

    /// Mip level 0..9 for a rate in stored periods per second, with the fraction toward the next
    /// level. Any thread; no allocation.
    Level levelFor(double periodsPerSecond) const;

    /// One level of one morph position of one table (indices clamped), kLevelSizes[level] floats.
    const float* levelData(int table, int morph, int level) const;

    double nyquist() const { return nyquistFrequency; }

    /// Inverse FFT of the first min(bins, samples / 2 - 1) partials into `samples` floats, each
    /// multiplied by `gain`. `workRe` and `workIm` hold `samples` doubles (a power of two up to
    /// 16384). No allocation.
    static void synthesizeLevels(const TableSpectrum& spectrum, int bins, int samples, double* workRe,
                                 double* workIm, float* output, double gain);

private:
    double nyquistFrequency;
    std::shared_ptr<const std::vector<float>> storage;
    const float* data;
};

/// Draws table `table` (clamped 0..8) at morph position `position` (clamped 0..1) as `points`
/// floats covering `scale` (clamped 0..1) of level 0's stored period, for the page's picture.
void writeTablePicture(const TableBank& bank, float* out, int table, double position, int points, double scale);

/// How both pictures read their two level-0 periods `a` and `b` (kLevelSizes[0] floats each):
/// `points` floats evenly across `reach` (0..1) of the period, each period read linearly and b
/// weighted by `fraction` (0..1) over a. Any thread; no allocation.
void readTablePicture(float* out, const float* a, const float* b, int points, double reach, double fraction);

} // namespace veskmurl::dsp
