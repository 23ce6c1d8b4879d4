#pragma once
// The framing spoken between the browser component and its helper process over a stream socket.
// Each frame is two little-endian 32-bit lengths, a JSON header of the first length and a raw
// body of the second (page scripts, event payload text, resource bytes), so bulky text and bytes
// cross without being escaped into JSON. Plain C++: the helper (GTK) and the component (JUCE)
// both build it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace veskmurl::browser::frames
{
// Limits that keep a corrupt or hostile length from making either side reserve gigabytes:
// headers are small JSON objects, bodies hold at most one resource or script. A frame beyond them
// is skipped as it streams past, never held, and the frames after it still arrive.
constexpr std::uint32_t kMaxHeaderBytes = 1u << 20;
constexpr std::uint32_t kMaxBodyBytes = 512u << 20;
constexpr std::size_t kPrefixBytes = 8;

struct Frame
{
    std::string header; // JSON object text
    std::string body;   // raw bytes, may be empty
};

// Appends one encoded frame to out.
void encode (std::string& out, std::string_view header, std::string_view body = {});

enum class SendResult
{
    done,       // everything queued has been sent; out is empty
    wouldBlock, // the socket is full: call again when it is writable
    failed      // the peer is gone or the socket broke
};

// Sends out[pos..] on a non-blocking stream socket, advancing pos. When the socket is full, what has
// gone is dropped from the front once it is most of the buffer, so a socket that never quite
// drains does not let the buffer grow.
SendResult sendPending (int fd, std::string& out, std::size_t& pos);

// Collects bytes from the socket and hands out complete frames in order.
class Decoder
{
public:
    // Adds received bytes; a frame whose lengths break the limits is counted and skipped.
    void feed (const char* data, std::size_t size);

    // Moves the next complete frame into frame; false when none is complete yet.
    bool next (Frame& frame);

    // Frames skipped for their size since the last call.
    std::size_t takeSkippedFrames() noexcept { return std::exchange (skippedFrames, 0); }

private:
    void parse();

    std::string pending;
    std::size_t readPos = 0;
    std::deque<Frame> ready;
    std::uint64_t skipBytes = 0; // what remains of a frame being skipped
    std::size_t skippedFrames = 0;
};
} // namespace veskmurl::browser::frames
