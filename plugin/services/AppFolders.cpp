#include "AppFolders.h"

namespace veskmurl::plugin {
namespace {

juce::File childFolderCreated(const juce::File& parent, const char* name)
{
    auto folder = parent.getChildFile(name);
    folder.createDirectory(); // a failure shows later as a failed read or write
    return folder;
}

} // namespace

juce::File appFolder()
{
    return childFolderCreated(juce::File::getSpecialLocation(juce::File::userMusicDirectory), "VeskMurl");
}

juce::File patchFolder()
{
    return childFolderCreated(appFolder(), "Patches");
}

juce::File userConfigFolder()
{
    return childFolderCreated(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory), "VeskMurl");
}

} // namespace veskmurl::plugin
