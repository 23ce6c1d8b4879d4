// The page's localStorage backed by one file that views in several helper processes share.

#include "PageHost.h"
#include "TestPage.h"

#include <gtest/gtest.h>

namespace veskmurl::browser::testing
{
namespace
{
// Runs the test page against a storage file in a temporary folder and compares what scripts see in
// localStorage with the JSON the file holds. The test page writes the key "probe" as it loads, so
// even a fresh store has one entry. Each test declares its StorageFile before its pages: they are
// destroyed in reverse, so the views are gone before the folder is deleted.
const juce::String kRoot = WebBrowserComponent::getResourceProviderRoot();

struct StoragePage
{
    explicit StoragePage (const juce::File& file)
        : host (WebBrowserComponent::Options()
                    .withNativeIntegrationEnabled()
                    .withKeepPageLoadedWhenBrowserIsHidden()
                    .withSharedStorageFile (file)
                    .withResourceProvider (serveFiles (testPageFiles())),
                { "report" })
    {
        host.browser->goToURL (kRoot);
        loaded = host.waitFor ("report") && spinUntil ([&] { return host.browser->isPageLoaded(); });
    }

    // Gives every answer as text, so numbers are compared as strings such as "1", and a script
    // error shows up in the failed comparison.
    juce::String run (const juce::String& script)
    {
        const auto r = host.evaluate (script);
        return r.getResult() != nullptr ? r.getResult()->toString() : "error: " + *r.getError();
    }

    PageHost host;
    bool loaded = false;
};

struct StorageFile
{
    // Unique to this process: CTest runs these tests in parallel processes.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("shared-storage-" + juce::Uuid().toString());
    // The "sub" folder does not exist at first, so a plain write into an existing folder would not
    // be enough.
    juce::File file = folder.getChildFile ("sub/storage.json");
    ~StorageFile() { folder.deleteRecursively(); }
};

TEST (SharedStorage, ThePageSeesAWorkingLocalStorageKeptInTheFile)
{
    StorageFile storage;
    {
        // The inner scope destroys the view before the file is read below, so the check covers
        // what outlives it.
        StoragePage page (storage.file);
        ASSERT_TRUE (page.loaded) << page.host.log.joinIntoString ("\n");
        EXPECT_EQ (page.run ("localStorage.getItem('probe')"), "kept") << "the test page's own write";
        // Two entries: "theme" and the page's own "probe".
        EXPECT_EQ (page.run ("localStorage.setItem('theme', 'dark'); localStorage.theme + ' ' + localStorage.length"), "dark 2");
        EXPECT_EQ (page.run ("localStorage.setItem('n', 5); typeof localStorage.getItem('n')"), "string");
        // String() turns the null into text that can be compared.
        EXPECT_EQ (page.run ("localStorage.removeItem('n'); String(localStorage.getItem('n'))"), "null");
        EXPECT_EQ (page.run ("Object.keys(localStorage).sort().join()"), "probe,theme");
        // 6 MiB is over the quota; the key must also be absent from the file at the end.
        EXPECT_EQ (page.run ("try { localStorage.setItem('big', 'x'.repeat(6 * 1024 * 1024)); 'stored' } catch (e) { e.name }"),
                   "QuotaExceededError");
        // A reload the page starts itself reads the file as it is now.
        page.run ("location.reload(); 1");
        ASSERT_TRUE (page.host.waitFor ("report", 2));
        EXPECT_EQ (page.run ("localStorage.getItem('theme')"), "dark");
    }
    const auto stored = juce::JSON::parse (storage.file);
    EXPECT_EQ (stored["theme"].toString(), "dark");
    EXPECT_EQ (stored["probe"].toString(), "kept");
    EXPECT_FALSE (stored.hasProperty ("big"));
}

TEST (SharedStorage, TwoProcessesWritingAtOnceLoseNothing)
{
    StorageFile storage;
    StoragePage first (storage.file), second (storage.file);
    ASSERT_TRUE (first.loaded && second.loaded);
    // With a shared helper this would not test writing from two processes.
    ASSERT_NE (first.host.browser->getHelperProcessId(), second.host.browser->getHelperProcessId());

    // Both write 200 keys of their own as fast as they can, interleaved with the other.
    const juce::String writes = "for (let i = 0; i < 200; ++i) localStorage.setItem('%s' + i, 'v' + i); 1";
    // Started without waiting for an answer; evaluate() would let the first loop finish before the
    // second began.
    first.host.browser->evaluateJavascript (writes.replace ("%s", "a"));
    second.host.browser->evaluateJavascript (writes.replace ("%s", "b"));
    // Each loop writes in rising order, so key 199 from both means both reached their end. A read
    // that does not parse yields no values and is simply tried again.
    ASSERT_TRUE (spinUntil ([&] {
        const auto stored = juce::JSON::parse (storage.file);
        return stored["a199"].toString() == "v199" && stored["b199"].toString() == "v199";
    }));

    // A new view has none of the writes in its own memory, so it shows what the file really kept,
    // all 400 keys.
    StoragePage third (storage.file);
    ASSERT_TRUE (third.loaded);
    EXPECT_EQ (third.run ("let missing = 0; for (let i = 0; i < 200; ++i) for (const p of ['a', 'b']) "
                          "if (localStorage.getItem(p + i) !== 'v' + i) ++missing; missing"),
               "0");
}

TEST (SharedStorage, ADamagedFileStartsEmptyAndIsRewritten)
{
    StorageFile storage;
    // Also creates the missing parent folders.
    storage.file.create();
    // Never closed, so it is invalid JSON, and nested deeply enough to strain a recursive parser.
    storage.file.replaceWithText (juce::String::repeatedString ("[", 100000));
    StoragePage page (storage.file);
    ASSERT_TRUE (page.loaded);
    EXPECT_EQ (page.run ("localStorage.length"), "1") << "only the test page's own write";
    // Read without a wait, so the page's write must have reached the file by now.
    EXPECT_EQ (juce::JSON::parse (storage.file)["probe"].toString(), "kept");
}
} // namespace
} // namespace veskmurl::browser::testing
