/*
 * Plays the source side of an XDND drop. start() takes ownership of the selection and announces
 * the drag; poll() then advances the step as the target answers, sending the drop or a leave and
 * serving the file list on request. Both work on the one State, and the data is handed over only
 * inside poll(), so it must be called repeatedly until the step is finished or refused. Check
 * isOpen() before start(), which uses the display without testing it.
 */
#include "XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace veskmurl::browser::testing
{
// Owns the connection and the window that identifies the source to the target; the window is never
// mapped. If the display can't be opened, the pointer stays null and the window and atoms stay 0.
struct XdndSource::State
{
    State() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
        xdndSelection = atom ("XdndSelection");
        xdndEnter = atom ("XdndEnter");
        xdndPosition = atom ("XdndPosition");
        xdndStatus = atom ("XdndStatus");
        xdndDrop = atom ("XdndDrop");
        xdndFinished = atom ("XdndFinished");
        xdndLeave = atom ("XdndLeave");
        actionCopy = atom ("XdndActionCopy");
        uriList = atom ("text/uri-list");
    }

    ~State()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, source);
            XCloseDisplay (display);
        }
    }

    // Takes at most five values, the number of longs a format 32 client message holds; the callers
    // here pass exactly five.
    void sendToTarget (Atom type, std::initializer_list<long> data)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = targetWindow;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (const auto value : data)
            event.xclient.data.l[i++] = value;
        // With an empty event mask the server delivers the event to the client that created the
        // target window.
        XSendEvent (display, targetWindow, False, NoEventMask, &event);
    }

    void answerSelection (const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor that the conversion was refused. It is replaced only after the
        // URI list has been stored, so an unsupported target still gets an answer.
        reply.xselection.property = None;
        if (request.target == uriList && request.property != None)
        {
            const auto bytes = uris.toStdString();
            XChangeProperty (display, request.requestor, request.property, uriList, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (bytes.data()), static_cast<int> (bytes.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    }

    Display* display = nullptr;
    Window source = 0;
    unsigned long targetWindow = 0;
    juce::String uris;
    Step step = Step::entering;
    Atom xdndSelection {}, xdndEnter {}, xdndPosition {}, xdndStatus {}, xdndDrop {}, xdndFinished {}, xdndLeave {}, actionCopy {}, uriList {};
};

XdndSource::XdndSource() : state (std::make_unique<State>()) {}
XdndSource::~XdndSource() = default;

bool XdndSource::isOpen() const { return state->display != nullptr; }

void XdndSource::start (unsigned long target, const juce::StringArray& files, int x, int y)
{
    auto& s = *state;
    s.targetWindow = target;
    s.uris.clear();
    // text/uri-list wants each entry ended by CR LF. The paths should be absolute, as juce::File
    // expects.
    for (const auto& file : files)
        s.uris << juce::URL (juce::File (file)).toString (false) << "\r\n";
    // Ownership comes before the enter message, since the target may ask for the data as soon as
    // it knows of the drag.
    XSetSelectionOwner (s.display, s.xdndSelection, s.source, CurrentTime);
    constexpr long kVersion = 5;
    // The protocol version sits in the top byte (5 becomes 0x05000000). The low bit stays 0,
    // meaning that the types are all in this message, here just the one.
    s.sendToTarget (s.xdndEnter, { static_cast<long> (s.source), kVersion << 24, static_cast<long> (s.uriList), 0, 0 });
    // Packs x into the high and y into the low 16 bits: (100, 50) becomes 6553650. The mask keeps
    // the sign bits of a negative y out of the x half.
    s.sendToTarget (s.xdndPosition, { static_cast<long> (s.source), 0, (static_cast<long> (x) << 16) | (y & 0xffff), CurrentTime,
                                      static_cast<long> (s.actionCopy) });
    s.step = Step::waitingForStatus;
    XFlush (s.display);
}

XdndSource::Step XdndSource::poll()
{
    auto& s = *state;
    // XPending makes this non-blocking: it handles what has arrived and returns at once when
    // nothing has.
    while (s.display != nullptr && XPending (s.display) > 0)
    {
        XEvent event;
        XNextEvent (s.display, &event);
        // Checking the step makes only the first status count, so a repeated one can't send a
        // second drop.
        if (event.type == ClientMessage && event.xclient.message_type == s.xdndStatus && s.step == Step::waitingForStatus)
        {
            // Bit 0 is the target's acceptance. Without it the drag is ended with a leave rather
            // than a drop.
            if ((event.xclient.data.l[1] & 1) == 0)
            {
                s.sendToTarget (s.xdndLeave, { static_cast<long> (s.source), 0, 0, 0, 0 });
                s.step = Step::refused;
                continue;
            }
            s.sendToTarget (s.xdndDrop, { static_cast<long> (s.source), 0, CurrentTime, 0, 0 });
            s.step = Step::dropping;
        }
        else if (event.type == ClientMessage && event.xclient.message_type == s.xdndFinished)
            s.step = Step::finished;
        else if (event.type == SelectionRequest)
            s.answerSelection (event.xselectionrequest);
    }
    if (s.display != nullptr)
        XFlush (s.display);
    return s.step;
}

// XQueryTree lists children from the bottom of the stacking order up, so this is the lowest child.
// A failed connection or query also gives 0.
unsigned long XdndSource::firstChildWindow (unsigned long window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long child = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && count > 0)
        child = children[0];
    if (children != nullptr)
        XFree (children);
    XCloseDisplay (display);
    return child;
}
} // namespace veskmurl::browser::testing
