#pragma once
// Usage statistics: the switch and the daily usage ping, kept in the settings file that every
// deliverable of one user shares (~/.config/VeskMurl/VeskMurl.settings; the standalone window keeps
// its audio and MIDI devices there too). Every read and write of the file happens under the
// inter-process lock "VeskMurlSettings"; within one process an atomic in-flight flag keeps at most
// one ping under way.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

namespace veskmurl::plugin::telemetry {

/// The properties-file options of the shared settings file (applicationName "VeskMurl", suffix
/// "settings", the folder userConfigFolder()).
juce::PropertiesFile::Options settingsOptions();

/// The shared settings file: userConfigFolder() / "VeskMurl.settings".
juce::File settingsFile();

/// The process-wide lock "VeskMurlSettings" (excludes other processes; counted within this one).
juce::InterProcessLock& settingsLock();

/// "usageStats" (default true). Message thread.
bool isEnabled();

/// Sets "usageStats"; turning it off removes "installId". Logs "usage stats on" / "off".
void setEnabled(bool on);

/// Decides whether today's ping is due and, when it is, queues it on `pool` (never blocks on the
/// network). `pageEventsUrl` is the "events" address the page reported. Message thread.
void dailyPing(juce::ThreadPool& pool, juce::AudioProcessor::WrapperType wrapperType, bool isFx,
               const juce::String& pageEventsUrl);

/// The usage report as one JSON line, or empty text when the wrapper type has no surface name.
juce::String makePingBody(juce::AudioProcessor::WrapperType wrapperType, bool isFx, const juce::String& installId);

/// makePingBody with the host's description and version given (what a plug-in reports).
juce::String makePingBodyForHost(juce::AudioProcessor::WrapperType wrapperType, bool isFx,
                                 const juce::String& installId, const juce::String& hostDescription,
                                 const juce::String& hostVersionText);

/// Posts `body` to `address` (4,000 ms connection time-out, no redirects); a 2xx answer stores
/// today as "lastPing". Runs on the ping pool's thread.
void postPing(const juce::String& body, const juce::String& address);

/// VESKMURL_EVENTS_URL when set; else the page's address when it is a plain "https://.../api/events";
/// else builtInEventsUrl().
juce::String eventsUrl(const juce::String& pageAddress);

/// "https://" + the web service's host (a build setting) + "/api/events".
juce::String builtInEventsUrl();

/// The host program's version; empty on Linux, where executables carry no version resource.
juce::String hostVersion();

/// Keeps letters, digits, space and . _ : + ( ) / -, trimmed, starting with a letter or digit,
/// at most 48 characters.
juce::String sanitizeLabel(const juce::String& text);

/// "vst3", "au", "auv3", "standalone", or empty text for any other wrapper type.
juce::String surfaceName(juce::AudioProcessor::WrapperType wrapperType);

/// The local date as "%Y-%m-%d".
juce::String today();

/// True while a ping of this process is decided and not yet delivered (tests wait on it).
bool isPingInFlight();

} // namespace veskmurl::plugin::telemetry
