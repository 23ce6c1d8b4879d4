#include "NativeChannel.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace veskmurl::browser
{
namespace
{
// Retry interval for bytes the socket could not take at once.
constexpr int kFlushIntervalMs = 2;
} // namespace

NativeChannel::NativeChannel (int fdToUse, FrameHandler frameHandler, std::function<void()> closedHandler)
    : fd (fdToUse), onFrame (std::move (frameHandler)), onClosed (std::move (closedHandler))
{
    juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) { onReadable(); });
    registered = true;
}

NativeChannel::~NativeChannel()
{
    *alive = false;
    stopTimer();
    if (registered)
        juce::LinuxEventLoop::unregisterFdCallback (fd);
}

bool NativeChannel::send (std::string_view header, std::string_view body)
{
    if (! open || getQueuedBytes() > kMaxQueuedBytes)
        return false;
    frames::encode (outgoing, header, body);
    flush();
    return true;
}

void NativeChannel::flush()
{
    while (open && outgoingPos < outgoing.size())
    {
        const auto written = ::send (fd, outgoing.data() + outgoingPos, outgoing.size() - outgoingPos, MSG_NOSIGNAL);
        if (written > 0)
        {
            outgoingPos += static_cast<std::size_t> (written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // Drop what has gone once it is most of the buffer, so a socket that never quite
            // drains does not let the buffer grow.
            if (outgoingPos * 2 >= outgoing.size())
            {
                outgoing.erase (0, outgoingPos);
                outgoingPos = 0;
            }
            if (! isTimerRunning())
                startTimer (kFlushIntervalMs);
            return;
        }
        close();
        return;
    }
    stopTimer();
    outgoing.clear();
    outgoingPos = 0;
}

void NativeChannel::onReadable()
{
    const auto token = alive;
    char buffer[1 << 16];
    bool ended = false;
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got > 0)
        {
            if (! decoder.feed (buffer, static_cast<std::size_t> (got)))
            {
                ended = true;
                break;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = ! (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }

    frames::Frame frame;
    while (*token && decoder.next (frame))
        onFrame (frame);
    if (*token && ended)
        close();
}

void NativeChannel::close()
{
    if (! open)
        return;
    open = false;
    stopTimer();
    if (registered)
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        registered = false;
    }
    if (onClosed)
        onClosed();
}
} // namespace veskmurl::browser
