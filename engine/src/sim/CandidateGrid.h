#pragma once
// The blocks a particle or beam may meet in one tick, with their outline boxes, and a uniform
// grid over those boxes so that a particle is tested only against the blocks near it.
#include "engine/Node.h"
#include "sim/Outline.h"

#include <cstdint>

namespace veskmurl::dsp {

struct Candidate
{
    OutlineBox box;
    int16_t slot = -1;
    uint8_t role = 0; // what the block does to a particle or beam; the step's own codes
};

/// Each cell lists the candidates whose boxes overlap it, in candidate order, so testing a cell's
/// list in order gives exactly the result of a full pass over the candidates.
struct CandidateGrid
{
    static constexpr int kMaxSide = 64;
    static constexpr int kMaxCells = kMaxSide * kMaxSide;
    static constexpr int kMaxEntries = kMaxNodes * 9; // cells are as wide as the widest box: 3 x 3 at most

    double originX = 0.0, originY = 0.0, cell = 1.0;
    int32_t nx = 0, ny = 0;
    bool whole = false; // one cell covers every point
    int32_t cellStart[kMaxCells + 1] {};
    int32_t fill[kMaxCells] {};
    int16_t entries[kMaxEntries] {};

    /// Buckets `count` candidates (at most kMaxNodes).
    void build(const Candidate* candidates, int count);

    /// The entries [first, last) of the cell holding (x, y); empty outside the grid.
    void cellOf(double x, double y, int& first, int& last) const
    {
        first = last = 0;
        if (nx == 0)
            return;
        if (whole)
        {
            last = cellStart[1];
            return;
        }
        const double gx = (x - originX) / cell, gy = (y - originY) / cell;
        if (!(gx >= 0.0 && gy >= 0.0 && gx < nx && gy < ny))
            return;
        const int i = static_cast<int>(gy) * nx + static_cast<int>(gx);
        first = cellStart[i];
        last = cellStart[i + 1];
    }

private:
    void span(const OutlineBox& box, int& x0, int& x1, int& y0, int& y1) const;
};

} // namespace veskmurl::dsp
