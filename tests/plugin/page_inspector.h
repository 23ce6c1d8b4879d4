#pragma once
// Script answers from a page in an embedded browser the test does not own (a plug-in's editor in a
// host): the helper process runs WebKit's remote inspector on a loopback port when it starts with
// WEBKIT_INSPECTOR_HTTP_SERVER set, and this client evaluates scripts in the page over its
// WebSocket, the way the inspector's own front end does.
#include <juce_core/juce_core.h>

#include <functional>

namespace veskmurl::plugin::test {

/// A free loopback port at the moment of the call (the kernel's choice for port 0).
int freeLoopbackPort();

/// Sets WEBKIT_INSPECTOR_HTTP_SERVER (and the editor's developer switch) for the next helper
/// process started by this process; returns the port it will listen on.
int inspectNextHelperOnFreePort();

class PageInspector
{
public:
    /// `idle` runs while an answer is awaited (the host's message loop, so the page's bridge
    /// events are handled meanwhile).
    PageInspector(int port, std::function<void()> idle);
    ~PageInspector();
    PageInspector(const PageInspector&) = delete;
    PageInspector& operator=(const PageInspector&) = delete;

    /// Connects to the one page the helper lists; false after `timeoutMs` without one.
    bool connect(int timeoutMs = 20000);

    /// The value of `script` (one expression) as text (String(value)), or "error: " and the reason.
    juce::String evaluate(const juce::String& script, int timeoutMs = 20000);

    /// Evaluates `script` until its text is `expected` or `timeoutMs` pass; returns the last text.
    juce::String waitFor(const juce::String& script, const juce::String& expected, int timeoutMs = 20000);

private:
    bool sendText(const std::string& text);
    bool readMessage(std::string& message, juce::uint32 deadline);
    bool readExactly(void* data, size_t size, juce::uint32 deadline);

    int port;
    std::function<void()> idle;
    int socket = -1;
    juce::String targetId;
    int nextId = 1;
};

} // namespace veskmurl::plugin::test
