/*
 * These tests cover how the signed-in account is stored: key checking, sealing, handle length,
 * damaged files, and saves racing with reads. A save seals the key with a per-home seal key file
 * and writes one compact JSON record; a load opens that record again and gives an empty object
 * when it cannot. The tests look both at the result of a load and at the raw files, since the two
 * must agree. The last part checks the promise to readers in this and other processes: while saves
 * run, a load still finds a complete account.
 */
#include "ServicesTestHome.h"
#include "services/AccountStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using namespace veskmurl::plugin;
using veskmurl::test::home;

namespace {

class AccountStore : public veskmurl::test::ServicesTest
{
protected:
    // The body is a five-character pattern repeated to 100 characters and cut, so the result is
    // exact for lengths from 4 to 104. For example, 23 gives the prefix and 19 more characters.
    // The fixed 4 is the prefix length, which the first test asserts.
    static juce::String keyOfLength(int length)
    {
        return accountTokenPrefix() + juce::String::repeatedString("aZ9_-", 20).substring(0, length - 4);
    }

    // Parsing has no fallback here: a malformed record or broken UTF-8 throws, and the handle test
    // relies on that.
    static nlohmann::json storedRecord() { return nlohmann::json::parse(accountFile().loadFileAsString().toStdString()); }

    static int modeOf(const juce::File& file)
    {
        // The struct starts zeroed, so if stat fails the mode reads as 0 and a comparison with
        // 0600 fails instead of using stray memory.
        struct stat info {};
        ::stat(file.getFullPathName().toRawUTF8(), &info);
        // The mask drops the file type bits and keeps the permission bits.
        return static_cast<int>(info.st_mode & 0777);
    }
};

} // namespace

TEST_F(AccountStore, KeysAreCheckedForLengthPrefixAndCharacters)
{
    ASSERT_EQ(accountTokenPrefix().length(), 4);
    // Lengths 24 and 68 are the inclusive limits. The replaceSection rows swap one character at
    // index 10 and stay 30 long, so the character alone decides. The "abc_" row computes its
    // expectation, so the table would still hold if that were the real prefix.
    const std::vector<std::pair<juce::String, bool>> cases = {
        { keyOfLength(23), false },
        { keyOfLength(24), true },
        { keyOfLength(68), true },
        { keyOfLength(69), false },
        { keyOfLength(30).replaceSection(10, 1, "."), false },
        { keyOfLength(30).replaceSection(10, 1, " "), false },
        { keyOfLength(30).replaceSection(10, 1, juce::String::fromUTF8("é")), false },
        { "abc_" + keyOfLength(30).substring(4), accountTokenPrefix() == "abc_" },
        { "x" + keyOfLength(30).substring(1), false },
        { juce::String::repeatedString("a", 30), false },
        { "", false },
    };
    for (const auto& [key, valid] : cases)
        EXPECT_EQ(isValidAccountKey(key), valid) << key;
}

TEST_F(AccountStore, SavedAccountComesBackWithTheKeySealedInAPrivateFile)
{
    const auto key = keyOfLength(40);
    ASSERT_TRUE(saveAccount(key, "drummer"));
    // The whole object is compared, so an extra or missing field would fail too.
    EXPECT_EQ(loadAccount(), nlohmann::json({ { "handle", "drummer" }, { "key", key.toStdString() } }));

    const auto text = accountFile().loadFileAsString();
    EXPECT_FALSE(text.contains(key)) << "the key is never stored in the clear";
    // nlohmann's dump sorts object keys and adds no whitespace, so equal text means the file was
    // written in that same form.
    EXPECT_EQ(text, juce::String(storedRecord().dump())) << "compact, sorted keys";
    EXPECT_TRUE(accountFile().getParentDirectory() == home().getChildFile(".config/VeskMurl"));
    EXPECT_EQ(modeOf(accountFile()), 0600);
    EXPECT_EQ(modeOf(accountSealKeyFile()), 0600);
    EXPECT_EQ(accountSealKeyFile().getSize(), 32);
    // No temporary file stays behind.
    EXPECT_EQ(accountFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 2);

    clearAccount();
    EXPECT_FALSE(accountFile().exists());
    // Signed out is an empty object, not null, so callers can test it with empty().
    EXPECT_EQ(loadAccount(), nlohmann::json::object());
    clearAccount(); // a missing file is no error
}

