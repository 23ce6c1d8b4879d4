// getResource over the page compiled into the program: path and name rules, MIME types, the
// binary-data tables, and every file the built page refers to.

#include "ResourceProvider.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace veskmurl::plugin
{
namespace
{
// Checks the resource lookup from three sides: a table of request paths, the generated BinaryData
// arrays, and the references found by scanning the served HTML and scripts. The entry module's
// name is read out of the served shell at run time, so the path cases keep working when a build
// renames it. The tests share no state and each reads the compiled-in data afresh. One test also
// walks the page directory on disk, so that directory must hold the same build that was compiled
// in.
std::string asText (const veskmurl::browser::Resource& r)
{
    return std::string (reinterpret_cast<const char*> (r.data.data()), r.data.size());
}

// A missing resource and an empty one both come back as an empty string, so callers that depend on
// the content assert on it first.
std::string namedResourceText (const char* fileName)
{
    const auto r = getResource (fileName);
    return r.has_value() ? asText (*r) : std::string();
}

// The entry module the shell loads, e.g. "main-AbCd1234.js".
juce::String entryModuleName()
{
    // The match results point into this string, so it has to be a named local that outlives them.
    const std::string shell = namedResourceText ("index.html");
    std::smatch m;
    if (std::regex_search (shell, m, std::regex (R"re(<script type="module"[^>]*src="([^"]+)")re")))
        return juce::String (m[1].str()).fromLastOccurrenceOf ("/", false, false);
    // Reached when the shell is missing or has no matching tag; the caller's check for ".js" then
    // stops the test before any path is built from an empty name.
    return {};
}

TEST (ResourceProvider, PathsResolveByTheirLastSegment)
{
    const auto entry = entryModuleName();
    ASSERT_TRUE (entry.endsWith (".js")) << entry;
    const std::string shell = namedResourceText ("index.html");
    ASSERT_FALSE (shell.empty());

    struct Case
    {
        juce::String path;
        juce::String servedAs; // empty: no resource
        juce::String mime;
    };
    // Once the query is cut, "/", "/?query=only" and "/index.html/" all have an empty last
    // segment, which stands for index.html. Names are matched with regard to case: the upper-cased
    // entry name must fail, and it surely differs because the entry was asserted to end in a
    // lower-case ".js".
    const std::vector<Case> cases {
        { "/", "index.html", "text/html" },
        { "", "index.html", "text/html" },
        { "index.html", "index.html", "text/html" },
        { "/x/y/" + entry + "?v=1", entry, "text/javascript" },
        { "./assets/" + entry, entry, "text/javascript" },
        { "fonts/Dosis-200.woff2", "Dosis-200.woff2", "font/woff2" },
        { "/veskmurl.wasm", "veskmurl.wasm", "application/wasm" },
        { "/plugin-start.patch.json", "plugin-start.patch.json", "application/json" },
        { "NOTICE.txt", "NOTICE.txt", "application/octet-stream" },
        { "/?query=only", "index.html", "text/html" },
        { "Index.html", {}, {} },
        { "/favicon.ico", {}, {} },
        { "/assets/not-in-the-table.js", {}, {} },
        { "/assets/" + entry.toUpperCase(), {}, {} },
        { "/index.html/", "index.html", "text/html" },
    };
    for (const auto& c : cases)
    {
        const auto r = getResource (c.path);
        if (c.servedAs.isEmpty())
        {
            EXPECT_FALSE (r.has_value()) << c.path;
            continue;
        }
        // Has to be an ASSERT, since the lines below dereference the result.
        ASSERT_TRUE (r.has_value()) << c.path;
        EXPECT_EQ (r->mimeType, c.mime) << c.path;
        // getNamedResource takes an identifier, not a file name, so the index is found through the
        // parallel array of original names. If no name matches, size stays 0 and a non-empty
        // resource fails the comparison.
        int size = 0;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
            if (c.servedAs == BinaryData::originalFilenames[i])
                BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        EXPECT_EQ (static_cast<int> (r->data.size()), size) << c.path;
    }
}

TEST (ResourceProvider, MimeTypesFollowTheEndingWithoutRegardToCase)
{
    // Only the last ending counts: "p.patch.json" is JSON, but "x.js.map" is not JavaScript. It
    // must also match in full, so ".woff" does not pass for ".woff2".
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "a.html", "text/html" },          { "A.HTML", "text/html" },       { "x.js", "text/javascript" },
        { "x.Js", "text/javascript" },      { "s.css", "text/css" },         { "p.json", "application/json" },
        { "p.patch.json", "application/json" }, { "i.png", "image/png" }, { "f.woff2", "font/woff2" },
        { "f.woff", "application/octet-stream" }, { "m.wasm", "application/wasm" }, { "m.WASM", "application/wasm" },
        { "04-rotating-sequencer.veskmurl", "application/octet-stream" }, { "NOTICE.txt", "application/octet-stream" },
        { "noending", "application/octet-stream" }, { "x.js.map", "application/octet-stream" },
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ (mimeTypeForFileName (name), mime) << name;
}

TEST (ResourceProvider, BinaryDataTablesAgreeWithTheBuiltPage)
{
    // Identifiers follow the file names; the hash lookup finds each one and nothing else.
    std::set<std::string> identifiers;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string name = BinaryData::originalFilenames[i];
        std::string id;
        // A dot becomes an underscore, letters, digits and underscores stay, and everything else,
        // such as a hyphen, is dropped.
        for (const char c : name)
            if (c == '.')
                id += '_';
            else if (std::isalnum (static_cast<unsigned char> (c)) || c == '_')
                id += c;
        // An identifier cannot start with a digit: "04-rotating-sequencer.veskmurl" first gives
        // "04rotatingsequencer_veskmurl", then "_04rotatingsequencer_veskmurl".
        if (! id.empty() && std::isdigit (static_cast<unsigned char> (id[0])))
            id = "_" + id;
        EXPECT_EQ (id, BinaryData::namedResourceList[i]);
        // Dropping characters can make two files collide: "a-b.js" and "ab.js" would both become
        // "ab_js".
        EXPECT_TRUE (identifiers.insert (id).second) << id;
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr) << id;
        EXPECT_GT (size, 0) << id;
    }
    // Set to -1 before each failing lookup, so that a 0 afterwards can only have been written by
    // the call.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    size = -1;
    // A near miss, one letter short of "index_html", so a lookup that accepted prefixes would be
    // caught.
    EXPECT_EQ (BinaryData::getNamedResource ("index_htm", size), nullptr);
    EXPECT_EQ (size, 0);

    // Every file of the built page is a resource of the same size.
    const juce::File pageDir (VESKMURL_PAGE_DIR);
    const auto files = pageDir.findChildFiles (juce::File::findFiles, true);
    // Without this, an empty or wrong directory would pass with nothing compared.
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        // The search is recursive but the lookup uses the bare name, so files in different folders
        // need distinct names.
        const auto r = getResource (file.getFileName());
        ASSERT_TRUE (r.has_value()) << file.getFullPathName();
        EXPECT_EQ (static_cast<juce::int64> (r->data.size()), file.getSize()) << file.getFileName();
    }
    // These are exact names, suffix included; a page build that names the blocks script
    // differently needs this list changed.
    for (const auto* name : { "index.html", "veskmurl.wasm", "Dosis-200.woff2", "Dosis-regular.woff2",
                              "Merriweather-Sans-300italic.woff2", "blocks.gen-1IsnkuPv.js", "plugin-start.patch.json",
                              "fx.patch.json", "04-rotating-sequencer.veskmurl", "NOTICE.txt" })
        EXPECT_TRUE (getResource (name).has_value()) << name;

    const auto wasm = namedResourceText ("veskmurl.wasm");
    // The explicit length is needed because the literal starts with a null byte; without it the
    // expected string would be empty.
    EXPECT_EQ (wasm.substr (0, 4), std::string ("\0asm", 4));
}

TEST (ResourceProvider, EveryFileThePageRefersToResolves)
{
    // A set, because several scripts can refer to the same file.
    std::set<std::string> references;
    const std::string shell = namedResourceText ("index.html");
    const std::regex shellReference (R"re(<(?:script|link)\b[^>]*\b(?:src|href)="([^"]+)")re");
    for (std::sregex_iterator it (shell.begin(), shell.end(), shellReference), end; it != end; ++it)
        references.insert ((*it)[1].str());
    EXPECT_FALSE (references.empty());

    // Relative module imports and preloads of every script, and the fonts the page registers.
    const std::regex scriptReference (R"re(["'`]((?:\.\.?/|fonts/)[^"'`\s]+\.(?:js|css|wasm|woff2|json))["'`])re");
    // A reference is a quoted string, in any of the three JavaScript quote styles, that starts
    // with "./", "../" or "fonts/" and has a listed ending; bare module names are passed over.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::originalFilenames[i]);
        if (! name.endsWith (".js"))
            continue;
        const auto text = namedResourceText (name.toRawUTF8());
        for (std::sregex_iterator it (text.begin(), text.end(), scriptReference), end; it != end; ++it)
            references.insert ((*it)[1].str());
    }
    // The set keeps references as written, so "./fonts/Dosis-200.woff2" would not count here.
    for (const auto* font : { "fonts/Dosis-200.woff2", "fonts/Dosis-regular.woff2", "fonts/Merriweather-Sans-300italic.woff2" })
        EXPECT_TRUE (references.count (font) == 1) << font << " is not referenced by the page";

    for (const auto& reference : references)
    {
        if (reference == "favicon.ico")
            continue; // requested by the shell, answered "not found" on purpose
        EXPECT_TRUE (getResource (reference).has_value()) << reference;
    }
}
} // namespace
} // namespace veskmurl::plugin
