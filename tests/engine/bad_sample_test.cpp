// One non-finite input sample must not silence a chain for good: every recursive state recovers.
#include "EngineHarness.h"

#include <cmath>
#include <limits>

using namespace veskmurl::dsp;
using namespace veskmurl::dsp::harness;

namespace {

TEST(BadSamples, EveryPostEffectRecoversFromANonFiniteInput)
{
    const uint16_t effects[] = { FxAutoWah, FxBitCrusher, FxChomp, FxChopper, FxChorus, FxCompressor, FxConvolver,
                                 FxDistortion, FxEq, FxFilter, FxPhaser, FxPitchShifter, FxReverb, FxScuzz,
                                 FxStereoDelay, FxVibrato, FxVolume };
    for (uint16_t type : effects)
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE(::testing::Message() << blockCatalogue[type].id << ' ' << bad);
            auto e = makeEngine();
            e->apply(add(1, SourceAudioIn, 0, 0));
            e->apply(add(2, type, 3, 0));
            render(*e, 4800, 0.25f);
            std::vector<float> in(512, 0.25f), out(512);
            in[100] = bad;
            e->process(in.data(), in.data(), out.data(), out.data(), 512);
            // Three seconds outlast every delay line and tail at their default settings.
            render(*e, 3 * 48000, 0.25f);
            const std::vector<float> after = render(*e, 4800, 0.25f);
            for (size_t i = 0; i < after.size(); ++i)
                ASSERT_TRUE(std::isfinite(after[i])) << i;
        }
}

} // namespace
