/*
 * Plays an enhanced metafile onto a DC, scaled so that its frame fills a given rectangle, and
 * reports what was drawn and what was skipped. playEmf reads the header and builds a Player, whose
 * run walks the records in file order and hands each to record, which picks a play function by
 * type. The play functions check a record's sizes before they read arrays from it, then call the
 * DC. The metafile's own map mode, origins, extents and world transform live in map_; after a
 * change to them applyMapping must run, since it gives the DC one combined map. Saved states are
 * kept twice, in the DC and in saved_, and move together.
 */
#include "platform/gfx/MetafilePlayer.h"

#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <variant>

namespace qv::plat::gfx {

// Puts the report into one line. At most three notes are written out, and a closing "..." stands
// for further ones. A run of 12 records with 2 skipped and no comment records begins "12 records,
// 10 played, 2 skipped".
std::string PlayReport::summary() const {
    std::string s = std::to_string(records) + " records, " + std::to_string(played) + " played, " +
                    std::to_string(skipped) + " skipped";
    if (comments != 0)
        s += ", " + std::to_string(comments) + " comments";
    s += complete ? "" : "; cut off: " + stop;
    for (std::size_t i = 0; i < notes.size() && i < 3; ++i)
        s += "; " + notes[i];
    // Two cases end in dots: notes that were kept but not written here, and notes that were merely
    // counted in moreNotes because the list was full.
    if (notes.size() > 3 || moreNotes != 0)
        s += "; ...";
    return s;
}

namespace {

// The coordinate mapping of the metafile's own state: map mode, window and viewport, world
// transform; and the pen the metafile selected, which the DC gets in the form the map allows.
struct MapState {
    int mapMode = MM_TEXT;
    // Window origin and extent, then viewport origin and extent. The extents start at 1 so that
    // page() can divide by the window's without a check; the play functions that change an extent
    // refuse a result of 0 to keep it so.
    int32_t wox = 0;
    int32_t woy = 0;
    int32_t wex = 1;
    int32_t wey = 1;
    int32_t vox = 0;
    int32_t voy = 0;
    int32_t vex = 1;
    int32_t vey = 1;
    Affine world;
    Pen pen;
};

using Object = std::variant<std::monostate, Pen, Brush, HFONT, bool>;

// True when none of the six coefficients is infinite or not a number. Such a value would spread
// into each point mapped later, so maps are tested with this before they are used.
bool finite(const Affine& a) {
    return std::isfinite(a.m11) && std::isfinite(a.m12) && std::isfinite(a.m21) &&
           std::isfinite(a.m22) && std::isfinite(a.dx) && std::isfinite(a.dy);
}

// Narrows the double coefficients to the floats an XFORM holds. Maps are therefore combined as
// Affine and converted last, so that rounding happens once.
XFORM toXform(const Affine& a) {
    return {static_cast<float>(a.m11), static_cast<float>(a.m12), static_cast<float>(a.m21),
            static_cast<float>(a.m22), static_cast<float>(a.dx),  static_cast<float>(a.dy)};
}

// Converts to 32 bits without the undefined behaviour of casting a value out of range: 3e9 becomes
// 2147483647, and a value that is not a number, which std::clamp would let through, becomes 0. The
// cast cuts the fraction off, so callers round first where it matters.
int32_t clampI32(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The state of one playing of one metafile. It holds references to the DC, the header and the
// report, and a view of the bytes, so these must outlive it.
class Player {
public:
    // Works out fit_, the map from the reference device's pixels to the DC's device pixels. The
    // frame, given in 0.01 mm, is turned into reference pixels and laid over the rectangle, and
    // the DC's own map is applied last. Nothing is drawn or changed on the DC here.
    Player(DC& dc, const EmfHeader& h, std::string_view bytes, const TRect& rect, PlayReport& rep)
        : dc_(dc), h_(h), bytes_(bytes), rep_(rep), objects_(h.handles) {
        // Must be read before run starts, because applyMapping replaces the DC's origins and world
        // transform. The rectangle is in the caller's logical coordinates, and this map takes it
        // to the device.
        base_ = dc.toDevice();
        // Until the metafile selects a pen, the DC's own pen draws.
        map_.pen = dc.pen();
        // Gives the first applyMapping a state to go back to if it fails.
        lastGood_ = map_;
        Region clip;
        // An answer of 1 means that the DC has a clip region. Otherwise baseClip_ stays unset and
        // constrainClip does nothing.
        if (dc.getClipRgn(clip) == 1)
            baseClip_ = std::move(clip);
        // Reference pixels per 0.01 mm.
        const double pxX = h.deviceMmX > 0 && h.devicePxX > 0
                               ? static_cast<double>(h.devicePxX) / (h.deviceMmX * 100.0)
                               : 96.0 / 2540.0;
        const double pxY = h.deviceMmY > 0 && h.devicePxY > 0
                               ? static_cast<double>(h.devicePxY) / (h.deviceMmY * 100.0)
                               : 96.0 / 2540.0;
        // From pixels per 0.01 mm to pixels per mm, as the metric map modes in page() need. A
        // device of 1920 pixels over 508 mm gives 1920 / 50800 = 0.0378, and so 3.78 pixels per
        // mm.
        pxPerMmX_ = pxX * 100.0;
        pxPerMmY_ = pxY * 100.0;
        // A frame left empty by its writer is taken from the bounds (inclusive pixels).
        EmfRect frame = h.frame;
        if (frame.right <= frame.left || frame.bottom <= frame.top) {
            // The bounds count their last pixel in, so 1 is added on the right and at the bottom.
            // Bounds from 0 to 95 on a device of 1920 pixels over 508 mm give a frame from 0 to 96
            // / 0.037795 = 2540, which is 25.4 mm.
            frame = {clampI32(std::round(h.bounds.left / pxX)),
                     clampI32(std::round(h.bounds.top / pxY)),
                     clampI32(std::round((h.bounds.right + 1.0) / pxX)),
                     clampI32(std::round((h.bounds.bottom + 1.0) / pxY))};
        }
        const double fx0 = frame.left * pxX;
        const double fy0 = frame.top * pxY;
        // Subtracted as doubles, because the difference of two 32-bit edges can need more than 32
        // bits.
        const double fw = (static_cast<double>(frame.right) - frame.left) * pxX;
        const double fh = (static_cast<double>(frame.bottom) - frame.top) * pxY;
        const double rw = rect.right - static_cast<double>(rect.left);
        const double rh = rect.bottom - static_cast<double>(rect.top);
        // A frame within a pixel of the rectangle's size is taken as the same size, so that a
        // picture played at its own size lands on whole pixels.
        const double sx = fw <= 0.0 || std::abs(fw - rw) <= 1.0 ? 1.0 : rw / fw;
        // The two axes are scaled apart from each other, so the picture takes on the proportions
        // of the rectangle. A frame 100 pixels high in a rectangle of 300 gives 3; one of 200.4 in
        // a rectangle of 200 gives 1, as does a frame without height.
        const double sy = fh <= 0.0 || std::abs(fh - rh) <= 1.0 ? 1.0 : rh / fh;
        // Chosen so that the frame's left edge lands on rect.left. With the edge at 10, a scale of
        // 2 and rect.left at 50 the shift is 30, and 10 * 2 + 30 = 50. At scale 1 the edge is
        // rounded first, which makes the shift a whole number and lets applyMapping take its
        // whole-pixel way.
        const double tx = sx == 1.0 ? rect.left - std::round(fx0) : rect.left - fx0 * sx;
        const double ty = sy == 1.0 ? rect.top - std::round(fy0) : rect.top - fy0 * sy;
        // Fixed from here on: a change of mapping in the metafile alters what comes before fit_
        // and not fit_ itself.
        fit_ = Affine{sx, 0.0, 0.0, sy, tx, ty}.followedBy(base_);
    }

    void run();

private:
    // ---- reporting
    // The reason is only put into words while notes are kept, so that a stream of bad
    // records costs no allocation each.
    template <class Why> void skipWith(uint32_t type, Why&& why) {
        ++rep_.skipped;
        // Types above 255 share one key, so a stream of odd type numbers cannot make the table
        // grow past 257 entries.
        ++rep_.skippedTypes[type <= 255 ? type : 0xFFFFFFFFu];
        // The counts above go on after the list is full; further reasons are then counted in
        // moreNotes without being built.
        if (rep_.notes.size() < PlayReport::kMaxNotes)
            rep_.notes.push_back("record " + std::to_string(type) + " at offset " +
                                 std::to_string(at_) + ": " + std::string(why()));
        else
            ++rep_.moreNotes;
    }
    // For reasons that are fixed text. Reasons with numbers in them go through skipWith, so that
    // the string is built only when it is kept.
    void skip(uint32_t type, const char* why) {
        skipWith(type, [why] { return why; });
    }

    // ---- mapping
    [[nodiscard]] Affine page() const;
    // The box of points that `map` takes onto the surface or a margin of the surface's size
    // around it (empty without a surface).
    [[nodiscard]] TRect backBox(const Affine& map) const;
    // That margin in device pixels: the surface and its size again on each side.
    [[nodiscard]] TRect surfaceMargin() const;
    // Gives the DC the whole map; false (and the previous map kept) when it cannot be used.
    bool applyMapping();
    static constexpr double kMaxStretch = 1e4;
    // Cuts the DC's clip back to the one it had before playing. It is called after the records
    // that can move or widen the clip: an offset, a region and a path. Intersecting with or
    // excluding a rectangle can only shrink the clip, so those records do without it.
    void constrainClip() {
        if (baseClip_)
            dc_.extSelectClipRgn(&*baseClip_, RGN_AND);
    }

    // ---- range
    // Device coordinates beyond this are refused, as the classic interface refuses coordinates
    // beyond its device range; it keeps a hostile shape from costing time in proportion to a
    // size no page has.
    static constexpr double kDeviceRange = 1 << 20;
    // The widest pen drawn, in device pixels.
    static constexpr double kMaxPenWidth = 1 << 16;
    // Tests points under total_, so applyMapping must have succeeded once, which run sees to
    // before the first record. One point out of range refuses the whole record, and the note is
    // made here, so that callers just return false. With a scale of 10, x = 200000 lands at
    // 2000000, past the limit of 1048576.
    bool inRange(uint32_t type, std::span<const TPoint> pts) {
        for (const TPoint& p : pts) {
            const PointD d = total_.apply(p.x, p.y);
            // Written as a negated "within range", so that a coordinate that is not a number is
            // refused too; a plain "greater than" would let it pass.
            if (!(std::abs(d.x) <= kDeviceRange && std::abs(d.y) <= kDeviceRange)) {
                skip(type, "coordinates beyond the device range");
                return false;
            }
        }
        return true;
    }
    bool penInRange(uint32_t type, double width) {
        // The square root of the determinant is the mean scale of the map. Scales of 4 and 9 give
        // 6, so a pen 20000 units wide counts as 120000 pixels and is refused, the limit being
        // 65536. The map in force when the pen is created is the one used.
        if (width * std::sqrt(std::abs(total_.determinant())) <= kMaxPenWidth)
            return true;
        skip(type, "pen wider than the device range");
        return false;
    }

    // ---- pens
    void usePen(const Pen& pen) {
        // The pen is remembered as the metafile gave it and not as the DC gets it, so that
        // applyMapping can work out the device form afresh when the map changes. A pen thinned to
        // cosmetic at one scale thus gets its width back at a larger one.
        map_.pen = pen;
        dc_.selectPen(devicePen(pen));
    }
    // A geometric pen thinner than a device pixel along some direction is drawn as the cosmetic
    // pen of its style and colour (as the classic interface draws it at least a pixel wide),
    // and a user dash pattern with dashes shorter than a device pixel is drawn solid: otherwise
    // a pen scaled down far would be cut into a number of dashes without bound.
    [[nodiscard]] Pen devicePen(const Pen& pen) const {
        // The width of a cosmetic pen does not follow the map, and a null pen draws nothing, so
        // both pass unchanged.
        if (!pen.isGeometric() || pen.isNull())
            return pen;
        const Affine& t = total_;
        // The largest and smallest scale of the map in any direction, found without looking for
        // the directions. The sum of the squared coefficients equals the sum of their squares, and
        // the determinant is their product. Scales of 4 and 3 give sq = 25 and det = 12; the inner
        // root is 7, so largest = sqrt(32 / 2) = 4 and smallest = 12 / 4 = 3.
        const double sq = t.m11 * t.m11 + t.m12 * t.m12 + t.m21 * t.m21 + t.m22 * t.m22;
        const double det = std::abs(t.determinant());
        const double largest =
            std::sqrt((sq + std::sqrt(std::max(0.0, sq * sq - 4 * det * det))) / 2);
        // Guards the division for a map whose coefficients are all 0. The std::max above does the
        // same for the root, where rounding could leave a tiny negative value when both scales are
        // equal.
        const double smallest = largest > 0 ? det / largest : 0.0;
        // A pen of width 2 under a smallest scale of 0.25 would be half a pixel wide at its
        // thinnest, so it becomes cosmetic.
        if (pen.width * smallest < 1.0) {
            const int base = pen.baseStyle();
            // The other styles keep their dashes. A user pattern and the inside-frame style become
            // solid, since the plain pen made below is given neither a dash list nor a width.
            const int style = base == PS_USERSTYLE || base == PS_INSIDEFRAME ? PS_SOLID : base;
            return Pen::create(style, 0, pen.colour);
        }
        if (pen.baseStyle() == PS_USERSTYLE) {
            // An empty dash list counts as a shortest dash of 0 and so ends up solid. A shortest
            // dash of 3 under a scale of 0.25 is 0.75 of a pixel and does so too.
            const uint32_t shortest =
                pen.userStyle.empty()
                    ? 0
                    : *std::min_element(pen.userStyle.begin(), pen.userStyle.end());
            if (shortest * smallest < 1.0) {
                Pen solid = pen;
                // Only the line style is exchanged. The other style bits, such as those for caps
                // and joins, stay as they were, and so does the width.
                solid.style = (pen.style & ~PS_STYLE_MASK) | PS_SOLID;
                solid.userStyle.clear();
                return solid;
            }
        }
        return pen;
    }

    // ---- objects
    bool validIndex(uint32_t ih) const { return ih >= 1 && ih < objects_.size(); }
    // Puts an object into the handle table in place of what was there; storing std::monostate
    // empties the slot. Index 0 is refused like one past the end, since in an EMF handle table it
    // is reserved for the metafile itself.
    bool store(uint32_t type, uint32_t ih, Object obj) {
        if (!validIndex(ih)) {
            skipWith(type, [&] {
                return std::string("object index ") + std::to_string(ih) +
                       " outside the handle table of " + std::to_string(objects_.size());
            });
            return false;
        }
        objects_[ih] = std::move(obj);
        return true;
    }
    void selectObject(uint32_t type, uint32_t ih);
    std::optional<Brush> brushOf(uint32_t type, uint32_t ih);

    // ---- records
    bool tooShort(uint32_t type) {
        // Makes the note and answers false, so that a play function can leave with a single
        // return.
        skip(type, "record too short for its fields");
        return false;
    }
    // One record, from its type: each kind of record has a player of its own below.
    bool record(uint32_t type, LeReader& r);
    // What the play functions answer: false after a reason was noted with skip, true once the
    // record was read and handed on. What the DC itself answers to a drawing call is not looked
    // at, so a call that it refuses still counts as played.
    bool playPoly(uint32_t type, LeReader& r);
    bool playPolyPoly(uint32_t type, LeReader& r);
    bool playPolyDraw(uint32_t type, LeReader& r);
    bool playBoxShape(uint32_t type, LeReader& r);
    bool playAngleArc(uint32_t type, LeReader& r);
    bool playSetPixel(uint32_t type, LeReader& r);
    bool playMoveOrLine(uint32_t type, LeReader& r);
    bool playFloodFill(uint32_t type, LeReader& r);
    bool playAttribute(uint32_t type, LeReader& r);
    bool playMiterLimit(uint32_t type, LeReader& r);
    bool playBrushOrg(uint32_t type, LeReader& r);
    bool playWindowOrViewport(uint32_t type, LeReader& r);
    bool playScaleExtent(uint32_t type, LeReader& r);
    bool playWorldTransform(uint32_t type, LeReader& r);
    bool playRestoreDC(uint32_t type, LeReader& r);
    bool playClipRect(uint32_t type, LeReader& r);
    bool playOffsetClip(uint32_t type, LeReader& r);
    bool playSelectClipRegion(uint32_t type, LeReader& r);
    bool playSelectClipPath(uint32_t type, LeReader& r);
    bool playPaintRegion(uint32_t type, LeReader& r);
    bool playSelectObject(uint32_t type, LeReader& r);
    bool playDeleteObject(uint32_t type, LeReader& r);
    bool playCreatePen(uint32_t type, LeReader& r);
    bool playExtCreatePen(uint32_t type, LeReader& r);
    bool playCreateBrush(uint32_t type, LeReader& r);
    bool playPatternBrush(uint32_t type, LeReader& r);
    bool playCreateFont(uint32_t type, LeReader& r);
    bool playCreatePalette(uint32_t type, LeReader& r);
    bool playGradientFill(uint32_t type, LeReader& r);
    bool points(uint32_t type, LeReader& r, bool small, std::vector<TPoint>& pts);
    bool polyPoly(uint32_t type, LeReader& r, bool small, std::vector<TPoint>& pts,
                  std::vector<int32_t>& counts);
    bool region(uint32_t type, LeReader& r, uint32_t size, Region& out);
    bool dib(uint32_t type, LeReader& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
             uint32_t cbBits, uint32_t usage, bool keepAlpha, Bitmap& out);
    bool text(uint32_t type, LeReader& r, bool wide);
    bool blt(uint32_t type, LeReader& r);
    bool maskedBlt(uint32_t type, LeReader& r);

    // The order of these members matters to the constructor, which initialises the references
    // first and then uses them in its body.
    DC& dc_;
    const EmfHeader& h_;
    std::string_view bytes_;
    PlayReport& rep_;
    // Sized once from the header's handle count and never resized, so an index that passes
    // validIndex stays in range for the whole playing.
    std::vector<Object> objects_;
    Affine base_;
    Affine fit_;
    double pxPerMmX_ = 96.0 / 25.4;
    double pxPerMmY_ = 96.0 / 25.4;
    // The clip the DC had before playing, in device pixels; unset when it had none.
    std::optional<Region> baseClip_;
    MapState map_;
    // The last state whose map the DC took.
    MapState lastGood_;
    // The whole logical-to-device map last given to the DC.
    Affine total_;
    // The mapping half of the saved states, one entry for each saveDC made by a record. The save
    // that run makes for itself has no entry here.
    std::vector<MapState> saved_;
    // Offset of the current record. It goes into the notes, and offset 0 tells the header record
    // from a stray second one.
    std::size_t at_ = 0;
};

// Takes the four corners of the surface with its margin back through the inverse of the map and
// boxes them. All four are needed, because a map that turns or mirrors can put any of them
// outermost. A surface of 100 x 50 under a scale of 2 spans -100 to 200 across, which gives -51 to
// 101 here.
TRect Player::backBox(const Affine& map) const {
    const Bitmap* bm = dc_.bitmap();
    Affine inv;
    if (!bm || bm->empty() || !map.inverse(inv))
        return {};
    const double w = bm->width();
    const double h = bm->height();
    double l = std::numeric_limits<double>::max(), t = l;
    double r = -l, b = -l;
    for (const PointD c :
         {PointD{-w, -h}, PointD{2 * w, -h}, PointD{-w, 2 * h}, PointD{2 * w, 2 * h}}) {
        const PointD p = inv.apply(c);
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    // Keeps the edges within 2 to the power 26 either way, so that a map that shrinks strongly,
    // whose inverse is huge, cannot overflow the conversion. The edges are widened by one unit
    // before this, so that rounding loses nothing at the border.
    auto edge = [](double v) {
        return static_cast<int32_t>(std::clamp(v, -67108864.0, 67108864.0));
    };
    return {edge(std::floor(l) - 1), edge(std::floor(t) - 1), edge(std::ceil(r) + 1),
            edge(std::ceil(b) + 1)};
}

// For a surface of 100 x 50 this is the box from (-100, -50) to (200, 100). Playing a clip region
// cuts to it after mapping, as backBox does before.
TRect Player::surfaceMargin() const {
    const Bitmap* bm = dc_.bitmap();
    if (!bm || bm->empty())
        return {};
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    return {-w, -h, 2 * w, 2 * h};
}

// The map from page units to the reference device's pixels, built from map_ alone. In the metric
// modes and in MM_TEXT the extents are kept but have no influence; they begin to count when an
// isotropic or anisotropic mode is set.
Affine Player::page() const {
    const MapState& m = map_;
    double sx = 1.0;
    double sy = 1.0;
    // The metric modes have y pointing up while device rows run down, hence the minus sign. With
    // 3.78 pixels per mm, a unit of 0.1 mm gives 0.378 across and -0.378 down.
    auto metric = [&](double mmPerUnit) {
        sx = pxPerMmX_ * mmPerUnit;
        sy = -pxPerMmY_ * mmPerUnit;
    };
    switch (m.mapMode) {
    case MM_LOMETRIC:
        metric(0.1);
        break;
    case MM_HIMETRIC:
        metric(0.01);
        break;
    case MM_LOENGLISH:
        metric(0.254);
        break;
    case MM_HIENGLISH:
        metric(0.0254);
        break;
    case MM_TWIPS:
        metric(25.4 / 1440.0);
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // Neither window extent can be 0 here, as the records that set or scale extents refuse
        // that. Their signs matter: a negative extent mirrors its axis.
        sx = static_cast<double>(m.vex) / m.wex;
        sy = static_cast<double>(m.vey) / m.wey;
        if (m.mapMode == MM_ISOTROPIC) {
            // Both axes take the smaller scale, so that the picture keeps its proportions and fits
            // the viewport, and each keeps its own direction: 2 and -3 become 2 and -2.
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    default:
        break;
    }
    // Makes the window origin land on the viewport origin. With wox = 10, a scale of 2 and vox = 5
    // the shift is -15, and x = 10 gives 20 - 15 = 5.
    return Affine{sx, 0.0, 0.0, sy, m.vox - m.wox * sx, m.voy - m.woy * sy};
}

// Call this after a change to the mapping fields of map_. When the new map cannot be used, map_
// goes back to the last one that could, so that total_ and the DC still agree with it, and the
// caller passes the false on to have the record counted as not played.
bool Player::applyMapping() {
    // The order is fixed: world units to page units, page units to reference pixels, reference
    // pixels to the DC's device. Exchanging two steps would scale the shifts by the wrong factors.
    const Affine total = map_.world.followedBy(page()).followedBy(fit_);
    Affine inv;
    if (!finite(total) || !total.inverse(inv)) {
        skip(EMR_SETWORLDTRANSFORM, "the mapping cannot be inverted; the previous one is kept");
        map_ = lastGood_;
        return false;
    }
    // A map that stretches one axis thousands of times more than the other turns every
    // geometric pen into slivers whose number grows with the stretch; no picture needs it.
    // (The sum of the squared coefficients over the determinant is about the ratio of the
    // map's largest and smallest scales.)
    const double squares = total.m11 * total.m11 + total.m12 * total.m12 + total.m21 * total.m21 +
                           total.m22 * total.m22;
    // Scales of 10000 and 1 give squares of 100000001 against a determinant of 10000, just over
    // the limit, and are refused. Scales of 5000 and 1 pass. A scale that is large but equal on
    // both axes gives a ratio of 2, whatever its size.
    if (squares > kMaxStretch * std::abs(total.determinant())) {
        skip(EMR_SETWORLDTRANSFORM,
             "the mapping stretches one axis too far over the other; the previous one is kept");
        map_ = lastGood_;
        return false;
    }
    lastGood_ = map_;
    // Asked for apart from the total: a world transform that happens to cancel the page's scale
    // leaves the total a plain shift, yet the picture was drawn with a world transform and is
    // played in the advanced mode.
    const bool identityWorld =
        map_.world.isTranslation() && map_.world.dx == 0.0 && map_.world.dy == 0.0;
    // The limit of 1e9 lets the shifts be cast to 32-bit integers below without a check.
    const bool wholePixels = total.isTranslation() && total.dx == std::round(total.dx) &&
                             total.dy == std::round(total.dy) && std::abs(total.dx) < 1e9 &&
                             std::abs(total.dy) < 1e9;
    // Has to be set before the pen is selected, because devicePen reads the scales from total_.
    total_ = total;
    dc_.selectPen(devicePen(map_.pen));
    // GDI's rules set the order: a world transform can be changed only in the advanced mode, and
    // the compatible mode can be entered again only when the world transform is the identity. So
    // the mode is raised, the transform cleared, and then one of the two ways is taken.
    dc_.setGraphicsMode(GM_ADVANCED);
    dc_.modifyWorldTransform(XFORM{}, MWT_IDENTITY);
    dc_.setWindowOrg(0, 0);
    // A plain shift by whole pixels needs no world transform. In the compatible mode shapes keep
    // its rule for box edges, which leaves out the right and bottom edge, and coordinates stay
    // whole numbers.
    if (identityWorld && wholePixels) {
        dc_.setGraphicsMode(GM_COMPATIBLE);
        dc_.setViewportOrg(static_cast<int32_t>(total.dx), static_cast<int32_t>(total.dy));
        return true;
    }
    // The origins are zero on this way, so that the world transform carries the whole map. The
    // DC's first map is already part of the total through fit_ and would otherwise count twice.
    dc_.setViewportOrg(0, 0);
    dc_.setWorldTransform(toXform(total));
    return true;
}

// Selects by handle. Handles with the stock flag name built-in objects and never touch the table;
// the others must name a filled slot. An index that names nothing is noted, and the DC keeps what
// it had selected.
void Player::selectObject(uint32_t type, uint32_t ih) {
    if (ih & kStockObjectFlag) {
        const uint32_t which = ih & ~kStockObjectFlag;
        // Relies on the numeric order of the stock constants: brushes end at NULL_BRUSH and pens
        // follow up to NULL_PEN, so two comparisons sort them.
        if (which <= static_cast<uint32_t>(NULL_BRUSH))
            dc_.selectBrush(stockBrush(static_cast<int>(which)));
        else if (which <= static_cast<uint32_t>(NULL_PEN))
            usePen(stockPen(static_cast<int>(which)));
        else if (which >= 10 && which <= 17)
            selectFont(dc_, nullptr);
        else if (which == 18)
            dc_.selectBrush(stockBrush(WHITE_BRUSH));
        else if (which == 19)
            usePen(stockPen(BLACK_PEN));
        else if (which != 15) // DEFAULT_PALETTE: nothing to do
            skipWith(type,
                     [&] { return std::string("unknown stock object ") + std::to_string(which); });
        return;
    }
    if (!validIndex(ih)) {
        skipWith(type, [&] {
            return std::string("object index ") + std::to_string(ih) +
                   " outside the handle table of " + std::to_string(objects_.size());
        });
        return;
    }
    // The kind held in the slot decides what is selected. A bool marks a palette, which is
    // accepted without effect; an empty slot, never filled or deleted since, gets the note at the
    // end.
    const Object& o = objects_[ih];
    if (const Pen* p = std::get_if<Pen>(&o))
        usePen(*p);
    else if (const Brush* b = std::get_if<Brush>(&o))
        dc_.selectBrush(*b);
    else if (const HFONT* f = std::get_if<HFONT>(&o))
        selectFont(dc_, *f);
    else if (!std::holds_alternative<bool>(o))
        skipWith(type, [&] {
            return std::string("object index ") + std::to_string(ih) + " names no object";
        });
}

// Looks up the brush that a region record names without selecting it. A stock handle above the
// brushes, an empty slot and a slot with another kind of object all end at the same note.
std::optional<Brush> Player::brushOf(uint32_t type, uint32_t ih) {
    if (ih & kStockObjectFlag) {
        const uint32_t which = ih & ~kStockObjectFlag;
        if (which <= static_cast<uint32_t>(NULL_BRUSH))
            return stockBrush(static_cast<int>(which));
    } else if (validIndex(ih)) {
        if (const Brush* b = std::get_if<Brush>(&objects_[ih]))
            return *b;
    }
    skipWith(type,
             [&] { return std::string("brush index ") + std::to_string(ih) + " names no brush"; });
    return std::nullopt;
}

// Reads the bounds, a count and that many points, and leaves the reader just behind the last one,
// where playPolyDraw goes on to read the point types.
bool Player::points(uint32_t type, LeReader& r, bool small, std::vector<TPoint>& pts) {
    r.skip(16); // bounds
    const uint32_t count = r.u32();
    const std::size_t each = small ? 4 : 8;
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 100 bytes
    // left at most 12 points of 8 bytes pass. The test comes before the resize, so a false count
    // never asks for memory.
    if (!r.ok() || count > r.remaining() / each) {
        skipWith(type, [&] {
            return std::string("point count ") + std::to_string(count) +
                   " does not fit in the record";
        });
        return false;
    }
    pts.resize(count);
    for (TPoint& p : pts) {
        p.x = small ? r.i16() : r.i32();
        p.y = small ? r.i16() : r.i32();
    }
    return true;
}

// The counts of the single polygons come first and the points of all of them follow in one run.
// When this succeeds, the counts add up exactly to the number of points, so the DC can cut the run
// by them.
bool Player::polyPoly(uint32_t type, LeReader& r, bool small, std::vector<TPoint>& pts,
                      std::vector<int32_t>& counts) {
    r.skip(16);
    const uint32_t polys = r.u32();
    const uint32_t total = r.u32();
    const std::size_t each = small ? 4 : 8;
    // The first test on the counts must stay ahead of the second: it makes sure that the
    // subtraction in the second cannot wrap below 0.
    if (!r.ok() || polys > r.remaining() / 4 ||
        total > (r.remaining() - std::size_t{polys} * 4) / each) {
        skip(type, "polygon and point counts do not fit in the record");
        return false;
    }
    counts.resize(polys);
    // Summed in 64 bits, since a 32-bit sum of large counts could wrap round and match the total
    // by accident.
    uint64_t sum = 0;
    for (int32_t& c : counts) {
        const uint32_t n = r.u32();
        sum += n;
        c = static_cast<int32_t>(std::min<uint32_t>(n, 0x7FFFFFFF));
    }
    if (sum != total) {
        skip(type, "polygon point counts do not add up to the total");
        return false;
    }
    pts.resize(total);
    for (TPoint& p : pts) {
        p.x = small ? r.i16() : r.i32();
        p.y = small ? r.i16() : r.i32();
    }
    return true;
}

// Reads region data: a header of at least 32 bytes, then rectangles of 16 bytes each. `out` is set
// only on success. The caller decides which coordinates the rectangles are in: device pixels for
// clipping, logical units for painting.
bool Player::region(uint32_t type, LeReader& r, uint32_t size, Region& out) {
    if (size > r.remaining() || size < 32) {
        skip(type, "region data does not fit in the record");
        return false;
    }
    // A reader over the region's own bytes, so that a false rectangle count cannot reach into what
    // follows in the record.
    LeReader d(r.view(size));
    const uint32_t headerSize = d.u32();
    d.u32(); // type
    const uint32_t count = d.u32();
    if (headerSize < 32 || headerSize > size) {
        skip(type, "bad region header");
        return false;
    }
    // The header states its own length, so the rectangles are looked for behind it and not at a
    // fixed 32.
    d.seek(headerSize);
    if (!d.ok() || count > d.remaining() / 16) {
        skip(type, "region rectangle count does not fit in the record");
        return false;
    }
    std::vector<TRect> rects(count);
    for (TRect& rc : rects)
        rc = TRect{d.i32(), d.i32(), d.i32(), d.i32()};
    // Building the region can fail for a list of rectangles that is too complex; that costs this
    // one record and the playing goes on.
    std::optional<Region> rgn = Region::tryFromRects(rects);
    if (!rgn) {
        skip(type, "region too complex");
        return false;
    }
    out = std::move(*rgn);
    return true;
}

// Turns a bitmap inside a record into a Bitmap. `keepAlpha` asks for the fourth byte of 32-bit
// pixels to be read as alpha, which only alpha blending wants. `out` is usable only when this
// answers true.
bool Player::dib(uint32_t type, LeReader& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                 uint32_t cbBits, uint32_t usage, bool keepAlpha, Bitmap& out) {
    // Offsets in a record count from its first byte, type and size included, so the whole record
    // is taken here and not what the reader has left.
    const std::string_view rec = r.bytes();
    // The sums are made in 64 bits, so that an offset near 4 GB plus a length cannot wrap to a
    // small number. The 40 bytes are the smallest header accepted, which makes the fixed offsets
    // read below valid.
    if (uint64_t{offBmi} + cbBmi > rec.size() || uint64_t{offBits} + cbBits > rec.size() ||
        cbBmi < 40) {
        skip(type, "bitmap lies outside its record");
        return false;
    }
    if (usage != DIB_RGB_COLORS) {
        skip(type, "bitmaps with palette indexes are not supported");
        return false;
    }
    std::string_view bmi = rec.substr(offBmi, cbBmi);
    const std::string_view bits = rec.substr(offBits, cbBits);
    LeReader hr(bmi);
    const uint32_t biSize = hr.u32();
    // Skips size, width, height and planes, which take 4 + 4 + 4 + 2 bytes.
    hr.seek(14);
    const uint16_t bitCount = hr.u16();
    const uint32_t compression = hr.u32();
    if (biSize < 40 || biSize > cbBmi) {
        skip(type, "bad bitmap header");
        return false;
    }
    // A BMP file around the DIB, so that the one checked decoder reads it. A 32-bit DIB whose
    // fourth byte is alpha gets masks that say so.
    std::string file;
    std::string header(bmi);
    if (keepAlpha && bitCount == 32 && compression == kBiRgb) {
        // Cut to the 40 basic bytes, so that the four masks of 4 bytes follow directly and the
        // header has the 56 bytes that are then written as its size.
        header = std::string(bmi.substr(0, 40));
        patchU32(header, 0, 56);
        patchU32(header, 16, kBiBitfields);
        putU32(header, 0x00FF0000);
        putU32(header, 0x0000FF00);
        putU32(header, 0x000000FF);
        putU32(header, 0xFF000000);
    }
    file.reserve(kBmpFileHeaderSize + header.size() + bits.size());
    putU16(file, kBmpSignature);
    putU32(file, static_cast<uint32_t>(kBmpFileHeaderSize + header.size() + bits.size()));
    putU32(file, 0);
    // Where the pixels begin in the file: behind the file header, the bitmap header and the masks
    // or colour table that came with it. With the 14 bytes of a BMP file header, a bare 40-byte
    // header gives 54 and the one with alpha masks 70.
    putU32(file, static_cast<uint32_t>(kBmpFileHeaderSize + header.size()));
    file += header;
    file += bits;
    std::string why;
    if (!decodeBmp(file, out, &why)) {
        skipWith(type, [&] { return std::string("bitmap cannot be read: ") + why; });
        return false;
    }
    return true;
}

// Plays both text records. Both have the same fields and differ in the string, which has two bytes
// a character in the wide form and one in the other.
bool Player::text(uint32_t type, LeReader& r, bool wide) {
    r.skip(16); // bounds
    r.u32();    // graphics mode
    r.f32();    // x scale
    r.f32();    // y scale
    const int32_t x = r.i32();
    const int32_t y = r.i32();
    const uint32_t chars = r.u32();
    const uint32_t offString = r.u32();
    const uint32_t options = r.u32();
    // The braces matter: they guarantee that the four reads happen from left to right, which the
    // arguments of a plain function call would not. The same holds for the other braced reads
    // here.
    TRect rc{r.i32(), r.i32(), r.i32(), r.i32()};
    const uint32_t offDx = r.u32();
    if (!r.ok()) {
        skip(type, "record too short for text");
        return false;
    }
    {
        const TPoint at[] = {{x, y}};
        if (!inRange(type, at))
            return false;
    }
    const std::size_t unit = wide ? 2 : 1;
    const std::string_view rec = r.bytes();
    if (offString > rec.size() || chars > (rec.size() - offString) / unit) {
        skip(type, "text lies outside its record");
        return false;
    }
    if (options & ETO_GLYPH_INDEX) {
        skip(type, "text given as glyph indexes");
        return false;
    }
    LeReader s(rec.substr(offString, std::size_t{chars} * unit));
    std::u16string units;
    units.reserve(chars);
    for (uint32_t i = 0; i < chars; ++i)
        units.push_back(static_cast<char16_t>(wide ? s.u16() : s.u8()));
    // Advances: one per UTF-16 unit (two with ETO_PDY, the second being vertical); ours are
    // one per code point, a surrogate pair taking the sum of its two.
    std::vector<int32_t> dx;
    // With ETO_PDY each character has two numbers, 8 bytes in all, and the vertical one is read
    // and dropped. ETO_PDY is not passed on to extTextOut for the same reason.
    const std::size_t per = (options & ETO_PDY) ? 2 : 1;
    // Advances that are missing or lie outside the record do not stop the text: dx stays empty and
    // the text is still drawn.
    if (offDx != 0 && offDx <= rec.size() && chars <= (rec.size() - offDx) / (4 * per)) {
        LeReader d(rec.substr(offDx, std::size_t{chars} * 4 * per));
        for (uint32_t i = 0; i < chars; ++i) {
            const int32_t v = d.i32();
            if (per == 2)
                d.i32();
            // True for the second half of a surrogate pair. Units D83D and DE00 with advances 10
            // and 2 are one code point, so dx gets a single 12. Without this the later advances
            // would all move one character along.
            const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF && i > 0 &&
                             units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
            if (low && !dx.empty())
                dx.back() += v;
            else
                dx.push_back(v);
        }
    }
    // 8-bit text is Windows-1252, except in a symbol font, whose codes the font maps itself.
    const std::string utf8 = wide ? fromUtf16(units) : [&] {
        // For a symbol font each byte becomes the code point of the same number, because a change
        // through a code page would move the codes above 127 away from those the font knows.
        std::string t;
        if (!currentFont(dc_)->isSymbol())
            return toUtf8(rec.substr(offString, chars), CodePage::Cp1252);
        for (char16_t c : units)
            appendUtf8(t, c);
        return t;
    }();
    // The rectangle is handed over only when an option uses it, since the record has the fields
    // whether they mean something or not.
    const uint32_t opts = options & (ETO_OPAQUE | ETO_CLIPPED);
    extTextOut(dc_, x, y, opts, opts ? &rc : nullptr, utf8, dx);
    return true;
}

// BITBLT, STRETCHBLT, STRETCHDIBITS, SETDIBITSTODEVICE, ALPHABLEND, TRANSPARENTBLT.
bool Player::blt(uint32_t type, LeReader& r) {
    // Two record layouts are read into one set of variables, so that the checks and the decoding
    // further down are shared. The reads must keep the exact order of the fields.
    r.skip(16); // bounds
    int32_t xd = 0, yd = 0, cxd = 0, cyd = 0, xs = 0, ys = 0, cxs = 0, cys = 0;
    uint32_t rop = SRCCOPY, usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    uint32_t extra = 0; // blend function or transparent colour
    bool flipSource = false;
    if (type == EMR_STRETCHDIBITS || type == EMR_SETDIBITSTODEVICE) {
        xd = r.i32();
        yd = r.i32();
        xs = r.i32();
        ys = r.i32();
        cxs = r.i32();
        cys = r.i32();
        offBmi = r.u32();
        cbBmi = r.u32();
        offBits = r.u32();
        cbBits = r.u32();
        usage = r.u32();
        if (type == EMR_STRETCHDIBITS) {
            rop = r.u32();
            cxd = r.i32();
            cyd = r.i32();
        } else {
            const uint32_t startScan = r.u32();
            r.u32(); // scans
            cxd = cxs;
            cyd = cys;
            if (r.ok() && startScan != 0) {
                skip(type, "bitmaps set in bands are not supported");
                return false;
            }
        }
        // In these two records the source rectangle may be counted from the bottom row, which is
        // settled once the bitmap is decoded.
        flipSource = true;
    } else {
        xd = r.i32();
        yd = r.i32();
        cxd = r.i32();
        cyd = r.i32();
        if (type == EMR_ALPHABLEND || type == EMR_TRANSPARENTBLT)
            extra = r.u32();
        else
            rop = r.u32();
        xs = r.i32();
        ys = r.i32();
        r.skip(24); // source transform
        r.u32();    // source background colour
        usage = r.u32();
        offBmi = r.u32();
        cbBmi = r.u32();
        offBits = r.u32();
        cbBits = r.u32();
        // A BITBLT record has no source size and copies pixel for pixel; the other types in this
        // layout carry their own size, read next.
        cxs = cxd;
        cys = cyd;
        if (type != EMR_BITBLT) {
            cxs = r.i32();
            cys = r.i32();
        }
    }
    if (!r.ok()) {
        skip(type, "record too short for a bitmap transfer");
        return false;
    }
    {
        // Added as doubles and then clamped, since position plus size can pass 32 bits. The
        // clamped corner is still far beyond the device range at ordinary scales and is refused
        // there.
        const double x1 = static_cast<double>(xd) + cxd, y1 = static_cast<double>(yd) + cyd;
        const TPoint box[] = {
            {xd, yd}, {clampI32(x1), yd}, {xd, clampI32(y1)}, {clampI32(x1), clampI32(y1)}};
        if (!inRange(type, box))
            return false;
    }
    // A transfer without a bitmap is one whose raster operation needs no source, such as a pattern
    // fill. It has to leave before dib, which would refuse the empty header.
    if (cbBmi == 0 && (type == EMR_BITBLT || type == EMR_STRETCHBLT)) {
        dc_.patBlt(xd, yd, cxd, cyd, rop);
        return true;
    }
    Bitmap bm;
    if (!dib(type, r, offBmi, cbBmi, offBits, cbBits, usage, type == EMR_ALPHABLEND, bm))
        return false;
    if (flipSource) {
        // DIB coordinates count rows from the bottom of a bottom-up bitmap.
        LeReader hr(r.bytes().substr(offBmi, cbBmi));
        // The height stands at offset 8 of the bitmap header. A positive one means that rows are
        // stored from the bottom up, a negative one from the top down.
        hr.seek(8);
        // Turns a row counted from the bottom into one counted from the top, as the source DC
        // needs. In a bitmap of 100 rows, ys = 0 with cys = 20 means the lowest 20 rows and
        // becomes 100 - 0 - 20 = 80.
        if (hr.i32() > 0)
            ys = static_cast<int32_t>(int64_t{bm.height()} - ys - cys);
    }
    // The source DC draws from bm, which is declared before it and so outlives it.
    DC src(&bm);
    switch (type) {
    case EMR_ALPHABLEND: {
        // The blend function is packed into one 32-bit number, operation in the lowest byte.
        // 0x01FF0000 gives operation 0, flags 0, constant alpha 255 and alpha format 1.
        BLENDFUNCTION bf;
        bf.BlendOp = static_cast<uint8_t>(extra & 0xFF);
        bf.BlendFlags = static_cast<uint8_t>((extra >> 8) & 0xFF);
        bf.SourceConstantAlpha = static_cast<uint8_t>((extra >> 16) & 0xFF);
        bf.AlphaFormat = static_cast<uint8_t>((extra >> 24) & 0xFF);
        dc_.alphaBlend(xd, yd, cxd, cyd, &src, xs, ys, cxs, cys, bf);
        break;
    }
    case EMR_TRANSPARENTBLT:
        dc_.transparentBlt(xd, yd, cxd, cyd, &src, xs, ys, cxs, cys,
                           static_cast<int32_t>(extra & 0x00FFFFFF));
        break;
    default:
        // Equal sizes go to bitBlt, which copies pixels as they are, and the stretch mode plays no
        // part.
        if (cxd == cxs && cyd == cys)
            dc_.bitBlt(xd, yd, cxd, cyd, &src, xs, ys, rop);
        else
            dc_.stretchBlt(xd, yd, cxd, cyd, &src, xs, ys, cxs, cys, rop);
        break;
    }
    return true;
}

// MASKBLT and PLGBLT: a source bitmap and an optional monochrome mask.
bool Player::maskedBlt(uint32_t type, LeReader& r) {
    // Reads both record kinds. MASKBLT gives a box and a raster code, PLGBLT three corners of a
    // parallelogram and a source size; the source bitmap and mask fields that follow are shared.
    r.skip(16); // bounds
    std::array<TPoint, 3> corners{};
    int32_t xd = 0, yd = 0, cxd = 0, cyd = 0, cxs = 0, cys = 0;
    uint32_t rop4 = 0;
    if (type == EMR_MASKBLT) {
        xd = r.i32();
        yd = r.i32();
        cxd = r.i32();
        cyd = r.i32();
        rop4 = r.u32();
    } else {
        for (TPoint& c : corners)
            c = {r.i32(), r.i32()};
    }
    const int32_t xs = r.i32();
    const int32_t ys = r.i32();
    if (type == EMR_PLGBLT) {
        cxs = r.i32();
        cys = r.i32();
    }
    r.skip(24); // source transform
    r.u32();    // source background colour
    const uint32_t usage = r.u32();
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    const int32_t xm = r.i32();
    const int32_t ym = r.i32();
    const uint32_t maskUsage = r.u32();
    const uint32_t offBmiM = r.u32(), cbBmiM = r.u32(), offBitsM = r.u32(), cbBitsM = r.u32();
    if (!r.ok()) {
        skip(type, "record too short for a masked transfer");
        return false;
    }
    if (type == EMR_MASKBLT) {
        const double x1 = static_cast<double>(xd) + cxd, y1 = static_cast<double>(yd) + cyd;
        // The box is put into the corners as well, in the order upper left, upper right, lower
        // left, so that one range check serves both kinds.
        corners = {TPoint{xd, yd}, TPoint{clampI32(x1), yd}, TPoint{xd, clampI32(y1)}};
    }
    if (!inRange(type, corners))
        return false;
    if (cbBmi == 0) {
        skip(type, "a masked transfer without a source bitmap");
        return false;
    }
    Bitmap src;
    if (!dib(type, r, offBmi, cbBmi, offBits, cbBits, usage, false, src))
        return false;
    Bitmap mask;
    if (cbBmiM != 0 && !dib(type, r, offBmiM, cbBmiM, offBitsM, cbBitsM, maskUsage, false, mask))
        return false;
    // No mask is told to the DC by a null pointer, not by an empty bitmap.
    const Bitmap* maskPtr = cbBmiM != 0 ? &mask : nullptr;
    DC sdc(&src);
    if (type == EMR_MASKBLT)
        dc_.maskBlt(xd, yd, cxd, cyd, &sdc, xs, ys, maskPtr, xm, ym, rop4);
    else
        dc_.plgBlt(corners, &sdc, xs, ys, cxs, cys, maskPtr, xm, ym);
    return true;
}

bool Player::record(uint32_t type, LeReader& r) {
    // Skips the type and the size, 4 bytes each, so that each play function starts at its first
    // own field.
    r.seek(8);
    switch (type) {
    case EMR_HEADER:
        // The header was read before playing; a second one is out of place.
        if (at_ != 0)
            skip(type, "a second header");
        // The header at offset 0 counts as a played record, although there is nothing left to do
        // for it.
        return at_ == 0;
    case EMR_EOF:
        return true;
    // Comments are counted and also taken as played; their content is not read.
    case EMR_GDICOMMENT:
        ++rep_.comments;
        return true;

    // ---- lines and shapes
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        return playPoly(type, r);
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        return playPolyPoly(type, r);
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        return playPolyDraw(type, r);
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT:
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO:
        return playBoxShape(type, r);
    case EMR_ANGLEARC:
        return playAngleArc(type, r);
    case EMR_SETPIXELV:
        return playSetPixel(type, r);
    case EMR_MOVETOEX:
    case EMR_LINETO:
        return playMoveOrLine(type, r);
    case EMR_EXTFLOODFILL:
        return playFloodFill(type, r);

    // ---- attributes
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETARCDIRECTION:
    case EMR_SETMAPMODE:
        return playAttribute(type, r);
    case EMR_SETMITERLIMIT:
        return playMiterLimit(type, r);
    case EMR_SETBRUSHORGEX:
        return playBrushOrg(type, r);

    // ---- mapping
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
        return playWindowOrViewport(type, r);
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
        return playScaleExtent(type, r);
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM:
        return playWorldTransform(type, r);
    case EMR_SAVEDC:
        // Bounds the memory that save records can take. A refused save must not reach the DC
        // either, or the two stacks would differ and later restores would bring back the wrong
        // mapping.
        if (saved_.size() >= static_cast<std::size_t>(kMaxSaveDepth)) {
            skip(type, "saved states nested too deep");
            return false;
        }
        dc_.saveDC();
        saved_.push_back(map_);
        return true;
    case EMR_RESTOREDC:
        return playRestoreDC(type, r);

    // ---- clipping
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT:
        return playClipRect(type, r);
    case EMR_OFFSETCLIPRGN:
        return playOffsetClip(type, r);
    case EMR_EXTSELECTCLIPRGN:
        return playSelectClipRegion(type, r);
    case EMR_SETMETARGN:
        return true;

    // ---- paths
    case EMR_BEGINPATH:
        dc_.beginPath();
        return true;
    case EMR_ENDPATH:
        dc_.endPath();
        return true;
    case EMR_CLOSEFIGURE:
        dc_.closeFigure();
        return true;
    case EMR_ABORTPATH:
        dc_.abortPath();
        return true;
    case EMR_FLATTENPATH:
        dc_.flattenPath();
        return true;
    case EMR_WIDENPATH:
        dc_.widenPath();
        return true;
    case EMR_FILLPATH:
        dc_.fillPath();
        return true;
    case EMR_STROKEPATH:
        dc_.strokePath();
        return true;
    case EMR_STROKEANDFILLPATH:
        dc_.strokeAndFillPath();
        return true;
    case EMR_SELECTCLIPPATH:
        return playSelectClipPath(type, r);

    // ---- regions
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
        return playPaintRegion(type, r);

    // ---- objects
    case EMR_SELECTOBJECT:
        return playSelectObject(type, r);
    case EMR_DELETEOBJECT:
        return playDeleteObject(type, r);
    case EMR_CREATEPEN:
        return playCreatePen(type, r);
    case EMR_EXTCREATEPEN:
        return playExtCreatePen(type, r);
    case EMR_CREATEBRUSHINDIRECT:
        return playCreateBrush(type, r);
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        return playPatternBrush(type, r);
    case EMR_EXTCREATEFONTINDIRECTW:
        return playCreateFont(type, r);
    case EMR_CREATEPALETTE:
        return playCreatePalette(type, r);
    case EMR_SELECTPALETTE:
    case EMR_REALIZEPALETTE:
    case EMR_SETPALETTEENTRIES:
    case EMR_RESIZEPALETTE:
    case EMR_SETMAPPERFLAGS:
    case EMR_SETICMMODE:
    case EMR_SETCOLORADJUSTMENT:
    case EMR_SETLAYOUT:
    case EMR_SETCOLORSPACE:
    case EMR_DELETECOLORSPACE:
        // Colour management, palettes and layout have no part in our true-colour drawing.
        return true;

    // ---- text and bitmaps
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
        return text(type, r, type == EMR_EXTTEXTOUTW);
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_SETDIBITSTODEVICE:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        return blt(type, r);
    case EMR_MASKBLT:
    case EMR_PLGBLT:
        return maskedBlt(type, r);
    case EMR_GRADIENTFILL:
        return playGradientFill(type, r);
    default:
        skip(type, "not supported");
        return false;
    }
}

// Poly-Bézier, polygon, polyline and their "to" forms, in 32- or 16-bit points.
bool Player::playPoly(uint32_t type, LeReader& r) {
    // The 16-bit record types are all numbered above the 32-bit ones, so one comparison tells the
    // forms apart.
    const bool small = type >= EMR_POLYBEZIER16;
    std::vector<TPoint> pts;
    if (!points(type, r, small, pts) || !inRange(type, pts))
        return false;
    // Both families list their shapes in the same order, so subtracting the distance turns a
    // 16-bit type into its 32-bit twin: POLYGON16 becomes POLYGON. That leaves one switch for ten
    // types.
    switch (small ? type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type) {
    case EMR_POLYBEZIER:
        dc_.polyBezier(pts);
        break;
    case EMR_POLYGON:
        dc_.polygon(pts);
        break;
    case EMR_POLYLINE:
        dc_.polyline(pts);
        break;
    case EMR_POLYBEZIERTO:
        dc_.polyBezierTo(pts);
        break;
    default:
        dc_.polylineTo(pts);
        break;
    }
    return true;
}

// Polypolylines and polypolygons.
bool Player::playPolyPoly(uint32_t type, LeReader& r) {
    const bool small = type >= EMR_POLYPOLYLINE16;
    std::vector<TPoint> pts;
    std::vector<int32_t> counts;
    if (!polyPoly(type, r, small, pts, counts) || !inRange(type, pts))
        return false;
    if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16)
        dc_.polyPolygon(pts, counts);
    else
        dc_.polyPolyline(pts, counts);
    return true;
}

// A figure of moves, lines and Bézier runs by point type.
bool Player::playPolyDraw(uint32_t type, LeReader& r) {
    // Plays points with a type byte each. The types follow the points in the record, so the points
    // must be read first.
    std::vector<TPoint> pts;
    if (!points(type, r, type == EMR_POLYDRAW16, pts) || !inRange(type, pts))
        return false;
    if (!r.has(pts.size()))
        return tooShort(type);
    const std::string_view types = r.view(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto t = static_cast<uint8_t>(types[i]);
        if ((t & ~PT_CLOSEFIGURE) == PT_MOVETO) {
            dc_.moveTo(pts[i].x, pts[i].y);
        } else if ((t & ~PT_CLOSEFIGURE) == PT_BEZIERTO && i + 2 < pts.size()) {
            dc_.polyBezierTo(std::span<const TPoint>(pts).subspan(i, 3));
            i += 2;
        } else {
            dc_.lineTo(pts[i].x, pts[i].y);
        }
        if (t & PT_CLOSEFIGURE)
            dc_.closeFigure();
    }
    return true;
}

// Ellipse, rectangle, rounded rectangle, arc, chord, pie and arc-to in their bounding box.
bool Player::playBoxShape(uint32_t type, LeReader& r) {
    // The records share their first four fields and grow from there: nothing more for ellipse and
    // rectangle, two corner sizes for the rounded rectangle, two points for the arc family. Fields
    // are read as far as the type has them.
    const int32_t a = r.i32(), b = r.i32(), c = r.i32(), d = r.i32();
    const TPoint box[] = {{a, b}, {c, b}, {a, d}, {c, d}};
    // After a failed read the numbers mean nothing, so the range check is left out and the
    // tooShort further down gives the true reason.
    if (r.ok() && !inRange(type, box))
        return false;
    if (type == EMR_ELLIPSE || type == EMR_RECTANGLE) {
        if (!r.ok())
            return tooShort(type);
        if (type == EMR_ELLIPSE)
            dc_.ellipse(a, b, c, d);
        else
            dc_.rectangle(a, b, c, d);
        return true;
    }
    const int32_t e = r.i32(), f = r.i32();
    if (type == EMR_ROUNDRECT) {
        if (!r.ok())
            return tooShort(type);
        dc_.roundRect(a, b, c, d, e, f);
        return true;
    }
    const int32_t g = r.i32(), k = r.i32();
    if (!r.ok())
        return tooShort(type);
    if (type == EMR_ARC)
        dc_.arc(a, b, c, d, e, f, g, k);
    else if (type == EMR_CHORD)
        dc_.chord(a, b, c, d, e, f, g, k);
    else if (type == EMR_PIE)
        dc_.pie(a, b, c, d, e, f, g, k);
    else
        dc_.arcTo(a, b, c, d, e, f, g, k);
    return true;
}

bool Player::playAngleArc(uint32_t type, LeReader& r) {
    const int32_t x = r.i32(), y = r.i32();
    const uint32_t radius = r.u32();
    const float start = r.f32(), sweep = r.f32();
    if (!r.ok())
        return tooShort(type);
    // A sweep that is infinite or not a number names no arc and could not be divided into curve
    // pieces.
    if (!std::isfinite(start) || !std::isfinite(sweep)) {
        skip(type, "angles are not numbers");
        return false;
    }
    // The box of the full circle is checked, whatever part of it the arc covers. It is worked out
    // in double and clamped, so a radius near the 32-bit limit does not overflow at the corners.
    const int64_t rr = std::min<uint32_t>(radius, 0x7FFFFFFF);
    const TPoint box[] = {
        {clampI32(x - static_cast<double>(rr)), clampI32(y - static_cast<double>(rr))},
        {clampI32(x + static_cast<double>(rr)), clampI32(y + static_cast<double>(rr))},
        {clampI32(x - static_cast<double>(rr)), clampI32(y + static_cast<double>(rr))},
        {clampI32(x + static_cast<double>(rr)), clampI32(y - static_cast<double>(rr))}};
    if (!inRange(type, box))
        return false;
    dc_.angleArc(x, y, radius, start, sweep);
    return true;
}

bool Player::playSetPixel(uint32_t type, LeReader& r) {
    // There is no range check here, since one pixel costs the same wherever it falls. The top byte
    // of the colour is cleared and leaves plain red, green and blue.
    const int32_t x = r.i32(), y = r.i32();
    const uint32_t c = r.u32();
    if (!r.ok())
        return tooShort(type);
    dc_.setPixelV(x, y, static_cast<int32_t>(c & 0x00FFFFFF));
    return true;
}

bool Player::playMoveOrLine(uint32_t type, LeReader& r) {
    const int32_t x = r.i32(), y = r.i32();
    if (!r.ok())
        return tooShort(type);
    const TPoint at[] = {{x, y}};
    if (!inRange(type, at))
        return false;
    if (type == EMR_MOVETOEX)
        dc_.moveTo(x, y);
    else
        dc_.lineTo(x, y);
    return true;
}

bool Player::playFloodFill(uint32_t type, LeReader& r) {
    const int32_t x = r.i32(), y = r.i32();
    const uint32_t c = r.u32();
    const uint32_t mode = r.u32();
    if (!r.ok())
        return tooShort(type);
    dc_.extFloodFill(x, y, static_cast<int32_t>(c & 0x00FFFFFF),
                     mode == 1 ? FLOODFILLSURFACE : FLOODFILLBORDER);
    return true;
}

// The attributes of one value: modes, colours, text alignment, arc direction, map mode.
bool Player::playAttribute(uint32_t type, LeReader& r) {
    const uint32_t v = r.u32();
    if (!r.ok())
        return tooShort(type);
    // Keeps a value above the signed range from turning negative. Text alignment and the colours
    // are taken from the unsigned value instead.
    const int iv = static_cast<int>(std::min<uint32_t>(v, 0x7FFFFFFF));
    switch (type) {
    case EMR_SETBKMODE:
        dc_.setBkMode(iv);
        break;
    case EMR_SETPOLYFILLMODE:
        dc_.setPolyFillMode(iv);
        break;
    case EMR_SETROP2:
        dc_.setROP2(iv);
        break;
    case EMR_SETSTRETCHBLTMODE:
        dc_.setStretchBltMode(iv);
        break;
    case EMR_SETTEXTALIGN:
        dc_.setTextAlign(v);
        break;
    case EMR_SETTEXTCOLOR:
        dc_.setTextColor(static_cast<int32_t>(v & 0x00FFFFFF));
        break;
    case EMR_SETBKCOLOR:
        dc_.setBkColor(static_cast<int32_t>(v & 0x00FFFFFF));
        break;
    case EMR_SETARCDIRECTION:
        dc_.setArcDirection(iv);
        break;
    // The map mode is the one type left. It is checked here, because page() would treat an unknown
    // mode as MM_TEXT without a word.
    default:
        if (iv < MM_TEXT || iv > MM_ANISOTROPIC) {
            skipWith(type, [&] { return std::string("unknown map mode ") + std::to_string(v); });
            return false;
        }
        map_.mapMode = iv;
        return applyMapping();
    }
    return true;
}

bool Player::playMiterLimit(uint32_t type, LeReader& r) {
    // Written as a float by most writers, as an integer by some.
    const uint32_t bits = r.u32();
    if (!r.ok())
        return tooShort(type);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    // The integer 10 read as a float is a tiny number near 0, so it fails the test and is
    // converted to 10.0. A true float of 10.0 passes as it is. Values that are not numbers fail
    // the test too.
    if (!(f >= 1.0f && f < 1e6f))
        f = static_cast<float>(bits);
    dc_.setMiterLimit(f);
    return true;
}

bool Player::playBrushOrg(uint32_t type, LeReader& r) {
    const int32_t x = r.i32(), y = r.i32();
    if (!r.ok())
        return tooShort(type);
    dc_.setBrushOrg(x, y);
    return true;
}

// The window's and the viewport's extent or origin.
bool Player::playWindowOrViewport(uint32_t type, LeReader& r) {
    const int32_t x = r.i32(), y = r.i32();
    if (!r.ok())
        return tooShort(type);
    // An extent of 0 would make page() divide by 0 or flatten an axis, so it is refused before
    // map_ is touched.
    if ((type == EMR_SETWINDOWEXTEX || type == EMR_SETVIEWPORTEXTEX) && (x == 0 || y == 0)) {
        skip(type, "an extent of 0");
        return false;
    }
    if (type == EMR_SETWINDOWEXTEX) {
        map_.wex = x;
        map_.wey = y;
    } else if (type == EMR_SETWINDOWORGEX) {
        map_.wox = x;
        map_.woy = y;
    } else if (type == EMR_SETVIEWPORTEXTEX) {
        map_.vex = x;
        map_.vey = y;
    } else {
        map_.vox = x;
        map_.voy = y;
    }
    // One call for all four records, since each of them changes a part of the same map.
    return applyMapping();
}

bool Player::playScaleExtent(uint32_t type, LeReader& r) {
    // Held in 64 bits, so that the product of an extent and a factor, each of at most 32 bits,
    // fits before the division.
    const int64_t xn = r.i32(), xd = r.i32(), yn = r.i32(), yd = r.i32();
    if (!r.ok())
        return tooShort(type);
    int32_t& ex = type == EMR_SCALEWINDOWEXTEX ? map_.wex : map_.vex;
    int32_t& ey = type == EMR_SCALEWINDOWEXTEX ? map_.wey : map_.vey;
    // Both axes are tested before either is written, so a refused record leaves the extents as
    // they were. The division cuts off: 100 * 3 / 2 gives 150, but 1 * 1 / 2 gives 0 and is
    // refused.
    if (xd == 0 || yd == 0 || ex * xn / xd == 0 || ey * yn / yd == 0 ||
        std::abs(ex * xn / xd) > 0x7FFFFFFF || std::abs(ey * yn / yd) > 0x7FFFFFFF) {
        skip(type, "the scaled extent is 0 or out of range");
        return false;
    }
    ex = static_cast<int32_t>(ex * xn / xd);
    ey = static_cast<int32_t>(ey * yn / yd);
    return applyMapping();
}

bool Player::playWorldTransform(uint32_t type, LeReader& r) {
    XFORM xf{r.f32(), r.f32(), r.f32(), r.f32(), r.f32(), r.f32()};
    const uint32_t mode = type == EMR_MODIFYWORLDTRANSFORM ? r.u32() : 0;
    if (!r.ok())
        return tooShort(type);
    const Affine a = Affine::fromXform(xf);
    // The identity mode ignores the coefficients in the record, so they may be anything there. In
    // the other modes a bad transform is refused before it is multiplied into the one in force.
    if (mode != static_cast<uint32_t>(MWT_IDENTITY) && (!finite(a) || a.determinant() == 0)) {
        skip(type, "a transform that cannot be inverted");
        return false;
    }
    if (type == EMR_SETWORLDTRANSFORM)
        map_.world = a;
    else if (mode == static_cast<uint32_t>(MWT_IDENTITY))
        map_.world = Affine{};
    else if (mode == static_cast<uint32_t>(MWT_LEFTMULTIPLY))
        map_.world = a.followedBy(map_.world);
    else if (mode == static_cast<uint32_t>(MWT_RIGHTMULTIPLY))
        map_.world = map_.world.followedBy(a);
    else if (mode == 4) // MWT_SET
        map_.world = a;
    else {
        skipWith(type,
                 [&] { return std::string("unknown transform mode ") + std::to_string(mode); });
        return false;
    }
    return applyMapping();
}

bool Player::playRestoreDC(uint32_t type, LeReader& r) {
    const int32_t level = r.i32();
    if (!r.ok())
        return tooShort(type);
    const auto depth = static_cast<int64_t>(saved_.size());
    // How many saves to pop: -level for a relative level, depth - level + 1 for an
    // absolute one.
    const int64_t pop = level < 0 ? -int64_t{level} : depth - level + 1;
    // With three states saved, level -1 pops one, level 1 pops all three and level 3 pops one.
    // Level 4 would pop none and is refused, as is level 0.
    if (level == 0 || pop < 1 || pop > depth) {
        skipWith(type, [&] { return std::string("no saved state ") + std::to_string(level); });
        return false;
    }
    // Passed on in the relative form, because absolute levels in the DC also count the caller's
    // saves and the one that run made, which the metafile knows nothing about.
    dc_.restoreDC(static_cast<int>(-pop));
    map_ = saved_[static_cast<std::size_t>(depth - pop)];
    saved_.resize(static_cast<std::size_t>(depth - pop));
    // The DC has restored its own half, but total_ and lastGood_ still describe the state before.
    // This brings them into line and selects the pen in its device form again.
    return applyMapping();
}

bool Player::playClipRect(uint32_t type, LeReader& r) {
    const int32_t a = r.i32(), b = r.i32(), c = r.i32(), d = r.i32();
    if (!r.ok())
        return tooShort(type);
    if (type == EMR_INTERSECTCLIPRECT)
        dc_.intersectClipRect(a, b, c, d);
    else
        dc_.excludeClipRect(a, b, c, d);
    return true;
}

bool Player::playOffsetClip(uint32_t type, LeReader& r) {
    const int32_t x = r.i32(), y = r.i32();
    if (!r.ok())
        return tooShort(type);
    // An offset is a distance and not a place, so the coefficients below are used without the
    // shifts. Under a scale of 2 an offset of 10 moves the clip by 20 pixels.
    const Affine t = map_.world.followedBy(page()).followedBy(fit_);
    dc_.offsetClipRgn(clampI32(std::round(x * t.m11 + y * t.m21)),
                      clampI32(std::round(x * t.m12 + y * t.m22)));
    constrainClip();
    return true;
}

bool Player::playSelectClipRegion(uint32_t type, LeReader& r) {
    const uint32_t size = r.u32();
    const uint32_t mode = r.u32();
    if (!r.ok())
        return tooShort(type);
    if (mode < static_cast<uint32_t>(RGN_AND) || mode > static_cast<uint32_t>(RGN_COPY)) {
        skipWith(type, [&] { return std::string("unknown region mode ") + std::to_string(mode); });
        return false;
    }
    // No region data together with the copy mode means "no clip". While playing, that is the clip
    // the DC had at the start, not an unlimited one. The other modes need a region to combine
    // with.
    if (size == 0) {
        if (mode != static_cast<uint32_t>(RGN_COPY)) {
            skip(type, "no region");
            return false;
        }
        dc_.selectClipRgn(baseClip_ ? &*baseClip_ : nullptr);
        return true;
    }
    Region rgn;
    if (!region(type, r, size, rgn))
        return false;
    // Clip regions are in the reference device's pixels: only the fit applies to them.
    if (fit_.isTranslation() && fit_.dx == std::round(fit_.dx) && fit_.dy == std::round(fit_.dy)) {
        // On a surface, only the part that can land on it (or a margin of its size around
        // it) is kept, so that joining a complex region with another costs what the
        // surface costs.
        if (dc_.bitmap())
            rgn.combine(rgn, Region(backBox(fit_)), RGN_AND);
        rgn.offset(clampI32(fit_.dx), clampI32(fit_.dy));
    } else {
        // Only the part that can land on the surface (or a margin of its size around it)
        // is mapped, and only that part is built, so that a region of huge rectangles, or
        // a fit that magnifies each reference pixel many times, costs no more than the
        // surface.
        rgn.combine(rgn, Region(backBox(fit_)), RGN_AND);
        const XFORM xf = toXform(fit_);
        const TRect margin = surfaceMargin();
        // The region is handed on as plain rectangles with the map and the margin, so that cutting
        // takes place while the new region is built and not after.
        rgn = Region::fromRects(rgn.rects(), &xf, &margin);
    }
    // The modes that join, exchange or replace can reach outside the first clip, which is why
    // constrainClip must follow.
    dc_.extSelectClipRgn(&rgn, static_cast<int>(mode));
    constrainClip();
    return true;
}

bool Player::playSelectClipPath(uint32_t type, LeReader& r) {
    const uint32_t mode = r.u32();
    if (!r.ok())
        return tooShort(type);
    // The mode is clamped to stay positive and left to the DC to judge. A path can cover more than
    // the first clip, hence the call after it.
    dc_.selectClipPath(static_cast<int>(std::min<uint32_t>(mode, 0x7FFFFFFF)));
    constrainClip();
    return true;
}

// Filling, framing, inverting or painting a region.
bool Player::playPaintRegion(uint32_t type, LeReader& r) {
    r.skip(16);
    // The size of the region comes first, then the brush and the frame widths where the type has
    // them, and the region data last. The region is therefore read after those fields.
    const uint32_t size = r.u32();
    uint32_t ih = 0;
    int32_t w = 0, hgt = 0;
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN)
        ih = r.u32();
    if (type == EMR_FRAMERGN) {
        w = r.i32();
        hgt = r.i32();
    }
    if (!r.ok())
        return tooShort(type);
    Region rgn;
    if (!region(type, r, size, rgn))
        return false;
    // Checking the corners of the bounding box covers the whole region, as an affine map keeps
    // what is inside a box inside the mapped one.
    const TRect rb = rgn.bounds();
    const TPoint corners[] = {
        {rb.left, rb.top}, {rb.right, rb.top}, {rb.left, rb.bottom}, {rb.right, rb.bottom}};
    if (!inRange(type, corners))
        return false;
    if (type == EMR_INVERTRGN) {
        dc_.invertRgn(rgn);
    } else if (type == EMR_PAINTRGN) {
        dc_.paintRgn(rgn);
    } else {
        // The brush is used for this call alone; the DC's selected brush stays as it is.
        const std::optional<Brush> b = brushOf(type, ih);
        if (!b)
            return false;
        if (type == EMR_FILLRGN)
            dc_.fillRgn(rgn, *b);
        else
            dc_.frameRgn(rgn, *b, w, hgt);
    }
    return true;
}

bool Player::playSelectObject(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    if (!r.ok())
        return tooShort(type);
    // A bad index is noted in there, and the records that follow are drawn with the object
    // selected before.
    selectObject(type, ih);
    return true;
}

bool Player::playDeleteObject(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    if (!r.ok())
        return tooShort(type);
    // The DC keeps what it has selected (our objects are values).
    return store(type, ih, std::monostate{});
}

bool Player::playCreatePen(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    const uint32_t style = r.u32();
    const int32_t width = r.i32();
    // The width is stored as a point, of which only x counts; y is read to get to the colour.
    r.i32();
    const uint32_t colour = r.u32();
    if (!r.ok())
        return tooShort(type);
    if (!penInRange(type, width))
        return false;
    // The mask keeps the bits for line style, caps, joins and pen type, and drops what lies above
    // them.
    return store(type, ih,
                 Pen::create(static_cast<int>(style & 0x000FFFFF), width,
                             static_cast<int32_t>(colour & 0x00FFFFFF)));
}

bool Player::playExtCreatePen(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    r.skip(16); // a pattern bitmap of the pen's brush is not used
    const uint32_t style = r.u32();
    const uint32_t width = r.u32();
    const uint32_t brushStyle = r.u32();
    const uint32_t colour = r.u32();
    r.u32(); // hatch
    const uint32_t entries = r.u32();
    if (!r.ok())
        return tooShort(type);
    // 16 is also the most dashes GDI takes for a user style. Both limits are tested before the
    // list is made.
    if (entries > r.remaining() / 4 || entries > 16) {
        skip(type, "pen style entries do not fit in the record");
        return false;
    }
    std::vector<uint32_t> user(entries);
    for (uint32_t& u : user)
        u = r.u32();
    const int32_t w = static_cast<int32_t>(std::min<uint32_t>(width, 0x7FFFFFFF));
    if (!penInRange(type, w))
        return false;
    // A pen whose brush is null draws nothing, so it is stored as the stock null pen, whatever its
    // style and width say.
    Pen pen = brushStyle == static_cast<uint32_t>(BS_NULL)
                  ? stockPen(NULL_PEN)
                  : Pen::extCreate(static_cast<int>(style & 0x000FFFFF), w,
                                   static_cast<int32_t>(colour & 0x00FFFFFF), user);
    return store(type, ih, std::move(pen));
}

bool Player::playCreateBrush(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    const uint32_t style = r.u32();
    const uint32_t colour = r.u32() & 0x00FFFFFF;
    const uint32_t hatch = r.u32();
    if (!r.ok())
        return tooShort(type);
    // Null and hatched brushes are made as such; any other style becomes a solid brush of the
    // record's colour.
    Brush b;
    if (style == static_cast<uint32_t>(BS_NULL))
        b = Brush::null();
    else if (style == static_cast<uint32_t>(BS_HATCHED))
        b = Brush::hatched(static_cast<int>(std::min<uint32_t>(hatch, 0xFFFF)),
                           static_cast<int32_t>(colour));
    else
        b = Brush::solid(static_cast<int32_t>(colour));
    return store(type, ih, std::move(b));
}

bool Player::playPatternBrush(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    const uint32_t usage = r.u32();
    const uint32_t offBmi = r.u32(), cbBmi = r.u32(), offBits = r.u32(), cbBits = r.u32();
    if (!r.ok())
        return tooShort(type);
    // Tested before the bitmap is decoded, which may be costly and would be for nothing. The store
    // call cannot succeed here and is made for its note.
    if (!validIndex(ih))
        return store(type, ih, std::monostate{});
    Bitmap bm;
    // A monochrome brush record is read with colours from its own table, whatever usage it states.
    if (!dib(type, r, offBmi, cbBmi, offBits, cbBits,
             type == EMR_CREATEMONOBRUSH ? DIB_RGB_COLORS : usage, false, bm))
        return false;
    return store(type, ih, Brush::patterned(bm));
}

bool Player::playCreateFont(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    LogFont lf;
    lf.height = r.i32();
    lf.width = r.i32();
    lf.escapement = r.i32();
    lf.orientation = r.i32();
    lf.weight = r.i32();
    lf.italic = r.u8() != 0;
    lf.underline = r.u8() != 0;
    lf.strikeOut = r.u8() != 0;
    lf.charSet = r.u8();
    lf.outPrecision = r.u8();
    lf.clipPrecision = r.u8();
    lf.quality = r.u8();
    lf.pitchAndFamily = r.u8();
    std::u16string face;
    // The name has room for 32 units and ends early at a zero. Nothing behind it is read, so it
    // does not matter where the reader stops.
    for (int i = 0; i < 32; ++i) {
        const auto c = static_cast<char16_t>(r.u16());
        if (c == 0)
            break;
        face.push_back(c);
    }
    if (!r.ok())
        return tooShort(type);
    if (!validIndex(ih))
        return store(type, ih, std::monostate{});
    lf.faceName = fromUtf16(face);
    // Sizes far beyond any page are refused rather than rasterised.
    if (lf.height < -100000 || lf.height > 100000 || lf.width < -100000 || lf.width > 100000) {
        skip(type, "font size out of range");
        return false;
    }
    HFONT f = Font::create(lf);
    // When no font can be made, the slot keeps what it held, and a later selection works with
    // that.
    if (!f) {
        skip(type, "no face for the font");
        return false;
    }
    return store(type, ih, std::move(f));
}

bool Player::playCreatePalette(uint32_t type, LeReader& r) {
    const uint32_t ih = r.u32();
    if (!r.ok())
        return tooShort(type);
    // Palettes are not used in drawing, but the slot has to be filled: selecting an empty one
    // would be noted as an error.
    return store(type, ih, true);
}

bool Player::playGradientFill(uint32_t type, LeReader& r) {
    r.skip(16);
    const uint32_t nVer = r.u32();
    const uint32_t nTri = r.u32();
    const uint32_t mode = r.u32();
    if (!r.ok())
        return tooShort(type);
    // A triangle names three vertices and a rectangle two, with 4 bytes for each index.
    const std::size_t each = mode == GRADIENT_FILL_TRIANGLE ? 12 : 8;
    // A vertex takes 16 bytes: two coordinates of 4 and four channels of 2. The test on the
    // vertices comes first, so that the subtraction for the shapes cannot wrap.
    if (nVer > r.remaining() / 16 || nTri > (r.remaining() - std::size_t{nVer} * 16) / each) {
        skip(type, "gradient counts do not fit in the record");
        return false;
    }
    std::vector<TRIVERTEX> v(nVer);
    for (TRIVERTEX& t : v) {
        t.x = r.i32();
        t.y = r.i32();
        t.Red = r.u16();
        t.Green = r.u16();
        t.Blue = r.u16();
        t.Alpha = r.u16();
    }
    if (mode == GRADIENT_FILL_TRIANGLE) {
        std::vector<GRADIENT_TRIANGLE> tri(nTri);
        for (GRADIENT_TRIANGLE& t : tri)
            t = {r.u32(), r.u32(), r.u32()};
        dc_.gradientFill(v, tri);
    } else {
        std::vector<GRADIENT_RECT> rects(nTri);
        for (GRADIENT_RECT& g : rects)
            g = {r.u32(), r.u32()};
        dc_.gradientFill(v, rects, mode);
    }
    return true;
}

// Walks the records from the start and stops at the end record, at the end of the data or at a
// record whose size cannot be right. A record that is merely refused does not stop it.
void Player::run() {
    // The level is kept for the way out: restoring to it also drops the states that the metafile
    // saved and never restored, so the caller gets the DC back as it was.
    const int depth0 = dc_.saveDC();
    // This puts the fit in place before the first record. If even the starting map is unusable
    // there is nothing to go back to, and no record is played.
    if (!applyMapping()) {
        rep_.stop = "the picture's frame cannot be mapped onto the rectangle";
        dc_.restoreDC(depth0);
        return;
    }
    // The header's length is used when it is possible, which leaves out bytes that follow the
    // picture. When it is smaller than the header or larger than the data, the data's own length
    // counts.
    const std::size_t limit =
        h_.bytes >= h_.recordSize && h_.bytes <= bytes_.size() ? h_.bytes : bytes_.size();
    std::size_t pos = 0;
    bool ended = false;
    while (pos < limit) {
        at_ = pos;
        LeReader head(bytes_.substr(pos, limit - pos));
        const uint32_t type = head.u32();
        const uint32_t size = head.u32();
        if (!head.ok()) {
            rep_.stop = "a record header is cut short at offset " + std::to_string(pos);
            break;
        }
        // A size of at least the record header guarantees that each turn moves forward, so the
        // loop must end. The upper limit keeps the record's view inside the data. Past a wrong
        // size the next record cannot be found, so playing ends.
        if (size < kEmfRecordHeaderSize || size > limit - pos) {
            rep_.stop = "record " + std::to_string(type) + " at offset " + std::to_string(pos) +
                        " declares " + std::to_string(size) + " bytes, " +
                        std::to_string(limit - pos) + " are left";
            break;
        }
        ++rep_.records;
        // The reader sees this record and no other, so a count or an offset that is too large
        // shows up as a failed read.
        LeReader r(bytes_.substr(pos, size));
        if (record(type, r))
            ++rep_.played;
        pos += size;
        if (type == EMR_EOF) {
            ended = true;
            break;
        }
    }
    // Complete means that the end record was met, or that the data ran out exactly at the end of a
    // record.
    rep_.complete = ended || (rep_.stop.empty() && pos >= limit);
    dc_.restoreDC(depth0);
}

} // namespace

// Answers false when the header cannot be read, and true otherwise, even if records were skipped
// or the playing stopped early; the report tells those cases apart. A report passed in is cleared
// first. The local one stands in for a null pointer, so the code below needs no tests.
bool playEmf(DC& dc, std::string_view emf, const TRect& rect, PlayReport* report) {
    PlayReport local;
    PlayReport& rep = report ? *report : local;
    rep = PlayReport{};
    EmfHeader h;
    std::string why;
    if (!readEmfHeader(emf, h, &why)) {
        rep.stop = why;
        return false;
    }
    Player p(dc, h, emf, rect, rep);
    p.run();
    return true;
}

// Plays the picture's EMF bytes and adds to the report the records that were left out when it was
// read from the Windows metafile form.
bool playMetafile(DC& dc, const Metafile& mf, const TRect& rect, PlayReport* report) {
    PlayReport local;
    PlayReport& rep = report ? *report : local;
    const bool ok = playEmf(dc, mf.emfBytes(), rect, &rep);
    if (ok && mf.wmfRecordsLeftOut() != 0) {
        // Has to come after playEmf, which clears the report at its start.
        rep.skipped += mf.wmfRecordsLeftOut();
        // Put first, so that summary, which writes out three notes, shows it.
        rep.notes.insert(rep.notes.begin(), std::to_string(mf.wmfRecordsLeftOut()) +
                                                " Windows metafile records were left out when "
                                                "it was read");
        // One note was added, so dropping one brings the list back to its limit. The dropped one
        // is the last, and it is counted like the others that were not kept.
        if (rep.notes.size() > PlayReport::kMaxNotes) {
            rep.notes.pop_back();
            ++rep.moreNotes;
        }
    }
    return ok;
}

} // namespace qv::plat::gfx
