/*
 * Turns header and body pairs into length-prefixed frames and back. encode appends to a send
 * buffer that sendPending drains into a socket, with pos holding the unsent position between
 * calls. On the receiving side a Decoder takes chunks cut at arbitrary points: feed first uses up
 * bytes owed to a frame being skipped, then parse moves whole frames into a queue that next
 * empties in arrival order.
 */
#include "FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace veskmurl::browser::frames
{
namespace
{
void putLength (std::string& out, std::uint32_t value)
{
    // Lowest byte first whatever the machine's own byte order: 300 (0x12c) goes out as 2c 01 00
    // 00, which getLength reads back from the last byte down.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back (static_cast<char> ((value >> shift) & 0xffu));
}

std::uint32_t getLength (const char* p)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char> (p[i]);
    return value;
}
} // namespace

void encode (std::string& out, std::string_view header, std::string_view body)
{
    out.reserve (out.size() + kPrefixBytes + header.size() + body.size());
    putLength (out, static_cast<std::uint32_t> (header.size()));
    putLength (out, static_cast<std::uint32_t> (body.size()));
    out.append (header.data(), header.size());
    out.append (body.data(), body.size());
}

void Decoder::feed (const char* data, std::size_t size)
{
    if (skipBytes > 0)
    {
        const auto skipped = static_cast<std::size_t> (std::min<std::uint64_t> (skipBytes, size));
        skipBytes -= skipped;
        data += skipped;
        size -= skipped;
    }
    pending.append (data, size);
    parse();
}

void Decoder::parse()
{
    for (;;)
    {
        const auto available = pending.size() - readPos;
        if (available < kPrefixBytes)
            break;
        const auto headerBytes = getLength (pending.data() + readPos);
        const auto bodyBytes = getLength (pending.data() + readPos + 4);
        // Added up in 64 bits, since two 32-bit lengths near their maximum would wrap a 32-bit
        // sum.
        const auto total = std::uint64_t { kPrefixBytes } + headerBytes + bodyBytes;
        if (headerBytes > kMaxHeaderBytes || bodyBytes > kMaxBodyBytes)
        {
            ++skippedFrames;
            // Only what has arrived can be passed over now. With a total of 600,000,000 bytes and
            // 1,000 available, readPos moves on by 1,000 and skipBytes becomes 599,999,000 for
            // feed to discard.
            const auto here = static_cast<std::size_t> (std::min<std::uint64_t> (total, available));
            readPos += here;
            skipBytes = total - here;
            if (skipBytes > 0)
                break; // the rest of the frame is dropped as it arrives
            continue;
        }
        if (available < total)
            break;
        const auto* start = pending.data() + readPos + kPrefixBytes;
        ready.push_back ({ std::string (start, headerBytes), std::string (start + headerBytes, bodyBytes) });
        readPos += static_cast<std::size_t> (total);
    }
    // Drop consumed bytes once they are most of the buffer, so large bodies are not copied often.
    if (readPos > 0 && readPos * 2 >= pending.size())
    {
        pending.erase (0, readPos);
        readPos = 0;
    }
}

bool Decoder::next (Frame& frame)
{
    if (ready.empty())
        return false;
    frame = std::move (ready.front());
    ready.pop_front();
    return true;
}
SendResult sendPending (int fd, std::string& out, std::size_t& pos)
{
    while (pos < out.size())
    {
        const auto written = ::send (fd, out.data() + pos, out.size() - pos, MSG_NOSIGNAL);
        if (written > 0)
        {
            pos += static_cast<std::size_t> (written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // The sent part is erased only once it is at least as long as what remains, so an
            // erase never moves more bytes than were sent since the last one.
            if (pos * 2 >= out.size())
            {
                out.erase (0, pos);
                pos = 0;
            }
            return SendResult::wouldBlock;
        }
        return SendResult::failed;
    }
    out.clear();
    pos = 0;
    return SendResult::done;
}

} // namespace veskmurl::browser::frames
