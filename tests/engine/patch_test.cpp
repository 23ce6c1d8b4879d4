/*
 * Checks the way from a JSON patch to running engines, and is built only when patch support is
 * compiled in. parsePatch turns a document into a Loaded with commands, block ids, a seed,
 * warnings and nested stages. pushCommands then feeds the commands to an engine, and
 * buildInnerEngines makes an engine for each stage block that can take one. The sanitiser is
 * tested apart: it takes JSON and gives JSON back. The last tests run one of the bundled documents
 * through the whole chain and listen to what it plays.
 */
#ifdef VESKMURL_HAVE_PATCH

#include "AllocationCounter.h"
#include "veskmurl/Catalogue.h"
#include "veskmurl/Engine.h"
#include "veskmurl/Patch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using veskmurl::dsp::Command;
using veskmurl::dsp::CommandType;
using veskmurl::patch::Loaded;

namespace {

// Holds everything a load produces, so that the contents of loaded can be looked at after a
// failure as well.
struct Parsed
{
    bool ok = false;
    Loaded loaded;
    std::string error;
};

Parsed parse(const json& document)
{
    Parsed p;
    p.ok = veskmurl::patch::parsePatch(document, p.loaded, p.error);
    return p;
}

// json::parse throws on malformed text, so the strings passed here have to be valid JSON, even
// where the document they hold is to be refused.
Parsed parseText(const std::string& text) { return parse(json::parse(text)); }

std::string describe(const Command& c)
{
    std::ostringstream s;
    // The casts to int matter for param, which is a single byte and would otherwise be printed as
    // a character.
    s << "{type " << int(c.type) << ", id " << c.id << ", blockType " << c.blockType << ", x " << c.x << ", y " << c.y
      << ", param " << int(c.param) << ", value " << c.value << ", atSample " << c.atSample << ", allInputs "
      << c.allInputs << "}";
    return s.str();
}

// Numbers are compared exactly, since the loader is expected to pass values on without arithmetic.
// A command that holds NaN would not even match itself.
bool sameCommand(const Command& a, const Command& b)
{
    return a.type == b.type && a.id == b.id && a.blockType == b.blockType && a.x == b.x && a.y == b.y
        && a.param == b.param && a.value == b.value && a.atSample == b.atSample && a.allInputs == b.allInputs;
}

// The sizes are asserted first because the loop reads both vectors with one index. A failed
// assertion leaves only this helper, so the calling test goes on.
void expectCommands(const std::vector<Command>& actual, const std::vector<Command>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(sameCommand(actual[i], expected[i]))
            << "command " << i << ": " << describe(actual[i]) << " expected " << describe(expected[i]);
}

// Fields that are not set here, such as param, value and atSample, keep the defaults of Command. A
// comparison with the loader's output therefore also checks that it left them alone.
Command addBlock(int32_t id, const char* type, double x, double y)
{
    Command c;
    c.type = CommandType::AddBlock;
    c.id = id;
    c.blockType = static_cast<uint16_t>(veskmurl::dsp::lookupBlockType(type));
    c.x = x;
    c.y = y;
    return c;
}

// A parameter has its index within its block type, so the type has to be given along with the key:
// the same key may stand at another index elsewhere.
Command setParam(int32_t id, const char* type, const char* key, double value)
{
    Command c;
    c.type = CommandType::SetParam;
    c.id = id;
    c.param = static_cast<uint8_t>(veskmurl::dsp::findParamIndex(veskmurl::dsp::lookupBlockType(type), key));
    c.value = value;
    return c;
}

// The command has one id field, so the second block of the pair travels in value, as a number.
Command relink(int32_t from, int32_t to)
{
    Command c;
    c.type = CommandType::Relink;
    c.id = from;
    c.value = to;
    return c;
}

// The tempo commands of the loader carry x = -1, so the expected command has to set it too.
Command tempo(double bpm)
{
    Command c;
    c.type = CommandType::Tempo;
    c.value = bpm;
    c.x = -1.0;
    return c;
}

// The file is read in binary mode, so its bytes arrive unchanged on each platform. If it cannot be
// opened, the expectation fails and the text stays empty, which json::parse then refuses with an
// exception.
std::string readSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(VESKMURL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(PatchLoader, DocumentCasesGiveTheirErrorsSeedsAndWarnings)
{
    const std::string seedWarning = "seed is not a number: the default is used";
    struct Case
    {
        const char* document;
        const char* error; // empty: the load succeeds
        // Also compared when the load fails, where it has to be the default of 1.
        uint64_t seed;
        // Compared in order, and only when the load succeeds.
        std::vector<std::string> warnings;
    };
    // The blocks array is checked before the version, so a document wrong in both reports the
    // blocks. A missing version passes, and so do 2 and 2.0, but not "2" or true. Fractions of a
    // seed are cut towards zero: 7.9 gives 7, and -2.7 becomes -2, whose 64-bit pattern is
    // UINT64_MAX - 1. The seed 9007199254740993 is 2^53 + 1, which a double cannot hold, so whole
    // numbers must not pass through one. Warnings within a block follow the sorted keys, not the
    // document.
    const Case cases[] = {
        { R"({})", "patch needs a blocks array", 1, {} },
        { R"({"blocks": {}})", "patch needs a blocks array", 1, {} },
        { R"({"blocks": null, "version": 1})", "patch needs a blocks array", 1, {} },
        { R"({"blocks": {}, "version": 3})", "patch needs a blocks array", 1, {} },
        { R"([])", "patch needs a blocks array", 1, {} },
        { R"("blocks")", "patch needs a blocks array", 1, {} },
        { R"({"version": 1, "blocks": []})", "unsupported patch version", 1, {} },
        { R"({"version": 3, "blocks": []})", "unsupported patch version", 1, {} },
        { R"({"version": "2", "blocks": []})", "unsupported patch version", 1, {} },
        { R"({"version": true, "blocks": []})", "unsupported patch version", 1, {} },
        { R"({"version": 2, "blocks": []})", "", 1, {} },
        { R"({"version": 2.0, "blocks": []})", "", 1, {} },
        { R"({"blocks": []})", "", 1, {} },
        { R"({"seed": "abc", "blocks": []})", "", 1, { seedWarning } },
        { R"({"seed": true, "blocks": []})", "", 1, { seedWarning } },
        { R"({"seed": null, "blocks": []})", "", 1, { seedWarning } },
        { R"({"seed": 7.9, "blocks": []})", "", 7, {} },
        { R"({"seed": 0, "blocks": []})", "", 0, {} },
        { R"({"seed": 18446744073709551615, "blocks": []})", "", UINT64_MAX, {} },
        { R"({"seed": 9007199254740993, "blocks": []})", "", 9007199254740993ull, {} },
        // Negative integers keep their 64-bit pattern; negative floats follow the same rule.
        { R"({"seed": -1, "blocks": []})", "", UINT64_MAX, {} },
        { R"({"seed": -1.0, "blocks": []})", "", UINT64_MAX, {} },
        { R"({"seed": -2.7, "blocks": []})", "", UINT64_MAX - 1, {} },
        { R"({"seed": -0.5, "blocks": []})", "", 0, {} },
        // Out of range saturates.
        { R"({"seed": 1e30, "blocks": []})", "", UINT64_MAX, {} },
        { R"({"seed": -1e30, "blocks": []})", "", 0x8000000000000000ull, {} },
        { R"({"blocks": [{"id": "a", "type": "fx.nope"}]})", "unknown block type \"fx.nope\"", 1, {} },
        { R"({"blocks": [{"id": "a", "type": "Source.tone"}]})", "unknown block type \"Source.tone\"", 1, {} },
        { R"({"blocks": [{"id": "a", "type": 5}]})", "unknown block type 5", 1, {} },
        { R"({"blocks": [{"id": "a", "type": "source.tone"}, {"id": "a", "type": "fx.lfo"}]})",
          "duplicate block id a", 1, {} },
        { R"({"blocks": [{"id": "a"}]})", "block needs id and type", 1, {} },
        { R"({"blocks": [{"type": "source.tone"}]})", "block needs id and type", 1, {} },
        { R"({"blocks": [{"id": "ok", "type": "source.tone"}, 7]})", "block needs id and type", 1, {} },
        { R"({"blocks": [{"id": "t1", "type": "source.tone", "params": {"wave": 1}}]})", "", 1,
          { "unknown param wave on t1" } },
        { R"({"seed": [], "blocks": [{"id": "t1", "type": "source.tone", "params": {"wave": 1, "target": "t1:fine"}},
                                     {"id": "v", "type": "power.void", "params": {"gain": 1}}]})",
          "", 1, { seedWarning, "unknown param target on t1", "unknown param wave on t1", "unknown param gain on v" } },
        // An error inside a stage fails the whole load with the stage's text.
        { R"({"blocks": [{"id": "s", "type": "source.stage"}],
              "macros": [{"block": "s", "blocks": [{"id": "x", "type": "fx.nope"}]}]})",
          "unknown block type \"fx.nope\"", 1, {} },
        { R"({"blocks": [{"id": "s", "type": "source.stage"}],
              "macros": [{"block": "s", "blocks": [{"id": "x", "type": "fx.lfo"}, {"id": "x", "type": "fx.lfo"}]}]})",
          "duplicate block id x", 1, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        const Parsed p = parseText(c.document);
        // A load fails exactly when it has an error text, so the empty string stands for success
        // on both sides.
        EXPECT_EQ(p.ok, std::string(c.error).empty());
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.loaded.seed, c.seed);
        if (p.ok)
        {
            EXPECT_EQ(p.loaded.warnings, c.warnings);
        }
        else
        {
            // A failed load leaves nothing half-built behind.
            EXPECT_TRUE(p.loaded.commands.empty());
            EXPECT_TRUE(p.loaded.ids.empty());
            EXPECT_TRUE(p.loaded.stages.empty());
            EXPECT_EQ(p.loaded.nextId, 1);
        }
    }
}

