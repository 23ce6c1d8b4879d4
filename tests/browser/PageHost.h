#pragma once
// A window hosting one WebBrowserComponent for tests, with the events and log lines it saw and
// a way to run the message loop until something happens.

#include "veskmurl/browser/WebBrowserComponent.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace veskmurl::browser::testing
{
// Runs the message loop until done() holds or timeoutMs pass; returns done().
inline bool spinUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

// Files served by name (the last path segment, without the query), with their MIME types.
using PageFiles = std::map<juce::String, std::pair<std::string, juce::String>>;

inline WebBrowserComponent::ResourceProvider serveFiles (PageFiles files)
{
    return [files = std::move (files)] (const juce::String& path) -> std::optional<Resource>
    {
        auto name = path.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
        if (name.isEmpty())
            name = "index.html";
        const auto found = files.find (name);
        if (found == files.end())
            return std::nullopt;
        Resource r;
        const auto& bytes = found->second.first;
        r.data.resize (bytes.size());
        std::memcpy (r.data.data(), bytes.data(), bytes.size());
        r.mimeType = found->second.second;
        return r;
    };
}

class PageHost
{
public:
    struct Event
    {
        juce::String name;
        juce::var payload;
    };

    // listenTo: event names whose payloads are recorded in events.
    PageHost (WebBrowserComponent::Options options, const juce::StringArray& listenTo, int width = 640, int height = 400)
        : window ("browser test", juce::Colours::black, 0)
    {
        for (const auto& name : listenTo)
            options = options.withEventListener (name, [this, name] (const juce::var& payload) { events.push_back ({ name, payload }); });
        options = options.withLogger ([this] (const juce::String& line) { log.add (line); });
        browser = std::make_unique<WebBrowserComponent> (options);
        browser->setSize (width, height);
        window.setContentNonOwned (browser.get(), true);
        window.setVisible (true);
    }

    ~PageHost() { destroyBrowser(); }

    void destroyBrowser()
    {
        window.clearContentComponent();
        browser.reset();
    }

    int count (const juce::String& name) const
    {
        return static_cast<int> (std::count_if (events.begin(), events.end(), [&] (const Event& e) { return e.name == name; }));
    }

    const Event* first (const juce::String& name) const
    {
        for (const auto& e : events)
            if (e.name == name)
                return &e;
        return nullptr;
    }

    bool waitFor (const juce::String& name, int number = 1, int timeoutMs = 20000)
    {
        return spinUntil ([&] { return count (name) >= number; }, timeoutMs);
    }

    bool logContains (const juce::String& text) const
    {
        for (const auto& line : log)
            if (line.contains (text))
                return true;
        return false;
    }

    // Sends the page a document as the editor does: its text, its key -> id map (JSON text), no
    // Stage ids, power on, the host stopped.
    void sendPatch (const juce::String& patch, const juce::String& ids, bool standalone = false)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("patch", patch);
        payload->setProperty ("ids", juce::JSON::parse (ids));
        payload->setProperty ("innerIds", juce::JSON::parse ("{}"));
        payload->setProperty ("standalone", standalone);
        payload->setProperty ("powerMode", 1);
        payload->setProperty ("hostPlaying", false);
        browser->emitEventIfBrowserIsVisible ("vm_patch", juce::var (payload));
    }

    // Evaluates a script and waits for its answer.
    WebBrowserComponent::EvaluationResult evaluate (const juce::String& script)
    {
        std::optional<WebBrowserComponent::EvaluationResult> answer;
        browser->evaluateJavascript (script, [&] (WebBrowserComponent::EvaluationResult r) { answer = std::move (r); });
        spinUntil ([&] { return answer.has_value(); });
        return answer.has_value() ? *answer : WebBrowserComponent::EvaluationResult::failure ("no answer");
    }

    juce::DocumentWindow window;
    std::unique_ptr<WebBrowserComponent> browser;
    std::vector<Event> events;
    juce::StringArray log;
};

/// A script's answer as text, or "error: " and the error.
inline juce::String evaluateText (PageHost& host, const juce::String& script)
{
    const auto r = host.evaluate (script);
    return r.getResult() != nullptr ? r.getResult()->toString() : "error: " + (r.getError() != nullptr ? *r.getError() : juce::String());
}

/// Runs the message loop for a moment, so the page can draw and answer.
inline void settle() { spinUntil ([] { return false; }, 30); }
} // namespace veskmurl::browser::testing
