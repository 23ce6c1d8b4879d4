// The stage draw pass of the built page in the embedded browser (WebKitGTK, software rendering
// under Xvfb): the page is served from the compiled-in resources and runs the busy-world
// benchmark (web/test/bench/busyWorld.js: 100 blocks, 99 connections, 12 beams, 4,000 moving
// particles) on its own stage renderer. Run under a display (xvfb-run); prints a report against
// the 60 Hz frame budget.
//
// usage: page_draw_bench [frames=200] [width=1280] [height=800] [script=busyWorld.js]

#include "JuceTestRuntime.h"
#include "PageHost.h"
#include "ResourceProvider.h"

#include <cstdlib>
#include <iostream>

namespace veskmurl::browser::testing
{
namespace
{
int runBench (int frames, int width, int height, const juce::File& scriptFile)
{
    auto script = scriptFile.loadFileAsString();
    if (script.isEmpty())
    {
        std::cerr << "page_draw_bench: cannot read " << scriptFile.getFullPathName() << "\n";
        return 2;
    }
    script = script.replace ("= FRAMES;", "= " + juce::String (frames) + ";");

    PageHost host (WebBrowserComponent::Options()
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path) { return veskmurl::plugin::getResource (path); }),
                   { "benchResult" }, width, height);
    host.browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    const bool started = spinUntil ([&]
                                    {
                                        const auto r = host.evaluate ("!!(window.__vm_probe && window.__vm_probe.renderer)");
                                        return r.getResult() != nullptr && static_cast<bool> (*r.getResult());
                                    },
                                    30000);
    if (! started)
    {
        std::cerr << "page_draw_bench: the page did not start\n" << host.log.joinIntoString ("\n") << "\n";
        return 1;
    }
    // The benchmark resolves a promise; its result comes back as an event.
    host.evaluate ("(" + script.trimEnd().trimCharactersAtEnd (";")
                   + ").then((r) => window.__JUCE__.backend.emitEvent('benchResult', JSON.parse(r))); 0");
    if (! host.waitFor ("benchResult", 1, 600000))
    {
        std::cerr << "page_draw_bench: no result\n";
        return 1;
    }
    const auto& r = host.first ("benchResult")->payload;
    std::cout << juce::JSON::toString (r, true) << "\n";
    const double mean = r["mean"];
    const double budget = 1000.0 / 60.0;
    std::cout << "draw pass: 100 blocks, 99 connections, 12 beams, 4000 particles; " << width << "x" << height << ", " << frames
              << " frames, embedded browser (WebKitGTK, software)\n"
              << "  mean " << mean << " ms, median " << static_cast<double> (r["median"]) << " ms, p95 "
              << static_cast<double> (r["p95"]) << " ms\n"
              << "  " << 100.0 * mean / budget << " % of a 60 Hz frame: the draw pass alone sustains about " << 1000.0 / mean
              << " frames/s\n";
    return 0;
}
} // namespace
} // namespace veskmurl::browser::testing

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi (argv[1]) : 200;
    const int width = argc > 2 ? std::atoi (argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi (argv[3]) : 800;
    const juce::File script (argc > 4 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]) : juce::File (VESKMURL_BUSY_WORLD_SCRIPT));
    veskmurl::browser::testing::JuceTestRuntime runtime;
    return veskmurl::browser::testing::runBench (frames, width, height, script);
}
