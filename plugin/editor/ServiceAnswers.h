#pragma once
// The payloads of the editor's service events, built from the services: what the page is sent for
// the patch folder, the account and the usage switch. The editor's handlers read the page's fields,
// call these and send the result. Message thread.
#include "services/PatchFiles.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace veskmurl::plugin {

/// `vm_patchList`: {"items": the patch folder's listing, "req"}.
juce::var patchListAnswer(int req);

/// `vm_patchSaved` after the save dialog closed with `chosen` (empty when cancelled): writes the
/// document text as a patch file with `title` and answers {"ok", "path", "cancelled", "req"}.
juce::var patchSavedAnswer(const juce::File& chosen, const juce::String& title, const juce::String& patchText, int req);

/// `vm_patchFile` for a file the page may read ("req" only when req >= 0), or nothing.
std::optional<juce::var> patchFileEvent(const juce::File& file, const juce::String& mode, int req,
                                        const PatchReadGrants& grants);

/// `vm_patchDeleted` for the page's delete request of `path`: {"ok", "req"}.
juce::var patchDeletedAnswer(const juce::String& path, int req, Trash& trash);

/// `vm_account`: the stored account's "key" and "handle" (when one is stored), "name", "browser".
juce::var accountEvent(bool standalone);

/// `vm_values` for the asked `keys` (only "usageStats" is known); logs "values: " and the items.
juce::var usageValuesAnswer(const juce::var& keys);

} // namespace veskmurl::plugin
