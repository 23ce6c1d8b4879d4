/*
 * These tests cover what happens to files dropped on the window. A patch file is opened at once,
 * while an audio file is parked under a new token until the page answers with a target. The caller
 * owns the token and the waiting path, and both functions update them in place, so each test keeps
 * its own pair.
 */
#include "services/DropRouting.h"

#include <gtest/gtest.h>

using namespace veskmurl::plugin;
using Kind = DropDecision::Kind;

TEST(DropRouting, TakesAudioAndPatchFilesInAnyCase)
{
    for (const auto* path : { "/a/x.wav", "/a/x.AIF", "/a/x.aiff", "/a/x.flac", "/a/x.Ogg", "/a/x.mp3", "/a/x.m4a",
                              "/a/x.caf", "/a/x.aac", "/a/x.VeskMurl" })
        EXPECT_TRUE(isDroppableFile(path)) << path;
    // The last extension decides: "x.wav.txt" is a text file, and "wav" without a dot has none.
    for (const auto* path : { "/a/x.txt", "/a/x.json", "/a/wav", "/a/x.wav.txt", "" })
        EXPECT_FALSE(isDroppableFile(path)) << path;
    EXPECT_FALSE(isInterestedInDroppedFiles({ "/a/notes.txt" }));
    EXPECT_TRUE(isInterestedInDroppedFiles({ "/a/notes.txt", "/a/kick.wav" }));
}

TEST(DropRouting, APatchAmongTheDroppedFilesOpensAndNothingElseHappens)
{
    int token = 3;
    juce::String pending = "/old/wait.wav";
    const auto decision = routeDroppedFiles({ "/a/kick.wav", "/a/snare.wav", "/a/song.veskmurl", "/a/b.veskmurl" },
                                            token, pending);
    EXPECT_EQ(decision.kind, Kind::openPatch);
    // The first patch in the list wins, even though audio files come before it.
    EXPECT_EQ(decision.patchFile.getFullPathName(), "/a/song.veskmurl");
    EXPECT_EQ(token, 3);
    EXPECT_EQ(pending, "/old/wait.wav");
}

TEST(DropRouting, OnlyTheFirstAudioFileWaitsForTheLatestToken)
{
    int token = 0;
    juce::String pending;
    const auto first = routeDroppedFiles({ "/a/readme.txt", "/a/kick.wav", "/a/snare.wav" }, token, pending);
    EXPECT_EQ(first.kind, Kind::askForTarget);
    EXPECT_EQ(first.token, 1);
    EXPECT_EQ(pending, "/a/kick.wav");

    // A second drop before the page answered the first replaces the waiting file.
    const auto second = routeDroppedFiles({ "/b/pad.flac" }, token, pending);
    EXPECT_EQ(second.token, 2);
    EXPECT_EQ(takeDroppedFile(first.token, token, pending), juce::File());
    EXPECT_EQ(pending, "/b/pad.flac") << "a stale answer changes nothing";
    // Only the newest token hands the file over, and doing so clears the waiting path, so the same
    // answer cannot load it again.
    EXPECT_EQ(takeDroppedFile(second.token, token, pending), juce::File("/b/pad.flac"));
    EXPECT_EQ(takeDroppedFile(second.token, token, pending), juce::File()) << "loaded at most once";
    EXPECT_EQ(takeDroppedFile(-1, token, pending), juce::File());

    const auto refused = routeDroppedFiles({ "/a/readme.txt" }, token, pending);
    EXPECT_EQ(refused.kind, Kind::nothing);
    // A drop with nothing usable uses up no token.
    EXPECT_EQ(token, 2);
}
