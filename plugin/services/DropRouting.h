#pragma once
// Files dragged onto the editor window: a patch file opens, one audio file waits for the page to
// name the block it goes to. The editor keeps the token and the waiting file; these functions
// decide. Message thread only.
#include <juce_core/juce_core.h>

namespace veskmurl::plugin {

/// True when `path` has one of the extensions the editor takes (audio files and ".veskmurl").
bool isDroppableFile(const juce::String& path);

/// True when at least one path is droppable (the editor's isInterestedInFileDrag).
bool isInterestedInDroppedFiles(const juce::StringArray& paths);

/// What one drop asks for.
struct DropDecision
{
    enum class Kind
    {
        nothing,       // no file the editor takes
        openPatch,     // send `patchFile` to the page as a chosen file
        askForTarget,  // send `vm_dropAt` with `token`; `pendingFile` now waits
    };
    Kind kind = Kind::nothing;
    juce::File patchFile;
    int token = 0;
};

/// Routes one drop: the first ".veskmurl" path wins over everything; otherwise the first
/// droppable path becomes `pendingDropFile` and `dropToken` is incremented.
DropDecision routeDroppedFiles(const juce::StringArray& paths, int& dropToken, juce::String& pendingDropFile);

/// The page's answer to a drop: the waiting file when `token` is the latest one (it is then no
/// longer waiting), else an empty File (a stale answer changes nothing).
juce::File takeDroppedFile(int token, int dropToken, juce::String& pendingDropFile);

} // namespace veskmurl::plugin
