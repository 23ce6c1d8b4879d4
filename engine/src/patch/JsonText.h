#pragma once
// Texts the loader forms from JSON values for its errors and keys.
#include <string>

#include <nlohmann/json.hpp>

namespace veskmurl::patch {

/// Compact JSON text of a value (a text inside double quotes); invalid UTF-8 is replaced rather
/// than thrown on, since the text only ever ends up in a message.
inline std::string compactJson(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// A block key as the loader files it: the text itself, or the compact JSON of a non-text "id"
/// (documents that skipped the sanitiser).
inline std::string keyText(const nlohmann::json& id)
{
    return id.is_string() ? id.get<std::string>() : compactJson(id);
}

} // namespace veskmurl::patch
