// Every effect type, at its default, lowest and highest settings, fed silence, full-scale
// extremes and seeded noise through a live chain: the output stays finite and bounded, silence
// stays silent, and nothing allocates.
#include "AllocationCounter.h"
#include "EffectFixture.h"

#include <map>
#include <string>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

constexpr int kRate = 48000;
// Generous: the strongest settings (35 dB of filter resonance, the auto-wah's 30 dB peak, a
// reverb at its largest room fed DC) stay well below it, while a runaway loop passes it at once.
constexpr double kBound = 256.0;

enum class Setting
{
    Defaults,
    Lowest,
    Highest
};

// The test signal: silence, DC at both rails, a full-scale square, seeded noise, then silence
// for the tails.
std::vector<float> testSignal()
{
    std::vector<float> s(4800, 0.0f);
    s.insert(s.end(), 4800, 1.0f);
    for (int i = 0; i < 4800; ++i)
        s.push_back((i / 32) % 2 == 0 ? 1.0f : -1.0f);
    s.insert(s.end(), 4800, -1.0f);
    const std::vector<float> n = noise(0.9, 9600, 3);
    s.insert(s.end(), n.begin(), n.end());
    s.insert(s.end(), 9600, 0.0f);
    return s;
}

TEST(EffectHarness, EveryEffectStaysFiniteBoundedAndAllocationFree)
{
    const std::vector<float> input = testSignal();
    const std::vector<float> rightInput = [&] {
        std::vector<float> r(input.rbegin(), input.rend()); // a different signal on the right
        for (size_t i = 0; i < 4800; ++i)
            r[i] = 0.0f;
        return r;
    }();
    // Each run gets a fresh inner engine that borrows the banks of a top engine of its rate, which
    // spares rebuilding the tables and the default impulse every time.
    std::map<int, std::unique_ptr<Engine>> tops;
    for (int rate : { kRate, int(kMinSampleRate), int(kMaxSampleRate) })
        tops[rate] = makeEngine(rate, false, nullptr, false);
    for (int type = 0; type < kBlockTypeCount; ++type)
    {
        const BlockDef& def = blockCatalogue[type];
        if (def.id.substr(0, 3) != "fx.")
            continue;
        // Both ends of every parameter range, and the lowest and highest sample rates.
        const std::pair<Setting, int> runs[] = { { Setting::Defaults, kRate }, { Setting::Lowest, kRate },
                                                 { Setting::Highest, kRate }, { Setting::Highest, kMinSampleRate },
                                                 { Setting::Lowest, kMaxSampleRate } };
        for (const auto& [setting, rate] : runs)
        {
            const std::string what = std::string(def.id) + (setting == Setting::Defaults ? " defaults"
                                                            : setting == Setting::Lowest ? " lowest"
                                                                                         : " highest")
                + " at " + std::to_string(rate) + " Hz";
            auto engine = makeEngine(rate, true, tops[rate].get(), false);
            std::vector<float> outL(input.size()), outR(input.size());
            long allocations = 0;
            {
                veskmurl::test::AllocationCounter counter;
                engine->apply(add(1, SourceAudioIn, 0.0, 0.0));
                engine->apply(add(2, static_cast<uint16_t>(type), 3.0, 0.0));
                for (uint8_t p = 0; p < def.paramCount && setting != Setting::Defaults; ++p)
                    if (def.params[p].min < def.params[p].max)
                        engine->apply(setParam(2, p, setting == Setting::Lowest ? def.params[p].min : def.params[p].max));
                for (size_t done = 0; done < input.size();)
                {
                    const auto n = static_cast<uint32_t>(std::min<size_t>(480, input.size() - done));
                    engine->process(input.data() + done, rightInput.data() + done, outL.data() + done, outR.data() + done, n);
                    done += n;
                }
                allocations = counter.count();
            }
            EXPECT_EQ(allocations, 0) << what;
            const int slot = engine->findSlot(2);
            ASSERT_GE(slot, 0) << what;
            if (def.kind == BlockKind::PostEffect)
            {
                ASSERT_NE(engine->currentChains.chainOf[slot], ChainTable::kNoChain) << what << " is not in the live chain";
            }
            for (size_t i = 0; i < 4800; ++i)
            {
                ASSERT_EQ(outL[i], 0.0f) << what << ": silence in, sound out at " << i;
                ASSERT_EQ(outR[i], 0.0f) << what << ": silence in, sound out at " << i;
            }
            for (size_t i = 0; i < outL.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << what << " frame " << i;
                ASSERT_LT(std::fabs(outL[i]), kBound) << what << " frame " << i;
                ASSERT_LT(std::fabs(outR[i]), kBound) << what << " frame " << i;
            }
        }
    }
}

} // namespace

