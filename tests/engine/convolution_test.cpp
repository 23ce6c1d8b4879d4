/*
 * Exercises a zero-latency stereo convolver by comparing it with a double-precision direct sum,
 * with a plain scalar rewrite that it must match exactly, and with hand-worked values. An impulse
 * goes through the kernel's build, which resamples, scales and partitions it; the render call then
 * overwrites two channel buffers in place, drawing on input history kept in a separate state.
 * Kernel and state both have to be sized by init first, the state from the kernel's tail partition
 * count. The transforms underneath are checked on their own.
 */
#include "ReferenceFft.h"
#include "dsp/Convolution.h"
#include "dsp/ConvolutionFft.h"
#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace veskmurl::dsp;

namespace {

constexpr double kRate = 48000.0;
const int kCapacity = static_cast<int>(kRate * 2.5);

std::vector<float> noise(int length, uint64_t seed, float scale = 1.0f)
{
    Pcg32 g;
    g.seed(seed, 7);
    std::vector<float> v(static_cast<size_t>(length));
    for (float& x : v)
        x = (g.nextUnit24() * 2.0f - 1.0f) * scale;
    return v;
}

// A dense burst, then sparse spikes: every tail history slot sees input, and the direct
// reference stays cheap for impulses of the full capacity.
std::vector<float> burstAndSpikes(int length, uint64_t seed)
{
    std::vector<float> x(static_cast<size_t>(length), 0.0f);
    const std::vector<float> burst = noise(1500, seed);
    std::copy(burst.begin(), burst.begin() + std::min<int>(length, 1500), x.begin());
    Pcg32 g;
    g.seed(seed, 11);
    // The first spike falls on frames 1501 to 1800 and later ones follow 700 to 1299 frames apart,
    // so past the burst about one frame in a thousand is nonzero.
    for (int t = 1500 + 1 + static_cast<int>(g.next() % 300u); t < length; t += 700 + static_cast<int>(g.next() % 600u))
        x[static_cast<size_t>(t)] = g.nextUnit24() * 2.0f - 1.0f;
    return x;
}

// Works by scattering: a nonzero input sample adds a scaled copy of the impulse to the output from
// its own position on, with no delay. Zeros are skipped, so the cost is nonzero inputs times taps.
// The output is cut to the input's length.
std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h, int taps)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t u = 0; u < x.size(); ++u)
    {
        if (x[u] == 0.0f)
            continue;
        const size_t end = std::min(x.size(), u + static_cast<size_t>(taps));
        for (size_t t = u; t < end; ++t)
            y[t] += static_cast<double>(x[u]) * static_cast<double>(h[t - u]);
    }
    return y;
}

// Divides the largest error by the peak of the reference rather than sample by sample, so
// near-zero samples do not inflate the result. For an all-zero reference it returns the absolute
// error instead of dividing by zero. out must be at least as long as ref.
double relativeError(const std::vector<float>& out, const std::vector<double>& ref)
{
    double peak = 0.0;
    double worst = 0.0;
    for (size_t i = 0; i < ref.size(); ++i)
    {
        peak = std::max(peak, std::fabs(ref[i]));
        worst = std::max(worst, std::fabs(static_cast<double>(out[i]) - ref[i]));
    }
    return peak > 0.0 ? worst / peak : worst;
}

// Renders both channels in calls whose sizes cycle through `blocks`.
void renderInBlocks(ConvolverState& st, const ConvolutionKernel& k, std::vector<float>& l, std::vector<float>& r,
                    const std::vector<int>& blocks, double dry = 0.0, double wet = 1.0)
{
    size_t done = 0;
    for (size_t b = 0; done < l.size(); ++b)
    {
        const int n = std::min<int>(blocks[b % blocks.size()], static_cast<int>(l.size() - done));
        renderConvolution(st, k, l.data() + done, r.data() + done, n, dry, wet);
        done += static_cast<size_t>(n);
    }
}

// Pairs a kernel with a state whose history is as long as that kernel can need. The kernel has to
// be initialised first, because its maxTailPartitions sizes the state.
struct Convolver
{
    ConvolutionKernel kernel;
    ConvolverState state;

    explicit Convolver(int capacity = kCapacity)
    {
        kernel.init(capacity);
        state.init(kernel.maxTailPartitions);
    }
};

// These sizes add up to 3899, which leaves 59 over when divided by 128, so successive rounds start
// at different places within the 128-frame partitions. The larger calls also cross several
// partition borders at once.
const std::vector<int> kUnevenBlocks{1, 37, 128, 500, 1024, 3, 2000, 77, 129};

} // namespace

