#include "data/TmultiDataEntry.h"

#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "data/TdataEntry.h"
#include "data/r_data_p.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>

namespace qv {

using namespace r_data_detail;

TmultiDataEntry::TmultiDataEntry(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    activeColour = plat::gfx::RGB(255, 128, 128);
    setBounds(0, 0, gp(260), gp(200));
    de = new TdataEntry(this);
    de->setParent(this);
    de->onChanged = {this, &TmultiDataEntry::doFieldChanged};
    onMouseDown = {this, &TmultiDataEntry::doMouseDown};
    onResize = {this, &TmultiDataEntry::doResize};
    doResize(this);
}

TmultiDataEntry::~TmultiDataEntry() {
    onResize = {};
    closeMenu();
}

void TmultiDataEntry::notification(plat::ui::TComponent* component,
                                   plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == qm_)
        qm_ = nullptr;
}

int32_t TmultiDataEntry::stripHeight() const {
    return gp(22);
}

TRect TmultiDataEntry::stripBox(int32_t i) const {
    const int32_t h = stripHeight();
    const int32_t w = gp(22);
    switch (i) {
    case 0:
        return {0, 0, w, h};
    case 1:
        return {w, 0, 2 * w, h};
    case 2:
        return {width() - 2 * w, 0, width() - w, h};
    default:
        return {width() - w, 0, width(), h};
    }
}

void TmultiDataEntry::setG(TgobArray* value) {
    fg = value;
    setRecords(fg ? fg->count() : 0);
    setRecord(frecords > 0 ? 0 : -1);
}

void TmultiDataEntry::setRecords(int32_t count) {
    frecords = std::max(count, 0);
    if (frecord >= frecords)
        frecord = frecords - 1;
    invalidate();
}

void TmultiDataEntry::markStates() {
    if (!fg)
        return;
    for (int32_t i = 0; i < fg->count(); ++i) {
        // A lazy collection may fail while it is read: the marking stops there.
        Tgob* g = nullptr;
        try {
            g = fg->getItem(i);
        } catch (...) {
            return;
        }
        if (g)
            g->state = i == frecord ? 4 : 3;
    }
}

void TmultiDataEntry::setRecord(int32_t value) {
    frecord = frecords == 0 || value < 0 ? -1 : std::min(value, frecords - 1);
    markStates();
    Tgob* shown = nullptr;
    if (fg && frecords > 0)
        shown = fg->getItem(frecord < 0 ? 0 : frecord);
    de->setGob(shown);
    doResize(this);
    invalidate();
    onRecord.raise(this);
}

void TmultiDataEntry::setSize(int32_t maxHeight) {
    const int32_t h = std::max(std::min(getNheight(), maxHeight), stripHeight());
    if (h != height()) {
        setBounds(left(), top(), width(), h);
        onSizeChanged.raise(this);
    }
}

void TmultiDataEntry::setFname(const std::string& value) {
    fname_ = value;
    // The live layer keeps the common options; a file keeps its own group.
    de->group = value.empty() ? std::string("data options") : "data options " + value;
}

int32_t TmultiDataEntry::getNheight() const {
    return stripHeight() + de->rowsHeight() + gp(4);
}

std::vector<std::pair<int32_t, std::string>> TmultiDataEntry::menuEntries() const {
    std::vector<std::pair<int32_t, std::string>> out;
    if (frecord < 0 || frecord >= frecords)
        return out;
    const std::string n = std::to_string(frecord + 1);
    out.emplace_back(actDeselect, word("data", "de-select object") + " " + n);
    out.emplace_back(actGoto, word("data", "go to object") + " " + n);
    if (isLive) {
        const std::string move = word("data", "move object") + " " + n + " ";
        if (frecord < frecords - 1)
            out.emplace_back(actUp, move + word("data", "up"));
        if (frecord > 0)
            out.emplace_back(actDown, move + word("data", "down"));
        out.emplace_back(actDelete, word("data", "permanently delete object") + " " + n);
    }
    return out;
}

void TmultiDataEntry::choose(int32_t code) {
    for (const auto& [c, caption] : menuEntries())
        if (c == code) {
            action = code;
            onAction.raise(this);
            return;
        }
}

std::string TmultiDataEntry::recordText() const {
    if (frecords == 0)
        return word("data", "No records") + " 0";
    if (frecord < 0)
        return word("data", "all") + " " + std::to_string(frecords);
    return word("data", "record") + " " + std::to_string(frecord + 1) + " " + word("data", "of") +
           " " + std::to_string(frecords);
}

void TmultiDataEntry::doFieldChanged(plat::TObject* /*sender*/) {
    if (de->changedField && de->changedField->columnCode >= 1000)
        onExtChanged.raise(this);
    onChanged.raise(this);
}

void TmultiDataEntry::closeMenu() {
    if (qm_) {
        TquickMenu* m = qm_;
        qm_ = nullptr;
        delete m;
    }
}

void TmultiDataEntry::doMenu(plat::TObject* sender) {
    auto* item = dynamic_cast<TmenuItem3*>(sender);
    if (!item)
        return;
    const int32_t code = item->id;
    closeMenu();
    choose(code);
}

void TmultiDataEntry::doLeaveMenu(plat::TObject* /*sender*/) {
    closeMenu();
}

void TmultiDataEntry::doMouseDown(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                                  plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    int32_t hit = -1;
    for (int32_t i = 0; i < 4; ++i) {
        const TRect r = stripBox(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            hit = i;
    }
    if (hit < 0 || frecords == 0)
        return;
    if (hit == 0)
        setRecord(frecord <= 0 ? 0 : frecord - 1);
    else if (hit == 1)
        setRecord(frecord < 0 ? 0 : std::min(frecord + 1, frecords - 1));
    else if (hit == 2)
        setRecord(frecord < 0 ? 0 : -1);
    else if (!qm_) {
        const auto entries = menuEntries();
        if (entries.empty())
            return;
        menu_ = std::make_unique<TmenuItem3>();
        for (const auto& [code, caption] : entries)
            menu_->add(caption, code);
        qm_ = new TquickMenu(this, menu_.get());
        qm_->freeNotification(this);
        qm_->onMenuClick = {this, &TmultiDataEntry::doMenu};
        qm_->onMouseleave2 = {this, &TmultiDataEntry::doLeaveMenu};
        const TPoint p = clientToScreen({stripBox(3).left, stripBox(3).bottom});
        qm_->show(p.x, p.y);
    }
}

void TmultiDataEntry::doResize(plat::TObject* /*sender*/) {
    if (de)
        de->setBounds(0, stripHeight(), width(), std::max(height() - stripHeight(), 0));
}

void TmultiDataEntry::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t h = stripHeight();
    c.brush().setColor(frecord >= 0 ? activeColour : plat::gfx::RGB(230, 230, 230));
    c.fillRect({0, 0, width(), h});
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setColor(plat::gfx::RGB(0, 0, 0));
    const char* marks[4] = {"<", ">", "*", "="};
    for (int32_t i = 0; i < 4; ++i) {
        const TRect r = stripBox(i);
        c.textOut(r.left + (r.right - r.left - c.textWidth(marks[i])) / 2,
                  (h - c.textHeight(marks[i])) / 2, marks[i]);
    }
    const std::string text = recordText();
    c.textOut(stripBox(1).right + gp(6), (h - c.textHeight(text)) / 2, text);
}

} // namespace qv
