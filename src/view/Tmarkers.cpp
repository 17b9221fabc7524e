/*
 * Keeps the user's map markers as point objects in one TgobArray, with radius, colour and unit
 * code as attribute text, and draws, hit-tests, saves and loads them. Draw remembers the view in
 * fview, which hit and toLine need, and sets the bitmap pointer and row length that drawRange
 * writes through. Both loaders read their input before they clear the present markers, then create
 * the new ones through add, so defaults fill whatever the source lacks. toLine joins the markers
 * in order into a line, following the edges of objects in `live` and `others` where two
 * neighbouring markers lie on the same one.
 */
#include "view/Tmarkers.h"

#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "objects/r_csv.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/FileIO.h"
#include "storage/Tcolumns.h"
#include "storage/csvText_p.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace qv {

namespace {

namespace gfx = plat::gfx;

// The unit given to a new marker when there is no units table or the saved unit name is unknown to
// it.
constexpr int32_t kMetres = 2;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t roundToInt(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// The file-type code of a name: 1 drawing file, 2 location file, 27 CSV, 0 any other.
int32_t fileTypeOf(const std::string& name) {
    if (os)
        return os->getFileType(name);
    // In a name without a dot, find_last_of gives npos and adding 1 wraps to 0, so the whole name
    // is compared as if it were the extension.
    const std::string ext = plat::asciiLower(name.substr(name.find_last_of('.') + 1));
    return ext == "dra" ? 1 : ext == "loc" ? 2 : ext == "csv" ? 27 : 0;
}

// Metres per unit and the range label of a marker's unit code.
double unitFactor(int32_t code, const char*& label) {
    switch (code) {
    case 1:
        label = "km";
        return 1000;
    case 51:
        label = "miles";
        return 0.9144 * 1760;
    case 52:
        label = "yards";
        return 0.9144;
    case 53:
        // Codes 53 and 62 share a label but not a length: 0.9144 / 3 is 0.3048 metres, against
        // 0.304800609.
        label = "feet";
        return 0.9144 / 3;
    case 62:
        label = "feet";
        return 0.304800609;
    default:
        label = "m";
        return 1;
    }
}

uint8_t tint(double v) {
    return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

std::string field(const std::vector<std::string>& fields, int32_t column) {
    // A column of -1 means the header lacks it, and a short record may end before the column; both
    // give an empty text.
    return column >= 0 && static_cast<size_t>(column) < fields.size()
               ? fields[static_cast<size_t>(column)]
               : std::string();
}

double pathLength(const Txyvalues& xy) {
    double total = 0;
    for (size_t i = 1; i < xy.size(); ++i)
        total += std::hypot(xy[i].x - xy[i - 1].x, xy[i].y - xy[i - 1].y);
    return total;
}

// Appends the piece, reversed when asked, leaving out a point equal to the last one.
void appendPiece(Txyvalues& points, const Txyvalues& piece, bool reverse) {
    const auto put = [&](const xyrec& p) {
        // The comparison is exact and looks only at the last point stored, so the joint between
        // two legs, which both contain the shared marker, is kept once.
        if (points.empty() || points.back().x != p.x || points.back().y != p.y)
            points.push_back(p);
    };
    if (reverse)
        for (auto it = piece.rbegin(); it != piece.rend(); ++it)
            put(*it);
    else
        for (const xyrec& p : piece)
            put(p);
}

} // namespace

Tmarkers::Tmarkers()
    : hitsA(std::make_unique<ThitList>()), hitsB(std::make_unique<ThitList>()),
      g(std::make_unique<TgobArray>()) {
    // The order of these calls fixes the column numbers used throughout: 0 radius, 1 colour, 2
    // unit code. The marker editor uses the same numbers, so a new column belongs at the end.
    g->addColumn("radius", "", 6);
    g->addColumn("colour", "", 3);
    g->addColumn("units", "", 3);
}

Tmarkers::~Tmarkers() = default;

void Tmarkers::clear() {
    // Deletes from the end, so the remaining indexes stay valid during the loop.
    while (g->count() > 0)
        g->Delete(g->count() - 1);
    // Both loaders call clear, so markers hidden before a load are shown again after it.
    visible = true;
}

void Tmarkers::Delete(int32_t index) {
    if (index >= 0 && index < g->count())
        g->Delete(index);
}

Tgob* Tmarkers::getitem(int32_t index) const {
    return index >= 0 && index < g->count() ? g->getItem(index) : nullptr;
}

int32_t Tmarkers::count() const {
    return g->count();
}

int32_t Tmarkers::add(double x, double y) {
    // Uses the pending name for one marker only, as the called add empties it.
    return add(pendingName, x, y);
}

int32_t Tmarkers::add(const std::string& caption, double x, double y) {
    Tgob* gob = g->addPoint(x, y);
    const int32_t index = g->count() - 1;
    // An unnamed marker is called after its one-based place: the third becomes "3".
    gob->fcaption = caption.empty() ? std::to_string(index + 1) : caption;
    gob->setHjustify(6);
    // A radius of 0 makes drawRange return early, so a new marker has no circle until one is
    // entered.
    gob->setRawValue(0, "0");
    gob->setRawValue(1, std::to_string(r_colour::FadeColour(15386796, 0xFFFFFF, 60)));
    const std::string unitName = r_base::settings().readString("preferences", "marker unit", "m");
    int32_t code = units ? units->unitNameToCode(unitName) : kMetres;
    // -1000 is handled as the answer for an unknown unit name.
    if (code == -1000)
        code = kMetres;
    gob->setRawValue(2, std::to_string(code));
    gob->updateBounds();
    g->updateBounds();
    // Must come after the caption has been used: in the two-argument add, `caption` is a reference
    // to pendingName itself.
    pendingName.clear();
    return index;
}

int32_t Tmarkers::hit(double x, double y) {
    // Without a view there is no snap distance to search with, so nothing can be hit until Draw
    // has run with at least one marker.
    if (g->count() == 0 || !fview)
        return -1;
    return g->hitOne(x, y, fview->snap());
}

int64_t Tmarkers::rangePixels(const std::string& radius, int32_t unitCode, double metresPerPixel) {
    const double r = Tos::StrToDoubleUK(radius);
    // Written as negated comparisons so that a NaN also ends here, not just zero and negative
    // values.
    if (!(r > 0) || !(metresPerPixel > 0))
        return 0;
    const char* label = nullptr;
    // Pixels are radius times metres per unit over metres per pixel: "2" with code 1 at 10 metres
    // per pixel gives 2 * 1000 / 10 = 200. The cap also leaves room to add or subtract a screen
    // position within 64 bits.
    const double px = r * unitFactor(unitCode, label) / metresPerPixel;
    // Beyond 2^62 pixels every view lies inside the circle anyway.
    return px >= 4.6e18 ? static_cast<int64_t>(4.6e18) : static_cast<int64_t>(std::nearbyint(px));
}

void Tmarkers::drawRange(Tview& view, Tgob& gob, int32_t xi, int32_t yi) {
    gfx::Bitmap* bm = view.getbm();
    const std::string radius = gob.rawValue(0);
    if (!bm || !(Tos::StrToDoubleUK(radius) > 0))
        return;
    const int32_t code = Tos::StrToInt(gob.rawValue(2));
    const int64_t c = rangePixels(radius, code, view.mp());
    // A null pt0 means Draw found no bitmap it can write to directly; the shading is then left
    // out, but the label below is still written.
    if (c > 0 && pt0) {
        // The circle's square, clipped to the view's box and to the bitmap, in 64 bits so that a
        // huge radius cannot wrap round.
        const int64_t left = std::max<int64_t>({int64_t{xi} - c, view.box.left, 0});
        const int64_t top = std::max<int64_t>({int64_t{yi} - c, view.box.top, 0});
        const int64_t right = std::min<int64_t>({int64_t{xi} + c, view.box.right, bm->width()});
        const int64_t bottom = std::min<int64_t>({int64_t{yi} + c, view.box.bottom, bm->height()});
        // Squared as doubles, because the largest c would overflow 64-bit integers when multiplied
        // by itself.
        const double c2 = static_cast<double>(c) * static_cast<double>(c);
        for (int64_t y = top; y < bottom; ++y) {
            // Rows are addressed from the bottom up: in a bitmap 100 high, y 0 lies in row 99 of
            // the buffer.
            uint8_t* row = pt0 + static_cast<std::ptrdiff_t>(rowL) * (bm->height() - 1 - y);
            const double dy = static_cast<double>(y - yi);
            for (int64_t x = left; x < right; ++x) {
                const double dx = static_cast<double>(x - xi);
                if (dx * dx + dy * dy > c2)
                    continue;
                // The row and column through the centre get a weaker tint, which leaves a cross
                // visible inside the circle.
                const double f = (y == yi || x == xi) ? 0.8 : 0.9;
                uint8_t* p = row + 3 * x;
                // Bytes are in blue, green, red order. Blue moves towards 255 and the other two
                // shrink, so the map still shows through: a white pixel on the cross becomes 255,
                // 204, 204.
                p[0] = tint(p[0] + (255 - p[0]) * f);
                p[1] = tint(p[1] * f);
                p[2] = tint(p[2] * f);
            }
        }
    }
    if (view.canvas && fontman) {
        gfx::Canvas& cv = *view.canvas;
        const char* label = nullptr;
        unitFactor(code, label);
        const uint32_t oldAlign = TfontMan::align(cv, gfx::TA_CENTER);
        cv.font().setHeight(fontman->fontHeight(cv, cv.font().name(), view.ppmm(), 1.6));
        cv.font().setColor(0xFF0000);
        // The label sits halfway along the right-hand radius. With a huge circle that point can
        // lie far outside 32 bits, so the range test has to come before the cast.
        const int64_t lx = int64_t{xi} + c / 2;
        if (lx > -100000 && lx < 100000)
            fontman->VCentredText(cv, static_cast<int32_t>(lx), yi,
                                  radius + " " + std::string(label));
        TfontMan::align(cv, oldAlign);
    }
}

void Tmarkers::DrawMarker(Tview& view, Tgob& gob, int32_t xi, int32_t yi) {
    const std::string& caption = gob.caption();
    // A marker without a caption gets neither flag nor position dot, though drawRange may still
    // draw its circle.
    if (caption.empty() || !view.canvas)
        return;
    gfx::Canvas& cv = *view.canvas;
    const double p = view.ppmm();
    if (fontman)
        cv.font().setHeight(fontman->fontHeight(cv, cv.font().name(), p, 3));
    cv.font().setColor(0);
    cv.pen().setColor(0);
    cv.pen().setStyle(gfx::TPenStyle::psSolid);
    cv.pen().setWidth(std::max(1, roundToInt(0.2 * p)));
    cv.brush().setStyle(gfx::TBrushStyle::bsSolid);
    cv.brush().setColor(Tos::StrToInt(gob.rawValue(1)));
    // Sizes scale with p: at p = 4, T is 12, M is 3, H is 12 + 6 = 18 and W is 3. The flag's box
    // then spans yi - 36 to yi - 18, with the pointer below it reaching down to yi.
    const int32_t T = roundToInt(3 * p);
    const int32_t M = roundToInt(0.8 * p);
    const int32_t H = T + 2 * M;
    const int32_t W = H / 5;
    // Depends on the font height set above; measuring before that would size the box for another
    // font.
    const int32_t L = cv.textWidth(caption) + 2 * M;
    Tpoints path;
    int32_t captionX = xi;
    // The pointer's tip stays on the marker's position in all three shapes; only the box moves: to
    // the right of the tip for 0, to the left for 2, centred for any other value. captionX follows
    // the middle of the box because the text is drawn centred.
    if (gob.hJustify() == 0) {
        path = {{xi, yi},         {xi + 2 * W, yi - H},
                {xi + L, yi - H}, {xi + L, yi - 2 * H},
                {xi, yi - 2 * H}, {xi, yi}};
        captionX = xi + L / 2;
    } else if (gob.hJustify() == 2) {
        path = {{xi, yi},         {xi, yi - 2 * H},     {xi - L, yi - 2 * H},
                {xi - L, yi - H}, {xi - 2 * W, yi - H}, {xi, yi}};
        captionX = xi - L / 2;
    } else {
        const int32_t L2 = L / 2;
        path = {{xi, yi},
                {xi + W, yi - H},
                {xi + L2, yi - H},
                {xi + L2, yi - 2 * H},
                {xi - L2, yi - 2 * H},
                {xi - L2, yi - H},
                {xi - W, yi - H},
                {xi, yi}};
    }
    cv.polygon(path);
    const uint32_t oldAlign = TfontMan::align(cv, gfx::TA_CENTER);
    // The baseline lies one margin M above the lower edge of the box.
    if (fontman)
        fontman->BaseTextOut(cv, captionX, yi - H - M, caption);
    TfontMan::align(cv, oldAlign);
    // Drawn last so that the dot marking the exact position covers the pointer's tip.
    cv.brush().setColor(0x00FFFF);
    cv.ellipse(xi - 4, yi - 4, xi + 4, yi + 4);
}

void Tmarkers::Draw(Tview& view) {
    if (g->count() == 0)
        return;
    // Set before the visibility test, so hit and toLine also work while the markers are hidden.
    // Only the pointer is kept, so the view has to outlive those calls.
    fview = &view;
    gfx::Bitmap* bm = view.getbm();
    // drawRange steps three bytes per pixel, so any other pixel format must leave pt0 null.
    if (bm && bm->format() == gfx::PixelFormat::Bgr24 && bm->width() > 0) {
        pt0 = bm->bits();
        rowL = static_cast<int32_t>(bm->stride());
    } else {
        pt0 = nullptr;
        rowL = 0;
    }
    if (!visible)
        return;
    // The box of the view's four corners, so a rotated view keeps the markers in its corners.
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* gob = g->getItem(i);
        if (!gob || gob->xy.empty() || gob->xy.front().empty())
            continue;
        // The comparisons are strict, so a marker exactly on the border of the view is still
        // drawn.
        if (gob->x2 < vx1 || gob->x1 > vx2 || gob->y2 < vy1 || gob->y1 > vy2)
            continue;
        int32_t xi = 0;
        int32_t yi = 0;
        view.screenXY(gob->xy.front().front().x, gob->xy.front().front().y, xi, yi);
        drawRange(view, *gob, xi, yi);
        DrawMarker(view, *gob, xi, yi);
    }
}

bool Tmarkers::saveAs(const std::string& fileName) {
    if (g->count() == 0) {
        ferr = "There are no markers to save.";
        return false;
    }
    // The file type alone picks the format, and each path that returns false leaves its message in
    // ferr.
    const int32_t type = fileTypeOf(fileName);
    if (type == 1) {
        if (r_Dra::SaveDraFile(*g, fileName))
            return true;
        ferr = "Could not write " + fileName;
        return false;
    }
    if (type != 2 && type != 27) {
        ferr = "Markers are saved as a drawing or a CSV file: " + fileName;
        return false;
    }
    // loadText finds columns by these names, so a change here needs the same change there.
    std::string text = "id,x,y,radius,colour,units\r\n";
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* gob = g->getItem(i);
        const xyrec p = gob->xy.empty() || gob->xy.front().empty() ? xyrec{} : gob->xy[0][0];
        csv_detail::appendField(text, gob->caption(), true);
        text += ',' + Tos::DoubleToStrUK(2, p.x) + ',' + Tos::DoubleToStrUK(2, p.y) + ',';
        csv_detail::appendField(text, gob->rawValue(0), false);
        text += ',';
        csv_detail::appendField(text, gob->rawValue(1), false);
        text += ',';
        csv_detail::appendField(text, gob->rawValue(2), false);
        text += "\r\n";
    }
    std::string why;
    if (!plat::writeFileAtomic(fileName, plat::encode8bit(text), &why)) {
        ferr = "Could not write " + fileName + ": " + why;
        return false;
    }
    return true;
}

