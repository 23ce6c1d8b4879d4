// Sample references through the real processor: loads into blocks, regions, stale results,
// pruning, restores from files and previews, statuses, and a picked sample that sounds and
// survives the host state.
#include "fake_http_server.h"
#include "sample_processor_support.h"
#include "samples/Download.h"
#include "samples/SampleReferences.h"

#include <cstdlib>

namespace veskmurl::plugin::test {
namespace {

// Drives SampleProcessor with small documents and checks what a load leaves behind: block params,
// references, statuses and the kept sample. The tests write their own sound files, and downloads
// come from a fake loopback server, which needs this setting made before main runs. Loads finish
// in the background and their results land through the message loop, so a test has to wait before
// it looks. Where the order of events matters, the server holds an answer back until the test
// releases it.
const bool loopbackSetting = ::setenv("VESKMURL_ALLOW_LOOPBACK_HTTP", "1", 1) == 0;

// The bytes are read into memory before the scratch folder deletes itself on return. At the
// default 48000 Hz, 4800 frames last 0.1 s and 9600 last 0.2 s; the region checks rest on these
// lengths.
juce::MemoryBlock wavBody(int frames, int channels = 1)
{
    ScratchFolder scratch;
    writeSineWav(scratch["served.wav"], channels, frames);
    juce::MemoryBlock block;
    scratch["served.wav"].loadFileAsData(block);
    return block;
}

// A Json made from nullptr is null, so without params the key is left out instead of being stored
// as an explicit null.
Json sampleBlock(const std::string& key, const std::string& type, Json params = nullptr, double x = 2.0)
{
    Json block = { { "id", key }, { "type", type }, { "x", x }, { "y", 0 } };
    if (!params.is_null())
        block["params"] = std::move(params);
    return block;
}

const Json kKeyboard = { { "id", "keys" }, { "type", "input.computer-keyboard" }, { "x", 0 }, { "y", 0 } };

TEST(SampleReferences, PureRules)
{
    EXPECT_EQ(previewByteBudget("fx.convolver", 0.0), 120000);
    EXPECT_EQ(previewByteBudget("source.sample", 0.0), 0);
    EXPECT_EQ(previewByteBudget("source.sample", 2.0), 100000);
    // NaN gives 0 and 1e300 is capped, because converting a double outside the range of int64_t is
    // undefined in C++.
    EXPECT_EQ(previewByteBudget("source.sample", std::nan("")), 0);
    EXPECT_EQ(previewByteBudget("source.sample", 1e300), std::numeric_limits<int64_t>::max());

    // The host must match to its end: files.veskmurl.example.org starts with the same text but is
    // another host, so comparing the beginning alone would accept it.
    for (const char* track : { "https://files.veskmurl.example/samples/a.wav", "http://files.veskmurl.example/x" })
        EXPECT_TRUE(isMakerFileServerTrack(track)) << track;
    for (const char* track : { "file:a.wav", "freesound:1", "https://files.veskmurl.example.org/x", "" })
        EXPECT_FALSE(isMakerFileServerTrack(track)) << track;

    // The id must be an integer in the JSON itself: 5.5 and the string "5" are refused, although
    // both could be converted.
    EXPECT_TRUE(isLoadableFreesoundRef({ { "id", 5 }, { "preview", "https://x" } }));
    EXPECT_FALSE(isLoadableFreesoundRef({ { "id", 5.5 }, { "preview", "https://x" } }));
    EXPECT_FALSE(isLoadableFreesoundRef({ { "id", "5" }, { "preview", "https://x" } }));
    EXPECT_FALSE(isLoadableFreesoundRef({ { "id", 5 }, { "preview", 3 } }));
    // A name is enough without a path, but a provider alone identifies no file.
    EXPECT_TRUE(isLoadableFileRef({ { "name", "a.wav" } }));
    EXPECT_FALSE(isLoadableFileRef({ { "provider", "file" } }));
    EXPECT_FALSE(isLoadableFileRef({ { "path", 1 } }));
    EXPECT_FALSE(isLoadableFileRef(Json::array()));
}

TEST(SampleReferences, APickedSampleSoundsAndSurvivesTheHostState)
{
    ScratchFolder scratch;
    writeSineWav(scratch["tone.wav"], 1, 96000);
    SampleProcessor first(documentOf({ kKeyboard, sampleBlock("b2", "source.sample") }));
    // Without a track the block asked for its built-in default (unreachable here): it is silent.
    ASSERT_TRUE(first.waitUntilSettled("b2"));
    // Measured before the pick, so that the later peak can be put down to the picked file, whose
    // sine has an amplitude of 0.5.
    EXPECT_LT(first.playNotePeak(), 1e-4f);

    first->loadFileIntoBlock(static_cast<uint32_t>(first.idOf("b2")), scratch["tone.wav"], 0);
    ASSERT_TRUE(first.waitForTrack("b2", "file:tone.wav"));
    EXPECT_GT(first.playNotePeak(), 0.01f);
    EXPECT_EQ(first.params("b2")["track"], "file:tone.wav");
    EXPECT_EQ(first.params("b2")["user"], "Local file");
    // 96000 frames at 48000 Hz are 2 s, so a fresh pick ends at the full length.
    EXPECT_DOUBLE_EQ(first.params("b2")["endPosition"].get<double>(), 2.0);
    // The block's params hold just the name file:tone.wav; the path is kept in the references
    // under that name and travels with the state.
    EXPECT_EQ(first.refs()["file:tone.wav"]["path"], scratch["tone.wav"].getFullPathName().toStdString());
    ASSERT_FALSE(first.statuses.empty());
    EXPECT_EQ(first.statuses.back()["track"], "file:tone.wav");
    EXPECT_EQ(first.statuses.back()["missing"], false);

    SampleProcessor second;
    setState(*second.processor, stateText(*first.processor));
    ASSERT_TRUE(second.waitForTrack("b2", "file:tone.wav"));
    EXPECT_GT(second.playNotePeak(), 0.01f);
    EXPECT_EQ(second.params("b2"), first.params("b2"));
}

TEST(SampleReferences, RegionKeptOnRestoreAndResetByANewPick)
{
    ScratchFolder scratch;
    writeSineWav(scratch["long.wav"], 2, 192000); // 4 s
    writeSineWav(scratch["short.wav"], 1, 48000); // 1 s
    // A fresh pick of this 4 s file would give a start of 0 and an end of 4, so these values show
    // whether the restore left the region alone.
    const Json params = { { "track", "file:long.wav" }, { "startPosition", 0.5 }, { "endPosition", 3.5 }, { "reverse", true } };
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", params) }, { { "file:long.wav", fileRef(scratch["long.wav"]) } }));
    ASSERT_TRUE(p.waitForTrack("b1", "file:long.wav"));
    EXPECT_EQ(p.params("b1")["endPosition"], 3.5);
    EXPECT_EQ(p.params("b1")["startPosition"], 0.5);
    EXPECT_EQ(p.params("b1")["reverse"], true);

    // The old end of 3.5 s would lie beyond the new file's 1 s, so the region is replaced as a
    // whole. The loop starts at half the length, 0.5, and reverse is switched off.
    p->loadFileIntoBlock(static_cast<uint32_t>(p.idOf("b1")), scratch["short.wav"], 0);
    ASSERT_TRUE(p.waitForTrack("b1", "file:short.wav"));
    const Json expected = { { "startPosition", 0.0 }, { "endPosition", 1.0 }, { "loopStart", 0.5 }, { "loopEnd", 1.0 }, { "reverse", false } };
    for (const auto& [name, value] : expected.items())
        EXPECT_EQ(p.params("b1")[name], value) << name;
    // The long file's reference went with the last block that used it.
    EXPECT_EQ(p.refs().size(), 1u);
    EXPECT_TRUE(p.refs().contains("file:short.wav"));
}

TEST(SampleReferences, AMovedFileIsFoundAndAMissingOneReported)
{
    ScratchFolder scratch;
    writeSineWav(scratch["kit/sub/take1.wav"], 1, 4800);
    // take1.wav lies one folder below the place its reference names, so it has to be searched for;
    // gone.wav is never written.
    Json refs = { { "file:take1.wav", fileRef(scratch["kit/take1.wav"]) },
                  { "file:gone.wav", fileRef(scratch["kit/gone.wav"]) } };
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", { { "track", "file:take1.wav" } }),
                                   sampleBlock("b2", "source.sample", { { "track", "file:gone.wav" } }, 20.0) },
                                 refs));
    ASSERT_TRUE(p.waitForTrack("b1", "file:take1.wav"));
    // b2 never gets a track, so waiting for one would run into the time-out.
    ASSERT_TRUE(p.waitUntilSettled("b2"));
    const auto statuses = p->getSampleStatuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0]["missing"], false);
    EXPECT_EQ(statuses[1]["missing"], true);
    EXPECT_FALSE(statuses[1].contains("track"));
    // The relinked file keeps the block's reference name and now its new path.
    EXPECT_EQ(p.refs()["file:take1.wav"]["path"], scratch["kit/sub/take1.wav"].getFullPathName().toStdString());
}

