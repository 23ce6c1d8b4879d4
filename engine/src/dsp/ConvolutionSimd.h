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

} // namespace veskmurl::dsp::simd
