// The editor tick: what it streams to the page and when, and the editor's lifetime rules.
#include "editor_test_support.h"
#include "processor/EngineSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace veskmurl::plugin::test {
namespace {

using WrapperType = juce::AudioProcessor::WrapperType;

// A processor whose idle render never starts (its clock stands still), so only processBlock
// publishes snapshots.
struct StillClock
{
    // The lambda captures nothing, so the processor keeps reading 1000 ms after this object is
    // gone. Later calls of the idle render see no time pass.
    explicit StillClock(EditorWithPage& e)
    {
        e.processor->setClock([] { return 1000.0; });
    }
};


// flattenSnapshot is called without an object, so this test needs neither an editor nor a page.
TEST(EditorTick, SnapshotsFlattenInTheirFieldOrderWithEveryArrayPresent)
{
    auto snapshot = std::make_unique<EngineSnapshot>();
    // Zeroing the whole object sets all counts to 0, whatever its members default to, so the text
    // below stands for a snapshot with nothing in it.
    std::memset(static_cast<void*>(snapshot.get()), 0, sizeof(EngineSnapshot));
    // The second argument puts the JSON on one line. Comparing text pins the order of the
    // properties as well as their values.
    EXPECT_EQ(juce::JSON::toString(VeskMurlEditor::flattenSnapshot(*snapshot), true),
              R"({"view": 0, "particles": [], "connections": [], "powered": [], "beams": [], "playheads": [], "monitors": []})");

    auto& s = *snapshot;
    s.view = 7;
    s.particleCount = 2;
    // A particle flattens to three numbers, so two give six, and index 4 below is the second
    // particle's second number, 0.1f.
    s.particles[0] = { 1.5f, 2.0f, 0.25f };
    s.particles[1] = { -1.0f, 0.1f, 3.0f };
    s.connectionCount = 1;
    s.connections[0] = { 4, 5 };
    s.poweredCount = 2;
    s.powered[0] = 4;
    s.powered[1] = 9;
    s.beamCount = 1;
    s.beams[0] = { 0.0f, 1.0f, 2.0f, 3.0f };
    s.playheadCount = 1;
    s.playheads[0] = { 12.0f, 0.5f };
    s.monitorCount = 1;
    s.monitors[0].block = 3.0f;
    const float values[4] = { 0.5f, -1.0f, 2.0f, 0.0f };
    std::memcpy(s.monitors[0].values, values, sizeof(values));
    // The count was 1 above. Flattening has to cut it to kMaxBeams, at four numbers a beam, or it
    // would read past the end of the array.
    s.beamCount = EngineSnapshot::kMaxBeams + 100; // a count beyond the capacity reads no further
    const auto flat = VeskMurlEditor::flattenSnapshot(s);
    EXPECT_EQ(flat["particles"].size(), 6);
    EXPECT_EQ(static_cast<double>(flat["particles"][0]), 1.5);
    EXPECT_EQ(static_cast<double>(flat["particles"][4]), static_cast<double>(0.1f)) << "floats widened, not rounded";
    // Whole numbers print without a decimal point and floats with one, as in "[12.0, 0.5]" below,
    // so these texts check the number type too.
    EXPECT_EQ(juce::JSON::toString(flat["connections"], true), "[4, 5]");
    EXPECT_EQ(juce::JSON::toString(flat["powered"], true), "[4, 9]");
    EXPECT_EQ(flat["beams"].size(), EngineSnapshot::kMaxBeams * 4);
    EXPECT_EQ(juce::JSON::toString(flat["playheads"], true), "[12.0, 0.5]");
    // A monitor is its block followed by its four values, five numbers in one flat run.
    EXPECT_EQ(juce::JSON::toString(flat["monitors"], true), "[3.0, 0.5, -1.0, 2.0, 0.0]");
    EXPECT_EQ(static_cast<int>(flat["view"]), 7);
}

// Two drivers share one tick: vertical blanks and a timer. The test plays one second of both
// against a clock it moves by hand and counts the ticks that result.
TEST(EditorTick, VerticalBlanksTickAtMostEvery12point67MsAndTheTimerAfter100Ms)
{
    EditorWithPage e(WrapperType::wrapperType_VST3, false);
    ASSERT_TRUE(e.ready);
    double now = 1000.0;
    // The clock reads `now` by reference, so each assignment below moves the editor's time.
    e.editor->setClock([&] { return now; });

    struct Case
    {
        const char* what;
        double blankMs; // 0: no vertical blanks (a hidden or minimised window)
        bool timer;
        int ticksInOneSecond;
    };
    // At 144 Hz blanks are 6.94 ms apart: one falls short of 12.67 ms and two make 13.89 ms, so
    // 144 / 2 = 72 ticks. At 60 Hz each gap of 16.67 ms is long enough. Without blanks the timer
    // calls at 30, 60 and 90 ms come too early and the one at 120 ms ticks, which fits 8 times
    // into 1000 ms.
    const Case cases[] = {
        { "144 Hz display: every second blank", 1000.0 / 144.0, false, 72 },
        { "60 Hz display: every blank", 1000.0 / 60.0, false, 60 },
        { "60 Hz display with the timer: the timer adds nothing", 1000.0 / 60.0, true, 60 },
        { "no blanks: the first timer call after 100 ms, every 120 ms", 0.0, true, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        now += 10000.0;
        e.editor->tick(); // the drivers measure from here
        const double start = now;
        const int before = e.editor->getTickCount();
        std::vector<std::pair<double, bool>> calls; // (time, is a vertical blank)
        // The small tolerance keeps the last blank when rounding puts 60 * (1000 / 60) a hair
        // above 1000.
        for (int k = 1; c.blankMs > 0.0 && k * c.blankMs <= 1000.0 + 1e-9; ++k)
            calls.emplace_back(start + k * c.blankMs, true);
        for (int k = 1; c.timer && k * 30.0 <= 1000.0; ++k)
            calls.emplace_back(start + k * 30.0, false);
        // Both drivers' calls are merged into one timeline. At equal times false sorts before
        // true, so the timer call comes first.
        std::sort(calls.begin(), calls.end());
        for (const auto& [time, blank] : calls)
        {
            now = time;
            if (blank)
                e.editor->onVBlank();
            else
                static_cast<juce::Timer&>(*e.editor).timerCallback();
        }
        EXPECT_EQ(e.editor->getTickCount() - before, c.ticksInOneSecond);
    }
}

// A reading of the rate divides the snapshots sent since the previous reading by the time between
// the two, and starts a new interval.
TEST(EditorTick, TheStatsLineReportsTheSentRateOfTheLastInterval)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    StillClock still(e);
    // At 48 kHz a UI frame is 800 frames, so each block of 1,024 completes at least one and leaves
    // a new snapshot for the next tick.
    e.processor->prepareToPlay(48000.0, 1024);
    double now = 5000.0;
    e.editor->setClock([&] { return now; });
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    e.processor->processBlock(buffer, midi);
    e.editor->tick();
    EXPECT_EQ(e.editor->snapshotsSentPerSecond(), 0.0) << "the first reading";
    // Sixty ticks 16.67 ms apart send 60 snapshots in 1000 ms, which is the 60 in "(sent 60)". The
    // page's own count of 59 differs, so the line cannot pass by printing one number twice.
    for (int i = 0; i < 60; ++i)
    {
        now += 1000.0 / 60.0;
        e.processor->processBlock(buffer, midi);
        e.editor->tick();
    }
    // Handling this message takes a reading of the rate for the log line, so the reading after it
    // covers an interval of zero length and has to give 0 rather than divide by it.
    e.send("vm_stats", "{ fps: 60, snapshots: 59, w: 1280, h: 800, dpr: 1.5 }");
    EXPECT_TRUE(e.log.contains("VeskMurl: page: 60 fps, 59 snapshots/s (sent 60), 1280x800 @1.5")) << e.logText();
    EXPECT_EQ(e.editor->snapshotsSentPerSecond(), 0.0) << "no time has passed since";
}

TEST(EditorTick, WithoutAnEngineNoSnapshotIsSentAndTheRateIsZero)
{
    EditorWithPage e(WrapperType::wrapperType_VST3, false); // never prepared: no engine
    ASSERT_TRUE(e.ready) << e.logText();
    for (int i = 0; i < 5; ++i)
        e.editor->tick();
    e.sync();
    EXPECT_EQ(static_cast<int>(e.run("window.__snapshots.count")), 0);
    EXPECT_EQ(e.editor->snapshotsSentPerSecond(), 0.0);
    // The first reading has no earlier one to measure from. This second one has, and gives 0
    // because nothing was sent.
    EXPECT_EQ(e.editor->snapshotsSentPerSecond(), 0.0);
}

TEST(EditorTick, OnlyTheNewestSnapshotReachesThePageAndOnlyOnce)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    StillClock still(e);
    e.processor->prepareToPlay(48000.0, 1024);
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    e.processor->processBlock(buffer, midi); // the host runs: no idle render from here on
    e.editor->tick();
    e.sync();
    // Counting starts after the first snapshot has arrived, so the checks below measure just what
    // the later blocks add.
    const int before = static_cast<int>(e.run("window.__snapshots.count"));
    const auto sequenceBefore = e.processor->getSnapshotSequence();
    for (int i = 0; i < 3; ++i)
        e.processor->processBlock(buffer, midi);
    // This is a lower bound because leftover frames add up, 224 a block, until one block of 1,024
    // may span two UI frames.
    ASSERT_GE(e.processor->getSnapshotSequence(), sequenceBefore + 3) << "each block publishes one";
    // The first tick sends the newest of the waiting snapshots and skips the older ones. The
    // second finds nothing new.
    e.editor->tick();
    e.editor->tick();
    e.sync();
    EXPECT_EQ(static_cast<int>(e.run("window.__snapshots.count")), before + 1);
    EXPECT_EQ(e.run("Object.keys(window.__snapshots.last).join()").toString(),
              "view,particles,connections,powered,beams,playheads,monitors");
}

