/*
 * Pins the block catalogue and the conversions built on it. One pass checks the structure of each
 * row, and further tests fix single entries by value. The conversion tests then take host values
 * in 0..1 to engine units with mapHostValue and back with toHostValue, including the inputs that
 * must be refused. Cases mostly name parameters by key and resolve them through param, so they do
 * not depend on a parameter's position within its block.
 */
#include "veskmurl/Catalogue.h"
#include "veskmurl/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace veskmurl::dsp;

namespace {

int param(int type, std::string_view key)
{
    const int index = findParamIndex(type, key);
    // EXPECT rather than ASSERT, because the fatal macros can only be used in functions returning
    // void.
    EXPECT_GE(index, 0) << key;
    return index;
}

} // namespace

TEST(Catalogue, RowsAreInTypeOrderAndWellFormed)
{
    std::set<std::string_view> ids;
    for (int type = 0; type < kBlockTypeCount; ++type)
    {
        const BlockDef& def = blockCatalogue[type];
        SCOPED_TRACE(std::string(def.id));
        // The table is indexed directly by block type, so a row out of place would hand one type
        // the definition of another.
        EXPECT_EQ(def.index, static_cast<uint64_t>(type));
        EXPECT_TRUE(ids.insert(def.id).second) << "duplicate id";
        EXPECT_EQ(lookupBlockType(def.id), type);
        EXPECT_LE(def.paramCount, kMaxParams);
        EXPECT_GE(def.outlineCount, 3u);
        EXPECT_TRUE(def.catchment == 0.0f || def.catchment == 6.0f);
        for (int i = 0; i < def.paramCount; ++i)
        {
            const ParamDef& p = def.params[i];
            // Also catches a key used twice in one block: the look-up returns a single index, so
            // one of the two entries would fail.
            EXPECT_EQ(findParamIndex(type, p.key), i) << p.key;
            // A parameter without a transform cannot be automated and must carry no range. The
            // others need a range of positive width, since toHostValue refuses an empty one.
            if (p.transform == ParamTransform::None)
                EXPECT_TRUE(p.min == 0.0 && p.max == 0.0 && p.k == 0.0) << p.key;
            else
                EXPECT_LT(p.min, p.max) << p.key;
            if (!p.numericDefault)
            {
                EXPECT_EQ(p.defaultValue, 0.0) << p.key;
            }
        }
    }
    // The first index on either side of the table gives null; the last valid type is
    // kBlockTypeCount - 1.
    EXPECT_EQ(blockDef(-1), nullptr);
    EXPECT_EQ(blockDef(kBlockTypeCount), nullptr);
}

TEST(Catalogue, LookupIsExact)
{
    EXPECT_EQ(lookupBlockType("source.tone"), 8);
    EXPECT_EQ(lookupBlockType("input.touchpad"), 46);
    // Covers wrong case, stray spaces at either end, a mere prefix, the empty text and an unknown
    // name, so neither trimming nor partial matching may creep in.
    for (std::string_view miss : { "Source.tone", "source.tone ", " source.tone", "source.ton", "", "fx.nope" })
        EXPECT_EQ(lookupBlockType(miss), -1) << '"' << miss << '"';
}