namespace {

// Each effect in a live chain sounds exactly as its renderer run alone on a twin block's state.
TEST(EffectHarness, ChainRendersEachEffectWithItsOwnRenderer)
{
    using Direct = void (*)(Node&, const WavetableBank*, float*, float*, int32_t);
    struct Case
    {
        uint16_t type;
        Direct render;
    };
    const Case cases[] = {
        { FxEq, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderEq(n.dsp.eq, l, r, f); } },
        { FxFilter, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderFilter(n.dsp.filter, l, r, f); } },
        { FxAutoWah, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderAutoWah(n.dsp.autoWah, l, r, f); } },
        { FxChomp, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderChomp(n.dsp.chomp, l, r, f); } },
        { FxBitCrusher, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderBitCrusher(n.dsp.bitCrusher, l, r, f); } },
        { FxChopper, [](Node& n, const WavetableBank* b, float* l, float* r, int32_t f) { renderChopper(n.dsp.chopper, l, r, f, b); } },
        { FxPhaser, [](Node& n, const WavetableBank* b, float* l, float* r, int32_t f) { renderPhaser(n.dsp.phaser, l, r, f, b); } },
        { FxVolume, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderVolume(n.dsp.volume, l, r, f); } },
        { FxChorus, [](Node& n, const WavetableBank* b, float* l, float* r, int32_t f) { renderChorus(n.dsp.chorus, l, r, f, b); } },
        { FxReverb, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderReverb(n.dsp.reverb, l, r, f); } },
        { FxStereoDelay, [](Node& n, const WavetableBank*, float* l, float* r, int32_t f) { renderStereoDelay(n.dsp.stereoDelay, l, r, f); } },
        { FxPitchShifter, [](Node& n, const WavetableBank* b, float* l, float* r, int32_t f) { renderPitchShifter(n.dsp.pitchShifter, l, r, f, b); } },
    };
    const std::vector<float> left = noise(0.5, 6000, 11), right = noise(0.5, 6000, 12);
    // The twins live side by side in one engine, far apart; a block's id seeds its generators, so
    // each twin takes the id of its chained block.
    auto alone = makeEngine(kRate, false, nullptr, false);
    for (const Case& c : cases)
    {
        const char* name = blockCatalogue[c.type].id.data();
        const int32_t id = 100 + c.type;
        auto chained = makeEngine(kRate, false, nullptr, false);
        chained->apply(add(1, SourceAudioIn, 0.0, 0.0));
        chained->apply(add(id, c.type, 3.0, 0.0));
        std::vector<float> outL(left.size()), outR(left.size());
        for (size_t done = 0; done < left.size(); done += 500)
            chained->process(left.data() + done, right.data() + done, outL.data() + done, outR.data() + done, 500);

        alone->apply(add(id, c.type, 50.0 * c.type, 500.0));
        Node& twin = alone->nodes[alone->findSlot(id)];
        std::vector<float> l = left, r = right;
        renderInBlocks(l, r, [&](float* a, float* b, int32_t n) { c.render(twin, alone->wavetableBank.get(), a, b, n); });
        // From the end of the new chain's fade-in on.
        for (size_t i = 240; i < l.size(); ++i)
        {
            ASSERT_EQ(outL[i], l[i]) << name << " frame " << i;
            ASSERT_EQ(outR[i], r[i]) << name << " frame " << i;
        }
    }
}

} // namespace
