/*
 * Tests the daily usage ping from its labels and address to its delivery. The fixture points the
 * events address at a fake local server, and dailyPing decides and sends on a thread pool, so a
 * test waits for isPingInFlight to turn false before it reads bodies, settings or log lines. The
 * shared settings file carries the switch, the install id and the date of the last accepted ping.
 * Tests write an old date there to stand for a new day, and the last one starts this program again
 * as a child process.
 */
#include "FakeEventsServer.h"
#include "ServicesTestHome.h"
#include "processor/Log.h"
#include "services/SharedSettings.h"
#include "services/Telemetry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <regex>

namespace telemetry = veskmurl::plugin::telemetry;
using juce::AudioProcessor;
using veskmurl::test::home;
using veskmurl::test::ScopedEnvironment;

namespace {

// Log lines can come from a pool thread while the test reads them, hence the lock. The capture is
// declared last: it is built after the mutex and the list its callback uses, and destroyed before
// them.
class LogLines
{
public:
    LogLines() : capture([this](const juce::String& line) {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.add(line);
    }) {}

    // Copies and clears under one lock, so no line is lost in between. A second call returns just
    // what was logged since the first.
    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto taken = lines;
        lines.clear();
        return taken;
    }

private:
    std::mutex mutex;
    juce::StringArray lines;
    veskmurl::plugin::ScopedLogWriter capture;
};

class Telemetry : public veskmurl::test::ServicesTest
{
protected:
    // Runs one ping decision on a pool of its own and waits for the delivery to end.
    static void pingAndWait(AudioProcessor::WrapperType wrapper, bool isFx, const juce::String& pageUrl = {})
    {
        // The pool is local, so the wait has to end before this function returns and closes it.
        juce::ThreadPool pool(1);
        telemetry::dailyPing(pool, wrapper, isFx, pageUrl);
        waitUntilDelivered();
    }

    // The delivery ends within the connection time-out; a closing pool would drop a job not yet run.
    static void waitUntilDelivered()
    {
        // 3000 rounds of 5 ms give the delivery about 15 s before the assertion fails.
        for (int i = 0; i < 3000 && telemetry::isPingInFlight(); ++i)
            juce::Thread::sleep(5);
        ASSERT_FALSE(telemetry::isPingInFlight());
    }

    // Opens the file anew on each call, so it sees what is on disk, including writes by other
    // objects or processes. The fallback text tells a missing key from an empty value.
    static juce::String setting(const char* key)
    {
        juce::PropertiesFile settings(telemetry::settingsFile(), telemetry::settingsOptions());
        return settings.getValue(key, "<none>");
    }

    static void setSetting(const char* key, const juce::String& value)
    {
        juce::PropertiesFile settings(telemetry::settingsFile(), telemetry::settingsOptions());
        settings.setValue(key, value);
        settings.saveIfNeeded();
    }

    static juce::var fieldsOf(const juce::String& body)
    {
        const auto ping = juce::JSON::parse(body);
        return ping["events"][0]["s"];
    }

    // Must stay above eventsAtServer, whose initialiser asks the server for its address; members
    // are built in the order of declaration.
    veskmurl::test::FakeEventsServer server;
    ScopedEnvironment telemetryAllowed { "VESKMURL_NO_TELEMETRY", nullptr };
    ScopedEnvironment eventsAtServer { "VESKMURL_EVENTS_URL", server.url().toRawUTF8() };
    LogLines log;
};

} // namespace

