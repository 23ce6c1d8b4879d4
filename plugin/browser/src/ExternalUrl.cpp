#include "veskmurl/browser/ExternalUrl.h"

#include "SpawnSettings.h"

#include <cerrno>
#include <string>
#include <thread>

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

    SpawnSettings spawn;
    spawn.closeFrom (3); // nothing the host has open goes to the browser
    pid_t pid = 0;
    const bool started = ::posix_spawnp (&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv, environ) == 0;
    if (started)
    {
        // xdg-open hands the address on and exits quickly; it is reaped off this thread.
        std::thread ([pid] { while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {} }).detach();
    }
    return started;
}
} // namespace veskmurl::browser
