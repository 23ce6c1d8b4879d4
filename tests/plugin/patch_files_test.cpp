/*
 * Checks how patch files are named, written, listed, trashed and read, against real files in the
 * test home that ServicesTest provides. The tests build files there, call one service function and
 * compare its return value with what is then on disk. Deletion goes through a Trash passed in by
 * the test: FakeTrash shows which files got that far, and one test uses the system trash. Reading
 * for the page depends on a PatchReadGrants, which starts empty and is filled within the test, so
 * the order of its checks matters.
 */
#include "ServicesTestHome.h"
#include "services/AppFolders.h"
#include "services/PatchFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veskmurl::plugin;
using veskmurl::test::home;
using veskmurl::test::writeTestFile;

namespace {

class PatchFiles : public veskmurl::test::ServicesTest
{
protected:
    // Loads the file as a block because loadFileAsString drops a leading byte-order mark, and the
    // test of the written format has to see one if it is there.
    static std::string bytesOf(const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData(data);
        return data.toString().toStdString();
    }
};

// A trash that refuses everything, or records and deletes (to count what reached it).
class FakeTrash final : public Trash
{
public:
    explicit FakeTrash(bool acceptsFiles) : accepts(acceptsFiles) {}
    bool moveToTrash(const juce::File& file) override
    {
        // Recorded before the answer is known, so a refused file is listed too. An empty list
        // therefore means that deletePatchFile turned the file down before asking the trash.
        taken.add(file.getFullPathName());
        // With `accepts` false the && stops before deleteFile, so the refused file is still on
        // disk for the test to find.
        return accepts && file.deleteFile();
    }
    bool accepts;
    juce::StringArray taken;
};

} // namespace

TEST_F(PatchFiles, FoldersLieInTheMusicFolderAndComeBackWhenRemoved)
{
    const auto folder = patchFolder();
    EXPECT_EQ(folder, home().getChildFile("Music/VeskMurl/Patches"));
    EXPECT_TRUE(folder.isDirectory());
    appFolder().deleteRecursively();
    // Calls patchFolder() again instead of testing `folder`, because it is the call that has to
    // bring the directory back.
    EXPECT_TRUE(patchFolder().isDirectory());
    EXPECT_EQ(userConfigFolder(), home().getChildFile(".config/VeskMurl"));
}

// Forbidden characters are dropped, not replaced, and dots and spaces at the ends are trimmed: "
// ..Deep: Space?  " loses the colon and question mark, then its ends. "///" and " .. " have
// nothing left and become "Untitled".
TEST_F(PatchFiles, TitlesBecomeFileNames)
{
    const juce::String hundred = juce::String::repeatedString("abcd", 25);
    // 63 x, a space and "tail" make 68 characters. Cut to 64 the name would end in the space, so
    // the expected 63 x need a trim after the cut.
    const juce::String spaceAt64 = juce::String::repeatedString("x", 63) + " tail";
    const std::vector<std::pair<juce::String, juce::String>> cases = {
        { "  ..Deep: Space?  ", "Deep Space" },
        { "///", "Untitled" },
        { "", "Untitled" },
        { " .. ", "Untitled" },
        { "a/b\\c:d*e?f\"g<h>i|j", "abcdefghij" },
        { hundred, hundred.substring(0, 64) },
        { spaceAt64, juce::String::repeatedString("x", 63) },
        { juce::String::fromUTF8("Ünïcödé sông"), juce::String::fromUTF8("Ünïcödé sông") },
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(sanitizeFileTitle(title), expected) << title;
}

TEST_F(PatchFiles, WrittenFileIsSortedIndentedUtf8WithCrLfAndNoHostSection)
{
    const auto chosen = patchFolder().getChildFile("song.json");
    // The keys are out of order on purpose, and `plugin` and the old title are there to be removed
    // and replaced.
    const auto patch = nlohmann::json::parse(R"({"format":"veskmurl.patch","version":2,"plugin":{"power":1},
        "meta":{"author":"me","title":"old"},"blocks":[{"id":"b1","type":"source.tone"}],"name":"Ünï"})");

    const auto written = writePatchFile(chosen, "My Title", patch);

    EXPECT_EQ(written, patchFolder().getChildFile("song.veskmurl"));
    EXPECT_FALSE(chosen.exists());
    const auto text = bytesOf(written);
    // rfind with position 0 matches only at the start of the text. "blocks" has to come first
    // although the input begins with "format", which shows the sorting.
    EXPECT_EQ(text.rfind("{\r\n  \"blocks\": [\r\n    {\r\n      \"id\": \"b1\",", 0), 0u) << text;
    EXPECT_EQ(text.find("plugin"), std::string::npos);
    // Compares the first line feed with the one in the first CR LF pair. Without any line break it
    // fails as well, since npos + 1 wraps to 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            // ASSERT ends the test at the first bare line feed, where EXPECT would report one
            // failure for each line of the file.
            ASSERT_EQ(text[i - 1], '\r') << "bare line feed at " << i;
        }
    }
    EXPECT_NE(text.find("\"name\": \"\xC3\x9Cn\xC3\xAF\""), std::string::npos) << "UTF-8 written unescaped";
    // The cast is needed where char is signed: the byte 0xEF would be negative there and never
    // equal 0xEF.
    EXPECT_NE(static_cast<unsigned char>(text[0]), 0xEFu) << "no byte-order mark";
    const auto back = nlohmann::json::parse(text);
    // Only the title is replaced; the author already in `meta` has to survive.
    EXPECT_EQ(back["meta"], nlohmann::json({ { "author", "me" }, { "title", "My Title" } }));
    EXPECT_EQ(back["version"], 2);
}