TEST(TelemetryLabels, LabelsKeepPlainCharactersFromALetterOrDigitOn)
{
    // Text before the first letter or digit is dropped, so "(Linux) 6.1" loses its opening bracket
    // but keeps the closing one. Characters such as ! and ™ vanish, outer spaces are trimmed, and
    // 80 characters are cut to 48.
    const std::vector<std::pair<juce::String, juce::String>> cases = {
        { "-- Name!!!", "Name" },
        { "  (Linux) 6.1  ", "Linux) 6.1" },
        { juce::String::fromUTF8("Studio™ Host/2 +x_y:z"), "Studio Host/2 +x_y:z" },
        { "!!!", "" },
        { juce::String::repeatedString("ab", 40), juce::String::repeatedString("ab", 24) },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(telemetry::sanitizeLabel(text), expected) << text;
}

TEST(TelemetryLabels, SurfacesAndAddresses)
{
    EXPECT_EQ(telemetry::surfaceName(AudioProcessor::wrapperType_VST3), "vst3");
    EXPECT_EQ(telemetry::surfaceName(AudioProcessor::wrapperType_Standalone), "standalone");
    EXPECT_EQ(telemetry::surfaceName(AudioProcessor::wrapperType_AudioUnit), "au");
    EXPECT_EQ(telemetry::surfaceName(AudioProcessor::wrapperType_AudioUnitv3), "auv3");
    // An empty name means that this kind of plug-in sends no ping.
    EXPECT_EQ(telemetry::surfaceName(AudioProcessor::wrapperType_LV2), "");
    EXPECT_EQ(telemetry::surfaceName(AudioProcessor::wrapperType_Undefined), "");

    // The cases below test the page's address, which an override in the environment would hide.
    const ScopedEnvironment noOverride("VESKMURL_EVENTS_URL", nullptr);
    const auto builtIn = telemetry::builtInEventsUrl();
    EXPECT_TRUE(builtIn.startsWith("https://") && builtIn.endsWith("/api/events")) << builtIn;
    // A page address is taken over only as https with the path /api/events and no query, fragment,
    // user name or space. In the fourth case the expected ending sits in the fragment, so checking
    // the end of the text would not be enough.
    const std::vector<std::pair<juce::String, juce::String>> cases = {
        { "https://site.test/api/events", "https://site.test/api/events" },
        { "https://site.test/api/events?x=1", builtIn },
        { "http://site.test/api/events", builtIn },
        { "https://site.test/x#/api/events", builtIn },
        { "https://user@site.test/api/events", builtIn },
        { "https://site .test/api/events", builtIn },
        { "https://site.test/api/other", builtIn },
        { "", builtIn },
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(telemetry::eventsUrl(page), expected) << page;
    // The override wins even over a valid page address, and plain http is accepted here, which
    // lets the fake server be used.
    const ScopedEnvironment overridden("VESKMURL_EVENTS_URL", "http://127.0.0.1:9/api/events");
    EXPECT_EQ(telemetry::eventsUrl("https://site.test/api/events"), "http://127.0.0.1:9/api/events");
}

TEST(TelemetryLabels, PingBodyFieldsInOrder)
{
    const auto body = telemetry::makePingBodyForHost(AudioProcessor::wrapperType_VST3, true, "id-1", "-- Name!!!", "");
    // The body must be a single line, and the loop below reads the properties in stored order
    // because that order is checked too.
    EXPECT_FALSE(body.containsChar('\n'));
    const auto ping = juce::JSON::parse(body);
    juce::StringArray names;
    for (const auto& property : ping.getDynamicObject()->getProperties())
        names.add(property.name.toString());
    EXPECT_EQ(names.joinIntoString(","), "surface,v,install,os,events");
    EXPECT_EQ(ping["surface"].toString(), "vst3");
    EXPECT_EQ(ping["v"].toString(), "2.1.4");
    EXPECT_EQ(ping["install"].toString(), "id-1");
    EXPECT_EQ(ping["os"].toString(), telemetry::sanitizeLabel(juce::SystemStats::getOperatingSystemName()));
    EXPECT_EQ(ping["events"][0]["e"].toString(), "plugin_active");
    EXPECT_EQ(juce::JSON::toString(ping["events"][0]["s"], true),
              R"({"kind": "fx", "host": "Name", "host_version": "", "arch": "x64"})");

    // Without a host, the standalone application reports itself: Standalone as the host and its
    // own version, 2.1.4, as the host version.
    const auto standalone = juce::JSON::parse(telemetry::makePingBody(AudioProcessor::wrapperType_Standalone, false, "id"));
    EXPECT_EQ(juce::JSON::toString(standalone["events"][0]["s"], true),
              R"({"kind": "instrument", "host": "Standalone", "host_version": "2.1.4", "arch": "x64"})");
    EXPECT_EQ(telemetry::makePingBody(AudioProcessor::wrapperType_LV2, false, "id"), "");
}

TEST_F(Telemetry, TheSwitchLivesInTheSharedSettingsFile)
{
    EXPECT_EQ(telemetry::settingsFile(), home().getChildFile(".config/VeskMurl/VeskMurl.settings"));
    EXPECT_TRUE(telemetry::isEnabled()) << "on when nothing is stored";
    // Stored first so that its removal can be seen: switching off also deletes the install id.
    setSetting("installId", "old-id");
    telemetry::setEnabled(false);
    EXPECT_FALSE(telemetry::isEnabled());
    EXPECT_EQ(setting("installId"), "<none>");
    telemetry::setEnabled(true);
    EXPECT_TRUE(telemetry::isEnabled());
    EXPECT_EQ(log.take(), juce::StringArray({ "VeskMurl: usage stats off", "VeskMurl: usage stats on" }));
}

TEST_F(Telemetry, TheStandaloneWindowSharesTheFileWithoutRevertingTheSwitch)
{
    setSetting("audioSetup", "old devices");
    setSetting("lastPing", "2000-01-01");
    // Opened while lastPing is in the file, yet it does not show that key. A window that wrote its
    // own old view back could otherwise undo what telemetry stores in the meantime.
    veskmurl::plugin::SharedSettings window;
    EXPECT_EQ(window.getValue("audioSetup"), "old devices");
    EXPECT_FALSE(window.containsKey("lastPing"));

    telemetry::setEnabled(false); // from the page, while the window is open
    // No save is asked for, yet the file must have the new value at once and keep the switch that
    // was turned off after the window had read it.
    window.setValue("windowX", 10);
    EXPECT_FALSE(telemetry::isEnabled());
    EXPECT_EQ(setting("lastPing"), "2000-01-01");
    EXPECT_EQ(setting("windowX"), "10");
    window.removeValue("audioSetup");
    EXPECT_EQ(setting("audioSetup"), "<none>");
}

TEST_F(Telemetry, SwitchedOffOrOptedOutSendsNothing)
{
    telemetry::setEnabled(false);
    // setEnabled logs a line of its own, which is taken out before the ping's lines are checked.
    log.take();
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    EXPECT_EQ(log.take(), juce::StringArray({ "VeskMurl: usage stats: settings file, off" }));

    telemetry::setEnabled(true);
    log.take();
    {
        const ScopedEnvironment optedOut("VESKMURL_NO_TELEMETRY", "1");
        pingAndWait(AudioProcessor::wrapperType_VST3, false);
    }
    // The line reports the settings file, so it says on although the environment variable stops
    // the ping; the proof that nothing was sent is the empty list of bodies.
    EXPECT_EQ(log.take(), juce::StringArray({ "VeskMurl: usage stats: settings file, on" }));
    EXPECT_TRUE(server.bodies().empty());

    pingAndWait(AudioProcessor::wrapperType_Undefined, false);
    EXPECT_TRUE(log.take().isEmpty()) << "no surface, no ping and no log line";
}

TEST_F(Telemetry, OneAcceptedPingADay)
{
    pingAndWait(AudioProcessor::wrapperType_Standalone, false);
    ASSERT_EQ(server.bodies().size(), 1u);
    const auto ping = juce::JSON::parse(server.bodies()[0]);
    EXPECT_EQ(ping["surface"].toString(), "standalone");
    const auto installId = setting("installId");
    EXPECT_EQ(ping["install"].toString(), installId);
    EXPECT_TRUE(std::regex_match(installId.toStdString(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << installId;
    EXPECT_EQ(setting("lastPing"), telemetry::today());
    EXPECT_EQ(log.take(), juce::StringArray({ "VeskMurl: usage stats: settings file, on",
                                               "VeskMurl: usage stats: sent today's ping" }));

    // The limit is per user and day, not per plug-in kind: the standalone ping above already
    // stored today's date in the shared file.
    pingAndWait(AudioProcessor::wrapperType_VST3, true);
    EXPECT_EQ(server.bodies().size(), 1u) << "the effect opened the same day sends nothing";

    setSetting("lastPing", "2000-01-01"); // the next day
    pingAndWait(AudioProcessor::wrapperType_VST3, true);
    ASSERT_EQ(server.bodies().size(), 2u);
    EXPECT_EQ(fieldsOf(server.bodies()[1])["kind"].toString(), "fx");
    // A new day brings a new ping but keeps the install id.
    EXPECT_EQ(juce::JSON::parse(server.bodies()[1])["install"].toString(), installId);
}

TEST_F(Telemetry, ARefusedPingIsTriedAgainAtTheNextReady)
{
    server.setStatus(500);
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    EXPECT_EQ(server.bodies().size(), 1u);
    EXPECT_TRUE(log.take().contains("VeskMurl: usage stats: ping not sent (500)"));
    // The date is stored only after an accepted ping, so a refusal leaves the day open for another
    // try.
    EXPECT_EQ(setting("lastPing"), "<none>");

    server.setStatus(302); // redirects are not followed
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    EXPECT_TRUE(log.take().contains("VeskMurl: usage stats: ping not sent (302)"));

    {
        // With no listener on this port there is no HTTP answer at all, which is logged as status
        // 0.
        const ScopedEnvironment nobodyListens("VESKMURL_EVENTS_URL", "http://127.0.0.1:1/api/events");
        pingAndWait(AudioProcessor::wrapperType_VST3, false);
        EXPECT_TRUE(log.take().contains("VeskMurl: usage stats: ping not sent (0)"));
    }

    server.setStatus(204);
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    // Three, not four: the answers 500, 302 and 204 came from this server, while the ping to the
    // closed port never reached it.
    EXPECT_EQ(server.bodies().size(), 3u);
    EXPECT_EQ(setting("lastPing"), telemetry::today());
}

TEST_F(Telemetry, ASwitchTurnedOffWhileThePingIsOnItsWayStaysOff)
{
    server.hold();
    juce::ThreadPool pool(1);
    telemetry::dailyPing(pool, AudioProcessor::wrapperType_VST3, false, {});
    // The request has to be at the server before the switch goes off; otherwise the ping could be
    // stopped by the switch and the late write never tested.
    ASSERT_TRUE(server.waitForRequests(1));
    telemetry::setEnabled(false);
    server.release();
    waitUntilDelivered();
    EXPECT_FALSE(telemetry::isEnabled());
    // Finishing the delivery still stores the date, but it must not write back the settings it
    // read before the switch was turned off.
    EXPECT_EQ(setting("installId"), "<none>");
    EXPECT_EQ(setting("lastPing"), telemetry::today());
}

TEST_F(Telemetry, TurningTheSwitchOffAndOnMakesANewInstallId)
{
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    const auto first = setting("installId");
    telemetry::setEnabled(false);
    telemetry::setEnabled(true);
    // Without the old date the second ping would be refused, as one was already accepted today.
    setSetting("lastPing", "2000-01-01");
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    ASSERT_EQ(server.bodies().size(), 2u);
    EXPECT_NE(setting("installId"), first);
    EXPECT_EQ(juce::JSON::parse(server.bodies()[1])["install"].toString(), setting("installId"));
}

TEST_F(Telemetry, TwoEditorsReadyAtOnceSendOnePing)
{
    {
        juce::ThreadPool firstEditor(1), secondEditor(1);
        telemetry::dailyPing(firstEditor, AudioProcessor::wrapperType_VST3, false, {});
        telemetry::dailyPing(secondEditor, AudioProcessor::wrapperType_VST3, false, {});
        // Waits inside the block, while both pools are still open.
        waitUntilDelivered();
    }
    EXPECT_EQ(server.bodies().size(), 1u);
    EXPECT_EQ(log.take().size(), 2) << "one decision line, one result line";
}

TEST_F(Telemetry, APingThePoolDropsUnrunDoesNotStopLaterPings)
{
    // Takes up the pool's single thread, so the ping behind it stays queued until the pool is
    // emptied.
    struct Blocker final : juce::ThreadPoolJob
    {
        Blocker() : juce::ThreadPoolJob("blocker") {}
        JobStatus runJob() override
        {
            started.signal();
            while (!shouldExit())
                juce::Thread::sleep(5);
            return jobHasFinished;
        }
        juce::WaitableEvent started;
    };
    {
        juce::ThreadPool pool(1);
        Blocker blocker;
        // The false leaves ownership with the test, as the job lives on the stack. It must have
        // left the pool before the block ends.
        pool.addJob(&blocker, false);
        ASSERT_TRUE(blocker.started.wait(10000));
        telemetry::dailyPing(pool, AudioProcessor::wrapperType_VST3, false, {});
        EXPECT_TRUE(telemetry::isPingInFlight());
        // The true asks the running blocker to exit, and the call waits up to 10 s for it. The
        // queued ping is dropped unrun, and its in-flight mark must go with it, or later pings
        // would be held back.
        pool.removeAllJobs(true, 10000); // the editor closes before the ping ran
    }
    EXPECT_FALSE(telemetry::isPingInFlight());
    EXPECT_TRUE(server.bodies().empty());
    pingAndWait(AudioProcessor::wrapperType_VST3, false);
    EXPECT_EQ(server.bodies().size(), 1u);
}

// Run as a child process by the next test: one deliverable opening its editor.
TEST(TelemetryChild, PingsOnce)
{
    // In a normal run there is no fixture here to redirect the address, so the test skips itself.
    // As a child it inherits HOME and the server's address from the parent.
    if (std::getenv("VESKMURL_TEST_CHILD") == nullptr)
        GTEST_SKIP() << "runs only as a child of OneUserTwoProcessesOnePingADay";
    juce::ThreadPool pool(1);
    telemetry::dailyPing(pool, AudioProcessor::wrapperType_VST3, false, {});
    for (int i = 0; i < 3000 && telemetry::isPingInFlight(); ++i)
        juce::Thread::sleep(5);
}

TEST_F(Telemetry, OneUserTwoProcessesOnePingADay)
{
    const ScopedEnvironment child("VESKMURL_TEST_CHILD", "1");
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    // The runs follow each other in separate processes and share no memory, so the second can
    // learn of the first ping only through the settings file.
    for (int run = 0; run < 2; ++run)
    {
        juce::ChildProcess process;
        ASSERT_TRUE(process.start(juce::StringArray { self, "--gtest_filter=TelemetryChild.PingsOnce" }));
        ASSERT_TRUE(process.waitForProcessToFinish(30000));
        EXPECT_EQ(process.getExitCode(), 0u);
    }
    EXPECT_EQ(server.bodies().size(), 1u);
    EXPECT_EQ(setting("lastPing"), telemetry::today());
}
