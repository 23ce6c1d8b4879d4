#pragma once
// The accept loop of the tests' small HTTP servers: a listener on 127.0.0.1 and a free port, one
// thread serving one connection at a time, checking for the stop every 50 ms so that a test can
// never hang on it. A server says how it answers in serve(); its destructor calls stop() before
// its own members go.
#include <juce_core/juce_core.h>

namespace veskmurl::test {

class LoopbackServer : private juce::Thread
{
public:
    int port() const { return listener.getBoundPort(); }

protected:
    explicit LoopbackServer(const juce::String& threadName) : juce::Thread(threadName) {}
    ~LoopbackServer() override { stop(); }

    /// Opens the listener and starts serving; false when no loopback port could be had.
    bool start()
    {
        if (!listener.createListener(0, "127.0.0.1"))
            return false;
        startThread();
        return true;
    }

    void stop()
    {
        signalThreadShouldExit();
        listener.close();
        stopThread(5000);
    }

    bool stopping() const { return threadShouldExit(); }

    virtual void serve(juce::StreamingSocket& connection) = 0;

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            if (listener.waitUntilReady(true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> connection(listener.waitForNextConnection());
            if (connection != nullptr)
                serve(*connection);
        }
    }

    juce::StreamingSocket listener;
};

} // namespace veskmurl::test
