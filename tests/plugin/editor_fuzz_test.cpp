// Random page events at full speed, from both ends: random payloads straight into every handler,
// and random names and payloads posted by the page itself, while a host thread keeps rendering.
// Nothing may crash, hang or stop the audio; the build under AddressSanitizer runs the same test.
#include "editor/BridgeEvents.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace veskmurl::plugin::test {
namespace {

// Field names the handlers read, so random payloads hit real paths.
const char* const kFields[] = { "mode", "slot", "id", "stage", "keys", "labels", "order", "commands", "macros",
                                "patch", "url", "data", "sampleRate", "req", "path", "blocks", "events", "fps",
                                "w", "h", "dpr", "param", "x", "y", "zoom", "ref", "display", "maxSeconds",
                                "on", "token", "title", "key", "handle", "type", "value", "blockType" };

// Events that open a dialog or another program; everything else is fuzzed.
bool opensSomething(const juce::String& name)
{
    return name == "vm_pickFile" || name == "vm_patchSave" || name == "vm_patchPick" || name == "vm_reveal";
}

class RandomPayloads
{
public:
    explicit RandomPayloads(unsigned seed) : random(seed) {}

    juce::var value(int depth)
    {
        switch (pick(depth > 3 ? 7 : 10))
        {
            case 0: return juce::var();
            case 1: return pick(2) == 0;
            case 2: return static_cast<int>(random());
            case 3: return static_cast<int>(pick(20)) - 5;
            case 4: return std::uniform_real_distribution<double>(-1.0e12, 1.0e12)(random);
            case 5: return juce::String(kFields[pick(std::size(kFields))]);
            case 6: return text();
            case 7: return list(depth + 1);
            case 8: return object(depth + 1);
            default: return command();
        }
    }

    juce::var object(int depth)
    {
        auto* o = new juce::DynamicObject();
        for (int i = 0, n = static_cast<int>(pick(6)); i < n; ++i)
            o->setProperty(kFields[pick(std::size(kFields))], value(depth));
        return juce::var(o);
    }

    // An engine command of any type, with ids that may or may not name a block.
    juce::var command()
    {
        auto* o = new juce::DynamicObject();
        o->setProperty("type", static_cast<int>(pick(14)));
        o->setProperty("id", static_cast<int>(pick(40)));
        o->setProperty("blockType", static_cast<int>(pick(60)));
        o->setProperty("param", static_cast<int>(pick(300)) - 20);
        o->setProperty("value", std::uniform_real_distribution<double>(-100.0, 1000.0)(random));
        o->setProperty("x", static_cast<int>(pick(200)) - 100);
        if (pick(3) == 0)
            o->setProperty("stage", static_cast<int>(pick(40)));
        return juce::var(o);
    }

    juce::var payload()
    {
        auto p = object(0);
        if (pick(3) == 0)
        {
            juce::Array<juce::var> commands;
            for (int i = 0, n = static_cast<int>(pick(8)); i < n; ++i)
                commands.add(pick(6) == 0 ? value(2) : command());
            p.getDynamicObject()->setProperty("commands", commands);
        }
        if (pick(8) == 0)
            p.getDynamicObject()->setProperty("patch", juce::JSON::toString(object(1), true));
        return pick(20) == 0 ? value(0) : p; // now and then not an object at all
    }

    size_t pick(size_t n) { return static_cast<size_t>(random() % n); }

private:
    juce::var list(int depth)
    {
        juce::Array<juce::var> items;
        for (int i = 0, n = static_cast<int>(pick(6)); i < n; ++i)
            items.add(value(depth));
        return items;
    }

    juce::String text()
    {
        juce::String s;
        for (int i = 0, n = static_cast<int>(pick(12)); i < n; ++i)
            s += static_cast<juce::juce_wchar>(pick(3) == 0 ? pick(0x20) : 0x20 + pick(0x3000));
        return s;
    }

    std::mt19937 random;
};

// A host thread rendering blocks until told to stop; counts them and checks the output.
class HostThread
{
public:
    explicit HostThread(VeskMurlProcessor& p) : processor(p), thread([this] { run(); }) {}
    ~HostThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        while (running)
        {
            {
                // As every host and the standalone player call it: under the callback lock.
                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (!std::isfinite(buffer.getSample(c, i)))
                        finite = false;
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    VeskMurlProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

TEST(EditorFuzz, RandomEventsNeitherCrashNorStopTheAudio)
{
    EditorWithPage e;
    ASSERT_TRUE(e.ready) << e.logText();
    e.editor->setUrlOpener([](const juce::String&) { return true; });
    HostThread host(*e.processor);

    // Straight into the handlers, as fast as they take it, with the tick running in between.
    RandomPayloads random(20261226);
    for (int i = 0; i < 6000; ++i)
    {
        const auto& event = PageEventTable::events[random.pick(PageEventTable::events.size())];
        if (opensSomething(event.name))
            continue;
        (e.editor.get()->*event.handler)(random.payload());
        if (i % 50 == 0)
            e.editor->tick();
        if (i % 200 == 0)
            juce::dispatchNextMessageOnSystemQueue(true);
    }

    // From the page: random names (known ones and not) with random payloads, at full speed.
    e.run(R"js(
      (() => {
        let seed = 7;
        const rnd = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
        const names = ['vm_hello', 'vm_powerMode', 'vm_stats', 'vm_get', 'vm_ready', 'vm_automation', 'vm_view',
          'vm_labels', 'vm_connectionOrder', 'vm_stageView', 'vm_macros', 'vm_commands', 'vm_loadUrl',
          'vm_samplesHello', 'vm_record', 'vm_sampleData', 'vm_learnCC', 'vm_patchList', 'vm_patchRead',
          'vm_patchApply', 'vm_patchDelete', 'vm_openUrl', 'vm_share', 'vm_dropTarget', 'vm_nativeApple',
          'vm_', '', 'x'.repeat(300), '__proto__', 'constructor'];
        const value = (d) => {
          switch (rnd(d > 3 ? 6 : 9)) {
            case 0: return null; case 1: return rnd(2) === 0; case 2: return rnd(1e9) - 5e8;
            case 3: return Math.random() * 1e300; case 4: return 'ß\u2028'.repeat(rnd(5));
            case 5: return -0;
            case 6: return Array.from({ length: rnd(5) }, () => value(d + 1));
            case 7: { const o = {}; for (let i = rnd(5); i > 0; --i) o[['id', 'stage', 'mode', 'commands', 'patch', 'keys', 'data', 'url'][rnd(8)]] = value(d + 1); return o; }
            default: return { type: rnd(14), id: rnd(40), blockType: rnd(60), param: rnd(300), value: rnd(1000) };
          }
        };
        for (let i = 0; i < 4000; ++i) window.__send(names[rnd(names.length)], value(0));
        return 1;
      })()
    )js");
    e.sync(); // every event before this one has been handled

    const int before = host.blocks;
    ASSERT_TRUE(spinUntil([&] { return host.blocks > before + 20; }, 10000)) << "the host keeps rendering";
    host.stop();
    EXPECT_TRUE(host.finite);
    EXPECT_TRUE(e.editor->getBrowser().isPageLoaded());
}

} // namespace
} // namespace veskmurl::plugin::test
