/*
 * Paints shaded terrain into a 24-bit bitmap. setView asks the height callbacks for a grid of
 * nodes, held in curve and reused while view, scale and resolution stay the same. The passes read
 * that grid and blend over what is already in the bitmap, so their order in Draw shapes the
 * picture: altitude or background, slope, contours, direction strokes, then valleys and ridges.
 * They do nothing until a model exists. Settings travel to and from an ini section through one
 * table, and r_slope holds a shared renderer made on demand.
 */
#include "terrain/Tslope.h"

#include "bitmap/TBitOps.h"
#include "bitmap/r_ColourBase.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "geometry/r_Geom3D.h"
#include "objects/r_wait2.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Report.h"
#include "terrain/LineWalk_p.h"
#include "terrain/TcntBuf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numbers>

namespace qv {

namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;

// Red sits in the low byte, so rgb(128, 64, 64) is 0x404080. Bitmap pixels hold blue first, which
// is why the passes write the channels in the opposite order.
constexpr TColor rgb(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}
uint8_t redOf(TColor c) {
    return static_cast<uint8_t>(c & 0xFF);
}
uint8_t greenOf(TColor c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
uint8_t blueOf(TColor c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

// The clamp has to come before the narrowing cast, because converting a double outside the range
// of a byte has no defined result.
uint8_t toByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
}

// One pending message is discarded now and then during long passes, so that the queue does not
// fill with mouse moves while the picture is made.
void clearNull() {
    if (os)
        os->ClearNull();
}

// A whole number of the section, clamped into lo..hi; the default when missing or no number.
uint32_t readBounded(const TQVini& ini, const std::string& section, const std::string& key,
                     uint32_t def, int64_t lo, int64_t hi) {
    const std::string text = ini.readString(section, key, "");
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // A number too long for 64 bits goes to the bound on its side. Empty text, a leading plus or
    // trailing characters, as in 12x, give the default instead.
    if (ec == std::errc::result_out_of_range)
        v = text.starts_with("-") ? lo : hi;
    else if (ec != std::errc() || p != end)
        return def;
    return static_cast<uint32_t>(std::clamp(v, lo, hi));
}

double readBounded(const TQVini& ini, const std::string& section, const std::string& key,
                   double def, double lo, double hi) {
    if (ini.readString(section, key, "").empty())
        return def;
    const double v = ini.readFloat(section, key, def);
    // NaN would pass through the clamp unchanged, so it is turned away here; infinities take the
    // default too, not a bound.
    if (!std::isfinite(v))
        return def;
    return std::clamp(v, lo, hi);
}

// Only the exact lower-case words count; other text leaves the default standing.
bool readYesNo(const TQVini& ini, const std::string& section, const std::string& key, bool def) {
    const std::string v = ini.readString(section, key, def ? "yes" : "no");
    if (v == "yes")
        return true;
    if (v == "no")
        return false;
    return def;
}

// A 1-bit pixel set white, inside the bitmap only.
void whiteDot(Bitmap& bm, int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < bm.width() && y < bm.height())
        TBitOps::setPixelMono(bm, x, y, true);
}

// A segment into a 1-bit mask, both ends included.
void whiteLine(Bitmap& bm, TPoint a, TPoint b) {
    terrain_detail::walkLine(a.x, a.y, b.x, b.y,
                             [&bm](int32_t x, int32_t y) { whiteDot(bm, x, y); });
}

} // namespace

// The fields set here are not among the stored settings and LoadDefault does not touch them, so
// they keep their values when an ini section is loaded.
Tslope::Tslope() : bo(std::make_unique<TBitOps>()), cntBuf(std::make_unique<TcntBuf>()) {
    resolution = 1;
    curvatureRadius = 5;
    maxslope = 40 * degree;
    emphasisBear = 0.5;
    emphasisSlope = 0.5;
    emphasisTint = 100;
    LoadDefault();
}

Tslope::~Tslope() = default;

void Tslope::LoadDefault() {
    backColour = rgb(220, 220, 220);
    mMinus100 = rgb(0, 0, 64);
    mMinus10 = rgb(128, 128, 255);
    mMinus0 = rgb(240, 245, 255);
    m0 = rgb(180, 235, 70);
    m150 = rgb(100, 210, 50);
    m300 = rgb(208, 188, 144);
    m450 = rgb(192, 156, 64);
    m1000 = rgb(216, 208, 255);
    m1500 = rgb(255, 255, 255);
    contour = rgb(128, 64, 64);
    altPercent = 30;
    contourPercent = 35;
    slopePercent = 30;
    directionPercent = 12;
    contourSpacing = 5;
    withalt = true;
    withContours = true;
    withSlope = true;
    withSlopePlus = true;
    withDirection = true;
    withForce = false;
    forcePercent = 60;
    forceSpacingMM = 1.0;
    forceMinSlope = 1.0;
    forceLimit = 20;
    withBackground = true;
    // The bands hold copies of the colour fields, so they are rebuilt once the fields have
    // changed.
    initcolours();
}

