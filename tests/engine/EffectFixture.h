#pragma once
// An engine holding effect blocks whose state the refresh derived, for tests that drive one
// effect renderer directly on their own buffers.
#include "EngineHarness.h"

#include "veskmurl/Catalogue.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace veskmurl::dsp::harness {

struct ParamValue
{
    const char* key;
    double value;
};

/// Adds a block of `type` with the given parameters in one batch (so the refresh initialises it)
/// and returns its slot.
inline int addEffect(Engine& engine, int32_t id, uint16_t type, std::initializer_list<ParamValue> params,
                     double x = 0.0, double y = 0.0)
{
    engine.apply(add(id, type, x, y));
    for (const ParamValue& p : params)
    {
        const int index = findParamIndex(type, p.key);
        EXPECT_GE(index, 0) << p.key;
        if (index >= 0)
            engine.apply(setParam(id, static_cast<uint8_t>(index), p.value));
    }
    return engine.findSlot(id);
}

/// Runs `render(left, right, n)` over two whole signals in blocks of at most one bus.
template <typename Render>
void renderInBlocks(std::vector<float>& left, std::vector<float>& right, Render render, int block = 1024)
{
    const int frames = static_cast<int>(left.size());
    for (int done = 0; done < frames;)
    {
        const int n = std::min(block, frames - done);
        render(left.data() + done, right.data() + done, static_cast<int32_t>(n));
        done += n;
    }
}

inline std::vector<float> sine(double hz, double amplitude, int frames, double rate = 48000.0)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(6.283185307179586 * hz * i / rate));
    return out;
}

/// Uniform noise in -amplitude..amplitude from a fixed seed.
inline std::vector<float> noise(double amplitude, int frames, uint64_t seed = 7)
{
    Pcg32 rng;
    rng.seed(seed, kPcgDefaultStream);
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& v : out)
        v = static_cast<float>((rng.nextUnit() * 2.0 - 1.0) * amplitude);
    return out;
}

/// Largest magnitude in [from, to).
inline double peak(const std::vector<float>& v, int from = 0, int to = -1)
{
    if (to < 0)
        to = static_cast<int>(v.size());
    double m = 0.0;
    for (int i = from; i < to; ++i)
        m = std::max(m, static_cast<double>(std::fabs(v[static_cast<size_t>(i)])));
    return m;
}

inline double energy(const std::vector<float>& v, int from = 0, int to = -1)
{
    if (to < 0)
        to = static_cast<int>(v.size());
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += static_cast<double>(v[static_cast<size_t>(i)]) * v[static_cast<size_t>(i)];
    return e;
}

} // namespace veskmurl::dsp::harness
