#pragma once
// The whole protocol between the page and the native side in one place: every event name in both
// directions, and for each page event the editor handler that takes it, in registration order.
// Every payload is one JSON object. Handlers live in BridgeEvents.cpp, except the service-backed
// ones (account, usage statistics, patch folder, drops, support smoke) in ServiceEvents.cpp.
#include <juce_core/juce_core.h>

#include <array>

namespace veskmurl::plugin {

class VeskMurlEditor;

struct PageEvent
{
    const char* name;
    void (VeskMurlEditor::*handler)(const juce::var& payload);
};

/// Page -> native: the 32 events with a native listener, in the order they are registered.
/// (The page's vm_nativeApple and vm_nativePasskey have none: the native side never offers them.)
struct PageEventTable
{
    static const std::array<PageEvent, 32> events;
};

/// Native -> page: the 15 events the native side sends.
namespace toPage {
inline constexpr const char* kSupportSystem = "vm_supportSystem"; // sendPatchToPage, before vm_patch
inline constexpr const char* kPatch = "vm_patch";                 // sendPatchToPage
inline constexpr const char* kAccount = "vm_account";             // sendAccount, on vm_hello
inline constexpr const char* kValues = "vm_values";               // answer to vm_get
inline constexpr const char* kSampleInfo = "vm_sampleInfo";       // sample status reports
inline constexpr const char* kCcLearned = "vm_ccLearned";         // MIDI learn completed
inline constexpr const char* kKeysLost = "vm_keysLost";           // tick: the window lost the foreground
inline constexpr const char* kHostState = "vm_hostState";         // tick: power mode or transport changed
inline constexpr const char* kParamValues = "vm_paramValues";     // tick: queued parameter changes
inline constexpr const char* kSnapshot = "vm_snapshot";           // tick: a new snapshot
inline constexpr const char* kDropAt = "vm_dropAt";               // audio files dropped on the editor
inline constexpr const char* kPatchList = "vm_patchList";         // answer to vm_patchList
inline constexpr const char* kPatchSaved = "vm_patchSaved";       // answer to vm_patchSave
inline constexpr const char* kPatchFile = "vm_patchFile";         // answer to vm_patchRead, chosen or dropped file
inline constexpr const char* kPatchDeleted = "vm_patchDeleted";   // answer to vm_patchDelete
} // namespace toPage

} // namespace veskmurl::plugin