namespace {

// One stored setting: its key, how it is written, its field and, for numbers, the range its page
// offers. The table is in the written order.
struct Tsetting {
    enum Kind { colour, whole, yesNo, real };
    const char* key;
    Kind kind;
    // The kind decides which of these three member pointers is followed, so a table row must fill
    // the matching one. The contour colour has none, and its null u sends loading and saving to
    // the field contour.
    uint32_t Tslope::*u = nullptr;
    bool Tslope::*b = nullptr;
    double Tslope::*d = nullptr;
    double lo = 0;
    double hi = 0;
};

const Tsetting kSettings[] = {
    {"background colour", Tsetting::colour, &Tslope::backColour},
    {"alt minus 100", Tsetting::colour, &Tslope::mMinus100},
    {"alt minus 10", Tsetting::colour, &Tslope::mMinus10},
    {"alt minus 0", Tsetting::colour, &Tslope::mMinus0},
    {"alt 0", Tsetting::colour, &Tslope::m0},
    {"alt 150", Tsetting::colour, &Tslope::m150},
    {"alt 300", Tsetting::colour, &Tslope::m300},
    {"alt 450", Tsetting::colour, &Tslope::m450},
    // The contour colour is a signed colour value; it has its own line below.
    {"contour colour", Tsetting::colour},
    {"alt percent", Tsetting::whole, &Tslope::altPercent, nullptr, nullptr, 0, 100},
    {"contour percent", Tsetting::whole, &Tslope::contourPercent, nullptr, nullptr, 0, 100},
    {"slope percent", Tsetting::whole, &Tslope::slopePercent, nullptr, nullptr, 0, 100},
    {"direction percent", Tsetting::whole, &Tslope::directionPercent, nullptr, nullptr, 0, 100},
    {"contour spacing", Tsetting::whole, &Tslope::contourSpacing, nullptr, nullptr, 1, 100},
    {"alt 1000", Tsetting::colour, &Tslope::m1000},
    {"alt 1500", Tsetting::colour, &Tslope::m1500},
    {"with altitude", Tsetting::yesNo, nullptr, &Tslope::withalt},
    {"with contours", Tsetting::yesNo, nullptr, &Tslope::withContours},
    {"with slope", Tsetting::yesNo, nullptr, &Tslope::withSlope},
    {"with slope plus bearing", Tsetting::yesNo, nullptr, &Tslope::withSlopePlus},
    {"with direction", Tsetting::yesNo, nullptr, &Tslope::withDirection},
    {"with force", Tsetting::yesNo, nullptr, &Tslope::withForce},
    {"force percent", Tsetting::whole, &Tslope::forcePercent, nullptr, nullptr, 0, 100},
    {"force limit", Tsetting::whole, &Tslope::forceLimit, nullptr, nullptr, 0, 100},
    {"force spacing", Tsetting::real, nullptr, nullptr, &Tslope::forceSpacingMM, 0.4, 5},
    {"force min slope", Tsetting::real, nullptr, nullptr, &Tslope::forceMinSlope, 0, 5},
};

// Trailing blanks and control characters are cut and the rest is lowered before comparing, so the
// keys in the table must be written in lower case. The casts to unsigned char keep bytes above 127
// from turning negative, which tolower does not accept.
bool isKey(std::string key) {
    while (!key.empty() && static_cast<unsigned char>(key.back()) <= ' ')
        key.pop_back();
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kSettings), std::end(kSettings),
                       [&](const Tsetting& k) { return key == k.key; });
}

} // namespace

// Every value is held to the range its option page offers: the contour spacing divides, the seed
// spacing steps a loop, and the percents weigh colours.
void Tslope::loadfromIni(const TQVini& ini, const std::string& section) {
    // The loop below passes each field's present value as the default, so a key missing from the
    // section ends up with the standard setting rather than one left from an earlier load.
    LoadDefault();
    // Lines of keys this renderer does not use go back with the section when it is written.
    otherLines_.clear();
    plat::TStringList lines;
    ini.ReadSectionWithValues(section, lines);
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        // A line without an equals sign is not kept, since saving finds a kept line's key by that
        // sign.
        if (eq != std::string::npos && !isKey(line.substr(0, eq)))
            otherLines_.push_back(line);
    }
    for (const Tsetting& k : kSettings) {
        switch (k.kind) {
        case Tsetting::colour:
            // The mask drops the top byte, leaving the three colour channels.
            if (k.u)
                this->*k.u =
                    ini.readRGB(section, k.key, static_cast<TColor>(this->*k.u)) & 0xFFFFFF;
            else
                contour = ini.readRGB(section, k.key, contour) & 0xFFFFFF;
            break;
        case Tsetting::whole:
            this->*k.u = readBounded(ini, section, k.key, this->*k.u, static_cast<int64_t>(k.lo),
                                     static_cast<int64_t>(k.hi));
            break;
        case Tsetting::yesNo:
            this->*k.b = readYesNo(ini, section, k.key, this->*k.b);
            break;
        case Tsetting::real:
            this->*k.d = readBounded(ini, section, k.key, this->*k.d, k.lo, k.hi);
            break;
        }
    }
    initcolours();
}

void Tslope::saveToIni(TQVini& ini, const std::string& section) const {
    for (const Tsetting& k : kSettings) {
        switch (k.kind) {
        case Tsetting::colour:
            ini.writeRGB(section, k.key, k.u ? static_cast<TColor>(this->*k.u) : contour);
            break;
        case Tsetting::whole:
            ini.writestring(section, k.key, std::to_string(this->*k.u));
            break;
        case Tsetting::yesNo:
            ini.writestring(section, k.key, this->*k.b ? "yes" : "no");
            break;
        case Tsetting::real:
            ini.writeFloat(section, k.key, this->*k.d);
            break;
        }
    }
    // The default coming back shows that the section has no such key, and only then is the kept
    // line written. A value already in the section is not overwritten.
    for (const std::string& line : otherLines_)
        if (ini.readString(section, line.substr(0, line.find('=')), "\x01") == "\x01")
            ini.writestring(section, line);
}

