#include "AccountStore.h"

#include "AppFolders.h"
#include "KeySealing.h"
#include "veskmurl/JsonLimits.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// VESKMURL_ACCOUNT_TOKEN_PREFIX comes from the build (plugin/CMakeLists.txt).

namespace veskmurl::plugin {
namespace {

constexpr size_t kMinKeyBytes = 24;
constexpr size_t kMaxKeyBytes = 68;
constexpr size_t kMaxHandleBytes = 40;
// A real account file is well under a hundred bytes; anything far larger is not ours.
constexpr juce::int64 kMaxAccountFileBytes = 64 * 1024;

bool isKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Reads through one open descriptor until its end: a save that renames a new file into place
// meanwhile cannot mix the old file's content with the new one's length.
nlohmann::json parseAccountFile(const juce::File& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return nullptr;
    }
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0 && static_cast<juce::int64>(text.size()) <= kMaxAccountFileBytes)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0 || static_cast<juce::int64>(text.size()) > kMaxAccountFileBytes || !jsonWithinLimits(text))
        return nullptr;
    return nlohmann::json::parse(text, nullptr, false);
}

// The text at `name`, empty when missing; nothing when it is there with another type.
std::optional<std::string> textField(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::string();
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Writes `text` to a new file with a unique name beside `target` (mode 0600), then renames it over
// `target` in one step: readers see the old file or the new one, never none, and two processes
// saving at once never write into the same temporary file.
bool replaceFilePrivately(const juce::File& target, const std::string& text)
{
    std::string pattern = (target.getFullPathName() + ".tmp-XXXXXX").toStdString();
    const int fd = ::mkstemp(pattern.data()); // mode 0600
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < text.size())
    {
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const bool complete = written == text.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || std::rename(pattern.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
}

} // namespace

juce::File accountFile()
{
    return userConfigFolder().getChildFile("account.json");
}

juce::File accountSealKeyFile()
{
    return userConfigFolder().getChildFile("account.key");
}

juce::String accountTokenPrefix()
{
    return VESKMURL_ACCOUNT_TOKEN_PREFIX;
}

bool isValidAccountKey(const juce::String& key)
{
    const std::string bytes = key.toStdString();
    if (bytes.size() < kMinKeyBytes || bytes.size() > kMaxKeyBytes)
        return false;
    if (bytes.compare(0, 4, accountTokenPrefix().toStdString()) != 0)
        return false;
    for (const char c : bytes)
        if (!isKeyCharacter(c))
            return false;
    return true;
}

nlohmann::json loadAccount()
{
    const auto record = parseAccountFile(accountFile());
    if (!record.is_object())
        return nlohmann::json::object();
    const auto stored = textField(record, "key");
    const auto handle = textField(record, "handle");
    if (!stored || !handle)
        return nlohmann::json::object();

    // A key in the clear (older files may hold one) is used as it is; the next save seals it.
    auto key = juce::String::fromUTF8(stored->c_str());
    if (!isValidAccountKey(key))
        key = unsealText(*stored, accountSealKeyFile()).value_or(juce::String());
    if (!isValidAccountKey(key))
        return nlohmann::json::object();
    return { { "handle", *handle }, { "key", key.toStdString() } };
}

bool saveAccount(const juce::String& key, const juce::String& handle)
{
    if (!isValidAccountKey(key))
        return false;
    const auto file = accountFile();
    if (!file.getParentDirectory().createDirectory())
        return false;
    const auto sealed = sealText(key, accountSealKeyFile());
    if (!sealed)
        return false;
    const nlohmann::json record = { { "handle", truncateUtf8(handle, kMaxHandleBytes).toStdString() },
                                    { "key", *sealed } };
    return replaceFilePrivately(file, record.dump());
}

void clearAccount()
{
    accountFile().deleteFile();
}

juce::String deviceNameForHost(const juce::String& hostDescription)
{
    const bool known = hostDescription.isNotEmpty() && hostDescription != "Unknown";
    return juce::String("VeskMurl on Linux") + (known ? " (" + hostDescription + ")" : juce::String());
}

juce::String deviceName(bool standalone)
{
    if (standalone)
        return deviceNameForHost({});
    return deviceNameForHost(juce::PluginHostType().getHostDescription());
}

juce::String truncateUtf8(const juce::String& text, size_t maxBytes)
{
    const std::string bytes = text.toStdString();
    if (bytes.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so the character at the cut is left out whole.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(cut));
}

} // namespace veskmurl::plugin
