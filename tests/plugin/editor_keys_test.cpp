// The whole path of a key typed over the editor: the X server's key press and release reach the
// real page in the embedded browser, which sends them over the bridge, and the processor's engine
// plays and releases the tone the computer-keyboard block drives.
#include "XInput.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

namespace veskmurl::plugin::test {
namespace {

using veskmurl::browser::testing::clickAt;
using veskmurl::browser::testing::setCharacterKey;

// A computer keyboard playing a tone two grid units away.
constexpr const char* kKeyboardTone = R"({"format":"veskmurl.patch","version":2,"seed":1,"blocks":[)"
                                      R"({"id":"keys","type":"input.computer-keyboard","x":0,"y":0},)"
                                      R"({"id":"tone","type":"source.tone","x":2,"y":0}]})";

constexpr int kNote = 60; // what KeyQ plays at the page's first octave

bool holdsNote(const VeskMurlProcessor& processor, int note)
{
    return (processor.getHeldKeyboardNotes()[static_cast<size_t>(note / 64)] >> (note % 64) & 1u) != 0;
}

// One host block: the engine takes the commands queued so far. Only this test renders (the
// processor's clock stands still, so no idle render runs), so the engine may be read after it.
bool renderSounds(VeskMurlProcessor& processor)
{
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    return firstSounding(buffer, 0) >= 0;
}

TEST(EditorKeys, AKeyHeldOverTheEditorPlaysTheKeyboardsToneUntilItIsReleased)
{
    LogCapture log;
    auto processor = makeProcessor(juce::AudioProcessor::wrapperType_VST3);
    processor->setClock([] { return 1000.0; });
    processor->prepareToPlay(48000.0, 512);
    setState(*processor, kKeyboardTone);
    const int tone = processor->resolveBlockKey("tone").blockId;
    const auto toneNotes = [&] { return processor->getTopEngine()->nodes[processor->getTopEngine()->findSlot(tone)].notes; };

    ShownEditor shown(*processor);
    auto& editor = shown.editor;
    auto& window = shown.window;
    const auto logText = [&] { return joinedLines(log); };
    ASSERT_TRUE(spinUntil([&] { return log.contains("VeskMurl: page: ready, 2 blocks"); }, 20000)) << logText();
    window.toFront(true);
    spinFor(500);

    // A click on the empty stage gives the embedded view the keyboard.
    const auto empty = editor->getBrowser().localPointToGlobal(juce::Point<int>(800, 600));
    ASSERT_TRUE(clickAt(empty.x, empty.y));
    spinFor(100);
    ASSERT_FALSE(holdsNote(*processor, kNote));
    EXPECT_FALSE(renderSounds(*processor));

    ASSERT_TRUE(setCharacterKey('q', true));
    const bool pressed = spinUntil([&] { return holdsNote(*processor, kNote); }, 10000);
    // The press is rendered on its own, before the release is typed.
    const bool sounded = pressed && renderSounds(*processor);
    const auto held = toneNotes();
    ASSERT_TRUE(setCharacterKey('q', false));
    ASSERT_TRUE(pressed) << "no NoteOn reached the processor";
    EXPECT_TRUE(sounded);
    ASSERT_EQ(held.heldCount, 1);
    EXPECT_EQ(held.held[0].note, kNote);

    ASSERT_TRUE(spinUntil([&] { return !holdsNote(*processor, kNote); }, 10000)) << "no NoteOff reached the processor";
    renderSounds(*processor);
    EXPECT_EQ(toneNotes().heldCount, 0);
    EXPECT_EQ(processor->getHeldKeyboardNotes(), (std::array<uint64_t, 2> {}));
}

} // namespace
} // namespace veskmurl::plugin::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-editor-keys-test", [] { return RUN_ALL_TESTS(); });
}