// The order of the calls decides which choice wins, not the order in which the downloads end. Both
// orders are forced by stalling one server or the other.
TEST(SampleReferences, OnlyTheNewestFreesoundChoiceLandsInEitherOrder)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    for (const bool firstFinishesLast : { true, false })
    {
        SCOPED_TRACE(firstFinishesLast ? "first finishes last" : "first finishes first");
        // Different lengths make the winner visible: half of 0.1 s would give a region of 0.05,
        // half of 0.2 s gives 0.1.
        FakeHttpServer one(wavBody(4800)), two(wavBody(9600));
        SampleProcessor p(documentOf({ sampleBlock("b1", "source.granular", { { "track", "freesound:0" } }) }));
        // The load for freesound:0, which has no reference here, must be over first, so that just
        // the two choices below compete.
        ASSERT_TRUE(p.waitUntilSettled("b1"));
        const auto id = static_cast<uint32_t>(p.idOf("b1"));
        const Json display = { { "trackName", "CHOSEN" }, { "user", "u" }, { "permalink", "https://example.org/s/2" } };
        // No messages run between these two calls, so the first load is already outdated when its
        // result lands, however quick its download is.
        p->loadFreesoundIntoBlock(id, freesoundRef(1, one.address(firstFinishesLast ? "/slow" : "/ok")), display, 0.0, 0);
        p->loadFreesoundIntoBlock(id, freesoundRef(2, two.address(firstFinishesLast ? "/ok" : "/slow")), display, 0.0, 0);
        if (firstFinishesLast)
        {
            ASSERT_TRUE(p.waitForTrack("b1", "freesound:2"));
            one.releaseStall();
            // The server has answered once this count is reached. The next predicate is always
            // false, so spinUntil runs messages for its full 300 ms and its return value means
            // nothing.
            ASSERT_TRUE(spinUntil([&] { return one.slowAnswers() == 1; }));
            spinUntil([] { return false; }, 300); // the outdated result arrives and is dropped
        }
        else
        {
            ASSERT_TRUE(spinUntil([&] { return one.requests().size() == 1 && two.stalling(); }));
            // Sleeping blocks this thread without running messages, so a result posted meanwhile
            // stays queued instead of landing.
            juce::Thread::sleep(50); // the first result is posted, still behind the second request
            two.releaseStall();
            ASSERT_TRUE(p.waitForTrack("b1", "freesound:2"));
        }
        ASSERT_TRUE(p.waitUntilSettled("b1"));
        drainMessages();
        EXPECT_EQ(p->getKeptSample("b1")->key, "freesound:2");
        EXPECT_EQ(p.params("b1")["track"], "freesound:2");
        EXPECT_EQ(p.params("b1")["trackName"], "CHOSEN");
        EXPECT_DOUBLE_EQ(p.params("b1")["region"].get<double>(), 0.1); // a new choice: half of 0.2 s
        EXPECT_EQ(p.refs().size(), 1u);
    }
}

