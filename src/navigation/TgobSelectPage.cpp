/*
 * Keeps a list of criteria rows and a list of hand-picked slots, and combines them through a
 * filter into the objects' states. Gestures enter through manualSelect, which edits fmanual and
 * recomputes at once; adding or editing a criterion only enables the refresh button, and the
 * result waits for refresh. refresh rebuilds the filter from the rows, searches, writes the states
 * and raises onChange. The page deletes its rows itself, and layout must follow any change to
 * their number or height.
 */
#include "navigation/TgobSelectPage.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"

#include <algorithm>
#include <unordered_set>

namespace qv {

using namespace r_navigate_detail;

namespace {

// Red is the low byte of a TColor, so 0x000080 is a dark red.
constexpr TColor maroon = 0x000080;
constexpr TColor green = 0x008000;

} // namespace

// The filter starts without a collection; setg supplies it. The buttons share doClick, which tells
// them apart by pointer.
TgobSelectPage::TgobSelectPage(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), filter(std::make_unique<TgobFilter>(nullptr)) {
    const auto button = [this](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setCaption(caption);
        b->onClick = {this, &TgobSelectPage::doClick};
        return b;
    };
    addBut = button(word("data", "Add criteria"));
    clearBut = button(word("data", "Clear all"));
    refreshBut = button(word("data", "Refresh"));
    upBut = button("");
    upBut->option = 5;
    upBut->setHint(word("general", "scroll up"));
    downBut = button("");
    downBut->option = 6;
    downBut->setHint(word("general", "scroll down"));
    clearBut->setEnabled(false);
    refreshBut->setEnabled(false);
    upBut->hide();
    downBut->hide();
    invertBox = new TcheckBox(this);
    invertBox->setCaption(word("data", "invert"));
    invertBox->rightaligned = true;
    invertBox->onClick = {this, &TgobSelectPage::doClick};
    onResize = {this, &TgobSelectPage::doResize};
    setBounds(left(), top(), gp(300), gp(240));
}

TgobSelectPage::~TgobSelectPage() = default;

void TgobSelectPage::setg(TgobArray* collection) {
    // Rows keep a pointer to the collection they were filled from and fmanual holds its slots, so
    // both are dropped before the switch.
    clear();
    fg = collection;
    filter->fg = collection;
    invalidate();
}

void TgobSelectPage::clear() {
    for (TgobSelectItem* row : a)
        delete row;
    // Must be emptied before layout runs, which would otherwise walk deleted rows.
    a.clear();
    topIndex = 0;
    fmanual.clear();
    filter->a.clear();
    filter->selected.clear();
    filter->selG->setlengthOfArray(0);
    layout();
}

bool TgobSelectPage::getall() const {
    if (fmanual.empty() && a.empty())
        return true;
    // Compares with the result of the last refresh, so edits made since then do not count yet.
    return fg && static_cast<int32_t>(filter->selected.size()) == fg->getcount();
}

bool TgobSelectPage::firstIsManual() const {
    return !a.empty() && a.front()->isManual();
}

void TgobSelectPage::raiseChange() {
    if (onChange)
        onChange(this);
}

void TgobSelectPage::setAllStates(int32_t state) {
    if (!fg)
        return;
    for (int32_t i = 0; i < fg->getcount(); ++i)
        if (Tgob* gob = fg->getItem(i))
            gob->state = state;
}

// Collects the hits as slots, merges them into fmanual, updates or creates the manual row and
// refreshes. A gesture with too few points counts as hitting nothing.
void TgobSelectPage::manualSelect(int32_t selectType, const Txyvalues& points, bool replace,
                                  double snap, double radius) {
    if (!fg)
        return;
    // This list belongs to the collection, so it is emptied before the test and again once the
    // slots are copied.
    ThitList& hits = fg->hits();
    hits.clear();
    bool any = false;
    switch (selectType) {
    case selPoint:
        if (!points.empty())
            any = fg->hit(points[0].x, points[0].y, snap);
        break;
    case selBox:
        if (points.size() >= 2)
            any = fg->BoxHit(points[0].x, points[0].y, points[1].x, points[1].y);
        break;
    case selCircle:
        if (!points.empty())
            any = fg->CircleHit(points[0].x, points[0].y, radius);
        break;
    case selPolygon:
        if (points.size() >= 3)
            any = fg->PolyHit(points);
        break;
    case selLine:
        if (points.size() >= 2)
            any = fg->LineHit(points, radius);
        break;
    default:
        break;
    }
    // One entry per object: the point test may record an object more than once.
    std::vector<int32_t> hit;
    // insert reports true only for the first sight of a slot: hits 3, 3, 7 give 3, 7. A repeat
    // would otherwise join fmanual twice.
    std::unordered_set<int32_t> seen;
    for (int32_t k = 0; any && k < hits.count(); ++k) {
        const int32_t slot = hits.item(k).index;
        if (slot >= 0 && slot < fg->getcount() && seen.insert(slot).second)
            hit.push_back(slot);
    }
    hits.clear();
    if (replace)
        fmanual.clear();
    // A gesture without hits removes the manual row, with or without replace; deleteRow then
    // clears fmanual and refreshes. Without such a row nothing is recomputed.
    if (hit.empty()) {
        if (firstIsManual())
            deleteRow(a.front());
        return;
    }
    if (replace) {
        fmanual = hit;
    } else {
        // Toggle through a set: each hit object leaves the manual selection when it is in it and
        // joins it at the end when it is not.
        std::unordered_set<int32_t> present(fmanual.begin(), fmanual.end());
        std::unordered_set<int32_t> leaving;
        std::vector<int32_t> joining;
        for (const int32_t slot : hit) {
            if (present.count(slot) != 0)
                leaving.insert(slot);
            else
                joining.push_back(slot);
        }
        // The remaining slots keep their pick order: 2, 5, 9 toggled with 5, 7 becomes 2, 9, 7.
        std::erase_if(fmanual, [&leaving](int32_t slot) { return leaving.count(slot) != 0; });
        fmanual.insert(fmanual.end(), joining.begin(), joining.end());
    }
    const auto count = static_cast<int32_t>(fmanual.size());
    if (firstIsManual()) {
        a.front()->setManualCount(count);
    } else {
        auto* row = new TgobSelectItem(this);
        row->setManual(count);
        row->onDelete = {this, &TgobSelectPage::doRowDelete};
        a.push_back(row);
        // Moves the new row from the end to the front and keeps the others in order, since
        // firstIsManual looks only at the front.
        std::rotate(a.begin(), a.end() - 1, a.end());
        if (a.size() == 1)
            clearBut->setEnabled(true);
        layout();
    }
    refreshBut->setEnabled(true);
    refresh();
}

// Rebuilds criteria and result from nothing, so a deleted row leaves no trace. The manual objects
// are marked with state 4 before the search, and the marks are swept afterwards.
void TgobSelectPage::refresh() {
    filter->fg = fg;
    filter->a.clear();
    filter->selected.clear();
    filter->selG->setlengthOfArray(0);
    if (fg) {
        setAllStates(0);
        for (const int32_t slot : fmanual)
            if (Tgob* gob = fg->getItem(slot))
                gob->state = 4;
        filter->selectionOnly = !fmanual.empty();
        if (a.empty()) {
            // Without rows the manual objects are the selection; invert plays no part.
            for (const int32_t slot : fmanual)
                if (Tgob* gob = fg->getItem(slot)) {
                    filter->selected.push_back(slot);
                    (void)filter->selG->addKeeping(gob);
                }
        } else {
            // The manual row is passed over, because its column number names no attribute; its
            // objects enter through the marks and selectionOnly.
            for (TgobSelectItem* row : a)
                if (!row->isManual())
                    row->apply(filter->add(row->colIndex));
            filter->invert = invertBox->checked();
            (void)filter->search();
        }
        // Every object to 0 and the found ones to 4: the manual marks are gone unless found.
        for (const int32_t slot : fmanual)
            if (Tgob* gob = fg->getItem(slot))
                gob->state = 0;
        // Has to follow the sweep, or objects both picked and found would lose their state. With 2
        // and 5 picked and only 5 found, 2 ends at 0 and 5 at 4.
        for (const int32_t slot : filter->selected)
            if (Tgob* gob = fg->getItem(slot))
                gob->state = 4;
    }
    // Disabled before onChange is raised, so a handler asking for countColour gets green.
    refreshBut->setEnabled(false);
    invalidate();
    raiseChange();
}

TgobSelectItem* TgobSelectPage::addCriterion() {
    auto* row = new TgobSelectItem(this);
    a.push_back(row);
    // Called before the handlers are attached, so the initial choice of the style number does not
    // reach doRowAtt.
    row->setG(fg);
    row->onDelete = {this, &TgobSelectPage::doRowDelete};
    row->onChangeAtt = {this, &TgobSelectPage::doRowAtt};
    row->onChange = {this, &TgobSelectPage::doRowChange};
    layout();
    refreshBut->setEnabled(true);
    clearBut->setEnabled(true);
    invalidate();
    return row;
}

// A null or unknown row is ignored, which covers a failed cast in doRowDelete. The row leaves the
// list before it is deleted, because layout and refresh walk that list.
void TgobSelectPage::deleteRow(TgobSelectItem* row) {
    const auto at = std::find(a.begin(), a.end(), row);
    if (at == a.end())
        return;
    a.erase(at);
    if (row->isManual())
        fmanual.clear();
    delete row;
    layout();
    clearBut->setEnabled(!a.empty());
    refresh();
    if (a.empty())
        setAllStates(0);
}

void TgobSelectPage::clearAll() {
    clear();
    invertBox->setchecked(false);
    clearBut->setEnabled(false);
    refreshBut->setEnabled(false);
    setAllStates(0);
    invalidate();
    raiseChange();
}

void TgobSelectPage::doClick(plat::TObject* sender) {
    if (sender == addBut) {
        (void)addCriterion();
    } else if (sender == clearBut) {
        clearAll();
    } else if (sender == refreshBut || sender == invertBox) {
        refresh();
    } else if (sender == upBut) {
        topIndex = std::max(0, topIndex - 1);
        layout();
    } else if (sender == downBut) {
        // With no rows this gives -1, which layout clamps back to 0.
        topIndex = std::min(static_cast<int32_t>(a.size()) - 1, topIndex + 1);
        layout();
    }
}

void TgobSelectPage::doRowDelete(plat::TObject* sender) {
    deleteRow(dynamic_cast<TgobSelectItem*>(sender));
}

// A new attribute can change the row's height between 52 and 76 before scaling, so the rows are
// placed anew. The search itself waits for a refresh.
void TgobSelectPage::doRowAtt(plat::TObject*) {
    layout();
    refreshBut->setEnabled(true);
    clearBut->setEnabled(true);
    invalidate();
}

void TgobSelectPage::doRowChange(plat::TObject*) {
    refreshBut->setEnabled(true);
    invalidate();
}

void TgobSelectPage::doResize(plat::TObject*) {
    layout();
}

void TgobSelectPage::layout() {
    const int32_t top = gp(4);
    const int32_t h = gp(20);
    const int32_t addW = gp(84);
    const int32_t clearW = gp(64);
    addBut->setBounds(gp(4), top, addW, h);
    clearBut->setBounds(gp(4) + addW + gp(4), top, clearW, h);
    const int32_t scrollX = clearBut->left() + clearW + gp(4);
    upBut->setBounds(scrollX, top, gp(20), h);
    downBut->setBounds(scrollX + gp(20), top, gp(20), h);
    refreshBut->setBounds(width() - gp(4) - gp(60), top, gp(60), h);
    const int32_t invW = std::max(invertBox->getNwidth(), gp(18));
    invertBox->setBounds(width() - gp(4) - invW, top + gp(22), invW, gp(14));
    const int32_t rowsTop = top + gp(40);
    filterHeight = 0;
    // Neighbouring rows overlap by one pixel to share a border line. Heights 76 and 52 add 75 + 51
    // = 126, and the test below adds back the last pixel for 127.
    for (const TgobSelectItem* row : a)
        filterHeight += row->height() - 1;
    const bool fits = rowsTop + filterHeight + 1 <= height();
    if (fits)
        topIndex = 0;
    // The inner maximum keeps the upper bound at 0 for an empty list, as std::clamp requires
    // bounds in order.
    topIndex = std::clamp(topIndex, 0, std::max(0, static_cast<int32_t>(a.size()) - 1));
    int32_t y = rowsTop;
    for (std::size_t k = 0; k < a.size(); ++k) {
        TgobSelectItem* row = a[k];
        if (static_cast<int32_t>(k) < topIndex) {
            row->hide();
            continue;
        }
        // One pixel wider on both sides, so the rows' side borders fall outside the page.
        row->setBounds(-1, y, width() + 2, row->height());
        row->show();
        y += row->height() - 1;
    }
    upBut->setVisible(!fits);
    downBut->setVisible(!fits);
    upBut->setEnabled(topIndex > 0);
    // y is one less than the last row's bottom edge, so scrolling down stays enabled while that
    // row is cut off.
    downBut->setEnabled(y + 1 > height());
    invalidate();
}

// Reads like "5 of 20 objects selected". The numbers are those of the last refresh, which is why
// countColour accompanies them.
std::string TgobSelectPage::countLine() const {
    if (getall())
        return word("data", "all objects selected");
    return std::to_string(filter->selected.size()) + " " + word("general", "of") + " " +
           std::to_string(fg ? fg->getcount() : 0) + " " + word("data", "objects selected");
}

TColor TgobSelectPage::countColour() const {
    // The refresh button's enabled state doubles as the out-of-date flag, so code that enables or
    // disables it also sets this colour.
    return refreshBut->enabled() ? maroon : green;
}

void TgobSelectPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(plat::ui::colorToRGB(plat::ui::clBtnFace));
    c.fillRect(TRect{0, 0, width(), std::min(gp(44), height())});
    // 44 is where layout starts the rows, 4 + 40; the strip above holds the buttons and the count
    // line.
    if (height() > gp(44))
        TosDraw::NullFill(c, TRect{0, gp(44), width(), height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(countColour());
    c.textOut(gp(4), gp(30), countLine());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
