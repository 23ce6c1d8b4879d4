#include "Fft.h"

#include "veskmurl/Maths.h"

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

    TwiddleTable()
    {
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

void bitReverse(double* re, double* im, int size)
{
    for (int i = 1, j = 0; i < size; ++i)
    {
        int bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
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

} // namespace

void inverseFft(double* re, double* im, int size)
{
    if (size < 2)
        return;
    bitReverse(re, im, size);
    const TwiddleTable& table = twiddles();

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
    for (int b = 8; b <= size; b <<= 1)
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
