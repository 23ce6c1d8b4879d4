/*
 * Does the frequency-domain arithmetic of the convolver: real blocks to half spectra, products of
 * spectra, and half spectra back to samples. Data is first put in bit-reversed order and then run
 * through radix-2 stages. The two real-signal transforms fold that permutation into their copy and
 * do the last stage themselves, computing just the outputs they keep. Twiddles and permutation
 * come from one table set that is constant once built, and scratch memory comes from the caller.
 */
#include "dsp/ConvolutionFft.h"

#include "dsp/ConvolutionSimd.h"
#include "veskmurl/Maths.h"

#include <cstring>

namespace veskmurl::dsp {
namespace {

using simd::Vec4;

// Has to change together with kMaxSize: the reversal table and the shifts derived from it both
// count on 2^11 = 2048.
constexpr int kMaxBits = 11; // log2 of ConvolutionFftTables::kMaxSize

ConvolutionFftTables makeTables()
{
    ConvolutionFftTables t{};
    for (int h = 1; h < ConvolutionFftTables::kMaxSize; h <<= 1)
    {
        // Step through the full-circle tables. For h = 4 it is 256, so entries 0, 256, 512 and 768
        // land at offsets 3 to 6. All stages together fill 1 + 2 + ... + 1024 = 2047 entries; the
        // last one stays 0.
        const int stride = ConvolutionFftTables::kMaxSize / (2 * h);
        for (int k = 0; k < h; ++k)
        {
            t.stageCos[h - 1 + k] = cosTable[k * stride];
            t.stageSin[h - 1 + k] = sinTable[k * stride];
            t.stageSinNegated[h - 1 + k] = -sinTable[k * stride];
        }
    }
    for (int i = 0; i < ConvolutionFftTables::kMaxSize; ++i)
    {
        int r = 0;
        // Mirrors the 11 bits of i: 1 becomes 1024 and 3 becomes 1536.
        for (int b = 0; b < kMaxBits; ++b)
            r |= ((i >> b) & 1) << (kMaxBits - 1 - b);
        t.bitReverse[i] = static_cast<unsigned short>(r);
    }
    return t;
}

// Smallest exponent whose power of two reaches n, so 256 gives 8. The callers rely on n being an
// exact power of two.
int log2Of(int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

// One butterfly with twiddle w: t = w y; y = x - t; x = x + t, where (xr, xi) is the lower input
// and (yr, yi) the upper. T is a float or a four-lane vector: the lanes do the scalar operations.
template <typename T>
inline void butterfly(T& xr, T& xi, T& yr, T& yi, T wr, T wi)
{
    // Both products are formed before y is overwritten, and y is written from the old x before x
    // changes. Reordering these lines would feed new values into the same butterfly.
    const T tr = yr * wr - yi * wi;
    const T ti = yr * wi + yi * wr;
    yr = xr - tr;
    yi = xi - ti;
    xr = xr + tr;
    xi = xi + ti;
}

// Stages d = 2, 4, 8, 16 on each run of 16 values, in registers. For d = 2 and 4 the four runs
// of 4 are transposed so that each lane holds one run and the butterflies stay lane-wise.
void firstFourStages(float* re, float* im, int n, const float* c, const float* s)
{
    // Twiddles of half-size h start at offset h - 1: c[0] for h = 1, c[1] and c[2] for h = 2,
    // c[3..6] for h = 4, c[7..14] for h = 8.
    const Vec4 w1r = simd::broadcast(c[0]), w1i = simd::broadcast(s[0]);
    const Vec4 w20r = simd::broadcast(c[1]), w20i = simd::broadcast(s[1]);
    const Vec4 w21r = simd::broadcast(c[2]), w21i = simd::broadcast(s[2]);
    const Vec4 w3r = simd::load(c + 3), w3i = simd::load(s + 3);
    const Vec4 w40r = simd::load(c + 7), w40i = simd::load(s + 7);
    const Vec4 w41r = simd::load(c + 11), w41i = simd::load(s + 11);
    for (int b = 0; b < n; b += 16)
    {
        Vec4 r0 = simd::load(re + b), r1 = simd::load(re + b + 4), r2 = simd::load(re + b + 8), r3 = simd::load(re + b + 12);
        Vec4 i0 = simd::load(im + b), i1 = simd::load(im + b + 4), i2 = simd::load(im + b + 8), i3 = simd::load(im + b + 12);
        // Afterwards r0 holds values 0, 4, 8, 12 of the run and r1 holds 1, 5, 9, 13, so one
        // butterfly of r0 with r1 does the pairs 0-1, 4-5, 8-9 and 12-13.
        simd::transpose(r0, r1, r2, r3);
        simd::transpose(i0, i1, i2, i3);
        butterfly(r0, i0, r1, i1, w1r, w1i);
        butterfly(r2, i2, r3, i3, w1r, w1i);
        butterfly(r0, i0, r2, i2, w20r, w20i);
        butterfly(r1, i1, r3, i3, w21r, w21i);
        // Back to memory order: r0 is values 0..3 again, which the d = 8 stage pairs with 4..7 in
        // r1 and the d = 16 stage with 8..11 in r2.
        simd::transpose(r0, r1, r2, r3);
        simd::transpose(i0, i1, i2, i3);
        butterfly(r0, i0, r1, i1, w3r, w3i);
        butterfly(r2, i2, r3, i3, w3r, w3i);
        butterfly(r0, i0, r2, i2, w40r, w40i);
        butterfly(r1, i1, r3, i3, w41r, w41i);
        simd::store(re + b, r0), simd::store(re + b + 4, r1), simd::store(re + b + 8, r2), simd::store(re + b + 12, r3);
        simd::store(im + b, i0), simd::store(im + b + 4, i1), simd::store(im + b + 8, i2), simd::store(im + b + 12, i3);
    }
}

// The radix-2 stages d = 2, 4, ..., on data already in bit-reversed order, up to and including
// the stage of half-size lastHalf; the callers that keep only part of the output do the final
// stage themselves.
void butterflies(float* re, float* im, int n, bool inverse, const ConvolutionFftTables& t, int lastHalf)
{
    // The sign of the sine is the whole difference between the two directions; the inverse is not
    // scaled here.
    const float* sinValues = inverse ? t.stageSin : t.stageSinNegated;
    int h = 1;
    // The register version always runs through half-size 8, so it must not start when the caller
    // stops earlier. A realSpectrum of n = 16 asks for lastHalf = 4 and takes the loop below from
    // h = 1.
    if (n >= 16 && lastHalf >= 8)
    {
        firstFourStages(re, im, n, t.stageCos, sinValues);
        h = 16;
    }
    for (; h <= lastHalf; h <<= 1)
    {
        const float* c = t.stageCos + (h - 1);
        const float* s = sinValues + (h - 1);
        // Half-sizes 1 and 2 are shorter than a vector. From 4 on, h is a multiple of 4 and the
        // vector loop leaves no remainder.
        if (h < 4)
        {
            for (int g = 0; g < n; g += 2 * h)
                for (int k = 0; k < h; ++k)
                    butterfly(re[g + k], im[g + k], re[g + k + h], im[g + k + h], c[k], s[k]);
            continue;
        }
        for (int g = 0; g < n; g += 2 * h)
        {
            float* reLow = re + g;
            float* imLow = im + g;
            float* reHigh = reLow + h;
            float* imHigh = imLow + h;
            for (int k = 0; k < h; k += 4)
            {
                Vec4 xr = simd::load(reLow + k), xi = simd::load(imLow + k);
                Vec4 yr = simd::load(reHigh + k), yi = simd::load(imHigh + k);
                butterfly(xr, xi, yr, yi, simd::load(c + k), simd::load(s + k));
                simd::store(reLow + k, xr), simd::store(imLow + k, xi);
                simd::store(reHigh + k, yr), simd::store(imHigh + k, yi);
            }
        }
    }
}

// Pairs [0, Pairs) over every bin; each accumulator vector is loaded and stored once per call.
template <int Pairs>
inline void multiplyAccumulateRun(float* accRe, float* accIm, const SpectrumPair* pairs, int count)
{
    // Works in whole vectors, so the arrays need room up to a multiple of 4: 129 bins are stored
    // with a stride of 132 for this.
    for (int i = 0; i < count; i += 4)
    {
        Vec4 re = simd::load(accRe + i);
        Vec4 im = simd::load(accIm + i);
        // The products are added in pair order, because floating-point sums depend on it and the
        // result must match pair-by-pair calls bit for bit.
        for (int p = 0; p < Pairs; ++p)
        {
            const Vec4 ar = simd::load(pairs[p].aRe + i);
            const Vec4 ai = simd::load(pairs[p].aIm + i);
            const Vec4 br = simd::load(pairs[p].bRe + i);
            const Vec4 bi = simd::load(pairs[p].bIm + i);
            re = re + (ar * br - ai * bi);
            im = im + (ar * bi + ai * br);
        }
        simd::store(accRe + i, re);
        simd::store(accIm + i, im);
    }
}

} // namespace

const ConvolutionFftTables& convolutionFftTables()
{
    // The language guards a local static, so concurrent first calls still build the tables once.
    static const ConvolutionFftTables tables = makeTables();
    return tables;
}

void fftInPlace(float* re, float* im, int n, bool inverse, const ConvolutionFftTables& tables)
{
    // The table reverses 11 bits; for smaller n the surplus low bits are zero and are shifted out.
    // With n = 8 the shift is 8, and index 1 goes from 1024 to 4.
    const int shift = kMaxBits - log2Of(n);
    for (int i = 0; i < n; ++i)
    {
        const int j = tables.bitReverse[i] >> shift;
        // Swaps when the lower index of a pair is visited; without the test the second visit would
        // undo the swap.
        if (i < j)
        {
            const float r = re[i];
            re[i] = re[j];
            re[j] = r;
            const float m = im[i];
            im[i] = im[j];
            im[j] = m;
        }
    }
    butterflies(re, im, n, inverse, tables, n / 2);
}

void realSpectrum(float* outRe, float* outIm, const float* src, int length, int n, float* scratchRe,
                  float* scratchIm, const ConvolutionFftTables& tables)
{
    // The bit-reversal permutation is folded into the copy.
    const int shift = kMaxBits - log2Of(n);
    const int half = n / 2;
    // The copy below writes length positions, scattered by the permutation, so the clearing
    // supplies the zero padding. The imaginary part stays zero because the input is real.
    std::memset(scratchRe, 0, sizeof(float) * static_cast<size_t>(n));
    std::memset(scratchIm, 0, sizeof(float) * static_cast<size_t>(n));
    for (int i = 0; i < length; ++i)
        scratchRe[tables.bitReverse[i] >> shift] = src[i];
    // Stops one stage short. For n = 2 the last half-size is 0, so no stage runs here and the code
    // below does the whole transform.
    butterflies(scratchRe, scratchIm, n, false, tables, half / 2);

    // Last stage: bins 0..n/2 only, that is x[k] + t for k < n/2, and x[0] - t at n/2.
    const float* c = tables.stageCos + (half - 1);
    const float* s = tables.stageSinNegated + (half - 1);
    const float* highRe = scratchRe + half;
    const float* highIm = scratchIm + half;
    if (half < 4)
    {
        for (int k = 0; k < half; ++k)
        {
            const float tr = highRe[k] * c[k] - highIm[k] * s[k];
            const float ti = highRe[k] * s[k] + highIm[k] * c[k];
            if (k == 0)
            {
                outRe[half] = scratchRe[0] - tr;
                outIm[half] = scratchIm[0] - ti;
            }
            outRe[k] = scratchRe[k] + tr;
            outIm[k] = scratchIm[k] + ti;
        }
        return;
    }
    for (int k = 0; k < half; k += 4)
    {
        const Vec4 yr = simd::load(highRe + k), yi = simd::load(highIm + k);
        const Vec4 wr = simd::load(c + k), wi = simd::load(s + k);
        const Vec4 tr = yr * wr - yi * wi;
        const Vec4 ti = yr * wi + yi * wr;
        const Vec4 xr = simd::load(scratchRe + k), xi = simd::load(scratchIm + k);
        // Bin n/2 is the upper output for k = 0, so lane 0 of the first vector supplies it. The
        // stores below end at bin half - 1 and leave it intact; the output arrays need at least
        // half + 1 floats.
        if (k == 0)
        {
            const Vec4 lowerRe = xr - tr;
            const Vec4 lowerIm = xi - ti;
            outRe[half] = lowerRe[0];
            outIm[half] = lowerIm[0];
        }
        simd::store(outRe + k, xr + tr);
        simd::store(outIm + k, xi + ti);
    }
}

// With a previous and a current block of n/2 samples as input and a kernel partition of at most
// n/2 samples, the upper half is free of circular wrap-around, so the lower half need not be
// computed.
void inverseRealTransformUpperHalf(float* out, const float* binRe, const float* binIm, int n, float* scratchRe,
                                   float* scratchIm, const ConvolutionFftTables& tables)
{
    const int shift = kMaxBits - log2Of(n);
    const int half = n / 2;
    for (int k = 0; k <= half; ++k)
    {
        const int pos = tables.bitReverse[k] >> shift;
        scratchRe[pos] = binRe[k];
        scratchIm[pos] = binIm[k];
    }
    // Rebuilds the upper bins by conjugate symmetry. For n = 256, bin 129 comes from bin 127 and
    // bin 255 from bin 1.
    for (int k = half + 1; k < n; ++k)
    {
        const int pos = tables.bitReverse[k] >> shift;
        scratchRe[pos] = binRe[n - k];
        scratchIm[pos] = -binIm[n - k];
    }
    butterflies(scratchRe, scratchIm, n, true, tables, half / 2);

    // Last stage, upper outputs only, real part only: x[j + h] = x[j] - t.
    const float scale = 1.0f / static_cast<float>(n);
    const float* c = tables.stageCos + (half - 1);
    const float* s = tables.stageSin + (half - 1);
    if (half < 4)
    {
        for (int k = 0; k < half; ++k)
        {
            // The imaginary part of t is skipped, since the inverse of a conjugate-symmetric
            // spectrum is real.
            const float tr = scratchRe[half + k] * c[k] - scratchIm[half + k] * s[k];
            out[k] = (scratchRe[k] - tr) * scale;
        }
        return;
    }
    const Vec4 scaleVec = simd::broadcast(scale);
    for (int k = 0; k < half; k += 4)
    {
        const Vec4 tr = simd::load(scratchRe + half + k) * simd::load(c + k)
                        - simd::load(scratchIm + half + k) * simd::load(s + k);
        simd::store(out + k, (simd::load(scratchRe + k) - tr) * scaleVec);
    }
}

void complexMultiplyAccumulate(float* accRe, float* accIm, const float* aRe, const float* aIm, const float* bRe,
                               const float* bIm, int count)
{
    // Goes through the pair version so that there is one implementation and the rounding is the
    // same.
    const SpectrumPair pair{aRe, aIm, bRe, bIm};
    complexMultiplyAccumulatePairs(accRe, accIm, &pair, 1, count);
}

void complexMultiplyAccumulatePairs(float* accRe, float* accIm, const SpectrumPair* pairs, int pairCount, int count)
{
    // Four pairs per pass: a quarter of the accumulator traffic; more gains nothing, the
    // spectra streams are the bound.
    constexpr int kRun = 4;
    int p = 0;
    // Seven pairs make one run of four and three single passes, so the accumulators are loaded and
    // stored four times instead of seven.
    for (; p + kRun <= pairCount; p += kRun)
        multiplyAccumulateRun<kRun>(accRe, accIm, pairs + p, count);
    for (; p < pairCount; ++p)
        multiplyAccumulateRun<1>(accRe, accIm, pairs + p, count);
}

} // namespace veskmurl::dsp