TEST(Catalogue, SpotChecksOfTheTable)
{
    const BlockDef& chord = blockCatalogue[FxChord];
    EXPECT_EQ(chord.paramCount, 14);
    EXPECT_EQ(blockCatalogue[FxRandomNote].paramCount, 15);
    EXPECT_EQ(chord.params[0].defaultValue, 3.0);
    EXPECT_EQ(chord.params[11].defaultValue, 2.0);
    EXPECT_EQ(chord.kind, BlockKind::PreEffect);
    EXPECT_EQ(blockCatalogue[SourceTone].v1Type, "ToneSource");
    EXPECT_EQ(blockCatalogue[FxChord].v1Type, "");
    EXPECT_EQ(blockCatalogue[PowerPrism].kind, BlockKind::Path);
    EXPECT_EQ(blockCatalogue[PowerSoundLaser].kind, BlockKind::Listener);
    EXPECT_EQ(blockCatalogue[FxLfo].kind, BlockKind::Modulator);
    EXPECT_EQ(blockCatalogue[PowerEmitter].catchment, 0.0f);
    EXPECT_EQ(blockCatalogue[FxFilter].catchment, 6.0f);
    EXPECT_EQ(blockCatalogue[FxChord].draft, 0);
    EXPECT_EQ(blockCatalogue[SourceTone].draft, 1);

    // Booleans become 1/0; texts, objects and nulls keep their slot with 0.
    const ParamDef& loop = blockCatalogue[SourceSample].params[param(SourceSample, "loop")];
    EXPECT_EQ(loop.defaultValue, 1.0);
    EXPECT_EQ(loop.numericDefault, 1);
    // The same key differs by block: endPosition has no numeric default on the sample source but
    // has one on the recorder.
    const ParamDef& end = blockCatalogue[SourceSample].params[param(SourceSample, "endPosition")];
    EXPECT_EQ(end.numericDefault, 0);
    EXPECT_EQ(blockCatalogue[SourceRecorder].params[param(SourceRecorder, "endPosition")].numericDefault, 1);
    EXPECT_EQ(param(SourceSampleGen, "sound"), 12);
    EXPECT_EQ(param(InputMidiController, "keysSetPitch"), 10);

    // Sums the 0/1 flags over the whole table. Together with the two named checks below, a total
    // of 2 proves that no other parameter is log-scaled.
    int logScaled = 0;
    for (const BlockDef& def : blockCatalogue)
        for (int i = 0; i < def.paramCount; ++i)
            logScaled += def.params[i].logScale;
    EXPECT_EQ(logScaled, 2);
    EXPECT_EQ(blockCatalogue[FxFilter].params[param(FxFilter, "frequency")].logScale, 1);
    EXPECT_EQ(blockCatalogue[FxLfo].params[param(FxLfo, "rate")].logScale, 1);

    const BlockDef& v = blockCatalogue[PowerVoid];
    ASSERT_EQ(v.outlineCount, 4u);
    EXPECT_EQ(v.outline[1].x, 0.0f);
    EXPECT_EQ(v.outline[1].y, -1.0f);
    EXPECT_EQ(makerFileHost.back(), '/');
}

TEST(Catalogue, FindParamIndex)
{
    EXPECT_EQ(findParamIndex(FxChomp, "rate"), 0);
    EXPECT_EQ(findParamIndex(FxChomp, "Q"), 1);
    EXPECT_EQ(findParamIndex(FxChomp, "q"), -1);
    EXPECT_EQ(findParamIndex(FxEq, "gain_4"), 11);
    // Neither block has a match for these keys, and the empty key must miss as well rather than
    // match by accident.
    for (int type : { int(PowerVoid), int(InputStageIn) })
        for (std::string_view key : { "gain", "", "angle" })
            EXPECT_EQ(findParamIndex(type, key), -1);
    EXPECT_EQ(findParamIndex(-1, "gain"), -1);
    EXPECT_EQ(findParamIndex(kBlockTypeCount, "gain"), -1);
}

TEST(Catalogue, MapHostValue)
{
    struct Case
    {
        int type;
        std::string_view key;
        double v;
        double expected;
    };
    // The host value is first placed linearly in the parameter's range, then the transform is
    // applied with its constant. For the emitter angle 0.5 lands on 0 and 0.0 on -180, and taking
    // off 90 gives -90 and -270. For the filter frequency 20 + 0.5 * 19980 = 10010.
    const Case cases[] = {
        { FxChomp, "rate", 0.0, 100.0 },            // SubtractFrom: 101 - 1
        { FxChomp, "rate", 1.0, 1.0 },              // 101 - 100
        { PowerEmitter, "angle", 0.5, -90.0 },      // Minus: 0 - 90
        { PowerEmitter, "angle", 0.0, -270.0 },
        { PowerEmitter, "rate", 1.0, 10.0 },        // 510 - 500
        { InputComputerKeyboard, "glide", 1.0, 1.0 }, // Divide: 100 / 100
        { FxFilter, "frequency", 0.5, 10010.0 },    // linear even though the parameter is log-scaled
        { FxCompressor, "threshold", 0.25, -45.0 },
        { FxChomp, "rate", -3.0, 100.0 },           // below 0 acts as 0
        { FxChomp, "rate", 7.0, 1.0 },              // above 1 acts as 1
        { FxFilter, "Q", std::nan(""), 0.5 },       // NaN acts as 0
    };
    for (const Case& c : cases)
    {
        // A marker that is none of the expected results, so a call that returns true without
        // writing is noticed.
        double out = 12345.0;
        EXPECT_TRUE(mapHostValue(c.type, param(c.type, c.key), c.v, out)) << c.key;
        EXPECT_EQ(out, c.expected) << blockCatalogue[c.type].id << ' ' << c.key << " v=" << c.v;
    }
}

