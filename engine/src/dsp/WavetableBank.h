#pragma once
// Band-limited square, triangle and sawtooth tables in one-third-octave ranges, read by the tone
// oscillator and the shaped low-frequency oscillators. Built once by a top engine, shared read-only.
#include <cstdint>
#include <memory>
#include <vector>

namespace veskmurl::dsp {

class WavetableBank
{
public:
    /// The bank for sample rate `sampleRate` (Hz, > 0). The tables depend only on the table size:
    /// a bank built while another of the same size is alive shares its tables; otherwise it builds
    /// them, which is costly (3 x 33..42 inverse FFTs). Construction of a top engine only.
    explicit WavetableBank(double sampleRate);

    struct Tables
    {
        int size = 0;
        const float* lower = nullptr;
        const float* upper = nullptr;
        double fraction = 0.0; // weight of the upper table
    };

    /// The two neighbouring ranges for a frequency in Hz; waveform 1 square, 2 triangle, any other
    /// sawtooth. The lower range keeps every harmonic below the Nyquist frequency. Any thread; no
    /// allocation.
    Tables tablesFor(int waveform, double frequency) const;

    /// Stored waveform index: 0 square, 1 triangle, 2 sawtooth.
    const float* table(int storedWaveform, int range) const;

    int tableSize() const { return static_cast<int>(size); }
    int rangeCount() const { return static_cast<int>(ranges); }
    double sampleRate() const { return rate; }
    /// The frequency whose period is one table: sampleRate / tableSize.
    double baseFrequency() const { return base; }

private:
    double rate;
    uint32_t size;
    uint32_t ranges;
    double base;
    std::shared_ptr<const std::vector<float>> storage;
    const float* tables; // waveform-major: (w x ranges + range) x size
};

} // namespace veskmurl::dsp
