// Every effect type, at its default, lowest and highest settings, fed silence, full-scale
// extremes and seeded noise through a live chain: the output stays finite and bounded, silence
// stays silent, and nothing allocates.
#include "AllocationCounter.h"
#include "EffectFixture.h"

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
    for (int type = 0; type < kBlockTypeCount; ++type)
    {
        const BlockDef& def = blockCatalogue[type];
        if (def.id.substr(0, 3) != "fx.")
            continue;
        for (Setting setting : { Setting::Defaults, Setting::Lowest, Setting::Highest })
        {
            const std::string what = std::string(def.id) + (setting == Setting::Defaults ? " defaults"
                                                            : setting == Setting::Lowest ? " lowest"
                                                                                         : " highest");
            auto engine = makeEngine(kRate, false, nullptr, false);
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