TEST(SampleReferences, GranularRegionAndDownloadBudgets)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    // 48000 mono frames of 32-bit samples are 192000 bytes, more than the convolver's budget of
    // 120000, so the limit matters for this body.
    FakeHttpServer server(wavBody(48000));
    const Json refs = { { "freesound:7", freesoundRef(7, server.address("/ranged")) } };
    // The three blocks share one reference, yet the block type decides how much is fetched. The
    // region of 1.2 s exceeds the 1 s sound, so clamping it on restore would show.
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.granular", { { "track", "freesound:7" }, { "region", 1.2 } }),
                                   sampleBlock("b2", "fx.convolver", { { "track", "freesound:7" } }, 20.0),
                                   sampleBlock("b3", "source.sample", { { "track", "freesound:7" } }, 40.0) },
                                 refs));
    for (const char* key : { "b1", "b2", "b3" })
        ASSERT_TRUE(p.waitForTrack(key, "freesound:7")) << key;
    EXPECT_EQ(p.params("b1")["region"], 1.2); // restored: kept

    // One ranged request, for the convolver's impulse; the others read the whole preview.
    int ranged = 0;
    // The expected header adds 1 and a different Range header adds 100, so a sum of 1 means one
    // correct ranged request and no stray one. HTTP ranges include both ends: 0-120000 asks for
    // 120001 bytes.
    for (const auto& head : server.requests())
        ranged += head.contains("\r\nRange: bytes=0-120000\r\n") ? 1 : head.containsIgnoreCase("Range:") ? 100 : 0;
    EXPECT_EQ(ranged, 1);

    p->loadFreesoundIntoBlock(static_cast<uint32_t>(p.idOf("b1")), freesoundRef(8, server.address("/ok")), {}, 0.0, 0);
    ASSERT_TRUE(p.waitForTrack("b1", "freesound:8"));
    EXPECT_DOUBLE_EQ(p.params("b1")["region"].get<double>(), 0.5); // a new sound: half its second
}