TEST_F(PatchFiles, MetaThatIsNotAnObjectBecomesOneWithTheTitle)
{
    // The nested braces build the object {"meta":5}, so the number has to give way to an object
    // holding the title.
    const auto written = writePatchFile(patchFolder().getChildFile("a.veskmurl"), "T", { { "meta", 5 } });
    EXPECT_EQ(nlohmann::json::parse(bytesOf(written))["meta"], nlohmann::json({ { "title", "T" } }));
    // An array has no keys to put `meta` under, so the patch is refused and the empty File reports
    // it.
    EXPECT_EQ(writePatchFile(patchFolder().getChildFile("b.veskmurl"), "T", nlohmann::json::array()), juce::File());
}

TEST_F(PatchFiles, SavingBesideAnExistingPatchNeverOverwritesOneTheUserWasNotAskedAbout)
{
    const auto folder = patchFolder();
    writeTestFile(folder.getChildFile("x.veskmurl"), "keep me");
    // The chosen x.json turns into x.veskmurl, a name the dialog never asked about. As that file
    // exists, the first save takes "(2)", and the same call again finds "(2)" taken and goes on to
    // "(3)".
    EXPECT_EQ(writePatchFile(folder.getChildFile("x.json"), "t", nlohmann::json::object()), folder.getChildFile("x (2).veskmurl"));
    EXPECT_EQ(writePatchFile(folder.getChildFile("x.json"), "t", nlohmann::json::object()), folder.getChildFile("x (3).veskmurl"));
    EXPECT_EQ(folder.getChildFile("x.veskmurl").loadFileAsString(), "keep me");
    // The file the dialog chose (its overwrite warning was shown) is replaced.
    EXPECT_EQ(writePatchFile(folder.getChildFile("x.veskmurl"), "t", nlohmann::json::object()), folder.getChildFile("x.veskmurl"));
    EXPECT_NE(folder.getChildFile("x.veskmurl").loadFileAsString(), "keep me");
}

TEST_F(PatchFiles, AFailedWriteGivesNoFileAndLeavesNothingBehind)
{
    // The parent folder does not exist, and the write has to fail rather than create it. Next the
    // parent is a plain file, and last the target itself is a directory.
    EXPECT_EQ(writePatchFile(home().getChildFile("nowhere/deeper/p.veskmurl"), "t", nlohmann::json::object()), juce::File());
    const auto plainFile = writeTestFile(home().getChildFile("plain"), "x");
    EXPECT_EQ(writePatchFile(plainFile.getChildFile("p.veskmurl"), "t", nlohmann::json::object()), juce::File());
    const auto folder = home().getChildFile("Saves");
    writeTestFile(folder.getChildFile("taken.veskmurl/inside"), "x"); // a folder where the file should go
    EXPECT_EQ(writePatchFile(folder.getChildFile("taken.veskmurl"), "t", nlohmann::json::object()), juce::File());
    // The one entry is the directory taken.veskmurl. The count does not descend, so `inside` is
    // not part of it and a leftover temporary file would make it 2.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "no temporary file stays";
}

