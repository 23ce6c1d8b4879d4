#include "VeskMurlEditor.h"

#include "BridgeEvents.h"
#include "ForegroundWindow.h"
#include "PayloadFields.h"
#include "ResourceProvider.h"
#include "../processor/BuildVariant.h"
#include "../processor/Log.h"
#include "../processor/VeskMurlProcessor.h"
#include "services/AppFolders.h"

#include <algorithm>
#include <map>
#include <vector>

namespace veskmurl::plugin {
namespace {

// The fallback tick; vertical blanks drive it when they come.
constexpr int kTimerMs = 30;
// The page's layout needs at least the smallest size; the largest keeps a runaway host resize sane.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 400;
constexpr int kMaxSide = 4096;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The side of the editor's corner resizer as JUCE lays it out; the embedded view leaves that
// corner uncovered so the resizer stays visible and usable.
constexpr int kResizerSide = 18;

// What the page keeps in its local storage (theme, the site's edit tokens), shared by every
// deliverable of the user: beside the account file.
juce::File sharedPageStorageFile()
{
    return userConfigFolder().getChildFile("page-storage.json");
}

// The open editors of each processor, oldest first; the processor's callbacks belong to the
// newest. A host may make a new editor before it destroys the old one: the old one must then leave
// the callbacks alone, and when the newest goes first, the one before it takes them back.
std::map<const VeskMurlProcessor*, std::vector<VeskMurlEditor*>>& openEditors()
{
    static std::map<const VeskMurlProcessor*, std::vector<VeskMurlEditor*>> editors;
    return editors;
}

} // namespace

VeskMurlEditor::Browser::Options VeskMurlEditor::browserOptions(VeskMurlEditor& editor, Browser::ResourceProvider page)
{
    if (!page)
        page = [](const juce::String& path) { return getResource(path); };
    // One profile, and one page storage, for the standalone application and both plug-ins of a
    // user; the storage goes through a file that every process reads and writes under a lock.
    auto options = Browser::Options()
                       .withBackend(Browser::Options::Backend::webkit)
                       .withUserDataFolder(Browser::defaultUserDataFolder("VeskMurl"))
                       .withSharedStorageFile(sharedPageStorageFile())
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withUncoveredCorner(kResizerSide)
                       .withResourceProvider(std::move(page))
                       .withDeveloperToolsEnvironmentVariable("VESKMURL_WEB_DEVTOOLS")
                       .withLogger([](const juce::String& line) { logMessage(line); });
    for (const auto& event : PageEventTable::events)
        options = options.withEventListener(event.name, [&editor, handler = event.handler](const juce::var& payload) {
            (editor.*handler)(payload);
        });
    return options;
}

VeskMurlEditor::VeskMurlEditor(VeskMurlProcessor& owner, Browser::ResourceProvider page)
    : juce::AudioProcessorEditor(owner),
      processor(owner),
      browser(browserOptions(*this, std::move(page))),
      vblank(this, [this] { onVBlank(); })
{
    openEditors()[&processor].push_back(this);
    installProcessorCallbacks();

    addAndMakeVisible(browser);
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxSide, kMaxSide);
    setSize(kWidth, kHeight);
    // The corner resizer stays above the embedded view, which would otherwise cover it.
    if (resizableCorner != nullptr)
        resizableCorner->toFront(false);

    logMessage(juce::String(kKindTag) + " editor: loading " + Browser::getResourceProviderRoot() + " (host "
               + juce::PluginHostType().getHostDescription() + ")");
    browser.goToURL(Browser::getResourceProviderRoot());
    probe = ProbeChannel::fromEnvironment(browser);
    startTimer(kTimerMs);
}

VeskMurlEditor::~VeskMurlEditor()
{
    *alive = false;
    stopTimer();
    processor.releaseKeyboardNotes();
    // A newer editor of the same processor may already have installed its own callbacks.
    auto& editors = openEditors()[&processor];
    const bool newest = !editors.empty() && editors.back() == this;
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    if (!newest)
        return;
    if (!editors.empty())
    {
        editors.back()->installProcessorCallbacks();
        return;
    }
    removeSampleStatusListener();
    processor.setCcLearnedListener({});
    openEditors().erase(&processor);
}

void VeskMurlEditor::installProcessorCallbacks()
{
    installSampleStatusListener();
    processor.setCcLearnedListener([this](int slot, int cc) {
        auto* object = new juce::DynamicObject();
        object->setProperty("slot", slot);
        object->setProperty("cc", cc);
        emit(toPage::kCcLearned, juce::var(object));
    });
}

void VeskMurlEditor::resized()
{
    browser.setBounds(getLocalBounds());
    if (resizableCorner != nullptr)
        resizableCorner->toFront(false);
}

void VeskMurlEditor::emit(const char* name, const juce::var& payload)
{
    browser.emitEventIfBrowserIsVisible(name, payload);
}

void VeskMurlEditor::sendPatchToPage()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        sendPatchToPageOnMessageThread();
        return;
    }
    juce::MessageManager::callAsync([this, token = alive] {
        if (*token)
            sendPatchToPageOnMessageThread();
    });
}

void VeskMurlEditor::sendPatchToPageOnMessageThread()
{
    ++patchSends;
    auto* patch = new juce::DynamicObject();
    patch->setProperty("patch", juce::String::fromUTF8(processor.getPatchText().c_str()));
    auto* ids = new juce::DynamicObject();
    for (const auto& [id, key] : processor.getBlockKeys())
        ids->setProperty(juce::Identifier(juce::String::fromUTF8(key.c_str())), id);
    patch->setProperty("ids", juce::var(ids));
    patch->setProperty("innerIds", payload::fromJson(processor.getInnerBlockIds()));
    const bool standalone = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    patch->setProperty("standalone", standalone);
    patch->setProperty("powerMode", processor.getPowerMode());
    patch->setProperty("hostPlaying", processor.isHostPlaying());

    auto* system = new juce::DynamicObject();
    system->setProperty("surface", juce::JUCEApplicationBase::isStandaloneApp() ? "standalone" : "plugin");
    system->setProperty("os", juce::SystemStats::getOperatingSystemName());
    system->setProperty("host", juce::PluginHostType().getHostDescription());
    system->setProperty("format", juce::AudioProcessor::getWrapperTypeDescription(processor.wrapperType));
    system->setProperty("sampleRate", processor.getPreparedSampleRate());
    system->setProperty("bufferSize", processor.getBlockSize());

    emit(toPage::kSupportSystem, juce::var(system));
    emit(toPage::kPatch, juce::var(patch));
}

void VeskMurlEditor::sendSampleStatus(const nlohmann::json& status)
{
    emit(toPage::kSampleInfo, payload::fromJson(status));
}

} // namespace veskmurl::plugin
