#pragma once
// The account file shared by every deliverable of one user: ~/.config/VeskMurl/account.json with
// {"handle", "key"}, the key sealed with a random per-user key kept in a file only the user can
// read. Message thread of the calling deliverable; processes share the file without a lock (the
// last save or clear wins, and a reader never sees it missing or half written).
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace veskmurl::plugin {

/// "account.json" in userConfigFolder().
juce::File accountFile();

/// The per-user sealing key file beside the account file (32 random bytes, mode 0600).
juce::File accountSealKeyFile();

/// The fixed four-character prefix of the web service's account tokens (a build setting).
juce::String accountTokenPrefix();

/// 24 to 68 bytes, the token prefix first, only ASCII letters, digits, "_" and "-".
bool isValidAccountKey(const juce::String& key);

/// {"key", "handle"} of the stored account, or an empty object when none (or a damaged one) is stored.
nlohmann::json loadAccount();

/// Stores the account (the key sealed, the handle cut to 40 bytes on a character boundary).
/// False when the key is refused or the file could not be written; the old file then stays.
bool saveAccount(const juce::String& key, const juce::String& handle);

/// Deletes the account file; a missing file is no error.
void clearAccount();

/// The name the page shows and sends at sign-in: "VeskMurl on Linux", plus " (host)" in a plug-in
/// whose host is known.
juce::String deviceName(bool standalone);

/// deviceName with the host description given (the plug-in case).
juce::String deviceNameForHost(const juce::String& hostDescription);

/// The first at most `maxBytes` bytes of `text`, cut before a character that would not fit whole.
juce::String truncateUtf8(const juce::String& text, size_t maxBytes);

} // namespace veskmurl::plugin
