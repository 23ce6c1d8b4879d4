/*
 * Checks how mergePatch combines a document with an incoming patch, in the two modes its last
 * argument selects. With true (open) the patch's content replaces the document's, and content the
 * patch lacks is removed; with false (insert) lists are appended and the document wins conflicts.
 * The first two tests run both modes on the same pair of constants, and the third covers odd
 * shapes in a table of small inputs.
 */
#include "processor/PatchMerge.h"

#include <gtest/gtest.h>

using veskmurl::plugin::Json;
using veskmurl::plugin::mergePatch;

namespace {

// Has a value for each key the tests look at, including `custom`, which stands for a key
// mergePatch does not know.
const Json kDocument = Json::parse(R"({
  "format": "veskmurl.patch", "version": 2, "seed": 9, "meta": {"title": "Mine"}, "tempo": 90,
  "view": {"x": 1, "y": 2, "zoom": 1.5}, "labels": [{"id": "l1", "text": "A", "x": 0, "y": 0}],
  "connectionOrder": [["a", "b"]], "automation": [{"slot": 1, "block": "a", "param": "gain"}],
  "sources": [{"id": "s", "blocks": ["a"]}], "custom": 7,
  "macros": [{"block": "st", "blocks": []}],
  "refs": {"r1": {"provider": "local", "path": "/mine.wav"}},
  "blocks": [{"id": "a", "type": "source.tone"}, {"id": "b", "type": "fx.filter"}]
})");

// Shares only the reference r1 with the document, under another path, so the tests can tell whose
// entry won. It leaves out tempo, connectionOrder and automation to show what absence does in each
// mode.
const Json kIncoming = Json::parse(R"({
  "seed": 4, "meta": {"title": "Theirs"}, "view": {"x": 0, "y": 0, "zoom": 1},
  "labels": [{"id": "l2", "text": "B", "x": 1, "y": 1}],
  "macros": [{"block": "st2", "blocks": []}],
  "refs": {"r1": {"provider": "local", "path": "/theirs.wav"}, "r2": {"provider": "local", "path": "/new.wav"}},
  "blocks": [{"id": "c", "type": "source.noise"}]
})");

} // namespace

TEST(MergePatch, OpenTakesThePatchAndKeepsTheDocumentIdentity)
{
    const Json merged = mergePatch(kDocument, kIncoming, true);
    EXPECT_EQ(merged["blocks"], kIncoming["blocks"]);
    EXPECT_EQ(merged["refs"], kIncoming["refs"]);
    EXPECT_EQ(merged["view"], kIncoming["view"]);
    EXPECT_EQ(merged["labels"], kIncoming["labels"]);
    EXPECT_EQ(merged["macros"], kIncoming["macros"]);
    // Absent in the patch: removed from the document.
    EXPECT_FALSE(merged.contains("tempo"));
    // Uses contains because `merged` is const, and a const operator[] on a missing key is
    // undefined in nlohmann::json.
    EXPECT_FALSE(merged.contains("connectionOrder"));
    EXPECT_FALSE(merged.contains("automation"));
    // Never taken from the patch.
    for (const char* key : { "format", "version", "seed", "meta", "sources", "custom" })
        EXPECT_EQ(merged[key], kDocument[key]) << key;
}

TEST(MergePatch, InsertAppendsAndKeepsTheDocumentsReferences)
{
    const Json merged = mergePatch(kDocument, kIncoming, false);
    ASSERT_EQ(merged["blocks"].size(), 3u);
    // The document's blocks a and b keep places 0 and 1, so the incoming c has to be at 2.
    EXPECT_EQ(merged["blocks"][2]["id"], "c");
    EXPECT_EQ(merged["refs"]["r1"]["path"], "/mine.wav"); // the document's reference wins
    EXPECT_EQ(merged["refs"]["r2"]["path"], "/new.wav");
    ASSERT_EQ(merged["labels"].size(), 2u);
    EXPECT_EQ(merged["labels"][1]["id"], "l2");
    ASSERT_EQ(merged["macros"].size(), 2u);
    // `view`, `seed` and `meta` are in the incoming patch with other values and still lose; the
    // other keys are absent there and have to stay, unlike tempo when opening.
    for (const char* key : { "tempo", "connectionOrder", "view", "automation", "seed", "meta", "sources", "custom" })
        EXPECT_EQ(merged[key], kDocument[key]) << key;
}

TEST(MergePatch, EdgeCasesOfBothModes)
{
    struct Case
    {
        const char* name;
        const char* document;
        const char* incoming;
        bool open;
        const char* expected;
    };
    // Wrongly shaped input counts as absent: labels of 5 give way to the incoming list, and the
    // document [1,2] is treated as empty. An empty `refs` is dropped in both modes, even if the
    // document had it. In the last case inserting block a beside a gives two blocks with that id,
    // so unique ids are up to the caller.
    const Case cases[] = {
        { "open without tempo removes the tempo", R"({"tempo":90,"blocks":[]})", R"({"blocks":[]})", true,
          R"({"blocks":[]})" },
        { "insert without tempo keeps it", R"({"tempo":90,"blocks":[]})", R"({"blocks":[]})", false,
          R"({"blocks":[],"tempo":90})" },
        { "an empty refs object is removed", R"({"blocks":[],"refs":{}})", R"({"refs":{}})", false,
          R"({"blocks":[]})" },
        { "an empty refs array is removed", R"({"blocks":[],"refs":[]})", R"({})", true, R"({"blocks":[]})" },
        { "insert into a document without blocks", R"({"seed":2})", R"({"blocks":[{"id":"x","type":"fx.eq"}]})",
          false, R"({"blocks":[{"id":"x","type":"fx.eq"}],"seed":2})" },
        { "insert labels into a document whose labels are not an array", R"({"blocks":[],"labels":5})",
          R"({"labels":[{"id":"l"}]})", false, R"({"blocks":[],"labels":[{"id":"l"}]})" },
        { "a document that is not an object", R"([1,2])", R"({"blocks":[]})", true, R"({"blocks":[]})" },
        { "insert of duplicate keys is not checked", R"({"blocks":[{"id":"a","type":"fx.eq"}]})",
          R"({"blocks":[{"id":"a","type":"fx.eq"}]})", false,
          R"({"blocks":[{"id":"a","type":"fx.eq"},{"id":"a","type":"fx.eq"}]})" },
    };
    // Compares parsed values, so the key order and spacing of the texts above do not matter.
    for (const auto& c : cases)
        EXPECT_EQ(mergePatch(Json::parse(c.document), Json::parse(c.incoming), c.open), Json::parse(c.expected))
            << c.name;
}