bool Tmarkers::load(const std::string& fileName) {
    const int32_t type = fileTypeOf(fileName);
    if (type == 1)
        return loadDrawing(fileName);
    if (type == 2 || type == 27)
        return loadText(fileName);
    ferr = "Markers are read from a drawing or a CSV file: " + fileName;
    return false;
}

bool Tmarkers::loadText(const std::string& fileName) {
    std::optional<std::string> bytes = plat::readWholeFile(fileName);
    if (!bytes) {
        ferr = "Could not read " + fileName;
        return false;
    }
    const std::string text = r_csv::decodeText(std::move(*bytes));
    std::size_t pos = 0;
    std::vector<std::string> fields;
    // The first record is the header; the loop below maps its names to column numbers, and -1
    // stays for a name that is absent.
    r_csv::nextRecord(text, pos, fields);
    int32_t cCaption = -1;
    int32_t cx = -1;
    int32_t cy = -1;
    int32_t cRadius = -1;
    int32_t cColour = -1;
    int32_t cUnits = -1;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Names match in any case and any order, and unknown ones are ignored. If a name or one of
        // its alternatives occurs twice, the later column wins.
        const std::string name = plat::asciiLower(fields[i]);
        const auto at = static_cast<int32_t>(i);
        if (name == "id" || name == "name" || name == "caption")
            cCaption = at;
        else if (name == "x")
            cx = at;
        else if (name == "y")
            cy = at;
        else if (name == "radius")
            cRadius = at;
        else if (name == "colour")
            cColour = at;
        else if (name == "units")
            cUnits = at;
    }
    // Only the position is required; a missing caption, radius, colour or unit column falls back
    // to what add supplies.
    if (cx < 0 || cy < 0) {
        ferr = fileName + " has no x and y columns";
        return false;
    }
    // Every marker line is checked before the markers are replaced.
    struct Row {
        std::string caption;
        double x = 0;
        double y = 0;
        std::vector<std::string> fields;
    };
    std::vector<Row> rows;
    while (pos < text.size()) {
        if (r_csv::nextRecord(text, pos, fields) == 0)
            continue;
        Row r;
        r.caption = field(fields, cCaption);
        // Returns before clear is reached, so one bad line leaves the present markers untouched.
        // The number in the message counts markers from 1, not lines of the file.
        if (!Tos::StrToDoubleUK(field(fields, cx), r.x) ||
            !Tos::StrToDoubleUK(field(fields, cy), r.y)) {
            ferr = fileName + ": marker " + std::to_string(rows.size() + 1) + " has no position";
            return false;
        }
        // Copied because the next call of nextRecord refills `fields`.
        r.fields = fields;
        rows.push_back(std::move(r));
    }
    if (rows.empty()) {
        ferr = fileName + " holds no markers";
        return false;
    }
    clear();
    // Listed in the order of attribute columns 0, 1 and 2, so k serves as the index on both sides.
    const int32_t valueColumns[3] = {cRadius, cColour, cUnits};
    for (const Row& r : rows) {
        // add writes the defaults first and the columns that exist then replace them: with the
        // header "id,x,y" a marker keeps radius "0", while a radius column with an empty cell sets
        // an empty radius.
        const int32_t i = add(r.caption, r.x, r.y);
        Tgob* gob = g->getItem(i);
        for (int32_t k = 0; k < 3; ++k)
            if (valueColumns[k] >= 0)
                gob->setRawValue(k, field(r.fields, valueColumns[k]));
    }
    return true;
}

