/*
 * Turns frames from the component into calls on a WebKitGTK view, and the view's signals back into
 * frames. The "init" frame builds the view and its surroundings once; until then handleFrame
 * ignores the other ops. Page requests under the private scheme are parked in pendingRequests by
 * onSchemeRequest and completed by answerResource when the matching "resource" frame comes.
 * Scripts run through evaluate, whose result returns in onEvaluated. The static handlers get the
 * host as their last argument and run from the GTK main loop, so the host must outlive that loop's
 * use of the view.
 */
#include "WebViewHost.h"

#include "BridgeScript.h"

#include <veskmurl/JsonLimits.h>

#include <cstdio>
#include <cstring>
#include <memory>

// Frames from the component (header "op"):
//   init      {scheme, root, dataFolder, developerTools, nativeIntegration, storageFile} -> answers "ready" {plug}
//   load      {url}
//   emit      {name} + JSON text of the payload: calls the page's listeners of that event
//   eval      {id} + script body; id 0 wants no answer, others get "evalResult" {id, ok, error} + JSON
//   resource  {id, status, mime} + bytes: the answer to a "request"
//   quit
// Frames to the component:
//   ready {plug}, event + JSON text of [name, payload], request {id, path}, load {state, url},
//   loadFailed {url, error}, refused {url, reason}, drop {paths, x, y}, evalResult, terminated {reason},
//   storageFailed {error}, dropped {what, bytes} (a frame over the size limits, not sent)

namespace veskmurl::browser::helper
{
namespace
{
using nlohmann::json;

// An evaluation whose answer the component waits for.
struct PendingEvaluation
{
    // Not owned; the struct itself is allocated in evaluate and freed in onEvaluated.
    WebViewHost* host;
    std::uint64_t id;
};

// Building a std::string from a null pointer is undefined, and several GLib and WebKit getters may
// return null, so null becomes the empty string.
std::string text (const gchar* s) { return s != nullptr ? std::string (s) : std::string(); }

// Answers a request with a bare status. WebKit wants a stream even for an empty body, hence the
// memory stream with length 0; the response keeps its own reference to it.
void finishWithStatus (WebKitURISchemeRequest* request, int status, const char* reason)
{
    auto* stream = g_memory_input_stream_new();
    auto* response = webkit_uri_scheme_response_new (stream, 0);
    g_object_unref (stream);
    webkit_uri_scheme_response_set_status (response, static_cast<guint> (status), reason);
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
}
} // namespace

// The first callback dispatches frames to this host; the second ends the GTK main loop, after
// which main() destroys the host.
WebViewHost::WebViewHost (int socketFd)
    : channel (
          socketFd,
          [this] (const json& header, std::string& body) { handleFrame (header, body); },
          [] { gtk_main_quit(); })
{
}

// Drops what the host still owns: the references onSchemeRequest took on requests never answered,
// then the plug, then the context. Destroying the plug also takes down the view inside it, so view
// and contentManager, which are borrowed pointers, are not released here.
WebViewHost::~WebViewHost()
{
    for (auto& [id, request] : pendingRequests)
        g_object_unref (request);
    if (plug != nullptr)
    {
        gtk_widget_destroy (plug);
        g_object_unref (plug);
    }
    if (context != nullptr)
        g_object_unref (context);
}

// The order of the tests matters: "init" is accepted at any time, while the null check on view
// comes before the remaining ops because they use the view or what is created with it. Even "quit"
// is merely logged before "init". A frame without "op" gives an empty name and ends in a log line
// too.
void WebViewHost::handleFrame (const json& header, std::string& body)
{
    const auto op = header.value ("op", std::string());
    if (op == "init")
        initialise (header);
    else if (view == nullptr)
        std::fprintf (stderr, "webview helper: \"%s\" before init ignored\n", op.c_str());
    else if (op == "load")
        load (header.value ("url", std::string()));
    else if (op == "emit")
        emit (header.value ("name", std::string()), body);
    else if (op == "eval")
        evaluate (header.value ("id", std::uint64_t { 0 }), body);
    else if (op == "resource")
        answerResource (header, body);
    else if (op == "quit")
        gtk_main_quit();
    else
        std::fprintf (stderr, "webview helper: unknown op \"%s\"\n", op.c_str());
}

void WebViewHost::initialise (const json& header)
{
    // A second "init" is ignored whole, so the scheme, the signal handlers and the plug are set up
    // once.
    if (view != nullptr)
        return;
    scheme = header.value ("scheme", std::string ("juce"));
    root = header.value ("root", scheme + "://juce.backend/");
    developerTools = header.value ("developerTools", false);
    const auto dataFolder = header.value ("dataFolder", std::string());
    nativeIntegration = header.value ("nativeIntegration", true);
    const auto storageFile = header.value ("storageFile", std::string());
    // Without a storage file the pointer stays null, and the other methods take that as "no shared
    // storage".
    if (! storageFile.empty())
        storage = std::make_unique<PageStorage> (storageFile);

    // No data folder means an ephemeral manager, which keeps the site data in memory and writes
    // none of it to disk.
    WebKitWebsiteDataManager* dataManager = nullptr;
    if (dataFolder.empty())
        dataManager = webkit_website_data_manager_new_ephemeral();
    else
    {
        const auto cacheFolder = dataFolder + "/cache";
        dataManager = webkit_website_data_manager_new ("base-data-directory", dataFolder.c_str(),
                                                       "base-cache-directory", cacheFolder.c_str(), nullptr);
    }
    context = webkit_web_context_new_with_website_data_manager (dataManager);
    // The context holds its own reference to the data manager, so the local one can go.
    g_object_unref (dataManager);

    // The scheme must be known to the context before a page is loaded from it. Marking it secure
    // lets the page use features that browsers limit to secure contexts, and marking it
    // CORS-enabled lets requests to it take part in cross-origin checks instead of being refused
    // for their scheme.
    webkit_web_context_register_uri_scheme (context, scheme.c_str(), onSchemeRequest, this, nullptr);
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, scheme.c_str());

