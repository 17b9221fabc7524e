/*
 * Filters the entries of a style list by number range, name text and categories. The criteria live
 * in public fields: update copies them into the controls, doClick carries a control's change back
 * into its field and then raises onchange, and valid tests an entry against the fields alone. Code
 * that sets the fields directly has to call update for the controls to follow. setactive separates
 * the two directions, so that filling the controls doesn't count as typing.
 */
#include "editors/TmicroSearch.h"

#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>

namespace qv {

namespace {

using r_styleEdit2::gp;

constexpr int32_t kChangeDelay = 500;
// Colours hold red in the lowest byte, so 0x00FFFF is full red and green without blue.
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kGrey = 0x808080;

// The qv:: is needed: this one-argument word hides the two-argument one from an unqualified call
// made here.
std::string word(const std::string& term) {
    return qv::word("styles", term);
}

} // namespace

TmicroSearch::TmicroSearch(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    // The height is set before onResize is connected, because doResize places four controls that
    // are still null at this point.
    setHeight(gp(113));
    nameEdit = new TeditPlus(this);
    nameEdit->setParent(this);
    nameEdit->withCharPick = false;
    nameEdit->delay = kChangeDelay;
    memo = new TMemoPlus(this);
    memo->setParent(this);
    memo->withCharPick = false;
    memo->delay = kChangeDelay;
    minEdit = new Tedit(this);
    minEdit->setParent(this);
    minEdit->delay = kChangeDelay;
    maxEdit = new Tedit(this);
    maxEdit->setParent(this);
    maxEdit->delay = kChangeDelay;
    onClick = {this, &TmicroSearch::doClick};
    onResize = {this, &TmicroSearch::doResize};
    setactive(true);
    update();
    doResize(this);
}

TmicroSearch::~TmicroSearch() = default;

void TmicroSearch::setactive(bool on) {
    active_ = on;
    const TNotifyEvent handler = on ? TNotifyEvent{this, &TmicroSearch::doClick} : TNotifyEvent{};
    nameEdit->onChange = handler;
    memo->onChange = handler;
    minEdit->onChange = handler;
    maxEdit->onChange = handler;
}

void TmicroSearch::update() {
    // The memo reports a list put into it as a change; nothing may reach the host from here.
    const bool wasActive = active_;
    setactive(false);
    nameEdit->setText(name);
    memo->setList(notes);
    minEdit->settext(std::to_string(min));
    maxEdit->settext(std::to_string(max));
    // Putting back the earlier state, instead of switching on, keeps a box silent that was
    // disconnected before the call.
    setactive(wasActive);
}

void TmicroSearch::clear() {
    min = 0;
    max = 99999;
    name.clear();
    notes.clear();
    update();
}

void TmicroSearch::doClick(TObject* sender) {
    if (sender == nameEdit) {
        // valid lowers only the entry's name before it searches, so the text must be in lower case
        // here; a name set from outside has to be as well.
        name = plat::asciiLower(nameEdit->getText());
        onchange.raise(this);
    } else if (sender == memo) {
        memo->getLines(notes);
        onchange.raise(this);
    } else if (sender == minEdit || sender == maxEdit) {
        int32_t value = 0;
        // Text that doesn't parse leaves the old limit in force and raises nothing.
        if (!Tos::StrToInt(static_cast<Tedit*>(sender)->gettext(), value))
            return;
        (sender == minEdit ? min : max) = value;
        onchange.raise(this);
    }
}

bool TmicroSearch::valid(const TmicroLibraryItem& entry) {
    // Both limits are inclusive; with min above max, say 200 and 100, no number passes.
    if (entry.UserStyleNum < min || entry.UserStyleNum > max)
        return false;
    if (!name.empty() && plat::asciiLower(entry.name).find(name) == std::string::npos)
        return false;
    // A blank line of the categories box asks for nothing: a line break typed after the last
    // category must not empty the list.
    bool anyRequired = false;
    for (int32_t i = 0; i < notes.count() && !anyRequired; ++i)
        anyRequired = !Tos::Trim(notes[i]).empty();
    if (!anyRequired)
        return true;
    if (entry.category.empty())
        return false;
    list.clear();
    std::string rest = entry.category;
    while (!rest.empty())
        list.add(Tos::GetnextEx(rest, '|', true));
    // Every line that isn't blank must match one of the entry's categories, in any order. With
    // "roads" and "rail" asked for, "Rail|Roads|Old" passes and "Roads" alone fails.
    for (int32_t i = 0; i < notes.count(); ++i) {
        const std::string wanted = Tos::Trim(notes[i]);
        if (wanted.empty())
            continue;
        bool found = false;
        for (int32_t j = 0; j < list.count() && !found; ++j)
            found = plat::sameTextAscii(list[j], wanted);
        if (!found)
            return false;
    }
    return true;
}

void TmicroSearch::doResize(TObject* /*sender*/) {
    const int32_t w = clientWidth();
    const int32_t left = gp(100);
    const int32_t right = w - gp(4);
    nameEdit->setBounds(left, gp(4), std::max(0, right - left), gp(20));
    memo->setBounds(left, gp(28), std::max(0, right - left), gp(56));
    // Two equal edits with a gap of at least 40 between them; the odd pixel widens the gap.
    const int32_t room = right - gp(160);
    // Taking gp as 1:1, a width of 400 gives right 396, room 236 and each 98: the edits span 160
    // to 258 and 298 to 396. A box too narrow for both gives 0 instead of a negative width.
    const int32_t each = std::max(0, (room - gp(40)) / 2);
    minEdit->setBounds(gp(160), gp(88), each, gp(20));
    maxEdit->setBounds(right - each, gp(88), each, gp(20));
}

void TmicroSearch::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(r_colour::FadeColour(kYellow, kWhite, 85));
    c.pen().setColor(kGrey);
    c.pen().setWidth(1);
    c.rectangle(r);
    // With a clear brush the captions are drawn without filling the background behind them; the
    // solid style is put back at the end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    auto rightText = [&c](int32_t right, int32_t top, const std::string& text) {
        c.textOut(right - c.textWidth(text), top, text);
    };
    auto centredOn = [&c](const plat::ui::TControl& control, const std::string& text) {
        return control.top() + (control.height() - c.textHeight(text)) / 2;
    };
    const std::string onName = word("search on name");
    c.textOut(gp(4), centredOn(*nameEdit, onName), onName);
    const int32_t memoRight = memo->left() - gp(4);
    int32_t y = memo->top() + gp(4);
    for (const char* line : {"search on", "user-defined", "categories"}) {
        rightText(memoRight, y, word(line));
        y += gp(12);
    }
    const std::string from = word("include style numbers from");
    rightText(minEdit->left() - gp(4), centredOn(*minEdit, from), from);
    const std::string upTo = word("up to");
    rightText(maxEdit->left() - gp(4), centredOn(*maxEdit, upTo), upTo);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
