#include "veskmurl/browser/WebBrowserComponent.h"

#include <cstdlib>

#include <dlfcn.h>

#ifndef VESKMURL_WEBVIEW_HELPER_NAME
 #error "the build names the helper executable (VESKMURL_WEBVIEW_HELPER_NAME)"
#endif

namespace veskmurl::browser
{
juce::File WebBrowserComponent::helperExecutable()
{
    // The module holding this function: the standalone executable, or the plug-in's .so inside
    // its bundle. The build places the helper beside each of them.
    Dl_info info {};
    juce::File module;
    if (::dladdr (reinterpret_cast<void*> (&WebBrowserComponent::helperExecutable), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::String name (info.dli_fname);
        if (juce::File::isAbsolutePath (name))
            module = juce::File (name);
    }
    if (module == juce::File())
        module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return module.getSiblingFile (VESKMURL_WEBVIEW_HELPER_NAME);
}

juce::File WebBrowserComponent::defaultUserDataFolder (const juce::String& applicationName)
{
    const juce::String xdg (std::getenv ("XDG_DATA_HOME"));
    const auto dataHome = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                           : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return dataHome.getChildFile (applicationName).getChildFile ("WebKit");
}
} // namespace veskmurl::browser