TEST(PatchLoader, SeedsThatAreNotFiniteConvertByTheSameSaturatingRule)
{
    // JSON text cannot hold these, but a document built in code can.
    const struct
    {
        double seed;
        uint64_t expected;
    } cases[] = {
        { std::nan(""), 0 },
        { HUGE_VAL, UINT64_MAX },
        { -HUGE_VAL, 0x8000000000000000ull },
    };
    // The infinities end where 1e30 and -1e30 do: the positive one at the largest unsigned value,
    // the negative one at the bit pattern of the smallest signed 64-bit integer. NaN has no
    // nearest value and gives 0. None of them counts as a wrong type, so there is no warning.
    for (const auto& c : cases)
    {
        json document = { { "blocks", json::array() } };
        document["seed"] = c.seed;
        const Parsed p = parse(document);
        ASSERT_TRUE(p.ok) << c.seed;
        EXPECT_EQ(p.loaded.seed, c.expected) << c.seed;
        EXPECT_TRUE(p.loaded.warnings.empty()) << c.seed;
    }
}

TEST(PatchLoader, TempoIsTheFirstCommandOnlyWhenItIsANumber)
{
    const Parsed withTempo = parseText(R"({"tempo": 100, "blocks": [{"id": "t", "type": "source.tone"}]})");
    ASSERT_TRUE(withTempo.ok);
    expectCommands(withTempo.loaded.commands, { tempo(100), addBlock(1, "source.tone", 0, 0) });

    // A tempo of another type is passed over without a warning, unlike a seed, which is reported.
    // Each entry is a piece of JSON text that is pasted into the document, hence the inner quotes
    // of the first.
    for (const char* other : { R"("fast")", "true", "null", "[]" })
    {
        const Parsed p = parseText(std::string(R"({"blocks": [], "tempo": )") + other + "}");
        ASSERT_TRUE(p.ok) << other;
        EXPECT_TRUE(p.loaded.commands.empty()) << other;
        EXPECT_TRUE(p.loaded.warnings.empty()) << other;
    }
}

