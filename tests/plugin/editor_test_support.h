#pragma once
// The editor under a display with a small page that speaks the bridge protocol: it greets the
// native side as the real page does (vm_hello, vm_get, vm_samplesHello, vm_commands, and vm_ready
// after each vm_patch), records every native event, and lets the test send any page event.
#include "editor/VeskMurlEditor.h"
#include "processor_test_support.h"
#include "sample_test_support.h"

#include <functional>
#include <optional>

namespace veskmurl::plugin::test {

/// Runs `body` inside JUCE's GUI runtime set up as in a standalone application (so that JUCE
/// installs its X error handlers: a bare Xvfb has no window manager and lacks some atoms JUCE
/// sets), with the web view's profile and the user's files in a fresh folder, not the user's.
inline int runWithGuiInFreshUserFolders(const char* name, const std::function<int()>& body)
{
    // CTest runs each test in a process of its own, several at once: a name unique to this process
    // keeps one from taking (and at its end deleting) another's folder.
    const auto data = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile(juce::String(name) + "-" + juce::Uuid().toString());
    data.createDirectory();
    setenv("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    setenv("HOME", data.getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        const juce::ScopedJuceInitialiser_GUI juce;
        result = body();
    }
    data.deleteRecursively();
    return result;
}

/// Runs the message loop for about `ms` milliseconds.
inline void spinFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    spinUntil([&] { return juce::Time::getMillisecondCounter() > end; }, ms + 100);
}

inline juce::var evaluate(veskmurl::browser::WebBrowserComponent& browser, const juce::String& script)
{
    std::optional<juce::var> answer;
    browser.evaluateJavascript(script, [&](veskmurl::browser::WebBrowserComponent::EvaluationResult r) {
        answer = r.getResult() != nullptr ? *r.getResult() : juce::var("error: " + *r.getError());
    });
    spinUntil([&] { return answer.has_value(); });
    return answer.value_or(juce::var("no answer"));
}

inline const char* kProtocolPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><script>
const backend = window.__JUCE__.backend;
window.__got = [];
window.__snapshots = { count: 0, last: null };
window.__greetings = (window.__greetings || 0);
const names = ['vm_supportSystem', 'vm_patch', 'vm_account', 'vm_values', 'vm_sampleInfo', 'vm_ccLearned',
  'vm_keysLost', 'vm_hostState', 'vm_paramValues', 'vm_snapshot', 'vm_dropAt', 'vm_patchList',
  'vm_patchSaved', 'vm_patchFile', 'vm_patchDeleted'];
for (const name of names) backend.addEventListener(name, (payload) => {
  if (name === 'vm_snapshot') {
    window.__snapshots.count++;
    window.__snapshots.last = payload;
    window.__snapshots.receiveMs = (window.__snapshots.receiveMs || 0);
    return;
  }
  window.__got.push([name, payload]);
  if (name === 'vm_patch') {
    let blocks = -1;
    try { blocks = (JSON.parse(payload.patch).blocks || []).length; } catch (e) {}
    backend.emitEvent('vm_ready', { blocks, events: 'protocol-test' });
  }
});
window.__send = (name, payload) => backend.emitEvent(name, payload);
window.__names = () => window.__got.map((e) => e[0]);
window.__last = (name) => { for (let i = window.__got.length - 1; i >= 0; --i) if (window.__got[i][0] === name) return window.__got[i][1]; return null; };
backend.emitEvent('vm_hello', {});
backend.emitEvent('vm_get', { keys: ['usageStats'] });
backend.emitEvent('vm_samplesHello', {});
backend.emitEvent('vm_commands', { commands: [{ type: 10, value: 1 }] });
</script></head><body style="margin:0;background:#123">protocol test page</body></html>
)html";

inline veskmurl::browser::WebBrowserComponent::ResourceProvider protocolPage()
{
    return [](const juce::String& path) -> std::optional<veskmurl::browser::Resource> {
        const auto name = path.fromLastOccurrenceOf("/", false, false).upToFirstOccurrenceOf("?", false, false);
        if (name.isNotEmpty() && name != "index.html")
            return std::nullopt;
        veskmurl::browser::Resource page;
        const std::string text(kProtocolPage);
        page.data.resize(text.size());
        std::memcpy(page.data.data(), text.data(), text.size());
        page.mimeType = "text/html";
        return page;
    };
}

/// Every line a capture holds, one a line, for failure messages.
inline juce::String joinedLines(LogCapture& log)
{
    juce::StringArray lines;
    for (const auto& line : log.get())
        lines.add(line);
    return lines.joinIntoString("\n");
}

/// The processor's editor with the compiled-in page, in a window at the screen's top left.
struct ShownEditor
{
    explicit ShownEditor(VeskMurlProcessor& processor)
        : editor(std::make_unique<VeskMurlEditor>(processor)), window("editor", juce::Colours::black, 0)
    {
        window.setContentNonOwned(editor.get(), true);
        window.setTopLeftPosition(0, 0);
        window.setVisible(true);
    }

    ~ShownEditor()
    {
        window.clearContentComponent();
        editor.reset();
    }

    std::unique_ptr<VeskMurlEditor> editor;
    juce::DocumentWindow window;
};

/// A processor with its editor on screen showing the protocol page, greeted and ready.
struct EditorWithPage
{
    /// `prepared`: whether the host prepared the processor (which makes its engine).
    explicit EditorWithPage(juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone,
                            bool prepared = true)
        : processor(makeProcessor(type)), window("editor", juce::Colours::black, 0)
    {
        if (prepared)
            processor->prepareToPlay(48000.0, 512);
        editor = std::make_unique<VeskMurlEditor>(*processor, protocolPage());
        window.setContentNonOwned(editor.get(), true);
        window.setVisible(true);
        ready = spinUntil([&] { return editor->getBrowser().isPageLoaded() && log.contains("VeskMurl: page: ready, " + juce::String(blocks()) + " blocks"); });
    }

    ~EditorWithPage()
    {
        window.clearContentComponent();
        editor.reset();
    }

    int blocks() const
    {
        const auto document = processor->getPatchDocument();
        return document.contains("blocks") ? static_cast<int>(document["blocks"].size()) : 0;
    }

    /// Every log line so far, for failure messages.
    juce::String logText() { return joinedLines(log); }

    juce::var run(const juce::String& script) { return evaluate(editor->getBrowser(), script); }

    /// Sends a page event and waits until the page has seen the answers of everything before it
    /// (the bridge keeps the order both ways).
    void send(const juce::String& name, const juce::String& payloadJs)
    {
        run("window.__send('" + name + "', " + payloadJs + "); 1");
        sync();
    }

    /// Waits for one round trip through the native side.
    void sync()
    {
        const auto before = static_cast<int>(run("window.__got.filter(e => e[0] === 'vm_values').length"));
        run("window.__send('vm_get', {}); 1");
        spinUntil([&] { return static_cast<int>(run("window.__got.filter(e => e[0] === 'vm_values').length")) > before; });
    }

    int count(const juce::String& name)
    {
        return static_cast<int>(run("window.__got.filter(e => e[0] === '" + name + "').length"));
    }

    juce::var last(const juce::String& name) { return run("window.__last('" + name + "')"); }

    LogCapture log;
    std::unique_ptr<VeskMurlProcessor> processor;
    juce::DocumentWindow window;
    std::unique_ptr<VeskMurlEditor> editor;
    bool ready = false;
};

} // namespace veskmurl::plugin::test
