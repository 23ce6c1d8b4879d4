/*
 * Finds a compiled-in file by name and returns a copy of its bytes. The request path is cut down
 * to a file name, that name is searched for in BinaryData's list of original names, and the same
 * name then decides the MIME type.
 */
#include "ResourceProvider.h"

#include "BinaryData.h"

#include <cstring>

namespace veskmurl::plugin
{
juce::String mimeTypeForFileName (const juce::String& fileName)
{
    // First match wins, in this order.
    static constexpr std::pair<const char*, const char*> kTypes[] = {
        { ".html", "text/html" },   { ".js", "text/javascript" }, { ".css", "text/css" },
        { ".json", "application/json" }, { ".png", "image/png" }, { ".woff2", "font/woff2" },
        { ".wasm", "application/wasm" },
    };
    for (const auto& [ending, type] : kTypes)
        if (fileName.endsWithIgnoreCase (ending))
            return type;
    return "application/octet-stream";
}

std::optional<veskmurl::browser::Resource> getResource (const juce::String& path)
{
    // "/ui/app.js?v=2" gives "app.js"; a path without a slash is taken whole.
    auto name = path.fromLastOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
    if (name.isEmpty())
        name = "index.html";

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (name != BinaryData::originalFilenames[i])
            continue;
        int size = 0;
        // The two name lists run in parallel, so the index found in one picks the lookup name in
        // the other.
        const auto* bytes = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (bytes == nullptr)
            return std::nullopt;
        veskmurl::browser::Resource resource;
        resource.data.resize (static_cast<std::size_t> (size));
        if (size > 0)
            std::memcpy (resource.data.data(), bytes, static_cast<std::size_t> (size));
        resource.mimeType = mimeTypeForFileName (name);
        return resource;
    }
    return std::nullopt;
}
} // namespace veskmurl::plugin
