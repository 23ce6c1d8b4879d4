#include "PatchFiles.h"

#include "veskmurl/JsonLimits.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace veskmurl::plugin {
namespace {

constexpr const char* kPatchExtension = "veskmurl";
constexpr int kMaxTitleCharacters = 64;
// Past this many "name (n)" siblings something is wrong with the folder; the save then fails.
constexpr int kMaxNumberedSiblings = 9999;

// The path with every symbolic link followed, or empty text when it does not exist.
juce::String resolvedPath(const juce::File& file)
{
    if (file == juce::File())
        return {};
    char buffer[PATH_MAX];
    if (::realpath(file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8(buffer);
}

// Only regular files are ever read: a pipe or a device with a patch's name would block the reader.
bool isRegularFile(const juce::String& resolved)
{
    struct stat info {};
    return ::stat(resolved.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

// At most maxBytes of the file, or nothing when it is larger or cannot be read.
std::optional<juce::MemoryBlock> readAtMost(const juce::File& file, juce::int64 maxBytes)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen() || in.getTotalLength() > maxBytes)
        return std::nullopt;
    juce::MemoryBlock data;
    // One byte past the limit tells a file that grew since the size was read.
    in.readIntoMemoryBlock(data, maxBytes + 1);
    if (static_cast<juce::int64>(data.getSize()) > maxBytes)
        return std::nullopt;
    return data;
}

juce::String textOf(const juce::MemoryBlock& data)
{
    return juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
}

// "meta"."title" when the file is a JSON object with a non-empty text title.
juce::String titleOf(const juce::File& file)
{
    const auto data = readAtMost(file, kMaxPatchFileBytes);
    if (!data)
        return {};
    const std::string text = textOf(*data).toStdString();
    if (!jsonWithinLimits(text))
        return {};
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return {};
    const auto meta = json.find("meta");
    if (meta == json.end() || !meta->is_object())
        return {};
    const auto title = meta->find("title");
    if (title == meta->end() || !title->is_string())
        return {};
    return juce::String::fromUTF8(title->get_ref<const std::string&>().c_str());
}

bool isPatchFileName(const juce::File& file)
{
    return file.hasFileExtension(kPatchExtension);
}

} // namespace

nlohmann::json listPatchFiles(const juce::File& folder)
{
    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        // Only what the page could open from the folder: links that lead outside it are not listed.
        if (isPatchFileName(file) && liesInsideFolder(file, folder) && isRegularFile(resolvedPath(file)))
            files.push_back(file);
    }
    std::vector<std::pair<juce::int64, juce::File>> byTime;
    for (const auto& file : files)
        byTime.emplace_back(file.getLastModificationTime().toMilliseconds(), file);
    std::stable_sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    auto items = nlohmann::json::array();
    for (const auto& [modified, file] : byTime)
    {
        auto name = titleOf(file);
        if (name.isEmpty())
            name = file.getFileNameWithoutExtension();
        items.push_back({ { "name", name.toStdString() },
                          { "path", file.getFullPathName().toStdString() },
                          { "modified", modified } });
    }
    return items;
}

juce::String sanitizeFileTitle(const juce::String& title)
{
    auto name = title.removeCharacters("/\\:*?\"<>|").trim();
    while (name.startsWithChar('.'))
        name = name.substring(1);
    name = name.substring(0, kMaxTitleCharacters).trim();
    return name.isEmpty() ? juce::String("Untitled") : name;
}

juce::File patchSaveTarget(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    if (isPatchFileName(chosen))
        return chosen;
    const auto target = chosen.withFileExtension(kPatchExtension);
    if (!target.exists())
        return target;
    const auto stem = target.getFileNameWithoutExtension();
    for (int n = 2; n <= kMaxNumberedSiblings; ++n)
    {
        const auto sibling = target.getSiblingFile(stem + " (" + juce::String(n) + ")." + kPatchExtension);
        if (!sibling.exists())
            return sibling;
    }
    return {};
}

juce::File writePatchFile(const juce::File& file, const juce::String& title, nlohmann::json patch)
{
    if (!patch.is_object())
        return {};
    patch.erase("plugin");
    if (!patch["meta"].is_object())
        patch["meta"] = nlohmann::json::object();
    patch["meta"]["title"] = title.toStdString();

    const auto target = patchSaveTarget(file);
    if (target == juce::File())
        return {};
    // Sorted keys come from the JSON library's objects; strings that are not valid UTF-8 are
    // written with replacement characters rather than failing the save.
    const std::string text = patch.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // Written in full beside the target, then moved over it: a half-written patch never remains.
    if (!target.replaceWithText(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), false, false, "\r\n"))
        return {};
    return target;
}

bool liesInsideFolder(const juce::File& file, const juce::File& folder)
{
    const auto resolvedFile = resolvedPath(file);
    const auto resolvedFolder = resolvedPath(folder);
    if (resolvedFile.isEmpty() || resolvedFolder.isEmpty())
        return false;
    const auto prefix = resolvedFolder.endsWithChar('/') ? resolvedFolder : resolvedFolder + "/";
    return resolvedFile.startsWith(prefix) && resolvedFile.length() > prefix.length();
}

juce::File fileFromPagePath(const juce::String& path)
{
    // Only absolute paths name a file; anything else would be taken relative to the working folder.
    if (!path.startsWithChar('/'))
        return {};
    return juce::File(path);
}

bool deletePatchFile(const juce::File& file, const juce::File& folder, Trash& trash)
{
    // Everything is decided on the file the path finally leads to, which is also what is trashed.
    const auto resolved = resolvedPath(file);
    if (resolved.isEmpty())
        return false;
    const juce::File target(resolved);
    if (!isRegularFile(resolved) || !isPatchFileName(target) || !liesInsideFolder(target, folder))
        return false;
    return trash.moveToTrash(target);
}

void PatchReadGrants::grant(const juce::File& file)
{
    const auto resolved = resolvedPath(file);
    if (resolved.isNotEmpty())
        resolvedPaths.insert(resolved);
}

bool PatchReadGrants::isGranted(const juce::File& file) const
{
    const auto resolved = resolvedPath(file);
    return resolved.isNotEmpty() && resolvedPaths.count(resolved) > 0;
}

std::optional<PatchFileText> readPatchFileForPage(const juce::File& file, const juce::File& folder,
                                                  const PatchReadGrants& grants)
{
    const auto resolved = resolvedPath(file);
    if (resolved.isEmpty())
        return std::nullopt;
    const juce::File target(resolved);
    if (!isRegularFile(resolved) || !target.hasFileExtension("veskmurl;json"))
        return std::nullopt;
    if (!liesInsideFolder(target, folder) && !grants.isGranted(target))
        return std::nullopt;
    const auto data = readAtMost(target, kMaxPatchFileBytes);
    if (!data)
        return std::nullopt;
    return PatchFileText { textOf(*data), file.getFileNameWithoutExtension(), file.getFileName() };
}

} // namespace veskmurl::plugin
