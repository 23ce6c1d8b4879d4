#pragma once
// Patch files in the user's patch folder: listing, naming, writing, and the rules for which files
// the page may read and delete. Message thread only (the editor's handlers and dialogs).
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <set>

namespace veskmurl::plugin {

/// Files larger than this are never read for the page (a patch is far smaller).
inline constexpr juce::int64 kMaxPatchFileBytes = 16 * 1024 * 1024;

/// Every "*.veskmurl" file directly inside `folder`, newest first, as listing items
/// {"name", "path", "modified"}; "name" is the file's "meta"."title" when that is non-empty text.
nlohmann::json listPatchFiles(const juce::File& folder);

/// A file name made from a patch title: no / \ : * ? " < > |, trimmed, no leading dots, at most 64
/// characters, "Untitled" when nothing is left.
juce::String sanitizeFileTitle(const juce::String& title);

/// Where a save into `chosen` goes: `chosen` itself when its extension is "veskmurl" (any case);
/// otherwise the same name with ".veskmurl", or the first free "name (2).veskmurl", ... when that
/// file exists already (the user was never asked about overwriting it).
juce::File patchSaveTarget(const juce::File& chosen);

/// Writes `patch` without "plugin" and with "meta"."title" = title, as sorted, two-space indented
/// UTF-8 JSON with CR LF line ends, through a temporary file. Returns the file written (see
/// patchSaveTarget) or an empty File on failure.
juce::File writePatchFile(const juce::File& file, const juce::String& title, nlohmann::json patch);

/// The file an absolute path from the page names, or an empty File for any other text.
juce::File fileFromPagePath(const juce::String& path);

/// True when `file`, with symbolic links resolved, lies inside `folder` (also resolved), at any
/// depth. The folder itself is not inside itself.
bool liesInsideFolder(const juce::File& file, const juce::File& folder);

/// Moves a file to the user's trash. An interface so tests can refuse or record.
class Trash
{
public:
    virtual ~Trash() = default;
    /// True when the file is in the trash (and so no longer at its place).
    virtual bool moveToTrash(const juce::File& file) = 0;
};

/// The freedesktop trash through GIO (writes the trash info, so file managers can restore it).
Trash& systemTrash();

/// The page's delete request: true only for an existing regular "*.veskmurl" file (any case) inside
/// `folder` after resolving links, that the trash took.
bool deletePatchFile(const juce::File& file, const juce::File& folder, Trash& trash);

/// The files one editor's user handed over explicitly (chosen in its open dialog, dropped on it);
/// besides the patch folder, only these may be read for the page.
class PatchReadGrants
{
public:
    void grant(const juce::File& file);
    bool isGranted(const juce::File& file) const;

private:
    std::set<juce::String> resolvedPaths;
};

/// A patch file read for the page (the fields of `vm_patchFile` besides "req" and "mode").
struct PatchFileText
{
    juce::String text;
    juce::String name;     // file name without extension
    juce::String fileName; // file name with extension
};

/// Reads a patch file for the page: a regular file with the extension "veskmurl" or "json" (any
/// case), at most kMaxPatchFileBytes, inside `folder` after resolving links or granted. Anything
/// else gives nothing, as a missing file does.
std::optional<PatchFileText> readPatchFileForPage(const juce::File& file, const juce::File& folder,
                                                  const PatchReadGrants& grants);

} // namespace veskmurl::plugin