bool Tmarkers::loadDrawing(const std::string& fileName) {
    // Read into a separate array, so a failed read leaves the present markers as they were.
    TgobArray read;
    if (!r_Dra::ReadDra(read, fileName)) {
        ferr = "Could not read the drawing file " + fileName;
        return false;
    }
    // The drawing may hold its columns in another order, so they are looked up by name; a negative
    // result keeps the default from add.
    int32_t found[3] = {-1, -1, -1};
    if (read.hasColumns()) {
        found[0] = read.columns().indexOf("radius");
        found[1] = read.columns().indexOf("colour");
        found[2] = read.columns().indexOf("units");
    }
    clear();
    for (int32_t i = 0; i < read.count(); ++i) {
        Tgob* gob = read.getItem(i);
        if (!gob)
            continue;
        // getseed has to run before seedx and seedy are read. Each object thus yields one marker
        // at its seed point, whatever its type.
        read.getseed(*gob);
        const int32_t m = add(gob->caption(), gob->seedx, gob->seedy);
        Tgob* marker = g->getItem(m);
        for (int32_t k = 0; k < 3; ++k)
            if (found[k] >= 0)
                marker->setRawValue(k, gob->rawValue(found[k]));
    }
    return true;
}

void Tmarkers::getHits(double x, double y, ThitList& out) {
    out.clear();
    const double snap = fview ? fview->snap() : 0;
    for (TgobArray* c : {live, others}) {
        if (!c || c->count() == 0)
            continue;
        // The hit list belongs to the collection, so it is emptied before the search and again
        // afterwards to leave no results behind.
        c->hits().clear();
        if (c->hitEdge(x, y, snap)) {
            // The records keep the collection they came from in `tag`.
            for (int32_t k = 0; k < c->hits().count(); ++k)
                c->hits().item(k).tag = reinterpret_cast<std::intptr_t>(c);
            out.append(c->hits());
        }
        c->hits().clear();
    }
}

