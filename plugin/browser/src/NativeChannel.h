#pragma once
// The component's end of the helper socket: read through JUCE's Linux event loop on the message
// thread (inside a plug-in host the wrapper hands the descriptor to the host's run loop), written
// without blocking, with whatever the socket cannot take yet sent from a short timer.

#include "FrameCodec.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace veskmurl::browser
{
class NativeChannel : private juce::Timer
{
public:
    using FrameHandler = std::function<void (frames::Frame& frame)>;

    // Does not own fd. onFrame may destroy this channel; onClosed is called once; onSkipped gets
    // the number of frames that arrived over the size limits and were dropped.
    NativeChannel (int fd, FrameHandler onFrame, std::function<void()> onClosed, std::function<void (std::size_t)> onSkipped = {});
    ~NativeChannel() override;

    // Queues a frame. False (and nothing queued) when the channel is closed or more than
    // kMaxQueuedBytes already wait for a helper that does not keep up.
    bool send (std::string_view header, std::string_view body = {});

    bool isOpen() const noexcept { return open; }
    std::size_t getQueuedBytes() const noexcept { return outgoing.size() - outgoingPos; }

    // About two seconds of 60 Hz frames of a few hundred kilobytes each.
    static constexpr std::size_t kMaxQueuedBytes = 64u << 20;

private:
    void onReadable();
    void flush();
    void close();
    void timerCallback() override { flush(); }

    int fd;
    FrameHandler onFrame;
    std::function<void()> onClosed;
    std::function<void (std::size_t)> onSkipped;
    frames::Decoder decoder;
    std::string outgoing;
    std::size_t outgoingPos = 0;
    bool open = true;
    bool registered = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace veskmurl::browser