// From 0 upwards each band starts with the colour the one below it ends on, so the ramp has no
// steps inside it. The first band must stay first: getcolour uses it for all heights that are not
// above 0, and its two equal colours make it flat.
void Tslope::initcolours() {
    band = {
        {-1000, 0, static_cast<TColor>(mMinus0), static_cast<TColor>(mMinus0)},
        {0, 150, static_cast<TColor>(m0), static_cast<TColor>(m150)},
        {150, 300, static_cast<TColor>(m150), static_cast<TColor>(m300)},
        {300, 450, static_cast<TColor>(m300), static_cast<TColor>(m450)},
        {450, 1000, static_cast<TColor>(m450), static_cast<TColor>(m1000)},
        {1000, 1500, static_cast<TColor>(m1000), static_cast<TColor>(m1500)},
    };
}

void Tslope::getcolour(double height, uint8_t& r, uint8_t& g, uint8_t& b) const {
    if (band.empty()) {
        r = g = b = 0;
        return;
    }
    const bandrec* hit = nullptr;
    // Written as a negation so that NaN takes this branch as well, instead of falling through to
    // the top colour.
    if (!(height > 0))
        hit = &band.front();
    else
        for (const bandrec& k : band)
            if (k.min <= height && height < k.max) {
                hit = &k;
                break;
            }
    // No band holds a height of 1500 or more, so such heights, plus infinity included, take the
    // last band's upper colour.
    if (!hit) {
        const TColor c = band.back().maxcolour;
        r = redOf(c);
        g = greenOf(c);
        b = blueOf(c);
        return;
    }
    // NaN and minus infinity reach the first band; taken as 0 they yield 100 percent there instead
    // of a percentage that is not finite.
    const double h = std::isfinite(height) ? height : 0;
    // In the band from 150 to 300, a height of 225 gives 50 percent.
    const double pct = (h - hit->min) / (hit->max - hit->min) * 100;
    r_ColourBase::FadeColour(redOf(hit->mincolour), greenOf(hit->mincolour), blueOf(hit->mincolour),
                             redOf(hit->maxcolour), greenOf(hit->maxcolour), blueOf(hit->maxcolour),
                             pct, r, g, b);
}

// ---- the model

void Tslope::askZ(double x, double y) {
    pendingx = x;
    pendingy = y;
    pendingz = 0;
    if (onNeedZ.assigned())
        onNeedZ(this);
    if (!std::isfinite(pendingz))
        pendingz = 0;
}

// Asks for height, slope, bearing and plane at once. All answers are preset, so a handler that
// fills in only some of them leaves no values of the previous node behind. A handler marks a place
// without terrain by clearing pendingValid.
void Tslope::askZplus(double x, double y) {
    pendingx = x;
    pendingy = y;
    pendingz = 0;
    pendingSlope = 0;
    pendingBearing = 0;
    pendingValid = true;
    // A source that answers no plane leaves a level one rather than the last node's.
    lastA = 0;
    lastB = 0;
    lastC = 1;
    if (onNeedZplus.assigned())
        onNeedZplus(this);
    // One number that is not finite resets all three, so a height is never combined with a slope
    // or bearing that had to be replaced.
    if (!std::isfinite(pendingz) || !std::isfinite(pendingSlope) ||
        !std::isfinite(pendingBearing)) {
        pendingz = 0;
        pendingSlope = 0;
        pendingBearing = 0;
    }
}

// setView compares only the view, its scale and the resolution. New heights behind the handlers or
// a changed curvatureRadius go unnoticed there, so this call is needed to have the nodes sampled
// again.
void Tslope::resetModel() {
    haveModel_ = false;
}

// Makes the model fit the view and returns whether there is one. A false result leaves haveModel_
// false, with the reason in modelError, so the passes draw nothing.
bool Tslope::setView(Tview& view) {
    if (haveModel_ && fview == &view && view.equalView(vr) && modelMp_ == view.mp() &&
        modelResolution_ == resolution)
        return true;
    // Cleared before any work, so that a failure or an exception on the way cannot leave a
    // half-filled grid marked as ready.
    haveModel_ = false;
    modelError.clear();
    fview = &view;
    const int32_t r = std::max(resolution, 1);
    const int64_t w = static_cast<int64_t>(view.box.right) - view.box.left;
    const int64_t h = static_cast<int64_t>(view.box.bottom) - view.box.top;
    if (w <= 0 || h <= 0) {
        wid = hei = 0;
        curve.clear();
        modelError = "the view is empty";
        return false;
    }
    // The coarser mode keeps one node per r pixels, one more for a remainder and one more again.
    const int64_t cols = r == 1 ? w : w / r + (w % r != 0 ? 1 : 0) + 1;
    // A height of 10 with r = 4 gives 2 + 1 + 1 = 4 rows, at pixels 0, 4, 8 and 12. Pixel 9 lies
    // in cell 2 and still has a node on its far side, row 3, which sample needs for blending.
    const int64_t rows = r == 1 ? h : h / r + (h % r != 0 ? 1 : 0) + 1;
    // The size is worked out in floating point, where a huge view cannot overflow before it is
    // compared with the limit.
    if (static_cast<double>(cols) * static_cast<double>(rows) * sizeof(pixRec) >
        static_cast<double>(modelLimit)) {
        wid = hei = 0;
        curve.clear();
        curve.shrink_to_fit();
        modelError = "The terrain picture of " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels needs a model larger than " + std::to_string(modelLimit >> 20) +
                     " MB: nothing is drawn.";
        log(modelError);
        plat::report(plat::ReportKind::Warning, modelError);
        return false;
    }
    wid = static_cast<int32_t>(cols);
    hei = static_cast<int32_t>(rows);
    curve.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), pixRec{});
    r_wait2::wait(word("general", "building model"), 0);
    max = 0;
    min = 0;
    const double R = curvatureRadius;
    for (int32_t i = 0; i < wid; ++i) {
        r_wait2::wait(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / wid));
        for (int32_t j = 0; j < hei; ++j) {
            double x = 0;
            double y = 0;
            view.worldXY(x, y, static_cast<double>(i) * r + view.box.left,
                         static_cast<double>(j) * r + view.box.top);
            askZplus(x, y);
            pixRec& n = at(i, j);
            // A node without terrain keeps its place in the grid, since places follow from pixel
            // positions, but stays marked invalid.
            if (!pendingValid) {
                n = pixRec{};
                continue;
            }
            n.z = pendingz;
            n.slope = pendingSlope;
            // Up the slope: the direction the ground falls, turned half round.
            n.bearing = pendingBearing > 0 ? pendingBearing - pi : pendingBearing + pi;
            n.valid = true;
            n.A = lastA;
            n.B = lastB;
            n.C = lastC;
            // The two further heights are taken at R to either side, at right angles to the slope.
            // They go through askZ, which overwrites pendingz, so the node's own answers have been
            // stored above first.
            const double across = n.bearing + pi / 2;
            askZ(x + R * std::sin(across), y + R * std::cos(across));
            const double zPlus = pendingz;
            askZ(x - R * std::sin(across), y - R * std::cos(across));
            const double zMinus = pendingz;
            // A node at 10 with 8 on both sides and R = 5 gives 0.4: positive where the ground
            // stands above its sides, negative where it lies below them.
            n.curve = R > 0 ? (n.z - (zPlus + zMinus) / 2) / R : 0;
            if (!std::isfinite(n.curve))
                n.curve = 0;
            max = std::max(max, n.curve);
            min = std::min(min, n.curve);
        }
    }
    r_wait2::waitHide();
    // What the model was built for is recorded only now that it is complete; the test at the top
    // of this method compares against it.
    view.saveView(vr);
    modelMp_ = view.mp();
    modelResolution_ = resolution;
    haveModel_ = true;
    return true;
}

