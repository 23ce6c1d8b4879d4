/*
 * Sends at most one usage ping at a time per process and stops for the day once one has succeeded.
 * dailyPing claims the in-flight flag, checks the settings and queues a PingJob; the job posts the
 * body on a pool thread, and postPing records the day and frees the flag. Settings are reached
 * through LockedSettings, so each step sees what other processes wrote. The lock is not held while
 * the network is in use.
 */
#include "Telemetry.h"

#include "AppFolders.h"
#include "Diagnostics.h"
#include "processor/Log.h"

#include <atomic>
#include <unistd.h>

// VESKMURL_SERVICE_HOST comes from the build (plugin/CMakeLists.txt), JucePlugin_VersionString from JUCE.

namespace veskmurl::plugin::telemetry {
namespace {

constexpr const char* kUsageStatsKey = "usageStats";
constexpr const char* kInstallIdKey = "installId";
constexpr const char* kLastPingKey = "lastPing";
constexpr int kConnectionTimeoutMs = 4000;
constexpr int kMaxLabelCharacters = 48;

// Claimed in dailyPing and released on one of three paths: dailyPing decides not to send, postPing
// finishes, or PingJob is destroyed without having run. A new early return after the claim must
// release it too, or this process sends no more pings.
std::atomic<bool> pingInFlight { false };

// The settings file opened afresh under the settings lock: every operation works on the current
// content and other processes stay out until it is closed.
class LockedSettings
{
public:
    // Members are built in declaration order and destroyed in reverse, so the file is opened after
    // the lock is taken and closed before it is released. Swapping the two fields would break
    // that.
    LockedSettings() : lock(settingsLock()), file(settingsFile(), settingsOptions()) {}
    juce::PropertiesFile& operator*() { return file; }
    juce::PropertiesFile* operator->() { return &file; }

private:
    juce::InterProcessLock::ScopedLockType lock;
    juce::PropertiesFile file;
};

// The pool job of one ping. A job the pool drops before it ran (the editor closed first) still
// clears the in-flight flag, so one lost job never stops the pings of this process.
class PingJob final : public juce::ThreadPoolJob
{
public:
    PingJob(juce::String pingBody, juce::String pingAddress)
        : juce::ThreadPoolJob("usage ping"), body(std::move(pingBody)), address(std::move(pingAddress))
    {
    }

    ~PingJob() override
    {
        // After a run postPing has already cleared the flag, and another dailyPing may have
        // claimed it since; clearing it here again would release that newer claim.
        if (!ran)
            pingInFlight = false;
    }

