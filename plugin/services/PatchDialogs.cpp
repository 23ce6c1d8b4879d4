/*
 * Both dialogs run asynchronously: the launch functions return at once and the callback comes
 * later from the chooser. The caller's slot owns the chooser and must outlive the launch call, as
 * destroying it ends the dialog.
 */
#include "PatchDialogs.h"

#include "AppFolders.h"
#include "PatchFiles.h"

namespace veskmurl::plugin {

void launchPatchSaveDialog(std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                           std::function<void(const juce::File& chosen)> onClosed)
{
    const auto suggested = patchFolder().getChildFile(sanitizeFileTitle(title) + ".veskmurl");
    slot = std::make_unique<juce::FileChooser>("Save a VeskMurl patch", suggested, "*.veskmurl", true, false, nullptr);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    slot->launchAsync(flags, [onClosed = std::move(onClosed)](const juce::FileChooser& chooser) {
        // Called on cancel too, so the caller must test for an empty File before it saves. The
        // name is passed on as chosen; patchSaveTarget settles the extension.
        onClosed(chooser.getResult());
    });
}

void launchPatchOpenDialog(std::unique_ptr<juce::FileChooser>& slot, std::function<void(const juce::File& chosen)> onChosen)
{
    slot = std::make_unique<juce::FileChooser>("Choose a VeskMurl patch", patchFolder(), "*.veskmurl;*.json", true, false, nullptr);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    slot->launchAsync(flags, [onChosen = std::move(onChosen)](const juce::FileChooser& chooser) {
        const auto chosen = chooser.getResult();
        // An empty File does not exist, so this one test covers both a cancelled dialog and a
        // typed name without a file.
        if (chosen.existsAsFile())
            onChosen(chosen);
    });
}

} // namespace veskmurl::plugin