TEST(ConvolutionFft, MatchesDoublePrecisionDft)
{
    const ConvolutionFftTables& tables = convolutionFftTables();
    for (int n : {2, 4, 8, 16, 256, 2048})
        for (bool inverse : {false, true})
        {
            std::vector<float> re = noise(n, 1u + static_cast<uint64_t>(n));
            std::vector<float> im = noise(n, 2u + static_cast<uint64_t>(n));
            const std::vector<float> re0 = re;
            const std::vector<float> im0 = im;
            fftInPlace(re.data(), im.data(), n, inverse, tables);
            double worst = 0.0;
            for (int k = 0; k < n; ++k)
            {
                double sr = 0.0;
                double si = 0.0;
                for (int t = 0; t < n; ++t)
                {
                    // k * t is reduced modulo n before it becomes an angle, which keeps the angle
                    // within one turn and the sine and cosine accurate: for n = 2048 and k = t =
                    // 2047 the product 4190209 reduces to 1.
                    const double a = (inverse ? 2.0 : -2.0) * M_PI * static_cast<double>((static_cast<int64_t>(k) * t) % n) / n;
                    sr += re0[static_cast<size_t>(t)] * std::cos(a) - im0[static_cast<size_t>(t)] * std::sin(a);
                    si += re0[static_cast<size_t>(t)] * std::sin(a) + im0[static_cast<size_t>(t)] * std::cos(a);
                }
                worst = std::max({worst, std::fabs(sr - re[static_cast<size_t>(k)]), std::fabs(si - im[static_cast<size_t>(k)])});
            }
            // The tolerance grows with the square root of n, as the spectrum of noise does: about
            // 1.1e-5 at n = 2 and 3.6e-4 at n = 2048. Neither direction is scaled, so the inverse
            // is compared without a 1/n factor.
            EXPECT_LT(worst, 2e-6 * std::sqrt(static_cast<double>(n)) * 4.0) << "n " << n << " inverse " << inverse;
        }
}

