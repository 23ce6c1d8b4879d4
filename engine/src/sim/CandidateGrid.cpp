// Bucketing candidate boxes into a uniform grid.
#include "sim/CandidateGrid.h"

#include "veskmurl/Convert.h"

#include <cmath>

namespace veskmurl::dsp {

namespace {

// Sorts candidate boxes into grid cells by counting: one pass counts the entries of each cell, a
// running sum turns counts into start offsets, and a second pass writes the candidate indices.
// Both passes get a box's cells from span, so the counts and the writes agree. Cell coordinates
// are clamped to the grid, which keeps a box on the far edge in the last cell.
int clampCell(double v, int n)
{
    const int i = saturatingTrunc<int>(v);
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

} // namespace

void CandidateGrid::span(const OutlineBox& box, int& x0, int& x1, int& y0, int& y1) const
{
    if (whole)
    {
        x0 = x1 = y0 = y1 = 0;
        return;
    }
    x0 = clampCell((box.minX - originX) / cell, nx);
    x1 = clampCell((box.maxX - originX) / cell, nx);
    y0 = clampCell((box.minY - originY) / cell, ny);
    y1 = clampCell((box.maxY - originY) / cell, ny);
}

void CandidateGrid::build(const Candidate* candidates, int count)
{
    // With nx at 0, cellOf reports an empty range, so an empty build needs no clearing of the
    // arrays.
    nx = ny = 0;
    if (count <= 0)
        return;
    double minX = candidates[0].box.minX, maxX = candidates[0].box.maxX;
    double minY = candidates[0].box.minY, maxY = candidates[0].box.maxY;
    double widest = 0.0;
    for (int c = 0; c < count; ++c)
    {
        const OutlineBox& b = candidates[c].box;
        minX = b.minX < minX ? b.minX : minX;
        maxX = b.maxX > maxX ? b.maxX : maxX;
        minY = b.minY < minY ? b.minY : minY;
        maxY = b.maxY > maxY ? b.maxY : maxY;
        widest = b.maxX - b.minX > widest ? b.maxX - b.minX : widest;
        widest = b.maxY - b.minY > widest ? b.maxY - b.minY : widest;
    }
    // Cells at least as wide as the widest box, and no more than kMaxSide to a side.
    const double spanX = maxX - minX, spanY = maxY - minY;
    // For example, a widest box of 4 and a spanX of 630 give 630 / 63 = 10, so the cell is 10 and
    // nx becomes 63 + 1 = 64.
    cell = widest;
    cell = spanX / (kMaxSide - 1) > cell ? spanX / (kMaxSide - 1) : cell;
    cell = spanY / (kMaxSide - 1) > cell ? spanY / (kMaxSide - 1) : cell;
    originX = minX;
    originY = minY;
    // A cell of 0, when every box is the same single point, also ends here, before anything
    // divides by it.
    whole = !(cell > 0.0) || !std::isfinite(cell) || !std::isfinite(spanX) || !std::isfinite(spanY);
    if (whole)
    {
        // Blocks so far apart that the span overflows: one cell holds them all.
        nx = ny = 1;
        cell = 1.0;
    }
    else
    {
        nx = clampCell(spanX / cell, kMaxSide) + 1;
        ny = clampCell(spanY / cell, kMaxSide) + 1;
    }

    const int cells = nx * ny;
    for (int i = 0; i <= cells; ++i)
        cellStart[i] = 0;
    // Counts go one place ahead, so the sum below leaves starts: counts of 2, 0 and 3 become 0, 2,
    // 2, 5.
    for (int c = 0; c < count; ++c)
    {
        int x0, x1, y0, y1;
        span(candidates[c].box, x0, x1, y0, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                ++cellStart[y * nx + x + 1];
    }
    for (int i = 0; i < cells; ++i)
    {
        cellStart[i + 1] += cellStart[i];
        fill[i] = cellStart[i];
    }
    // fill is the write cursor of each cell; cellStart must stay unchanged for lookups.
    for (int c = 0; c < count; ++c)
    {
        int x0, x1, y0, y1;
        span(candidates[c].box, x0, x1, y0, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                entries[fill[y * nx + x]++] = static_cast<int16_t>(c);
    }
}

} // namespace veskmurl::dsp
