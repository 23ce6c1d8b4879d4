#pragma once
// The processes below the web view helper, read from /proc: for killing the page's web process in
// tests and for the CPU figures of the benchmarks.

#include <juce_core/juce_core.h>

#include <vector>

#include <unistd.h>

namespace veskmurl::browser::testing
{
// CPU seconds (user + system) of a process, from /proc/<pid>/stat; 0 when it is gone.
inline double processCpuSeconds (int pid)
{
    const auto text = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    juce::StringArray fields;
    fields.addTokens (text.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    // After the name: state is field 3 of stat(5), utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return 0;
    const auto ticks = static_cast<double> (::sysconf (_SC_CLK_TCK));
    return (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / ticks;
}

// Every process below pid, children before their own children.
inline std::vector<int> descendants (int pid)
{
    std::vector<int> found;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto child = entry.getFileName().getIntValue();
        if (child <= 0)
            continue;
        const auto status = entry.getChildFile ("status").loadFileAsString();
        const auto ppid = status.fromFirstOccurrenceOf ("PPid:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue();
        if (ppid == pid)
        {
            found.push_back (child);
            const auto deeper = descendants (child);
            found.insert (found.end(), deeper.begin(), deeper.end());
        }
    }
    return found;
}

// WebKit's web process started under the helper, or 0.
inline int webProcessOf (int helperPid)
{
    for (const auto pid : descendants (helperPid))
        if (juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsString().contains ("WebKitWebProcess"))
            return pid;
    return 0;
}
} // namespace veskmurl::browser::testing