TEST_F(AccountStore, RefusedKeysChangeNothing)
{
    ASSERT_TRUE(saveAccount(keyOfLength(30), "a"));
    // The raw text is compared, not the loaded account, so a refused save that sealed the old key
    // afresh would also be noticed.
    const auto before = accountFile().loadFileAsString();
    EXPECT_FALSE(saveAccount(keyOfLength(69), "b"));
    EXPECT_EQ(accountFile().loadFileAsString(), before);
}

TEST_F(AccountStore, HandlesAreCutAt40BytesOnACharacterBoundary)
{
    ASSERT_TRUE(saveAccount(keyOfLength(30), juce::String::repeatedString("h", 50)));
    EXPECT_EQ(loadAccount()["handle"], std::string(40, 'h'));

    // 39 ASCII bytes and then a two-byte character: the character does not fit and is left out whole.
    const auto handle = juce::String::repeatedString("h", 39) + juce::String::fromUTF8("éé");
    // The handle is 39 + 2 + 2 = 43 bytes. Cutting at byte 40 would split the first two-byte
    // character, so the result must stop at 39.
    ASSERT_TRUE(saveAccount(keyOfLength(30), handle));
    // Half a character in the file would be invalid UTF-8 and make the parse throw.
    EXPECT_NO_THROW(storedRecord());
    EXPECT_EQ(loadAccount()["handle"], std::string(39, 'h'));
    // The euro sign takes three bytes, so the text is 5 bytes long: a limit of 4 drops the sign
    // whole, and a limit of 5 keeps everything.
    EXPECT_EQ(truncateUtf8(juce::String::fromUTF8("ab€"), 4), "ab");
    EXPECT_EQ(truncateUtf8(juce::String::fromUTF8("ab€"), 5), juce::String::fromUTF8("ab€"));
}

TEST_F(AccountStore, DamagedOrForeignFilesCountAsSignedOut)
{
    const auto key = keyOfLength(30).toStdString();
    accountFile().getParentDirectory().createDirectory();
    // The rows spoil one thing at a time: no JSON, not an object, a wrong type for handle or key,
    // no key, and key strings that cannot be opened. A wrongly typed handle rejects the record
    // even though its key is valid.
    const std::vector<std::string> contents = {
        "not json",
        R"([1,2])",
        R"({"handle":5,"key":")" + key + R"("})",
        R"({"handle":"a","key":7})",
        R"({"handle":"a"})",
        R"({"handle":"a","key":"AAAAbm90IGEgc2VhbGVkIGtleSBhdCBhbGwgcmVhbGx5"})",
        R"({"handle":"a","key":"!!!"})",
    };
    for (const auto& text : contents)
    {
        ASSERT_TRUE(accountFile().replaceWithText(text));
        EXPECT_EQ(loadAccount(), nlohmann::json::object()) << text;
    }
    // A key sealed with another user's key file cannot be opened.
    ASSERT_TRUE(saveAccount(keyOfLength(30), "a"));
    // Removing the seal key stands in for another user's file: the record is intact, but nothing
    // can open it.
    accountSealKeyFile().deleteFile();
    EXPECT_EQ(loadAccount(), nlohmann::json::object());
    ASSERT_TRUE(saveAccount(keyOfLength(31), "b")) << "a new key file is made";
    EXPECT_EQ(loadAccount()["handle"], "b");
}

TEST_F(AccountStore, AKeyStoredInTheClearIsReadAndSealedAtTheNextSave)
{
    const auto key = keyOfLength(26).toStdString();
    accountFile().getParentDirectory().createDirectory();
    ASSERT_TRUE(accountFile().replaceWithText(R"({"key":")" + key + R"("})"));
    // A missing handle loads as an empty string, whereas a handle of the wrong type means signed
    // out.
    EXPECT_EQ(loadAccount(), nlohmann::json({ { "handle", "" }, { "key", key } }));

    // The key goes from the load straight into a save, which is the path that replaces the plain
    // text with a sealed one.
    ASSERT_TRUE(saveAccount(loadAccount()["key"].get<std::string>(), "x"));
    EXPECT_NE(storedRecord()["key"], key);
    EXPECT_EQ(loadAccount()["key"], key);
}

