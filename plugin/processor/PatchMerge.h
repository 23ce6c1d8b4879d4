#pragma once
// The merge of an opened or inserted patch into the processor's document (the incoming patch has
// already passed sanitizePatch). A free function without side effects.
#include <nlohmann/json.hpp>

namespace veskmurl::plugin {

using Json = nlohmann::json;

/// The document with `incoming` opened into it (open = true: its blocks, refs, tempo, view, labels,
/// connection order and macros replace the document's) or inserted (open = false: its blocks,
/// labels and macros are appended, refs the document lacks are added).
Json mergePatch(const Json& document, const Json& incoming, bool open);

} // namespace veskmurl::plugin
