#include "veskmurl/browser/ExternalUrl.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veskmurl::browser
{
bool isSafeExternalUrl (const juce::String& url)
{
    if (url.length() > kMaxExternalUrlLength || ! url.startsWith ("https://"))
        return false;
    for (const auto c : url)
        if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || juce::CharacterFunctions::isWhitespace (c))
            return false;
    // The authority runs up to the first "/", "?" or "#"; it must hold a host and no user part.
    const auto rest = url.substring (8);
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    if (authority.containsChar ('@') || authority.containsChar ('\\'))
        return false;
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                      : authority.upToFirstOccurrenceOf (":", false, false);
    return host.isNotEmpty() && host != "[]";
}

bool openExternalUrl (const juce::String& url)
{
    if (! isSafeExternalUrl (url))
        return false;
    const std::string program = "xdg-open";
    const std::string address = url.toStdString();
    char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (address.c_str()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Nothing the host has open goes to the browser.
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    pid_t pid = 0;
    const bool started = ::posix_spawnp (&pid, program.c_str(), &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (started)
    {
        // xdg-open hands the address on and exits quickly; it is reaped off this thread.
        std::thread ([pid] { while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {} }).detach();
    }
    return started;
}
} // namespace veskmurl::browser
