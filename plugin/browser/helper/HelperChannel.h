#pragma once
// The helper's end of the socket to the browser component, served by the GLib main loop.

#include "../src/FrameCodec.h"

#include <functional>
#include <string>

#include <glib.h>
#include <nlohmann/json.hpp>

namespace veskmurl::browser::helper
{
class Channel
{
public:
    using FrameHandler = std::function<void (const nlohmann::json& header, std::string& body)>;

    // Takes ownership of fd. onFrame gets every well-formed frame in order; onClosed is called
    // once when the component closes its end or the stream breaks.
    Channel (int fd, FrameHandler onFrame, std::function<void()> onClosed);
    ~Channel();

    Channel (const Channel&) = delete;
    Channel& operator= (const Channel&) = delete;

    // Queues one frame; it leaves as soon as the socket takes it. A frame over the size limits is
    // not sent (the component gets a "dropped" notice instead) and the result is false.
    bool send (const nlohmann::json& header, std::string_view body = {});

private:
    static gboolean onReadable (gint fd, GIOCondition condition, gpointer self);
    static gboolean onWritable (gint fd, GIOCondition condition, gpointer self);
    void flush();
    void close();

    int fd;
    FrameHandler onFrame;
    std::function<void()> onClosed;
    frames::Decoder decoder;
    std::string outgoing;
    std::size_t outgoingPos = 0;
    guint readSource = 0;
    guint writeSource = 0;
    bool closed = false;
};
} // namespace veskmurl::browser::helper
