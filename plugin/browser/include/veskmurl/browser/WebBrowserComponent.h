#pragma once
// An embedded web view for plug-in editors: the page is served from memory by a resource provider
// under a private root, and talks to the native side only through named JSON events
// (window.__JUCE__.backend in the page). On Linux the view runs in a helper process (WebKitGTK)
// whose window is embedded with XEmbed; the helper is found beside the module that holds this
// code (the executable or the plug-in's shared object).
//
// Page input cannot bring the host down: event payloads beyond a nesting depth or size are
// dropped with a log line, a message over the channel's size limit is dropped without closing the
// channel, and a helper or page process that crashes is restarted (a few times a minute at most)
// and the page reloaded.
//
// Everything here runs on the message thread.
//
// Use (an editor):
//     browser (WebBrowserComponent::Options()
//                  .withBackend (WebBrowserComponent::Options::Backend::webkit)
//                  .withUserDataFolder (WebBrowserComponent::defaultUserDataFolder ("Product"))
//                  .withNativeIntegrationEnabled()
//                  .withKeepPageLoadedWhenBrowserIsHidden()
//                  .withResourceProvider ([] (const juce::String& path) { return findResource (path); })
//                  .withDeveloperToolsEnvironmentVariable ("PRODUCT_WEB_DEVTOOLS")
//                  .withEventListener ("hello", [this] (const juce::var& payload) { ... }))
//     ...
//     browser.goToURL (WebBrowserComponent::getResourceProviderRoot());
//     browser.emitEventIfBrowserIsVisible ("state", payload);
// Build: link the target `veskmurl_browser` and call veskmurl_add_webview_helper(<target>) so
// that the helper lands beside every executable and shared object built from the target.
// JUCE's own web browser must be off in that target (JUCE_WEB_BROWSER=0).

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace veskmurl::browser
{
// One answer of a resource provider.
struct Resource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

class WebBrowserComponent : public juce::Component
{
public:
    // Gets the request path (with its query, if any); no value answers "not found".
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;
    using EventListener = std::function<void (const juce::var& payload)>;
    using Logger = std::function<void (const juce::String& line)>;

    class Options
    {
    public:
        enum class Backend
        {
            defaultBackend,
            webkit, // the only backend of this build
        };

        Options withBackend (Backend) const;
        Options withNativeIntegrationEnabled (bool enabled = true) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        // allowedOrigin is accepted for the shape of the interface; the provider's root is the
        // only origin the view loads documents from.
        Options withResourceProvider (ResourceProvider provider, std::optional<juce::String> allowedOrigin = std::nullopt) const;
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;
        // Folder of the view's persistent data (local storage, caches); none: nothing persists.
        Options withUserDataFolder (const juce::File& folder) const;
        // A JSON file that backs the page's localStorage instead of the profile's own storage, so
        // that views in several processes share it: read when a page starts, every change written
        // through at once under a file lock with an atomic replace (a change of one key never
        // loses another process's change of another). None: the profile's storage.
        Options withSharedStorageFile (const juce::File& file) const;
        // Developer tools (inspector, browser context menu, console on stdout) are on only while
        // this environment variable is "1".
        Options withDeveloperToolsEnvironmentVariable (const juce::String& name) const;
        // Where log lines go (refused navigations, listener exceptions, helper failures, dropped
        // messages, restarts);
        // default: juce::Logger::writeToLog.
        Options withLogger (Logger logger) const;
        // The view's native window leaves the bottom-right square of this many pixels uncovered, so
        // that what the parent draws there (a corner resizer) stays visible and takes the mouse;
        // a native window would otherwise cover everything the component's parents draw. 0: none.
        Options withUncoveredCorner (int pixels) const;
        // The helper executable; default: found beside this module (see helperExecutable()).
        Options withHelperExecutable (const juce::File& helper) const;

        Backend backend = Backend::defaultBackend;
        bool nativeIntegration = false;
        bool keepPageLoadedWhenHidden = false;
        ResourceProvider resourceProvider;
        std::vector<std::pair<juce::Identifier, EventListener>> listeners;
        juce::File userDataFolder;
        juce::File sharedStorageFile;
        juce::String developerToolsVariable;
        Logger logger;
        juce::File helper;
        int uncoveredCorner = 0;
    };

    // The result of evaluateJavascript: a value, or an error message.
    class EvaluationResult
    {
    public:
        static EvaluationResult value (juce::var v) { EvaluationResult r; r.result = std::move (v); return r; }
        static EvaluationResult failure (juce::String message) { EvaluationResult r; r.error = std::move (message); return r; }
        const juce::var* getResult() const { return result.has_value() ? &*result : nullptr; }
        const juce::String* getError() const { return error.has_value() ? &*error : nullptr; }

    private:
        std::optional<juce::var> result;
        std::optional<juce::String> error;
    };

    WebBrowserComponent();
    explicit WebBrowserComponent (const Options& options);
    ~WebBrowserComponent() override;

    // Loads a document. Only addresses under getResourceProviderRoot() (and "about:blank") are
    // loaded; headers and post data are not supported by the resource provider and are ignored.
    void goToURL (const juce::String& url, const juce::StringArray* headers = nullptr, const juce::MemoryBlock* postData = nullptr);

    // The address under which the resource provider answers, ending in "/".
    static juce::String getResourceProviderRoot();

    // Sends a named event to the page when this component's visible flag is set and the page's
    // document exists (its load has committed: its scripts may be running); dropped otherwise.
    // Events arrive in the order they were sent.
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

    // Runs a script in the page; the callback (if any) gets its completion value as JSON.
    void evaluateJavascript (const juce::String& script, std::function<void (EvaluationResult)> callback = nullptr);

    // Whether the helper runs and the last document it loaded exists (its load has committed).
    bool isPageLoaded() const;
    // The helper's process id, or 0 when none runs.
    int getHelperProcessId() const;

    // The folder of the view's data for an application: the "WebKit" folder in its folder
    // under the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
    static juce::File defaultUserDataFolder (const juce::String& applicationName);

    // The helper beside the module that holds this code, named as the build placed it.
    static juce::File helperExecutable();

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    class Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};
} // namespace veskmurl::browser
