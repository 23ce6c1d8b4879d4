// Throughput of native-to-page events the size of an engine snapshot (about 20,000 numbers),
// sent at 60 per second for a while: round-trip latency (the page answers each with a tiny event),
// the native cost of formatting and sending, and the CPU used by this process, the helper and the
// browser's own processes. Run under a display (xvfb-run); prints a report.
//
// usage: browser_bench [seconds=10] [rate=60] [numbers=20000]

#include "JsonWriter.h"
#include "JuceTestRuntime.h"
#include "PageHost.h"
#include "ProcessTree.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

namespace veskmurl::browser::testing
{
namespace
{
// The page answers each snapshot with its own seq, which lets acked() find the matching send time.
// `numbers` is overwritten by each snapshot, so the summary gives the size of the last one and not
// a sum. 'ready' goes out last, after both listeners are registered; a snapshot sent earlier would
// find nobody listening.
const char* kPage = R"html(<!doctype html><html><body style="margin:0;background:#111">
<script>
  const backend = window.__JUCE__.backend;
  let received = 0, numbers = 0;
  backend.addEventListener('snapshot', (s) => {
    received++;
    numbers = s.particles.length + s.beams.length + s.connections.length + s.monitors.length;
    backend.emitEvent('ack', { seq: s.seq });
  });
  backend.addEventListener('finish', () => backend.emitEvent('summary', { received, numbers }));
  backend.emitEvent('ready', {});
</script></body></html>)html";

// User plus system time since the process started, so a caller takes two readings and subtracts
// them.
double selfCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A snapshot-shaped payload: particles (3 numbers each), beams (4), connections (2) and
// monitors (5), with float-precision values as the engine produces them.
juce::var makeSnapshot (int seq, int numbers, std::mt19937& random)
{
    // Drawn as float and widened to double, which gives the formatter the short float values it
    // meets with real engine data.
    std::uniform_real_distribution<float> position (-60.0f, 60.0f);
    auto floats = [&] (int count)
    {
        juce::Array<juce::var> values;
        values.ensureStorageAllocated (count);
        for (int i = 0; i < count; ++i)
            values.add (static_cast<double> (position (random)));
        return values;
    };
    auto* snapshot = new juce::DynamicObject();
    snapshot->setProperty ("seq", seq);
    snapshot->setProperty ("view", 0);
    // Integer division rounds each list down to whole records. 20000 numbers give 12000 for
    // particles, 4000 for beams, 2000 for connections and 2000 for monitors; 50 give 30, 8, 5 and
    // 5, which is 48 in all.
    snapshot->setProperty ("particles", floats ((numbers * 6 / 10) / 3 * 3));
    snapshot->setProperty ("beams", floats ((numbers * 2 / 10) / 4 * 4));
    juce::Array<juce::var> connections;
    for (int i = 0; i < numbers / 10; ++i)
        connections.add (static_cast<int> (random() % 512));
    snapshot->setProperty ("connections", connections);
    snapshot->setProperty ("monitors", floats ((numbers / 10) / 5 * 5));
    // The var takes a counted reference to the object and frees it with the last copy.
    return juce::var (snapshot);
}

// Takes a copy, so sorting leaves the caller's order alone. The index is rounded down: for 600
// values and p 0.95 it is 0.95 * 599 = 569.05, hence element 569, and p 1.0 gives the maximum. The
// empty case must return early, because size() - 1 would wrap around.
double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort (values.begin(), values.end());
    return values[static_cast<size_t> (p * static_cast<double> (values.size() - 1))];
}

// One measurement: run() notes when each event leaves and acked() turns the page's answers into
// latencies. The counters are never reset, so an object serves for a single run().
class Bench
{
public:
    Bench (double secondsToRun, int eventsPerSecond, int numbersPerEvent)
        : seconds (secondsToRun), rate (eventsPerSecond), numbers (numbersPerEvent) {}

