#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace veskmurl::browser::testing
{
namespace
{
template <typename Action>
bool withDisplay (Action action)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && action (display);
    XSync (display, False);
    XCloseDisplay (display);
    return ok;
}
} // namespace

bool clickAt (int x, int y)
{
    return withDisplay ([&] (Display* display)
                        {
                            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
                            XTestFakeButtonEvent (display, 1, True, CurrentTime);
                            XTestFakeButtonEvent (display, 1, False, CurrentTime);
                            return true;
                        });
}

bool typeCharacter (char c)
{
    return withDisplay ([&] (Display* display)
                        {
                            const char name[2] = { c, 0 };
                            const auto keycode = XKeysymToKeycode (display, XStringToKeysym (name));
                            if (keycode == 0)
                                return false;
                            XTestFakeKeyEvent (display, keycode, True, CurrentTime);
                            XTestFakeKeyEvent (display, keycode, False, CurrentTime);
                            return true;
                        });
}
} // namespace veskmurl::browser::testing