TEST(EditorTick, HostStateIsReportedOnEveryChange)
{
    EditorWithPage e(WrapperType::wrapperType_VST3);
    ASSERT_TRUE(e.ready);
    StillClock still(e);
    FakePlayHead head;
    e.processor->setPlayHead(&head);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Joins the host state events the page has received into text such as "2:false,2:true", power
    // mode first, then whether the host plays.
    auto states = [&] {
        return e.run("window.__got.filter(g => g[0] === 'vm_hostState').map(g => g[1].mode + ':' + g[1].playing).join()").toString();
    };
    // The first tick's report may have gone out before the page could hear it (the page took the
    // state from vm_patch); a tick now makes sure it has gone either way.
    e.editor->tick();
    e.sync();
    const auto first = states();

    // The mode changes while the host is stopped, so the next tick reports "2:false".
    e.send("vm_powerMode", "{ mode: 2 }");
    e.editor->tick();
    // The play head is read in processBlock, so the change to playing shows at the tick after the
    // block. The tick after that sees no change and adds no report.
    head.set(true, 120.0, 0.0);
    e.processor->processBlock(buffer, midi);
    e.editor->tick();
    e.editor->tick();
    e.sync();
    // `first` may be empty, and then the joined text has no comma before the new entries.
    EXPECT_EQ(states(), first + (first.isEmpty() ? "" : ",") + "2:false,2:true");
    // The play head is declared after the fixture and destroyed before it, so the processor has to
    // let go of the pointer first.
    e.processor->setPlayHead(nullptr);
}