    contentManager = webkit_user_content_manager_new();
    if (nativeIntegration)
    {
        // The signal is connected before the handler is registered, so that no message can arrive
        // without a listener. The part after "::" must equal the registered name.
        g_signal_connect (contentManager, "script-message-received::juce", G_CALLBACK (onScriptMessage), this);
        webkit_user_content_manager_register_script_message_handler (contentManager, "juce");
    }
    if (storage != nullptr)
    {
        // The detail is joined from the constant, giving "script-message-received::sharedStorage",
        // so signal, registration and page script share one name.
        const auto signal = std::string ("script-message-received::") + PageStorage::kMessageHandler;
        g_signal_connect (contentManager, signal.c_str(), G_CALLBACK (onStorageMessage), this);
        webkit_user_content_manager_register_script_message_handler (contentManager, PageStorage::kMessageHandler);
    }
    installScripts();

    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras (settings, developerTools);
    webkit_settings_set_enable_write_console_messages_to_stdout (settings, developerTools);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls (settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls (settings, FALSE);

    // The context and the content manager can be given only at construction, hence g_object_new
    // with properties instead of later setters.
    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", contentManager,
                                          "settings", settings, nullptr));
    g_object_unref (settings);
    // The view now holds the reference, so the contentManager member stays valid only as long as
    // the view does.
    g_object_unref (contentManager);

    g_signal_connect (view, "decide-policy", G_CALLBACK (onDecidePolicy), this);
    g_signal_connect (view, "load-changed", G_CALLBACK (onLoadChanged), this);
    g_signal_connect (view, "load-failed", G_CALLBACK (onLoadFailed), this);
    g_signal_connect (view, "context-menu", G_CALLBACK (onContextMenu), this);
    g_signal_connect (view, "create", G_CALLBACK (onCreate), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), this);
    g_signal_connect (view, "drag-motion", G_CALLBACK (onDragMotion), this);
    g_signal_connect (view, "drag-leave", G_CALLBACK (onDragLeave), this);
    g_signal_connect (view, "drag-drop", G_CALLBACK (onDragDrop), this);
    g_signal_connect (view, "drag-data-received", G_CALLBACK (onDragDataReceived), this);

    // GTK destroys a plug whose embedding window goes away; the host's own reference keeps the
    // object valid until the host lets it go.
    plug = GTK_WIDGET (g_object_ref (gtk_plug_new (0)));
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
    gtk_widget_show_all (plug);

    // The plug was created without a socket (id 0); the component needs this X11 window id to
    // embed it. It is sent last, when the view and its handlers are in place.
    channel.send ({ { "op", "ready" }, { "plug", static_cast<std::uint64_t> (gtk_plug_get_id (GTK_PLUG (plug))) } });
}

