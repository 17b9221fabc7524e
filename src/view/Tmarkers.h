#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tgob;
class TgobArray;
class ThitList;
class Tview;

// The map markers: numbered or named flags dropped on the map, each with an optional range circle
// of a radius in a chosen unit. They are drawn over the live layer, hit-tested, and saved to and
// loaded from a small CSV file or a drawing file.
//
// The markers are point objects of `g` with three attribute columns held as text: 0 "radius"
// (a real), 1 "colour" (a 0x00BBGGRR value in decimal), 2 "units" (a unit code). A marker's
// horizontal justification selects its flag's shape: 0 to the right, 2 to the left, else centred.
class Tmarkers : public TqvObject {
public:
    QV_CLASS_NAMES(Tmarkers, "r_markers")

    Tmarkers();
    ~Tmarkers() override;
    Tmarkers(const Tmarkers&) = delete;
    Tmarkers& operator=(const Tmarkers&) = delete;

    // The view of the last Draw (not owned); hit tests use its snap distance.
    Tview* fview = nullptr;
    // The view bitmap's bottom scan line and row length during a Draw.
    uint8_t* pt0 = nullptr;
    int32_t rowL = 0;
    std::unique_ptr<ThitList> hitsA;
    std::unique_ptr<ThitList> hitsB;
    bool visible = true;
    std::unique_ptr<TgobArray> g;
    // Collections whose edges a marker line follows (not owned).
    TgobArray* live = nullptr;
    TgobArray* others = nullptr;
    // The caption of the next marker added without one; cleared by every add.
    std::string pendingName;

    void clear();
    void Delete(int32_t index);
    [[nodiscard]] Tgob* getitem(int32_t index) const;
    [[nodiscard]] int32_t count() const;
    int32_t add(double x, double y);
    // An empty caption becomes the number index + 1.
    int32_t add(const std::string& caption, double x, double y);
    // The marker under (x, y) within the last Draw's snap distance; -1 without markers or
    // before any Draw.
    [[nodiscard]] int32_t hit(double x, double y);
    void Draw(Tview& view);
    // Writes a drawing file (".dra") or a text file (".csv", ".loc") replacing any file of that
    // name only once the new one is complete. False when nothing was written: no markers, another
    // file type, or the file could not be written (why in ferr).
    bool saveAs(const std::string& fileName);
    // Reads a file written by saveAs, or a text file with at least the columns x and y. False,
    // with the markers kept, for another file type, a file that cannot be read or is damaged, or a
    // text file without x and y or without a marker line (why in ferr).
    bool load(const std::string& fileName);

    // The line through the markers in order that follows the edge of an object of `live` or
    // `others` wherever two consecutive markers lie on the same part of one object (on a ring the
    // shorter way round), else runs straight. Closed: back to the first marker, the last point
    // equal to the first. True when points were produced; false with fewer than 2 markers (3
    // when closed) or before any Draw.
    bool toLine(Txyvalues& points, bool closed);

    // The range circle's pixel radius for a radius text in a unit code at metres per pixel;
    // 0 for none. Computed in 64 bits.
    [[nodiscard]] static int64_t rangePixels(const std::string& radius, int32_t unitCode,
                                             double metresPerPixel);

private:
    void drawRange(Tview& view, Tgob& gob, int32_t xi, int32_t yi);
    void DrawMarker(Tview& view, Tgob& gob, int32_t xi, int32_t yi);
    bool loadText(const std::string& fileName);
    bool loadDrawing(const std::string& fileName);
    void getHits(double x, double y, ThitList& out);
};

} // namespace qv