// Blends the four nodes around a world position, weighted by nearness. Kind 0 is the curvature, 1
// the height, 2 the slope and other values the bearing. The result is 0 without a model and well
// outside it.
double Tslope::getValue(int32_t kind, double x, double y) const {
    if (!fview || !haveModel_ || wid <= 0 || hei <= 0)
        return 0;
    double xd = 0;
    double yd = 0;
    fview->screenXYd(x, y, xd, yd);
    const double r = std::max(resolution, 1);
    // Positions are turned into node units: with resolution 4, a point 10 pixels from the left
    // edge has u = 2.5, halfway between nodes 2 and 3.
    const double u = (xd - fview->box.left) / r;
    const double v = (yd - fview->box.top) / r;
    // Far outside the model no node can count (and the whole part must fit an integer).
    if (!(u > -2 && v > -2 && u < wid + 1.0 && v < hei + 1.0))
        return 0;
    const auto iu = static_cast<int32_t>(std::trunc(u));
    const auto iv = static_cast<int32_t>(std::trunc(v));
    const double fu = u - iu;
    const double fv = v - iv;
    const struct {
        int32_t di;
        int32_t dj;
        double w;
    } corners[4] = {
        {0, 0, (1 - fu) * (1 - fv)}, {1, 0, fu * (1 - fv)}, {0, 1, (1 - fu) * fv}, {1, 1, fu * fv}};
    double sum = 0;
    double weights = 0;
    bool first = true;
    double firstBearing = 0;
    for (const auto& k : corners) {
        const int32_t i = iu + k.di;
        const int32_t j = iv + k.dj;
        // Corners beyond the grid are left out, and dividing by the weights actually used makes up
        // for them at the edge.
        if (i < 0 || j < 0 || i >= wid || j >= hei)
            continue;
        const pixRec& n = node(i, j);
        double value = 0;
        switch (kind) {
        case 0:
            value = n.curve;
            break;
        case 1:
            value = n.z;
            break;
        case 2:
            value = n.slope;
            break;
        default:
            value = n.bearing;
            // Bearings jump by a full turn at half a turn either way. With 170 and -170 degrees
            // the second becomes 190, so the mean is 180 and not 0. The result may therefore lie a
            // little beyond pi.
            if (first)
                firstBearing = value;
            else if (value - firstBearing > pi)
                value -= 2 * pi;
            else if (value - firstBearing < -pi)
                value += 2 * pi;
            break;
        }
        first = false;
        sum += value * k.w;
        weights += k.w;
    }
    if (weights == 0)
        return 0;
    return sum / weights;
}

// ---- the passes

void Tslope::ApplyAltitude(Bitmap& bm, uint32_t percent) {
    if (bm.format() != PixelFormat::Bgr24 || !haveModel_)
        return;
    const double p = percent / 100.0;
    constexpr double grainScale = static_cast<double>(std::minstd_rand::max() - 1);
    pixRec n;
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            if (!sample(x, y, n))
                continue;
            uint8_t r = 0;
            uint8_t g = 0;
            uint8_t b = 0;
            getcolour(n.valid ? n.z : 0, r, g, b);
            // The draw, from 1 up to the generator's maximum, is scaled to 0 to 1, so k runs from
            // two thirds to 1: a channel of 240 comes out between 160 and 240. One draw serves all
            // three channels, which varies the brightness and keeps the hue.
            const double rnd = static_cast<double>(grain_() - 1) / grainScale;
            const double k = (2 + rnd) / 3;
            const double nr = std::nearbyint(r * k);
            const double ng = std::nearbyint(g * k);
            const double nb = std::nearbyint(b * k);
            uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 3;
            // Below 100 percent the colour is mixed with what is there: 200 under a new 100 at 30
            // percent becomes 170. From 100 percent on it replaces the pixel.
            if (percent < 100) {
                px[0] = toByte(std::min(255.0, px[0] + p * (nb - px[0])));
                px[1] = toByte(std::min(255.0, px[1] + p * (ng - px[1])));
                px[2] = toByte(std::min(255.0, px[2] + p * (nr - px[2])));
            } else {
                px[0] = toByte(nb);
                px[1] = toByte(ng);
                px[2] = toByte(nr);
            }
        }
    }
}