TEST(PatchLoader, CommandOrderIsBlocksThenLfoTargetsThenRelinks)
{
    // Of the seven connection entries only the first and the last name two known blocks. The
    // others have an unknown key, one or three elements, or no text keys, and are dropped without
    // a warning. A known parameter whose value is not a number, such as rate, is skipped silently
    // as well, while an unknown key is reported.
    const Parsed p = parseText(R"({
        "tempo": 100,
        "connectionOrder": [["t1", "lfo"], ["t1", "nope"], ["t1"], ["t1", "lfo", "t1"], 5, [1, 2], ["lfo", "t1"]],
        "blocks": [
            {"id": "t1", "type": "source.tone", "x": 1.5, "y": -2,
             "params": {"waveform": 2, "transpose": 3, "fine": 0.25, "track": "x", "wave": 1}},
            {"id": "lfo", "type": "fx.lfo", "x": 3,
             "params": {"target": "t1:fine", "targetBlock": 9, "targetParam": 9, "depth": true, "sync": false,
                        "rate": null}}
        ]})");
    ASSERT_TRUE(p.ok) << p.error;
    // Parameters follow their block in key order. The two target commands wait until the blocks
    // are through, since a target needs the id of its block. They come from the text "t1:fine",
    // which wins over the 9s given directly: t1 has id 1, and fine is parameter 2 of a tone.
    // Relinks come last, when both ends of each pair exist.
    expectCommands(p.loaded.commands, {
        tempo(100),
        addBlock(1, "source.tone", 1.5, -2),
        setParam(1, "source.tone", "fine", 0.25),
        setParam(1, "source.tone", "transpose", 3),
        setParam(1, "source.tone", "waveform", 2),
        addBlock(2, "fx.lfo", 3, 0),
        setParam(2, "fx.lfo", "depth", 1),
        setParam(2, "fx.lfo", "sync", 0),
        setParam(2, "fx.lfo", "targetBlock", 1),
        setParam(2, "fx.lfo", "targetParam", 2),
        relink(1, 2),
        relink(2, 1),
    });
    // Blocks are numbered from 1 in document order. The map sorts by key, so the LFO stands first
    // although its id is 2.
    EXPECT_EQ(p.loaded.ids, (std::map<std::string, int32_t>{ { "lfo", 2 }, { "t1", 1 } }));
    EXPECT_EQ(p.loaded.nextId, 3);
    // Targets are kept in this list only until they are resolved, so nothing may be left in it
    // after a load.
    EXPECT_TRUE(p.loaded.lfoTargets.empty());
    EXPECT_EQ(p.loaded.warnings, (std::vector<std::string>{ "unknown param track on t1", "unknown param wave on t1" }));
}

TEST(PatchLoader, LfoTargetsThatNameNothingAreSkipped)
{
    const char* targets[] = {
        R"("t1")",          // no colon
        R"("t9:fine")",     // no such block
        R"("t1:nope")",     // no such parameter
        R"("t1:")",         // empty parameter
        R"(":fine")",       // empty block key
        R"(3)",             // not a text
        R"("st:gain")",     // a block of the other level
    };
    // The LFO sits inside the stage, and its target is looked up among the blocks of that level
    // only. In each case the LFO itself is still added, and neither a target command nor a warning
    // appears.
    for (const char* target : targets)
    {
        SCOPED_TRACE(target);
        const Parsed p = parseText(std::string(R"({"blocks": [{"id": "t1", "type": "source.tone"},
                                                             {"id": "st", "type": "source.stage"}],
            "macros": [{"block": "st", "blocks": [{"id": "l", "type": "fx.lfo", "params": {"target": )")
            + target + "}}]}]}");
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.loaded.stages.size(), 1u);
        expectCommands(p.loaded.stages[0].patch->commands, { addBlock(1, "fx.lfo", 0, 0) });
        EXPECT_TRUE(p.loaded.stages[0].patch->warnings.empty());
    }

    // A target key that holds a colon itself is split at its first colon.
    const Parsed colon = parseText(R"({"blocks": [{"id": "a", "type": "fx.lfo", "params": {"target": "b:fine:x"}},
                                                 {"id": "b", "type": "source.tone"}]})");
    ASSERT_TRUE(colon.ok);
    // Splitting at the first colon leaves "fine:x" as the parameter, which a tone does not have,
    // so only the two AddBlock commands remain.
    EXPECT_EQ(colon.loaded.commands.size(), 2u);

    // An LFO may target a block that comes after it in the document.
    const Parsed later = parseText(R"({"blocks": [{"id": "a", "type": "fx.lfo", "params": {"target": "b:fine"}},
                                                 {"id": "b", "type": "source.tone"}]})");
    ASSERT_TRUE(later.ok);
    expectCommands(later.loaded.commands, {
        addBlock(1, "fx.lfo", 0, 0),
        addBlock(2, "source.tone", 0, 0),
        setParam(1, "fx.lfo", "targetBlock", 2),
        setParam(1, "fx.lfo", "targetParam", 2),
    });
}

