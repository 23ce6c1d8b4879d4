/*
 * These GTK signal handlers work as a chain: motion accepts a drag that offers files, the drop
 * asks for its address list, and the data handler turns that list into paths and sends them with
 * the position as a "drop" frame. Each first asks dragCarriesFiles and returns at once for other
 * drags. For file drags they stop the emission, because WebKit handles the same signals on this
 * widget.
 */
#include "WebViewHost.h"

#include <cstring>

// File drops are taken from WebKit, so that they reach the component (and through it the
// editor's drag-and-drop target) instead of the page; other drags are left to WebKit.

namespace veskmurl::browser::helper
{
namespace
{
using nlohmann::json;

// Whether the drag offers a list of file addresses (what file managers drag).
bool dragCarriesFiles (GdkDragContext* context)
{
    for (auto* t = gdk_drag_context_list_targets (context); t != nullptr; t = t->next)
    {
        auto* name = gdk_atom_name (GDK_POINTER_TO_ATOM (t->data));
        const bool isUriList = std::strcmp (name, "text/uri-list") == 0;
        g_free (name);
        if (isUriList)
            return true;
    }
    return false;
}
} // namespace

gboolean WebViewHost::onDragMotion (GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (! dragCarriesFiles (context))
        return FALSE;
    gdk_drag_status (context, GDK_ACTION_COPY, time);
    g_signal_stop_emission_by_name (widget, "drag-motion");
    return TRUE;
}

// The signal has no return value, so stopping the emission is what keeps it from WebKit.
void WebViewHost::onDragLeave (GtkWidget* widget, GdkDragContext* context, guint, gpointer)
{
    if (dragCarriesFiles (context))
        g_signal_stop_emission_by_name (widget, "drag-leave");
}

gboolean WebViewHost::onDragDrop (GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer)
{
    if (! dragCarriesFiles (context))
        return FALSE;
    // The data arrives later through drag-data-received, so the drag is finished there and not
    // here.
    gtk_drag_get_data (widget, context, gdk_atom_intern_static_string ("text/uri-list"), time);
    g_signal_stop_emission_by_name (widget, "drag-drop");
    return TRUE;
}

void WebViewHost::onDragDataReceived (GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                                      guint, guint time, gpointer self)
{
    if (! dragCarriesFiles (context))
        return;
    auto& host = *static_cast<WebViewHost*> (self);
    json paths = json::array();
    if (auto** uris = gtk_selection_data_get_uris (data))
    {
        // An address that is no local file yields null and is skipped; escapes are decoded, so
        // "a%20b.wav" becomes "a b.wav".
        for (auto** uri = uris; *uri != nullptr; ++uri)
            if (auto* file = g_filename_from_uri (*uri, nullptr, nullptr))
            {
                paths.push_back (std::string (file));
                g_free (file);
            }
        g_strfreev (uris);
    }
    if (! paths.empty())
        host.channel.send ({ { "op", "drop" }, { "paths", paths }, { "x", x }, { "y", y } });
    // Without one usable path the drop counts as failed; FALSE tells the source to keep its data.
    gtk_drag_finish (context, ! paths.empty(), FALSE, time);
    g_signal_stop_emission_by_name (widget, "drag-data-received");
}
} // namespace veskmurl::browser::helper