TEST_F(PatchFiles, ListingIsNewestFirstWithTitlesOrFileNames)
{
    const auto folder = patchFolder();
    const auto now = juce::Time::getCurrentTime();
    const auto older = writeTestFile(folder.getChildFile("older.veskmurl"), R"({"meta":{"title":"Old Song"}})");
    // The upper-case extension has to be accepted like the lower-case one.
    const auto newer = writeTestFile(folder.getChildFile("newer.VESKMURL"), R"({"meta":{"title":"New Song"}})");
    const auto emptyTitle = writeTestFile(folder.getChildFile("empty.veskmurl"), R"({"meta":{"title":""}})");
    const auto numberTitle = writeTestFile(folder.getChildFile("number.veskmurl"), R"({"meta":{"title":5}})");
    const auto broken = writeTestFile(folder.getChildFile("broken.veskmurl"), "not json {");
    // From here on come entries the list must leave out: another extension, a file in a subfolder,
    // a link to a file outside and a pipe. Opening a pipe for reading blocks until something
    // writes to it, so a listing that tried would hang the test.
    writeTestFile(folder.getChildFile("other.json"), R"({"meta":{"title":"json"}})");
    writeTestFile(folder.getChildFile("sub/inner.veskmurl"), "{}");
    const auto outside = writeTestFile(home().getChildFile("outside.veskmurl"), R"({"meta":{"title":"Secret"}})");
    outside.createSymbolicLink(folder.getChildFile("link.veskmurl"), true);
    ASSERT_EQ(::mkfifo(folder.getChildFile("pipe.veskmurl").getFullPathName().toRawUTF8(), 0600), 0); // never read
    // Times are set explicitly because files written in quick succession may get equal ones. Five
    // and four seconds back stay in order even where times are kept in whole seconds.
    older.setLastModificationTime(now - juce::RelativeTime::seconds(5));
    newer.setLastModificationTime(now - juce::RelativeTime::seconds(4));
    for (const auto& file : { emptyTitle, numberTitle, broken })
        file.setLastModificationTime(now - juce::RelativeTime::seconds(10));

    const auto items = listPatchFiles(folder);

    // Stops the test on a wrong count, because indexing a const array past its end is undefined in
    // nlohmann::json.
    ASSERT_EQ(items.size(), 5u) << items.dump();
    EXPECT_EQ(items[0]["name"], "New Song");
    EXPECT_EQ(items[0]["path"], newer.getFullPathName().toStdString());
    // Compared with the time read back from the file, which may be coarser than the one set above.
    EXPECT_EQ(items[0]["modified"], newer.getLastModificationTime().toMilliseconds());
    EXPECT_EQ(items[1]["name"], "Old Song");
    // These three share one modification time, so their order is not fixed and they are compared
    // as a set. Their names are the file names without extension, since an empty title, a number
    // and broken JSON give no usable title.
    std::set<std::string> rest;
    for (size_t i = 2; i < items.size(); ++i)
        rest.insert(items[i]["name"].get<std::string>());
    EXPECT_EQ(rest, (std::set<std::string> { "empty", "number", "broken" }));
}

TEST_F(PatchFiles, DeletionOnlyTakesPatchFilesInsideTheFolder)
{
    const auto folder = patchFolder();
    // Deletion reaches into subfolders, although the listing does not show what lies there.
    const auto inSub = writeTestFile(folder.getChildFile("sub/deep.veskmurl"), "{}");
    const auto elsewhere = writeTestFile(home().getChildFile("Elsewhere/a.veskmurl"), "{}");
    const auto jsonInside = writeTestFile(folder.getChildFile("b.json"), "{}");
    const auto outsideTarget = writeTestFile(home().getChildFile("Elsewhere/target.veskmurl"), "{}");
    const auto linkOut = folder.getChildFile("link.veskmurl");
    // The link lies in the folder but its target does not, so looking at the link's own path is
    // not enough to refuse it.
    outsideTarget.createSymbolicLink(linkOut, true);
    const auto spelledInside = folder.getChildFile("sub/../../../Elsewhere/a.veskmurl");

    FakeTrash trash(true);
    EXPECT_FALSE(deletePatchFile(folder.getChildFile("missing.veskmurl"), folder, trash));
    EXPECT_FALSE(deletePatchFile(elsewhere, folder, trash));
    EXPECT_FALSE(deletePatchFile(spelledInside, folder, trash));
    EXPECT_FALSE(deletePatchFile(jsonInside, folder, trash));
    EXPECT_FALSE(deletePatchFile(linkOut, folder, trash));
    EXPECT_FALSE(deletePatchFile(folder, folder, trash));
    // Has to stand before the accepted deletion below, which adds an entry to `taken`.
    EXPECT_TRUE(trash.taken.isEmpty()) << trash.taken.joinIntoString(", ");
    // Checks the disk as well, since a deletion that went round the trash would leave `taken`
    // empty.
    EXPECT_TRUE(elsewhere.existsAsFile() && jsonInside.existsAsFile() && outsideTarget.existsAsFile());

    EXPECT_TRUE(deletePatchFile(inSub, folder, trash));
    EXPECT_FALSE(inSub.exists());

    const auto refused = writeTestFile(folder.getChildFile("c.veskmurl"), "{}");
    FakeTrash fullTrash(false);
    // When the trash refuses, the file has to stay: there is no fallback to deleting it for good.
    EXPECT_FALSE(deletePatchFile(refused, folder, fullTrash));
    EXPECT_TRUE(refused.existsAsFile());
}

