// The standalone application object: JUCE's standalone window, with its settings kept in the
// settings file every deliverable of the user shares (~/.config/VeskMurl/VeskMurl.settings) rather
// than JUCE's default place for it.
#include <juce_core/system/juce_TargetPlatform.h>

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP

#include "JackMidiInput.h"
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

// While no audio device is open, JUCE's audio settings dialog (opened from the window's Options
// button) says so at its foot; JUCE itself only shows "<< none >>" in the device box. The dialog is
// JUCE's own, so it is found among the top-level windows, looked for only while no device is open.
class NoAudioDeviceNotice final : private juce::Timer
{
public:
    explicit NoAudioDeviceNotice(juce::AudioDeviceManager& deviceManager) : devices(deviceManager) { startTimer(250); }

private:
    static constexpr int kHeight = 44;

    void timerCallback() override
    {
        if (devices.getCurrentAudioDevice() != nullptr)
        {
            stopTimer();
            note = nullptr;
            return;
        }
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
                if (dialog->getName() == TRANS("Audio/MIDI Settings") && dialog != annotated.getComponent())
                    annotate(*dialog);
    }

    void annotate(juce::DialogWindow& dialog)
    {
        auto* content = dialog.getContentComponent();
        if (content == nullptr)
            return;
        note = std::make_unique<juce::Label>("no audio device",
                                             "No audio device could be opened, so VeskMurl is silent. Choose a device "
                                             "type and an output device above (for JACK, start its server first).");
        note->setJustificationType(juce::Justification::centred);
        note->setColour(juce::Label::textColourId, juce::Colours::orange);
        dialog.setSize(dialog.getWidth(), dialog.getHeight() + kHeight);
        content->addAndMakeVisible(*note);
        note->setBounds(content->getLocalBounds().removeFromBottom(kHeight).reduced(8, 4));
        annotated = &dialog;
    }

    juce::AudioDeviceManager& devices;
    juce::Component::SafePointer<juce::DialogWindow> annotated;
    std::unique_ptr<juce::Label> note;
};

class StandaloneApp final : public juce::JUCEApplication, private juce::ChangeListener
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
        auto* settings = new SharedSettings();
        // JUCE mutes the input of a standalone that has one until the user unmutes it, against
        // feedback. The instrument hears its input only through an Audio In block the user places,
        // so that guard would only hide the microphone; the user can still mute it in the settings.
        if (!settings->containsKey("shouldMuteInput"))
            settings->setValue("shouldMuteInput", false);
        window = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background, settings, true);
        window->setVisible(true);
        reportAudioDevice(window->getDeviceManager());
        followAudioDevice();
        window->getDeviceManager().addChangeListener(this);
    }

    void shutdown() override
    {
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener(this);
        jackMidi = nullptr;
        noDeviceNotice = nullptr;
        window = nullptr;
    }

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
    void reportAudioDevice(juce::AudioDeviceManager& devices)
    {
        if (auto* device = devices.getCurrentAudioDevice())
        {
            logMessage("audio: playing through " + device->getTypeName() + " \"" + device->getName() + "\" at "
                       + juce::String(device->getCurrentSampleRate(), 0) + " Hz, "
                       + juce::String(device->getCurrentBufferSizeSamples()) + " frames");
            return;
        }
        logMessage(juce::String("audio: ") + kNoAudioDevice);
        noDeviceNotice = std::make_unique<NoAudioDeviceNotice>(devices);
    }

    // The JACK MIDI input lives while the audio plays through JACK (the user may switch devices).
    void followAudioDevice()
    {
        auto* device = window->getDeviceManager().getCurrentAudioDevice();
        const bool onJack = device != nullptr && device->getTypeName() == "JACK";
        if (!onJack)
            jackMidi = nullptr;
        else if (jackMidi == nullptr)
            jackMidi = JackMidiInput::open(window->pluginHolder->player);
    }

    void changeListenerCallback(juce::ChangeBroadcaster*) override { followAudioDevice(); }

    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<JackMidiInput> jackMidi;
    std::unique_ptr<NoAudioDeviceNotice> noDeviceNotice;
};

} // namespace
} // namespace veskmurl::plugin

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new veskmurl::plugin::StandaloneApp();
}

#endif
