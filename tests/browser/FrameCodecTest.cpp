// The framing between the component and its helper: frames survive any split of the stream,
// and a frame whose lengths break the limits is skipped without reserving memory.

#include "FrameCodec.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::frames
{
namespace
{
TEST (FrameCodec, FramesSurviveEveryChunkSize)
{
    std::string stream;
    // Longer than the first three chunk sizes, so the body has to be gathered over many feeds.
    const std::string bigBody (100000, 'x');
    encode (stream, R"({"op":"a"})");
    encode (stream, R"({"op":"b"})", bigBody);
    // The explicit length keeps the leading NUL, at which a plain C string would end.
    encode (stream, "{}", std::string ("\0\x01\xff", 3));
    // Single bytes split even the length prefix, while the last size delivers all three frames in
    // one feed; hence the inner loop that calls next() until it is empty.
    for (const std::size_t chunk : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 4096 }, stream.size() })
    {
        Decoder decoder;
        std::vector<Frame> got;
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk)
        {
            decoder.feed (stream.data() + pos, std::min (chunk, stream.size() - pos));
            Frame f;
            while (decoder.next (f))
                got.push_back (f);
        }
        ASSERT_EQ (got.size(), 3u) << "chunk " << chunk;
        EXPECT_EQ (got[0].header, R"({"op":"a"})");
        EXPECT_TRUE (got[0].body.empty());
        EXPECT_EQ (got[1].body, bigBody);
        EXPECT_EQ (got[2].body, std::string ("\0\x01\xff", 3));
    }
}

TEST (FrameCodec, OversizedFramesAreSkippedAndTheStreamGoesOn)
{
    struct Case
    {
        std::uint32_t header, body;
        bool kept;
    };
    // The header limit itself is still allowed and one byte more is not. The last case has two
    // lengths whose sum would wrap in 32 bits.
    for (const auto& c : { Case { kMaxHeaderBytes, 0, true }, Case { kMaxHeaderBytes + 1, 0, false },
                           Case { 2, kMaxBodyBytes + 1, false }, Case { 0xffffffffu, 0xffffffffu, false } })
    {
        std::string prefix;
        // The prefix is the header length and then the body length, four bytes each, lowest byte
        // first: 258 becomes 02 01 00 00.
        for (const auto value : { c.header, c.body })
            for (int shift = 0; shift < 32; shift += 8)
                prefix.push_back (static_cast<char> ((value >> shift) & 0xff));
        Decoder decoder;
        decoder.feed (prefix.data(), prefix.size());
        // Eight bytes of prefix are enough to decide on the skip.
        EXPECT_EQ (decoder.takeSkippedFrames(), c.kept ? 0u : 1u) << c.header << " " << c.body;
        Frame f;
        // Holds for the kept case too, whose header bytes have not come yet.
        EXPECT_FALSE (decoder.next (f));
    }

    // A skipped frame's bytes are dropped as they come, in any split, and the next frame arrives.
    std::string stream;
    // encode() writes this frame although its header is over the limit, so the decoder alone does
    // the refusing.
    const std::string tooLong (kMaxHeaderBytes + 10, 'h');
    encode (stream, tooLong, "body");
    encode (stream, R"({"op":"after"})");
    for (const std::size_t chunk : { std::size_t { 3 }, std::size_t { 65536 }, stream.size() })
    {
        Decoder decoder;
        std::vector<Frame> got;
        std::size_t skipped = 0;
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk)
        {
            decoder.feed (stream.data() + pos, std::min (chunk, stream.size() - pos));
            // Each call returns the skips since the one before, so the sum stays 1 however often
            // it is asked.
            skipped += decoder.takeSkippedFrames();
            Frame f;
            while (decoder.next (f))
                got.push_back (f);
        }
        EXPECT_EQ (skipped, 1u) << "chunk " << chunk;
        ASSERT_EQ (got.size(), 1u) << "chunk " << chunk;
        EXPECT_EQ (got[0].header, R"({"op":"after"})");
    }
}
} // namespace
} // namespace veskmurl::browser::frames
