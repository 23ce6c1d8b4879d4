/*
 * Shows a web page inside a component while a separate helper process runs the page. The component
 * forwards its calls to a Pimpl, which starts the helper, sends it commands as JSON headers with
 * raw bodies, and embeds the window the helper announces. Frames coming back pass through
 * handleFrame, which sorts them by their "op" into page events, resource requests, script results
 * and load changes. pageLoaded gates the events sent to the page, and wantedUrl remembers what to
 * show again after hiding or a crash. When the helper or the page's process ends, both paths share
 * one limited budget of recoveries.
 */
#include "veskmurl/browser/WebBrowserComponent.h"

#include "HelperProcess.h"
#include "JsonWriter.h"
#include "NativeChannel.h"
#include "WindowShape.h"

#include <veskmurl/JsonLimits.h>

#include <cstdlib>
#include <deque>

namespace veskmurl::browser
{
namespace
{
// The scheme and root go to the helper in the "init" message, and load accepts only addresses that
// start with the root, or the blank page. The scheme here and the one inside kRoot have to stay
// the same.
constexpr const char* kScheme = "juce";
constexpr const char* kRoot = "juce://juce.backend/";
constexpr const char* kBlank = "about:blank";

// A helper that crashes, or a page whose web process crashes, is restarted or reloaded at most
// this often; a page that crashes at every load is then left alone rather than restarted forever.
constexpr int kMaxRecoveries = 3;
constexpr double kRecoveryWindowMs = 60000.0;

// JSON text that came from the page: parsed only within the depth and size limits, because the
// parser recurses and a deep text would overflow the stack.
bool parsePageJson (const std::string& text, juce::var& out)
{
    if (! veskmurl::jsonWithinLimits (text))
        return false;
    return juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), out).wasOk();
}

juce::String headerText (const juce::var& header)
{
    return juce::JSON::toString (header, true);
}

juce::var makeHeader (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : fields)
        object->setProperty (name, value);
    // The var takes a counted reference to the new object, so the object is freed with the last
    // var that holds it.
    return juce::var (object);
}

// Only the exact value "1" turns the tools on; "true", an empty value or an unset variable leaves
// them off, and so does an empty variable name.
bool developerToolsWanted (const juce::String& variable)
{
    if (variable.isEmpty())
        return false;
    const auto* value = std::getenv (variable.toRawUTF8());
    return value != nullptr && juce::String (value) == "1";
}
} // namespace

class WebBrowserComponent::Pimpl
{
public:
    Pimpl (WebBrowserComponent& ownerToUse, const Options& optionsToUse)
        : owner (ownerToUse), options (optionsToUse)
    {
        // Filled in before start, which logs when the helper cannot be started; log calls the
        // function without testing it.
        if (! options.logger)
            options.logger = [] (const juce::String& line) { juce::Logger::writeToLog (line); };
        // Keyed by text because an event from the page brings its name as a JSON string. Several
        // listeners may share a name, hence the multimap.
        for (const auto& [id, listener] : options.listeners)
            listeners.emplace (id.toString(), listener);
        start();
    }

    ~Pimpl()
    {
        // The order matters. The embedded window goes first, while the helper that owns its
        // content still runs. The quit message needs an open channel, and the channel must
        // unregister the socket from the event loop before the helper object closes that
        // descriptor.
        xembed.reset();
        if (channel != nullptr)
            channel->send (headerText (makeHeader ({ { "op", "quit" } })).toStdString());
        channel.reset();
        helper.reset(); // closes the socket, waits for the helper and reaps it
    }

    void goToURL (const juce::String& url)
    {
        // Remembered even when nothing is loaded now: a hidden component loads it later from
        // visibilityMayHaveChanged, and a restarted helper gets it from reloadWantedPage.
        wantedUrl = url;
        if (options.keepPageLoadedWhenHidden || owner.isShowing())
            load (url);
    }

    void emit (const juce::Identifier& eventId, const juce::var& payload)
    {
        // Events are dropped here, not queued, so a page that was hidden or still loading has to
        // fetch its current state by itself. isVisible is the component's own flag and does not
        // look at its parents, unlike the isShowing used for loading.
        if (! owner.isVisible() || ! pageLoaded || channel == nullptr)
            return;
        // The helper hands the JSON text to the page's JSON.parse, off this thread.
        payloadBuffer.clear();
        appendJson (payloadBuffer, payload);
        if (! send (makeHeader ({ { "op", "emit" }, { "name", eventId.toString() } }), payloadBuffer))
            warnDropped();
    }

