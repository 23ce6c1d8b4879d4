// The standalone application object: JUCE's standalone window, with its settings kept in the
// settings file every deliverable of the user shares (~/.config/VeskMurl/VeskMurl.settings) rather
// than JUCE's default place for it.
#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "SharedSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace veskmurl::plugin {
namespace {

class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
        // The window owns the settings and writes each change as it happens.
        window = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background,
                                                                new SharedSettings(), true);
        window->setVisible(true);
    }

    void shutdown() override { window = nullptr; }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace
} // namespace veskmurl::plugin

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new veskmurl::plugin::StandaloneApp();
}

#endif
