#pragma once
// The window of every deliverable: a frame around one embedded browser that shows the page, and
// the page's only channel to the processor. Page events arrive at the handlers listed in
// BridgeEvents.h; the tick (EditorTick.cpp) streams snapshots, host state, parameter changes and
// focus loss back at display rate. Everything here runs on the message thread.
#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

#include "ProbeChannel.h"
#include "services/PatchFiles.h"
#include "veskmurl/browser/WebBrowserComponent.h"

#include <functional>
#include <memory>

namespace veskmurl::plugin {

class VeskMurlProcessor;
struct EngineSnapshot;
struct PageEventTable;

class VeskMurlEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, public juce::Timer
{
public:
    using Browser = veskmurl::browser::WebBrowserComponent;

    /// Shows the page compiled into the program; tests may serve another page through `page`.
    explicit VeskMurlEditor(VeskMurlProcessor& processor, Browser::ResourceProvider page = {});
    ~VeskMurlEditor() override;

    /// The browser takes the whole window.
    void resized() override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /// Sends the document and the system facts to the page (vm_supportSystem, vm_patch). From
    /// another thread the send is posted to the message thread.
    void sendPatchToPage();

    /// One round of streaming (idle render, focus, host state, parameter changes, snapshot).
    void tick();

    /// The vertical-blank driver: ticks when at least 12.67 ms passed since the last tick began.
    /// (The timer driver, timerCallback, ticks when more than 100 ms passed.)
    void onVBlank();

    /// The millisecond clock of the tick drivers and the sent-rate reading (tests replace it).
    using Clock = std::function<double()>;
    void setClock(Clock newClock) { clock = std::move(newClock); }

    /// Ticks run so far (tests).
    int getTickCount() const noexcept { return ticks; }

    /// vm_snapshot events sent per second since the previous call (0 for the first call or when
    /// no time has passed); restarts the count.
    double snapshotsSentPerSecond();

    /// How often the document went to the page (tests).
    int getPatchSendCount() const noexcept { return patchSends; }

    /// The block count of the page's last vm_ready (-1 before one).
    int getPageBlockCount() const noexcept { return pageBlockCount; }

    /// The embedded browser showing the page (tests look at what it loaded).
    Browser& getBrowser() noexcept { return browser; }

    /// Whether the editor's own top-level window is the foreground window; replaceable for tests.
    using ForegroundTest = std::function<bool(const juce::Component& editor)>;
    void setForegroundTest(ForegroundTest test) { foregroundTest = std::move(test); }

    /// Opens a checked https address outside the program; replaceable for tests. Returns whether
    /// it was handed over.
    using UrlOpener = std::function<bool(const juce::String& url)>;
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }

    /// Shows the patch save dialog (`save`) or open dialog and calls `closed` with the chosen file
    /// (an empty File when cancelled); replaceable for tests. The default replaces `fileChooser`.
    using PatchDialog = std::function<void(bool save, const juce::String& title, std::function<void(const juce::File&)> closed)>;
    void setPatchDialog(PatchDialog dialog) { patchDialog = std::move(dialog); }

    /// Loads a file dropped on the window into block `id` of stage `stage`; replaceable for tests.
    using DropLoader = std::function<void(uint32_t id, const juce::File& file, uint32_t stage)>;
    void setDropLoader(DropLoader loader) { dropLoader = std::move(loader); }

    /// The vm_snapshot payload of one snapshot, fields in the page's order.
    static juce::var flattenSnapshot(const EngineSnapshot& snapshot);

private:
    friend struct PageEventTable;

    static Browser::Options browserOptions(VeskMurlEditor& editor, Browser::ResourceProvider page);

    // ---- Page events (BridgeEvents.cpp; the sample ones in SampleEvents.cpp, the service-backed
    //      ones in ServiceEvents.cpp) ---------------------------------------------------------
    void handleHello(const juce::var& payload);
    void handleAccountSave(const juce::var& payload);
    void handleAccountClear(const juce::var& payload);
    void handlePowerMode(const juce::var& payload);
    void handleStats(const juce::var& payload);
    void handleAnalytics(const juce::var& payload);
    void handleGet(const juce::var& payload);
    void handleReady(const juce::var& payload);
    void handleSupportSmoke(const juce::var& payload);
    void handleAutomation(const juce::var& payload);
    void handleView(const juce::var& payload);
    void handleLabels(const juce::var& payload);
    void handleConnectionOrder(const juce::var& payload);
    void handleStageView(const juce::var& payload);
    void handleMacros(const juce::var& payload);
    void handleCommands(const juce::var& payload);
    void handlePickFile(const juce::var& payload);
    void handleLoadUrl(const juce::var& payload);
    void handleSamplesHello(const juce::var& payload);
    void handleRecord(const juce::var& payload);
    void handleSampleData(const juce::var& payload);
    void handleReveal(const juce::var& payload);
    void handleLearnCC(const juce::var& payload);
    void handlePatchList(const juce::var& payload);
    void handlePatchSave(const juce::var& payload);
    void handlePatchRead(const juce::var& payload);
    void handlePatchPick(const juce::var& payload);
    void handlePatchApply(const juce::var& payload);
    void handlePatchDelete(const juce::var& payload);
    void handleOpenUrl(const juce::var& payload);
    void handleShare(const juce::var& payload);
    void handleDropTarget(const juce::var& payload);

    // ---- Native events -----------------------------------------------------------------------
    void sendPatchToPageOnMessageThread();
    void sendAccount();
    void sendValues(const juce::var& keys);
    void sendSampleStatus(const nlohmann::json& status);
    /// vm_patchFile for a file the page may read ("req" only when req >= 0); nothing otherwise.
    void sendPatchFile(const juce::File& file, const juce::String& mode, int req);
    /// The processor's sample-status and learned-controller callbacks, pointing at this editor.
    void installProcessorCallbacks();
    void installSampleStatusListener();
    void removeSampleStatusListener();
    void emit(const char* name, const juce::var& payload);
    /// The steps of vm_ready that belong to the services (usage ping, diagnostics file).
    void finishReady(const juce::var& extendedPayload, const juce::String& events);

    // ---- Timer driver of the tick (EditorTick.cpp) --------------------------------------------
    void timerCallback() override;
    double nowMs() const;

    VeskMurlProcessor& processor;
    int pageBlockCount = -1;
    bool wasForeground = false;
    int snapshotsSent = 0;
    double statsTimeMs = 0.0;
    int dropToken = 0;
    juce::String pendingDropFile;
    std::unique_ptr<juce::FileChooser> fileChooser;
    Browser browser;
    juce::ThreadPool pingPool { 1 };
    int lastHostState = -1;
    double lastTickMs = 0.0;
    juce::VBlankAttachment vblank;

    int patchSends = 0;
    int ticks = 0;
    Clock clock;
    ForegroundTest foregroundTest;
    UrlOpener urlOpener;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // for calls posted from other threads
    PatchReadGrants patchReadGrants; // files the user chose in this editor's dialog or dropped on it
    PatchDialog patchDialog;
    DropLoader dropLoader;
    std::unique_ptr<ProbeChannel> probe; // only when a test asks for it (VESKMURL_PROBE_DIR)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeskMurlEditor)
};

} // namespace veskmurl::plugin
