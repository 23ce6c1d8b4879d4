#pragma once
// The double-precision FFT that builds the wavetable banks from their spectra.
// (The convolver has its own single-precision transform.)

namespace veskmurl::dsp {

/// Largest transform length: the WavetableBank's table size at high sample rates.
constexpr int kMaxFftSize = 16384;

/// In-place radix-2 complex transform with a positive exponent and no 1/N scaling (the inverse
/// transform): bit-reversal permutation, then butterflies over stage sizes 2, 4, ..., size with the
/// twiddle (cos(2 pi i / b), sin(2 pi i / b)) from portableCos and portableSin. `size` is a power of
/// two from 1 to kMaxFftSize; real and imaginary parts are separate arrays. No allocation; any thread.
void inverseFft(double* re, double* im, int size);

/// Forward transform: the inverse transform of the conjugated input, conjugated.
void forwardFft(double* re, double* im, int size);

} // namespace veskmurl::dsp