bool Tmarkers::toLine(Txyvalues& points, bool closed) {
    points.clear();
    const int32_t n = g->count();
    // A closed line needs three markers. A false result leaves `points` empty, since it was
    // cleared above.
    if (n < 2 || (closed && n < 3) || !fview)
        return false;
    const auto markerAt = [&](int32_t i) {
        const Tgob* m = g->getItem(i);
        return m->xy.empty() || m->xy.front().empty() ? xyrec{} : m->xy[0][0];
    };
    // With four markers an open line has 3 legs and a closed one 4, where the last runs from
    // marker 3 to marker (3 + 1) % 4 = 0.
    const int32_t legs = closed ? n : n - 1;
    ThitList* startHits = hitsA.get();
    ThitList* endHits = hitsB.get();
    const xyrec first = markerAt(0);
    getHits(first.x, first.y, *startHits);
    for (int32_t leg = 0; leg < legs; ++leg) {
        const xyrec from = markerAt(leg);
        const xyrec to = markerAt((leg + 1) % n);
        getHits(to.x, to.y, *endHits);
        // The first start hit with an end hit on the same part of the same object.
        const Thitrec* s = nullptr;
        const Thitrec* e = nullptr;
        for (int32_t i = 0; i < startHits->count() && !s; ++i)
            for (int32_t j = 0; j < endHits->count(); ++j) {
                const Thitrec& a = startHits->item(i);
                const Thitrec& b = endHits->item(j);
                // All three must agree, because an edge can only be followed within one part of
                // one object. s and e point into the hit lists and are used before the lists are
                // swapped.
                if (a.tag == b.tag && a.index == b.index && a.loop == b.loop) {
                    s = &a;
                    e = &b;
                    break;
                }
            }
        bool placed = false;
        if (s && lineman) {
            auto* c = reinterpret_cast<TgobArray*>(s->tag);
            Tgob* gob = c->getItem(s->index);
            if (gob && s->loop >= 0 && static_cast<size_t>(s->loop) < gob->xy.size()) {
                const Txyvalues& part = gob->xy[static_cast<size_t>(s->loop)];
                // A place on the part is its vertex number plus the fraction towards the next one:
                // vertex 3 with u 0.25 is 3.25.
                const double ps = s->vertex + s->u;
                const double pe = e->vertex + e->u;
                // Pieces are cut from the lower place to the higher, so a leg going the other way
                // is turned round when appended: from 7.5 to 3.25 cuts 3.25 to 7.5 and reverses
                // it.
                bool reverse = pe < ps;
                const double a = std::min(ps, pe);
                const double b = std::max(ps, pe);
                Txyvalues piece;
                // For obType 2 there is one stretch between the two places. Other types are
                // treated as rings with two ways round, and the shorter is taken.
                if (gob->obType() == 2) {
                    placed = lineman->extract(piece, part, a, b);
                } else if (a != 0) {
                    TpolyXyValues pieces;
                    // Cutting at a and b gives start to a, a to b and, unless b is the end, b to
                    // the end. The first and last belong together across the ring's start.
                    if (lineman->splitchain(part, pieces, Tdlist{a, b}) && pieces.size() >= 2) {
                        if (pieces.size() == 3) {
                            // The first piece runs from b round past the ring's start to a.
                            Txyvalues round = pieces[2];
                            appendPiece(round, pieces[0], false);
                            pieces[0] = std::move(round);
                        }
                        // pieces[0] runs from b to a, against the direction of pieces[1], so
                        // choosing it flips `reverse`. With 70 from a to b and 30 the other way,
                        // the 30 is used; equal lengths keep pieces[1].
                        if (pathLength(pieces[0]) < pathLength(pieces[1])) {
                            piece = pieces[0];
                            reverse = !reverse;
                        } else {
                            piece = pieces[1];
                        }
                        placed = true;
                    }
                } else {
                    // With a at the ring's start a single cut at b is enough: upTo covers a to b,
                    // and rest runs from b on to the start, hence the flip when rest is chosen.
                    // The part is copied because splitChain changes its first argument.
                    Txyvalues upTo = part;
                    Txyvalues rest;
                    // Splits b into vertex and fraction: 5.4 gives v 5 and about 0.4.
                    const auto v = static_cast<int32_t>(std::floor(b));
                    if (lineman->splitChain(upTo, rest, v, b - v)) {
                        if (pathLength(upTo) > pathLength(rest)) {
                            piece = std::move(rest);
                            reverse = !reverse;
                        } else {
                            piece = std::move(upTo);
                        }
                        placed = true;
                    }
                }
                if (placed)
                    appendPiece(points, piece, reverse);
            }
        }
        // The straight join serves whenever no shared edge was found, lineman is absent or the cut
        // failed, so a leg is not dropped.
        if (!placed)
            appendPiece(points, Txyvalues{from, to}, false);
        // The end of this leg is the start of the next, so its hits are reused instead of searched
        // again.
        std::swap(startHits, endHits);
    }
    hitsA->clear();
    hitsB->clear();
    if (points.empty())
        return false;
    // The last leg may end on an edge a little away from where the first began; copying the first
    // point closes the line exactly.
    if (closed)
        points.back() = points.front();
    return true;
}

} // namespace qv