TEST(EditorTick, ParameterChangesOfOneTickArriveInOneEventInQueueOrder)
{
    EditorWithPage e(WrapperType::wrapperType_VST3);
    ASSERT_TRUE(e.ready);
    StillClock still(e);
    e.send("vm_patchApply", R"({ mode: 'open', patch: JSON.stringify({ blocks: [{ id: 'f', type: 'fx.filter', x: 0, y: 0 }] }) })");
    // The patch has one block, so the first entry of the map is the filter, and its key is the
    // number the engine knows it by.
    const int id = e.processor->getBlockKeys().begin()->first;
    e.processor->setAutomation(1, id, "frequency");
    e.processor->setAutomation(2, id, "Q");
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // This block and tick flush what the assignments themselves report, so the count taken next is
    // a steady baseline.
    e.processor->processBlock(buffer, midi);
    e.editor->tick();
    e.sync();
    const auto before = e.count("vm_paramValues");

    // Parameters count from 0 and automation slots from 1, so this sets Q and the next line sets
    // frequency. The event still lists frequency first: its order is that of the queue
    // processBlock fills, not of these calls.
    e.processor->getMurlParameter(1).setValueNotifyingHost(0.25f);
    e.processor->getMurlParameter(0).setValueNotifyingHost(0.75f);
    e.processor->processBlock(buffer, midi);
    e.editor->tick();
    e.sync();
    ASSERT_EQ(e.count("vm_paramValues"), before + 1);
    const auto values = e.last("vm_paramValues")["values"];
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0]["param"].toString(), "frequency");
    EXPECT_EQ(values[1]["param"].toString(), "Q");
    EXPECT_EQ(static_cast<int>(values[0]["id"]), id);
}

// Sets the root window's _NET_ACTIVE_WINDOW, as a window manager would.
void setActiveWindow(unsigned long window)
{
    // Opens a connection of its own, apart from JUCE's. A failed assertion here leaves this helper
    // but not the test that called it.
    auto* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // Xlib takes properties of format 32 as an array of C longs, even where a long has 64 bits, so
    // the address of an unsigned long is the right form.
    XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&window), 1);
    // Waits until the server has handled the request, so the next tick already sees the new value.
    XSync(display, False);
    XCloseDisplay(display);
}