    void evaluate (const juce::String& script, std::function<void (EvaluationResult)> callback)
    {
        // Id 0 marks a script whose result nobody waits for; real ids start at 1.
        std::uint64_t id = 0;
        if (callback)
        {
            id = nextEvaluationId++;
            // Stored before the script is sent, because a send that finds the socket broken closes
            // the channel at once, and helperClosed then fails every callback in this map.
            evaluations.emplace (id, std::move (callback));
        }
        if (! sendScript (id, std::string_view (script.toRawUTF8(), script.getNumBytesAsUTF8())) && id != 0)
        {
            // Taken out of the map before it is called, so the callback runs once and may itself
            // call evaluate.
            auto done = std::move (evaluations[id]);
            evaluations.erase (id);
            done (EvaluationResult::failure ("the web view is not running"));
        }
    }

    // Swaps the page for a blank one while the component is hidden and loads it again when it
    // shows, unless the options keep it loaded. Several callbacks can report the same change; load
    // updates loadedUrl at once, so the repeated calls find nothing left to do.
    void visibilityMayHaveChanged()
    {
        if (options.keepPageLoadedWhenHidden || wantedUrl.isEmpty())
            return;
        const bool showing = owner.isShowing();
        if (showing && loadedUrl != wantedUrl)
            load (wantedUrl);
        else if (! showing && loadedUrl != kBlank && loadedUrl.isNotEmpty())
            load (kBlank);
    }

    void resized()
    {
        if (xembed == nullptr)
            return;
        // The embedded window covers the whole component, in the component's own coordinates. Its
        // shape depends on the size, so it is cut again after each change of bounds.
        xembed->setBounds (owner.getLocalBounds());
        if (options.uncoveredCorner > 0)
            shapeWithoutCorner (xembed->getHostWindowID(), owner.getWidth(), owner.getHeight(), options.uncoveredCorner);
    }

    bool isPageLoaded() const { return pageLoaded; }
    int getProcessId() const { return helper != nullptr ? static_cast<int> (helper->getProcessId()) : 0; }

private:
    // Follows the visibility of the component and of every parent (a hidden window, an editor
    // taken off its host window), which the component's own callbacks do not all report.
    class VisibilityWatcher : public juce::ComponentMovementWatcher
    {
    public:
        VisibilityWatcher (juce::Component& watched, Pimpl& pimplToUse) : juce::ComponentMovementWatcher (&watched), pimpl (pimplToUse) {}
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { pimpl.visibilityMayHaveChanged(); }
        void componentVisibilityChanged() override { pimpl.visibilityMayHaveChanged(); }
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        using juce::ComponentMovementWatcher::componentMovedOrResized;

    private:
        Pimpl& pimpl;
    };

    // Starts a helper, opens the channel on its socket and sends "init" as the first message,
    // ahead of any "load". It runs at construction and again after a helper has ended. If the
    // helper cannot start, channel stays null, and send returns false from then on instead of
    // failing harder.
    void start()
    {
        const auto executable = options.helper != juce::File() ? options.helper : WebBrowserComponent::helperExecutable();
        juce::String error;
        helper = HelperProcess::start (executable, error);
        if (helper == nullptr)
        {
            log ("web view: " + error);
            return;
        }
        channel = std::make_unique<NativeChannel> (
            helper->getSocket(), [this] (frames::Frame& frame) { handleFrame (frame); }, [this] { helperClosed(); },
            [this] (std::size_t count) { log ("web view: dropped " + juce::String (count) + " message(s) from the view over the size limit"); });

        const auto dataFolder = options.userDataFolder;
        // A folder that cannot be created is only logged; the helper still starts and gets the
        // same path.
        if (dataFolder != juce::File() && ! dataFolder.createDirectory())
            log ("web view: cannot create the data folder " + dataFolder.getFullPathName());
        send (makeHeader ({ { "op", "init" },
                            { "scheme", kScheme },
                            { "root", kRoot },
                            { "dataFolder", dataFolder != juce::File() ? dataFolder.getFullPathName() : juce::String() },
                            { "developerTools", developerToolsWanted (options.developerToolsVariable) },
                            { "nativeIntegration", options.nativeIntegration },
                            { "storageFile", options.sharedStorageFile != juce::File() ? options.sharedStorageFile.getFullPathName() : juce::String() } }));
    }

    void load (const juce::String& url)
    {
        if (! url.startsWith (kRoot) && url != kBlank)
        {
            log ("web view: refused to load " + url + " (outside " + kRoot + ")");
            return;
        }
        // Set when the request is sent, not when the page arrives, so that visibility checks in
        // between do not ask for the same page twice. pageLoaded stays false until the helper
        // reports a commit, which holds back events meant for the new page.
        loadedUrl = url;
        pageLoaded = false;
        send (makeHeader ({ { "op", "load" }, { "url", url } }));
    }

