// Until the morphing tables are built: periods only, flat pictures.
#include "dsp/TablePicture.h"

namespace veskmurl::dsp {

int tablePeriodOf(int table)
{
    constexpr int periods[9] = { 20, 8, 48, 24, 1, 1, 1, 1, 1 };
    return periods[table < 0 ? 0 : (table > 8 ? 8 : table)];
}

void drawTablePicture(float* out, int table, double position, int points, double scale)
{
    (void) table; (void) position; (void) scale;
    for (int k = 0; out != nullptr && k < points; ++k)
        out[k] = 0.0f;
}

} // namespace veskmurl::dsp
