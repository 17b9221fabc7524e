#pragma once

#include "foundation/r_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace qv {

class Tgob;
class Tview;
class TvecDraw;

// Draws the many lines and polygons of one layer into a view in horizontal bands of rows, on all
// the cores at once. Each band has a renderer, a style object, a view and device contexts of its
// own over the pixels of the view's bitmap and of the id bitmap, and keeps its writes to its
// rows; it walks all the objects in their order and draws each one whose drawing reaches its
// rows. Every object is still worked out whole in every band it reaches (its mask, boundary,
// outline and edge band); only the writes are cut to the rows. So no two bands write the same
// byte, and each row comes out as one drawing of the whole view makes it, overlaps and blends in
// drawing order included.
//
// Only what draws alike whatever rows it is kept to goes to the bands: lines and polygons whose
// style the style object measures the reach of (plain, tinted and edged fills, outlines and lines
// of the plain line types), with their lines opaque. Every other object is drawn by the renderer
// given, in its turn, between the runs the bands draw.
class TbandDraw {
public:
    TbandDraw();
    ~TbandDraw();
    TbandDraw(const TbandDraw&) = delete;
    TbandDraw& operator=(const TbandDraw&) = delete;

    // The bands at most; 0 for two for each core the program may use. They are drawn by a
    // thread for each core, a band at a time.
    std::size_t bands = 0;
    // The fewest objects in a run that are drawn in bands: fewer are drawn one after another.
    std::size_t fewest = 64;

    // Draws the objects in order as vd.doDraw would draw each (its index in the collection in
    // `index`), with vd's style object, style answers and id bitmap, into the view's bitmap, and
    // gives each one's reach as vd.drawnReach gives it. False, with nothing drawn, when the view
    // or the renderer cannot be shared out: a turned view, a draw window, no bitmap or style
    // object, vertex marks, line work kept, room for fewer than two bands, a single core.
    // `alongside`, when given, is called once for each object (with its place in gobs) just
    // before its drawing starts, on the thread that draws it first: work on the object that is
    // best done while its memory is being fetched for drawing anyway.
    bool draw(Tview& view, TvecDraw& vd, std::span<Tgob* const> gobs, std::vector<int32_t>& reach,
              const std::function<void(std::size_t)>& alongside = {});

    // Objects drawn in bands and one after another by the last draw.
    std::size_t banded = 0;
    std::size_t serial = 0;

private:
    struct Kit;
    std::vector<std::unique_ptr<Kit>> kits;
    // A style that objects of one draw share: the list the renderer's owner answered for them,
    // or their own list where it answered none (the two draw alike). An owner may answer every
    // object from one reused list, so styles are told apart by what their lists hold.
    struct Style {
        Tpoints pairs;
        int32_t type = 0;
        bool banded = false;
        int32_t reach = -1;
    };
    std::vector<Style> styles;
    std::unordered_multimap<uint64_t, int32_t> styleAt;
    // For each object: its style (-1 for one drawn one after another) and its first and last
    // rows and columns as drawn, its reach included.
    std::vector<int32_t> styleOf;
    std::vector<int32_t> firstRow;
    std::vector<int32_t> lastRow;
    std::vector<int32_t> firstColumn;
    std::vector<int32_t> lastColumn;
    // Asks the processor to fetch what drawing the object soon will touch: its vertices, its
    // style list and, for a small one, the band's pixels and ids under it.
    void prefetch(const Kit& kit, std::size_t i, const Tgob& g) const;
    int32_t styleFor(Tview& view, TvecDraw& vd, Tgob& gob);
    void prepare(Tview& view, TvecDraw& vd, std::size_t parts);
};

} // namespace qv
