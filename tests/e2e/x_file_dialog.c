/* Answers the program's own file dialog with real X input, as a person at the keyboard would.
 * It waits for the top-level window titled TITLE, focuses it with a click on its header, and then
 *   - with no TEXT, presses Return: the dialog takes the file name it suggests;
 *   - with TEXT, clicks into the file name box, selects what it holds, types TEXT and presses
 *     Return (twice when TEXT is a path: the first Return moves the dialog into its folder);
 *   - with --cancel, presses Escape.
 * It succeeds when the dialog window has gone away afterwards.
 *   usage: x_file_dialog TITLE [TEXT | --cancel]
 *
 * The file name box sits at a fixed distance above the dialog's bottom edge: the dialog lays out
 * its button row (26 px high, 10 px margins) under the browser, whose file name row (22 px high,
 * 4 px under it) closes the browser. Only letters, digits, space and . / - _ are typed. */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kNameBoxAboveBottom = 61, kNameBoxLeftInset = 120, kHeaderBelowTop = 12 };

static void pause_ms(long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&t, NULL);
}

/* Other programs' windows come and go while this one looks at them: an error about a window that
 * has gone is no reason to stop. */
static int ignore_x_error(Display* display, XErrorEvent* error)
{
    (void) display;
    (void) error;
    return 0;
}

/* The viewable top-level window titled `title`, or 0. */
static Window find_window(Display* display, const char* title)
{
    Window root = 0, parent = 0, *children = NULL, found = 0;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        /* The raw title bytes: the program sets WM_NAME as UTF8_STRING, which XFetchName skips. */
        XWindowAttributes attributes;
        XTextProperty name = { 0 };
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && XGetWMName(display, children[i], &name) != 0 && name.value != NULL && name.format == 8
            && name.nitems == strlen(title) && memcmp(name.value, title, name.nitems) == 0)
            found = children[i];
        if (name.value != NULL)
            XFree(name.value);
    }
    if (children != NULL)
        XFree(children);
    return found;
}

/* Whether the X input focus is `window` or one of its descendants. */
static int has_focus(Display* display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot) { /* the keys go to the window under the pointer */
        Window root = 0;
        int rx, ry, wx, wy;
        unsigned int mask;
        XQueryPointer(display, DefaultRootWindow(display), &root, &focus, &rx, &ry, &wx, &wy, &mask);
    }
    while (focus != 0 && focus != PointerRoot && focus != window) {
        Window root = 0, parent = 0, *children = NULL;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != NULL)
            XFree(children);
        if (parent == root)
            return 0;
        focus = parent;
    }
    return focus == window;
}

static void click(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    pause_ms(50);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    pause_ms(150);
}

static int key(Display* display, KeySym sym, int with_shift, int with_control)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0)
        return 0;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L), control = XKeysymToKeycode(display, XK_Control_L);
    if (with_shift)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    if (with_control)
        XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (with_control)
        XTestFakeKeyEvent(display, control, False, CurrentTime);
    if (with_shift)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    pause_ms(20);
    return 1;
}

static KeySym keysym_of(char c)
{
    switch (c) {
    case '/': return XK_slash;
    case '.': return XK_period;
    case '-': return XK_minus;
    case '_': return XK_underscore;
    case ' ': return XK_space;
    default: break;
    }
    const char name[2] = { c, 0 };
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? XStringToKeysym(name) : NoSymbol;
}

/* Types `c`, with Shift when the key's plain level does not give it. */
static int type_character(Display* display, char c)
{
    const KeySym sym = keysym_of(c);
    if (sym == NoSymbol)
        return 0;
    const KeyCode code = XKeysymToKeycode(display, sym);
    return code != 0 && key(display, sym, XkbKeycodeToKeysym(display, code, 0, 0) != sym, 0);
}

/* One answer: Escape, or Return after typing `text` (when given) into the file name box. */
static int answer(Display* display, int x, int y, int height, const char* text, int cancel)
{
    if (cancel)
        return key(display, XK_Escape, 0, 0);
    if (text != NULL) {
        click(display, x + kNameBoxLeftInset, y + height - kNameBoxAboveBottom);
        if (!key(display, XK_a, 0, 1))
            return 0;
        for (const char* c = text; *c != 0; ++c)
            if (!type_character(display, *c))
                return 0;
        if (strchr(text, '/') != NULL && !key(display, XK_Return, 0, 0))
            return 0;
        pause_ms(200);
    }
    return key(display, XK_Return, 0, 0);
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: x_file_dialog TITLE [TEXT | --cancel]\n");
        return 2;
    }
    const char* title = argv[1];
    const char* text = argc == 3 ? argv[2] : NULL;
    const int cancel = text != NULL && strcmp(text, "--cancel") == 0;
    Display* display = XOpenDisplay(NULL);
    int event_base, error_base, major, minor;
    if (display == NULL || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "x_file_dialog: no display with XTEST\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    Window dialog = 0;
    for (int i = 0; i < 300 && dialog == 0; ++i) {
        dialog = find_window(display, title);
        if (dialog == 0)
            pause_ms(50);
    }
    if (dialog == 0) {
        fprintf(stderr, "x_file_dialog: no window titled \"%s\"\n", title);
        return 1;
    }
    XWindowAttributes at;
    Window child = 0;
    int x = 0, y = 0;
    XGetWindowAttributes(display, dialog, &at);
    XTranslateCoordinates(display, dialog, DefaultRootWindow(display), 0, 0, &x, &y, &child);

    /* The window that held the focus before the dialog (an embedded browser's, say) may take it
     * back just after the dialog took it, and the keys then go there: each attempt focuses the
     * dialog again and waits for the focus to stay a moment before it types. Typing again is
     * harmless, as every attempt replaces what the name box holds. */
    int closed = 0;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        for (int i = 0; i < 50 && !has_focus(display, dialog); ++i)
            click(display, x + at.width / 2, y + kHeaderBelowTop);
        pause_ms(300);
        if (!has_focus(display, dialog))
            continue;
        if (!answer(display, x, y, at.height, text, cancel)) {
            fprintf(stderr, "x_file_dialog: a key could not be typed\n");
            return 1;
        }
        for (int i = 0; i < 60 && find_window(display, title) != 0; ++i)
            pause_ms(50);
        closed = find_window(display, title) == 0;
        if (!closed)
            fprintf(stderr, "x_file_dialog: the dialog is still open, answering again\n");
    }
    if (!closed)
        fprintf(stderr, "x_file_dialog: the dialog is still open\n");
    XCloseDisplay(display);
    return closed ? 0 : 1;
}
