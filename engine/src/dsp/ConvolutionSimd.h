#pragma once
// Four-lane float vectors for the convolver's loops (GCC/Clang vector extensions). Each lane is
// an ordinary IEEE single operation, so vector and scalar code give the same bits; without SIMD
// support (WebAssembly without simd128) the compiler lowers them to scalar operations.

namespace veskmurl::dsp::simd {

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load(const float* p)
{
    Vec4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Vec4 v) { __builtin_memcpy(p, &v, sizeof v); }

inline Vec4 broadcast(float x) { return Vec4{x, x, x, x}; }

/// Transposes the 4 x 4 matrix whose rows are a, b, c, d (moves only, no arithmetic).
inline void transpose(Vec4& a, Vec4& b, Vec4& c, Vec4& d)
{
    const Vec4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Vec4 t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Vec4 t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Vec4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

} // namespace veskmurl::dsp::simd