TEST(PatchLoader, StagesLoadAsTheirOwnLevels)
{
    const Parsed p = parseText(R"({
        "seed": 5, "tempo": 90,
        "blocks": [{"id": "a", "type": "source.tone"}, {"id": "st", "type": "source.stage"},
                   {"id": "tone", "type": "source.tone"}, {"id": "st2", "type": "source.stage"}],
        "macros": [
            {"block": "nope", "blocks": [{"id": "z", "type": "source.tone"}]},
            {"block": "st2", "blocks": {}},
            {"block": "st", "blocks": [{"id": "in", "type": "input.stage-in", "x": 1},
                                       {"id": "a", "type": "source.tone", "params": {"wave": 0}}],
             "connectionOrder": [["in", "a"], ["tone", "a"]], "seed": 9, "tempo": 60, "version": 7,
             "macros": [{"block": "a", "blocks": [{"id": "q", "type": "source.tone"}]}]},
            {"block": "st", "blocks": [{"id": "other", "type": "source.noise"}]},
            {"block": "tone", "blocks": []},
            "junk", {"block": 4, "blocks": []}
        ]})");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.loaded.seed, 5u);
    EXPECT_TRUE(p.loaded.warnings.empty());
    // The entries for st and tone survive. The others name no block, give something other than an
    // array as blocks, repeat a block that is already taken, or are not proper entries at all.
    ASSERT_EQ(p.loaded.stages.size(), 2u);

    // Only the first entry for a stage block is taken; ids restart at 1 inside it, and the stage
    // has no version, seed, tempo or stages of its own.
    EXPECT_EQ(p.loaded.stages[0].block, 2);
    const Loaded& stage = *p.loaded.stages[0].patch;
    EXPECT_EQ(stage.seed, 1u);
    EXPECT_EQ(stage.ids, (std::map<std::string, int32_t>{ { "a", 2 }, { "in", 1 } }));
    // Only the pair of "in" and "a" gives a relink. The second pair names tone, which belongs to
    // the outer level and is unknown here.
    expectCommands(stage.commands, {
        addBlock(1, "input.stage-in", 1, 0),
        addBlock(2, "source.tone", 0, 0),
        relink(1, 2),
    });
    EXPECT_TRUE(stage.stages.empty());
    // A stage keeps its warnings to itself, which is why the outer list is empty although the
    // stage has one.
    EXPECT_EQ(stage.warnings, (std::vector<std::string>{ "unknown param wave on a" }));

    // The loader does not check the stage block's type: that is left to the inner-engine builder.
    EXPECT_EQ(p.loaded.stages[1].block, 3);
    EXPECT_TRUE(p.loaded.stages[1].patch->commands.empty());
}

TEST(PatchLoader, ParamValuesAndCoordinates)
{
    struct Case
    {
        const char* value;
        bool gives;
        double number;
    };
    // Booleans become 1 and 0, and numbers come back as doubles, so the largest unsigned integer
    // is rounded to 2^64. Text is not converted, even when it spells a number.
    const Case cases[] = {
        { "true", true, 1 }, { "false", true, 0 }, { "3", true, 3 }, { "-3", true, -3 },
        { "2.5", true, 2.5 }, { "18446744073709551615", true, 18446744073709551615.0 },
        { R"("1")", false, 0 }, { "null", false, 0 }, { "[1]", false, 0 }, { R"({"v": 1})", false, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const auto v = veskmurl::patch::jsonParamValue(json::parse(c.value));
        // Asserted because the value is read just below, which would be undefined for an empty
        // optional.
        ASSERT_EQ(v.has_value(), c.gives);
        if (v)
        {
            EXPECT_EQ(*v, c.number);
        }
    }

    // Positions that are not numbers count as 0 (documents that skipped the sanitiser).
    const Parsed p = parseText(R"({"blocks": [{"id": "a", "type": "source.tone", "x": "4", "y": true, "params": []},
                                             {"id": "b", "type": "source.tone", "x": -0.5, "y": 1e3}]})");
    ASSERT_TRUE(p.ok);
    // Coordinates are stricter than parameters: y is true here and counts as 0, not as 1. The
    // params of "a" are an array instead of an object and give no commands.
    expectCommands(p.loaded.commands, { addBlock(1, "source.tone", 0, 0), addBlock(2, "source.tone", -0.5, 1000) });
}

// parseBlock adds to a level that already holds blocks, so ids go on from nextId. The sample time
// is put on the AddBlock command and on the parameters of the same block alike.
TEST(PatchLoader, ParseBlockAppendsToTheLevelWithItsSampleTime)
{
    Loaded level;
    std::string error;
    ASSERT_TRUE(veskmurl::patch::parseBlock(
        json::parse(R"({"id": "n", "type": "source.noise", "params": {"waveform": 1}})"), level, 480, error));
    ASSERT_TRUE(veskmurl::patch::parseBlock(json::parse(R"({"id": 12, "type": "power.void"})"), level, -1, error));
    Command add = addBlock(1, "source.noise", 0, 0);
    add.atSample = 480;
    Command set = setParam(1, "source.noise", "waveform", 1);
    set.atSample = 480;
    // The second block was given the time -1, which equals the default of a Command, so its
    // expected command needs no change.
    expectCommands(level.commands, { add, set, addBlock(2, "power.void", 0, 0) });
    // A numeric id in the document turns into a text key: 12 is stored as "12".
    EXPECT_EQ(level.ids, (std::map<std::string, int32_t>{ { "12", 2 }, { "n", 1 } }));

    EXPECT_FALSE(veskmurl::patch::parseBlock(json::parse(R"({"id": "n", "type": "power.void"})"), level, -1, error));
    EXPECT_EQ(error, "duplicate block id n");
    // The refused block uses up no id, so nextId stays at 3 after two blocks.
    EXPECT_EQ(level.nextId, 3);
}

TEST(PatchLoader, ParamsGoInByteWiseKeyOrder)
{
    // Upper case sorts before lower case: "Q" comes before "frequency".
    const Parsed p = parseText(R"({"blocks": [{"id": "f", "type": "fx.filter",
        "params": {"type": 2, "gain": -3, "frequency": 880, "Q": 4}}]})");
    ASSERT_TRUE(p.ok);
    expectCommands(p.loaded.commands, {
        addBlock(1, "fx.filter", 0, 0),
        setParam(1, "fx.filter", "Q", 4),
        setParam(1, "fx.filter", "frequency", 880),
        setParam(1, "fx.filter", "gain", -3),
        setParam(1, "fx.filter", "type", 2),
    });
}

