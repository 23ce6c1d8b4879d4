// Writes the engine's compiled catalogue table as JSON on stdout, for the check that the page's
// catalogue module agrees with it row for row.
#include "veskmurl/Catalogue.h"

#include <cstdio>

using namespace veskmurl::dsp;

namespace {

// Escapes only quotes and backslashes, so a"b is written as "a\"b". The text must hold no control
// characters, which JSON doesn't allow raw inside a string.
void printText(std::string_view s)
{
    std::putchar('"');
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            std::putchar('\\');
        std::putchar(c);
    }
    std::putchar('"');
}

// 17 significant digits read back as the same double; 9 as the same float.
void printDouble(double v) { std::printf("%.17g", v); }
void printFloat(float v) { std::printf("%.9g", static_cast<double>(v)); }

} // namespace

// Builds the JSON by hand in table order, one block to a line, so a difference between two dumps
// points at a row.
int main()
{
    std::printf("{\"makerFileHost\":");
    printText(makerFileHost);
    std::printf(",\"blocks\":[\n");
    for (int type = 0; type < kBlockTypeCount; ++type)
    {
        const BlockDef& def = blockCatalogue[type];
        std::printf("{\"index\":%llu,\"id\":", static_cast<unsigned long long>(def.index));
        printText(def.id);
        std::printf(",\"v1Type\":");
        printText(def.v1Type);
        // Kind, draft and the parameter flags go out as plain numbers, not as names or true and
        // false, so the reader must compare them as numbers.
        std::printf(",\"kind\":%u,\"catchment\":", static_cast<unsigned>(def.kind));
        printFloat(def.catchment);
        std::printf(",\"draft\":%u,\"outline\":[", static_cast<unsigned>(def.draft));
        for (uint32_t i = 0; i < def.outlineCount; ++i)
        {
            // The comma goes before each point but the first, giving [[x,y],[x,y]], and an empty
            // outline stays [].
            std::printf(i ? ",[" : "[");
            printFloat(def.outline[i].x);
            std::putchar(',');
            printFloat(def.outline[i].y);
            std::putchar(']');
        }
        std::printf("],\"params\":[");
        for (int i = 0; i < def.paramCount; ++i)
        {
            const ParamDef& p = def.params[i];
            std::printf(i ? ",{\"key\":" : "{\"key\":");
            printText(p.key);
            std::printf(",\"defaultValue\":");
            printDouble(p.defaultValue);
            std::printf(",\"numericDefault\":%u,\"transform\":%u,\"min\":", static_cast<unsigned>(p.numericDefault),
                        static_cast<unsigned>(p.transform));
            // The numbers must be finite, because printf would write inf or nan, which JSON can't
            // represent.
            printDouble(p.min);
            std::printf(",\"max\":");
            printDouble(p.max);
            std::printf(",\"k\":");
            printDouble(p.k);
            std::printf(",\"logScale\":%u}", static_cast<unsigned>(p.logScale));
        }
        // No comma after the last block, as JSON forbids a trailing one.
        std::printf("]}%s\n", type + 1 < kBlockTypeCount ? "," : "");
    }
    std::printf("]}\n");
    return 0;
}
