/*
 * Answers questions about the display for the whole application: its monitors, the cursor table,
 * the forms and the fonts. Most answers come from the application's backend, some on each call and
 * some from a stored copy; the monitor list is a copy that refreshMonitors replaces. That list is
 * not empty once the constructor has run, and the monitor lookups depend on it. Cursors entered
 * with setCursors belong to the table, which destroys them through the backend, so the backend
 * must still work when the screen is destroyed.
 */
#include "platform/ui/Screen.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qv::plat::ui {

namespace {

// Indexes without a shape of their own share one: crVSplit takes the north-south shape, crSQLWait
// the wait shape and crMultiDrag the drag shape. An unlisted index gets the arrow.
StdCursor standardShape(TCursor index) {
    switch (index) {
    case crNone:
        return StdCursor::Hidden;
    case crCross:
        return StdCursor::Cross;
    case crIBeam:
        return StdCursor::IBeam;
    case crSizeNESW:
        return StdCursor::SizeNESW;
    case crSizeNS:
    case crVSplit:
        return StdCursor::SizeNS;
    case crSizeNWSE:
        return StdCursor::SizeNWSE;
    case crSizeWE:
    case crHSplit:
        return StdCursor::SizeWE;
    case crUpArrow:
        return StdCursor::UpArrow;
    case crHourGlass:
    case crSQLWait:
        return StdCursor::Wait;
    case crNoDrop:
    case crNo:
        return StdCursor::No;
    case crAppStart:
        return StdCursor::AppStarting;
    case crHelp:
        return StdCursor::Help;
    case crHandPoint:
        return StdCursor::Hand;
    case crSizeAll:
        return StdCursor::SizeAll;
    case crDrag:
    case crMultiDrag:
        return StdCursor::Drag;
    default:
        return StdCursor::Arrow;
    }
}

// Squared distance from a point to a rectangle (0 inside).
int64_t distance2(const TRect& r, TPoint p) {
    // The right and bottom edges lie outside the rectangle, hence the + 1: with right = 1920, x =
    // 1919 is at distance 0 and x = 1920 at distance 1.
    const int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    const int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

} // namespace

// The canvas is kept just for its font. The monitors are read at once, so the application's
// backend must already be there.
TScreen::TScreen(Application& app) : app_(app), hintFontHolder_(std::make_unique<gfx::Canvas>()) {
    refreshMonitors();
}

TScreen::~TScreen() {
    // One handle may stand at several indexes, so the handles are gathered without duplicates and
    // each is destroyed once.
    std::vector<HCURSOR> gone;
    for (const auto& [index, h] : owned_)
        if (std::find(gone.begin(), gone.end(), h) == gone.end())
            gone.push_back(h);
    for (HCURSOR h : gone)
        app_.backend().destroyCursor(h);
}

// ---- monitors

void TScreen::refreshMonitors() {
    std::vector<MonitorInfo> infos = app_.backend().monitors();
    if (infos.empty()) {
        // A display always has a monitor; stand in for one that was not reported.
        MonitorInfo m;
        m.bounds = {0, 0, 1920, 1080};
        m.workArea = m.bounds;
        m.primary = true;
        infos.push_back(m);
    }
    // References and pointers to monitors handed out earlier are invalid from here on.
    monitors_.clear();
    for (std::size_t i = 0; i < infos.size(); ++i)
        monitors_.emplace_back(infos[i], static_cast<int>(i));
}

const TMonitor& TScreen::monitors(int index) const {
    if (index < 0 || index >= monitorCount())
        throw std::out_of_range("TScreen::monitors: index out of range");
    return monitors_[static_cast<std::size_t>(index)];
}

// Falls back to the first monitor when none is marked as primary.
const TMonitor& TScreen::primaryMonitor() const {
    for (const TMonitor& m : monitors_)
        if (m.primary())
            return m;
    return monitors_.front();
}

const TMonitor& TScreen::monitorFromPoint(TPoint p) const {
    const TMonitor* best = &monitors_.front();
    int64_t bestD = INT64_MAX;
    for (const TMonitor& m : monitors_) {
        const int64_t d = distance2(m.boundsRect(), p);
        // The strict comparison keeps the earlier monitor on a tie. A monitor that holds the point
        // has distance 0 and cannot be beaten.
        if (d < bestD) {
            bestD = d;
            best = &m;
        }
    }
    return *best;
}

const TMonitor& TScreen::monitorFromRect(const TRect& r) const {
    const TMonitor* best = nullptr;
    int64_t bestArea = 0;
    for (const TMonitor& m : monitors_) {
        const TRect i = TRect::intersect(m.boundsRect(), r);
        const int64_t a = int64_t{i.width()} * i.height();
        // Equal areas leave the earlier monitor in place.
        if (!i.isEmpty() && a > bestArea) {
            bestArea = a;
            best = &m;
        }
    }
    if (best)
        return *best;
    // Nothing overlaps, which is also the case for an empty rectangle, so the monitor nearest to
    // the rectangle's centre is taken.
    return monitorFromPoint({r.left + r.width() / 2, r.top + r.height() / 2});
}

// Null for an unknown handle; otherwise the pointer holds until the next refreshMonitors.
const TMonitor* TScreen::monitorFromHandle(uint64_t handle) const {
    for (const TMonitor& m : monitors_)
        if (m.handle() == handle)
            return &m;
    return nullptr;
}

// The corner need not be at (0, 0): a monitor to the left of the primary one gives a negative left
// edge.
TRect TScreen::desktopRect() const {
    TRect r;
    for (const TMonitor& m : monitors_)
        r = TRect::unite(r, m.boundsRect());
    return r;
}

int32_t TScreen::pixelsPerInch() const {
    return app_.backend().logicalDpi();
}

gfx::DeviceCaps TScreen::deviceCaps() const {
    const TMonitor& m = primaryMonitor();
    gfx::DeviceCaps caps;
    // The logical DPI is independent of the physical size below, so dividing the pixels by the
    // millimetres may give another density.
    caps.logPixelsX = caps.logPixelsY = pixelsPerInch();
    caps.horzRes = m.width();
    caps.vertRes = m.height();
    caps.horzSizeMm = static_cast<int32_t>(std::nearbyint(m.mmWidth()));
    caps.vertSizeMm = static_cast<int32_t>(std::nearbyint(m.mmHeight()));
    return caps;
}

// ---- cursors

HCURSOR TScreen::cursors(TCursor index) const {
    // The table comes first, so an entry at a negative index replaces the standard shape.
    if (auto it = cursors_.find(index); it != cursors_.end())
        return it->second;
    if (index < 0)
        return app_.backend().standardCursor(standardShape(index));
    // Goes at most one level deep: the second call either finds an entry at crDefault or ends at
    // the arrow.
    if (index != crDefault)
        return cursors(crDefault);
    return app_.backend().standardCursor(StdCursor::Arrow);
}

void TScreen::setCursors(TCursor index, HCURSOR cursor) {
    HCURSOR previous = 0;
    if (auto it = owned_.find(index); it != owned_.end()) {
        // The old entry leaves owned_ before the search below, so that search sees just the other
        // indexes and the new entry.
        previous = it->second;
        owned_.erase(it);
    }
    cursors_.erase(index);
    // With 0 the index stays empty in both maps, and cursors() falls back to its other choices.
    if (cursor) {
        cursors_[index] = cursor;
        owned_[index] = cursor;
    }
    // A cursor entered at several indexes goes when the last of them lets it go.
    if (previous && previous != cursor &&
        std::none_of(owned_.begin(), owned_.end(),
                     [&](const auto& e) { return e.second == previous; }))
        app_.backend().destroyCursor(previous);
    app_.updateCursor();
}

void TScreen::setCursor(TCursor cursor) {
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    app_.updateCursor();
}

// ---- forms

TCustomForm* TScreen::forms(int index) const {
    if (index < 0 || index >= formCount())
        throw std::out_of_range("TScreen::forms: index out of range");
    return forms_[static_cast<std::size_t>(index)];
}

TCustomForm* TScreen::activeForm() const {
    return app_.activeForm();
}

TWinControl* TScreen::activeControl() const {
    // When a form itself has the focus, no control in it does, so the answer is null. A null
    // result of findControl passes through the cast and is returned as it is.
    TWinControl* c = app_.findControl(app_.getFocus());
    if (dynamic_cast<TCustomForm*>(c))
        return nullptr;
    return c;
}

// ---- fonts

const std::vector<std::string>& TScreen::fonts() const {
    // The families are read on the first call and kept, so a font installed later does not appear
    // in this list.
    if (!fontsRead_) {
        fonts_ = gfx::fontFamilies();
        fontsRead_ = true;
    }
    return fonts_;
}

std::string TScreen::menuFontName() const {
    return app_.backend().menuFontName();
}

gfx::TFont& TScreen::hintFont() {
    return hintFontHolder_->font();
}

} // namespace qv::plat::ui