    bool send (const juce::var& header, std::string_view body = {})
    {
        return channel != nullptr && channel->send (headerText (header).toStdString(), body);
    }

    bool sendScript (std::uint64_t id, std::string_view script)
    {
        if (channel == nullptr)
            return false;
        // The id travels as a signed 64-bit value, the widest integer a juce::var holds, and
        // finishEvaluation casts it back.
        if (send (makeHeader ({ { "op", "eval" }, { "id", static_cast<juce::int64> (id) } }), script))
            return true;
        warnDropped();
        return false;
    }

    void warnDropped()
    {
        // Logged at most once per component, since a page that has fallen behind would otherwise
        // add a line for every event.
        if (! droppedWarningShown && channel != nullptr && channel->isOpen())
            log ("web view: the page does not keep up; dropping scripts and events");
        droppedWarningShown = true;
    }

    void handleFrame (frames::Frame& frame)
    {
        // A header that does not parse gives an empty var, so op becomes an empty string and
        // matches no branch. Unknown operations are ignored in the same way.
        const auto header = juce::JSON::parse (juce::String::fromUTF8 (frame.header.data(), static_cast<int> (frame.header.size())));
        const auto op = header.getProperty ("op", {}).toString();
        if (op == "event")
            deliverEvent (frame.body);
        else if (op == "request")
            answerRequest (header);
        else if (op == "evalResult")
            finishEvaluation (header, frame.body);
        else if (op == "load")
            loadChanged (header);
        else if (op == "ready")
            embed (header);
        else if (op == "drop")
            deliverDrop (header);
        else if (op == "refused")
            log ("web view: refused " + header["url"].toString() + " (" + header["reason"].toString() + ")");
        else if (op == "loadFailed")
            log ("web view: loading " + header["url"].toString() + " failed: " + header["error"].toString());
        else if (op == "dropped")
            log ("web view: dropped a " + header["what"].toString() + " message of " + header["bytes"].toString() + " bytes (over the size limit)");
        else if (op == "storageFailed")
            log ("web view: page storage: " + header["error"].toString());
        else if (op == "terminated")
            pageTerminated (header["reason"].toString());
    }

    void deliverEvent (const std::string& body)
    {
        juce::var message;
        // Tested ahead of parsePageJson, which makes the same check, so that an event over the
        // limits is logged with its size and not as malformed.
        if (! veskmurl::jsonWithinLimits (body))
        {
            log ("web view: dropped an event from the page of " + juce::String (static_cast<juce::int64> (body.size()))
                 + " bytes (too large or too deeply nested)");
            return;
        }
        // An event is a two-element array of name and payload, such as ["volume", 0.5]; an array
        // of any other length is ignored.
        if (! parsePageJson (body, message) || ! message.isArray() || message.size() != 2)
        {
            log ("web view: ignoring a malformed event from the page");
            return;
        }
        const auto name = message[0].toString();
        const auto payload = message[1];
        // Listeners may destroy the component; stop as soon as that happens.
        const auto range = listeners.equal_range (name);
        // The listeners are copied because one of them may destroy the component, and the map with
        // it, while this loop runs. The name and payload are locals for the same reason.
        std::vector<EventListener> toCall;
        for (auto it = range.first; it != range.second; ++it)
            toCall.push_back (it->second);
        // Becomes null when the component is deleted. It is tested before each log call too, since
        // log reads the options held by this object.
        juce::Component::SafePointer<WebBrowserComponent> guard (&owner);
        for (auto& listener : toCall)
        {
            try
            {
                listener (payload);
            }
            catch (const std::exception& e)
            {
                // An exception stops here, so the remaining listeners still run and nothing is
                // thrown into the event loop that called the channel.
                if (guard != nullptr)
                    log ("web view: the listener of " + name + " threw: " + e.what());
            }
            catch (...)
            {
                if (guard != nullptr)
                    log ("web view: the listener of " + name + " threw");
            }
            if (guard == nullptr)
                return;
        }
    }

