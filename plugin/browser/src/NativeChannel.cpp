/*
 * Carries frames over a socket in both directions without blocking the calling thread. send
 * encodes into one buffer and flushes at once, and a timer repeats the flush while the socket is
 * full. onReadable drains the socket into the decoder before it hands out frames, and a stream
 * that ends or breaks leads to close from either direction.
 */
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

NativeChannel::NativeChannel (int fdToUse, FrameHandler frameHandler, std::function<void()> closedHandler,
                              std::function<void (std::size_t)> skippedHandler)
    : fd (fdToUse), onFrame (std::move (frameHandler)), onClosed (std::move (closedHandler)), onSkipped (std::move (skippedHandler))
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
    if (! open)
    {
        stopTimer();
        outgoing.clear();
        outgoingPos = 0;
        return;
    }
    switch (frames::sendPending (fd, outgoing, outgoingPos))
    {
        case frames::SendResult::done:
            stopTimer();
            return;
        case frames::SendResult::wouldBlock:
            if (! isTimerRunning())
                startTimer (kFlushIntervalMs);
            return;
        case frames::SendResult::failed:
            close();
            return;
    }
}

void NativeChannel::onReadable()
{
    // This copy of the shared flag outlives the channel: a handler may destroy the channel, whose
    // destructor sets the flag to false, and the code below then stops before it touches a member.
    const auto token = alive;
    char buffer[1 << 16];
    bool ended = false;
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));
        if (got > 0)
        {
            decoder.feed (buffer, static_cast<std::size_t> (got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is the end of the stream, while an emptied socket gives EAGAIN and leaves
        // the channel open. Frames that came before the end are still delivered before close is
        // called.
        ended = ! (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }

    if (const auto skipped = decoder.takeSkippedFrames(); skipped > 0 && onSkipped)
        onSkipped (skipped);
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
    // Cleared before onClosed runs, so a send from that handler is refused and a second close
    // returns early.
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
