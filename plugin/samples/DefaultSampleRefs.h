#pragma once
// The built-in sample references that a new sample or granular block loads when it has no track.
#include <nlohmann/json.hpp>

#include <string_view>

namespace veskmurl::plugin {

/// The built-in reference of a block type ("source.sample", "source.granular"), or null for
/// every other type.
nlohmann::json defaultSampleRef(std::string_view blockType);

/// The track metadata shown for a built-in reference: {"trackName": its "name" in upper case, cut
/// to 30 characters, "user": its "username", "permalink": its "url"}.
nlohmann::json defaultTrackDisplay(const nlohmann::json& ref);

} // namespace veskmurl::plugin
