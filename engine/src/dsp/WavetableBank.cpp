#include "WavetableBank.h"

#include "Fft.h"
#include "WavetableShare.h"
#include "veskmurl/Maths.h"

#include <cfloat>
#include <cmath>

namespace veskmurl::dsp {

namespace {

constexpr double kPi = 3.141592653589793;

// Tables long enough that the lowest range carries harmonics up to the Nyquist frequency at low
// notes: 2,048 up to 24 kHz, 4,096 up to 88.2 kHz, else 16,384.
uint32_t tableSizeFor(double sampleRate)
{
    if (sampleRate <= 24000.0)
        return 2048;
    if (sampleRate <= 88200.0)
        return 4096;
    return 16384;
}

// Sine-series amplitude of harmonic k: stored waveform 0 square, 1 triangle, 2 sawtooth.
double harmonicAmplitude(int storedWaveform, int k)
{
    const double kd = static_cast<double>(k);
    const bool odd = (k & 1) != 0;
    switch (storedWaveform)
    {
        case 0: return odd ? 4.0 / (kd * kPi) : 0.0;
        case 1:
            if (!odd)
                return 0.0;
            return (((k - 1) / 2) % 2 == 0 ? 8.0 : -8.0) / (kd * kd * kPi * kPi);
        default: return odd ? 2.0 / (kd * kPi) : -2.0 / (kd * kPi);
    }
}

// Every range of the three waveforms for tables of `size` samples over `ranges` ranges.
std::vector<float> buildToneTables(uint32_t size, uint32_t ranges)
{
    const int n = static_cast<int>(size);
    std::vector<float> tables(static_cast<size_t>(3) * ranges * size);
    std::vector<double> re(size), im(size);
    for (int w = 0; w < 3; ++w)
    {
        double gain = 1.0;
        for (int j = 0; j < static_cast<int>(ranges); ++j)
        {
            const double octaveFactor = portableExp2(static_cast<double>(-j) / 3.0);
            int harmonics = static_cast<int>(std::floor(static_cast<double>(n / 2) * octaveFactor)) + 1;
            if (harmonics > n / 2)
                harmonics = n / 2;
            float* out = tables.data() + (static_cast<size_t>(w) * ranges + static_cast<size_t>(j)) * size;
            if (harmonics <= 1 && j > 0)
                continue; // no harmonic left: the transform of zeros, which the storage already holds

            for (int i = 0; i < n; ++i)
            {
                re[static_cast<size_t>(i)] = 0.0;
                im[static_cast<size_t>(i)] = 0.0;
            }
            // Bin k and its mirror carry l_k sin(2 pi k n / size) once transformed.
            for (int k = 1; k < harmonics; ++k)
            {
                const double l = harmonicAmplitude(w, k);
                im[static_cast<size_t>(k)] = -0.5 * l;
                im[static_cast<size_t>(n - k)] = 0.5 * l;
            }
            inverseFft(re.data(), im.data(), n);

            // Every range of a waveform shares the gain that brings range 0 to a peak of 1, so the
            // ranges differ only in the harmonics they keep.
            if (j == 0)
            {
                float peak = 0.0f;
                for (int i = 0; i < n; ++i)
                {
                    const float a = std::fabs(static_cast<float>(re[static_cast<size_t>(i)]));
                    peak = a > peak ? a : peak;
                }
                gain = peak == 0.0f ? 1.0 : 1.0 / static_cast<double>(peak);
            }
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<float>(gain * re[static_cast<size_t>(i)]);
        }
    }
    return tables;
}

// One slot per table size: 2,048, 4,096 and 16,384.
SharedTableSlot sharedStorage[3];

SharedTableSlot& slotFor(uint32_t size) { return sharedStorage[size == 2048 ? 0 : (size == 4096 ? 1 : 2)]; }

} // namespace

WavetableBank::WavetableBank(double sampleRate)
    : rate(sampleRate),
      size(tableSizeFor(sampleRate)),
      // One range per third of an octave over the table's log2(size) octaves.
      ranges(static_cast<uint32_t>(std::lround(3.0 * portableLog2(static_cast<double>(size))))),
      base(sampleRate / static_cast<double>(size)),
      storage(shareTables(slotFor(size), [this]() { return buildToneTables(size, ranges); })),
      tables(storage->data())
{
}

const float* WavetableBank::table(int storedWaveform, int range) const
{
    const int w = storedWaveform < 0 ? 0 : (storedWaveform > 2 ? 2 : storedWaveform);
    const int last = static_cast<int>(ranges) - 1;
    const int j = range < 0 ? 0 : (range > last ? last : range);
    return tables + (static_cast<size_t>(w) * ranges + static_cast<size_t>(j)) * size;
}

WavetableBank::Tables WavetableBank::tablesFor(int waveform, double frequency) const
{
    const int stored = waveform == 1 ? 0 : (waveform == 2 ? 1 : 2);
    const double last = static_cast<double>(ranges - 1u);
    const double x = frequency == 0.0 ? 0.5 : std::fabs(frequency) / base;
    double p;
    if (!(x <= DBL_MAX)) // an infinite or NaN frequency takes the range with the fewest harmonics
        p = last;
    else
        p = 3.0 * portableLog2(x) + 1.0;
    if (!(p >= 0.0))
        p = 0.0;
    if (p > last)
        p = last;

    const int l = static_cast<int>(std::floor(p));
    Tables result;
    result.size = static_cast<int>(size);
    result.lower = table(stored, l);
    result.upper = table(stored, l + 1 < static_cast<int>(ranges) ? l + 1 : l);
    result.fraction = p - static_cast<double>(l);
    return result;
}

} // namespace veskmurl::dsp
