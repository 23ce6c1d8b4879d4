/*
 * Checks the text a plugin's state is saved as and what is read back from it. writePluginState
 * adds a `plugin` object with the murl values and the power mode to the document; readPluginState
 * takes it out again and returns the parts separately, or nothing when the text is refused.
 * Damaged values inside `plugin` do not refuse the state: they are left unset or get the default
 * mode.
 */
#include "processor/PluginState.h"

#include <gtest/gtest.h>

using namespace veskmurl::plugin;

namespace {

// Passes the length explicitly, so the empty string reaches the reader as zero bytes.
std::optional<RestoredState> read(const std::string& text)
{
    return readPluginState(text.data(), text.size());
}

} // namespace

TEST(PluginState, WritesTheDocumentWithThePluginKeyInKeyOrder)
{
    const Json document = Json::parse(R"({"format":"veskmurl.patch","version":2,"seed":1,"blocks":[]})");
    std::array<float, kMurlParameterCount> murl {};
    EXPECT_EQ(writePluginState(document, murl, 1),
              R"({"blocks":[],"format":"veskmurl.patch","plugin":{"murl":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],)"
              R"("powerMode":1},"seed":1,"version":2})");

    murl[0] = 0.1f;
    murl[7] = 1.0f;
    const std::string blob = writePluginState(document, murl, 2);
    // 0.1f has no exact binary form; widened to double it prints as 0.10000000149011612, and
    // reading that back gives the same float.
    EXPECT_NE(blob.find(R"("murl":[0.10000000149011612,0.0,0.0,0.0,0.0,0.0,0.0,1.0])"), std::string::npos) << blob;
    EXPECT_NE(blob.find(R"("powerMode":2)"), std::string::npos);
    // Mode 0 is not kept but written as 1.
    EXPECT_NE(writePluginState(document, murl, 0).find(R"("powerMode":1)"), std::string::npos);
}

TEST(PluginState, InvalidUtf8IsReplacedInsteadOfThrowing)
{
    Json document = Json::object();
    // The lone byte E9 opens a UTF-8 sequence that never continues. nlohmann's default dump throws
    // on it, which would lose the whole state; here it becomes one U+FFFD, the bytes EF BF BD.
    document["meta"]["title"] = std::string("caf\xe9"); // Latin-1, not UTF-8
    std::string blob;
    ASSERT_NO_THROW(blob = writePluginState(document, {}, 1));
    EXPECT_NE(blob.find("caf\xef\xbf\xbd"), std::string::npos); // U+FFFD
    EXPECT_TRUE(read(blob).has_value());
}

TEST(PluginState, ReadsParametersAndPowerMode)
{
    struct Case
    {
        const char* blob;
        bool hasPlugin;
        std::array<float, 8> expectedMurl; // -1: not set by the blob
        int powerMode;
    };
    // A short list leaves the remaining slots unset, and values past the eighth are ignored. Text,
    // null and true are not numbers, so they leave their slot unset without shifting the next one.
    // The mode 2.0 counts as 2, while "2" and 0 give 1.
    const Case cases[] = {
        { R"({"blocks":[],"plugin":{"murl":[0.5,0.25,1],"powerMode":2}})", true, { 0.5f, 0.25f, 1, -1, -1, -1, -1, -1 }, 2 },
        { R"({"blocks":[],"plugin":{"murl":[1,1,1,1,1,1,1,1,1,1],"powerMode":0}})", true, { 1, 1, 1, 1, 1, 1, 1, 1 }, 1 },
        { R"({"blocks":[],"plugin":{"murl":["x",0.5,null,true]}})", true, { -1, 0.5f, -1, -1, -1, -1, -1, -1 }, 1 },
        { R"({"blocks":[],"plugin":{"murl":5,"powerMode":"2"}})", true, { -1, -1, -1, -1, -1, -1, -1, -1 }, 1 },
        { R"({"blocks":[],"plugin":{"powerMode":2.0}})", true, { -1, -1, -1, -1, -1, -1, -1, -1 }, 2 },
        { R"({"blocks":[]})", false, { -1, -1, -1, -1, -1, -1, -1, -1 }, 1 },
    };
    for (const auto& c : cases)
    {
        const auto state = read(c.blob);
        ASSERT_TRUE(state.has_value()) << c.blob;
        EXPECT_EQ(state->hasPlugin, c.hasPlugin) << c.blob;
        EXPECT_FALSE(state->document.contains("plugin")) << c.blob;
        EXPECT_EQ(state->powerMode, c.powerMode) << c.blob;
        for (size_t i = 0; i < 8; ++i)
        {
            // -1 can mark an unset slot because the values in the table are never negative. The
            // fallback -2 below equals no expected value, so a slot wrongly left unset fails.
            if (c.expectedMurl[i] < 0)
                EXPECT_FALSE(state->murl[i].has_value()) << c.blob << " slot " << i;
            else
                EXPECT_EQ(state->murl[i].value_or(-2.0f), c.expectedMurl[i]) << c.blob << " slot " << i;
        }
    }
}

TEST(PluginState, RefusesWhatIsNotAJsonObject)
{
    for (const char* blob : { "not json", "[1,2]", "\"text\"", "{\"blocks\":[] /* comment */}", "" })
        EXPECT_FALSE(read(blob).has_value()) << blob;
}

TEST(PluginState, RefusesTextNestedDeeperThan64Levels)
{
    // The outer object is the first level, so depth - 1 brackets follow: nested(64) has 63 arrays
    // and is the deepest text accepted.
    const auto nested = [](int depth) {
        return R"({"blocks":[],"deep":)" + std::string(static_cast<size_t>(depth) - 1, '[')
               + std::string(static_cast<size_t>(depth) - 1, ']') + "}";
    };
    EXPECT_TRUE(read(nested(64)).has_value());
    EXPECT_FALSE(read(nested(65)).has_value());
    // Far past the limit the answer still has to be a plain refusal, not an exhausted stack.
    EXPECT_FALSE(read(nested(100000)).has_value());
}
