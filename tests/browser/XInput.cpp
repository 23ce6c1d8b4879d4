/*
 * Injects pointer and key events through XTEST and counts the viewable windows under the root. The
 * helpers go through withDisplay, which opens a connection, runs one action and closes it again,
 * so nothing is kept here between calls. The pointer position and held buttons or keys live in the
 * X server, which is why a drag can press on one connection and release on another.
 */
#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace veskmurl::browser::testing
{
namespace
{
// Gives false when the display can't be opened, when XTEST is missing (the action is then skipped
// by the &&) or when the action itself returns false.
template <typename Action>
bool withDisplay (Action action)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && action (display);
    // Waits until the server has processed the queued requests, so the input is injected before
    // the caller goes on.
    XSync (display, False);
    XCloseDisplay (display);
    return ok;
}
} // namespace

bool clickAt (int x, int y, unsigned int button)
{
    return withDisplay ([&] (Display* display)
                        {
                            // Screen -1 stands for the screen the pointer is on.
                            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
                            XTestFakeButtonEvent (display, button, True, CurrentTime);
                            XTestFakeButtonEvent (display, button, False, CurrentTime);
                            return true;
                        });
}

bool dragFromTo (int x0, int y0, int x1, int y1, int steps, void (*between)())
{
    const auto send = [] (auto event) { return withDisplay ([&] (Display* display) { event (display); return true; }); };
    if (! send ([&] (Display* d) { XTestFakeMotionEvent (d, -1, x0, y0, CurrentTime); XTestFakeButtonEvent (d, 1, True, CurrentTime); }))
        return false;
    // Called unconditionally, so between must point to a function.
    between();
    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing keeps the integer steps even and makes the last one land on
        // the end point: 10 to 20 in 4 steps gives 12, 15, 17, 20.
        const int x = x0 + (x1 - x0) * i / steps;
        const int y = y0 + (y1 - y0) * i / steps;
        send ([&] (Display* d) { XTestFakeMotionEvent (d, -1, x, y, CurrentTime); });
        between();
    }
    return send ([&] (Display* d) { XTestFakeButtonEvent (d, 1, False, CurrentTime); });
}

int countMappedTopLevelWindows()
{
    int mapped = 0;
    withDisplay ([&] (Display* display)
                 {
                     Window root = 0, parent = 0, *children = nullptr;
                     unsigned int count = 0;
                     if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
                         return false;
                     for (unsigned int i = 0; i < count; ++i)
                     {
                         XWindowAttributes attributes {};
                         if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                             ++mapped;
                     }
                     if (children != nullptr)
                         XFree (children);
                     return true;
                 });
    // A failed connection or tree query also ends up here with 0.
    return mapped;
}

bool setCharacterKey (char c, bool down)
{
    return withDisplay ([&] (Display* display)
                        {
                            // The keysym of a letter or digit is named by the character itself, so
                            // a one-character string is enough for the lookup.
                            const char name[2] = { c, 0 };
                            const auto keycode = XKeysymToKeycode (display, XStringToKeysym (name));
                            if (keycode == 0)
                                return false;
                            XTestFakeKeyEvent (display, keycode, down ? True : False, CurrentTime);
                            return true;
                        });
}

bool typeCharacter (char c) { return setCharacterKey (c, true) && setCharacterKey (c, false); }
} // namespace veskmurl::browser::testing
