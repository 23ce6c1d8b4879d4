/*
 * Fetches one address into memory: the address is checked as text, the connection is opened, and
 * the body is read in chunks against a byte cap. Each failure gives an empty optional, so a caller
 * does not receive a partial body. The job's exit flag is polled between steps, and a listener
 * cancels the stream for the time a step is blocked.
 */
#include "Download.h"

namespace veskmurl::plugin {
namespace {

// Cancels the connection from the thread that asks the job to exit; curl's blocking read then
// returns at once.
struct CancelOnExit : juce::Thread::Listener
{
    CancelOnExit(juce::ThreadPoolJob* jobToWatch, juce::WebInputStream& streamToCancel)
        : job(jobToWatch), stream(streamToCancel)
    {
        if (job != nullptr)
            job->addListener(this);
    }
    ~CancelOnExit() override
    {
        if (job != nullptr)
            job->removeListener(this);
    }
    void exitSignalSent() override { stream.cancel(); }

    juce::ThreadPoolJob* job;
    juce::WebInputStream& stream;
};

bool hasUnsafeCharacters(const juce::String& address)
{
    // The first test covers the space and all control characters below it. A backslash is refused
    // because some URL parsers read it as a slash and would end the host elsewhere.
    for (auto c : address)
        if (c <= 0x20 || c == 0x7f || c == '\\')
            return true;
    return false;
}

} // namespace

bool isAllowedDownloadAddress(const juce::String& address, bool allowLoopbackHttp)
{
    if (hasUnsafeCharacters(address))
        return false;
    const bool secure = address.startsWith("https://");
    const bool plain = address.startsWith("http://");
    if (!secure && !plain)
        return false;
    const auto rest = address.fromFirstOccurrenceOf("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf("/", false, false)
                               .upToFirstOccurrenceOf("?", false, false)
                               .upToFirstOccurrenceOf("#", false, false);
    if (authority.isEmpty() || authority.containsChar('@'))
        return false;
    if (secure)
        return true;
    if (!allowLoopbackHttp)
        return false;
    // Host with an optional port: "127.0.0.1", "127.0.0.1:8080", "[::1]", "[::1]:8080".
    const auto host = authority.startsWithChar('[') ? authority.upToFirstOccurrenceOf("]", true, false)
                                                    : authority.upToFirstOccurrenceOf(":", false, false);
    // For "[::1]:8080" the host is "[::1]" and this is ":8080". A lone ":" or text such as "x"
    // after the bracket fails the next test.
    const auto port = authority.substring(host.length());
    if (port.isNotEmpty() && !(port.startsWithChar(':') && port.length() > 1 && port.substring(1).containsOnly("0123456789")))
        return false;
    return host == "127.0.0.1" || host == "[::1]";
}

bool loopbackHttpAllowed()
{
    static const bool allowed = juce::SystemStats::getEnvironmentVariable("VESKMURL_ALLOW_LOOPBACK_HTTP", {}) == "1";
    return allowed;
}

std::optional<juce::MemoryBlock> downloadBody(const juce::String& address, int64_t maxBytes, juce::ThreadPoolJob* job)
{
    if (!isAllowedDownloadAddress(address, loopbackHttpAllowed()))
        return std::nullopt;

    juce::WebInputStream stream(juce::URL(address), false);
    stream.withConnectionTimeout(kDownloadConnectTimeoutMs).withNumRedirectsToFollow(0);
    if (maxBytes > 0)
        stream.withExtraHeaders("Range: bytes=0-" + juce::String(maxBytes));
    // With maxBytes 1000 the range is bytes 0 to 1000, which is 1001 bytes.
    const int64_t cap = maxBytes > 0 ? maxBytes + 1 : kMaxDownloadBytes;

    // Registered before the first exit check, so a request to stop is seen either by that check or
    // by the listener. Declared after the stream, so it is unregistered before the stream is
    // destroyed.
    const CancelOnExit cancelOnExit(job, stream);
    const auto stopped = [job] { return job != nullptr && job->shouldExit(); };
    if (stopped() || !stream.connect(nullptr))
        return std::nullopt;
    const int status = stream.getStatusCode();
    if (status != 200 && status != 206)
        return std::nullopt;
    // Negative when the server announces no length; the cap is then enforced only by the read
    // loop.
    const int64_t announced = stream.getTotalLength();
    if (announced > cap)
        return std::nullopt;

    juce::MemoryBlock body;
    constexpr int kChunkBytes = 65536;
    std::vector<char> chunk(kChunkBytes);
    while (!stopped())
    {
        const int n = stream.read(chunk.data(), kChunkBytes);
        if (n <= 0)
            break;
        // Checked before appending, so a server that ignores the range cannot grow the body past
        // the cap.
        if (static_cast<int64_t>(body.getSize()) + n > cap)
            return std::nullopt;
        body.append(chunk.data(), static_cast<size_t>(n));
    }
    // A dropped connection ends the reads early: curl reports the error, or the length the server
    // announced was not reached.
    if (stopped() || stream.isError() || body.isEmpty()
        || (announced >= 0 && static_cast<int64_t>(body.getSize()) != announced))
        return std::nullopt;
    return body;
}

} // namespace veskmurl::plugin
