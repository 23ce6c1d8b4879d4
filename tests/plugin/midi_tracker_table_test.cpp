// The MIDI controller tracker against the case table it shares with the page's tracker
// (tests/data/midi-tracker-cases.json): each case's messages in one callback, and after each
// message exactly the listed commands.
#include "processor/MidiControllerTracker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <vector>

using veskmurl::dsp::Command;
using veskmurl::plugin::CommandSink;
using veskmurl::plugin::MidiControllerTracker;

namespace {

// Collects the tracker's commands in the order they are applied. The test makes a new sink for
// each message, so a command left over from an earlier step cannot fill in for a missing one.
struct RecordingSink : CommandSink
{
    std::vector<Command> commands;
    void apply(const Command& command) override { commands.push_back(command); }
};

// The path starts at the compile-time source directory, so the working directory does not matter.
// A missing or malformed file makes the parser throw, which fails the test.
nlohmann::json loadCases()
{
    std::ifstream in(VESKMURL_SOURCE_DIR "/tests/data/midi-tracker-cases.json");
    return nlohmann::json::parse(in);
}

} // namespace

TEST(MidiTrackerTable, EveryCaseGivesTheListedCommands)
{
    const auto table = loadCases();
    ASSERT_FALSE(table.at("cases").empty());
    for (const auto& c : table.at("cases"))
    {
        SCOPED_TRACE(c.at("name").get<std::string>());
        // One tracker lives through all steps of a case, since later messages depend on the state
        // earlier ones left. The 7 must come back as the id of every command.
        MidiControllerTracker tracker { 7 };
        // A case that gives no memberBendRange runs with 48.
        tracker.refresh(c.at("mpe").get<bool>(), c.value("memberBendRange", 48.0));
        int step = 0;
        for (const auto& s : c.at("steps"))
        {
            SCOPED_TRACE("step " + std::to_string(step++) + " " + s.at("message").dump());
            const auto& m = s.at("message");
            RecordingSink sink;
            // A two-byte message has no third element; its second data byte is passed as 0.
            tracker.handleMessage(m.at(0).get<uint8_t>(), m.at(1).get<uint8_t>(), m.size() > 2 ? m.at(2).get<uint8_t>() : 0, -1, sink);
            const auto& expected = s.at("commands");
            // This must stop the test on a mismatch, because the loop below indexes both lists
            // with the same i.
            ASSERT_EQ(sink.commands.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                const auto& e = expected.at(i);
                const Command& got = sink.commands[i];
                EXPECT_EQ(static_cast<int>(got.type), e.at(0).get<int>()) << "#" << i;
                EXPECT_EQ(static_cast<int>(got.param), e.at(1).get<int>()) << "#" << i;
                EXPECT_EQ(static_cast<int>(got.x), e.at(2).get<int>()) << "#" << i;
                EXPECT_EQ(static_cast<int>(got.y), e.at(3).get<int>()) << "#" << i;
                EXPECT_NEAR(got.value, e.at(4).get<double>(), 1e-9) << "#" << i;
                EXPECT_EQ(got.id, 7);
                EXPECT_EQ(got.blockType, MidiControllerTracker::kBlockType);
            }
        }
    }
}
