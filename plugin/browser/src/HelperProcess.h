#pragma once
// Starting, ending and reaping the web view helper process.

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace veskmurl::browser
{
class HelperProcess
{
public:
    // Starts the helper with one end of a new stream socket pair as its descriptor 3 and keeps
    // the other end (close-on-exec, non-blocking). Uses posix_spawn: a host process may have
    // threads and locks that a bare fork would copy in an unusable state. On failure error
    // holds the reason and the result is null.
    static std::unique_ptr<HelperProcess> start (const juce::File& executable, juce::String& error);

    // Ends the helper if it still runs and reaps it.
    ~HelperProcess();

    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;

    int getSocket() const noexcept { return socket; }
    pid_t getProcessId() const noexcept { return pid; }

    // Closes the socket (the helper quits when it sees the end of the stream), then waits a
    // short while for it, then terminates it, and reaps it in every case.
    void endAndReap();

private:
    HelperProcess (pid_t processId, int socketFd) : pid (processId), socket (socketFd) {}

    pid_t pid = 0;
    int socket = -1;
};
} // namespace veskmurl::browser
