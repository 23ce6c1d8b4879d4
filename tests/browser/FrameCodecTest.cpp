// The framing between the component and its helper: frames survive any split of the stream,
// and lengths beyond the limits fail the stream instead of reserving memory.

#include "FrameCodec.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::frames
{
namespace
{
TEST (FrameCodec, FramesSurviveEveryChunkSize)
{
    std::string stream;
    const std::string bigBody (100000, 'x');
    encode (stream, R"({"op":"a"})");
    encode (stream, R"({"op":"b"})", bigBody);
    encode (stream, "{}", std::string ("\0\x01\xff", 3));
    for (const std::size_t chunk : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 4096 }, stream.size() })
    {
        Decoder decoder;
        std::vector<Frame> got;
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk)
        {
            ASSERT_TRUE (decoder.feed (stream.data() + pos, std::min (chunk, stream.size() - pos)));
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

TEST (FrameCodec, OversizedLengthsFailTheStream)
{
    struct Case
    {
        std::uint32_t header, body;
        bool ok;
    };
    for (const auto& c : { Case { kMaxHeaderBytes, 0, true }, Case { kMaxHeaderBytes + 1, 0, false },
                           Case { 2, kMaxBodyBytes + 1, false }, Case { 0xffffffffu, 0xffffffffu, false } })
    {
        std::string prefix;
        for (const auto value : { c.header, c.body })
            for (int shift = 0; shift < 32; shift += 8)
                prefix.push_back (static_cast<char> ((value >> shift) & 0xff));
        Decoder decoder;
        EXPECT_EQ (decoder.feed (prefix.data(), prefix.size()), c.ok) << c.header << " " << c.body;
        EXPECT_EQ (decoder.failed(), ! c.ok);
        Frame f;
        EXPECT_FALSE (decoder.next (f));
    }
}
} // namespace
} // namespace veskmurl::browser::frames
