#pragma once
// The save and open dialogs of the patch folder. One dialog at a time: launching one replaces (and
// so destroys) the previous one, whose result then never arrives. Message thread.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veskmurl::plugin {

/// "Save a VeskMurl patch", suggesting patchFolder() / sanitizeFileTitle(title) + ".veskmurl";
/// `onClosed` gets the chosen file, or an empty File when the dialog was cancelled.
void launchPatchSaveDialog(std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                           std::function<void(const juce::File& chosen)> onClosed);

/// "Choose a VeskMurl patch" in patchFolder(); `onChosen` runs only for a chosen existing file.
void launchPatchOpenDialog(std::unique_ptr<juce::FileChooser>& slot, std::function<void(const juce::File& chosen)> onChosen);

} // namespace veskmurl::plugin