// Gives the brightness of a pixel, 1 for unshaded and less for darker. The angle d is the distance
// in degrees of the uphill bearing from -45, brought into -180 to 180.
double Tslope::shadeFactor(int32_t mode, const pixRec& n, double p) const {
    double d = n.bearing / degree + 45;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    const double s = n.slope;
    switch (mode) {
    case 1002:
        return std::max(0.0, 1 - (s / maxslope) * p);
    case 1003: {
        // With the constructor's emphasis of 0.5, q is 1 up to |d| = 90 and falls to 0 at 180. For
        // p = 0.3 and a slope of 20 degrees against a maxslope of 40, r is 1, so d = 0 gives 0.7
        // and d = 135 gives 0.85.
        const double q = std::min(1.0, (1 - std::fabs(d) / 180) / emphasisBear);
        const double r = std::min(1.0, s / (maxslope * emphasisSlope));
        return 1 - p * r * q;
    }
    case 1004:
        // This mode ignores the steepness and darkens towards |d| = 180, the opposite side from
        // mode 1003.
        return 1 - p * std::fabs(d) / 180;
    // Mode 1005 comes here. It does not use p, because ApplyShade has already put the percentage
    // into emphasisTint.
    default:
        return std::max(0.0, 1 - (s + degree) / maxslope);
    }
}

// Without a slope colour the channels are scaled down, and emphasisTint is the darkest scale out
// of 255. With a tint of 100, f = 0.6 gives 193, so a channel of 200 becomes 151. With a slope
// colour the pixel fades towards it by 1 - f and the tint plays no part.
void Tslope::shadePixel(uint8_t* px, double f) const {
    if (slopeColour == 0) {
        const double g = std::nearbyint(emphasisTint + f * (255 - emphasisTint));
        for (int k = 0; k < 3; ++k)
            px[k] = toByte(px[k] * g / 255);
        return;
    }
    const TColor c = static_cast<TColor>(slopeColour);
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    r_ColourBase::FadeColour(px[2], px[1], px[0], redOf(c), greenOf(c), blueOf(c), (1 - f) * 100, r,
                             g, b);
    px[0] = b;
    px[1] = g;
    px[2] = r;
}

void Tslope::ApplyShade(Bitmap& bm, int32_t mode, const Bitmap* mask, uint32_t percent) {
    if (bm.format() != PixelFormat::Bgr24 || !haveModel_)
        return;
    // Mode 1005 shades only where the mask is set, so the mask must be a 1-bit bitmap covering the
    // whole picture; otherwise getPixelMono would be asked for pixels it does not have.
    if (mode == 1005 && (!mask || mask->format() != PixelFormat::Mono1 ||
                         mask->width() < bm.width() || mask->height() < bm.height()))
        return;
    const double p = percent / 100.0;
    // In mode 1005 the tint carries the strength: 100 percent gives 100, the darkest, and 0
    // percent gives 255, no change. The member is lent for this pass and restored at the end, as
    // other modes use its set value.
    const double savedTint = emphasisTint;
    if (mode == 1005)
        emphasisTint = (1 - p) * 155 + 100;
    pixRec n;
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            if (!sample(x, y, n) || !n.valid ||
                (mode == 1005 && !TBitOps::getPixelMono(*mask, x, y)))
                continue;
            shadePixel(row + static_cast<std::ptrdiff_t>(x) * 3, shadeFactor(mode, n, p));
        }
        clearNull();
    }
    emphasisTint = savedTint;
}

// Each pixel takes the plane of its node through the node's height and asks it the heights of
// the pixel's four corners: a contour level between the least and the greatest crosses it.
void Tslope::ApplyContours(Bitmap& bm, uint32_t spacing, uint32_t percent) {
    // A spacing of 0 is refused because the heights are divided by it.
    if (bm.format() != PixelFormat::Bgr24 || !haveModel_ || spacing == 0 || !fview)
        return;
    if (modelResolution_ > 1) {
        coarseContours(bm, spacing, percent);
        return;
    }
    const double S = spacing;
    // The world offsets of the corners from the pixel's centre (the same for every pixel).
    double cx = 0;
    double cy = 0;
    // Subtracting the world position of pixel (0, 0) leaves pure offsets, which can then be added
    // to a node anywhere in the picture.
    fview->worldXY(cx, cy, 0, 0);
    double offX[4];
    double offY[4];
    const double corner[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}};
    for (int k = 0; k < 4; ++k) {
        double x = 0;
        double y = 0;
        fview->worldXY(x, y, corner[k][0], corner[k][1]);
        offX[k] = x - cx;
        offY[k] = y - cy;
    }
    const uint8_t r = redOf(contour);
    const uint8_t g = greenOf(contour);
    const uint8_t b = blueOf(contour);
    const int32_t w = std::min(bm.width(), wid);
    const int32_t h = std::min(bm.height(), hei);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const pixRec& n = node(x, y);
            // C = 0 is a vertical plane, which has no single height at a corner and would divide
            // by zero.
            if (!n.valid || n.C == 0)
                continue;
            double hi = -HUGE_VAL;
            double lo = HUGE_VAL;
            for (int k = 0; k < 4; ++k) {
                const double z = n.z - (n.A * offX[k] + n.B * offY[k]) / n.C;
                hi = std::max(hi, z);
                lo = std::min(lo, z);
            }
            // The bound keeps the quotients well inside the range of the integer casts that
            // follow.
            if (!std::isfinite(hi) || !std::isfinite(lo) || std::fabs(hi / S) > 2e9 ||
                std::fabs(lo / S) > 2e9)
                continue;
            // With a spacing of 5, corners at 25.1 and 24.9 give 5 and 4, so a line passes here.
            // Truncation takes values just above and just below 0 to the same number, so no line
            // is drawn at height 0.
            const auto top = static_cast<int64_t>(std::trunc(hi / S));
            if (top == static_cast<int64_t>(std::trunc(lo / S)))
                continue;
            const uint32_t pc = top % 5 == 0 ? percent : percent / 2;
            bo->fadePixel(bm, x, y, r, g, b, pc);
        }
        clearNull();
    }
}

