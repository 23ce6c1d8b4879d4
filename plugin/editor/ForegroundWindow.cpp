#include "ForegroundWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace veskmurl::plugin {
namespace {

// A connection of our own: JUCE's is private to its windowing code. Opened on first use and kept
// for the process (one per process, like JUCE's).
Display* display()
{
    static Display* const connection = XOpenDisplay(nullptr);
    return connection;
}

// The ancestor of `window` whose parent is the root window (the window itself when it is a child
// of the root); 0 when the window is gone.
Window topLevelAncestor(Display* d, Window window)
{
    for (;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
}

Window activeWindow(Display* d)
{
    const Atom property = XInternAtom(d, "_NET_ACTIVE_WINDOW", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &remaining, &data)
            == Success
        && type == XA_WINDOW && format == 32 && items == 1 && data != nullptr)
        active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    return active;
}

// A window that vanished between the two questions must not end the process (Xlib's default
// error handler exits).
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

bool isEditorWindowForeground(const juce::Component& editor)
{
    auto* peer = editor.getPeer();
    auto* d = display();
    if (peer == nullptr || d == nullptr)
        return false;
    const auto own = static_cast<Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    XSync(d, False);
    auto* previous = XSetErrorHandler(ignoreErrors);
    const Window active = activeWindow(d);
    const Window activeTop = active != 0 ? topLevelAncestor(d, active) : 0;
    const Window ownTop = own != 0 ? topLevelAncestor(d, own) : 0;
    XSync(d, False);
    XSetErrorHandler(previous);
    return activeTop != 0 && activeTop == ownTop;
}

} // namespace veskmurl::plugin
