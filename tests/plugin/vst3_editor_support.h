#pragma once
// A plug-in bundle loaded into the small VST3 host with its editor open in a window of the host,
// and its page read through the helper's remote inspector (under a display).
#include "fresh_user_folders.h"
#include "page_inspector.h"
#include "vst3_host_support.h"

#include "XInput.h"

#include <functional>
#include <memory>

namespace veskmurl::plugin::test {

/// One short turn of the host's message loop.
inline void idle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(2); }

/// A moment of the message loop, so the page can draw and answer.
inline void settle()
{
    for (int i = 0; i < 15; ++i)
        idle();
}

/// Runs the message loop until done() holds or timeoutMs pass; returns done().
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return done();
        idle();
    }
    return true;
}

// One plug-in instance with its editor in a window of the host.
struct HostedPlugin
{
    HostedPlugin(const char* module, const std::string& blob, double rate = 48000.0, int block = 512)
        : loaded(load(module, rate, block))
    {
        if (loaded.instance == nullptr)
            return;
        loaded.instance->prepareToPlay(rate, block);
        restore(*loaded.instance, blob);
    }

    ~HostedPlugin()
    {
        closeEditor();
        if (loaded.instance != nullptr)
            loaded.instance->releaseResources();
    }

    // Opens the editor at (x, y) of the screen, `height` tall, and waits until the page has shown
    // the plug-in's patch. Returns whether it did.
    bool openEditor(int x, int y, int height = 800)
    {
        if (loaded.instance == nullptr)
            return false;
        const int port = inspectNextHelperOnFreePort();
        editor.reset(loaded.instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        window = std::make_unique<juce::DocumentWindow>(loaded.description.name, juce::Colours::black, 0);
        window->setTitleBarHeight(0);
        window->setContentNonOwned(editor.get(), true);
        editor->setSize(1280, height);
        window->setTopLeftPosition(x, y);
        window->setVisible(true);
        page = std::make_unique<PageInspector>(port, idle);
        if (!page->connect())
            return false;
        const bool started = page->waitFor("window.__vm_probe?.started", "true") == "true";
        settle();
        return started;
    }

    void closeEditor()
    {
        page.reset();
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
    }

    // A page point (CSS pixels, ratio 1 under Xvfb) read by a script, on the screen.
    juce::Point<int> onScreen(const juce::String& pointScript)
    {
        const auto at = juce::JSON::parse(page->evaluate("JSON.stringify(" + pointScript + ")"));
        return editor->localPointToGlobal(juce::Point<int>(juce::roundToInt(static_cast<double>(at["x"])),
                                                           juce::roundToInt(static_cast<double>(at["y"]))));
    }

    // Opens the header's Source menu with a click and drags its Tone out onto the stage.
    bool dragToneOutOfTheSourceMenu()
    {
        const auto tab = onScreen(R"js((() => { const h = window.__vm_probe.scene.Header; const t = h.Tabs().find((x) => x.name === 'SOURCE');
            return { x: t.x + t.w / 2, y: h.menuRowTop() + 30 * h.u }; })())js");
        if (!veskmurl::browser::testing::clickAt(tab.x, tab.y) || page->waitFor("window.__vm_probe.scene.Header.Openness", "1", 5000) != "1")
            return false;
        const auto item = onScreen(R"js((() => { const i = window.__vm_probe.scene.Header.Items().find((x) => x.item.id === 'ToneSource');
            return { x: i.x, y: i.y }; })())js");
        const auto below = onScreen("({ x: 500, y: window.__vm_probe.scene.Header.Bottom() + 120 })");
        return veskmurl::browser::testing::dragFromTo(item.x, item.y, item.x, below.y, 14, settle);
    }

    Loaded loaded;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<PageInspector> page;
};

} // namespace veskmurl::plugin::test