// In the coarser mode each cell of four nodes is split from its top-right to its bottom-left node
// and a pixel takes the linear blend of the three nodes of its triangle.
bool Tslope::sample(int32_t x, int32_t y, pixRec& out) const {
    const int32_t r = modelResolution_;
    if (r <= 1) {
        // At resolution 1 pixels and nodes match one to one. Only the far edges are tested, so x
        // and y must not be negative.
        if (x >= wid || y >= hei)
            return false;
        out = node(x, y);
        return true;
    }
    const int32_t i = x / r;
    const int32_t j = y / r;
    // A cell needs its right and lower nodes too, hence the test on i + 1 and j + 1.
    if (i + 1 >= wid || j + 1 >= hei)
        return false;
    const double fu = static_cast<double>(x - i * r) / r;
    const double fv = static_cast<double>(y - j * r) / r;
    // For r = 4, the pixel (1, 2) has fu = 0.25 and fv = 0.5. It lies in the upper triangle with
    // weights 0.25, 0.25 and 0.5, which add up to 1 as they do in the lower one.
    const bool upper = fu + fv <= 1;
    const pixRec& a = upper ? node(i, j) : node(i + 1, j + 1);
    const pixRec& b = upper ? node(i + 1, j) : node(i, j + 1);
    const pixRec& c = upper ? node(i, j + 1) : node(i + 1, j);
    const double wa = upper ? 1 - fu - fv : fu + fv - 1;
    const double wb = upper ? fu : 1 - fu;
    const double wc = upper ? fv : 1 - fv;
    const auto blend = [&](double va, double vb, double vc) { return wa * va + wb * vb + wc * vc; };
    // Bearings are brought within half a turn of the first before they are blended.
    const auto near = [&](double v) {
        if (v - a.bearing > pi)
            return v - 2 * pi;
        if (v - a.bearing < -pi)
            return v + 2 * pi;
        return v;
    };
    out.z = blend(a.z, b.z, c.z);
    out.slope = blend(a.slope, b.slope, c.slope);
    out.bearing = blend(a.bearing, near(b.bearing), near(c.bearing));
    out.curve = blend(a.curve, b.curve, c.curve);
    // The plane is not blended but taken from the first node; coarse contours work from the node
    // heights instead.
    out.A = a.A;
    out.B = a.B;
    out.C = a.C;
    out.valid = a.valid && b.valid && c.valid;
    return true;
}

// The coarser mode's contours: straight lines across each triangle of the cells at every level
// k x spacing other than 0 that the triangle spans.
void Tslope::coarseContours(Bitmap& bm, uint32_t spacing, uint32_t percent) {
    const int32_t r = modelResolution_;
    const double S = spacing;
    const uint8_t cr = redOf(contour);
    const uint8_t cg = greenOf(contour);
    const uint8_t cb = blueOf(contour);
    struct Corner {
        double x;
        double y;
        double z;
    };
    // Draws all the levels crossing one triangle. On each level it looks for two different points
    // on the edges and joins them.
    const auto walk = [&](const Corner& p, const Corner& q, const Corner& t) {
        const double lo = std::min({p.z, q.z, t.z});
        const double hi = std::max({p.z, q.z, t.z});
        // A triangle spanning more levels than a picture could show is left alone.
        if (!std::isfinite(lo) || !std::isfinite(hi) || (hi - lo) / S > 1000)
            return;
        const Corner* corners[3] = {&p, &q, &t};
        // Heights from 7 to 16 with a spacing of 5 give k = 2 and 3, the levels 10 and 15.
        for (auto k = static_cast<int64_t>(std::ceil(lo / S));
             k <= static_cast<int64_t>(std::floor(hi / S)); ++k) {
            if (k == 0)
                continue;
            const double level = static_cast<double>(k) * S;
            double px[2];
            double py[2];
            int found = 0;
            for (int e = 0; e < 3 && found < 2; ++e) {
                const Corner& u = *corners[e];
                const Corner& v = *corners[(e + 1) % 3];
                // An edge lying level is skipped, as the division below would be by zero; where
                // the contour runs along it, the other two edges supply its ends.
                if (u.z == v.z || level < std::min(u.z, v.z) || level > std::max(u.z, v.z))
                    continue;
                const double f = (level - u.z) / (v.z - u.z);
                const double x = u.x + f * (v.x - u.x);
                const double y = u.y + f * (v.y - u.y);
                // A level through a corner is found on both edges meeting there. For heights 5, 10
                // and 15 at level 10, the second edge repeats the middle corner; dropping it lets
                // the third edge supply the other end.
                if (found == 1 && x == px[0] && y == py[0])
                    continue;
                px[found] = x;
                py[found] = y;
                ++found;
            }
            // With one point only, the level just touches a corner and there is no line to draw.
            if (found < 2)
                continue;
            // The strength plus one is marked in the counter grid, so that a pixel where two
            // segments meet is blended once.
            const uint32_t pc = k % 5 == 0 ? percent : percent / 2;
            cntBuf->setLine({{static_cast<int32_t>(std::nearbyint(px[0])),
                              static_cast<int32_t>(std::nearbyint(py[0]))},
                             {static_cast<int32_t>(std::nearbyint(px[1])),
                              static_cast<int32_t>(std::nearbyint(py[1]))}},
                            std::min(pc, 100u) + 1);
        }
    };
    // The counter grid is shared with the ridge pass, so it is set up for this bitmap before each
    // use.
    cntBuf->init(bm.width(), bm.height(), 1);
    for (int32_t j = 0; j + 1 < hei; ++j) {
        for (int32_t i = 0; i + 1 < wid; ++i) {
            const pixRec& n00 = node(i, j);
            const pixRec& n10 = node(i + 1, j);
            const pixRec& n01 = node(i, j + 1);
            const pixRec& n11 = node(i + 1, j + 1);
            const double x0 = static_cast<double>(i) * r;
            const double y0 = static_cast<double>(j) * r;
            const Corner c00{x0, y0, n00.z};
            const Corner c10{x0 + r, y0, n10.z};
            const Corner c01{x0, y0 + r, n01.z};
            const Corner c11{x0 + r, y0 + r, n11.z};
            if (n00.valid && n10.valid && n01.valid)
                walk(c00, c10, c01);
            if (n10.valid && n01.valid && n11.valid)
                walk(c10, c01, c11);
        }
        clearNull();
    }
    // The marks are blended only after all lines are in. Taking off the added one gives back the
    // strength, and a mark of 0 means that no line came here.
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (const int32_t mark = cntBuf->getcnt(x, y); mark > 0)
                bo->fadePixel(bm, x, y, cr, cg, cb, mark - 1);
}