TEST(SampleReferences, BadReferencesAreMissingBeforeAnyJob)
{
    // Four unusable references: a fractional id, a preview that is not text, a path that is not
    // text with no name beside it, and an unknown provider.
    const Json refs = { { "freesound:1", { { "provider", "freesound" }, { "id", 1.5 }, { "preview", "https://x/1.mp3" } } },
                        { "freesound:2", { { "provider", "freesound" }, { "id", 2 }, { "preview", 2 } } },
                        { "file:x.wav", { { "provider", "file" }, { "path", 7 } } },
                        { "other:1", { { "provider", "elsewhere" } } } };
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", { { "track", "freesound:1" } }),
                                   sampleBlock("b2", "source.sample", { { "track", "freesound:2" } }, 20.0),
                                   sampleBlock("b3", "source.sample", { { "track", "file:x.wav" } }, 40.0),
                                   sampleBlock("b4", "source.sample", { { "track", "other:1" } }, 60.0) },
                                 refs));
    // Nothing is waited for after construction, so these blocks must be found missing while the
    // document is taken in.
    for (const auto& status : p->getSampleStatuses())
    {
        EXPECT_EQ(status["missing"], true) << status.dump();
        EXPECT_EQ(status["loading"], false) << status.dump();
    }
}

// In both rounds a recorder ends up under the key b1 while the old b1's download hangs. A result
// matched to its block by key alone would put a sample into the recorder.
TEST(SampleReferences, RemovalAndOpenOutdateLoadsInFlight)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    ScratchFolder scratch;
    writeSineWav(scratch["kept.wav"], 1, 4800);
    for (const bool byOpen : { false, true })
    {
        SCOPED_TRACE(byOpen ? "open" : "remove");
        FakeHttpServer server(wavBody(4800));
        // b9 uses the same file, so its reference stays in use after b1 has gone.
        const Json document = documentOf({ sampleBlock("b1", "source.sample", { { "track", "file:kept.wav" } }),
                                           sampleBlock("b9", "source.sample", { { "track", "file:kept.wav" } }, 20.0) },
                                         { { "file:kept.wav", fileRef(scratch["kept.wav"]) } });
        SampleProcessor p(document);
        ASSERT_TRUE(p.waitForTrack("b1", "file:kept.wav"));
        ASSERT_TRUE(p.waitForTrack("b9", "file:kept.wav"));
        const int32_t id = p.idOf("b1");
        p->loadFreesoundIntoBlock(static_cast<uint32_t>(id), freesoundRef(3, server.address("/slow")), {}, 0.0, 0);
        // The request must have reached the server first; otherwise the block could go before its
        // download was under way.
        ASSERT_TRUE(spinUntil([&] { return server.stalling(); }));

        if (byOpen)
            p->applyPatch(documentOf({ sampleBlock("b1", "source.recorder") }), true);
        else
        {
            // The block goes, and a new one takes its key and id.
            p->applyUiCommands(Json::array({ { { "type", 1 }, { "id", id } } }));
            EXPECT_EQ(p->getKeptSample("b1"), nullptr);
            EXPECT_EQ(p.refs().size(), 1u); // pruned at the next completed load, not before
            // Type 1 removed the block and type 0 adds one. With key and id both reused, neither
            // can tell the new block from the old, so the removal itself has to outdate the load.
            p->applyUiCommands(Json::array({ { { "type", 0 }, { "id", id }, { "key", "b1" }, { "blockType", typeNumber("source.recorder") }, { "x", 2 }, { "y", 0 } } }));
        }
        server.releaseStall();
        ASSERT_TRUE(spinUntil([&] { return server.slowAnswers() == 1; }));
        // The outdated result arrives within moments and must change nothing.
        spinUntil([] { return false; }, 300);
        EXPECT_EQ(p->getKeptSample("b1"), nullptr);
        EXPECT_FALSE(p.params("b1").contains("track"));
        EXPECT_FALSE(p->isSampleKeyKnown("b1"));
    }
}

