// The patch folder's save and open dialogs answered with real X input (x_file_dialog), as a user
// at the keyboard would: the save dialog suggests the title's file in the patch folder and takes
// a typed name; the open dialog takes a typed path and reports nothing when cancelled.
#include "ServicesTestHome.h"
#include "message_loop.h"
#include "services/AppFolders.h"
#include "services/PatchDialogs.h"

#include <gtest/gtest.h>

#include <optional>

namespace veskmurl::plugin::test {
namespace {

using veskmurl::test::ServicesTest;

// Runs the dialog answerer beside the message loop until both the dialog reported and the
// answerer ended; returns the answerer's exit code (-1 when it did not end).
int answerDialog(const juce::String& title, const juce::String& text, const std::function<bool()>& reported)
{
    juce::StringArray command { VESKMURL_FILE_DIALOG_TOOL, title };
    if (text.isNotEmpty())
        command.add(text);
    juce::ChildProcess answerer;
    if (!answerer.start(command, juce::ChildProcess::wantStdErr))
        return -1;
    dispatchMessagesUntil([&] { return reported() && !answerer.isRunning(); }, 20000);
    if (answerer.isRunning())
    {
        answerer.kill();
        return -1;
    }
    // The answerer says on stderr when it had to answer again (the page took the focus back);
    // only its exit code tells whether the dialog was answered.
    const auto code = static_cast<int>(answerer.getExitCode());
    if (code != 0)
        ADD_FAILURE() << answerer.readAllProcessOutput();
    return code;
}

class PatchDialogs : public ServicesTest
{
protected:
    std::unique_ptr<juce::FileChooser> slot;
    std::optional<juce::File> result;
};

TEST_F(PatchDialogs, TheSaveDialogSuggestsTheTitlesFileAndTakesATypedName)
{
    const struct
    {
        const char* title;
        const char* typed;
        const char* expected;
    } cases[] = {
        { "Night Bells", "", "Night Bells.veskmurl" },          // Return takes the suggestion
        { "a/b", "", "ab.veskmurl" },                           // a path in the title is no path
        { "Night Bells", "Dawn 2.veskmurl", "Dawn 2.veskmurl" }, // a typed name wins
    };
    for (const auto& c : cases)
    {
        result.reset();
        launchPatchSaveDialog(slot, c.title, [this](const juce::File& chosen) { result = chosen; });
        EXPECT_EQ(answerDialog("Save a VeskMurl patch", c.typed, [this] { return result.has_value(); }), 0) << c.title;
        ASSERT_TRUE(result.has_value()) << c.title;
        EXPECT_EQ(*result, patchFolder().getChildFile(c.expected)) << c.title;
    }
}

TEST_F(PatchDialogs, ACancelledSaveReportsNoFile)
{
    launchPatchSaveDialog(slot, "Kept", [this](const juce::File& chosen) { result = chosen; });
    EXPECT_EQ(answerDialog("Save a VeskMurl patch", "--cancel", [this] { return result.has_value(); }), 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, juce::File());
}

TEST_F(PatchDialogs, TheOpenDialogTakesATypedPathAndIsSilentWhenCancelled)
{
    const auto elsewhere = veskmurl::test::writeTestFile(veskmurl::test::home().getChildFile("drafts/tune.veskmurl"), "{}");
    launchPatchOpenDialog(slot, [this](const juce::File& chosen) { result = chosen; });
    EXPECT_EQ(answerDialog("Choose a VeskMurl patch", elsewhere.getFullPathName(), [this] { return result.has_value(); }), 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, elsewhere);

    result.reset();
    launchPatchOpenDialog(slot, [this](const juce::File& chosen) { result = chosen; });
    EXPECT_EQ(answerDialog("Choose a VeskMurl patch", "--cancel", [] { return true; }), 0);
    dispatchMessagesUntil([] { return false; }, 300); // what a late callback would need
    EXPECT_FALSE(result.has_value());
}

} // namespace
} // namespace veskmurl::plugin::test
