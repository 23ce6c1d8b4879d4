#pragma once
// A small HTTP server on 127.0.0.1 and a free port for download tests. Each path gives one kind of
// answer; the server keeps the request heads it saw.
#include "loopback_server.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace veskmurl::plugin::test {

class FakeHttpServer final : public veskmurl::test::LoopbackServer
{
public:
    /// `body` is what "/ok", "/ranged", "/drop" and "/stall" serve.
    explicit FakeHttpServer(juce::MemoryBlock bodyToServe) : LoopbackServer("fake http"), body(std::move(bodyToServe))
    {
        start();
    }

    ~FakeHttpServer() override
    {
        releaseStall();
        stop();
    }

    /// "http://127.0.0.1:<port>" + path.
    juce::String address(const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String(port()) + path;
    }

    std::vector<juce::String> requests()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return heads;
    }

    /// True once a "/stall" request has been answered with its first bytes, or a "/slow" one
    /// has arrived; releaseStall lets either go on.
    bool stalling() const { return stalled.load(); }
    void releaseStall() { stallReleased.store(true); }
    /// "/slow" answers sent in full.
    int slowAnswers() const { return slowServed.load(); }

private:
    static juce::String readHead(juce::StreamingSocket& connection)
    {
        juce::String head;
        char c = 0;
        while (head.length() < 16384 && !head.endsWith("\r\n\r\n"))
        {
            if (connection.waitUntilReady(true, 2000) != 1 || connection.read(&c, 1, true) != 1)
                break;
            head += c;
        }
        return head;
    }

    static void send(juce::StreamingSocket& connection, const void* data, size_t size)
    {
        connection.write(data, static_cast<int>(size));
    }

    static void send(juce::StreamingSocket& connection, const juce::String& text)
    {
        send(connection, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void serveBody(juce::StreamingSocket& connection, const char* status, size_t length, size_t sent)
    {
        send(connection, juce::String("HTTP/1.1 ") + status + "\r\nContent-Type: audio/wav\r\nContent-Length: "
                             + juce::String(static_cast<juce::int64>(length)) + "\r\nConnection: close\r\n\r\n");
        send(connection, body.getData(), std::min(sent, body.getSize()));
    }

    void serve(juce::StreamingSocket& connection) override
    {
        const auto head = readHead(connection);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            heads.push_back(head);
        }
        const auto path = head.fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" ", false, false);
        if (path == "/ok")
            serveBody(connection, "200 OK", body.getSize(), body.getSize());
        else if (path == "/ranged")
        {
            // Honours "Range: bytes=0-N" as a server with range support does.
            const auto range = head.fromFirstOccurrenceOf("Range: bytes=0-", false, true).upToFirstOccurrenceOf("\r\n", false, false);
            const auto length = range.isEmpty() ? body.getSize() : std::min(body.getSize(), static_cast<size_t>(range.getLargeIntValue() + 1));
            serveBody(connection, range.isEmpty() ? "200 OK" : "206 Partial Content", length, length);
        }
        else if (path == "/drop")
            serveBody(connection, "200 OK", body.getSize(), body.getSize() / 2);
        else if (path == "/moved")
            send(connection, "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else if (path == "/slow")
        {
            // The whole body, once the test releases it.
            stalled.store(true);
            while (!stallReleased.load() && !stopping())
                juce::Thread::sleep(10);
            serveBody(connection, "200 OK", body.getSize(), body.getSize());
            ++slowServed;
        }
        else if (path == "/stall")
        {
            serveBody(connection, "200 OK", body.getSize(), 1000);
            stalled.store(true);
            while (!stallReleased.load() && !stopping())
                juce::Thread::sleep(10);
        }
        else
            send(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        connection.close();
    }

    juce::MemoryBlock body;
    std::mutex mutex;
    std::vector<juce::String> heads;
    std::atomic<bool> stalled { false }, stallReleased { false };
    std::atomic<int> slowServed { 0 };
};

} // namespace veskmurl::plugin::test
