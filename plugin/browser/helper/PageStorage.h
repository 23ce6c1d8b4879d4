#pragma once
// The page's localStorage kept in one JSON file ({"key": "value", ...}) that views in several
// processes share. The page works on its own copy, read when its document starts, and writes
// every change through at once; each change is applied to the file's current content under an
// exclusive lock and the file is replaced atomically, so no process loses another's change and
// no reader ever sees half a file.

#include <string>

#include <nlohmann/json.hpp>

namespace veskmurl::browser::helper
{
class PageStorage
{
public:
    explicit PageStorage (std::string filePath);

    // The stored items as a JSON object text ("{}" when the file is missing or unreadable).
    std::string read() const;

    // Applies one change from the page: {"op": "set", "key", "value"}, {"op": "remove", "key"} or
    // {"op": "clear"}. False with error set when it could not be stored.
    bool apply (const nlohmann::json& change, std::string& error) const;

    // The document-start script that installs the page's localStorage over these items.
    std::string installScript() const;

    // The name of the script message handler the installed storage posts its changes to.
    static constexpr const char* kMessageHandler = "sharedStorage";

private:
    nlohmann::json load() const;

    std::string path;
};
} // namespace veskmurl::browser::helper
