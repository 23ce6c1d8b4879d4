/* Drags with the X display's pointer through XTEST, as a person's mouse would: presses the left
 * button at (x0, y0), moves to (x1, y1) in small steps 20 ms apart and releases it there.
 *   usage: x_drag X0 Y0 X1 Y1 */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void pause_ms(long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&t, NULL);
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: x_drag X0 Y0 X1 Y1\n");
        return 2;
    }
    const int x0 = atoi(argv[1]), y0 = atoi(argv[2]), x1 = atoi(argv[3]), y1 = atoi(argv[4]);
    Display* display = XOpenDisplay(NULL);
    int event_base, error_base, major, minor;
    if (display == NULL || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "x_drag: no display with XTEST\n");
        return 1;
    }
    const int steps = 16;
    XTestFakeMotionEvent(display, -1, x0, y0, CurrentTime);
    XSync(display, False);
    pause_ms(100);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    pause_ms(100);
    for (int i = 1; i <= steps; ++i) {
        XTestFakeMotionEvent(display, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, CurrentTime);
        XSync(display, False);
        pause_ms(20);
    }
    pause_ms(100);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
