#include "ResolveSampleFile.h"

#include "JsonFields.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace veskmurl::plugin {
namespace {

namespace fs = std::filesystem;

// A bounded depth-first search, in name order, for a regular file called `name`.
class NameSearch
{
public:
    explicit NameSearch(std::string nameToFind) : name(std::move(nameToFind)) {}

    std::optional<fs::path> find(const fs::path& folder)
    {
        entries = 0;
        visited.clear();
        return search(folder, 1);
    }

private:
    std::optional<fs::path> search(const fs::path& folder, int depth)
    {
        if (!markVisited(folder))
            return std::nullopt;
        std::error_code error;
        std::vector<fs::directory_entry> children;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
        {
            if (++entries > kResolveMaxEntries)
                break;
            children.push_back(*it);
        }
        std::sort(children.begin(), children.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        for (const auto& child : children)
        {
            std::error_code statusError;
            const auto status = fs::status(child.path(), statusError); // follows links
            if (statusError)
                continue;
            if (fs::is_regular_file(status) && child.path().filename() == name)
                return child.path();
        }
        if (depth >= kResolveMaxDepth)
            return std::nullopt;
        for (const auto& child : children)
        {
            std::error_code statusError;
            if (fs::is_directory(fs::status(child.path(), statusError)) && !statusError)
                if (auto found = search(child.path(), depth + 1))
                    return found;
        }
        return std::nullopt;
    }

    // A folder reached again (through a link, or a link cycle) is not searched again.
    bool markVisited(const fs::path& folder)
    {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0)
            return false;
        return visited.emplace(info.st_dev, info.st_ino).second;
    }

    std::string name;
    int entries = 0;
    std::set<std::pair<dev_t, ino_t>> visited;
};

} // namespace

juce::File resolveSampleFile(const nlohmann::json& ref)
{
    const auto path = stringField(ref, "path");
    // Only absolute paths name a file; a relative one would depend on the working folder.
    const bool absolute = juce::File::isAbsolutePath(path);
    if (absolute && juce::File(path).existsAsFile())
        return juce::File(path);

    const auto name = stringField(ref, "name");
    // A name is one file name: anything with a folder part would reach outside the folders below.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || !absolute)
        return {};

    const auto oldFolder = juce::File(path).getParentDirectory();
    NameSearch search(name);
    for (const auto& folder : { oldFolder, oldFolder.getParentDirectory() })
    {
        if (!folder.isDirectory())
            continue;
        const auto direct = folder.getChildFile(juce::String(name));
        if (direct.existsAsFile())
            return direct;
        if (const auto found = search.find(folder.getFullPathName().toStdString()))
            return juce::File(juce::String(found->string()));
    }
    return {};
}

} // namespace veskmurl::plugin