// The transforms the convolver uses fold the bit reversal into their copies and skip outputs
// nobody reads; they must give the bits of the plain transform.
TEST(ConvolutionFft, RealTransformsGiveTheBitsOfThePlainTransform)
{
    const ConvolutionFftTables& tables = convolutionFftTables();
    std::vector<float> scratchRe(2048), scratchIm(2048);
    for (int n : {2, 8, 256, 2048})
    {
        // Shorter than n, so zero padding is covered, yet above n = 2 long enough to reach the
        // upper half that the inverse returns. For n = 8 it is 7 samples; n = 2 needs its own
        // value because 2 / 2 + 3 would exceed n.
        const int length = n == 2 ? 1 : n / 2 + 3;
        const std::vector<float> src = noise(length, 5u + static_cast<uint64_t>(n));
        std::vector<float> re(static_cast<size_t>(n), 0.0f), im(static_cast<size_t>(n), 0.0f);
        std::copy(src.begin(), src.end(), re.begin());
        fftInPlace(re.data(), im.data(), n, false, tables);
        std::vector<float> binRe(static_cast<size_t>(n / 2 + 1)), binIm(static_cast<size_t>(n / 2 + 1));
        realSpectrum(binRe.data(), binIm.data(), src.data(), length, n, scratchRe.data(), scratchIm.data(), tables);
        for (int k = 0; k <= n / 2; ++k)
        {
            ASSERT_EQ(binRe[static_cast<size_t>(k)], re[static_cast<size_t>(k)]) << n << " bin " << k;
            ASSERT_EQ(binIm[static_cast<size_t>(k)], im[static_cast<size_t>(k)]) << n << " bin " << k;
        }

        // Inverse: conjugate-mirror the bins, inverse FFT, scale by 1/n; upper half compared.
        std::vector<float> fullRe(static_cast<size_t>(n)), fullIm(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
        {
            // Bins above n / 2 are the conjugates of those below, as for a real signal: with n =
            // 8, k = 5 reads bin 3 and negates its imaginary part.
            const int b = k <= n / 2 ? k : n - k;
            fullRe[static_cast<size_t>(k)] = binRe[static_cast<size_t>(b)];
            fullIm[static_cast<size_t>(k)] = k <= n / 2 ? binIm[static_cast<size_t>(b)] : -binIm[static_cast<size_t>(b)];
        }
        fftInPlace(fullRe.data(), fullIm.data(), n, true, tables);
        std::vector<float> upper(static_cast<size_t>(n / 2));
        inverseRealTransformUpperHalf(upper.data(), binRe.data(), binIm.data(), n, scratchRe.data(), scratchIm.data(), tables);
        for (int i = 0; i < n / 2; ++i)
        {
            ASSERT_EQ(upper[static_cast<size_t>(i)], fullRe[static_cast<size_t>(n / 2 + i)] * (1.0f / static_cast<float>(n)));
            // A round trip has to return the padded source. With n = 8 and 7 samples, outputs 4 to
            // 6 match the source and output 7 is zero.
            const float expected = n / 2 + i < length ? src[static_cast<size_t>(n / 2 + i)] : 0.0f;
            EXPECT_NEAR(upper[static_cast<size_t>(i)], expected, 1e-5);
        }
    }
}

struct LengthCase
{
    int length;
    std::vector<int> blocks;
};

TEST(Convolution, MatchesDirectConvolutionWithoutLatency)
{
    // The lengths straddle the places where another stage takes over: 128 taps fit the direct
    // filter and 129 need the first head partition, while 1025 is the shortest length with a tail
    // partition.
    const std::vector<LengthCase> cases{
        {1, {64}},          {100, kUnevenBlocks}, {128, {128}},      {129, kUnevenBlocks},
        {1024, {1}},        {1025, kUnevenBlocks}, {5000, {4096}},   {5000, kUnevenBlocks},
        {kCapacity, {512}}, {kCapacity, kUnevenBlocks},
    };
    for (const LengthCase& c : cases)
    {
        Convolver conv;
        const std::vector<float> impulseL = noise(c.length, 100u + static_cast<uint64_t>(c.length));
        const std::vector<float> impulseR = noise(c.length, 200u + static_cast<uint64_t>(c.length));
        conv.kernel.build(impulseL.data(), impulseR.data(), static_cast<uint32_t>(c.length), kRate, kRate);
        ASSERT_EQ(conv.kernel.activeLength, c.length);

        const int frames = c.length + 6000;
        const std::vector<float> inL = burstAndSpikes(frames, 1);
        const std::vector<float> inR = burstAndSpikes(frames, 2);
        std::vector<float> l = inL, r = inR;
        renderInBlocks(conv.state, conv.kernel, l, r, c.blocks);

        // The reference uses the kernel's own stored samples, which are already scaled, so gain
        // plays no part here. The signals are compared frame for frame, so even one frame of delay
        // would fail.
        EXPECT_LT(relativeError(l, directConvolution(inL, conv.kernel.channels[0].time, c.length)), 1e-5)
            << "length " << c.length << " blocks " << c.blocks.size();
        EXPECT_LT(relativeError(r, directConvolution(inR, conv.kernel.channels[1].time, c.length)), 1e-5)
            << "length " << c.length << " blocks " << c.blocks.size();
    }
}

TEST(Convolution, MixesDryAndWetAndPlaysAMonoImpulseOnBothChannels)
{
    Convolver conv(8192);
    const std::vector<float> impulse = noise(3000, 9);
    conv.kernel.build(impulse.data(), nullptr, 3000, kRate, kRate);
    ASSERT_EQ(conv.kernel.channels[1].time, conv.kernel.channels[0].time);

    const std::vector<float> in = burstAndSpikes(12000, 3);
    std::vector<float> l = in, r = in;
    const double dry = 0.6;
    const double wet = 0.8;
    renderInBlocks(conv.state, conv.kernel, l, r, kUnevenBlocks, dry, wet);
    EXPECT_EQ(l, r);
    std::vector<double> ref = directConvolution(in, conv.kernel.channels[0].time, 3000);
    for (size_t i = 0; i < ref.size(); ++i)
        ref[i] = ref[i] * wet + static_cast<double>(in[i]) * dry;
    EXPECT_LT(relativeError(l, ref), 1e-5);
}

TEST(ConvolutionKernel, UnitImpulseIsNormalisedToTheCalibratedGain)
{
    // Power 1/sqrt(48000): g = sqrt(48000) * 10^(-58/20) * 44100/48000.
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1.0f;
    Convolver conv;
    conv.kernel.build(impulse.data(), nullptr, 48000, kRate, kRate);
    EXPECT_EQ(conv.kernel.activeLength, 48000);
    // Samples from 1024 on belong to the tail, and the integer division rounds to match: 48000
    // gives 46, 1024 gives 0 and 1025 gives 1.
    EXPECT_EQ(conv.kernel.tailPartitions, (48000 - 1) / 1024);
    EXPECT_NEAR(conv.kernel.channels[0].time[0], 0.253407, 5e-7);

    std::vector<float> l(6000, 0.0f), r(6000, 0.0f);
    l[0] = 1.0f;
    r[0] = -0.5f;
    renderInBlocks(conv.state, conv.kernel, l, r, {256});
    EXPECT_EQ(l[0], conv.kernel.channels[0].time[0]);
    // Frame 0 meets tap 0 alone, so exact equality holds. Feeding the right channel -0.5 shows
    // that the channels share the impulse but not their input.
    EXPECT_EQ(r[0], -0.5f * conv.kernel.channels[0].time[0]);
    for (size_t i = 1; i < l.size(); ++i)
        ASSERT_LT(std::fabs(l[i]), 1e-7) << i;
}

TEST(ConvolutionKernel, ResamplesLinearlyToTheEngineRate)
{
    // A ramp resamples to a ramp: sample j sits at t = j * 0.91875 of the 44.1 kHz source.
    const int frames = 44100;
    std::vector<float> ramp(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<float>(i) / frames;
    Convolver conv;
    conv.kernel.build(ramp.data(), nullptr, frames, 44100.0, kRate);
    const int expected = static_cast<int>(std::floor(frames / 0.91875));
    ASSERT_EQ(conv.kernel.activeLength, expected);
    const std::vector<float>& time = conv.kernel.channels[0].time;
    // Build also scales the impulse, so the gain is recovered from sample 1, whose unscaled value
    // is 0.91875 / frames; sample 0 is zero and could not serve. What remains to check is the
    // shape.
    const double g = time[1] / (0.91875 / frames);
    for (int j : {0, 1, 2, 777, 20000, expected - 2})
        EXPECT_NEAR(time[static_cast<size_t>(j)], g * j * 0.91875 / frames, 1e-6 * g) << j;
    // Past the last source sample the interpolation runs towards 0.
    const double t = (expected - 1) * 0.91875;
    const double last = static_cast<double>(frames - 1) / frames;
    // For the last sample t is about 44099.08, between source sample 44099 and an assumed zero
    // after it, so it holds about 0.919 of the last value.
    EXPECT_NEAR(time[static_cast<size_t>(expected - 1)], g * (1.0 - (t - std::floor(t))) * last, 1e-6 * g);
    EXPECT_EQ(time[static_cast<size_t>(expected)], 0.0f);

    // A long impulse at a lower rate is cut at the capacity.
    const std::vector<float> longImpulse = noise(150000, 4);
    conv.kernel.build(longImpulse.data(), nullptr, 150000, 44100.0, kRate);
    EXPECT_EQ(conv.kernel.activeLength, kCapacity);
    EXPECT_EQ(conv.kernel.tailPartitions, conv.kernel.maxTailPartitions);
}

TEST(ConvolutionKernel, EmptyCasesLeaveTheInputUntouched)
{
    const std::vector<float> impulse = noise(500, 6);
    struct Case
    {
        const char* name;
        const float* left;
        uint32_t frames;
        double impulseRate;
        bool initialised;
    };
    // In the case resampled below one sample, a single frame at four times the engine rate makes
    // 0.25 of a sample, which rounds down to none.
    const Case cases[]{
        {"no data", nullptr, 500, kRate, true},
        {"no frames", impulse.data(), 0, kRate, true},
        {"never sized", impulse.data(), 500, kRate, false},
        {"resampled below one sample", impulse.data(), 1, kRate * 4.0, true},
        {"rate zero", impulse.data(), 500, 0.0, true},
        {"rate not a number", impulse.data(), 500, std::nan(""), true},
    };
    for (const Case& c : cases)
    {
        ConvolutionKernel kernel;
        if (c.initialised)
            kernel.init(4096);
        // A good impulse is built first, so on a sized kernel a zero length afterwards shows that
        // the failing build discards the earlier impulse rather than leaving it in use.
        kernel.build(impulse.data(), nullptr, 500, kRate, kRate);
        kernel.build(c.left, nullptr, c.frames, c.impulseRate, kRate);
        EXPECT_EQ(kernel.activeLength, 0) << c.name;
        ConvolverState state;
        state.init(kernel.maxTailPartitions);
        const std::vector<float> in = noise(700, 8);
        std::vector<float> l = in, r = in;
        // With dry at 0 and wet at 1 a mix would lose the input, so an unchanged buffer shows that
        // an empty kernel bypasses the mix entirely.
        renderConvolution(state, kernel, l.data(), r.data(), 700, 0.0, 1.0);
        EXPECT_EQ(l, in) << c.name;
        EXPECT_EQ(r, in) << c.name;
    }

    // A state that was never sized passes the input too.
    Convolver sized;
    sized.kernel.build(impulse.data(), nullptr, 500, kRate, kRate);
    ConvolverState unsized;
    const std::vector<float> in = noise(300, 10);
    std::vector<float> l = in, r = in;
    renderConvolution(unsized, sized.kernel, l.data(), r.data(), 300, 0.0, 1.0);
    EXPECT_EQ(l, in);
}

TEST(ConvolutionKernel, AllZeroImpulsePlaysExactSilence)
{
    Convolver conv;
    const std::vector<float> zeros(30000, 0.0f);
    conv.kernel.build(zeros.data(), zeros.data(), 30000, kRate, kRate);
    // A zero impulse keeps its length, unlike the empty cases, so it silences the input instead of
    // letting it through. The checks below would also catch a division by its zero power, since a
    // NaN does not equal zero.
    ASSERT_EQ(conv.kernel.activeLength, 30000);
    const std::vector<float> in = noise(40000, 12);
    std::vector<float> l = in, r = in;
    renderInBlocks(conv.state, conv.kernel, l, r, kUnevenBlocks);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return v == 0.0f; }));
}