    // Answers a page request through the resource provider, sending the request's id back
    // unchanged so that the helper can match the two. No provider, an empty result and a provider
    // that throws all end in status 404, so the page is not left waiting for a reply.
    void answerRequest (const juce::var& header)
    {
        const auto id = header["id"];
        const auto path = header["path"].toString();
        std::optional<Resource> resource;
        if (options.resourceProvider)
        {
            try
            {
                resource = options.resourceProvider (path);
            }
            catch (const std::exception& e)
            {
                log ("web view: the resource provider threw for " + path + ": " + e.what());
            }
            catch (...)
            {
                log ("web view: the resource provider threw for " + path);
            }
        }
        if (! resource.has_value())
        {
            send (makeHeader ({ { "op", "resource" }, { "id", id }, { "status", 404 } }));
            return;
        }
        // A resource without a type is sent as plain binary data.
        const auto mime = resource->mimeType.isNotEmpty() ? resource->mimeType : juce::String ("application/octet-stream");
        send (makeHeader ({ { "op", "resource" }, { "id", id }, { "status", 200 }, { "mime", mime } }),
              std::string_view (reinterpret_cast<const char*> (resource->data.data()), resource->data.size()));
    }

    void finishEvaluation (const juce::var& header, const std::string& body)
    {
        const auto id = static_cast<std::uint64_t> (static_cast<juce::int64> (header["id"]));
        const auto found = evaluations.find (id);
        // An id without an entry is ignored. That covers scripts sent with id 0 and results for
        // callbacks already taken out of the map.
        if (found == evaluations.end())
            return;
        auto callback = std::move (found->second);
        // Erased before any of the calls below, so the callback runs at most once and may start
        // another evaluation, which changes the map.
        evaluations.erase (found);
        if (! static_cast<bool> (header["ok"]))
        {
            callback (EvaluationResult::failure (header["error"].toString()));
            return;
        }
        // Any JSON value, not only objects and arrays.
        if (! veskmurl::jsonWithinLimits (body))
        {
            callback (EvaluationResult::failure ("the result is too large or too deeply nested"));
            return;
        }
        callback (EvaluationResult::value (juce::JSON::fromString (juce::String::fromUTF8 (body.data(), static_cast<int> (body.size())))));
    }

    // Keeps pageLoaded in step with the helper's load reports. Only addresses under kRoot count as
    // loaded: when the blank page commits, the flag stays false and emit goes on dropping events.
    void loadChanged (const juce::var& header)
    {
        const auto state = header["state"].toString();
        const auto url = header["url"].toString();
        // Once the load commits, the new document exists with the bridge object in it, and its
        // scripts (which greet the native side before the load finishes) can hear events.
        if (state == "started")
            pageLoaded = false;
        else if (state == "committed" || state == "finished")
            pageLoaded = url.startsWith (kRoot);
    }

    void embed (const juce::var& header)
    {
        const auto plug = static_cast<unsigned long> (static_cast<juce::int64> (header["plug"]));
        // A window id of 0 means there is nothing to embed, and a repeated "ready" is ignored
        // while a window is in place. helperClosed resets xembed, so a restarted helper can embed
        // its own window.
        if (plug == 0 || xembed != nullptr)
            return;
        // The flags let the embedded window take keyboard focus but not resize this component,
        // whose size is set by its parent.
        xembed = std::make_unique<juce::XEmbedComponent> (plug, true, false);
        owner.addAndMakeVisible (*xembed);
        // Called by hand because the component may have got its size before the window existed,
        // when resized had nothing to place.
        resized();
    }

    // Passes files dropped on the page to the nearest parent component that accepts file drags.
    // The search ends at the first such target even if it is not interested, so targets further
    // out are not asked.
    void deliverDrop (const juce::var& header)
    {
        juce::StringArray files;
        if (const auto* paths = header["paths"].getArray())
            for (const auto& path : *paths)
                files.add (path.toString());
        if (files.isEmpty())
            return;
        const juce::Point<int> where (header["x"], header["y"]);
        for (auto* c = owner.getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (c))
            {
                if (target->isInterestedInFileDrag (files))
                {
                    // The drop point is relative to this component. If the component sits at (10,
                    // 40) inside the target, a drop at (5, 5) reaches it as (15, 45).
                    const auto local = c->getLocalPoint (&owner, where);
                    target->filesDropped (files, local.x, local.y);
                }
                return;
            }
    }

    // Runs from the channel's own close, so the channel must not be deleted here; that waits for
    // the posted call below. The embedded window is removed at once, because the process behind it
    // has gone.
    void helperClosed()
    {
        pageLoaded = false;
        log ("web view: the helper process ended");
        xembed.reset();
        // The map is emptied before the callbacks run, so one that evaluates another script does
        // not alter the map being walked. The channel is closed by now, so such a script fails at
        // once.
        for (auto& [id, callback] : std::exchange (evaluations, {}))
            callback (EvaluationResult::failure ("the web view ended"));
        // The channel is destroyed after the current callback has returned; then a new helper
        // shows the page again, which greets the native side afresh.
        juce::MessageManager::callAsync ([guard = juce::Component::SafePointer<WebBrowserComponent> (&owner), this]
                                         {
                                             // Tested before any member is touched: the component,
                                             // and this object with it, may be deleted before the
                                             // posted call runs.
                                             if (guard == nullptr)
                                                 return;
                                             // The channel goes before the helper, as in the
                                             // destructor, so the socket leaves the event loop
                                             // before it is closed.
                                             channel.reset();
                                             if (helper != nullptr)
                                                 helper->endAndReap();
                                             helper.reset();
                                             if (! mayRecover ("helper"))
                                                 return;
                                             log ("web view: restarting the helper process");
                                             start();
                                             reloadWantedPage();
                                         });
    }

