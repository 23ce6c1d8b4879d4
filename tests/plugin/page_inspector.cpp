/*
 * Runs scripts in the plugin's web page through WebKit's remote inspector, over plain loopback
 * sockets. The port has to be in the environment before the process that shows the page starts;
 * connect then finds the page in the inspector's HTTP list, upgrades a new connection to WebSocket
 * and waits for the page target's id, which evaluate needs. Each script travels as a JSON message
 * inside another one, and its answer is picked out by id. Waits on the WebSocket keep calling the
 * idle callback, so the caller's own event loop goes on turning on the same thread.
 */
#include "page_inspector.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veskmurl::plugin::test {
namespace {

// Returns a connected descriptor that the caller must close, or -1. A failed connect closes the
// descriptor itself, so nothing is left open on that path.
int connectToLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take fewer bytes than offered, so the loop moves on by what was accepted. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; without it SIGPIPE would end the test
// process.
bool sendAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool pastDeadline(juce::uint32 deadline) { return juce::Time::getMillisecondCounter() > deadline; }

// The target list page: each inspectable page is a link to "/socket/<connection>/<target>/WebPage".
juce::String firstPageSocketPath(int port)
{
    const int fd = connectToLoopback(port);
    if (fd < 0)
        return {};
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string answer;
    if (sendAll(fd, request.data(), request.size()))
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 2000u;
        char chunk[4096];
        // Stops at the end of the HTML as well as at a closed connection, so a server that keeps
        // the connection open does not cost the full two seconds.
        while (!pastDeadline(deadline) && answer.find("</html>") == std::string::npos)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const auto got = ::recv(fd, chunk, sizeof(chunk), 0);
            if (got <= 0)
                break;
            answer.append(chunk, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    const juce::String text(answer);
    if (!text.contains("/socket/"))
        return {};
    // Takes the text up to the quote that ends the link and puts back the prefix the search cut
    // off: '/socket/1/2/WebPage' gives /socket/1/2/WebPage. Only the first link on the page is
    // used.
    return "/socket/" + text.fromFirstOccurrenceOf("/socket/", false, false).upToFirstOccurrenceOf("'", false, false);
}

} // namespace

// Binding to port 0 makes the system pick an unused port, which getsockname reads back. The socket
// is closed before returning so that another process can listen there. Returns 0 if any step
// fails.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Changes this process's environment, which child processes inherit when they start, so it must be
// called before the helper is launched. Earlier values are overwritten, and the returned port is
// the one to give to PageInspector.
int inspectNextHelperOnFreePort()
{
    const int port = freeLoopbackPort();
    setenv("WEBKIT_INSPECTOR_HTTP_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    setenv("VESKMURL_WEB_DEVTOOLS", "1", 1);
    return port;
}

PageInspector::PageInspector(int portToUse, std::function<void()> idleToUse) : port(portToUse), idle(std::move(idleToUse)) {}

PageInspector::~PageInspector()
{
    if (socket >= 0)
        ::close(socket);
}

// One deadline covers finding the page, the upgrade and the target's announcement. Returns true
// only with a target id in hand.
bool PageInspector::connect(int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    juce::String path;
    // The list may be unreachable or still empty while the page starts up. The idle calls between
    // tries give the caller's event loop the chance to bring it up.
    while ((path = firstPageSocketPath(port)).isEmpty())
    {
        if (pastDeadline(deadline))
            return false;
        for (int i = 0; i < 20; ++i)
            idle();
    }
    socket = connectToLoopback(port);
    // Any key will do: the answer's accept value is not checked against it.
    const std::string upgrade = "GET " + path.toStdString()
                                + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (socket < 0 || !sendAll(socket, upgrade.data(), upgrade.size()))
        return false;
    std::string headers;
    // Read one byte at a time so that nothing after the blank line is consumed: the bytes that
    // follow already belong to the first WebSocket frame.
    while (headers.find("\r\n\r\n") == std::string::npos)
    {
        char c = 0;
        if (!readExactly(&c, 1, deadline))
            return false;
        headers += c;
    }
    if (headers.find(" 101 ") == std::string::npos)
        return false;
    // The page target announces itself first; scripts are sent to it through the page's target.
    std::string message;
    // Messages about other kinds of target are passed over; readMessage ends the loop when the
    // deadline passes or the connection closes.
    while (targetId.isEmpty() && readMessage(message, deadline))
    {
        const auto parsed = juce::JSON::parse(juce::String(message));
        if (parsed["method"].toString() == "Target.targetCreated" && parsed["params"]["targetInfo"]["type"].toString() == "page")
            targetId = parsed["params"]["targetInfo"]["targetId"].toString();
    }
    return targetId.isNotEmpty();
}

// The script must be an expression, since it is placed behind a return. Its result comes back as
// text, so "1 + 1" gives "2". Failures come back as text too, starting with "error: ".
juce::String PageInspector::evaluate(const juce::String& script, int timeoutMs)
{
    if (targetId.isEmpty())
        return "error: not connected";
    // A new id for each call lets a late answer to an earlier call that timed out be told apart
    // and skipped.
    const int id = nextId++;
    // The var built from this pointer further down takes shared ownership, so there is no delete;
    // the same goes for the other three objects.
    auto* params = new juce::DynamicObject();
    params->setProperty("expression", "String((() => { return (" + script + "); })())");
    params->setProperty("returnByValue", true);
    auto* inner = new juce::DynamicObject();
    inner->setProperty("id", id);
    inner->setProperty("method", "Runtime.evaluate");
    inner->setProperty("params", juce::var(params));
    auto* outerParams = new juce::DynamicObject();
    outerParams->setProperty("targetId", targetId);
    // The inner message is sent as a string, not as a nested object, and the answer is likewise
    // parsed a second time below.
    outerParams->setProperty("message", juce::JSON::toString(juce::var(inner), true));
    auto* outer = new juce::DynamicObject();
    outer->setProperty("id", id);
    outer->setProperty("method", "Target.sendMessageToTarget");
    outer->setProperty("params", juce::var(outerParams));
    if (!sendText(juce::JSON::toString(juce::var(outer), true).toStdString()))
        return "error: send failed";

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    std::string message;
    while (readMessage(message, deadline))
    {
        const auto parsed = juce::JSON::parse(juce::String::fromUTF8(message.data(), static_cast<int>(message.size())));
        // The reply to the outer message carries the same id but no method, so this check also
        // keeps it from being taken for the script's answer.
        if (parsed["method"].toString() != "Target.dispatchMessageFromTarget")
            continue;
        const auto answer = juce::JSON::parse(parsed["params"]["message"].toString());
        if (static_cast<int>(answer["id"]) != id)
            continue;
        const auto& result = answer["result"]["result"];
        if (static_cast<bool>(answer["result"]["wasThrown"]))
            return "error: " + result["description"].toString();
        return result["value"].toString();
    }
    return "error: no answer";
}

// Returns the last text seen whether or not it matches, so the caller can compare it and show it
// in a failure. At least one evaluation is made, and the deadline is checked only between
// evaluations.
juce::String PageInspector::waitFor(const juce::String& script, const juce::String& expected, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    auto text = evaluate(script, timeoutMs);
    while (text != expected && !pastDeadline(deadline))
    {
        for (int i = 0; i < 25; ++i)
            idle();
        text = evaluate(script, timeoutMs);
    }
    return text;
}

// One masked text frame (a client must mask what it sends).
bool PageInspector::sendText(const std::string& text)
{
    std::string frame;
    // 0x81 is the final-frame flag 0x80 plus opcode 1 for text.
    frame += static_cast<char>(0x81);
    const auto size = text.size();
    // The flag 0x80 marks the frame as masked, and the low seven bits give the length up to 125. A
    // text of 300 bytes is written as 126 followed by the two bytes 0x01 and 0x2c; from 65536 on,
    // 127 and eight bytes follow, high byte first.
    if (size < 126)
        frame += static_cast<char>(0x80 | size);
    else if (size < 65536)
    {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xff);
    }
    else
    {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<uint64_t>(size) >> shift) & 0xff);
    }
    const char mask[4] = { 0x12, 0x34, 0x56, 0x78 };
    frame.append(mask, 4);
    // The receiver undoes this with the same four bytes. Only the text is masked, not the header.
    for (size_t i = 0; i < size; ++i)
        frame += static_cast<char>(text[i] ^ mask[i % 4]);
    return sendAll(socket, frame.data(), frame.size());
}

