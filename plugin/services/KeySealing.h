#pragma once
// Protection of a short secret for the current user, in place of an operating-system vault: a
// random 32-byte key in a file only the user can read (mode 0600, made on first use) and
// authenticated encryption (crypto_secretbox). The sealed form is base64 of nonce and ciphertext.
#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace veskmurl::plugin {

/// The sealed form of `secret`, or nothing when the key file cannot be made or read.
std::optional<std::string> sealText(const juce::String& secret, const juce::File& keyFile);

/// The secret back, or nothing when `sealed` is not a form sealed with this key (or no key exists).
std::optional<juce::String> unsealText(const std::string& sealed, const juce::File& keyFile);

} // namespace veskmurl::plugin
