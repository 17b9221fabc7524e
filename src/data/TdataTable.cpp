#include "data/TdataTable.h"

#include "controls/Tedit.h"
#include "data/TdataLinkLite.h"
#include "data/r_data_p.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

using namespace r_data_detail;

namespace {

constexpr int32_t kLinked = 1000;

} // namespace

TdataTable::TdataTable(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    setBounds(0, 0, gp(400), gp(300));
    onMouseDown = {this, &TdataTable::doMouseDown};
    onMouseWheel2 = {this, &TdataTable::doWheel};
}

TdataTable::~TdataTable() = default;

int32_t TdataTable::rowHeight() const {
    return gp(20);
}

int32_t TdataTable::colWidth() const {
    return gp(110);
}

void TdataTable::setg(TgobArray* value) {
    closeEdit();
    fg = value;
    topRow_ = 0;
    reenter();
}

void TdataTable::setGroup(const std::string& value) {
    fgroup = value == "live" ? std::string("data options") : value;
}

void TdataTable::setLink(TdataLinkLite* value) {
    link_ = value;
    reenter();
}

void TdataTable::reenter() {
    codes_.clear();
    titles_.clear();
    if (withDRAcolumns) {
        codes_.push_back(gobcol::caption);
        titles_.push_back(word("data", "caption"));
        codes_.push_back(gobcol::id);
        titles_.push_back(word("data", "id"));
    }
    if (fg && fg->hasColumns()) {
        const Tcolumns& cols = fg->columns();
        for (int32_t i = 0; i < cols.count() && i <= gobcol::lastAttribute; ++i)
            if (const Tcolumn* c = cols.getitem(i); c && !c->hidden) {
                codes_.push_back(i);
                titles_.push_back(c->getdisplay());
            }
    }
    if (link_ && link_->hasTable())
        for (const auto& [title, index] : link_->visibleColumns()) {
            codes_.push_back(kLinked + index);
            titles_.push_back(title);
        }
    invalidate();
}

int32_t TdataTable::rowCount() const {
    return fg ? fg->count() : 0;
}

std::string TdataTable::cell(int32_t row, int32_t col) {
    if (!fg || col < 0 || col >= static_cast<int32_t>(codes_.size()))
        return {};
    Tgob* g = fg->getItem(row);
    if (!g)
        return {};
    const int32_t code = codes_[static_cast<std::size_t>(col)];
    if (code >= kLinked)
        return link_ ? link_->getValue(*g, code - kLinked) : std::string();
    return g->getcol(code);
}

bool TdataTable::editable(int32_t col) const {
    if (col < 0 || col >= static_cast<int32_t>(codes_.size()))
        return false;
    const int32_t code = codes_[static_cast<std::size_t>(col)];
    if (code == gobcol::id)
        return false;
    if (code >= kLinked)
        return link_ != nullptr;
    if (code >= 0 && fg && fg->hasColumns())
        if (const Tcolumn* c = fg->columns().getitem(code))
            return !c->readOnly;
    return true;
}

bool TdataTable::setCell(int32_t row, int32_t col, const std::string& value) {
    if (!fg || !editable(col))
        return false;
    Tgob* g = fg->getItem(row);
    if (!g)
        return false;
    const int32_t code = codes_[static_cast<std::size_t>(col)];
    if (code >= kLinked) {
        if (!link_->setValue(*g, code - kLinked, value))
            return false;
        onLinkedDataChanged.raise(this);
        return true;
    }
    g->setcol(code, value);
    onDataChanged.raise(this);
    return true;
}

TRect TdataTable::cellRect(int32_t row, int32_t col) const {
    const int32_t y = rowHeight() * (1 + row - topRow_);
    return {col * colWidth(), y, (col + 1) * colWidth(), y + rowHeight()};
}

void TdataTable::closeEdit() {
    if (edit_) {
        Tedit* e = edit_;
        edit_ = nullptr;
        delete e;
    }
    editRow_ = editCol_ = -1;
}

void TdataTable::editCell(int32_t row, int32_t col) {
    closeEdit();
    if (row < 0 || row >= rowCount() || !editable(col))
        return;
    editRow_ = row;
    editCol_ = col;
    edit_ = new Tedit(this);
    edit_->setParent(this);
    const TRect r = cellRect(row, col);
    edit_->setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    edit_->settext(cell(row, col));
    edit_->onChange = {this, &TdataTable::doEditChange};
    // The box takes the keys at once, its text selected, so that typing replaces the value.
    if (edit_->canFocus())
        edit_->setFocus();
}

void TdataTable::doEditChange(plat::TObject* /*sender*/) {
    if (edit_ && editRow_ >= 0)
        (void)setCell(editRow_, editCol_, edit_->gettext());
}

void TdataTable::doMouseDown(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                             plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    if (y < rowHeight()) {
        closeEdit();
        return;
    }
    editCell(topRow_ + y / rowHeight() - 1, x / colWidth());
    invalidate();
}

void TdataTable::doWheel(plat::TObject* /*sender*/) {
    closeEdit();
    const int32_t page = std::max(height() / rowHeight() - 2, 1);
    // The wheel hook tells the direction (away from the user: up the rows).
    const int32_t step = os && os->wheelPositive ? -3 : 3;
    topRow_ = std::clamp(topRow_ + step, 0, std::max(rowCount() - page, 0));
    invalidate();
}

void TdataTable::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    const int32_t rh = rowHeight();
    c.brush().setColor(plat::gfx::RGB(235, 235, 235));
    c.fillRect({0, 0, width(), rh});
    c.font().setColor(plat::gfx::RGB(0, 0, 0));
    for (std::size_t i = 0; i < titles_.size(); ++i)
        c.textOut(static_cast<int32_t>(i) * colWidth() + gp(3), gp(3), titles_[i]);
    const int32_t last = std::min(rowCount(), topRow_ + height() / rh);
    // Cells on white: textRect fills its box with the brush, which still holds the header's grey.
    c.brush().setColor(plat::gfx::RGB(255, 255, 255));
    c.pen().setColor(plat::gfx::RGB(210, 210, 210));
    for (int32_t row = topRow_; row < last; ++row) {
        for (int32_t col = 0; col < static_cast<int32_t>(codes_.size()); ++col) {
            const TRect r = cellRect(row, col);
            c.font().setColor(editable(col) ? plat::gfx::RGB(0, 0, 0)
                                            : plat::gfx::RGB(110, 110, 110));
            c.textRect(r, r.left + gp(3), r.top + gp(3), cell(row, col));
        }
        const int32_t y = cellRect(row, 0).bottom - 1;
        c.moveTo(0, y);
        c.lineTo(width(), y);
    }
}

} // namespace qv