TEST(PatchKeys, SampleKeysSplitAtTheFirstSlash)
{
    struct Case
    {
        const char* key;
        bool inStage;
        const char* stage;
        const char* block;
    };
    // inStage is needed beside the stage name: "/x" has a slash with nothing before it, so its
    // stage is empty but it is still a stage key. Joining the parts does not bring that slash
    // back, because makeSampleKey leaves it out for an empty stage.
    const Case cases[] = {
        { "b7/b2", true, "b7", "b2" }, { "b2", false, "", "b2" }, { "a/b/c", true, "a", "b/c" },
        { "/x", true, "", "x" }, { "x/", true, "x", "" }, { "", false, "", "" },
    };
    for (const Case& c : cases)
    {
        const auto parts = veskmurl::patch::splitSampleKey(c.key);
        EXPECT_EQ(parts.inStage, c.inStage) << c.key;
        EXPECT_EQ(parts.stage, c.stage) << c.key;
        EXPECT_EQ(parts.block, c.block) << c.key;
    }
    EXPECT_EQ(veskmurl::patch::makeSampleKey("b7", "b2"), "b7/b2");
    EXPECT_EQ(veskmurl::patch::makeSampleKey("", "b2"), "b2");
    EXPECT_EQ(veskmurl::patch::defaultBlockKey(12), "b12");
    // 3,000,000,000 is above the largest signed 32-bit value of 2,147,483,647, so the number must
    // be handled as unsigned to avoid a minus sign in the key.
    EXPECT_EQ(veskmurl::patch::defaultBlockKey(3000000000u), "b3000000000");
}

TEST(PatchDocuments, BuiltInDocumentsHoldTheirContent)
{
    // Both sides are parsed before they are compared, so the layout and key order of the file do
    // not matter, only its values.
    const json start = json::parse(readSourceFile("web/patches/plugin-start.patch.json"));
    EXPECT_EQ(start, json::parse(R"({"format": "veskmurl.patch", "version": 2, "seed": 1, "blocks": []})"));

    const json fx = json::parse(readSourceFile("web/patches/fx.patch.json"));
    EXPECT_EQ(fx, json::parse(R"({"format": "veskmurl.patch", "version": 2, "seed": 1,
        "blocks": [{"id": "in", "type": "source.audio-in", "x": 0, "y": 0}]})"));
    const Parsed fxLoaded = parse(fx);
    ASSERT_TRUE(fxLoaded.ok);
    expectCommands(fxLoaded.loaded.commands, { addBlock(1, "source.audio-in", 0, 0) });

    const json demo = json::parse(readSourceFile("web/patches/04-rotating-sequencer.veskmurl"));
    json expected = json::parse(R"({
        "format": "veskmurl.patch", "version": 2, "meta": {"title": "Rotating Sequencer"}, "seed": 3, "tempo": 100,
        "view": {"x": 0, "y": 0, "zoom": 0.75}, "connectionOrder": [["laser", "power"]],
        "blocks": [
            {"id": "laser", "type": "power.laser", "x": 0, "y": 0,
             "params": {"angle": -90, "range": 300, "sync": true, "turnBeats": 4}},
            {"id": "power", "type": "power.power", "x": 2, "y": -1, "params": {}}
        ]})");
    // The tones stand in a ring around the laser at the origin. Those on the axes are 11 units
    // away and the others about 11.3, the root of 8 * 8 + 8 * 8.
    const struct { double x, y, transpose; } tones[] = {
        { 0, -11, 0 }, { 8, -8, 3 }, { 11, 0, 5 }, { 8, 8, 7 }, { 0, 11, 10 }, { -8, 8, 12 }, { -11, 0, 15 }, { -8, -8, 10 },
    };
    for (int i = 0; i < 8; ++i)
        expected["blocks"].push_back({ { "id", "t" + std::to_string(i + 1) }, { "type", "source.tone" },
                                       { "x", tones[i].x }, { "y", tones[i].y },
                                       { "params", { { "waveform", 2 }, { "transpose", tones[i].transpose } } } });
    EXPECT_EQ(demo, expected);
    // The document has nothing for the sanitiser to remove, so it has to come back unchanged.
    EXPECT_EQ(demo, veskmurl::plugin::sanitizePatch(demo));

    const Parsed p = parse(demo);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.loaded.seed, 3u);
    EXPECT_TRUE(p.loaded.warnings.empty());
    std::vector<Command> commands = {
        tempo(100),
        addBlock(1, "power.laser", 0, 0),
        setParam(1, "power.laser", "angle", -90),
        setParam(1, "power.laser", "range", 300),
        setParam(1, "power.laser", "sync", 1),
        setParam(1, "power.laser", "turnBeats", 4),
        addBlock(2, "power.power", 2, -1),
    };
    // The laser and the power have ids 1 and 2, so the tones run from 3 to 10. Transpose comes
    // before waveform because of the key order, although the document lists waveform first.
    for (int i = 0; i < 8; ++i)
    {
        commands.push_back(addBlock(3 + i, "source.tone", tones[i].x, tones[i].y));
        commands.push_back(setParam(3 + i, "source.tone", "transpose", tones[i].transpose));
        commands.push_back(setParam(3 + i, "source.tone", "waveform", 2));
    }
    commands.push_back(relink(1, 2));
    expectCommands(p.loaded.commands, commands);
}

