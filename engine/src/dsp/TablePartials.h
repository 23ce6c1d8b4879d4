#pragma once
// Spectra of the nine morphing tables of source.wavetable, as partial lists on the bins of one
// stored period.
#include <cstdint>

namespace veskmurl::dsp {

constexpr int kTableCount = 9;
/// Bins 0..512 of one stored period; bin k holds the partial with k cycles per stored period.
constexpr int kSpectrumBins = 513;

/// Fundamental cycles held by one stored period of each table. The inharmonic tables store several
/// cycles so that their partials fall on whole bins.
constexpr int tablePeriods[kTableCount] = { 20, 8, 48, 24, 1, 1, 1, 1, 1 };
/// tablePeriods of table clamp(table, 0, 8).
constexpr int tablePeriodOf(int table) { return tablePeriods[table < 0 ? 0 : (table > kTableCount - 1 ? kTableCount - 1 : table)]; }
/// Shown by the page, in table-index order; the engine does not read them.
constexpr const char* tableNames[kTableCount] = { "BELL", "CHIME", "GLASS", "GONG", "VOICE",
                                                  "SWEEP", "SYNC", "FOLD", "PULSE" };

/// A bin value A (cos phi, sin phi) stands for the partial A sin(2 pi k n / size + phi).
struct TableSpectrum
{
    double re[kSpectrumBins];
    double im[kSpectrumBins];
};

/// Time-domain scratch of the tables built from one waveform period (SYNC, FOLD).
constexpr int kPartialScratchSize = 4096;
struct PartialScratch
{
    double re[kPartialScratchSize];
    double im[kPartialScratchSize];
    // sin(2 pi n / 4096) of the folded sine, the same for every morph position: kept once made.
    bool sineReady = false;
    double sine[kPartialScratchSize];
};

/// Adds A (cos phi, sin phi) to bin lround(periods x ratio) when that bin is 1..512 and A is not 0.
void addPartial(TableSpectrum& spectrum, int periods, double ratio, double amplitude, double phase);

/// Clears the spectrum and fills it with table `table` (0..8; others clear only) at morph
/// position `position` (0..1). Construction only; no allocation.
void buildTablePartials(int table, double position, TableSpectrum& spectrum, PartialScratch& scratch);

/// Piecewise-linear curve through five values at x = 0, 1/4, 1/2, 3/4, 1; x is clamped to 0..1.
double morphCurve(const double (&values)[5], double x);

/// Phase 2 pi u of the splitmix64 mix of seed + index x 0x9e3779b97f4a7c15, u in [0, 1).
double hashPhase(uint64_t seed, uint64_t index);
/// The u of hashPhase alone.
double hashUnit(uint64_t seed, uint64_t index);

} // namespace veskmurl::dsp
