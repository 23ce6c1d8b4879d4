#pragma once
// posix_spawn settings for a program started from inside a host process: the child starts with
// default signal handling and no blocked signals, whatever the host set, and (after closeFrom)
// with none of the host's descriptors. posix_spawn rather than fork: a host may have threads and
// locks that a bare fork would copy in an unusable state.

#include <csignal>

#include <spawn.h>

namespace veskmurl::browser
{
class SpawnSettings
{
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }

    SpawnSettings (const SpawnSettings&) = delete;
    SpawnSettings& operator= (const SpawnSettings&) = delete;

    // Closes every descriptor from fd on in the child (after the actions added before it).
    void closeFrom (int fd) { posix_spawn_file_actions_addclosefrom_np (&actions, fd); }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};
} // namespace veskmurl::browser
