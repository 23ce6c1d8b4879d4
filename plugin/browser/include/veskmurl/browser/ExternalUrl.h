#pragma once
// Opening a web address that a page asked for, outside the program, in the user's browser.

#include <juce_core/juce_core.h>

namespace veskmurl::browser
{
// The longest address handed to the system's browser.
constexpr int kMaxExternalUrlLength = 4096;

// True for an absolute "https://" address with a host, without user information, white space or
// control characters, of at most kMaxExternalUrlLength characters.
bool isSafeExternalUrl (const juce::String& url);

// Starts xdg-open with the address as its one argument (no shell in between) and does not wait
// for it. False when the address is not safe or xdg-open could not be started.
bool openExternalUrl (const juce::String& url);
} // namespace veskmurl::browser
