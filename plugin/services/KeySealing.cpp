/*
 * Sealing and unsealing both read the key file afresh on each call and wipe the local key once the
 * cipher has run, so no key is cached between calls. sealText makes the key file when no usable
 * one is there; unsealText does not, since a new key could not open an older text. Failures come
 * back as an empty optional without a reason, whether the library, the file, the base64 or the
 * authentication failed.
 */
#include "KeySealing.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace veskmurl::plugin {
namespace {

using SealKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool sodiumReady()
{
    // sodium_init returns 1 when the library was initialised before, so only a negative result is
    // a failure. The static keeps the first outcome for the whole process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<SealKey> readKey(const juce::File& keyFile)
{
    const int fd = ::open(keyFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    SealKey key {};
    unsigned char extra = 0;
    // The second read must find the end of the file: 31 bytes fail the first test, 33 bytes fail
    // the second, and only exactly 32 pass both.
    const bool exact = ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
    ::close(fd);
    if (!exact)
    {
        sodium_memzero(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

// Makes a new key file: written in full under a unique name (mode 0600), then linked into place, so
// a process that reads the key never sees half of one. When two processes race, the first link
// wins and both use its key. A damaged key file (not 32 bytes) is replaced.
std::optional<SealKey> createKey(const juce::File& keyFile)
{
    SealKey key {};
    randombytes_buf(key.data(), key.size());
    std::string temp = (keyFile.getFullPathName() + ".tmp-XXXXXX").toStdString();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::nullopt;
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key.data(), key.size());
    const auto target = keyFile.getFullPathName().toStdString();
    // EEXIST alone is not enough to replace the file: if readKey accepts what is there, another
    // process won and its key stays. Only an unusable file is renamed over.
    if (written && ::link(temp.c_str(), target.c_str()) != 0 && errno == EEXIST && !readKey(keyFile))
        std::rename(temp.c_str(), target.c_str());
    ::unlink(temp.c_str());
    // Read back from the file rather than returned from memory, so the loser of a race gets the
    // winner's key and not its own discarded bytes.
    return readKey(keyFile);
}

std::string toBase64(const std::vector<unsigned char>& bytes)
{
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the encoder's terminating zero
    return text;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text)
{
    std::vector<unsigned char> bytes(text.size());
    size_t length = 0;
    // No characters are skipped and no end pointer is taken, so a space, a line break or trailing
    // text makes the whole input fail.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

} // namespace

std::optional<std::string> sealText(const juce::String& secret, const juce::File& keyFile)
{
    if (!sodiumReady())
        return std::nullopt;
    auto key = readKey(keyFile);
    if (!key)
        key = createKey(keyFile);
    if (!key)
        return std::nullopt;
    const std::string plain = secret.toStdString();
    // Layout: 24 bytes of nonce, 16 of authentication tag, then the ciphertext. A 3-byte secret
    // gives 43 bytes, which is 60 base64 characters.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    // A new random nonce for each call; using one twice with the same key would expose how the two
    // secrets relate.
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), sealed.data(),
                          key->data());
    sodium_memzero(key->data(), key->size());
    return toBase64(sealed);
}

std::optional<juce::String> unsealText(const std::string& sealed, const juce::File& keyFile)
{
    if (!sodiumReady())
        return std::nullopt;
    const auto bytes = fromBase64(sealed);
    // Guards the unsigned subtraction below: 39 bytes would wrap to a huge size. Exactly 40 is
    // valid and means an empty secret.
    if (!bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    auto key = readKey(keyFile);
    if (!key)
        return std::nullopt;
    std::vector<unsigned char> plain(bytes->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    const bool opened = crypto_secretbox_open_easy(plain.data(), bytes->data() + crypto_secretbox_NONCEBYTES,
                                                   bytes->size() - crypto_secretbox_NONCEBYTES, bytes->data(),
                                                   key->data())
                        == 0;
    sodium_memzero(key->data(), key->size());
    if (!opened)
        return std::nullopt;
    return juce::String::fromUTF8(reinterpret_cast<const char*>(plain.data()), static_cast<int>(plain.size()));
}

} // namespace veskmurl::plugin
