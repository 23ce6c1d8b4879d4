/*
 * Keeps a page's localStorage in a JSON file of text items and builds the script that puts a
 * replacement localStorage into the page. The script starts from the stored items, answers reads
 * from its own copy and posts each change as a message in the form that apply takes. No items are
 * cached here: apply reloads the file, alters it and replaces it under a lock, so several
 * processes can share one file without losing each other's changes.
 */
#include "PageStorage.h"

#include <veskmurl/JsonLimits.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veskmurl::browser::helper
{
namespace
{
using nlohmann::json;

// What browsers allow one origin's localStorage; the page's own copy throws beyond it.
constexpr std::size_t kMaxStoredChars = 5u << 20;

// Holds an exclusive lock on "<file>.lock" for its lifetime (a lock file of its own, because
// the data file itself is replaced on every write).
class FileLock
{
public:
    // The lock file is created if needed and left in place afterwards. The wait has no time limit,
    // and a signal that interrupts it only restarts it.
    explicit FileLock (const std::string& dataPath)
    {
        fd = ::open ((dataPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    ~FileLock()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

void createParentFolder (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos || slash == 0)
        return;
    // Makes each folder on the way, outermost first: for /a/b/c.json it tries /a, then /a/b.
    // Results are ignored because a folder that exists already also reports an error; a real
    // failure shows up when a file is opened there.
    for (std::size_t i = 1; i <= slash; ++i)
        if (i == slash || path[i] == '/')
            ::mkdir (path.substr (0, i).c_str(), 0700);
}

bool writeWhole (int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the text, so the loop goes on from done. A result of 0
        // counts as failure, as retrying it could loop forever.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t> (n);
    }
    return true;
}
} // namespace

PageStorage::PageStorage (std::string filePath) : path (std::move (filePath)) { createParentFolder (path); }

// Takes no lock itself; read and apply hold it around the call. A missing file, one beyond the
// JSON limits and one that is not a JSON object all give an empty set of items.
json PageStorage::load() const
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return json::object();
    std::ostringstream text;
    text << in.rdbuf();
    const auto content = text.str();
    if (! veskmurl::jsonWithinLimits (content))
        return json::object();
    // With exceptions turned off, a syntax error gives a discarded value, which fails the object
    // test below.
    auto parsed = json::parse (content, nullptr, false);
    if (! parsed.is_object())
        return json::object();
    // Only text values are items; anything else a damaged file holds is left out.
    json items = json::object();
    for (auto& [key, value] : parsed.items())
        if (value.is_string())
            items[key] = value;
    return items;
}

std::string PageStorage::read() const
{
    FileLock lock (path);
    // Invalid UTF-8 is replaced while dumping; the default handler would throw instead.
    return load().dump (-1, ' ', false, json::error_handler_t::replace);
}

bool PageStorage::apply (const json& change, std::string& error) const
{
    // The change must be a JSON object, since value() throws on other types.
    const auto op = change.value ("op", std::string());
    const auto keyField = change.find ("key");
    const bool hasKey = keyField != change.end() && keyField->is_string();
    // The presence of value is tested before it is read, because operator[] on a const object must
    // not be given a missing key.
    if (! (op == "clear" || (op == "remove" && hasKey) || (op == "set" && hasKey && change.contains ("value") && change["value"].is_string())))
    {
        error = "malformed change";
        return false;
    }
    FileLock lock (path);
    if (! lock.held())
    {
        error = "cannot lock " + path + ": " + std::strerror (errno);
        return false;
    }
    // This must stay load rather than read: read would open the lock file a second time and wait
    // forever for the lock held here. The lock covers everything from this load to the rename, so
    // no other writer's change is lost in between.
    auto items = load();
    if (op == "clear")
        items = json::object();
    else if (op == "remove")
        items.erase (keyField->get<std::string>());
    else
        items[keyField->get<std::string>()] = change["value"];

    const auto text = items.dump (-1, ' ', false, json::error_handler_t::replace);
    // The bound is on the bytes of the whole JSON text, quotes and escapes included: 10485760. The
    // file has not been touched yet, so a refused change leaves the old items in place.
    if (text.size() > kMaxStoredChars * 2)
    {
        error = "storage full";
        return false;
    }
    // The temporary file lies beside the data file, as rename works only within one file system. A
    // fixed name is enough because writers hold the lock, and O_TRUNC clears any leftover of an
    // interrupted write.
    const auto temporary = path + ".tmp";
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = "cannot write " + temporary + ": " + std::strerror (errno);
        return false;
    }
    // The data is flushed to disk before the rename, so that a crash cannot leave the new name on
    // unwritten content. The rename swaps the file in one step: a reader finds the old text or the
    // new, not a mixture.
    const bool written = writeWhole (fd, text) && ::fsync (fd) == 0;
    ::close (fd);
    if (! written || ::rename (temporary.c_str(), path.c_str()) != 0)
    {
        error = "cannot replace " + path + ": " + std::strerror (errno);
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}

std::string PageStorage::installScript() const
{
    // The items go in as a JSON literal (JSON text is a JavaScript expression once U+2028 and
    // U+2029 are escaped; dump escapes neither, so they are replaced here).
    auto items = read();
    std::string literal;
    literal.reserve (items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        // In UTF-8 the two separators are the bytes E2 80 A8 and E2 80 A9. The casts matter where
        // char is signed, as E2 would otherwise compare as a negative number.
        if (i + 2 < items.size() && static_cast<unsigned char> (items[i]) == 0xe2 && static_cast<unsigned char> (items[i + 1]) == 0x80
            && (static_cast<unsigned char> (items[i + 2]) == 0xa8 || static_cast<unsigned char> (items[i + 2]) == 0xa9))
        {
            literal += static_cast<unsigned char> (items[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            // Together with the loop's own step this skips all three bytes.
            i += 2;
            continue;
        }
        literal += items[i];
    }
    // The script counts UTF-16 units of keys and values: replacing xyz under key ab by x takes
    // used from 5 to 3. Changes reach the page's copy first and are posted without waiting for an
    // answer. In the proxy, names that the storage object already has, such as length, win over
    // items, so an item with such a key is reached only through getItem and setItem.
    return std::string (R"js((() => {
  const handler = window.webkit.messageHandlers.)js") + kMessageHandler + R"js(;
  const data = new Map(Object.entries()js" + literal + R"js());
  const limit = )js" + std::to_string (kMaxStoredChars) + R"js(;
  let used = 0;
  for (const [k, v] of data) used += k.length + v.length;
  const post = (change) => handler.postMessage(JSON.stringify(change));
  const storage = {
    get length() { return data.size; },
    key(index) { const keys = [...data.keys()]; const i = Math.trunc(Number(index)); return i >= 0 && i < keys.length ? keys[i] : null; },
    getItem(key) { key = String(key); return data.has(key) ? data.get(key) : null; },
    setItem(key, value) {
      key = String(key); value = String(value);
      const before = data.has(key) ? key.length + data.get(key).length : 0;
      if (used - before + key.length + value.length > limit)
        throw new DOMException('The storage quota was exceeded.', 'QuotaExceededError');
      used += key.length + value.length - before;
      data.set(key, value);
      post({ op: 'set', key, value });
    },
    removeItem(key) {
      key = String(key);
      if (!data.has(key)) return;
      used -= key.length + data.get(key).length;
      data.delete(key);
      post({ op: 'remove', key });
    },
    clear() { data.clear(); used = 0; post({ op: 'clear' }); },
  };
  const own = (p) => typeof p === 'string' && !(p in storage) && data.has(p);
  const view = new Proxy(storage, {
    get(target, p) { return p in target ? target[p] : (own(p) ? data.get(p) : undefined); },
    set(target, p, value) { if (typeof p === 'string' && !(p in target)) target.setItem(p, value); return true; },
    deleteProperty(target, p) { if (own(p)) target.removeItem(p); return true; },
    has(target, p) { return p in target || own(p); },
    ownKeys() { return [...data.keys()]; },
    getOwnPropertyDescriptor(target, p) {
      return own(p) ? { value: data.get(p), writable: true, enumerable: true, configurable: true } : undefined;
    },
  });
  Object.defineProperty(window, 'localStorage', { value: view, writable: false, enumerable: true, configurable: false });
})();)js";
}
} // namespace veskmurl::browser::helper