// Calls visit for points spread over the view, one for each cell of side a. The cells are anchored
// at multiples of a in world coordinates, so a seed keeps its place when the view is moved.
template <class Visit> void Tslope::forSeeds(double a, double extra, Visit visit) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    fview->bounds(x1, y1, x2, y2);
    const double sx = std::trunc(x1 / a) * a;
    const double sy = std::trunc(y1 / a) * a;
    // One row and column beyond the far edge are included: a = 10 over 23 to 48 starts at 20 and
    // gives 4 columns, at 20, 30, 40 and 50.
    const double nx = std::floor((x2 + a - sx) / a) + 1;
    const double ny = std::floor((y2 + a - sy) / a) + 1;
    // Negated so that bounds which are not numbers also end here. Above a thousand million seeds
    // nothing is visited at all.
    if (!(nx > 0 && ny > 0) || nx * ny > 1e9)
        return;
    int64_t seeds = 0;
    for (int64_t iy = 0; iy < static_cast<int64_t>(ny); ++iy)
        for (int64_t ix = 0; ix < static_cast<int64_t>(nx); ++ix) {
            const double x = sx + static_cast<double>(ix) * a;
            const double y = sy + static_cast<double>(iy) * a;
            // The shift, a third of the spacing long, breaks up the regular grid. Its angle comes
            // from the position and not from a random draw, so repeated passes get the same seeds.
            const double angle = x * y + extra;
            visit(x + a * std::sin(angle) / 3, y + a * std::cos(angle) / 3);
            if (++seeds % 100 == 0)
                clearNull();
        }
}

// A seed spacing below one pixel would start more traces than the picture has pixels: it is taken
// as one pixel.
static double seedSpacing(double a, double mp) {
    // A result of 0 tells the callers to draw nothing, which also keeps forSeeds from dividing by
    // it.
    if (!(a > 0) || !std::isfinite(a) || !(mp > 0))
        return 0;
    return std::max(a, mp);
}

// Draws short downhill strokes. They are first traced into a 1-bit mask and then shaded in one go,
// so that crossing strokes do not darken a pixel twice.
void Tslope::ApplyDirection(Bitmap& bm, uint32_t percent, double spacing) {
    if (bm.format() != PixelFormat::Bgr24 || !haveModel_ || !fview)
        return;
    const double mp = fview->mp();
    const double a = seedSpacing(spacing, mp);
    if (a <= 0)
        return;
    // The mask is kept from one drawing to the next while its size fits, so it has to be cleared
    // each time.
    if (!mono || mono->width() != bm.width() || mono->height() != bm.height())
        mono = std::make_unique<Bitmap>(bm.width(), bm.height(), PixelFormat::Mono1);
    mono->fillBytes(0);
    const double stepLength = 4 * mp;
    Tpoints pts;
    forSeeds(a, 0, [&](double x, double y) {
        pts.clear();
        // A trace has at most 16 points four pixels apart, about 60 pixels, and ends early where
        // the slope is 0.
        while (pts.size() < 16 && Slope(x, y) / degree > 0) {
            TPoint p;
            fview->screenXY(x, y, p.x, p.y);
            pts.push_back(p);
            // Downhill: against the bearing, which points up the slope.
            const double b = Bearing(x, y);
            x -= stepLength * std::sin(b);
            y -= stepLength * std::cos(b);
        }
        // A single point makes no stroke.
        if (pts.size() >= 2)
            for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                whiteLine(*mono, pts[i], pts[i + 1]);
    });
    // Mode 1005 shades by maxslope, and a quarter of it makes strokes show on gentle ground: 40
    // degrees becomes 10, so a slope of 4 gives 0.5 and a slope of 9 is already darkest. The set
    // value is put back afterwards.
    const double saved = maxslope;
    maxslope /= 4;
    ApplyShade(bm, 1005, mono.get(), percent);
    maxslope = saved;
}

void Tslope::ApplyRidges(Bitmap& bm, uint32_t percent, double spacing) {
    doApplyRidges(bm, percent, true, spacing);
}

void Tslope::ApplyTroughs(Bitmap& bm, uint32_t percent, double spacing) {
    doApplyRidges(bm, percent, false, spacing);
}