TEST(PatchSanitizer, RemovesWrongTypesWithoutRepairing)
{
    // A document that is not an object cannot be cut down to a valid one, so the result is null
    // instead of an empty object.
    EXPECT_TRUE(veskmurl::plugin::sanitizePatch(json::parse("[]")).is_null());
    EXPECT_TRUE(veskmurl::plugin::sanitizePatch(json::parse(R"("text")")).is_null());
    EXPECT_TRUE(veskmurl::plugin::sanitizePatch(json()).is_null());

    struct Case
    {
        const char* in;
        const char* out;
    };
    // A value of the wrong type is taken out, not converted: x given as "1" goes while y stays. A
    // block without a text id and a text type goes as a whole. The parameter fine keeps its text
    // "0.5", because only certain keys are checked here and the loader ignores such values later.
    // A macro with bad blocks loses just that key, but one without a text block key is dropped. In
    // refs a numeric id stays and a text one goes.
    const Case cases[] = {
        { R"({})", R"({})" },
        // Unknown and unchecked top-level keys stay as they are.
        { R"({"format": 3, "seed": "abc", "tempo": "fast", "meta": 1, "labels": 2, "zzz": [1]})",
          R"({"format": 3, "seed": "abc", "tempo": "fast", "meta": 1, "labels": 2, "zzz": [1]})" },
        { R"({"blocks": {}, "macros": "m", "automation": 1, "refs": [], "plugin": []})", R"({})" },
        { R"({"blocks": [{"id": 1, "type": "source.tone"}, {"id": "a"}, {"type": "t"}, 5, null,
                         {"id": "b", "type": "source.tone", "x": "1", "y": 2, "params": {"track": 4, "trackName": "n",
                          "user": null, "permalink": "p", "fine": "0.5"}},
                         {"id": "c", "type": true},
                         {"id": "d", "type": "fx.lfo", "x": false, "params": []}]})",
          R"({"blocks": [{"id": "b", "type": "source.tone", "y": 2, "params": {"trackName": "n", "permalink": "p",
                          "fine": "0.5"}},
                         {"id": "d", "type": "fx.lfo"}]})" },
        { R"({"refs": {"r1": {"provider": 1, "name": "n", "path": ["p"], "preview": "v", "id": "7", "extra": 1},
                       "r2": "text", "r3": {"id": 4.5}}})",
          R"({"refs": {"r1": {"name": "n", "preview": "v", "extra": 1}, "r3": {"id": 4.5}}})" },
        { R"({"macros": [{"block": "s", "blocks": [{"id": "a", "type": "source.tone", "x": null}, {"id": 2}],
                          "view": 1},
                         {"blocks": []}, {"block": 3}, "m",
                         {"block": "t", "blocks": "none"}]})",
          R"({"macros": [{"block": "s", "blocks": [{"id": "a", "type": "source.tone"}], "view": 1},
                         {"block": "t"}]})" },
        { R"({"automation": [{"slot": "1", "block": "b1", "param": 2, "cc": "x"}, 3, {"slot": 2}]})",
          R"({"automation": [{"block": "b1", "cc": "x"}, {"slot": 2}]})" },
        { R"({"plugin": {"murl": {}, "powerMode": true, "other": 1}})", R"({"plugin": {"other": 1}})" },
        { R"({"plugin": {"murl": [0.5, "x"], "powerMode": 2}})", R"({"plugin": {"murl": [0.5, "x"], "powerMode": 2}})" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(veskmurl::plugin::sanitizePatch(json::parse(c.in)), json::parse(c.out));
    }
}

namespace {

// A level of `pairs` tone + volume pairs, 20 grid units apart so that only the two blocks of a pair
// connect, every block with parameters, and the connection order naming the pairs last to first.
json pairedLevel(int pairs)
{
    json level = json::object();
    // This value starts as null and turns into an array at the first push_back, so a level with no
    // pairs would keep null here.
    json& blocks = level["blocks"];
    for (int i = 0; i < pairs; ++i)
    {
        // The values change from pair to pair: waveform runs over 0..3, transpose over -24..24 and
        // fine over 0..0.9. A command that is lost or lands on the wrong block therefore shows in
        // most places. Each pair makes two AddBlock, four SetParam and one Relink command, seven
        // in all.
        blocks.push_back({ { "id", "t" + std::to_string(i) }, { "type", "source.tone" }, { "x", i * 20.0 }, { "y", 0.0 },
                           { "params", { { "waveform", i % 4 }, { "transpose", i % 49 - 24 }, { "fine", (i % 10) / 10.0 } } } });
        blocks.push_back({ { "id", "v" + std::to_string(i) }, { "type", "fx.volume" }, { "x", i * 20.0 + 1.0 }, { "y", -0.5 },
                           { "params", { { "gain", i % 20 - 10 } } } });
    }
    json& order = level["connectionOrder"];
    for (int i = pairs - 1; i >= 0; --i)
        order.push_back({ "t" + std::to_string(i), "v" + std::to_string(i) });
    return level;
}

// Every block, parameter and relink of pairedLevel(pairs), numbered from `firstId`, is in `engine`.
void expectPairedLevel(const veskmurl::dsp::Engine& engine, int pairs, int32_t firstId)
{
    using veskmurl::dsp::findParamIndex;
    const int tone = veskmurl::dsp::lookupBlockType("source.tone");
    const int volume = veskmurl::dsp::lookupBlockType("fx.volume");
    for (int i = 0; i < pairs; ++i)
    {
        SCOPED_TRACE("pair " + std::to_string(i));
        // Ids alternate between tone and volume, so pair i has firstId + 2 * i and the id after
        // it. With firstId 1, pair 3 has ids 7 and 8.
        const int toneSlot = engine.findSlot(firstId + 2 * i);
        const int volumeSlot = engine.findSlot(firstId + 2 * i + 1);
        // Both slots index the node array below, so a missing block has to end the check here.
        ASSERT_GE(toneSlot, 0);
        ASSERT_GE(volumeSlot, 0);
        const auto& t = engine.nodes[toneSlot];
        const auto& v = engine.nodes[volumeSlot];
        EXPECT_EQ(t.type, tone);
        EXPECT_EQ(t.x, i * 20.0);
        EXPECT_EQ(t.params[findParamIndex(tone, "waveform")], i % 4);
        EXPECT_EQ(t.params[findParamIndex(tone, "transpose")], i % 49 - 24);
        EXPECT_EQ(t.params[findParamIndex(tone, "fine")], (i % 10) / 10.0);
        EXPECT_EQ(v.type, volume);
        EXPECT_EQ(v.x, i * 20.0 + 1.0);
        EXPECT_EQ(v.y, -0.5);
        EXPECT_EQ(v.params[findParamIndex(volume, "gain")], i % 20 - 10);
        // The pairs connected in document order (stamps 1..pairs); the relinks, last pair first,
        // restamped each of them after all of those.
        EXPECT_EQ(engine.graph.stamp(toneSlot, volumeSlot), static_cast<uint32_t>(pairs + (pairs - i)));
    }
    // Blocks numbered below firstId are counted as present too: with a firstId of 1 the engine
    // must hold the pairs and nothing else.
    EXPECT_EQ(engine.activeCount, 2 * pairs + firstId - 1);
}

// The settings are those of an outer engine: inner is left at its default and no parent is given.
// Callers check the returned pointer before they use it.
std::unique_ptr<veskmurl::dsp::Engine> topEngine(uint64_t seed)
{
    veskmurl::dsp::EngineConfig config;
    config.sampleRate = 48000;
    config.seed = seed;
    config.masterCompressor = true;
    config.microphoneFollowsInput = true;
    return veskmurl::dsp::Engine::create(config);
}

} // namespace

