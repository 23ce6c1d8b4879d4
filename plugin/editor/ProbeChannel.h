#pragma once
// A test seam for end-to-end tests of the real application: with VESKMURL_PROBE_DIR naming an
// existing folder, the editor evaluates each page expression a test drops there and writes the
// answer beside it. Off unless the variable is set; files only, no listener.
//
// The test writes "<name>.js" (by renaming a finished file into place) holding one JavaScript
// expression; the channel removes it, evaluates it in the page (awaiting a promise), and writes
// "<name>.json": {"value": <the value as JSON>} or {"error": "<message>"}. Message thread.
#include "veskmurl/browser/WebBrowserComponent.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace veskmurl::plugin {

class ProbeChannel : private juce::Timer
{
public:
    /// A channel on `folder` that evaluates in `browser`, which must outlive it.
    ProbeChannel(veskmurl::browser::WebBrowserComponent& browser, juce::File folder);
    ~ProbeChannel() override;

    /// The channel VESKMURL_PROBE_DIR asks for, or null when it is unset or not a folder.
    static std::unique_ptr<ProbeChannel> fromEnvironment(veskmurl::browser::WebBrowserComponent& browser);

    /// The script that starts evaluating `expression` and keeps its answer (a JSON text) in the
    /// page under `slot`, and the script that takes the finished answers out: a JSON text of an
    /// object from slot to answer.
    static juce::String startScript(const juce::String& expression, int slot);
    static juce::String collectScript();

private:
    void timerCallback() override;
    void startRequests();
    void collectAnswers();
    void writeAnswer(const juce::String& name, const juce::String& json) const;

    veskmurl::browser::WebBrowserComponent& browser;
    juce::File folder;
    int nextSlot = 0;
    std::map<int, juce::String> pending; // page slot -> request name
    bool collecting = false;             // a collect script is out; its answer is awaited
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace veskmurl::plugin