    // Handles the end of the page's own process while the helper still runs, so a reload is enough
    // and the channel and window stay as they are.
    void pageTerminated (const juce::String& reason)
    {
        pageLoaded = false;
        log ("web view: the page's process " + reason);
        if (mayRecover ("page"))
        {
            log ("web view: reloading the page");
            reloadWantedPage();
        }
    }

    void reloadWantedPage()
    {
        // A component that is hidden loads nothing here; visibilityMayHaveChanged loads the page
        // when it shows again.
        if (wantedUrl.isNotEmpty() && (options.keepPageLoadedWhenHidden || owner.isShowing()))
            load (wantedUrl);
    }

    // Counts a restart or reload; false (with a log line) once the budget of the last minute is spent.
    bool mayRecover (const char* what)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Helper restarts and page reloads share this list. With recoveries at 0, 10 and 20
        // seconds, a fourth at 30 seconds is refused. At 61 seconds the first entry has expired,
        // two remain and the recovery is allowed. Refusals are not recorded, so they do not
        // lengthen the wait.
        while (! recoveries.empty() && now - recoveries.front() > kRecoveryWindowMs)
            recoveries.pop_front();
        if (static_cast<int> (recoveries.size()) >= kMaxRecoveries)
        {
            log (juce::String ("web view: not recovering the ") + what + " again (" + juce::String (kMaxRecoveries)
                 + " times within a minute already)");
            return false;
        }
        recoveries.push_back (now);
        return true;
    }

    void log (const juce::String& line) const { options.logger (line); }

    WebBrowserComponent& owner;
    Options options;
    std::multimap<juce::String, EventListener> listeners;
    // Declared before the channel because the channel uses this object's socket without owning it
    // and has to be destroyed first.
    std::unique_ptr<HelperProcess> helper;
    std::unique_ptr<NativeChannel> channel;
    std::unique_ptr<juce::XEmbedComponent> xembed;
    std::map<std::uint64_t, std::function<void (EvaluationResult)>> evaluations;
    std::uint64_t nextEvaluationId = 1;
    // wantedUrl is the page asked for through goToURL; loadedUrl is the last address sent to the
    // helper, which may be the blank page while the component is hidden.
    juce::String wantedUrl, loadedUrl;
    std::string payloadBuffer; // kept to avoid reallocating for every event
    bool pageLoaded = false;
    bool droppedWarningShown = false;
    std::deque<double> recoveries; // times of the recent restarts and reloads
    VisibilityWatcher watcher { owner, *this }; // last: its callbacks use the members above
};

WebBrowserComponent::WebBrowserComponent() : WebBrowserComponent (Options()) {}

WebBrowserComponent::WebBrowserComponent (const Options& options) : pimpl (std::make_unique<Pimpl> (*this, options)) {}

WebBrowserComponent::~WebBrowserComponent() = default;

// Only the address is used; the other two parameters are ignored.
void WebBrowserComponent::goToURL (const juce::String& url, const juce::StringArray*, const juce::MemoryBlock*)
{
    pimpl->goToURL (url);
}

juce::String WebBrowserComponent::getResourceProviderRoot() { return kRoot; }

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    pimpl->emit (eventId, payload);
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, std::function<void (EvaluationResult)> callback)
{
    pimpl->evaluate (script, std::move (callback));
}

bool WebBrowserComponent::isPageLoaded() const { return pimpl->isPageLoaded(); }
int WebBrowserComponent::getHelperProcessId() const { return pimpl->getProcessId(); }

void WebBrowserComponent::resized() { pimpl->resized(); }
// This and parentHierarchyChanged lead to the same check as the watcher's callbacks, which
// compares addresses and so may run more than once for one change.
void WebBrowserComponent::visibilityChanged() { pimpl->visibilityMayHaveChanged(); }
void WebBrowserComponent::parentHierarchyChanged() { pimpl->visibilityMayHaveChanged(); }
} // namespace veskmurl::browser