    JobStatus runJob() override
    {
        // Set before the post, since from here on postPing is responsible for the flag.
        ran = true;
        postPing(body, address);
        return jobHasFinished;
    }

private:
    juce::String body, address;
    bool ran = false;
};

// ASCII letters and digits plus a few marks; accented letters, quotes and control characters are
// dropped by sanitizeLabel.
bool isLabelCharacter(juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || juce::String(" ._:+()/-").containsChar(c);
}

juce::var pingEventFields(juce::AudioProcessor::WrapperType wrapperType, bool isFx,
                          const juce::String& hostDescription, const juce::String& hostVersionText)
{
    const bool standalone = wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    // Reference counted: the returned var takes over the object, so nothing deletes it by hand.
    auto* fields = new juce::DynamicObject();
    fields->setProperty("kind", isFx ? "fx" : "instrument");
    fields->setProperty("host", standalone ? juce::String("Standalone") : sanitizeLabel(hostDescription));
    fields->setProperty("host_version", standalone ? juce::String(JucePlugin_VersionString) : hostVersionText);
    fields->setProperty("arch", "x64");
    return fields;
}

} // namespace

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VeskMurl";
    options.filenameSuffix = "settings";
    // An absolute folder: JUCE would otherwise put it at ~/VeskMurl on Linux.
    options.folderName = userConfigFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    // Every operation saves before it leaves the lock; no timer may save later outside it.
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::File settingsFile()
{
    // Name and suffix join to VeskMurl.settings inside the folder from userConfigFolder.
    return settingsOptions().getDefaultFile();
}

juce::InterProcessLock& settingsLock()
{
    // JUCE keeps named locks as files in /var/tmp for every user of the machine; the user's id in
    // the name keeps one user's lock file from shutting another user out of theirs.
    static juce::InterProcessLock lock("VeskMurlSettings-" + juce::String(static_cast<juce::int64>(::getuid())));
    return lock;
}

bool isEnabled()
{
    LockedSettings settings;
    // A missing key counts as on. The environment opt-out is not part of this answer; dailyPing
    // tests it separately.
    return settings->getBoolValue(kUsageStatsKey, true);
}

void setEnabled(bool on)
{
    LockedSettings settings;
    settings->setValue(kUsageStatsKey, on);
    // Forgetting the id means that switching on again later starts with a new one, unrelated to
    // the old. The last ping date stays, so off and on within one day does not cause a second
    // ping.
    if (!on)
        settings->removeValue(kInstallIdKey);
    settings->saveIfNeeded();
    logMessage(juce::String("usage stats ") + (on ? "on" : "off"));
}

void dailyPing(juce::ThreadPool& pool, juce::AudioProcessor::WrapperType wrapperType, bool isFx,
               const juce::String& pageEventsUrl)
{
    // Tested before the flag is claimed, so this return has nothing to release.
    if (surfaceName(wrapperType).isEmpty())
        return;
    if (pingInFlight.exchange(true))
        return; // another ping of this process is on its way
    juce::String installId;
    {
        // This scope ends before the job is queued. postPing takes the same settings lock from the
        // pool thread, and needs the file closed here to work on its current content.
        LockedSettings settings;
        const bool enabled = settings->getBoolValue(kUsageStatsKey, true);
        logMessage(juce::String("usage stats: settings file, ") + (enabled ? "on" : "off"));
        // Only the exact text "1" opts out; "true" or "0" does not.
        const bool optedOut = environmentValue("VESKMURL_NO_TELEMETRY") == "1";
        if (optedOut || !enabled || settings->getValue(kLastPingKey) == today())
        {
            pingInFlight = false;
            return;
        }
        installId = settings->getValue(kInstallIdKey);
        if (installId.isEmpty())
        {
            installId = juce::Uuid().toDashedString();
            settings->setValue(kInstallIdKey, installId);
            // Saved before anything is sent, so a failed ping is retried under the same id.
            settings->saveIfNeeded();
        }
    }
    // The body and address are built here on the calling thread; the job carries only finished
    // strings. The last argument lets the pool delete the job, which is what runs the destructor
    // that may free the flag.
    pool.addJob(new PingJob(makePingBody(wrapperType, isFx, installId), eventsUrl(pageEventsUrl)), true);
}

juce::String makePingBody(juce::AudioProcessor::WrapperType wrapperType, bool isFx, const juce::String& installId)
{
    return makePingBodyForHost(wrapperType, isFx, installId, juce::PluginHostType().getHostDescription(),
                               hostVersion());
}

// Takes the host's details as arguments, so the body can be built for a host other than the
// running one. Gives empty text for a wrapper without a surface name. The result is one line of
// JSON with a single "plugin_active" event in its list.
juce::String makePingBodyForHost(juce::AudioProcessor::WrapperType wrapperType, bool isFx,
                                 const juce::String& installId, const juce::String& hostDescription,
                                 const juce::String& hostVersionText)
{
    const auto surface = surfaceName(wrapperType);
    if (surface.isEmpty())
        return {};
    auto* event = new juce::DynamicObject();
    event->setProperty("e", "plugin_active");
    event->setProperty("s", pingEventFields(wrapperType, isFx, hostDescription, hostVersionText));

    auto* ping = new juce::DynamicObject();
    ping->setProperty("surface", surface);
    ping->setProperty("v", JucePlugin_VersionString);
    ping->setProperty("install", installId);
    ping->setProperty("os", sanitizeLabel(juce::SystemStats::getOperatingSystemName()));
    ping->setProperty("events", juce::Array<juce::var> { juce::var(event) });
    return juce::JSON::toString(juce::var(ping), true);
}

// Blocks until the server answers or the attempt fails, so it belongs on a background thread. A
// failure leaves the last ping date alone, and a later dailyPing on the same day tries again.
void postPing(const juce::String& body, const juce::String& address)
{
    // Stays 0 when no response arrives, which is then the number in the log line.
    int status = 0;
    const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inPostData)
                             .withExtraHeaders("Content-Type: application/json")
                             .withConnectionTimeoutMs(kConnectionTimeoutMs)
                             .withNumRedirectsToFollow(0)
                             .withStatusCode(&status);
    auto stream = juce::URL(address).withPOSTData(body).createInputStream(options);
    if (stream != nullptr && status >= 200 && status <= 299)
    {
        // Only "lastPing" is written, into the file as it is now: a switch turned off meanwhile
        // stays off.
        LockedSettings settings;
        settings->setValue(kLastPingKey, today());
        settings->saveIfNeeded();
        logMessage("usage stats: sent today's ping");
    }
    else
    {
        logMessage("usage stats: ping not sent (" + juce::String(status) + ")");
    }
    // The connection is closed before the flag is freed, so the next ping cannot start while this
    // one is still open.
    stream.reset();
    pingInFlight = false;
}

