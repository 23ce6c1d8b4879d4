#pragma once
// The editor's resource provider: answers every request of the embedded browser from the page
// files compiled into the program (BinaryData), by the last segment of the request path.

#include "veskmurl/browser/WebBrowserComponent.h"

#include <optional>

namespace veskmurl::plugin
{
// The resource whose file name is the path's last segment (without any query; an empty name is
// "index.html"), with the MIME type of its ending; none for a name not compiled in (names are
// compared exactly, endings without regard to case). Copies the bytes; any thread.
std::optional<veskmurl::browser::Resource> getResource (const juce::String& path);

// The MIME type that getResource gives a file name.
juce::String mimeTypeForFileName (const juce::String& fileName);
} // namespace veskmurl::plugin
