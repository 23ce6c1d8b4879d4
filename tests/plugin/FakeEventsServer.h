#pragma once
// A small HTTP server on 127.0.0.1 for the usage ping: it answers every POST with a chosen status
// and keeps the request bodies. Each read is bounded by a time-out.
#include "loopback_server.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace veskmurl::test {

class FakeEventsServer final : public LoopbackServer
{
public:
    FakeEventsServer() : LoopbackServer("fake events server")
    {
        if (!start())
            throw std::runtime_error("no loopback listener");
    }

    ~FakeEventsServer() override
    {
        release();
        stop();
    }

    juce::String url() const { return "http://127.0.0.1:" + juce::String(port()) + "/api/events"; }

    void setStatus(int code) { status = code; }

    /// While held, a request is taken in full but answered only after release() (or 10 s).
    void hold() { held = true; }
    void release()
    {
        held = false;
        released.signal();
    }
    /// Waits until `count` requests have arrived (at most 10 s).
    bool waitForRequests(size_t count) const
    {
        for (int i = 0; i < 2000 && bodies().size() < count; ++i)
            juce::Thread::sleep(5);
        return bodies().size() >= count;
    }

    std::vector<juce::String> bodies() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

private:
    // Reads one request (head, then Content-Length bytes) within a few seconds and answers it.
    void serve(juce::StreamingSocket& client) override
    {
        std::string request;
        size_t bodyStart = std::string::npos, bodyLength = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (bodyStart != std::string::npos && request.size() >= bodyStart + bodyLength)
                break;
            if (client.waitUntilReady(true, 100) != 1)
                continue;
            char buffer[4096];
            const int n = client.read(buffer, sizeof(buffer), false);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
            if (bodyStart == std::string::npos)
            {
                const auto headEnd = request.find("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                bodyStart = headEnd + 4;
                const auto head = juce::String(request.substr(0, headEnd)).toLowerCase();
                bodyLength = static_cast<size_t>(head.fromFirstOccurrenceOf("content-length:", false, false).getLargeIntValue());
            }
        }
        if (bodyStart == std::string::npos)
            return;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            received.push_back(juce::String::fromUTF8(request.data() + bodyStart, static_cast<int>(request.size() - bodyStart)));
        }
        if (held)
            released.wait(10000);
        const auto answer = "HTTP/1.1 " + juce::String(status.load()) + " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        client.write(answer.toRawUTF8(), static_cast<int>(answer.getNumBytesAsUTF8()));
    }

    std::atomic<int> status { 200 };
    std::atomic<bool> held { false };
    juce::WaitableEvent released;
    mutable std::mutex mutex;
    std::vector<juce::String> received;
};

} // namespace veskmurl::test