// One whole message (continuation frames joined); pings are answered, other control frames skipped.
bool PageInspector::readMessage(std::string& message, juce::uint32 deadline)
{
    message.clear();
    for (;;)
    {
        unsigned char head[2];
        if (!readExactly(head, 2, deadline))
            return false;
        // The low seven bits are the length itself, or 126 or 127 to say that two or eight length
        // bytes follow.
        uint64_t size = head[1] & 0x7f;
        if (size >= 126)
        {
            unsigned char extended[8];
            const size_t bytes = size == 126 ? 2 : 8;
            if (!readExactly(extended, bytes, deadline))
                return false;
            size = 0;
            for (size_t i = 0; i < bytes; ++i)
                size = (size << 8) | extended[i];
        }
        // Checked before the payload is allocated, so a wrong length ends the read instead of
        // asking for a huge buffer.
        if (size > 64u * 1024u * 1024u)
            return false;
        std::string payload(static_cast<size_t>(size), '\0');
        if (size > 0 && !readExactly(payload.data(), payload.size(), deadline))
            return false;
        const int opcode = head[0] & 0x0f;
        if (opcode == 8)
            return false;
        if (opcode == 9)
        {
            // An empty pong: final flag and opcode 10, then the mask flag with length 0, then the
            // four mask bytes.
            unsigned char pong[6] = { 0x8a, 0x80, 0, 0, 0, 0 };
            sendAll(socket, pong, sizeof(pong));
            continue;
        }
        // Control frames may arrive between the parts of a split message, so they must not be
        // added to it or end it.
        if (opcode >= 8)
            continue;
        message += payload;
        // Without the final flag the loop goes on and appends the next frame.
        if ((head[0] & 0x80) != 0)
            return true;
    }
}

// Fills the whole buffer or returns false when the connection ends, fails or stays quiet past the
// deadline. The idle callback runs only when nothing arrived within 5 ms, so data that is already
// waiting is read without delay.
bool PageInspector::readExactly(void* data, size_t size, juce::uint32 deadline)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        pollfd p { socket, POLLIN, 0 };
        if (::poll(&p, 1, 5) <= 0)
        {
            if (pastDeadline(deadline))
                return false;
            idle();
            continue;
        }
        const auto got = ::recv(socket, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace veskmurl::plugin::test