bool WebViewHost::isInsideRoot (const std::string& url) const
{
    return url.compare (0, root.size(), root) == 0 || url == "about:blank";
}

void WebViewHost::installScripts()
{
    // The storage script carries the items as text, so an earlier one would bring back old values;
    // the whole set is removed and added afresh.
    webkit_user_content_manager_remove_all_scripts (contentManager);
    auto add = [this] (const char* source)
    {
        // Injection at document start puts these scripts ahead of the page's own, which may use
        // the bridge or localStorage right away. Subframes do not get them, and the null lists
        // mean no filtering by address.
        auto* script = webkit_user_script_new (source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               nullptr, nullptr);
        webkit_user_content_manager_add_script (contentManager, script);
        webkit_user_script_unref (script);
    };
    if (nativeIntegration)
        add (kBridgeScript);
    if (storage != nullptr)
        add (storage->installScript().c_str());
}

// An address outside the root is reported as "refused" and the current page stays. Otherwise the
// scripts are renewed before the load starts, so that the new document sees the storage file's
// present content.
void WebViewHost::load (const std::string& url)
{
    if (! isInsideRoot (url))
    {
        channel.send ({ { "op", "refused" }, { "url", url }, { "reason", "outside the resource root" } });
        return;
    }
    installScripts();
    webkit_web_view_load_uri (view, url.c_str());
}

void WebViewHost::emit (const std::string& name, const std::string& payloadJson)
{
    // The payload is JSON text from the component; JSON.parse reads it faster than the script
    // parser reads the same text as a literal. It goes inside a JavaScript string literal.
    emitScript.clear();
    // Leaves an eighth of the payload for escapes and 64 bytes for the fixed text: a payload of
    // 800 bytes and a name of 5 reserve 969. More escapes than that just make the string grow.
    emitScript.reserve (payloadJson.size() + payloadJson.size() / 8 + name.size() + 64);
    emitScript += "window.__JUCE__.backend.emitByBackend(";
    // Dumping the name as JSON yields a quoted and escaped literal; invalid UTF-8 is replaced,
    // where the default handler would throw.
    emitScript += json (name).dump (-1, ' ', false, json::error_handler_t::replace);
    emitScript += ",JSON.parse(\"";
    // Quotes and backslashes get a backslash, so {"a":1} is written as {\"a\":1} and the script
    // parser restores the exact JSON text. Raw line breaks would end the string literal, so they
    // are written as escapes.
    for (const char c : payloadJson)
    {
        if (c == '"' || c == '\\')
            emitScript += '\\';
        if (c == '\n')
            emitScript += "\\n";
        else if (c == '\r')
            emitScript += "\\r";
        else
            emitScript += c;
    }
    emitScript += "\"));";
    evaluate (0, emitScript);
}