TEST(PatchBuild, EveryCommandOfALargePatchArrives)
{
    constexpr int kPairs = 220; // 1,540 commands: the ring holds 1,024
    const Parsed p = parse(pairedLevel(kPairs));
    ASSERT_TRUE(p.ok) << p.error;
    // Guards the point of the test: with 1,024 commands or fewer, everything would fit into the
    // ring at once.
    ASSERT_GT(p.loaded.commands.size(), 1024u);

    auto top = topEngine(p.loaded.seed);
    ASSERT_TRUE(top);
    // The ring cannot hold this many commands together, so part of them has to be applied while
    // the push is still going on. drainCommands then applies those that are left, and the world is
    // complete only after it.
    EXPECT_TRUE(veskmurl::patch::pushCommands(*top, p.loaded.commands));
    top->drainCommands();
    expectPairedLevel(*top, kPairs, 1);
}

TEST(PatchBuild, StagesGetInnerEnginesWithEveryCommand)
{
    constexpr int kPairs = 200;
    // The three blocks are 40 units apart, so they do not connect and the stages stay independent
    // of each other.
    json document = json::parse(R"({"seed": 11, "blocks": [
        {"id": "st", "type": "source.stage", "x": 0, "y": 0},
        {"id": "tone", "type": "source.tone", "x": 40, "y": 0},
        {"id": "st2", "type": "source.stage", "x": 80, "y": 0}]})");
    json big = pairedLevel(kPairs);
    big["block"] = "st";
    json small = pairedLevel(1);
    small["block"] = "st2";
    json notAStage = pairedLevel(1);
    // The loader accepts an entry for a block that is not a stage, so this one reaches the
    // builder, which has to be the one to leave it out.
    notAStage["block"] = "tone";
    document["macros"] = { big, notAStage, small };

    const Parsed p = parse(document);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.loaded.stages.size(), 3u);
    ASSERT_GT(p.loaded.stages[0].patch->commands.size(), 1024u);

    auto top = topEngine(p.loaded.seed);
    ASSERT_TRUE(top);
    ASSERT_TRUE(veskmurl::patch::pushCommands(*top, p.loaded.commands));
    // The builder drains the top engine itself so that the stage blocks exist.
    auto inner = veskmurl::patch::buildInnerEngines(*top, p.loaded, 48000);
    EXPECT_EQ(top->activeCount, 3);

    // The tone cannot take an inner engine, so only the two stages have one.
    ASSERT_EQ(inner.size(), 2u);
    // The map is keyed by the id of the stage block in the outer engine: st was the first block of
    // the document and st2 the third.
    ASSERT_EQ(inner.count(1), 1u);
    ASSERT_EQ(inner.count(3), 1u);
    EXPECT_EQ(top->findInner(1), inner[1].get());
    EXPECT_EQ(top->findInner(3), inner[3].get());
    for (const auto& [stage, engine] : inner)
    {
        EXPECT_TRUE(engine->isInner) << stage;
        // The seed is that of the outer document. The stage's own Loaded has the default of 1 and
        // does not count.
        EXPECT_EQ(engine->seed, 11u) << stage;
    }
    // The last commands of each inner engine may still be waiting in its ring, so both are drained
    // before their blocks are looked up.
    inner[1]->drainCommands();
    inner[3]->drainCommands();
    expectPairedLevel(*inner[1], kPairs, 1);
    expectPairedLevel(*inner[3], 1, 1);
}