TEST(Convolution, ResetClearsTheHistory)
{
    Convolver used;
    const std::vector<float> impulse = noise(20000, 13);
    used.kernel.build(impulse.data(), nullptr, 20000, kRate, kRate);
    std::vector<float> l = noise(7777, 14), r = noise(7777, 15);
    // 7777 frames stop partway through both a 128-frame and a 1024-frame partition, so the reset
    // has to rewind the positions as well as clear the stored input.
    renderInBlocks(used.state, used.kernel, l, r, kUnevenBlocks);
    used.state.reset();
    EXPECT_EQ(used.state.historySlots, used.kernel.maxTailPartitions);

    ConvolverState fresh;
    fresh.init(used.kernel.maxTailPartitions);
    const std::vector<float> in = burstAndSpikes(25000, 16);
    std::vector<float> a = in, b = in, c = in, d = in;
    renderInBlocks(used.state, used.kernel, a, b, {300});
    renderInBlocks(fresh, used.kernel, c, d, {300});
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(Convolution, ChangingKernelsKeepsTheInputHistory)
{
    Convolver conv;
    const std::vector<float> longImpulse = noise(30000, 17);
    const std::vector<float> shortImpulse = noise(300, 18);
    ConvolutionKernel shortKernel;
    shortKernel.init(kCapacity);
    shortKernel.build(shortImpulse.data(), nullptr, 300, kRate, kRate);
    conv.kernel.build(longImpulse.data(), nullptr, 30000, kRate, kRate);

    // Long, then short: once the short response has passed, silence in gives exact silence out
    // (the long kernel's last tail block does not come back).
    std::vector<float> l = noise(10000, 19), r = noise(10000, 20);
    renderInBlocks(conv.state, conv.kernel, l, r, {256});
    std::vector<float> silenceL(8192, 0.0f), silenceR(8192, 0.0f);
    renderInBlocks(conv.state, shortKernel, silenceL, silenceR, {256});
    EXPECT_TRUE(std::all_of(silenceL.begin() + 2048, silenceL.end(), [](float v) { return v == 0.0f; }));

    // Short, then long: two tail blocks after the change the output is the long response to the
    // whole input, including what was heard while the short kernel played.
    ConvolverState state;
    state.init(conv.kernel.maxTailPartitions);
    const std::vector<float> in = burstAndSpikes(40000, 21);
    std::vector<float> a = in, b = in;
    const int change = 5 * 1024;
    // A kernel of 300 samples has no tail partitions, yet the state must go on recording tail
    // input while it plays, or the long kernel would lack these 5120 frames.
    renderConvolution(state, shortKernel, a.data(), b.data(), change, 0.0, 1.0);
    renderConvolution(state, conv.kernel, a.data() + change, b.data() + change, 40000 - change, 0.0, 1.0);
    const std::vector<double> ref = directConvolution(in, conv.kernel.channels[0].time, 30000);
    const std::vector<float> after(a.begin() + change + 2048, a.end());
    const std::vector<double> refAfter(ref.begin() + change + 2048, ref.end());
    EXPECT_LT(relativeError(after, refAfter), 1e-5);
}

TEST(DefaultImpulse, IsSilentFor12MsThenFadesIn)
{
    const int frames = kCapacity;
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    makeDefaultImpulse(l.data(), r.data(), frames, kRate);
    // 12 ms at 48 kHz is 576 samples. The fade starts from zero at sample 576 itself, so that one
    // is still silent and 577 is the first with sound.
    for (int i = 0; i <= 576; ++i)
        ASSERT_EQ(l[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_NE(l[577], 0.0f);
    EXPECT_NE(r[577], 0.0f);
    EXPECT_NE(l, r);

    // Deterministic, and a shorter call is a prefix of a longer one.
    std::vector<float> l2(1000), r2(1000);
    makeDefaultImpulse(l2.data(), r2.data(), 1000, kRate);
    EXPECT_TRUE(std::equal(l2.begin(), l2.end(), l.begin()));
    EXPECT_TRUE(std::equal(r2.begin(), r2.end(), r.begin()));

    // The tail decays by 60 dB over 2.4 s: the last 100 ms are far below the first.
    auto rms = [&](int from, int to) {
        double s = 0.0;
        for (int i = from; i < to; ++i)
            s += static_cast<double>(l[static_cast<size_t>(i)]) * l[static_cast<size_t>(i)];
        return std::sqrt(s / (to - from));
    };
    // Both windows last 4800 frames, and the early one begins after the silence. They start
    // 114,200 frames apart, which at 60 dB per 2.4 s is a drop of about 59 dB, so the limit of 50
    // leaves some room.
    const double early = rms(1000, 5800);
    const double late = rms(frames - 4800, frames);
    EXPECT_GT(20.0 * std::log10(early / late), 50.0);
}

TEST(DefaultImpulse, DefaultKernelIsSilentAfterAnInputImpulse)
{
    const int frames = kCapacity;
    std::vector<float> il(static_cast<size_t>(frames)), ir(static_cast<size_t>(frames));
    makeDefaultImpulse(il.data(), ir.data(), frames, kRate);
    Convolver conv;
    conv.kernel.build(il.data(), ir.data(), static_cast<uint32_t>(frames), kRate, kRate);
    EXPECT_EQ(conv.kernel.activeLength, frames);
    EXPECT_EQ(conv.kernel.tailPartitions, 117);

    // Offset 300 puts the impulse 44 frames into a 128-frame block, so a response that starts away
    // from a border is covered too.
    for (int offset : {0, 300})
    {
        conv.state.reset();
        std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
        l[static_cast<size_t>(offset)] = 1.0f;
        r[static_cast<size_t>(offset)] = 1.0f;
        renderInBlocks(conv.state, conv.kernel, l, r, {128});
        // Impulse samples 0..511 are exact zeros, and so are their FIR taps and head partitions.
        // The partition of samples 512..639 holds the first sound; a 128-frame output block that
        // meets it carries its transform's round-off, far below audibility, on the silent frames.
        for (int i = 0; i < 384; ++i)
            ASSERT_EQ(l[static_cast<size_t>(offset + i)], 0.0f) << "offset " << offset << " frame " << i;
        // The output block that meets sample 512 can start at most 127 frames before it, so at 385
        // or later whatever the offset. Exact zeros are therefore required below 384, and a small
        // bound from there on.
        for (int i = 384; i <= 576; ++i)
            ASSERT_LT(std::fabs(l[static_cast<size_t>(offset + i)]), 1e-9f) << "offset " << offset << " frame " << i;
        EXPECT_GT(std::fabs(l[static_cast<size_t>(offset + 600)]), 1e-6f);
    }
}

namespace {

// The convolver written out frame by frame with plain scalar loops: a ring for the FIR, the
// transforms as copy + bit reversal + radix-2 stages reading cosTable / sinTable directly.
// The engine's vectorised version must give exactly its bits (native and WebAssembly builds
// rely on one evaluation order).
void plainFft(float* re, float* im, int n, bool inverse)
{
    reference::bitReverse(re, im, n);
    for (int d = 2; d <= n; d <<= 1)
        for (int g = 0; g < n; g += d)
            for (int k = 0; k < d / 2; ++k)
            {
                // A stage of span d steps through the tables in strides of 2048 / d: for d = 8 and
                // k = 3 it reads entry 768, three eighths of a turn.
                const float c = cosTable[k * (2048 / d)];
                const float s = inverse ? sinTable[k * (2048 / d)] : -sinTable[k * (2048 / d)];
                const int a = g + k;
                const int b = a + d / 2;
                // The product is held in tr and ti, and the b outputs are written before the a
                // outputs, because both need the old a values. The grouping of operations matters
                // too: another order could round differently and break bit equality.
                const float tr = re[b] * c - im[b] * s;
                const float ti = re[b] * s + im[b] * c;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
            }
}

// For real signals bins 0 to n / 2 are enough once the transform is done: 129 for n = 256 and 1025
// for n = 2048.
struct Spectrum
{
    std::vector<float> re, im;
};

// Zero-pads src to n samples, transforms it and drops the bins above n / 2, which plainInverse can
// rebuild by mirroring. length must not exceed n.
Spectrum plainRealSpectrum(const float* src, int length, int n)
{
    Spectrum out{std::vector<float>(static_cast<size_t>(n), 0.0f), std::vector<float>(static_cast<size_t>(n), 0.0f)};
    std::copy(src, src + length, out.re.begin());
    plainFft(out.re.data(), out.im.data(), n, false);
    out.re.resize(static_cast<size_t>(n / 2 + 1));
    out.im.resize(static_cast<size_t>(n / 2 + 1));
    return out;
}

// Rebuilds the upper bins as conjugates, runs the unscaled inverse and then applies the 1/n. All n
// samples are returned, but the callers copy just the second half.
std::vector<float> plainInverse(const Spectrum& bins, int n)
{
    std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
    for (int k = 0; k <= n / 2; ++k)
    {
        re[static_cast<size_t>(k)] = bins.re[static_cast<size_t>(k)];
        im[static_cast<size_t>(k)] = bins.im[static_cast<size_t>(k)];
    }
    for (int k = n / 2 + 1; k < n; ++k)
    {
        re[static_cast<size_t>(k)] = bins.re[static_cast<size_t>(n - k)];
        im[static_cast<size_t>(k)] = -bins.im[static_cast<size_t>(n - k)];
    }
    plainFft(re.data(), im.data(), n, true);
    for (float& v : re)
        v = v * (1.0f / static_cast<float>(n));
    return re;
}

// Adds a complex product to acc bin by bin. The bin count comes from acc, so a and b must have at
// least as many.
void plainMultiplyAdd(Spectrum& acc, const Spectrum& a, const Spectrum& b)
{
    for (size_t i = 0; i < acc.re.size(); ++i)
    {
        acc.re[i] += a.re[i] * b.re[i] - a.im[i] * b.im[i];
        acc.im[i] += a.re[i] * b.im[i] + a.im[i] * b.re[i];
    }
}

// Splits one channel's response in three by delay: taps cover samples 0 to 127, head holds seven
// spectra of 128 samples up to 1023, and tail holds spectra of 1024 samples from there on.
struct PlainChannel
{
    std::vector<float> taps;
    std::vector<Spectrum> head, tail;
    float ring[128] = {};
    // The lower half keeps the previous 128 frames and the upper half collects the current ones;
    // tailIn does the same with 1024.
    float headIn[256] = {};
    float headOut[128] = {};
    Spectrum headHist[7];
    float tailIn[2048] = {};
    float tailOut[1024] = {};
    std::vector<Spectrum> tailHist;
    // Running tail sum, filled in parts while a tail block is being collected and cleared once its
    // output has been taken.
    Spectrum acc;
};

struct PlainConvolver
{
    PlainChannel ch[2];
    int n = 0, tails = 0, work = 0, slots = 0;
    // h and s are the history slots that the next head and tail spectra go into.
    int ringIndex = 0, headPos = 0, tailPos = 0, h = 0, s = 0;

    PlainConvolver(const ConvolutionKernel& k, int historySlots) : slots(historySlots)
    {
        n = std::min(k.activeLength, 128);
        // Partitions beyond the history have no stored input to meet, so they are dropped: 9
        // partitions with 5 slots play as 5.
        tails = std::min(historySlots, k.tailPartitions);
        // Partitions 1 to tails - 1 are shared out over eight steps of 128 frames, rounded up: 9
        // tails give (9 + 6) / 8 = 1 per step, 10 give 2. With fewer than two there is nothing to
        // share.
        work = tails < 2 ? 0 : (tails + 6) / 8;
        for (int c = 0; c < 2; ++c)
        {
            PlainChannel& p = ch[c];
            const std::vector<float>& time = k.channels[c].time;
            p.taps.assign(time.begin(), time.begin() + 128);
            // Reads through sample 1023 even for a shorter impulse, so the kernel's samples past
            // activeLength have to exist and be zero.
            for (int i = 0; i < 7; ++i)
            {
                p.head.push_back(plainRealSpectrum(time.data() + 128 + 128 * i, 128, 256));
                p.headHist[i] = Spectrum{std::vector<float>(129, 0.0f), std::vector<float>(129, 0.0f)};
            }
            for (int i = 0; i < tails; ++i)
                p.tail.push_back(plainRealSpectrum(time.data() + 1024 + 1024 * i, 1024, 2048));
            p.tailHist.assign(static_cast<size_t>(historySlots), Spectrum{std::vector<float>(1025, 0.0f), std::vector<float>(1025, 0.0f)});
            p.acc = Spectrum{std::vector<float>(1025, 0.0f), std::vector<float>(1025, 0.0f)};
        }
    }

    void frame(float* l, float* r, double dry, double wet)
    {
        float* io[2] = {l, r};
        for (int c = 0; c < 2; ++c)
        {
            PlainChannel& p = ch[c];
            const float x = *io[c];
            // Stored before the sum runs, so tap 0 multiplies the current frame and no latency
            // arises.
            p.ring[ringIndex] = x;
            float f = 0.0f;
            // Masking with 127 wraps backwards through the ring: with ringIndex 2 and j 5, -3 &
            // 127 gives 125.
            for (int j = 0; j < n; ++j)
                f = p.ring[(ringIndex - j) & 127] * p.taps[static_cast<size_t>(j)] + f;
            // Float addition is not associative, so the order tail, head, filter is part of the
            // expected result.
            const float y = p.tailOut[tailPos] + p.headOut[headPos] + f;
            p.headIn[128 + headPos] = x;
            p.tailIn[1024 + tailPos] = x;
            *io[c] = static_cast<float>(y * wet + x * dry);
        }
        ringIndex = (ringIndex + 1) & 127;
        if (++headPos == 128)
        {
            headPos = 0;
            for (PlainChannel& p : ch)
            {
                // Transforms the previous block together with the current one, so that the second
                // half of the product is free of circular wrap-around.
                p.headHist[h] = plainRealSpectrum(p.headIn, 256, 256);
                Spectrum acc{std::vector<float>(129, 0.0f), std::vector<float>(129, 0.0f)};
                // Partition i is paired with the block i steps back: with h = 1 and i = 3 that is
                // slot (1 + 7 - 3) % 7 = 5. Partition 0 begins at sample 128, so the block just
                // finished is first needed in the next one.
                for (int i = 0; i < 7; ++i)
                    plainMultiplyAdd(acc, p.headHist[(h + 7 - i) % 7], p.head[static_cast<size_t>(i)]);
                const std::vector<float> out = plainInverse(acc, 256);
                std::copy(out.begin() + 128, out.end(), p.headOut);
                std::copy(p.headIn + 128, p.headIn + 256, p.headIn);
            }
            h = (h + 1) % 7;
        }
        ++tailPos;
        // Without a tail the position still has to cycle, because tailIn is indexed by it.
        // Returning here also avoids reading tail[0], which does not exist then.
        if (tails == 0)
        {
            tailPos %= 1024;
            return;
        }
        if (tailPos == 1024)
        {
            tailPos = 0;
            for (PlainChannel& p : ch)
            {
                p.tailHist[static_cast<size_t>(s)] = plainRealSpectrum(p.tailIn, 2048, 2048);
                // Partition 0 needs the block that has just ended, so it is the one product that
                // cannot be prepared earlier. The others are already in acc.
                plainMultiplyAdd(p.acc, p.tailHist[static_cast<size_t>(s)], p.tail[0]);
                const std::vector<float> out = plainInverse(p.acc, 2048);
                std::copy(out.begin() + 1024, out.end(), p.tailOut);
                std::copy(p.tailIn + 1024, p.tailIn + 2048, p.tailIn);
                std::fill(p.acc.re.begin(), p.acc.re.end(), 0.0f);
                std::fill(p.acc.im.begin(), p.acc.im.end(), 0.0f);
            }
            s = (s + 1) % slots;
        }
        // True at the tail border too, where tailPos has just become 0, which gives eight steps
        // per tail block, q = 0 to 7.
        if (tailPos % 128 == 0)
        {
            // With 9 tails and one per step, q = 0 adds partition 1 and q = 7 adds partition 8.
            // Here s names the slot reserved for the block still being collected, so partition j
            // reads j slots back: s = 0, 9 slots and j = 1 give slot 8. As j stays below slots,
            // slot s itself is not read.
            const int q = tailPos / 128;
            for (PlainChannel& p : ch)
                for (int j = q * work + 1; j < std::min(q * work + 1 + work, tails); ++j)
                    plainMultiplyAdd(p.acc, p.tailHist[static_cast<size_t>((slots + s - j) % slots)], p.tail[static_cast<size_t>(j)]);
        }
    }
};

} // namespace

TEST(ConvolutionFft, GivesTheBitsOfThePlainRadix2Transform)
{
    for (int n : {2, 4, 8, 16, 32, 256, 2048})
        for (bool inverse : {false, true})
        {
            std::vector<float> re = noise(n, 30u + static_cast<uint64_t>(n)), im = noise(n, 31u + static_cast<uint64_t>(n));
            std::vector<float> re2 = re, im2 = im;
            fftInPlace(re.data(), im.data(), n, inverse, convolutionFftTables());
            plainFft(re2.data(), im2.data(), n, inverse);
            EXPECT_EQ(re, re2) << n;
            EXPECT_EQ(im, im2) << n;
        }
}

TEST(Convolution, GivesTheBitsOfThePlainFrameByFrameConvolver)
{
    struct Case
    {
        int length;
        int historySlots;
        std::vector<int> blocks;
    };
    // Tail counts 0, 1, 2, 9 (uneven sub-block split) and one capped by the history slots.
    const std::vector<Case> cases{
        {700, 1, kUnevenBlocks},  {2000, 1, {1}},        {3000, 2, kUnevenBlocks},
        {10000, 9, kUnevenBlocks}, {10000, 5, {1024}},
    };
    for (const Case& c : cases)
    {
        ConvolutionKernel kernel;
        kernel.init(10000);
        const std::vector<float> il = noise(c.length, 40), ir = noise(c.length, 41);
        kernel.build(il.data(), ir.data(), static_cast<uint32_t>(c.length), kRate, kRate);
        ConvolverState state;
        state.init(c.historySlots);
        PlainConvolver plain(kernel, c.historySlots);

        // 14000 frames complete 13 tail blocks, more than the 9 history slots of the largest case,
        // so the tail history wraps round wherever a tail is in use.
        const std::vector<float> inL = noise(14000, 42), inR = noise(14000, 43);
        std::vector<float> l = inL, r = inR;
        renderInBlocks(state, kernel, l, r, c.blocks, 0.3, 0.9);
        std::vector<float> pl = inL, pr = inR;
        // One call per frame here against cycled block sizes above also shows that call boundaries
        // leave no mark on the output.
        for (size_t i = 0; i < pl.size(); ++i)
            plain.frame(&pl[i], &pr[i], 0.3, 0.9);
        EXPECT_EQ(l, pl) << "length " << c.length << " slots " << c.historySlots;
        EXPECT_EQ(r, pr) << "length " << c.length << " slots " << c.historySlots;
    }
}