TEST(SampleReferences, ResultsAfterTheProcessorIsGoneDoNothing)
{
    ASSERT_TRUE(loopbackSetting && loopbackHttpAllowed());
    ScratchFolder scratch;
    writeSineWav(scratch["a.wav"], 2, 480000);
    FakeHttpServer server(wavBody(48000));
    auto p = std::make_unique<SampleProcessor>(documentOf({ sampleBlock("b1", "source.sample", { { "track", "x" } }),
                                                            sampleBlock("b2", "source.sample", { { "track", "x" } }, 20.0) }));
    // Lives outside the processor, so a listener call made after the reset would still be counted.
    int statusesAfter = 0;
    (*p)->setSampleStatusListener([&](const Json&) { ++statusesAfter; });
    (*p)->loadFreesoundIntoBlock(static_cast<uint32_t>(p->idOf("b1")), freesoundRef(1, server.address("/stall")), {}, 0.0, 0);
    (*p)->loadFileIntoBlock(static_cast<uint32_t>(p->idOf("b2")), scratch["a.wav"], 0);
    ASSERT_TRUE(spinUntil([&] { return server.stalling(); }));
    // Starting the loads may already have reported statuses, so counting begins again here.
    statusesAfter = 0;
    // The download is cut at its next read; the file's decoding either finishes and posts a
    // result that finds no processor, or is dropped before it posts.
    p.reset();
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(statusesAfter, 0);
}

TEST(SampleReferences, RefsPrunedAfterADelete)
{
    ScratchFolder scratch;
    writeSineWav(scratch["a.wav"], 1, 4800);
    writeSineWav(scratch["b.wav"], 1, 4800);
    writeSineWav(scratch["c.wav"], 1, 4800);
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", { { "track", "file:a.wav" } }),
                                   sampleBlock("b2", "source.sample", { { "track", "file:b.wav" } }, 20.0) },
                                 { { "file:a.wav", fileRef(scratch["a.wav"]) }, { "file:b.wav", fileRef(scratch["b.wav"]) } }));
    ASSERT_TRUE(p.waitForTrack("b1", "file:a.wav"));
    ASSERT_TRUE(p.waitForTrack("b2", "file:b.wav"));
    // The delete frees file:b.wav and the next load replaces b1's file:a.wav, so the pruning that
    // comes with that load has two references to drop.
    p->applyUiCommands(Json::array({ { { "type", 1 }, { "id", p.idOf("b2") } } }));
    p->loadFileIntoBlock(static_cast<uint32_t>(p.idOf("b1")), scratch["c.wav"], 0);
    ASSERT_TRUE(p.waitForTrack("b1", "file:c.wav"));
    // Comparing the whole object catches a left-over entry as well as a changed one.
    EXPECT_EQ(p.refs(), (Json { { "file:c.wav", p->getKeptSample("b1")->meta } }));
}

TEST(SampleReferences, OldFileServerTracksAndNewBlocksGetTheDefault)
{
    // isMakerFileServerTrack accepts this track and the document has no reference for it, so b1
    // must turn to the default instead of being reported missing.
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", { { "track", "https://files.veskmurl.example/samples/pad.wav" } }),
                                   sampleBlock("b2", "source.tone", nullptr, 20.0) }));
    // A load of the built-in default started at once (its server is out of reach here).
    const auto first = std::find_if(p.statuses.begin(), p.statuses.end(), [](const Json& s) { return s["key"] == "b1"; });
    ASSERT_NE(first, p.statuses.end());
    EXPECT_EQ((*first)["loading"], true);
    EXPECT_EQ(p.statuses.size(), 1u); // the tone has no sample
}

