#include "dsp/ConvolutionFft.h"

#include "dsp/ConvolutionSimd.h"
#include "veskmurl/Maths.h"

#include <cstring>

namespace veskmurl::dsp {
namespace {

using simd::Vec4;

constexpr int kMaxBits = 11; // log2 of ConvolutionFftTables::kMaxSize

ConvolutionFftTables makeTables()
{
    ConvolutionFftTables t{};
    for (int h = 1; h < ConvolutionFftTables::kMaxSize; h <<= 1)
    {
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
        for (int b = 0; b < kMaxBits; ++b)
            r |= ((i >> b) & 1) << (kMaxBits - 1 - b);
        t.bitReverse[i] = static_cast<unsigned short>(r);
    }
    return t;
}

int log2Of(int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

inline void butterfly(float* re, float* im, int j, int m, float wr, float wi)
{
    const float tr = re[m] * wr - im[m] * wi;
    const float ti = re[m] * wi + im[m] * wr;
    re[m] = re[j] - tr;
    im[m] = im[j] - ti;
    re[j] = re[j] + tr;
    im[j] = im[j] + ti;
}

// The radix-2 stages d = 2, 4, ..., n on data already in bit-reversed order.
// stopBeforeLast leaves the final stage to the caller.
void butterflies(float* re, float* im, int n, bool inverse, const ConvolutionFftTables& t, bool stopBeforeLast)
{
    const float* sinValues = inverse ? t.stageSin : t.stageSinNegated;
    const int lastHalf = stopBeforeLast ? n / 2 : n;
    for (int h = 1; h < lastHalf; h <<= 1)
    {
        const float* c = t.stageCos + (h - 1);
        const float* s = sinValues + (h - 1);
        if (h < 4)
        {
            for (int g = 0; g < n; g += 2 * h)
                for (int k = 0; k < h; ++k)
                    butterfly(re, im, g + k, g + k + h, c[k], s[k]);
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
                const Vec4 wr = simd::load(c + k);
                const Vec4 wi = simd::load(s + k);
                const Vec4 xr = simd::load(reHigh + k);
                const Vec4 xi = simd::load(imHigh + k);
                const Vec4 tr = xr * wr - xi * wi;
                const Vec4 ti = xr * wi + xi * wr;
                const Vec4 yr = simd::load(reLow + k);
                const Vec4 yi = simd::load(imLow + k);
                simd::store(reHigh + k, yr - tr);
                simd::store(imHigh + k, yi - ti);
                simd::store(reLow + k, yr + tr);
                simd::store(imLow + k, yi + ti);
            }
        }
    }
}

} // namespace

const ConvolutionFftTables& convolutionFftTables()
{
    static const ConvolutionFftTables tables = makeTables();
    return tables;
}

void fftInPlace(float* re, float* im, int n, bool inverse, const ConvolutionFftTables& tables)
{
    const int shift = kMaxBits - log2Of(n);
    for (int i = 0; i < n; ++i)
    {
        const int j = tables.bitReverse[i] >> shift;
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
    butterflies(re, im, n, inverse, tables, false);
}

void realSpectrum(float* outRe, float* outIm, const float* src, int length, int n, float* scratchRe,
                  float* scratchIm, const ConvolutionFftTables& tables)
{
    // The bit-reversal permutation is folded into the copy.
    const int shift = kMaxBits - log2Of(n);
    std::memset(scratchRe, 0, sizeof(float) * static_cast<size_t>(n));
    std::memset(scratchIm, 0, sizeof(float) * static_cast<size_t>(n));
    for (int i = 0; i < length; ++i)
        scratchRe[tables.bitReverse[i] >> shift] = src[i];
    butterflies(scratchRe, scratchIm, n, false, tables, false);
    std::memcpy(outRe, scratchRe, sizeof(float) * static_cast<size_t>(n / 2 + 1));
    std::memcpy(outIm, scratchIm, sizeof(float) * static_cast<size_t>(n / 2 + 1));
}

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
    for (int k = half + 1; k < n; ++k)
    {
        const int pos = tables.bitReverse[k] >> shift;
        scratchRe[pos] = binRe[n - k];
        scratchIm[pos] = -binIm[n - k];
    }
    butterflies(scratchRe, scratchIm, n, true, tables, true);

    // Last stage, upper outputs only, real part only: x[j + h] = x[j] - t.
    const float scale = 1.0f / static_cast<float>(n);
    const float* c = tables.stageCos + (half - 1);
    const float* s = tables.stageSin + (half - 1);
    if (half < 4)
    {
        for (int k = 0; k < half; ++k)
        {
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
    for (int i = 0; i < count; i += 4)
    {
        const Vec4 ar = simd::load(aRe + i);
        const Vec4 ai = simd::load(aIm + i);
        const Vec4 br = simd::load(bRe + i);
        const Vec4 bi = simd::load(bIm + i);
        simd::store(accRe + i, simd::load(accRe + i) + (ar * br - ai * bi));
        simd::store(accIm + i, simd::load(accIm + i) + (ar * bi + ai * br));
    }
}

} // namespace veskmurl::dsp
