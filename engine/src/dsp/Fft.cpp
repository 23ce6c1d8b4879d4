#include "Fft.h"

#include "veskmurl/Maths.h"

#include <cstdint>
#include <utility>

namespace veskmurl::dsp {

namespace {

// Twiddles of every stage up to kMaxFftSize, stage b's b/2 entries one after the other, so stage b
// starts at entry b/2 - 1. Each entry is portableCos / portableSin of (2 pi i) / b, exactly what an
// inline evaluation gives (b is a power of two, so the division is exact and every stage that shares
// an angle shares its bits).
struct TwiddleTable
{
    double cosValues[kMaxFftSize - 1];
    double sinValues[kMaxFftSize - 1];
    // Bit-reversed indices of the largest size; a smaller size 2^m shifts them right by 14 - m.
    uint16_t reversed[kMaxFftSize];

    TwiddleTable()
    {
        for (int i = 0; i < kMaxFftSize; ++i)
        {
            int r = 0;
            for (int bit = 1, mirror = kMaxFftSize >> 1; mirror > 0; bit <<= 1, mirror >>= 1)
                if ((i & bit) != 0)
                    r |= mirror;
            reversed[i] = static_cast<uint16_t>(r);
        }
        for (int b = 2; b <= kMaxFftSize; b <<= 1)
        {
            const int half = b / 2;
            for (int i = 0; i < half; ++i)
            {
                const double angle = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(b);
                cosValues[half - 1 + i] = portableCos(angle);
                sinValues[half - 1 + i] = portableSin(angle);
            }
        }
    }
};

// Built on first use; the initialisation of a local static is thread-safe, and the table is
// read-only afterwards, so every bank on every thread shares it.
const TwiddleTable& twiddles()
{
    static const TwiddleTable table;
    return table;
}

void bitReverse(const TwiddleTable& table, double* re, double* im, int size)
{
    int shift = 0;
    while ((size << shift) < kMaxFftSize)
        ++shift;
    for (int i = 1; i < size; ++i)
    {
        const int j = table.reversed[i] >> shift;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

// One butterfly: t = w * x[q]; x[q] = x[p] - t; x[p] = x[p] + t.
inline void butterfly(double* re, double* im, int p, int q, double wr, double wi)
{
    const double tr = wr * re[q] - wi * im[q];
    const double ti = wr * im[q] + wi * re[q];
    re[q] = re[p] - tr;
    im[q] = im[p] - ti;
    re[p] = re[p] + tr;
    im[p] = im[p] + ti;
}

// Two lanes of doubles. Each lane does exactly the scalar butterfly's IEEE operations (no fused
// multiply-add, in the same order), so the lanes give the scalar bits on every target; compilers
// without the vector unit split them into scalar operations.
typedef double Lanes __attribute__((vector_size(16)));

inline Lanes load(const double* p)
{
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void store(double* p, Lanes v) { __builtin_memcpy(p, &v, sizeof v); }

// Butterflies of one group of a stage with at least four twiddles, two pairs at a time.
inline void butterflyRun(double* __restrict r0, double* __restrict i0, double* __restrict r1,
                         double* __restrict i1, const double* wr, const double* wi, int half)
{
    for (int i = 0; i < half; i += 2)
    {
        const Lanes cr = load(wr + i), ci = load(wi + i);
        const Lanes xr = load(r1 + i), xi = load(i1 + i);
        const Lanes pr = load(r0 + i), pi = load(i0 + i);
        const Lanes tr = cr * xr - ci * xi;
        const Lanes ti = cr * xi + ci * xr;
        store(r1 + i, pr - tr);
        store(i1 + i, pi - ti);
        store(r0 + i, pr + tr);
        store(i0 + i, pi + ti);
    }
}

// Two stages b and 2b in one pass over a group of 2b elements (b >= 8): stage b's butterflies of
// both halves, then stage 2b's on their results. Each element sees exactly the operations of the
// stage-by-stage order; the pass only saves a trip through memory.
inline void butterflyRunPair(double* __restrict re, double* __restrict im, const double* wr, const double* wi,
                             const double* wr2, const double* wi2, int b)
{
    const int quarter = b / 2;
    for (int i = 0; i < quarter; i += 2)
    {
        const Lanes cr = load(wr + i), ci = load(wi + i);
        Lanes r0 = load(re + i), i0 = load(im + i);
        Lanes r1 = load(re + i + quarter), i1 = load(im + i + quarter);
        Lanes r2 = load(re + i + b), i2 = load(im + i + b);
        Lanes r3 = load(re + i + b + quarter), i3 = load(im + i + b + quarter);

        Lanes tr = cr * r1 - ci * i1;
        Lanes ti = cr * i1 + ci * r1;
        r1 = r0 - tr;
        i1 = i0 - ti;
        r0 = r0 + tr;
        i0 = i0 + ti;
        tr = cr * r3 - ci * i3;
        ti = cr * i3 + ci * r3;
        r3 = r2 - tr;
        i3 = i2 - ti;
        r2 = r2 + tr;
        i2 = i2 + ti;

        const Lanes dr = load(wr2 + i), di = load(wi2 + i);
        tr = dr * r2 - di * i2;
        ti = dr * i2 + di * r2;
        store(re + i + b, r0 - tr);
        store(im + i + b, i0 - ti);
        store(re + i, r0 + tr);
        store(im + i, i0 + ti);
        const Lanes er = load(wr2 + i + quarter), ei = load(wi2 + i + quarter);
        tr = er * r3 - ei * i3;
        ti = er * i3 + ei * r3;
        store(re + i + b + quarter, r1 - tr);
        store(im + i + b + quarter, i1 - ti);
        store(re + i + quarter, r1 + tr);
        store(im + i + quarter, i1 + ti);
    }
}

} // namespace

void inverseFft(double* re, double* im, int size)
{
    if (size < 2 || size > kMaxFftSize) // beyond the twiddle table: left as it is
        return;
    const TwiddleTable& table = twiddles();
    bitReverse(table, re, im, size);

    if (size == 2)
    {
        butterfly(re, im, 0, 1, table.cosValues[0], table.sinValues[0]);
        return;
    }
    // The two smallest stages have too few twiddles for a run; they go group by group of four.
    // Every element still sees the operations of the stage-by-stage transform.
    const double w2r = table.cosValues[0], w2i = table.sinValues[0];
    const double w4r0 = table.cosValues[1], w4i0 = table.sinValues[1];
    const double w4r1 = table.cosValues[2], w4i1 = table.sinValues[2];
    for (int s = 0; s < size; s += 4)
    {
        butterfly(re, im, s, s + 1, w2r, w2i);
        butterfly(re, im, s + 2, s + 3, w2r, w2i);
        butterfly(re, im, s, s + 2, w4r0, w4i0);
        butterfly(re, im, s + 1, s + 3, w4r1, w4i1);
    }
    int b = 8;
    for (; 2 * b <= size; b <<= 2)
    {
        const int half = b / 2;
        const double* wr = table.cosValues + (half - 1);
        const double* wi = table.sinValues + (half - 1);
        const double* wr2 = table.cosValues + (b - 1);
        const double* wi2 = table.sinValues + (b - 1);
        for (int s = 0; s < size; s += 2 * b)
            butterflyRunPair(re + s, im + s, wr, wi, wr2, wi2, b);
    }
    if (b <= size)
    {
        const int half = b / 2;
        const double* wr = table.cosValues + (half - 1);
        const double* wi = table.sinValues + (half - 1);
        for (int s = 0; s < size; s += b)
            butterflyRun(re + s, im + s, re + s + half, im + s + half, wr, wi, half);
    }
}

void forwardFft(double* re, double* im, int size)
{
    for (int i = 0; i < size; ++i)
        im[i] = -im[i];
    inverseFft(re, im, size);
    for (int i = 0; i < size; ++i)
        im[i] = -im[i];
}

} // namespace veskmurl::dsp
