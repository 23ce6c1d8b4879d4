#include "HelperProcess.h"

#include "SpawnSettings.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veskmurl::browser
{
namespace
{
// The descriptor number the helper reads its socket from.
constexpr int kHelperSocketFd = 3;

// How long a helper may take to quit after its socket closes, and after SIGTERM, in steps of
// kReapStepMs: it normally quits within a few milliseconds of seeing the end of the stream.
constexpr int kReapStepMs = 5;
constexpr int kGraceSteps = 400;
constexpr int kTermSteps = 200;

// True once the child is reaped (or is no child of ours any more).
bool reaped (pid_t pid)
{
    int status = 0;
    for (;;)
    {
        const auto result = ::waitpid (pid, &status, WNOHANG);
        if (result == pid)
            return true;
        if (result < 0 && errno == EINTR)
            continue;
        // ECHILD: a host that ignores SIGCHLD lets the system reap its children itself.
        return result < 0;
    }
}

bool waitForExit (pid_t pid, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        if (reaped (pid))
            return true;
        ::usleep (kReapStepMs * 1000);
    }
    return reaped (pid);
}
} // namespace

std::unique_ptr<HelperProcess> HelperProcess::start (const juce::File& executable, juce::String& error)
{
    if (! executable.existsAsFile())
    {
        error = "no web view helper at " + executable.getFullPathName();
        return nullptr;
    }
    int pair[2] = { -1, -1 };
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    {
        error = juce::String ("socketpair failed: ") + juce::String (std::strerror (errno));
        return nullptr;
    }

    SpawnSettings spawn;
    // dup2 clears close-on-exec on the copy; every other descriptor of the host is closed.
    posix_spawn_file_actions_adddup2 (&spawn.actions, pair[1], kHelperSocketFd);
    spawn.closeFrom (kHelperSocketFd + 1);

    const auto path = executable.getFullPathName().toStdString();
    std::string fdArgument = "--fd=" + std::to_string (kHelperSocketFd);
    std::vector<char*> argv { const_cast<char*> (path.c_str()), fdArgument.data(), nullptr };

    pid_t pid = 0;
    const auto result = ::posix_spawn (&pid, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
    ::close (pair[1]);
    if (result != 0)
    {
        ::close (pair[0]);
        error = "could not start " + executable.getFullPathName() + ": " + juce::String (std::strerror (result));
        return nullptr;
    }
    ::fcntl (pair[0], F_SETFL, ::fcntl (pair[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<HelperProcess> (new HelperProcess (pid, pair[0]));
}

HelperProcess::~HelperProcess()
{
    endAndReap();
}

void HelperProcess::endAndReap()
{
    if (socket >= 0)
    {
        ::close (socket);
        socket = -1;
    }
    if (pid <= 0)
        return;
    if (! waitForExit (pid, kGraceSteps))
    {
        ::kill (pid, SIGTERM);
        if (! waitForExit (pid, kTermSteps))
        {
            ::kill (pid, SIGKILL);
            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }
    }
    pid = 0;
}
} // namespace veskmurl::browser
