/*
 * Decides by file extension alone what a drop onto the editor does. An audio file waits in the
 * caller's pendingDropFile under a new token until the page answers with that token.
 */
#include "DropRouting.h"

namespace veskmurl::plugin {
namespace {

constexpr const char* kDroppableExtensions = "wav;aif;aiff;flac;ogg;mp3;m4a;caf;aac;veskmurl";

bool isPatchPath(const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath(path).hasFileExtension("veskmurl");
}

} // namespace

bool isDroppableFile(const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath(path).hasFileExtension(kDroppableExtensions);
}

bool isInterestedInDroppedFiles(const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (isDroppableFile(path))
            return true;
    return false;
}

// Looks for a patch in a full pass first, so its position in the drop doesn't matter. Opening a
// patch leaves the token and an earlier waiting file untouched. With dropToken 4, dropping
// "a.txt", "b.wav" and "c.mp3" makes "b.wav" wait under token 5.
DropDecision routeDroppedFiles(const juce::StringArray& paths, int& dropToken, juce::String& pendingDropFile)
{
    DropDecision decision;
    for (const auto& path : paths)
    {
        if (isPatchPath(path))
        {
            decision.kind = DropDecision::Kind::openPatch;
            decision.patchFile = juce::File::createFileWithoutCheckingPath(path);
            return decision; // the other dropped files are ignored
        }
    }
    for (const auto& path : paths)
    {
        if (isDroppableFile(path))
        {
            pendingDropFile = path; // one file at a time: the rest of this drop is ignored
            decision.kind = DropDecision::Kind::askForTarget;
            decision.token = ++dropToken;
            return decision;
        }
    }
    return decision;
}

juce::File takeDroppedFile(int token, int dropToken, juce::String& pendingDropFile)
{
    if (token != dropToken || pendingDropFile.isEmpty())
        return {};
    const auto file = juce::File::createFileWithoutCheckingPath(pendingDropFile);
    // Clearing the path lets a token claim its file once; a repeated answer gets an empty File.
    pendingDropFile.clear();
    return file;
}

} // namespace veskmurl::plugin
