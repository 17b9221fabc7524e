/*
 * Wraps a one-line Tedit or a Tmemo together with a character button and, in the one-line form, a
 * button for predefined texts. build creates one of the two fields and points `ce` at it; the
 * field's events come back to doChange, dokeyUp, doFinish and doClick, which check the text,
 * follow the memo's scrolling and raise the owner's events. Setting onFinish turns the change
 * event off. layout places the children, while paint draws the line numbers and sets a waiting
 * memo text again. TMemoPlus converts between the memo's text, "|"-separated strings and string
 * lists.
 */
#include "controls/TeditPlus.h"

#include "controls/TlistBox.h"

#include "controls/TQVbutton.h"
#include "controls/TcharPickLt.h"
#include "controls/Tedit.h"
#include "controls/Tmemo.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"

#include <exception>
#include <memory>

namespace qv {

namespace {

// The predefined texts as a pop-up list under the field, as wide as it.
std::optional<std::string> popUpList(const plat::TStringList& items, plat::ui::TControl& under) {
    // The list lives on the stack and has no owner, so it is gone on return. When PopUp returns
    // false the result is nullopt, and doBut then inserts nothing.
    TlistBox list(nullptr);
    for (int i = 0; i < items.count(); ++i)
        list.items().add(items[i]);
    if (!list.PopUp(under))
        return std::nullopt;
    return list.getresult();
}

} // namespace

using plat::TObject;
using plat::ui::TScrollCode;
using plat::ui::TShiftState;

namespace {

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kBlack = rgb(0, 0, 0);
constexpr TColor kYellow = rgb(255, 255, 0);
constexpr TColor kButtonLine = rgb(128, 128, 128);
constexpr uint16_t kReturn = 13;

// Without `os` there is no interface scaling, only rounding: 18 stays 18.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string interfaceFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
// These keys move the caret without changing the text, so dokeyUp ends early for them.
bool navigationKey(uint16_t key) {
    // Left, Up, Right, Down, Home and End.
    return (key >= 37 && key <= 40) || key == 35 || key == 36;
}

} // namespace

// One hook shared by all these fields. While it is empty, doBut falls back on popUpList.
TtextPickHook TeditPlus::textPicker;

TeditPlus::TeditPlus(plat::ui::TComponent* aowner) : TCustomControl(aowner) {
    build(false);
}

TeditPlus::TeditPlus(plat::ui::TComponent* aowner, bool multiLine) : TCustomControl(aowner) {
    build(multiLine);
}

TeditPlus::~TeditPlus() = default;

// Sets either `memo` or `edit`, and the other methods choose their branch by which one is there.
// The children get this control as their owner.
void TeditPlus::build(bool multiLine) {
    withCharPick = true;
    emptyallowed = true;
    if (multiLine) {
        memo = new Tmemo(this);
        ce = memo;
        memo->onChange = {this, &TeditPlus::doChange};
        // Entering the field runs doChange as well, which brings the scroll bar up to date;
        // without onFinish the owner's change event follows too.
        memo->onEnter = {this, &TeditPlus::doChange};
        memo->onClick = {this, &TeditPlus::doClick};
        memo->onExit = {this, &TeditPlus::doFinish};
        memo->onKeyUp = {this, &TeditPlus::dokeyUp};
        memo->setVert(true);
        scroll = new plat::ui::TScrollBar(this);
        scroll->setParent(this);
        scroll->setKind(plat::ui::TScrollBarKind::sbVertical);
        scroll->tabStop = false;
        // Stays off until doChange finds more lines than fit.
        scroll->setEnabled(false);
        scroll->onScroll = {this, &TeditPlus::doScroll};
        // Lines count from 0, so -1 marks none.
        fhighlit = -1;
    } else {
        edit = new Tedit(this);
        ce = edit;
        edit->onChange = {this, &TeditPlus::doChange};
        edit->onEnter = {this, &TeditPlus::doChange};
        edit->onKeyUp = {this, &TeditPlus::dokeyUp};
        edit->onExit = {this, &TeditPlus::doFinish};
        edit->onClick = {this, &TeditPlus::doClick};
        edit->setHeight(edit->fitHeight());
    }
    button = new TQVbutton(this);
    button->ch = u'A';
    button->widthLimit = 0.6;
    button->onClick = {this, &TeditPlus::doBut};
    // Red faded 85 % towards white.
    button->colour = r_colour::FadeColour(rgb(255, 0, 0), kWhite, 85);
    button->setShowHint(true);
    button->setCursor(plat::ui::crHandPoint);
    button->setHint(word("styles", "Pick characters"));
    ce->font().setName(interfaceFont());
    // Comes after the button is made: in the one-line form setSize runs layout, which places the
    // button.
    setSize(os ? os->fontsize() : 8);
}

plat::gfx::TFont& TeditPlus::getFont() {
    return ce->font();
}

std::string TeditPlus::getText() const {
    // The memo's text ends with a line break, which the one-line form does not add.
    if (memo)
        return memo->lines().text();
    return edit->text();
}

void TeditPlus::setText(const std::string& value) {
    // The owner's handler is set aside for the whole call, so a text set by the program does not
    // pass for typing. It comes back after a swallowed std::exception too.
    const plat::TNotifyEvent keep = onChange;
    onChange = {};
    try {
        if (memo) {
            // Set again at the next paint, which comes before the user can type anything.
            pending_ = value;
            invalidate();
            if (value.empty())
                memo->clear();
            else
                memo->lines().setText(value);
        } else {
            edit->settext(value);
            // settext keeps the edit's own event quiet, so doChange does not run and the colour
            // check has to be made here.
            if (!singleChar)
                checkColour();
        }
    } catch (const std::exception&) {
        // The field keeps what it had.
    }
    onChange = keep;
}

// Raises a waiting change now instead of at the end of `delay`. `de` is emptied before the handler
// runs, so a change made by the handler starts a timer of its own.
void TeditPlus::commitPending() {
    if (!de)
        return;
    // The deferred event frees itself when its time comes; it calls nothing now.
    de->fevent = {};
    de = nullptr;
    if (onChange && !onFinish)
        onChange(this);
}

void TeditPlus::setSize(int32_t size) {
    if (edit) {
        edit->font().setSize(size);
        edit->setHeight(edit->fitHeight());
    } else {
        memo->font().setSize(size);
    }
    fsize = size;
    // The one-line form takes its height from the font; the multi-line form keeps the height it
    // was given.
    if (edit) {
        setHeight(edit->height() + 2);
        layout();
    }
}

void TeditPlus::setenabled(bool value) {
    fenabled = value;
    if (edit) {
        edit->setenabled(value);
    } else {
        memo->setenabled(value);
        // Brings the scroll bar in line with the new state: doChange turns it off for a disabled
        // memo and measures again for an enabled one. The owner's change event can follow from
        // this call.
        doChange(memo);
    }
    if (withCharPick)
        button->setEnabled(value);
    setEnabled(value);
}

// -1 is invalid and 1 is accepted; another value, such as 7, is stored as 0, which is neutral and
// counts as valid. The colours reach the one-line form only, while a memo just keeps the status.
void TeditPlus::setstatus(int32_t value) {
    TColor fontColour = kBlack;
    TColor back = kWhite;
    if (value == -1) {
        fontColour = rgb(160, 0, 0);
        back = rgb(255, 235, 235);
        fvalid = false;
    } else if (value == 1) {
        fontColour = rgb(0, 160, 0);
        back = rgb(235, 255, 235);
        fvalid = true;
    } else {
        value = 0;
        fvalid = true;
    }
    fstatus = value;
    if (edit) {
        edit->font().setColor(fontColour);
        edit->setColor(back);
        edit->invalidate();
    }
}

void TeditPlus::setWithLineNumbers(bool value) {
    flineNum = value;
    layout();
    invalidate();
}

// `value` counts from 0: 5 marks the row that paint numbers 6.
void TeditPlus::setHighlitLine(int32_t value) {
    fhighlit = value;
    invalidate();
}

// The order of the tests matters, as `permitted` beats the list. With "a" and "b" prohibited and
// "b" permitted, "b" gives 1 and "a" gives -1. Without a list the status is left as it is.
void TeditPlus::checkColour() {
    if (!prohibited)
        return;
    const std::string t = ce->text();
    // An empty `permitted` names no object, so it does not let an empty text through.
    if (!permitted.empty() && t == permitted)
        setstatus(1);
    else if (prohibited->indexOf(t) >= 0)
        setstatus(-1);
    else if (emptyallowed)
        setstatus(1);
    else
        setstatus(t.empty() ? -1 : 1);
}

// The first half keeps the scroll bar, the line numbers and the post-draw handler in step with the
// memo, whether or not the owner listens. The second half is the owner's change event, immediate
// or delayed as in Tedit.
void TeditPlus::doChange(TObject* sender) {
    if (memo) {
        memo->invalidate();
        if (memo->enabled()) {
            try {
                plat::ui::TScrollInfo si;
                si.fMask = plat::ui::SIF_ALL;
                if (!plat::ui::getScrollInfo(memo->handle(), plat::ui::SB_VERT, si))
                    throw std::runtime_error("no scroll information");
                scroll->setPosition(memo->topLine());
                // nMax is the index of the last line and nPage the number of lines in view. With
                // 10 in view, 10 lines give nMax 9 and the bar stays off; 11 lines give nMax 10
                // and turn it on.
                const bool room = si.nMax >= static_cast<int32_t>(si.nPage);
                scroll->setEnabled(room);
                if (room) {
                    scroll->setPageSize(static_cast<int32_t>(si.nPage));
                    scroll->setMax(si.nMax);
                    // Set again now that the new maximum holds, since the first call worked
                    // against the old range.
                    scroll->setPosition(memo->topLine());
                }
            } catch (const std::exception&) {
                scroll->setEnabled(false);
            }
        } else {
            scroll->setEnabled(false);
        }
        // The number strip is painted by this control and not by the memo, so it needs its own
        // repaint when the first visible line moves.
        if (flineNum && memo->topLine() != ftopline) {
            ftopline = memo->topLine();
            repaint();
        }
        if (memo->onPostDraw)
            memo->onPostDraw(memo);
    }
    // With onFinish set, the owner hears of the text when the field is left, so no change event
    // starts here.
    if (!onChange || onFinish)
        return;
    checkColour();
    // The timer is the sender once the delay has run out. It frees itself, so the pointer is
    // dropped before the handler can start another.
    if (dynamic_cast<TDelayedEvent*>(sender)) {
        de = nullptr;
        onChange(this);
        return;
    }
    if (delay > 0) {
        if (de)
            de->restart();
        else
            de = TDelayedEvent::create(delay, {this, &TeditPlus::doChange});
        return;
    }
    onChange(this);
}

void TeditPlus::dokeyUp(TObject* sender, uint16_t& key, TShiftState shift) {
    // build has taken over the field's key-up event, so the field's own handling is called from
    // here.
    if (memo)
        memo->dodoKeyUp(sender, key, shift);
    else
        edit->dokeyUp(sender, key, shift);
    if (navigationKey(key))
        return;
    checkColour();
    // A text with status -1 raises no change from here. The null sender cannot be taken for the
    // timer, so `delay` still applies.
    if (fstatus != -1)
        doChange(nullptr);
    // Moving the focus to the parent makes the edit lose it, which runs doFinish through onExit.
    // Enter thus raises onFinish in the same way as leaving the field.
    if (edit && key == kReturn && onFinish) {
        if (auto* p = parent(); p && p->canFocus())
            p->setFocus();
    }
    if (memo && key == kReturn)
        memo->repaint();
}

void TeditPlus::doFinish(TObject*) {
    if (onFinish)
        onFinish(this);
}

void TeditPlus::doClick(TObject*) {
    if (onClick)
        onClick(this);
}

void TeditPlus::doBut(TObject* sender) {
    std::optional<std::string> picked;
    // `tokenBut` is null until layout creates it, so a null sender has to be ruled out first.
    if (sender && sender == tokenBut) {
        if (pickList && pickList->count() > 0)
            picked = textPicker ? textPicker(*pickList, *tokenBut) : popUpList(*pickList, *this);
    } else if (sender == button) {
        auto picker = std::make_unique<TcharPickLt>(nullptr);
        // Points at the picker only while it is open. It is cleared on the exception path as well,
        // because the picker is destroyed on the way out and the pointer would dangle.
        charPick = picker.get();
        try {
            picker->fontsize = gp(30);
            picker->setFont(ce->font().name());
            // A result of 0 means no character; `picked` then stays empty and nothing is inserted.
            if (picker->execute(*button) && picker->result != 0) {
                std::string ch;
                plat::appendUtf8(ch, picker->result);
                picked = ch;
            }
        } catch (...) {
            charPick = nullptr;
            throw;
        }
        charPick = nullptr;
    }
    if (picked)
        insertText(*picked);
}

// Replaces the selection, or inserts at the caret when nothing is selected. A read-only field
// keeps its text but can still take the focus.
void TeditPlus::insertText(const std::string& value) {
    // As a paste would put it, without going through the user's clipboard.
    if (!ce->readOnly())
        ce->setSelText(value);
    if (ce->canFocus())
        ce->setFocus();
}

// Only the multi-line form has a scroll bar, so `memo` is set here. The position goes to the memo
// as a thumb move, and the first visible line is then read back from it for the number strip.
void TeditPlus::doScroll(TObject*, TScrollCode, int32_t& pos) {
    if (memo->canFocus())
        memo->setFocus();
    memo->perform(plat::ui::WM_VSCROLL, plat::ui::makeWParam(plat::ui::SB_THUMBPOSITION, pos), 0);
    memo->refresh();
    if (flineNum) {
        ftopline = memo->topLine();
        repaint();
    }
}

void TeditPlus::resize() {
    layout();
    TCustomControl::resize();
}

// setHeight below can lead back here through resize, and `inLayout_` stops that second pass. The
// test of `ce` covers a resize before build has made the field. The flag is cleared on an
// exception too, or the children would never be placed again.
void TeditPlus::layout() {
    if (inLayout_ || !ce)
        return;
    inLayout_ = true;
    try {
        const int32_t w = width();
        if (memo) {
            const int32_t sb = plat::ui::getSystemMetrics(plat::ui::SM_CXVSCROLL);
            const int32_t h = height();
            if (flineNum)
                memo->setBounds(gp(18), 0, w - gp(12), h);
            else
                memo->setBounds(0, 0, w, h);
            // The bar and the button share the right edge. Unscaled, with a width of 200, a height
            // of 100 and `sb` 17, the bar runs from y = 1 to 82 and the button from 82 to 100,
            // both starting at x = 183.
            scroll->setBounds(w - sb, 1, sb - 1, h - gp(18) - 1);
            button->setBounds(w - sb, h - gp(18), sb, gp(18));
        } else {
            const int32_t bw = gp(10);
            int32_t tw = 0;
            if (pickList && pickList->count() > 0) {
                tw = gp(10);
                // Created once, at the first layout that finds predefined texts, and reused after
                // that.
                if (!tokenBut) {
                    tokenBut = new TQVbutton(this);
                    tokenBut->option = 18;
                    tokenBut->setShowHint(true);
                    tokenBut->setHint(word("general", "Pick predefined text"));
                    tokenBut->onClick = {this, &TeditPlus::doBut};
                }
            }
            const int32_t h = edit->fitHeight();
            setHeight(h);
            // Places are handed out from the right. Unscaled, with a width of 200, both buttons
            // and no customIndent, the edit covers 0 to 180, the character button 180 to 190 and
            // the text button 190 to 200.
            const int32_t right = w - tw - customIndent;
            if (withCharPick) {
                edit->setBounds(0, 0, right - bw, h);
                button->setBounds(right - bw, 1, bw, h - 1);
                button->setVisible(true);
            } else {
                edit->setBounds(0, 0, right, h);
                button->setVisible(false);
            }
            if (tw > 0)
                tokenBut->setBounds(right, 0, tw, h);
        }
    } catch (...) {
        inLayout_ = false;
        throw;
    }
    inLayout_ = false;
}

void TeditPlus::paint() {
    TCustomControl::paint();
    plat::gfx::Canvas& c = canvas();
    if (memo && flineNum) {
        // At least 1, because the loop below steps by this height and would never end with 0.
        const int32_t lh = std::max(1, memo->plat::ui::TMemo::lineHeight());
        memo->flineheight = lh;
        const int32_t stripRight = memo->left();
        c.pen().setColor(kBlack);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(kWhite);
        c.rectangle(0, 0, stripRight, height());
        c.font().setName(interfaceFont());
        c.font().setSize(os ? os->fontsize(7.0) : 7);
        c.font().setColor(kBlack);
        c.font().setStyle({});
        int32_t row = 0;
        // `y` is the lower edge of a row, so a row cut off at the bottom gets no number. With `lh`
        // 16, a height of 50 and `ftopline` 4, y takes 16, 32 and 48 and the rows are numbered 5,
        // 6 and 7.
        for (int32_t y = lh; y < height(); y += lh, ++row) {
            if (ftopline + row == fhighlit) {
                c.brush().setColor(kYellow);
                c.fillRect({1, y - lh + 1, stripRight - 1, y - 1});
            }
            c.moveTo(0, y);
            c.lineTo(stripRight, y);
            const std::string n = std::to_string(ftopline + row + 1);
            // The clear brush keeps the number from covering the yellow mark.
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            c.textOut(gp(2), y - lh + (lh - c.textHeight(n)) / 2, n);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        }
    }
    if (memo && pending_) {
        // Taken out of `pending_` before use, so a setText is repeated once and not at each paint.
        // The memo's handler is off meanwhile, so the repeat does not count as a change.
        const std::string text = *pending_;
        pending_.reset();
        const auto keep = memo->onChange;
        memo->onChange = {};
        try {
            memo->lines().setText(text);
        } catch (const std::exception&) {
            // The memo keeps what it shows.
        }
        memo->onChange = keep;
    }
    if (edit && withCharPick) {
        c.pen().setColor(kButtonLine);
        c.moveTo(button->left(), button->top() - 1);
        c.lineTo(button->left() + button->width(), button->top() - 1);
        c.moveTo(button->left(), button->top() + button->height());
        c.lineTo(button->left() + button->width(), button->top() + button->height());
    }
}

// ---- the multi-line form

TMemoPlus::TMemoPlus(plat::ui::TComponent* aowner) : TeditPlus(aowner, true) {
    memo->onPostDraw = {static_cast<TeditPlus*>(this), &TeditPlus::noPostDraw};
}

std::string TMemoPlus::getbartext() const {
    // The lines from the memo's whole text in one pass: each line taken on its own is a walk
    // from the start of the text.
    const std::string text = memo->lines().text();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "\r\n" becomes "|" except at the very end: "a\r\nb\r\n" gives "a|b". A lone "\r" or
        // "\n" is copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            if (i + 2 < text.size())
                out += '|';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void TMemoPlus::setbartext(const std::string& value) {
    std::string_view rest = value;
    std::string text;
    // Each round takes one part off the front of `rest` and closes it with a line break: "a|b"
    // becomes "a\r\nb\r\n".
    while (!rest.empty()) {
        text += Tos::GetnextEx(rest, '|');
        text += "\r\n";
    }
    memo->setText(text);
    // Unlike setText, this leaves onChange in place, so the owner's change event can follow.
    doChange(memo);
}

void TMemoPlus::setList(const plat::TStringList& list) {
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        text += list.strings(i);
        text += "\r\n";
    }
    memo->setText(text);
    doChange(memo);
    // Done after the new text is in, so that the list shows from its first line.
    memo->setTopLine(0);
    scroll->repaint();
}

void TMemoPlus::getLines(plat::TStringList& list) const {
    list.clear();
    const std::string text = memo->lines().text();
    // With "a\r\nb\r\n" the breaks are at 1 and 4 and `from` goes 0, 3, 6; 6 is the size, so the
    // loop ends with two lines. An empty text adds none.
    std::size_t from = 0;
    while (from < text.size()) {
        // The text ends with a line break, so every line has one.
        const std::size_t brk = text.find("\r\n", from);
        list.add(text.substr(from, brk - from));
        from = brk + 2;
    }
}

} // namespace qv
