#pragma once
// The helper's web view: one GtkPlug holding one WebKitWebView, driven by the frames of the
// browser component (see FrameCodec.h for the framing; ops are listed in WebViewHost.cpp).

#include "HelperChannel.h"
#include "PageStorage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

namespace veskmurl::browser::helper
{
class WebViewHost
{
public:
    explicit WebViewHost (int socketFd);
    ~WebViewHost();

    WebViewHost (const WebViewHost&) = delete;
    WebViewHost& operator= (const WebViewHost&) = delete;

private:
    void handleFrame (const nlohmann::json& header, std::string& body);
    void initialise (const nlohmann::json& header);
    void load (const std::string& url);
    void emit (const std::string& name, const std::string& payloadJson);
    void evaluate (std::uint64_t id, const std::string& script);
    void answerResource (const nlohmann::json& header, std::string& body);
    bool isInsideRoot (const std::string& url) const;
    // (Re)installs the document-start scripts, the storage one with the file's current items.
    void installScripts();

    static void onSchemeRequest (WebKitURISchemeRequest* request, gpointer self);
    static void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void onStorageMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static void onEvaluated (GObject* view, GAsyncResult* result, gpointer data);

    // File drops are taken from WebKit and reported to the component.
    static gboolean onDragMotion (GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void onDragLeave (GtkWidget*, GdkDragContext* context, guint time, gpointer self);
    static gboolean onDragDrop (GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void onDragDataReceived (GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info, guint time, gpointer self);

    Channel channel;
    std::string scheme;
    std::string root;
    bool developerTools = false;
    bool nativeIntegration = true;
    std::unique_ptr<PageStorage> storage;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    WebKitWebContext* context = nullptr;
    std::map<std::uint64_t, WebKitURISchemeRequest*> pendingRequests;
    std::uint64_t nextRequestId = 1;
    std::string emitScript; // kept to avoid reallocating for every event
};
} // namespace veskmurl::browser::helper