TEST(PatchBuild, StagesThatCannotTakeAnInnerEngineAreDropped)
{
    // Nine stages: the engine has stage slots for eight, so the ninth block gets no inner engine.
    json document = { { "blocks", json::array() }, { "macros", json::array() } };
    for (int i = 0; i < 9; ++i)
    {
        const std::string key = "s" + std::to_string(i);
        document["blocks"].push_back({ { "id", key }, { "type", "source.stage" }, { "x", i * 20.0 }, { "y", 0.0 } });
        // The extra pair of braces around the block makes blocks an array with one object. Without
        // it, it would be the object itself and the loader would pass the entry over.
        document["macros"].push_back({ { "block", key }, { "blocks", { { { "id", "t" }, { "type", "source.tone" } } } } });
    }
    const Parsed p = parse(document);
    ASSERT_TRUE(p.ok) << p.error;
    // The loader sets no limit and hands on nine stages, so it is the builder that has to stop at
    // eight.
    ASSERT_EQ(p.loaded.stages.size(), 9u);

    auto top = topEngine(p.loaded.seed);
    ASSERT_TRUE(top);
    ASSERT_TRUE(veskmurl::patch::pushCommands(*top, p.loaded.commands));
    const auto inner = veskmurl::patch::buildInnerEngines(*top, p.loaded, 48000);
    ASSERT_EQ(inner.size(), 8u);
    for (int32_t id = 1; id <= 8; ++id)
    {
        ASSERT_EQ(inner.count(id), 1u) << id;
        EXPECT_EQ(top->findInner(id), inner.at(id).get()) << id;
    }
    EXPECT_EQ(inner.count(9), 0u);
    EXPECT_EQ(top->findInner(9), nullptr);

    // An inner engine cannot hold stages of its own.
    veskmurl::dsp::EngineConfig config;
    config.sampleRate = 48000;
    config.inner = true;
    // The nested engine refers to top as its parent. It is declared later and so destroyed first,
    // while the parent still exists.
    config.parent = top.get();
    auto nested = veskmurl::dsp::Engine::create(config);
    ASSERT_TRUE(nested);
    ASSERT_TRUE(veskmurl::patch::pushCommands(*nested, p.loaded.commands));
    // Counting starts after the nested engine is created and filled, so only the builder's own
    // memory is measured. The bound of 2^20 bytes leaves room for small bookkeeping but not for
    // building an engine.
    veskmurl::test::AllocationCounter counter;
    EXPECT_TRUE(veskmurl::patch::buildInnerEngines(*nested, p.loaded, 48000).empty());
    EXPECT_LT(counter.bytes(), std::size_t { 1 } << 20) << "no engine is built only to be refused";
}

TEST(PatchBuild, DemoDocumentBuildsItsWorld)
{
    const Parsed p = parse(json::parse(readSourceFile("web/patches/04-rotating-sequencer.veskmurl")));
    ASSERT_TRUE(p.ok) << p.error;
    auto top = topEngine(p.loaded.seed);
    ASSERT_TRUE(top);
    ASSERT_TRUE(veskmurl::patch::pushCommands(*top, p.loaded.commands));
    top->drainCommands();
    // The laser, the power and the eight tones.
    EXPECT_EQ(top->activeCount, 10);
    EXPECT_EQ(top->seed, 3u);
    EXPECT_EQ(top->tempo, 100.0);
    const int laser = top->findSlot(p.loaded.ids.at("laser"));
    const int power = top->findSlot(p.loaded.ids.at("power"));
    ASSERT_GE(laser, 0);
    ASSERT_GE(power, 0);
    // Connected when the power was added (stamp 1), then restamped by the connection order.
    EXPECT_EQ(top->graph.stamp(laser, power), 2u);
    // A counter of 2 shows that nothing else was connected: one stamp for the link between laser
    // and power, one for the relink, and none for the tones, which stand too far away.
    EXPECT_EQ(top->graph.stampCounter, 2u);
}

TEST(PatchBuild, DemoDocumentPlaysItsSequence)
{
    const Parsed p = parse(json::parse(readSourceFile("web/patches/04-rotating-sequencer.veskmurl")));
    ASSERT_TRUE(p.ok) << p.error;
    auto top = topEngine(p.loaded.seed);
    ASSERT_TRUE(top);
    ASSERT_TRUE(veskmurl::patch::pushCommands(*top, p.loaded.commands));
    const int32_t laser = p.loaded.ids.at("laser");
    // The tones follow each other in the document, so their ids do too, and the first one is
    // enough to name the other seven.
    const int32_t firstTone = p.loaded.ids.at("t1");

    // At 100 beats a minute the powered laser turns once in four beats (2.4 s), its beam passing
    // over the eight tones in turn: each is hit by the laser and gates on, t1 to t8 in order.
    constexpr int kRate = 48000, kFrames = kRate * 3, kCall = 480;
    std::vector<float> left(kCall), right(kCall);
    float peak = 0.0f;
    std::vector<int32_t> hitByLaser, gatedOn;
    for (int done = 0; done < kFrames; done += kCall)
    {
        // The commands were pushed but not drained, so the first call of process also has to build
        // the world. No input is given, as the patch makes its own sound.
        top->process(nullptr, nullptr, left.data(), right.data(), kCall);
        for (int i = 0; i < kCall; ++i)
            peak = std::max({ peak, std::fabs(left[i]), std::fabs(right[i]) });
        for (int i = 0; i < top->eventCount; ++i)
        {
            const veskmurl::dsp::EngineEvent& e = top->events[i];
            // Hits carry the block that caused them in other, so those that do not come from the
            // laser are left out.
            if (e.type == veskmurl::dsp::EventType::Hit && e.other == laser)
                hitByLaser.push_back(e.block);
            if (e.type == veskmurl::dsp::EventType::GateOn)
                gatedOn.push_back(e.block);
        }
        // The events have been read, so the count goes back to 0 and the next call's events are
        // not collected together with these.
        top->eventCount = 0;
    }
    EXPECT_GT(peak, 0.01f);
    std::vector<int32_t> tones;
    for (int i = 0; i < 8; ++i)
        tones.push_back(firstTone + i);
    // The comparison below takes the first eight entries, which must exist. There may be more,
    // because the second turn reaches the first tones again before the three seconds are over.
    ASSERT_GE(hitByLaser.size(), tones.size());
    ASSERT_GE(gatedOn.size(), tones.size());
    EXPECT_EQ(std::vector<int32_t>(hitByLaser.begin(), hitByLaser.begin() + 8), tones);
    EXPECT_EQ(std::vector<int32_t>(gatedOn.begin(), gatedOn.begin() + 8), tones);
}

#endif // VESKMURL_HAVE_PATCH
