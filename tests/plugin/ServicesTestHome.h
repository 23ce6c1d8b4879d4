#pragma once
// A temporary HOME for the services tests, and a fixture that empties it before each test.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace veskmurl::test {

/// Makes an empty folder and points HOME at it; the XDG variables are cleared so every folder is
/// derived from HOME, and usage pings are off and aimed at a closed loopback port. Call before anything reads HOME (GIO keeps the first value it sees).
inline juce::File makeTemporaryHome()
{
    std::string pattern = "/tmp/veskmurl-services-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    ::setenv("HOME", pattern.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_MUSIC_DIR", "VESKMURL_DIAG_FILE",
                              "VESKMURL_SUPPORT_SMOKE", "VESKMURL_SUPPORT_SMOKE_SITE" })
        ::unsetenv(name);
    // No ping leaves the machine unless a test points it at its own fake server.
    ::setenv("VESKMURL_NO_TELEMETRY", "1", 1);
    ::setenv("VESKMURL_EVENTS_URL", "http://127.0.0.1:9/api/events", 1);
    return juce::File(juce::String(pattern));
}

inline juce::File home()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

/// Writes `text` into `file`, making its folder first.
inline juce::File writeTestFile(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE(file.replaceWithText(text)) << file.getFullPathName();
    return file;
}

/// Every test starts from an empty HOME.
class ServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& entry : juce::RangedDirectoryIterator(home(), false, "*", juce::File::findFilesAndDirectories))
            entry.getFile().deleteRecursively(false);
    }
};

/// Sets an environment variable for one scope; the previous value (or none) comes back after.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* variable, const char* value) : name(variable)
    {
        if (const char* old = std::getenv(variable))
            previous = old;
        if (value != nullptr)
            ::setenv(variable, value, 1);
        else
            ::unsetenv(variable);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

} // namespace veskmurl::test