TEST(Catalogue, MapHostValueRefusesAndLeavesOutputUntouched)
{
    struct Case
    {
        int type, param;
    };
    // Three reasons to refuse: a parameter with no transform, a parameter index outside the
    // block's own count, and a type outside the table.
    const Case cases[] = {
        { SourceSample, findParamIndex(SourceSample, "loop") }, // None
        { SourceTone, findParamIndex(SourceTone, "waveform") }, // None
        { SourceTone, 3 },                                      // = paramCount
        { FxChomp, kMaxParams },
        { FxChomp, -1 },
        { PowerVoid, 0 },
        { -1, 0 },
        { kBlockTypeCount, 0 },
    };
    for (const Case& c : cases)
    {
        double out = 12345.0;
        EXPECT_FALSE(mapHostValue(c.type, c.param, 0.5, out)) << c.type << ' ' << c.param;
        EXPECT_EQ(out, 12345.0);
    }
}

TEST(Catalogue, ToHostValue)
{
    const auto& filter = blockCatalogue[FxFilter].params;
    double h = -1.0;
    ASSERT_TRUE(filter[param(FxFilter, "frequency")].toHostValue(10010.0, h));
    // On the 20..20000 range this is log2(10010 / 20) / log2(20000 / 20). mapHostValue turns 0.5
    // into the same 10010, so for log-scaled parameters the two calls are not inverses.
    EXPECT_EQ(h, portableLog2(500.5) / portableLog2(1000.0));
    EXPECT_NEAR(h, 0.8998, 1e-4);
    ASSERT_TRUE(filter[param(FxFilter, "frequency")].toHostValue(5.0, h));
    EXPECT_EQ(h, 0.0); // clamped at the bottom of a log range
    ASSERT_TRUE(filter[param(FxFilter, "frequency")].toHostValue(40000.0, h));
    // 40000 / 20 = 2000, and log2(2000) / log2(1000) is about 1.1.
    EXPECT_GT(h, 1.0); // not clamped at the top

    struct Case
    {
        int type;
        std::string_view key;
        double engine;
        double host;
    };
    // The transform is undone before the range is: an emitter angle of -90 becomes 0 again, the
    // middle of its range, hence 0.5. The two filter gain rows imply a span of 70, so -70 lies a
    // full span below 0 and gives 0.5 - 1 = -0.5.
    const Case cases[] = {
        { FxChomp, "rate", 100.0, 0.0 },
        { FxChomp, "rate", 1.0, 1.0 },
        { PowerEmitter, "angle", -90.0, 0.5 },
        { InputComputerKeyboard, "glide", 1.0, 1.0 },
        { FxFilter, "gain", 0.0, 0.5 },
        { FxFilter, "gain", -70.0, -0.5 }, // linear: no clamp at the bottom either
        { FxLfo, "rate", 0.02, 0.0 },
        { FxLfo, "rate", 20.0, 1.0 },
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(blockCatalogue[c.type].params[param(c.type, c.key)].toHostValue(c.engine, h)) << c.key;
        EXPECT_NEAR(h, c.host, 1e-12) << blockCatalogue[c.type].id << ' ' << c.key;
    }

    // Every automatable linear parameter maps back to the host value it came from.
    for (const BlockDef& def : blockCatalogue)
        for (int i = 0; i < def.paramCount; ++i)
        {
            // Log-scaled parameters are left out because they go out linearly and come back
            // logarithmically, so the round trip would not return v.
            if (def.params[i].transform == ParamTransform::None || def.params[i].logScale)
                continue;
            // Both ends and one uneven inner value; 0.5 alone could hide a reversed range, as it
            // maps to itself.
            for (double v : { 0.0, 0.3, 1.0 })
            {
                double e = 0.0;
                ASSERT_TRUE(mapHostValue(static_cast<int>(def.index), i, v, e));
                ASSERT_TRUE(def.params[i].toHostValue(e, h));
                EXPECT_NEAR(h, v, 1e-9) << def.id << ' ' << def.params[i].key;
            }
        }

    // Not automatable, or an empty range: refused, output untouched.
    h = 42.0;
    EXPECT_FALSE(blockCatalogue[SourceSample].params[param(SourceSample, "loop")].toHostValue(1.0, h));
    // With min equal to max the width is 0 and no host position can be computed, so even the value
    // 3.0 itself is refused.
    const ParamDef flat { "flat", 0.0, 1, ParamTransform::Identity, 3.0, 3.0, 0.0, 0 };
    EXPECT_FALSE(flat.toHostValue(3.0, h));
    EXPECT_EQ(h, 42.0);
}
