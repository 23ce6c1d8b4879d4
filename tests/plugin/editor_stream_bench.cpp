// Snapshot streaming of a busy world (about 4,000 particles) at 60 snapshots a second through the
// real editor and embedded browser: the editor tick's CPU time on the message thread (take,
// flatten, write and send), the CPU share of the helper and of the page's web process, and the
// page's receive time (from the send to the page's listener, parse included). Run under a display:
//     xvfb-run -a -s "-screen 0 1280x1024x24" editor_stream_bench [seconds=10]
#include "editor_test_support.h"
#include "../browser/ProcessTree.h"
#include "../engine/BusyPatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include <unistd.h>

namespace {

using veskmurl::browser::testing::processCpuSeconds;
using veskmurl::browser::testing::webProcessOf;
using veskmurl::plugin::VeskMurlEditor;
using veskmurl::plugin::VeskMurlProcessor;
using veskmurl::plugin::test::evaluate;
using veskmurl::plugin::test::spinUntil;

// Runs the engine, the editor and the page together at a fixed pace and prints what the streaming
// costs, without judging it against a limit. After warming up the engine, each step renders one
// audio block, ticks the editor and then sends a time stamp. The page counts snapshots and
// particles, at three array entries each, and stores how old every stamp is on arrival. CPU
// figures are differences between counters read before and after the work.
const char* kPage = R"html(<!doctype html><html><body style="margin:0;background:#111"><script>
const backend = window.__JUCE__.backend;
window.bench = { snapshots: 0, particles: 0, delays: [] };
backend.addEventListener('vm_snapshot', (s) => { bench.snapshots++; bench.particles += s.particles.length / 3; });
backend.addEventListener('vm_benchSent', (m) => bench.delays.push(Date.now() - m.at));
backend.emitEvent('vm_hello', {});
</script></body></html>)html";

// Counts only the calling thread's CPU time, so waiting and other threads' work are left out. Both
// readings of a pair must come from the same thread. For example, 1 s and 500,000,000 ns give
// 1500.0.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

int run(double seconds)
{
    constexpr double kRate = 48000.0;
    constexpr int kFrames = 800; // one sixtieth of a second: every block publishes a snapshot
    // The wrapper type applies to processors created afterwards, so it is set just before this one
    // and put back straight after.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<VeskMurlProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor->prepareToPlay(kRate, kFrames);
    // The engine is made by prepareToPlay, so it must run before this dereference.
    veskmurl::dsp::busy::buildBusyPatch(*processor->getTopEngine());
    juce::AudioBuffer<float> buffer(2, kFrames);
    juce::MidiBuffer midi;
    // 8 s at 800 frames a block is 480 blocks. No editor exists yet, so the loop takes each
    // snapshot itself.
    for (int i = 0; i < static_cast<int>(8.0 * kRate / kFrames); ++i) // let the pool fill
    {
        processor->processBlock(buffer, midi);
        processor->takeSnapshot();
    }

    auto editor = std::make_unique<VeskMurlEditor>(*processor, [](const juce::String&) {
        veskmurl::browser::Resource page;
        const std::string text(kPage);
        page.data.resize(text.size());
        std::memcpy(page.data.data(), text.data(), text.size());
        page.mimeType = "text/html";
        return std::optional<veskmurl::browser::Resource>(page);
    });
    juce::DocumentWindow window("bench", juce::Colours::black, 0);
    window.setContentNonOwned(editor.get(), true);
    window.setVisible(true);
    auto& browser = editor->getBrowser();
    // The page must have loaded and its script must have run, or there would be no listeners to
    // count the first snapshots.
    spinUntil([&] { return browser.isPageLoaded() && evaluate(browser, "typeof bench").toString() == "object"; });
    const int helper = browser.getHelperProcessId();
    const int web = webProcessOf(helper);

    const double helperStart = processCpuSeconds(helper), webStart = web > 0 ? processCpuSeconds(web) : 0.0;
    const double start = juce::Time::getMillisecondCounterHiRes();
    double tickCpuMs = 0.0, worstTickMs = 0.0;
    int ticks = 0;
    // Deadlines advance from the start time and not from the last tick, so a slow tick does not
    // shift the later ones; a loop that falls behind catches up without waiting. Ten seconds give
    // about 600 ticks.
    for (double next = start; next < start + seconds * 1000.0; next += 1000.0 / 60.0)
    {
        spinUntil([&] { return juce::Time::getMillisecondCounterHiRes() >= next; }, 1000);
        processor->processBlock(buffer, midi);
        // Measuring starts after processBlock, which runs on this same thread, so audio rendering
        // is not charged to the tick.
        const double before = threadCpuMs();
        editor->tick();
        const double cost = threadCpuMs() - before;
        auto* sent = new juce::DynamicObject();
        sent->setProperty("at", static_cast<double>(juce::Time::currentTimeMillis()));
        // The stamp follows the snapshot over the same ordered bridge, so its delay includes the
        // time the page spends on that snapshot. Both ends read wall-clock milliseconds, which
        // makes them comparable.
        browser.emitEventIfBrowserIsVisible("vm_benchSent", juce::var(sent));
        tickCpuMs += cost;
        worstTickMs = std::max(worstTickMs, cost);
        ++ticks;
    }
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const double helperCpu = processCpuSeconds(helper) - helperStart;
    const double webCpu = web > 0 ? processCpuSeconds(web) - webStart : 0.0;
    // Late arrivals get up to 10 s, with two allowed to be missing: 600 ticks wait for 598 delays.
    // The wall time and CPU totals were taken earlier, so this wait does not dilute them.
    spinUntil([&] { return static_cast<int>(evaluate(browser, "bench.delays.length")) >= ticks - 2; }, 10000);
    // Percentiles are picked by index from the sorted delays: with 600 of them, the median is
    // entry 300 and the 95th percentile entry 570. With none, the figures fall back to 0.
    const auto page = evaluate(browser, "(() => { const d = [...bench.delays].sort((a, b) => a - b); "
                                        "return { snapshots: bench.snapshots, particles: bench.particles / Math.max(1, bench.snapshots), "
                                        "median: d[Math.floor(d.length / 2)] || 0, p95: d[Math.floor(d.length * 0.95)] || 0, "
                                        "max: d[d.length - 1] || 0 }; })()");

    std::cout << "snapshot streaming, " << wallSeconds << " s at 60 per second\n"
              << "  snapshots sent " << ticks << ", received by the page " << page["snapshots"].toString()
              << ", particles per snapshot " << page["particles"].toString() << "\n"
              << "  message thread (tick: take, flatten, write, send): mean " << tickCpuMs / std::max(1, ticks)
              << " ms, worst " << worstTickMs << " ms, " << 100.0 * tickCpuMs / 1000.0 / wallSeconds << " % of one core\n"
              << "  helper process: " << 100.0 * helperCpu / wallSeconds << " % of one core\n"
              << "  page (web process): " << 100.0 * webCpu / wallSeconds << " % of one core"
              << (web > 0 ? "" : " (web process not found)") << "\n"
              << "  page receive time (send to listener, parse included): median " << page["median"].toString()
              << " ms, 95th percentile " << page["p95"].toString() << " ms, worst " << page["max"].toString() << " ms\n";

    // The window does not own the editor, so it must let go of it before the editor is destroyed.
    // The editor in turn goes before the processor it refers to.
    window.clearContentComponent();
    editor.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // atof gives 0 for text that is no number, which the lower bound turns into a one-second run.
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-bench", [seconds] { return run(seconds); });
}
