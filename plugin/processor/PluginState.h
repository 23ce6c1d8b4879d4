#pragma once
// The host state blob: the patch document as compact JSON text with one more top-level key,
// "plugin", holding the eight parameter values and the power mode.
#include "PatchMerge.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace veskmurl::plugin {

constexpr int kMurlParameterCount = 8;

/// The document's blob: compact UTF-8 JSON, no header and no terminating zero. Each parameter is
/// its float value widened to a double; a power mode of 2 is saved as 2, any other mode as 1.
/// Invalid UTF-8 in the document's strings is written as U+FFFD instead of failing.
std::string writePluginState(const Json& document, const std::array<float, kMurlParameterCount>& murl,
                             int powerMode);

/// What a blob restores.
struct RestoredState
{
    Json document;                                              // sanitised, "plugin" removed
    bool hasPlugin = false;                                     // false: parameters and mode stay as they are
    std::array<std::optional<float>, kMurlParameterCount> murl; // a value per slot the blob sets
    int powerMode = 1;                                          // 1 or 2
};

/// Parses a blob (strict JSON, no comments) and sanitises it; nothing when it is not JSON or not
/// a JSON object.
std::optional<RestoredState> readPluginState(const void* data, std::size_t size);

} // namespace veskmurl::plugin
