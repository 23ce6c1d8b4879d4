/* Real input on the X display through XTEST, as a person's hands would give it:
 *   x_input key down|up KEYSYM   presses or releases one key (an X keysym name: "a", "Delete")
 *   x_input click X Y [COUNT]    moves the pointer there and clicks the left button quickly,
 *                                COUNT times (2: a double click)
 * (tests/page/x_drag holds the button for the length of a drag, too long for a click.) */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void pause_ms(long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&t, NULL);
}

static int key(Display* display, const char* action, const char* name)
{
    if (strcmp(action, "down") != 0 && strcmp(action, "up") != 0)
        return 2;
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
        fprintf(stderr, "x_input: no key for %s\n", name);
        return 1;
    }
    XTestFakeKeyEvent(display, code, strcmp(action, "down") == 0, CurrentTime);
    XSync(display, False);
    return 0;
}

static int click(Display* display, int x, int y, int count)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    pause_ms(60);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            pause_ms(80);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        pause_ms(40);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    return 0;
}

int main(int argc, char** argv)
{
    const int isKey = argc == 4 && strcmp(argv[1], "key") == 0;
    const int isClick = (argc == 4 || argc == 5) && strcmp(argv[1], "click") == 0;
    if (!isKey && !isClick) {
        fprintf(stderr, "usage: x_input key down|up KEYSYM | x_input click X Y [COUNT]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    int event_base, error_base, major, minor;
    if (display == NULL || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "x_input: no display with XTEST\n");
        return 1;
    }
    const int count = argc == 5 ? atoi(argv[4]) : 1;
    const int result = isKey ? key(display, argv[2], argv[3]) : click(display, atoi(argv[2]), atoi(argv[3]), count < 1 ? 1 : count);
    XCloseDisplay(display);
    return result;
}
