#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>

namespace qv {

// British National Grid coordinates (metres from the grid's false origin) as the Ordnance
// Survey's lettered references and tile names, and back.
//
// Letters: the first names a 500 km square (S at (0, 0), T east of it, N and O above them, H and
// J above those); the second one of its 25 squares of 100 km, A to Z without I, five to a row,
// rows from north to south and letters west to east. Tile names add digits (10 km and 1 km
// squares) and quadrant letters (NE, NW, SE, SW) or quadrant digits (0 south-west, 1 south-east,
// 2 north-west, 3 north-east).
class TukGridRef : public plat::TObject {
public:
    QV_CLASS_NAMES(TukGridRef, "r_LL")

    TukGridRef() = default;

    // Size in metres of a tile named by two letters and two digits.
    uint32_t cell = 10000;
    // The number of digits (2 to 10) of the last reference GridReftoXY read.
    int32_t lastFormat = 0;
    // The tile name EnumerateTiles is reporting.
    std::string pendingTile;

    // The south-west corner and size of the tile a file is named after: the folder and
    // everything from the first "." are dropped, letters read in either case. S, T, N and H
    // squares only. On a malformed name the answer is false (a character that is not a digit
    // counts as 0 in the corner).
    [[nodiscard]] bool getTileSW(const std::string& name, double& x, double& y, double& size) const;
    // The box of the tile a name (without folder or extension) stands for, also the 500 m and
    // 250 m tiles of quadrant digits and the 1 km tiles named by eight digits (hundreds of metres
    // east, then north). On failure the outputs are not meaningful.
    [[nodiscard]] bool getTileBox(const std::string& name, double& x1, double& y1, double& x2,
                                  double& y2) const;
    // The same in whole metres.
    [[nodiscard]] bool getTileBox(const std::string& name, int32_t& x1, int32_t& y1, int32_t& x2,
                                  int32_t& y2) const;
    // The name of the tile of width 1000, 5000, 10000 or 100000 whose south-west corner is
    // (x, y); any other width leaves the name as it was.
    void getTileName(int64_t x, int64_t y, int32_t width, std::string& name) const;

    // The reference of a point with 0 to 10 figures (negative: the letters alone). With
    // sub-reference the figures the reference leaves out follow in parentheses; with spaces the
    // groups are spaced. A figure count without a form, or a point that is not finite, leaves
    // the text as it was. Coordinates beyond the 500 km squares wrap into them; a negative one
    // takes its letters from its size and carries "-" in its digits.
    void OScoord(int32_t figures, bool withSub, double x, double y, bool withSpaces,
                 std::string& result) const;
    // With sub-reference and spaces.
    void OScoord(int32_t figures, double x, double y, std::string& result) const;
    // With spaces.
    void OScoord(int32_t figures, bool withSub, double x, double y, std::string& result) const;

    // The point of a typed reference: capital letters and digits are read, everything else
    // (lower-case letters included) is dropped. Two letters give the 100 km square's corner;
    // otherwise 2 to 10 digits, half easting and half northing. False, with x and y untouched,
    // for anything else.
    [[nodiscard]] bool GridReftoXY(const std::string& text, double& x, double& y);

    // Calls onTile (this object as sender, the name in pendingTile) for every tile of a width
    // covering the box, row by row from the south; a width of 0 or less, or a box that is not
    // finite or reaches beyond a billion metres, reports nothing.
    void EnumerateTiles(int32_t width, double x1, double y1, double x2, double y2,
                        const plat::TNotifyEvent& onTile);
};

} // namespace qv
