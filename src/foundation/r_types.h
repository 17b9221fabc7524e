#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <vector>

namespace qv {

using plat::TPoint;
using plat::TRect;

// A point of two doubles: world coordinates in metres (x east, y north) or any plane values.
struct xyrec {
    double x = 0;
    double y = 0;
    friend bool operator==(const xyrec&, const xyrec&) = default;
};

struct xyzrec {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const xyzrec&, const xyzrec&) = default;
};

// A box of four doubles; top is the larger y.
struct boxrec {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const boxrec&, const boxrec&) = default;
};

// The program's shared growable arrays. Arrays of arrays own their inner arrays (deep copies).
using TiList = std::vector<int32_t>;
using TcList = std::vector<uint32_t>;
using Tdlist = std::vector<double>;
using Ttlist = std::vector<double>; // date-time values
using Txyvalues = std::vector<xyrec>;
using Txyzvalues = std::vector<xyzrec>;
using Tpoints = std::vector<TPoint>;
using TpolyIlist = std::vector<TiList>;
using TpolyDlist = std::vector<Tdlist>;
using TpolyPoints = std::vector<Tpoints>;
using TpolyXyValues = std::vector<Txyvalues>;
using TpolyXyzValues = std::vector<Txyzvalues>;
using TpolyPolyXYvalues = std::vector<TpolyXyValues>;

// Colours are 0x00BBGGRR; a negative value means no colour.
using TColor = int32_t;

} // namespace qv
