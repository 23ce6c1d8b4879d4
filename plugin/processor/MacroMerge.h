#pragma once
// The page's stage contents ("macros") merged over the document's: the page does not send the
// sample references of stage blocks, so each block keeps those of the block with its key in the
// same stage of the old contents.
#include "PatchMerge.h"

#include <string>
#include <vector>

namespace veskmurl::plugin {

/// A copy of `incoming` (an empty array when it is not one) whose blocks carry the "track",
/// "trackName", "user" and "permalink" params of the same block in `old`.
Json mergeMacros(const Json& old, const Json& incoming);

/// Drops from `macros` (in place) what a saved patch could not hold: macros that are not objects
/// or have no text "block", and stage blocks that are not objects or lack a text "id" or "type".
/// Returns one line per dropped element, for the log.
std::vector<std::string> dropMalformedMacros(Json& macros);

} // namespace veskmurl::plugin
