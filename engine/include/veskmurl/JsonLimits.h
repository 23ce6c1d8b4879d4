#pragma once
// Limits for JSON text that comes from outside (state blobs, patch files, page payloads). Both JSON
// libraries in use parse recursively, so a deeply nested text would exhaust the stack; every such
// text is checked here before it is parsed.
#include <cstddef>
#include <string_view>

namespace veskmurl {

/// The deepest nesting of arrays and objects accepted; real documents stay below ten levels.
inline constexpr int kMaxJsonDepth = 64;
/// The largest text accepted, in bytes; a patch with every pool full is a few megabytes.
inline constexpr std::size_t kMaxJsonBytes = std::size_t { 64 } << 20;

/// True when `text` is at most `maxBytes` long and no array or object in it is nested deeper than
/// `maxDepth`. Brackets inside strings do not count. It checks nothing else about the text (the
/// parser still does). Linear time, no allocation, any thread.
inline bool jsonWithinLimits(std::string_view text, int maxDepth = kMaxJsonDepth,
                             std::size_t maxBytes = kMaxJsonBytes) noexcept
{
    if (text.size() > maxBytes)
        return false;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

} // namespace veskmurl