// Short traces run uphill (ridges) or downhill (valleys) from a grid of seeds and are counted
// into the counter grid: where many meet, the ridge or valley lies.
void Tslope::doApplyRidges(Bitmap& bm, uint32_t percent, bool ridge, double spacing) {
    if (bm.format() != PixelFormat::Bgr24 || !haveModel_ || !fview)
        return;
    const double a = seedSpacing(spacing, fview->mp());
    if (a <= 0)
        return;
    cntBuf->init(bm.width(), bm.height(), 2);
    const double stepLength = a / 2;
    Tpoints pts;
    // The extra half turn shifts the ridge seeds to the opposite side of their grid points from
    // the valley seeds.
    forSeeds(a, ridge ? pi : 0, [&](double x, double y) {
        pts.clear();
        while (pts.size() < 32) {
            // Level ground has no direction to follow.
            const double s = Slope(x, y) / degree;
            // A ridge trace that has more than ten points goes on whatever the slope, so it can
            // follow a nearly level crest. Other traces need forceMinSlope; the test for more than
            // 0 still stops them on level ground when that minimum is 0.
            if (!(ridge && pts.size() > 10) && !(s >= forceMinSlope && s > 0))
                break;
            TPoint p;
            fview->screenXY(x, y, p.x, p.y);
            pts.push_back(p);
            const double b = Bearing(x, y);
            // Ridges climb along the bearing, which points up the slope; valleys descend.
            const double dir = ridge ? 1 : -1;
            x += dir * stepLength * std::sin(b);
            y += dir * stepLength * std::cos(b);
        }
        if (pts.size() >= 2)
            cntBuf->incLine(pts);
    });
    const double target[3] = {0, ridge ? 0.0 : 128.0, ridge ? 255.0 : 0.0}; // blue, green, red
    // A forceLimit of 20 gives L = 9. Even a limit of 0 gives 5, so the division by L below holds.
    const auto L = static_cast<int32_t>(std::nearbyint(forceLimit / 5.0 + 5));
    const double p = percent / 100.0;
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            const int32_t n = cntBuf->getcnt(x, y);
            // A pixel passed by a single trace shows no gathering and stays as it is.
            if (n <= 1)
                continue;
            const int32_t i = n - 1;
            double strength = p;
            // With L = 9, a count of 4 gives i = 3 and a sixth of p, since low counts are halved;
            // a count of 5 gives four ninths of p, and from 10 on the full p applies.
            if (i < L) {
                strength = static_cast<double>(i) / L * p;
                if (i < L / 2)
                    strength /= 2;
            }
            uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 3;
            for (int k = 0; k < 3; ++k)
                px[k] = toByte(px[k] + (target[k] - px[k]) * strength);
        }
        clearNull();
    }
}

// Paints the whole picture into the view's bitmap. If no model can be made, or the bitmap is
// absent or not 24-bit, the bitmap is left untouched.
void Tslope::Draw(Tview& view) {
    // The bands are copies, so this is what makes colour fields changed since the last drawing
    // take effect.
    initcolours();
    // The grain starts afresh, so that equal views give equal pictures.
    grain_.seed(1);
    if (!setView(view))
        return;
    Bitmap* bm = view.bm();
    if (!bm || bm->format() != PixelFormat::Bgr24)
        return;
    r_wait2::wait(word("general", "Updating"), 0);
    previewBm = bm;
    // A failure in the altitude pass is logged and the later passes still run over whatever it had
    // painted.
    if (withalt) {
        try {
            ApplyAltitude(*bm, altPercent);
        } catch (const std::exception& e) {
            log(std::string("altitude: ") + e.what());
            r_base::appcap("ouch");
        }
    } else if (withBackground) {
        for (int32_t y = 0; y < bm->height(); ++y) {
            uint8_t* row = bm->scanLine(y);
            for (int32_t x = 0; x < bm->width(); ++x) {
                row[x * 3] = blueOf(static_cast<TColor>(backColour));
                row[x * 3 + 1] = greenOf(static_cast<TColor>(backColour));
                row[x * 3 + 2] = redOf(static_cast<TColor>(backColour));
            }
        }
    }
    if (withSlope)
        ApplyShade(*bm, withSlopePlus ? 1003 : 1002, nullptr, slopePercent);
    if (withContours)
        ApplyContours(*bm, contourSpacing, contourPercent);
    // Multiplying by mp turns pixels into world units, so the strokes and valleys are seeded eight
    // pixels apart at any scale.
    const double mp = view.mp();
    if (withDirection)
        ApplyDirection(*bm, directionPercent, 8 * mp);
    if (withForce) {
        // Valleys go first and at 0.6 of the strength, 36 for a setting of 60, so ridges are laid
        // over them where both meet.
        ApplyTroughs(*bm, static_cast<uint32_t>(std::nearbyint(forcePercent * 0.6)), 8 * mp);
        ApplyRidges(*bm, forcePercent, forceSpacingMM * view.ppmm() * mp);
    }
    r_wait2::waitHide();
}

namespace r_slope {

// Points at the renderer in use without owning it; the one made by ensure is owned by the
// function-local static below.
Tslope* slope = nullptr;

namespace {
std::unique_ptr<Tslope>& owned() {
    static std::unique_ptr<Tslope> renderer;
    return renderer;
}
} // namespace

// Creates the renderer on first use. If slope has already been set, that object is returned and
// nothing is created.
Tslope& ensure() {
    if (!slope) {
        owned() = std::make_unique<Tslope>();
        slope = owned().get();
    }
    return *slope;
}

// The pointer is cleared before the object is destroyed, so it does not dangle meanwhile. A later
// ensure would make a new renderer with default settings.
void finalization() {
    slope = nullptr;
    owned().reset();
}

} // namespace r_slope

} // namespace qv
