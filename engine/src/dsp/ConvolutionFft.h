#pragma once
// Single-precision radix-2 FFT of the convolver, on split real and imaginary arrays.
// Every butterfly is t = x[j + d/2] * w; x[j + d/2] = x[j] - t; x[j] += t, with the twiddles of
// the shared cosTable / sinTable, so the native and WebAssembly builds give the same bits.
// (The wavetable banks have their own double-precision transform.)

namespace veskmurl::dsp {

/// The twiddles of cosTable / sinTable laid out stage by stage, plus the 11-bit bit reversal.
/// The stage of half-size h (size d = 2h) keeps w_k = (cosTable[k * 2048 / d], sinTable[...])
/// for k < h at offset h - 1, so its vector loop reads them contiguously.
struct ConvolutionFftTables
{
    static constexpr int kMaxSize = 2048;
    float stageCos[kMaxSize];
    float stageSin[kMaxSize];
    float stageSinNegated[kMaxSize]; // the forward transform's w = c - i s
    unsigned short bitReverse[kMaxSize];
};

/// The tables, built from cosTable / sinTable on first use. Call once during construction so
/// the audio thread never runs the one-time initialisation.
const ConvolutionFftTables& convolutionFftTables();

/// Complex FFT of n points in place, n a power of two from 2 to 2,048; no scaling.
/// Forward uses w = c - i s, inverse c + i s. Allocation-free, any thread.
void fftInPlace(float* re, float* im, int n, bool inverse, const ConvolutionFftTables& tables);

/// Bins 0..n/2 of the forward FFT of src[0..length) zero-padded to n (length <= n).
/// scratchRe / scratchIm hold n floats each.
void realSpectrum(float* outRe, float* outIm, const float* src, int length, int n, float* scratchRe,
                  float* scratchIm, const ConvolutionFftTables& tables);

/// Inverse of a real signal's bins 0..n/2: the missing bins are the conjugates of bins n/2 - 1
/// down to 1; the result is scaled by 1/n. Only samples n/2..n-1 are written, to out[0..n/2).
void inverseRealTransformUpperHalf(float* out, const float* binRe, const float* binIm, int n, float* scratchRe,
                                   float* scratchIm, const ConvolutionFftTables& tables);

/// acc += a * b over `count` complex bins, single precision:
/// acc.re += a.re b.re - a.im b.im; acc.im += a.re b.im + a.im b.re. count a multiple of 4.
void complexMultiplyAccumulate(float* accRe, float* accIm, const float* aRe, const float* aIm, const float* bRe,
                               const float* bIm, int count);

/// Two spectra to multiply: a (history) and b (kernel partition), each count bins.
struct SpectrumPair
{
    const float* aRe;
    const float* aIm;
    const float* bRe;
    const float* bIm;
};

/// complexMultiplyAccumulate for each pair in turn (pair 0 first), with the same bits, but each
/// accumulator bin is loaded and stored once instead of once per pair.
void complexMultiplyAccumulatePairs(float* accRe, float* accIm, const SpectrumPair* pairs, int pairCount, int count);

} // namespace veskmurl::dsp