// With id 0 there is no callback, so neither a result nor an error is reported. Otherwise the new
// PendingEvaluation belongs to onEvaluated, which sends one "evalResult" with the same id.
void WebViewHost::evaluate (std::uint64_t id, const std::string& script)
{
    if (id == 0)
    {
        webkit_web_view_evaluate_javascript (view, script.data(), static_cast<gssize> (script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    webkit_web_view_evaluate_javascript (view, script.data(), static_cast<gssize> (script.size()), nullptr, nullptr, nullptr,
                                         onEvaluated, new PendingEvaluation { this, id });
}

void WebViewHost::onEvaluated (GObject* object, GAsyncResult* result, gpointer data)
{
    // Takes back the ownership given up in evaluate, so that both ways out free the struct.
    std::unique_ptr<PendingEvaluation> pending (static_cast<PendingEvaluation*> (data));
    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (object), result, &error);
    // Null means the evaluation failed, for example because the script threw; the error's message
    // goes to the component.
    if (value == nullptr)
    {
        pending->host->channel.send ({ { "op", "evalResult" }, { "id", pending->id }, { "ok", false },
                                       { "error", error != nullptr ? text (error->message) : std::string ("evaluation failed") } });
        if (error != nullptr)
            g_error_free (error);
        return;
    }
    // Undefined has no JSON form, so it is sent as "null" with ok true; a script ending in 1 + 1
    // sends "2".
    auto* jsonText = jsc_value_is_undefined (value) ? nullptr : jsc_value_to_json (value, 0);
    const auto body = jsonText != nullptr ? std::string (jsonText) : std::string ("null");
    g_free (jsonText);
    g_object_unref (value);
    pending->host->channel.send ({ { "op", "evalResult" }, { "id", pending->id }, { "ok", true } }, body);
}

// Answers later: the path goes to the component and the request waits until answerResource finds
// it by id. Addresses that do not parse or lie outside the root get 404 at once and never reach
// the component.
void WebViewHost::onSchemeRequest (WebKitURISchemeRequest* request, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    const auto uri = text (webkit_uri_scheme_request_get_uri (request));
    auto* parsed = g_uri_parse (uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    const bool ours = parsed != nullptr && host.isInsideRoot (uri);
    std::string path = "/";
    if (parsed != nullptr)
    {
        path = text (g_uri_get_path (parsed));
        if (const auto* query = g_uri_get_query (parsed))
            path += std::string ("?") + query;
        g_uri_unref (parsed);
    }
    if (! ours)
    {
        finishWithStatus (request, 404, "Not Found");
        return;
    }
    const auto id = host.nextRequestId++;
    // The extra reference keeps the request alive after this handler returns; whoever removes the
    // entry must release it.
    host.pendingRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    if (! host.channel.send ({ { "op", "request" }, { "id", id }, { "path", path } }))
    {
        // An address too long for the channel: answered here, the view stays up.
        host.pendingRequests.erase (id);
        // The request must be finished before the reference is dropped, and the entry is already
        // gone, so no later answer can find it.
        finishWithStatus (request, 414, "URI Too Long");
        g_object_unref (request);
    }
}

void WebViewHost::answerResource (const json& header, std::string& body)
{
    // Ids start at 1, so a frame without an id looks up 0 and finds nothing. Unknown ids and
    // second answers are ignored in the same way.
    const auto found = pendingRequests.find (header.value ("id", std::uint64_t { 0 }));
    if (found == pendingRequests.end())
        return;
    auto* request = found->second;
    // The entry goes, but its reference passes to this method, which releases it at the end.
    pendingRequests.erase (found);

    const int status = header.value ("status", 404);
    // Copies the body, because WebKit may read the stream after this frame's buffer is gone.
    auto* bytes = g_bytes_new (body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    g_bytes_unref (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (body.size()));
    g_object_unref (stream);
    // Just 200 counts as success; a missing status or another one, such as 500, reaches the page
    // as 404.
    if (status == 200)
    {
        const auto mime = header.value ("mime", std::string ("application/octet-stream"));
        webkit_uri_scheme_response_set_content_type (response, mime.c_str());
        webkit_uri_scheme_response_set_status (response, 200, "OK");
        // fetch() and WebAssembly.instantiateStreaming read the type from the headers.
        auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_replace (headers, "Content-Type", mime.c_str());
        soup_message_headers_replace (headers, "Content-Length", std::to_string (body.size()).c_str());
        // Keeps WebKit from storing the answer, so a later load asks the component again.
        soup_message_headers_replace (headers, "Cache-Control", "no-store");
        webkit_uri_scheme_response_set_http_headers (response, headers); // takes ownership
    }
    else
        webkit_uri_scheme_response_set_status (response, 404, "Not Found");
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (request);
}

void WebViewHost::onStorageMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    auto* value = webkit_javascript_result_get_js_value (result);
    if (host.storage == nullptr || ! jsc_value_is_string (value))
        return;
    auto* message = jsc_value_to_string (value);
    const auto textMessage = text (message);
    g_free (message);
    // Text over the limits becomes a null value and text that does not parse a discarded one,
    // without an exception. Neither is an object, so both reach the "malformed change" answer
    // below without apply being called, while a failure in apply sends its own error.
    const auto change = veskmurl::jsonWithinLimits (textMessage) ? json::parse (textMessage, nullptr, false) : json();
    std::string error;
    if (! change.is_object() || ! host.storage->apply (change, error))
        host.channel.send ({ { "op", "storageFailed" }, { "error", error.empty() ? std::string ("malformed change") : error } });
}

void WebViewHost::onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    auto* value = webkit_javascript_result_get_js_value (result);
    if (! jsc_value_is_string (value))
        return;
    auto* message = jsc_value_to_string (value);
    // The page's text is passed on unparsed as the frame's body; text() copies it, so the original
    // can be freed afterwards.
    host.channel.send ({ { "op", "event" } }, text (message));
    g_free (message);
}

// TRUE means the decision was made here, FALSE leaves it to WebKit's default, which goes ahead
// with a navigation.
gboolean WebViewHost::onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    // Responses must leave before the cast below, which holds for navigation and new-window
    // decisions only.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const auto url = text (webkit_uri_request_get_uri (webkit_navigation_action_get_request (action)));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        host.channel.send ({ { "op", "refused" }, { "url", url }, { "reason", "new window" } });
        return TRUE;
    }
    if (host.isInsideRoot (url))
    {
        // A reload or navigation the page starts itself gets the storage as it is now.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && host.storage != nullptr
            && webkit_navigation_policy_decision_get_frame_name (WEBKIT_NAVIGATION_POLICY_DECISION (decision)) == nullptr)
            host.installScripts();
        return FALSE;
    }
    webkit_policy_decision_ignore (decision);
    host.channel.send ({ { "op", "refused" }, { "url", url }, { "reason", "outside the resource root" } });
    return TRUE;
}

