// Downloads of previews against a fake server on the loopback interface: the range header, the
// answers that must fail, and a download stopped in the middle.
#include "fake_http_server.h"
#include "sample_test_support.h"
#include "samples/Download.h"
#include "samples/SampleLoader.h"

#include <cstdlib>
#include <optional>

namespace veskmurl::plugin::test {
namespace {

// The test setting that lets plain http reach the local fake server; read once, before any
// download of this program.
const bool loopbackSetting = ::setenv("VESKMURL_ALLOW_LOOPBACK_HTTP", "1", 1) == 0;

juce::MemoryBlock wavBytes(int frames)
{
    ScratchFolder scratch;
    writeSineWav(scratch["served.wav"], 2, frames);
    juce::MemoryBlock block;
    scratch["served.wav"].loadFileAsData(block);
    return block;
}

struct Download
{
    SamplePtr sample;
    std::string error;
};

Download download(const juce::String& address, const nlohmann::json& ref, int64_t maxBytes)
{
    SampleLoader loader;
    std::optional<Download> result;
    loader.loadUrl(address, ref, maxBytes, [&](SamplePtr sample, const std::string& error) { result = Download { sample, error }; });
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    return result.value_or(Download {});
}

TEST(SampleDownload, AddressRules)
{
    struct Case
    {
        const char* address;
        bool allowedWithLoopback, allowedWithout;
    };
    const Case cases[] = {
        { "https://cdn.example.org/previews/1-hq.mp3", true, true },
        { "http://cdn.example.org/previews/1-hq.mp3", false, false },
        { "http://127.0.0.1:8080/x.wav", true, false },
        { "http://127.0.0.1/x.wav", true, false },
        { "http://[::1]:9/x", true, false },
        { "http://127.0.0.1.example.org/x", false, false },
        { "http://127.0.0.1@example.org/x", false, false },
        { "https://user@example.org/x", false, false },
        { "http://127.0.0.1:80x/x", false, false },
        { "file:///etc/passwd", false, false },
        { "ftp://example.org/x", false, false },
        { "https://example.org/a b", false, false },
        { "https://", false, false },
        { "", false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(isAllowedDownloadAddress(c.address, true), c.allowedWithLoopback) << c.address;
        EXPECT_EQ(isAllowedDownloadAddress(c.address, false), c.allowedWithout) << c.address;
    }
}

TEST(SampleDownload, RangeHeaderOnlyWithALimit)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    const auto body = wavBytes(48000); // 384 KB of stereo float
    FakeHttpServer server(body);
    const nlohmann::json ref = { { "provider", "freesound" }, { "id", 4321 }, { "preview", "p" }, { "name", "N" } };

    const auto limited = download(server.address("/ranged"), ref, 140000);
    ASSERT_NE(limited.sample, nullptr) << limited.error;
    EXPECT_EQ(limited.sample->key, "freesound:4321");
    EXPECT_EQ(limited.sample->meta, ref);
    // Cut short by the range (about 17,500 frames arrive), it decodes as far as the bytes go: the
    // reader keeps the header's length and the missing end is silent.
    EXPECT_GT(std::abs(limited.sample->audio.getSample(0, 100)), 0.0f);
    EXPECT_EQ(limited.sample->audio.getMagnitude(0, 20000, 28000), 0.0f);

    const auto whole = download(server.address("/ranged"), ref, 0);
    ASSERT_NE(whole.sample, nullptr) << whole.error;
    EXPECT_EQ(whole.sample->audio.getNumSamples(), 48000);

    const auto heads = server.requests();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_TRUE(heads[0].contains("\r\nRange: bytes=0-140000\r\n")) << heads[0];
    EXPECT_FALSE(heads[1].containsIgnoreCase("Range:")) << heads[1];

    // A reference without an integer id still gives a key.
    EXPECT_EQ(download(server.address("/ok"), { { "id", "7" } }, 0).sample->key, "freesound:0");
}

TEST(SampleDownload, BadAnswersFail)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    FakeHttpServer server(wavBytes(4800));
    struct Case
    {
        juce::String address;
        int64_t maxBytes;
    };
    const Case cases[] = {
        { server.address("/missing"), 0 }, // 404
        { server.address("/moved"), 0 },   // a redirect, even to a good address
        { server.address("/ok"), 1000 },   // a server that ignores the range sends more than the cap
        { server.address("/drop"), 0 },    // the connection closes half way
        { "http://127.0.0.1:1/nothing-listens", 0 },
        { "file:///etc/hostname", 0 },
        { "ftp://127.0.0.1/x", 0 },
    };
    for (const auto& c : cases)
    {
        const auto result = download(c.address, { { "id", 1 } }, c.maxBytes);
        EXPECT_EQ(result.sample, nullptr) << c.address;
        EXPECT_EQ(result.error, "download failed") << c.address;
    }
    // The redirect was not followed: "/ok" was asked for once, by the oversize case.
    int okRequests = 0;
    for (const auto& head : server.requests())
        okRequests += head.startsWith("GET /ok ") ? 1 : 0;
    EXPECT_EQ(okRequests, 1);
}

TEST(SampleDownload, DestroyingTheLoaderStopsARunningDownload)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    FakeHttpServer server(wavBytes(48000));
    bool called = false;
    {
        SampleLoader loader;
        loader.loadUrl(server.address("/stall"), { { "id", 1 } }, 0, [&](SamplePtr, const std::string&) { called = true; });
        ASSERT_TRUE(spinUntil([&] { return server.stalling(); }));
        // The server holds the connection open: only the cancel ends the read.
    }
    drainMessages();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace veskmurl::plugin::test