TEST_F(AccountStore, TheFileIsNeverMissingWhileItIsSaved)
{
    // The first save comes before the reader starts, so any empty load after it is a lost or
    // half-written file.
    ASSERT_TRUE(saveAccount(keyOfLength(30), "first"));
    std::atomic<bool> saving { true };
    std::atomic<int> readsWithoutAccount { 0 }, reads { 0 };
    std::thread reader([&] {
        while (saving)
        {
            ++reads;
            if (loadAccount().empty())
                ++readsWithoutAccount;
        }
    });
    // Failures are gathered rather than asserted in the loop: an early return would destroy a
    // running std::thread and end the program.
    bool allSaved = true;
    // Lengths run from 24 to 63, all valid. The save stands left of &&, so one failure does not
    // skip the saves after it.
    for (int i = 0; i < 1000; ++i)
        allSaved = saveAccount(keyOfLength(24 + i % 40), "h" + juce::String(i)) && allSaved;
    // The reader loops until this flag drops, so it must be cleared before the join.
    saving = false;
    reader.join();
    EXPECT_TRUE(allSaved);
    // Without one read at least, the zero count below would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(readsWithoutAccount.load(), 0);
    EXPECT_EQ(loadAccount()["handle"], "h999");
    EXPECT_EQ(accountFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 2);
}

// Run as a child process by the next test: one deliverable saving over and over.
TEST(AccountStoreChild, SavesRepeatedly)
{
    // This is a plain TEST, so it does not run the fixture's SetUp, which would empty HOME while
    // the parent is polling the account there.
    const char* name = std::getenv("VESKMURL_TEST_CHILD");
    if (name == nullptr)
        GTEST_SKIP() << "runs only as a child of TwoProcessesSavingAtOnceNeverLoseTheFile";
    // The key is the prefix and 22 characters, 26 in all, within the accepted range. The handle
    // carries the saver's name and round, such as "a299".
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(saveAccount(accountTokenPrefix() + "0123456789abcdefghijKL", juce::String(name) + juce::String(i)));
}

TEST_F(AccountStore, TwoProcessesSavingAtOnceNeverLoseTheFile)
{
    ASSERT_TRUE(saveAccount(keyOfLength(30), "first")); // the seal key exists before the race
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    std::vector<std::unique_ptr<juce::ChildProcess>> savers;
    for (const auto* name : { "a", "b" })
    {
        // The child takes its environment when it starts, so the variable can be restored at the
        // end of this pass and hold the other name in the next.
        const veskmurl::test::ScopedEnvironment child("VESKMURL_TEST_CHILD", name);
        savers.push_back(std::make_unique<juce::ChildProcess>());
        ASSERT_TRUE(savers.back()->start(juce::StringArray { self, "--gtest_filter=AccountStoreChild.SavesRepeatedly" }));
    }
    int readsWithoutAccount = 0;
    // Polling lasts as long as either child runs, so the loads fall among both processes' saves.
    while (std::any_of(savers.begin(), savers.end(), [](const auto& p) { return p->isRunning(); }))
        readsWithoutAccount += loadAccount().empty() ? 1 : 0;
    for (auto& saver : savers)
    {
        ASSERT_TRUE(saver->waitForProcessToFinish(30000));
        // A failed save in a child fails its test and shows up here as a non-zero exit code.
        EXPECT_EQ(saver->getExitCode(), 0u);
    }
    EXPECT_EQ(readsWithoutAccount, 0);
    const auto handle = juce::String(loadAccount()["handle"].get<std::string>());
    // Which process saves last is open, but the record must come from the final round of one of
    // them.
    EXPECT_TRUE(handle == "a299" || handle == "b299") << handle;
    EXPECT_EQ(accountFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 2) << "no temporary file left";
}

TEST_F(AccountStore, DeviceNameNamesTheSystemAndAKnownHost)
{
    EXPECT_EQ(deviceName(true), "VeskMurl on Linux");
    // "Unknown" and an empty name both count as no known host, so no brackets are added.
    EXPECT_EQ(deviceNameForHost("Unknown"), "VeskMurl on Linux");
    EXPECT_EQ(deviceNameForHost(""), "VeskMurl on Linux");
    EXPECT_EQ(deviceNameForHost("Studio Host 5"), "VeskMurl on Linux (Studio Host 5)");
}
