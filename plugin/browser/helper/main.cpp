// The web view helper process: shows the page in WebKitGTK inside a GtkPlug that the browser
// component embeds, and speaks to the component over the socket it passes as "--fd=N".

#include "WebViewHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main (int argc, char** argv)
{
    int fd = -1;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--fd=", 5) == 0)
            fd = std::atoi (argv[i] + 5);
    if (fd < 0)
    {
        std::fprintf (stderr, "usage: %s --fd=N (started by the browser component)\n", argv[0]);
        return 2;
    }
    // Nothing the host process had open belongs to the helper.
    ::close_range (static_cast<unsigned> (fd) + 1, ~0u, 0);

    // The plug is embedded into an X11 window, so GDK must speak X11 even under Wayland.
    gdk_set_allowed_backends ("x11");
    if (! gtk_init_check (nullptr, nullptr))
    {
        std::fprintf (stderr, "webview helper: no X11 display\n");
        return 1;
    }
    {
        veskmurl::browser::helper::WebViewHost host (fd);
        gtk_main();
    }
    return 0;
}
