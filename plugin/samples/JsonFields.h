#pragma once
// Reading single fields of JSON objects that come from outside, without ever throwing.
#include <nlohmann/json.hpp>

#include <string>

namespace veskmurl::plugin {

/// object[key] when `object` is an object holding a string there, else the empty string.
inline std::string stringField(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string {};
}

/// True when `object` is an object holding a value of `key` that passes `test`.
template <typename Test>
bool fieldIs(const nlohmann::json& object, const char* key, Test test)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && test(*it);
}

} // namespace veskmurl::plugin