TEST(EditorTick, LosingTheForegroundSendsKeysLostOnceAndReleasesHeldNotes)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    // On Linux the peer's native handle is its X window number, the value a window manager would
    // put in the property.
    const auto own = reinterpret_cast<juce::pointer_sized_uint>(e.window.getPeer()->getNativeHandle());
    // The editor has to see itself in front once, since keys are lost on the change from front to
    // back.
    setActiveWindow(static_cast<unsigned long>(own));
    e.editor->tick();
    e.send("vm_commands", "{ commands: [{ type: 4, blockType: 43, param: 60, value: 1 }] }");
    ASSERT_NE(e.processor->getHeldKeyboardNotes()[0], 0u);

    setActiveWindow(0);
    // The first of these ticks sees the change and releases the note. The second finds the same
    // state and must not send again.
    e.editor->tick();
    e.editor->tick();
    setActiveWindow(static_cast<unsigned long>(own)); // coming back sends nothing
    e.editor->tick();
    e.sync();
    EXPECT_EQ(e.count("vm_keysLost"), 1);
    EXPECT_EQ(e.processor->getHeldKeyboardNotes()[0], 0u);
    // The property lives on the root window and outlasts this test, so it is put back to no
    // window.
    setActiveWindow(0);
}

// Two editors share one processor, whose callbacks belong to the newest living editor. The test
// closes them in several orders and uses a learned controller as the sign of who is listening.
TEST(EditorLifetime, ANewEditorKeepsItsCallbacksWhenTheOldOneGoes)
{
    EditorWithPage first;
    ASSERT_TRUE(first.ready);
    auto second = std::make_unique<VeskMurlEditor>(*first.processor, protocolPage());
    juce::DocumentWindow window("second", juce::Colours::black, 0);
    window.setContentNonOwned(second.get(), true);
    window.setVisible(true);
    ASSERT_TRUE(spinUntil([&] { return second->getBrowser().isPageLoaded(); }));
    // Counts the learned events in the second editor's page, so an event that went elsewhere does
    // not count.
    auto secondCount = [&] { return static_cast<int>(evaluate(second->getBrowser(), "window.__got.filter(e => e[0] === 'vm_ccLearned').length")); };

    // The window does not own the editor, so its content is cleared before the editor is
    // destroyed. Otherwise it would refer to a deleted component.
    first.window.clearContentComponent();
    first.editor.reset(); // the old editor goes after the new one was made

    // Arms a slot, and the controller message in the next block completes the learning and fires
    // the callback.
    first.processor->setMidiLearnSlot(2);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 30, 1), 0);
    first.processor->processBlock(buffer, midi);
    EXPECT_TRUE(spinUntil([&] { return secondCount() == 1; }));

    // The newest going first hands the callbacks back to the one before it.
    auto third = std::make_unique<VeskMurlEditor>(*first.processor, protocolPage());
    third.reset();
    first.processor->setMidiLearnSlot(1);
    first.processor->processBlock(buffer, midi);
    EXPECT_TRUE(spinUntil([&] { return secondCount() == 2; }));

    // Closing the last editor leaves no callback behind.
    window.clearContentComponent();
    second.reset();
    first.processor->setMidiLearnSlot(3);
    first.processor->processBlock(buffer, midi);
    // Runs the message loop for a while, so a call still posted to a deleted editor would happen
    // here. Getting through it is the check.
    spinFor(200);
}

TEST(EditorLifetime, ClosingTheEditorReleasesHeldKeyboardNotes)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready);
    e.send("vm_commands", "{ commands: [{ type: 4, blockType: 43, param: 61, value: 1 }] }");
    ASSERT_NE(e.processor->getHeldKeyboardNotes()[0], 0u);
    // The processor outlives the editor, so a note left held here would go on sounding with no key
    // to release it.
    e.window.clearContentComponent();
    e.editor.reset();
    EXPECT_EQ(e.processor->getHeldKeyboardNotes()[0], 0u);
}

TEST(EditorLifetime, TheDocumentSentFromAHostThreadReachesThePageOnTheMessageThread)
{
    EditorWithPage e(WrapperType::wrapperType_VST3);
    ASSERT_TRUE(e.ready);
    const auto sends = e.editor->getPatchSendCount();
    std::thread host([&] { e.editor->sendPatchToPage(); });
    // The message thread is blocked in this join, so a sendPatchToPage that waited for it would
    // hang here. The unchanged count below shows that the work was just queued.
    host.join();
    EXPECT_EQ(e.editor->getPatchSendCount(), sends) << "posted, not run on the host's thread";
    ASSERT_TRUE(spinUntil([&] { return e.editor->getPatchSendCount() == sends + 1; }));
}

} // namespace
} // namespace veskmurl::plugin::test