    int run()
    {
        PageFiles files;
        files["index.html"] = { kPage, "text/html" };
        auto options = WebBrowserComponent::Options()
                           .withNativeIntegrationEnabled()
                           .withKeepPageLoadedWhenBrowserIsHidden()
                           .withResourceProvider (serveFiles (files))
                           .withEventListener ("ack", [this] (const juce::var& p) { acked (static_cast<int> (p["seq"])); });
        PageHost host (options, { "ready", "summary" }, 1280, 800);
        host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
        if (! host.waitFor ("ready") || ! spinUntil ([&] { return host.browser->isPageLoaded(); }))
        {
            std::cerr << "the page did not load\n" << host.log.joinIntoString ("\n") << "\n";
            return 1;
        }

        // A fixed seed makes the payloads the same from run to run, which keeps results
        // comparable.
        std::mt19937 random (1);
        // Payloads are made before the run so that only formatting and sending are timed.
        std::vector<juce::var> payloads;
        // Eight different payloads are used in turn; their seq of 0 is replaced before each send.
        for (int i = 0; i < 8; ++i)
            payloads.push_back (makeSnapshot (0, numbers, random));
        std::string text;
        constexpr int kFormatRounds = 20;
        // Returns the mean milliseconds for one payload. `text` keeps its capacity between rounds,
        // so after the warm-up little of the time goes to allocation.
        auto formatRounds = [&]
        {
            const auto formatStart = juce::Time::getMillisecondCounterHiRes();
            for (int i = 0; i < kFormatRounds; ++i)
            {
                text.clear();
                appendJson (text, payloads[static_cast<size_t> (i) % payloads.size()]);
            }
            return (juce::Time::getMillisecondCounterHiRes() - formatStart) / kFormatRounds;
        };
        formatRounds(); // warm-up
        const auto formatMs = formatRounds();
        // The size of the payload formatted last (round 19, so payload 19 % 8 = 3), with seq 0.
        const auto bytesPerEvent = text.size();

        const int helperPid = host.browser->getHelperProcessId();
        // Walks the process tree anew on each call, so that browser processes started during the
        // run are counted at the end.
        auto helperTree = [&] { auto all = descendants (helperPid); all.push_back (helperPid); return all; };
        auto cpuOf = [&] (const std::vector<int>& pids) { double s = 0; for (auto pid : pids) s += processCpuSeconds (pid); return s; };

        const auto selfStart = selfCpuSeconds();
        const auto treeStart = cpuOf (helperTree());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // 60 events per second give 16.67 ms between sends, and 10 seconds of them a total of 600.
        const double interval = 1000.0 / rate;
        const int total = static_cast<int> (seconds * rate);
        // Sized before the first send, since acked() drops each seq that lies outside this vector.
        sendTimes.assign (static_cast<size_t> (total), 0.0);
        latencies.reserve (static_cast<size_t> (total));
        double sendCostMs = 0;

        int sent = 0;
        // The condition does the sending itself: it is evaluated again and again while the message
        // loop runs, and the page's answers arrive between evaluations.
        spinUntil ([&]
                   {
                       const auto now = juce::Time::getMillisecondCounterHiRes();
                       // Due times count from the start and not from the previous send, so a late
                       // wake-up catches up instead of lowering the rate. With nothing sent after
                       // 40 ms at 60 per second, events 0, 1 and 2 (due at 0, 16.7 and 33.3 ms) go
                       // out together.
                       while (sent < total && now - start >= sent * interval)
                       {
                           // Copying the var shares the object, so the new seq is written into the
                           // pooled payload itself.
                           auto payload = payloads[static_cast<size_t> (sent) % payloads.size()];
                           payload.getDynamicObject()->setProperty ("seq", sent);
                           const auto before = juce::Time::getMillisecondCounterHiRes();
                           // Stored before the send, so the latency includes formatting and an
                           // answer finds its time already in place.
                           sendTimes[static_cast<size_t> (sent)] = before;
                           host.browser->emitEventIfBrowserIsVisible ("snapshot", payload);
                           sendCostMs += juce::Time::getMillisecondCounterHiRes() - before;
                           ++sent;
                       }
                       // Stops once each event is answered, or 5 seconds after the planned end if
                       // some answers stay out; the 10 extra seconds below are the outer limit.
                       return sent == total && (ackCount == total || now - start > seconds * 1000.0 + 5000.0);
                   },
                   static_cast<int> (seconds * 1000.0) + 10000);
        const auto elapsedS = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        const auto selfCpu = selfCpuSeconds() - selfStart;
        const auto tree = helperTree();
        const auto treeCpu = cpuOf (tree) - treeStart;

        // Sent after the CPU readings, which keeps the summary exchange out of the figures.
        host.browser->emitEventIfBrowserIsVisible ("finish", juce::var (new juce::DynamicObject()));
        host.waitFor ("summary");
        // Null when the page gave no summary in time; the report then prints -1 for its figures.
        const auto* summary = host.first ("summary");

        std::cout << "native-to-page snapshot events: " << sent << " sent at " << rate << "/s over " << elapsedS << " s, "
                  << ackCount << " answered, " << (summary != nullptr ? static_cast<int> (summary->payload["received"]) : -1)
                  << " received by the page\n"
                  << "  payload: " << (summary != nullptr ? static_cast<int> (summary->payload["numbers"]) : -1) << " numbers, "
                  << bytesPerEvent << " bytes of JSON\n"
                  << "  round trip (send to the page's answer), ms: p50 " << percentile (latencies, 0.5) << ", p95 "
                  << percentile (latencies, 0.95) << ", p99 " << percentile (latencies, 0.99) << ", max "
                  << percentile (latencies, 1.0) << "\n"
                  << "  native cost per event on the message thread (format + send): " << sendCostMs / std::max (sent, 1)
                  << " ms; formatting the JSON alone, timed apart before the run: " << formatMs << " ms\n"
                  << "  CPU, % of one core: this process " << 100.0 * selfCpu / elapsedS << ", helper and browser processes ("
                  << tree.size() << ") " << 100.0 * treeCpu / elapsedS << "\n";
        // A single unanswered event makes the program fail, even though the report is printed.
        return ackCount == total ? 0 : 1;
    }

private:
    void acked (int seq)
    {
        // The seq comes back from the page, so it is checked before it serves as an index.
        if (seq < 0 || static_cast<size_t> (seq) >= sendTimes.size())
            return;
        latencies.push_back (juce::Time::getMillisecondCounterHiRes() - sendTimes[static_cast<size_t> (seq)]);
        ++ackCount;
    }

    double seconds;
    int rate, numbers;
    std::vector<double> sendTimes, latencies;
    int ackCount = 0;
};

} // namespace
} // namespace veskmurl::browser::testing

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    const int rate = argc > 2 ? std::atoi (argv[2]) : 60;
    const int numbers = argc > 3 ? std::atoi (argv[3]) : 20000;
    // Declared before the bench, so JUCE is up before the browser is created in run() and shuts
    // down after it is gone.
    veskmurl::browser::testing::JuceTestRuntime runtime;
    veskmurl::browser::testing::Bench bench (seconds, rate, numbers);
    return bench.run();
}
