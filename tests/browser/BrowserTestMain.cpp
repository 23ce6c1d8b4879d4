// Runs the browser-layer tests inside a JUCE application (as the standalone editor runs), with
// the message loop on the main thread; tests run the loop themselves while they wait.
#include <gtest/gtest.h>

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
class TestApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "browser_tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void shutdown() override {}
    void systemRequestedQuit() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        // Run after start-up has finished, from the message loop.
        juce::MessageManager::callAsync ([this]
                                         {
                                             setApplicationReturnValue (RUN_ALL_TESTS());
                                             quit();
                                         });
    }
};

juce::JUCEApplicationBase* createTestApplication() { return new TestApplication(); }
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // Listing the tests (done at build time, maybe without a display) needs no GUI.
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();
    juce::JUCEApplicationBase::createInstance = &createTestApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
