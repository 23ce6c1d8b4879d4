// The standalone application object: JUCE's standalone window, with its settings kept in the
// settings file every deliverable of the user shares (~/.config/VeskMurl/VeskMurl.settings) rather
// than JUCE's default place for it.
#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "SharedSettings.h"
#include "../processor/Log.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace veskmurl::plugin {
namespace {

constexpr const char* kNoAudioDevice = "no audio device could be opened; the instrument stays silent until one is "
                                       "chosen in Options > Audio/MIDI Settings";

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
        reportAudioDevice(window->getDeviceManager());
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
    // One line either way, so a silent start is never a mystery: which device plays, or that none
    // could be opened and where to choose one.
    static void reportAudioDevice(juce::AudioDeviceManager& devices)
    {
        if (auto* device = devices.getCurrentAudioDevice())
        {
            logMessage("audio: playing through " + device->getTypeName() + " \"" + device->getName() + "\" at "
                       + juce::String(device->getCurrentSampleRate(), 0) + " Hz, "
                       + juce::String(device->getCurrentBufferSizeSamples()) + " frames");
            return;
        }
        logMessage(juce::String("audio: ") + kNoAudioDevice);
    }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace
} // namespace veskmurl::plugin

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new veskmurl::plugin::StandaloneApp();
}

#endif
