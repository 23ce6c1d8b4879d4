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

} // namespace

void inverseFft(double* re, double* im, int size)
{
    if (size < 2)
        return;
    bitReverse(re, im, size);
    const TwiddleTable& table = twiddles();

    // The two smallest stages have too few twiddles for a long inner loop; they walk the groups
    // instead. Every element still sees the same operations as in the general loop below.
    {
        const double wr = table.cosValues[0];
        const double wi = table.sinValues[0];
        for (int s = 0; s < size; s += 2)
            butterfly(re, im, s, s + 1, wr, wi);
    }
    if (size >= 4)
    {
        const double wr0 = table.cosValues[1], wi0 = table.sinValues[1];
        const double wr1 = table.cosValues[2], wi1 = table.sinValues[2];
        for (int s = 0; s < size; s += 4)
        {
            butterfly(re, im, s, s + 2, wr0, wi0);
            butterfly(re, im, s + 1, s + 3, wr1, wi1);
        }
    }
    for (int b = 8; b <= size; b <<= 1)
    {
        const int half = b / 2;
        const double* wr = table.cosValues + (half - 1);
        const double* wi = table.sinValues + (half - 1);
        for (int s = 0; s < size; s += b)
        {
            double* r0 = re + s;
            double* i0 = im + s;
            double* r1 = re + s + half;
            double* i1 = im + s + half;
            for (int i = 0; i < half; ++i)
            {
                const double tr = wr[i] * r1[i] - wi[i] * i1[i];
                const double ti = wr[i] * i1[i] + wi[i] * r1[i];
                r1[i] = r0[i] - tr;
                i1[i] = i0[i] - ti;
                r0[i] = r0[i] + tr;
                i0[i] = i0[i] + ti;
            }
        }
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
