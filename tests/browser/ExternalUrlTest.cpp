// Which addresses a page may have opened in the user's browser.

#include "veskmurl/browser/ExternalUrl.h"

#include <gtest/gtest.h>

namespace veskmurl::browser
{
namespace
{
TEST (ExternalUrl, OnlyPlainHttpsAddressesWithAHostAreOpened)
{
    const std::pair<juce::String, bool> cases[] = {
        { "https://example.org", true },
        { "https://example.org/path?q=1#top", true },
        { "https://example.org:8443/x", true },
        { "https://[::1]/x", true },
        { "http://example.org", false },
        { "HTTPS://example.org", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https:///path", false },
        { "https://:443/", false },
        { "https://user:pw@example.org/", false },
        { "https://example.org/a b", false },
        { "https://example.org/\n--flag", false },
        { "https://example.org/\t", false },
        { "https://example.org/" + juce::String::repeatedString ("a", 4096 - 20), true },
        { "https://example.org/" + juce::String::repeatedString ("a", 4096), false },
        { "", false },
    };
    for (const auto& [url, safe] : cases)
        EXPECT_EQ (isSafeExternalUrl (url), safe) << url.substring (0, 80);
    // The refusal comes back as false, and the test needs no real browser.
    EXPECT_FALSE (openExternalUrl ("http://example.org"));
}
} // namespace
} // namespace veskmurl::browser