TEST(SampleReferences, ADuplicatedBlockRestoresItsTrackWithoutADefault)
{
    ScratchFolder scratch;
    writeSineWav(scratch["a.wav"], 1, 4800);
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", { { "track", "file:a.wav" }, { "trackName", "A" } }) },
                                 { { "file:a.wav", fileRef(scratch["a.wav"]) } }));
    ASSERT_TRUE(p.waitForTrack("b1", "file:a.wav"));
    // Drops the statuses from restoring b1, so that the loop at the end sees those of the
    // duplicate.
    p.statuses.clear();
    // track and trackName sit beside the command's own fields, not in a params object. user is not
    // sent, so its value below must come from the load.
    p->applyUiCommands(Json::array({ { { "type", 0 }, { "id", 77 }, { "key", "b77" }, { "blockType", typeNumber("source.sample") },
                                       { "x", 30 }, { "y", 0 }, { "track", "file:a.wav" }, { "trackName", "A" } } }));
    ASSERT_TRUE(p.waitForTrack("b77", "file:a.wav"));
    EXPECT_EQ(p.params("b77")["trackName"], "A");
    EXPECT_EQ(p.params("b77")["user"], "Local file");
    for (const auto& status : p.statuses)
        EXPECT_FALSE(status.contains("ref") && status["ref"]["provider"] == "freesound") << status.dump();
}

TEST(SampleReferences, StatusesListTopLevelBlocksThenStageContents)
{
    ScratchFolder scratch;
    writeSineWav(scratch["a.wav"], 1, 4800);
    const Json refs = { { "file:a.wav", fileRef(scratch["a.wav"]) } };
    // The inner b1 has the same id as the top-level b1. The stage's key in front, as in b5/b1,
    // keeps the two apart.
    const Json inner = Json::array({ sampleBlock("b1", "source.sample", { { "track", "file:a.wav" } }),
                                     sampleBlock("b2", "fx.convolver", { { "track", "file:a.wav" } }, 8.0) });
    SampleProcessor p(documentOf({ sampleBlock("b1", "source.sample", { { "track", "file:a.wav" } }),
                                   { { "id", "b5" }, { "type", "source.stage" }, { "x", 20 }, { "y", 0 } } },
                                 refs, Json::array({ { { "block", "b5" }, { "blocks", inner } } })));
    ASSERT_TRUE(p.waitForTrack("b1", "file:a.wav"));
    ASSERT_TRUE(p.waitForTrack("b5/b1", "file:a.wav"));
    ASSERT_TRUE(p.waitForTrack("b5/b2", "file:a.wav"));
    const auto statuses = p->getSampleStatuses();
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0]["key"], "b1");
    EXPECT_FALSE(statuses[0].contains("stage"));
    EXPECT_EQ(statuses[1]["key"], "b5/b1");
    EXPECT_EQ(statuses[2]["key"], "b5/b2");
    for (int i : { 1, 2 })
    {
        // The stage is given by its numeric id, while the key holds the path as text.
        EXPECT_EQ(statuses[i]["stage"], p.idOf("b5"));
        EXPECT_NE(statuses[i]["id"], 0);
        EXPECT_EQ(statuses[i]["track"], "file:a.wav");
        EXPECT_EQ(statuses[i]["ref"], p.refs()["file:a.wav"]);
        EXPECT_EQ(statuses[i]["preview"].size(), 4000u);
    }
}

TEST(SampleReferences, ACopiedStageReusesTheDecodedSample)
{
    ScratchFolder scratch;
    writeSineWav(scratch["a.wav"], 1, 4800);
    const Json inner = Json::array({ sampleBlock("b1", "source.sample", { { "track", "file:a.wav" }, { "trackName", "A" } }) });
    SampleProcessor p(documentOf({ { { "id", "b5" }, { "type", "source.stage" }, { "x", 0 }, { "y", 0 } } },
                                 { { "file:a.wav", fileRef(scratch["a.wav"]) } },
                                 Json::array({ { { "block", "b5" }, { "blocks", inner } } })));
    ASSERT_TRUE(p.waitForTrack("b5/b1", "file:a.wav"));

    p->applyUiCommands(Json::array({ { { "type", 0 }, { "id", 6 }, { "key", "b6" }, { "blockType", typeNumber("source.stage") }, { "x", 30 }, { "y", 0 } } }));
    // Both keys must yield the same sample object, not an equal copy. No messages run before the
    // check, so a result delivered through the message loop would come too late.
    p->setMacros(Json::array({ { { "block", "b5" }, { "blocks", inner } }, { { "block", "b6" }, { "blocks", inner } } }));
    // At once, without a second decode.
    EXPECT_EQ(p->getKeptSample("b6/b1"), p->getKeptSample("b5/b1"));
    EXPECT_EQ(p.params("b6/b1")["trackName"], "A");
}

} // namespace
} // namespace veskmurl::plugin::test
