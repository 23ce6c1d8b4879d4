#pragma once
// Downloads of sample previews into memory, with the rules every download follows: https only
// (plain http only to the loopback interface, and only when VESKMURL_ALLOW_LOOPBACK_HTTP is "1",
// a setting for tests with a local server), no redirects, status 200 or 206, a capped body, and a
// stop that takes effect at the next read.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace veskmurl::plugin {

/// The largest body read when the caller gives no limit.
inline constexpr int64_t kMaxDownloadBytes = int64_t { 64 } << 20;
/// How long a connection may take to open.
inline constexpr int kDownloadConnectTimeoutMs = 20000;

/// True when `address` is an https address, or an http address of 127.0.0.1 or [::1] while
/// `allowLoopbackHttp` holds. Addresses with user information, spaces or control characters are
/// refused, so what curl connects to is the host seen here.
bool isAllowedDownloadAddress(const juce::String& address, bool allowLoopbackHttp);

/// VESKMURL_ALLOW_LOOPBACK_HTTP == "1", read once per process.
bool loopbackHttpAllowed();

/// The body of `address`, or nothing when the address is refused, the connection fails or drops,
/// the status is not 200 or 206, the body is empty or longer than the cap. With `maxBytes` above 0
/// the request carries "Range: bytes=0-" + maxBytes and the cap is that range's length, maxBytes + 1
/// (the range is inclusive); otherwise the cap is kMaxDownloadBytes. When `job` is given, the
/// connection is cancelled as soon as the job is asked to exit, even in the middle of a blocking
/// read. Blocking; worker threads only.
std::optional<juce::MemoryBlock> downloadBody(const juce::String& address, int64_t maxBytes,
                                              juce::ThreadPoolJob* job = nullptr);

} // namespace veskmurl::plugin
