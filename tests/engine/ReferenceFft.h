#pragma once
// Textbook pieces for checking the engine's optimised transforms. The inverse transform evaluates
// every twiddle where it is used: the wavetable test checks that the engine's transform gives the
// same bits, and the wavetable benchmark times the two side by side. The convolution test builds
// its plain float transform on the same bit reversal.
#include "veskmurl/Maths.h"

#include <utility>

namespace veskmurl::dsp::reference {

/// Puts `n` (a power of two) complex values into bit-reversed order, in place.
template <typename T>
void bitReverse(T* re, T* im, int n)
{
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
}

/// In-place inverse transform of `n` (a power of two) complex values, unscaled.
inline void inverseFft(double* re, double* im, int n)
{
    bitReverse(re, im, n);
    for (int b = 2; b <= n; b <<= 1)
        for (int s = 0; s < n; s += b)
            for (int i = 0; i < b / 2; ++i)
            {
                const double angle = 6.283185307179586 * i / b; // 2 pi
                const double wr = portableCos(angle), wi = portableSin(angle);
                const int p = s + i, q = s + i + b / 2;
                const double tr = wr * re[q] - wi * im[q];
                const double ti = wr * im[q] + wi * re[q];
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] = re[p] + tr;
                im[p] = im[p] + ti;
            }
}

} // namespace veskmurl::dsp::reference