// The environment variable comes first and is used as it stands, then the page's address if it
// passes the test, then the built-in one. The character test matters besides the ending: in an
// address such as host/x?y=/api/events the ending belongs to the query and not to the path.
juce::String eventsUrl(const juce::String& pageAddress)
{
    const auto overridden = environmentValue("VESKMURL_EVENTS_URL");
    if (overridden.isNotEmpty())
        return overridden;
    if (pageAddress.startsWith("https://") && pageAddress.endsWith("/api/events") && !pageAddress.containsAnyOf("?#@ "))
        return pageAddress;
    return builtInEventsUrl();
}

juce::String builtInEventsUrl()
{
    return juce::String("https://") + VESKMURL_SERVICE_HOST + "/api/events";
}

juce::String hostVersion()
{
    return {};
}

juce::String sanitizeLabel(const juce::String& text)
{
    juce::String kept;
    for (const auto c : text)
        if (isLabelCharacter(c))
            kept << juce::String::charToString(c);
    // Trimming comes first, then leading marks go one by one: " (beta) Host" becomes "beta) Host".
    // The cut to 48 characters is last, so it counts only what is kept.
    kept = kept.trim();
    while (kept.isNotEmpty() && !juce::CharacterFunctions::isLetterOrDigit(kept[0]))
        kept = kept.substring(1);
    return kept.substring(0, kMaxLabelCharacters);
}

// Empty text doubles as "send nothing": both dailyPing and makePingBodyForHost stop on it, so a
// new format needs a name here before it is counted.
juce::String surfaceName(juce::AudioProcessor::WrapperType wrapperType)
{
    using Processor = juce::AudioProcessor;
    if (wrapperType == Processor::wrapperType_VST3)
        return "vst3";
    if (wrapperType == Processor::wrapperType_AudioUnit)
        return "au";
    if (wrapperType == Processor::wrapperType_AudioUnitv3)
        return "auv3";
    if (wrapperType == Processor::wrapperType_Standalone)
        return "standalone";
    return {};
}

// The local date, such as 2001-02-03. It is only compared for equality with the stored text, so a
// changed format would make the stored day look like another one.
juce::String today()
{
    return juce::Time::getCurrentTime().formatted("%Y-%m-%d");
}

bool isPingInFlight()
{
    return pingInFlight.load();
}

} // namespace veskmurl::plugin::telemetry
