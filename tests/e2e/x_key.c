/* Presses or releases one key of the X display's keyboard through XTEST, as a person typing:
 *   usage: x_key down|up KEYSYM     (an X keysym name: "a", "z", "Escape", "space") */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "down") != 0 && strcmp(argv[1], "up") != 0)) {
        fprintf(stderr, "usage: x_key down|up KEYSYM\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    int event_base, error_base, major, minor;
    if (display == NULL || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "x_key: no display with XTEST\n");
        return 1;
    }
    const KeySym sym = XStringToKeysym(argv[2]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
        fprintf(stderr, "x_key: no key for %s\n", argv[2]);
        return 1;
    }
    XTestFakeKeyEvent(display, code, strcmp(argv[1], "down") == 0, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
