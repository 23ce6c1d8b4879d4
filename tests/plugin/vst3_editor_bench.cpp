// The instrument in the small VST3 host with its editor open, at 48 kHz and 128-frame blocks, on
// the demo patch and on the busy world: an audio thread calls the plug-in at the pace of real time
// while the host's message thread runs its loop. Reports the audio callback's share of its 2.67 ms
// budget (mean and worst), the CPU of the message thread, of the helper and of the page's web
// process (shares of one core), their memory, and the page's frame and draw rates. Run under a display:
//     xvfb-run -a -s "-screen 0 1280x1024x24" vst3_editor_bench [seconds=10]
#include "vst3_editor_support.h"
#include "../browser/ProcessTree.h"
#include "../engine/BusyPatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace veskmurl::plugin::test;
using veskmurl::browser::testing::descendants;
using veskmurl::browser::testing::processCpuSeconds;
using veskmurl::browser::testing::webProcessOf;

constexpr double kRate = 48000.0;
constexpr int kFrames = 128;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1.0e9;
}

// Resident memory of a process in MiB, from /proc/<pid>/status.
double residentMiB(int pid)
{
    const auto status = juce::File("/proc/" + juce::String(pid) + "/status").loadFileAsString();
    return status.fromFirstOccurrenceOf("VmRSS:", false, false).upToFirstOccurrenceOf("kB", false, false).trim().getDoubleValue() / 1024.0;
}

int helperProcess()
{
    for (const auto pid : descendants(static_cast<int>(::getpid())))
        if (juce::File("/proc/" + juce::String(pid) + "/cmdline").loadFileAsString().contains("veskmurl-webview"))
            return pid;
    return 0;
}

// Calls the plug-in every 128 frames at the pace of real time and times each call.
class PacedAudioThread
{
public:
    explicit PacedAudioThread(juce::AudioPluginInstance& instanceToUse) : instance(instanceToUse)
    {
        durations.reserve(1 << 20); // about 45 minutes of callbacks: the thread never allocates while timing
        thread = std::thread([this] { run(); });
    }

    ~PacedAudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Starts counting from now (what came before is warm-up).
    void resetFigures() { resetRequested = true; }

    double meanBudgetPercent() const { return calls > 0 ? 100.0 * busySeconds / (calls * kFrames / kRate) : 0.0; }
    double worstBudgetPercent() const { return 100.0 * worstSeconds / (kFrames / kRate); }

    // The share of the budget that 99 % of the callbacks stay within.
    double percentile99BudgetPercent()
    {
        if (durations.empty())
            return 0.0;
        const auto at = durations.begin() + static_cast<std::ptrdiff_t>(durations.size() * 99 / 100);
        std::nth_element(durations.begin(), at, durations.end());
        return 100.0 * *at / (kFrames / kRate);
    }
    long long lateCallbacks() const { return late; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), kFrames);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFrames / kRate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            if (resetRequested.exchange(false))
            {
                calls = 0;
                busySeconds = worstSeconds = 0.0;
                late = 0;
                durations.clear();
            }
            buffer.clear();
            const auto start = std::chrono::steady_clock::now();
            instance.processBlock(buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            const double seconds = std::chrono::duration<double>(end - start).count();
            busySeconds += seconds;
            worstSeconds = std::max(worstSeconds, seconds);
            ++calls;
            if (durations.size() < durations.capacity())
                durations.push_back(seconds);
            next += period;
            if (end > next)
            {
                ++late;
                next = end; // a late call starts a new schedule instead of bursting to catch up
            }
            std::this_thread::sleep_until(next);
        }
    }

    juce::AudioPluginInstance& instance;
    std::thread thread;
    std::atomic<bool> running { true };
    std::atomic<bool> resetRequested { false };
    long long calls = 0, late = 0;
    double busySeconds = 0.0, worstSeconds = 0.0;
    std::vector<double> durations;
};

void runOnePatch(const char* name, const std::string& patch, double warmUpSeconds, double seconds)
{
    const double hostBefore = residentMiB(static_cast<int>(::getpid()));
    HostedPlugin plugin(VESKMURL_INSTRUMENT_VST3, patch, kRate, kFrames);
    if (plugin.loaded.instance == nullptr || !plugin.openEditor(0, 0))
    {
        std::printf("%s: the editor did not open\n", name);
        return;
    }
    const auto blocks = plugin.page->evaluate("window.__vm_probe.blocks().length");
    PacedAudioThread audio(*plugin.loaded.instance);
    spinUntil([] { return false; }, static_cast<int>(warmUpSeconds * 1000.0));

    const int helper = helperProcess();
    const int web = helper > 0 ? webProcessOf(helper) : 0;
    audio.resetFigures();
    // The page's animation frames, counted by the page itself.
    plugin.page->evaluate("(() => { window.__benchFrames = 0; const count = () => { window.__benchFrames++; requestAnimationFrame(count); }; requestAnimationFrame(count); return 1; })()");
    const auto draws = [&] { return plugin.page->evaluate("window.__vm_probe.renderer.drawCount").getDoubleValue(); };
    const double drawsStart = draws();
    const double messageStart = threadCpuSeconds();
    const double helperStart = processCpuSeconds(helper), webStart = web > 0 ? processCpuSeconds(web) : 0.0;
    const double webMiBStart = web > 0 ? residentMiB(web) : 0.0;
    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    spinUntil([] { return false; }, static_cast<int>(seconds * 1000.0));
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const double messageCpu = threadCpuSeconds() - messageStart;
    const double helperCpu = processCpuSeconds(helper) - helperStart;
    const double webCpu = web > 0 ? processCpuSeconds(web) - webStart : 0.0;
    const double drawn = draws() - drawsStart;
    const double frames = plugin.page->evaluate("window.__benchFrames").getDoubleValue();
    const double hostMiB = residentMiB(static_cast<int>(::getpid()));
    audio.stop();

    std::printf("%s (%s blocks, %.1f s):\n", name, blocks.toRawUTF8(), wall);
    std::printf("  audio callback: %.2f %% of its budget on average, %.1f %% for 99 %% of the calls, %.1f %% at worst; "
                "%lld of %.0f woke late\n",
                audio.meanBudgetPercent(), audio.percentile99BudgetPercent(), audio.worstBudgetPercent(), audio.lateCallbacks(),
                wall * kRate / kFrames);
    std::printf("  message thread: %.1f %% of a core\n", 100.0 * messageCpu / wall);
    std::printf("  helper: %.1f %% of a core, %.0f MiB; web process: %.1f %% of a core, %.0f MiB (%.0f MiB when timing began)\n",
                100.0 * helperCpu / wall, residentMiB(helper), 100.0 * webCpu / wall, web > 0 ? residentMiB(web) : 0.0, webMiBStart);
    std::printf("  host process: %.0f MiB (%.0f MiB more than before the plug-in)\n", hostMiB, hostMiB - hostBefore);
    std::printf("  page: %.1f animation frames and %.1f stage draws per second\n", frames / wall, drawn / wall);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    setenv("VESKMURL_NO_TELEMETRY", "1", 1);
    return veskmurl::plugin::test::runWithGuiInFreshUserFolders("veskmurl-vst3-bench", [seconds] {
        const auto demo = juce::File(juce::String(VESKMURL_SOURCE_DIR) + "/web/patches/04-rotating-sequencer.veskmurl").loadFileAsString();
        runOnePatch("demo patch", demo.toStdString(), 2.0, seconds);
        // The busy world needs a few seconds to fill its particle pool.
        runOnePatch("busy world", veskmurl::dsp::busy::busyPatchDocument(), 8.0, seconds);
        return 0;
    });
}