TEST_F(PatchFiles, DeletedPatchGoesToTheUsersTrashWithItsTrashInfo)
{
    const auto file = writeTestFile(patchFolder().getChildFile("Gone Song.veskmurl"), "{}");
    ASSERT_TRUE(deletePatchFile(file, patchFolder(), systemTrash()));
    EXPECT_FALSE(file.exists());
    const auto trash = home().getChildFile(".local/share/Trash");
    EXPECT_TRUE(trash.getChildFile("files/Gone Song.veskmurl").existsAsFile());
    // The info file carries the trashed file's full name plus ".trashinfo"; the two belong
    // together by that name.
    const auto info = trash.getChildFile("info/Gone Song.veskmurl.trashinfo").loadFileAsString();
    EXPECT_TRUE(info.startsWith("[Trash Info]")) << info;
    // The space is percent-encoded as %20. The parent path is compared as it is, so this holds
    // while the test home's path has no characters that need encoding.
    EXPECT_TRUE(info.contains("\nPath=" + file.getParentDirectory().getFullPathName() + "/Gone%20Song.veskmurl\n"))
        << info;
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info;
}

TEST_F(PatchFiles, ThePageReadsOnlyPatchFilesOfTheFolderOrHandedOverByTheUser)
{
    const auto folder = patchFolder();
    const auto inside = writeTestFile(folder.getChildFile("a.veskmurl"), "{\"x\":1}");
    const auto insideJson = writeTestFile(folder.getChildFile("b.JSON"), "{}");
    const auto outside = writeTestFile(home().getChildFile("Downloads/c.veskmurl"), "{}");
    // Its .json extension would be accepted, so only its place outside the folder can refuse it.
    // notes.txt is the reverse: the right place with the wrong extension.
    const auto secret = writeTestFile(home().getChildFile(".ssh/id.json"), "secret");
    const auto text = writeTestFile(folder.getChildFile("notes.txt"), "{}");
    secret.createSymbolicLink(folder.getChildFile("sneaky.veskmurl"), true);
    const auto pipe = folder.getChildFile("pipe.veskmurl");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto huge = folder.getChildFile("huge.veskmurl");
    {
        // The inner scope closes the stream, so all 20 MiB are on disk before the file is read
        // below.
        juce::FileOutputStream out(huge);
        const juce::MemoryBlock mebibyte(1024 * 1024, true);
        for (int i = 0; i < 20; ++i)
            out.write(mebibyte.getData(), mebibyte.getSize());
    }

    PatchReadGrants grants;
    const auto read = readPatchFileForPage(inside, folder, grants);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text, "{\"x\":1}");
    EXPECT_EQ(read->name, "a");
    EXPECT_EQ(read->fileName, "a.veskmurl");
    EXPECT_TRUE(readPatchFileForPage(insideJson, folder, grants).has_value());
    for (const auto& refused : { outside, secret, text, huge, pipe, folder.getChildFile("sneaky.veskmurl"),
                                 folder.getChildFile("missing.veskmurl") })
        EXPECT_FALSE(readPatchFileForPage(refused, folder, grants).has_value()) << refused.getFullPathName();

    // The same file was refused in the loop above, so the grant alone makes the difference. The
    // refusal of `secret` then shows that a grant covers just the file it names.
    grants.grant(outside);
    EXPECT_TRUE(readPatchFileForPage(outside, folder, grants).has_value());
    EXPECT_FALSE(readPatchFileForPage(secret, folder, grants).has_value());

    // Only absolute paths become files. "~/a.veskmurl" has to be caught before juce::File sees it,
    // which would expand the ~ to the home folder.
    EXPECT_EQ(fileFromPagePath("relative/a.veskmurl"), juce::File());
    EXPECT_EQ(fileFromPagePath(""), juce::File());
    EXPECT_EQ(fileFromPagePath("~/a.veskmurl"), juce::File());
    EXPECT_EQ(fileFromPagePath(inside.getFullPathName()), inside);
}
