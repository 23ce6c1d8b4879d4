/*
 * Carries framed JSON messages both ways over one socket, driven by callbacks of the GLib main
 * loop. Incoming bytes pass from onReadable through the decoder to the frame handler; outgoing
 * frames are appended to one buffer, which flush writes until the socket is full and onWritable
 * then resumes. A failure on either side ends in close, which stops both watches and reports once,
 * while the descriptor stays open until destruction.
 */
#include "HelperChannel.h"

#include <cerrno>
#include <cstdio>

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veskmurl::browser::helper
{
Channel::Channel (int fdToUse, FrameHandler frameHandler, std::function<void()> closedHandler)
    : fd (fdToUse), onFrame (std::move (frameHandler)), onClosed (std::move (closedHandler))
{
    // onReadable reads until the socket reports that it is empty; on a blocking descriptor that
    // last read would stall the main loop.
    g_unix_set_fd_nonblocking (fd, TRUE, nullptr);
    readSource = g_unix_fd_add (fd, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), onReadable, this);
}

Channel::~Channel()
{
    // The watches hold a raw pointer to this object, so they must be gone before it is.
    if (readSource != 0)
        g_source_remove (readSource);
    if (writeSource != 0)
        g_source_remove (writeSource);
    if (fd >= 0)
        ::close (fd);
}

bool Channel::send (const nlohmann::json& header, std::string_view body)
{
    if (closed)
        return false;
    // Text from the page may hold invalid UTF-8; it is replaced rather than failing the frame.
    const auto headerText = header.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (headerText.size() > frames::kMaxHeaderBytes || body.size() > frames::kMaxBodyBytes)
    {
        // The component would skip it anyway; it hears what was dropped instead.
        const nlohmann::json notice { { "op", "dropped" }, { "what", header.value ("op", std::string()) },
                                      { "bytes", headerText.size() + body.size() } };
        frames::encode (outgoing, notice.dump());
        flush();
        return false;
    }
    frames::encode (outgoing, headerText, body);
    flush();
    // True means the frame was queued, not that the other end received it.
    return true;
}

void Channel::flush()
{
    switch (frames::sendPending (fd, outgoing, outgoingPos))
    {
        case frames::SendResult::done:
            return;
        case frames::SendResult::wouldBlock:
            // One watch is enough: sends made while it waits only lengthen the buffer.
            if (writeSource == 0)
                writeSource = g_unix_fd_add (fd, G_IO_OUT, onWritable, this);
            return;
        case frames::SendResult::failed:
            close();
            return;
    }
}

gboolean Channel::onWritable (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<Channel*> (self);
    // Returning G_SOURCE_REMOVE drops this watch, so its id is forgotten first. flush can then
    // install a new one, and close will not remove the same source twice.
    channel.writeSource = 0;
    channel.flush();
    return G_SOURCE_REMOVE;
}

gboolean Channel::onReadable (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<Channel*> (self);
    char buffer[1 << 16];
    for (;;)
    {
        const auto got = ::read (channel.fd, buffer, sizeof (buffer));
        if (got > 0)
        {
            channel.decoder.feed (buffer, static_cast<std::size_t> (got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of stream or a real error. The id is cleared because the return value removes this
        // source.
        channel.readSource = 0;
        channel.close();
        return G_SOURCE_REMOVE;
    }

    if (const auto skipped = channel.decoder.takeSkippedFrames(); skipped > 0)
        std::fprintf (stderr, "webview helper: dropped %zu frame(s) from the component over the size limits\n", skipped);
    frames::Frame frame;
    // The flag is tested before each frame because a handler may call send, and a failed write
    // there closes the channel.
    while (! channel.closed && channel.decoder.next (frame))
    {
        auto header = nlohmann::json::parse (frame.header, nullptr, false);
        if (header.is_object())
            channel.onFrame (header, frame.body);
        else
            std::fprintf (stderr, "webview helper: ignoring a frame whose header is not a JSON object\n");
    }
    return G_SOURCE_CONTINUE;
}

void Channel::close()
{
    if (closed)
        return;
    closed = true;
    if (readSource != 0)
    {
        g_source_remove (readSource);
        readSource = 0;
    }
    if (writeSource != 0)
    {
        g_source_remove (writeSource);
        writeSource = 0;
    }
    if (onClosed)
        onClosed();
}
} // namespace veskmurl::browser::helper