void WebViewHost::onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    // The last branch stands for WEBKIT_LOAD_FINISHED, which WebKit also emits after a failed
    // load, so "finished" alone does not mean success.
    const char* state = event == WEBKIT_LOAD_STARTED     ? "started"
                        : event == WEBKIT_LOAD_REDIRECTED ? "redirected"
                        : event == WEBKIT_LOAD_COMMITTED  ? "committed"
                                                          : "finished";
    host.channel.send ({ { "op", "load" }, { "state", state }, { "url", text (webkit_web_view_get_uri (view)) } });
}

gboolean WebViewHost::onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    host.channel.send ({ { "op", "loadFailed" }, { "url", text (uri) }, { "error", error != nullptr ? text (error->message) : std::string() } });
    // FALSE lets WebKit go on with its own error handling.
    return FALSE;
}

gboolean WebViewHost::onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self)
{
    // The page's own menus stand in for the browser's; only developers get it (to inspect).
    return static_cast<WebViewHost*> (self)->developerTools ? FALSE : TRUE;
}

// Returning null tells WebKit that no new view is made, so a script's window.open gets no window;
// the component learns the address.
GtkWidget* WebViewHost::onCreate (WebKitWebView*, WebKitNavigationAction* action, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    host.channel.send ({ { "op", "refused" },
                         { "url", text (webkit_uri_request_get_uri (webkit_navigation_action_get_request (action))) },
                         { "reason", "new window" } });
    return nullptr;
}

void WebViewHost::onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    // Reasons other than a crash, such as the memory limit, are reported as "terminated". The
    // helper itself keeps running.
    host.channel.send ({ { "op", "terminated" }, { "reason", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated" } });
}

} // namespace veskmurl::browser::helper
