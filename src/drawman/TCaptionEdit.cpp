/*
 * Edits the caption of one drawing object: its text, justification, size, arrow, and the label
 * position on a line or the height and rotation of a text object. init takes the object, doPreShow
 * fills the controls from it, and doLayout places whichever of them are visible. Each control
 * reports to doClick, which writes the change into the object at once and then tells the host
 * through onCaption or onChange. For text objects with an onCaption handler that notice waits on a
 * timer, so the timer has to be settled before the held object changes or goes away.
 */
#include "drawman/TCaptionEdit.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TsideBar.h"
#include "controls/TsliderLite.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TtextMan.h"
#include "styles/r_fancyStyle.h"
#include "view/TliveMan.h"
#include "view/TtoolMan.h"

#include <cmath>
#include <string>

namespace qv {

using plat::ui::TComponent;
using toolpick::gp;

namespace {

// The object column that stores the line-label mode as text: 0 to 3 for the fixed choices, or
// 10000 plus the offset slider's position. With a slider range of -500 to 500 the latter lies
// between 9500 and 10500, so a test for more than 10 tells the two kinds apart.
constexpr int32_t kColLineLabel = -18;
// Style codes. Automatic height is 1 for automatic and 0 for fixed; the text height is kept in
// hundredths, so 500 means 5.00.
constexpr int32_t kAutoHeight = 7217;
constexpr int32_t kTextHeight = 7218;
// Degrees in one radian.
constexpr double kDegrees = 57.29577951308232;

// "Depot|North" gives "Depot"; a caption without a bar comes back whole.
std::string firstLine(const std::string& caption) {
    const auto bar = caption.find('|');
    return bar == std::string::npos ? caption : caption.substr(0, bar);
}

// The "|"-joined caption as the memo's lines.
std::string memoText(const std::string& caption) {
    std::string out;
    for (char ch : caption) {
        if (ch == '|')
            out += "\r\n";
        else
            out += ch;
    }
    return out;
}

// Without the services object the decimal separator is a point.
std::string twoDecimals(double value) {
    return os ? os->DoubleToStr(2, value) : Tos::DoubleToStr(2, ".", value);
}

int32_t lineMode(Tgob& g) {
    return Tos::StrToInt(g.getcol(kColLineLabel));
}

} // namespace

TCaptionEdit::TCaptionEdit(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = plat::gfx::RGB(246, 255, 230);
    auto combo = [this]() {
        auto* c = new TcomboBox(this);
        c->setParent(this);
        c->onChange = {this, &TCaptionEdit::doClick};
        return c;
    };
    auto slider = [this](double lo, double hi, double pos) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = lo;
        s->max = hi;
        s->units = "%";
        // Set before the handler is attached, so building the panel does not report a change.
        s->setPos(pos);
        s->onChange = {this, &TCaptionEdit::doClick};
        return s;
    };
    auto number = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TCaptionEdit::doClick};
        return e;
    };
    memo = new TMemoPlus(this);
    memo->setParent(this);
    memo->delay = 400;
    memo->onChange = {this, &TCaptionEdit::doClick};
    textedit = new TeditPlus(this);
    textedit->setParent(this);
    textedit->delay = 400;
    textedit->onChange = {this, &TCaptionEdit::doClick};
    lineOptBox = combo();
    offsetSlider = slider(-500, 500, 0);
    percentSlider = slider(0, 100, 50);
    fixedBox = new TcheckBox(this);
    fixedBox->setParent(this);
    fixedBox->setCaption(word("styles", "Fixed height"));
    fixedBox->onClick = {this, &TCaptionEdit::doClick};
    htEdit = number();
    rotEdit = number();
    hBox = combo();
    Vbox = combo();
    sizeBox = slider(50, 250, 100);
    arrowBox = combo();
    // Attached only now that every control exists, because a resize leads to doLayout, which
    // positions all of them.
    onResize = {this, &TCaptionEdit::doResize};
    setWidth(gp(300));
    setHeight(gp(186));
}

// The timer can outlive the panel, so its handler must be cut off here or it would call into a
// destroyed object.
TCaptionEdit::~TCaptionEdit() {
    discardTimer();
}

void TCaptionEdit::discardTimer() {
    if (timer) {
        // The deferred event frees itself when its time comes; it calls nothing now.
        timer->fevent = {};
        timer = nullptr;
    }
}

// Compares the pointer without reading through it, so it also works for an object that is already
// gone. The waiting notice is dropped too, since it would concern that object.
void TCaptionEdit::dropGob(const Tgob* value) {
    if (value && gob == value) {
        discardTimer();
        gob = nullptr;
    }
}

// Gives the edited object, or null once its collection no longer holds it. The collection is asked
// with the departure count noted in init. An object without a collection is returned unchecked.
Tgob* TCaptionEdit::heldGob() {
    if (gob && fcoll && !fcoll->stillHolds(gob, heldDepartures))
        dropGob(gob);
    return gob;
}

int32_t TCaptionEdit::styleValue(int32_t code, int32_t def) const {
    return fmli ? fmli->getvalue(code) : def;
}

bool TCaptionEdit::parseNumber(const std::string& text, double& value) const {
    return toolpick::readTypedLocal(text, value);
}

// Keeps the surrounding side item in step: its full height is its caption plus this panel. A
// closed item only remembers the new height and takes it when opened.
void TCaptionEdit::setHeight(int32_t h) {
    TQVcontrol::setHeight(h);
    if (si1000) {
        si1000->fheight = si1000->capHt + h;
        if (si1000->open())
            si1000->setHeight(si1000->fheight);
    }
}

void TCaptionEdit::init(Tgob* value) {
    // A caption typed moments ago belongs to the object it was typed for: the boxes are about
    // to show the object's text again.
    memo->commitPending();
    textedit->commitPending();
    // Checked after the commits, which can themselves start the timer through doClick. The notice
    // is raised early, while gob still points to the object that was edited.
    if (timer) {
        discardTimer();
        onCaption.raise(this);
    }
    gob = value;
    fcoll = value ? value->g : nullptr;
    heldDepartures = fcoll ? fcoll->departures() : 0;
    if (!gob)
        return;
    linelabelmode = lineMode(*gob);
    // The live caption box keeps its own copy of the mode, so it is brought into line here and
    // again on each change in doClick.
    if (toolman && toolman->liveMan) {
        if (captionBoxRec* box = toolman->liveMan->captionFor(gob))
            box->linelabelmode = linelabelmode;
    }
    const int32_t type = gob->obType();
    // A line needs three extra rows and a text object two, which gives the taller panels.
    setHeight(gp(type == obLine ? 316 : type == obText ? 218 : 186));
    // Must come before the layout, which goes by the visibility set here.
    doPreShow();
    if (os)
        os->delay(10, {this, &TCaptionEdit::doLayout});
    else
        doLayout(this);
}

// Stretched text counts only when the object has its own horizontal justification (bit 1 of the
// flags). It then has a fixed height that cannot be unticked, no typed rotation, and a one-line
// box in place of the memo. Needs gob to be set.
void TCaptionEdit::showTextState() {
    const bool stretch = gob->fHjustify == 32 && (gob->justifyFlags & 1) != 0;
    fixedBox->setchecked(styleValue(kAutoHeight, 1) == 0 || stretch);
    fixedBox->setEnabled(!stretch);
    rotEdit->setEnabled(!stretch);
    textedit->setVisible(stretch);
    memo->setVisible(!stretch);
}

// Fills the controls from gob, which must be set. It can also change the object: justifications
// that the boxes do not offer become centred, and a new text object with fixed height takes its
// height from the style.
void TCaptionEdit::doPreShow() {
    Tgob& g = *gob;
    const int32_t type = g.obType();
    const bool isText = type == obText;
    memo->setText(memoText(g.fcaption));
    textedit->setText(firstLine(g.fcaption));

    const bool isLine = type == obLine;
    if (isLine) {
        if (lineOptBox->items().count() == 0) {
            lineOptBox->add(word("edit", "freely located label"), 0);
            lineOptBox->add(word("edit", "horizontal label on the line"), 1);
            lineOptBox->add(word("edit", "label perpendicular to the line"), 2);
            lineOptBox->add(word("edit", "label parallel to and on the line"), 3);
            lineOptBox->add(word("edit", "label parallel to the line"), 10000);
        }
        const int32_t mode = lineMode(g);
        linelabelmode = mode;
        // A stored 10025 selects the parallel entry with the slider at 25, and 9975 the same entry
        // with the slider at -25.
        if (mode < 11) {
            lineOptBox->setselid(mode);
            offsetSlider->setPos(0);
        } else {
            lineOptBox->setselid(10000);
            offsetSlider->setPos(mode - 10000);
        }
        percentSlider->setPos(g.tipx);
        applyLineMode();
    } else {
        hBox->setEnabled(true);
        Vbox->setEnabled(true);
        arrowBox->setEnabled(true);
    }
    lineOptBox->setVisible(isLine);
    offsetSlider->setVisible(isLine);
    percentSlider->setVisible(isLine);

    // Refilled each time, unlike the other boxes, because the stretch entry is offered for text
    // objects alone.
    hBox->items().clear();
    hBox->add(word("edit", "style's justification"), -1);
    hBox->add(word("edit", "left justified"), 0);
    hBox->add(word("edit", "centre justified"), 6);
    hBox->add(word("edit", "right justified"), 2);
    if (isText)
        hBox->add(word("edit", "stretch justified"), 32);
    const bool hKnown =
        g.fHjustify == 0 || g.fHjustify == 6 || g.fHjustify == 2 || (isText && g.fHjustify == 32);
    if (!hKnown)
        g.setHjustify(6);
    // Bit 1 of the flags marks a horizontal justification of the object's own and bit 2 a vertical
    // one; without the bit the box shows the style's entry.
    hBox->setselid((g.justifyFlags & 1) != 0 ? g.fHjustify : -1);
    if (Vbox->items().count() == 0) {
        Vbox->add(word("edit", "style's justification"), -1);
        Vbox->add(word("edit", "top justified"), 0);
        Vbox->add(word("edit", "centre justified"), 6);
        Vbox->add(word("edit", "bottom justified"), 8);
    }
    if (g.fVjustify != 0 && g.fVjustify != 6 && g.fVjustify != 8)
        g.setVjustify(6);
    Vbox->setselid((g.justifyFlags & 2) != 0 ? g.fVjustify : -1);

    fixedBox->setVisible(isText);
    htEdit->setVisible(isText);
    rotEdit->setVisible(isText);
    if (isText) {
        if (isNew && styleValue(kAutoHeight, 1) == 0)
            g.textheight = styleValue(kTextHeight, 500) / 100.0;
        htEdit->settext(twoDecimals(g.textheight));
        // The object stores the angle counterclockwise and the box shows it clockwise, so a stored
        // -30 appears as 30.
        rotEdit->settext(twoDecimals(-g.textrotation));
        showTextState();
    } else {
        memo->setVisible(true);
        textedit->setVisible(false);
    }
    sizeBox->setVisible(!isText);
    arrowBox->setVisible(!isText);
    sizeBox->setPos(g.labelFactor * 100);

    if (arrowBox->items().count() == 0) {
        arrowBox->add(word("style", "use the style's arrow type"), 0);
        for (int32_t id : {8, 1, 3, 4, 5, 6})
            arrowBox->add(
                word("style", r_fancyStyle::codeToEnumerationStr(r_fancyStyle::enumArrowType, id)),
                id);
        arrowBox->add(word("style", "grocer's label"), 7);
    }
    // Only the display is set here: a label tied to the line shows entry 8 while the object's own
    // arrow type stays as it is.
    if (isLine && lineMode(g) > 0)
        arrowBox->setselid(8);
    else
        arrowBox->setselid(g.tipType < 0 ? 0 : g.tipType);
}

// Mode 0 frees the justifications and the arrow; modes 1 to 3 leave only the position along the
// line; modes above 10 allow that position, the offset and the arrow.
void TCaptionEdit::applyLineMode() {
    const int32_t mode = linelabelmode;
    percentSlider->setEnable(mode > 0);
    offsetSlider->setEnable(mode > 10);
    arrowBox->setEnabled(mode == 0 || mode > 10);
    hBox->setEnabled(mode == 0);
    Vbox->setEnabled(mode == 0);
}

// Shows the numbers of the object passed in, which need not be the held one, and leaves the held
// object alone.
void TCaptionEdit::UpdateGob(Tgob* value) {
    if (!value || value->obType() != obText)
        return;
    htEdit->settext(twoDecimals(value->textheight));
    rotEdit->settext(twoDecimals(-value->textrotation));
    rotEdit->setEnabled(!(value->fHjustify == 32 && (value->justifyFlags & 1) != 0));
}

// Follows a drag in the drawing. A text's angle is taken from its two-point baseline: from (0,0)
// to (1,1) gives 45, shown as -45 because the box counts clockwise. A line's offset and position
// are read back from the object.
void TCaptionEdit::doMoveVertex(plat::TObject*) {
    if (!heldGob())
        return;
    Tgob& g = *gob;
    if (g.obType() == obText) {
        if (g.xy.empty() || g.xy[0].size() != 2)
            return;
        const xyrec a = g.xy[0][0];
        const xyrec b = g.xy[0][1];
        g.textrotation = std::atan2(b.y - a.y, b.x - a.x) * kDegrees;
        rotEdit->settext(twoDecimals(-g.textrotation));
    } else if (g.obType() == obLine) {
        const int32_t mode = lineMode(g);
        if (mode > 10)
            offsetSlider->setPos(mode - 10000);
        percentSlider->setPos(g.tipx);
    }
}

void TCaptionEdit::doClick(plat::TObject* sender) {
    // Handled before the object check because the timer is no control. The pointer is cleared
    // because the event frees itself after firing, and a later edit must create a new one instead
    // of restarting it.
    if (sender && sender == timer) {
        timer = nullptr;
        onCaption.raise(this);
        return;
    }
    if (!heldGob() || !sender)
        return;
    Tgob& g = *gob;
    const bool isText = g.obType() == obText;
    if (sender == lineOptBox || sender == percentSlider || sender == offsetSlider) {
        int32_t mode = lineOptBox->getselId();
        if (mode < 0)
            mode = 0;
        // The rounded offset is folded into the mode: a slider at -120.4 gives 9880.
        if (mode == 10000)
            mode += static_cast<int32_t>(std::lround(offsetSlider->getPos()));
        linelabelmode = mode;
        if (mode < 10)
            offsetSlider->setPos(0);
        applyLineMode();
        g.setcol(kColLineLabel, std::to_string(mode));
        if (toolman && toolman->liveMan) {
            if (captionBoxRec* box = toolman->liveMan->captionFor(gob))
                box->linelabelmode = mode;
        }
        g.tipx = percentSlider->getPos();
        // Line settings are announced at once and never wait on the timer.
        onChange.raise(this);
        return;
    }
    if (sender == memo) {
        const std::string text = memo->getbartext();
        // The memo reports the caption it was filled with as well as the user's edits.
        if (text == g.fcaption)
            return;
        g.fcaption = text;
    } else if (sender == textedit) {
        const std::string text = textedit->getText();
        if (text == g.fcaption)
            return;
        // Stored before the memo is refilled, so that the memo's own report finds the same text
        // and is ignored.
        g.fcaption = text;
        memo->setText(memoText(text));
    } else if (sender == hBox) {
        // Taken before the change because checkTextJustify needs the old justification beside the
        // updated object.
        const int32_t previous = g.fHjustify;
        const int32_t id = hBox->getselId();
        g.setHjustify(id);
        if (isText) {
            if (ms && ms->textMan)
                ms->textMan->checkTextJustify(previous, g);
            showTextState();
            // Stretched text has a single line, so anything after the first bar is dropped from
            // the caption.
            if (id == 32) {
                g.fcaption = firstLine(memo->getbartext());
                textedit->setText(g.fcaption);
            }
        }
    } else if (sender == Vbox) {
        g.setVjustify(Vbox->getselId());
    } else if (sender == sizeBox) {
        g.labelFactor = sizeBox->getPos() / 100;
    } else if (sender == arrowBox) {
        g.tipType = arrowBox->getselId();
        // This arrow type puts the tip back to zero.
        if (g.tipType == 8) {
            g.tipx = 0;
            g.tipy = 0;
        }
    } else if (sender == fixedBox) {
        // The tick means fixed and the style code means automatic, hence the inversion.
        g.updateStyle(kAutoHeight, fixedBox->checked() ? 0 : 1, 1);
    } else if (sender == htEdit) {
        double h = 0;
        // Half-typed, zero and negative heights leave the object untouched.
        if (!parseNumber(htEdit->gettext(), h) || h <= 0)
            return;
        g.textheight = h;
        // With automatic height the baseline is kept three times as long as the text is high, in
        // the same direction. For a height of 2 and a baseline of 10 the factor is 0.6 and the new
        // length 6. A baseline of no length has no direction and is left alone.
        if (styleValue(kAutoHeight, 1) == 1 && !g.xy.empty() && g.xy[0].size() == 2) {
            const xyrec a = g.xy[0][0];
            xyrec& b = g.xy[0][1];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            if (len > 0) {
                const double f = 3 * h / len;
                b.x = a.x + (b.x - a.x) * f;
                b.y = a.y + (b.y - a.y) * f;
            }
        }
    } else if (sender == rotEdit) {
        double r = 0;
        if (!parseNumber(rotEdit->gettext(), r) || g.xy.empty() || g.xy[0].size() < 2)
            return;
        // The typed clockwise angle is stored negated, and the second point turns about the first
        // at an unchanged distance. Typing 90 with a baseline of 4 from (0,0) puts the second
        // point at (0,-4).
        g.textrotation = -r;
        const xyrec a = g.xy[0][0];
        xyrec& b = g.xy[0][1];
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        const double rad = r / kDegrees;
        b.x = a.x + d * std::cos(rad);
        b.y = a.y - d * std::sin(rad);
    } else {
        return;
    }
    // Each further edit restarts the wait, so a run of edits to a text object ends in one
    // onCaption. Other objects, or a host without that handler, get onChange straight away.
    if (isText && onCaption) {
        if (timer)
            timer->restart();
        else
            timer = TDelayedEvent::create(500, {this, &TCaptionEdit::doClick});
    } else {
        onChange.raise(this);
    }
}

void TCaptionEdit::doResize(plat::TObject*) {
    doLayout(this);
}

// Stacks the rows downwards; the gap after each row leaves room for the label that paint draws
// above the next one. The lower limits of 1 keep widths positive on a very narrow panel.
void TCaptionEdit::doLayout(plat::TObject*) {
    const int32_t w = width();
    const int32_t x = gp(8);
    const int32_t full = std::max(w - 2 * x, 1);
    const int32_t half = std::max((full - gp(8)) / 2, 1);
    const int32_t row = gp(22);
    int32_t y = gp(18);
    memo->setBounds(x, y, full, gp(52));
    // Shares the memo's place, as only one of the two is visible at a time.
    textedit->setBounds(x, y, full, row);
    y += gp(52) + gp(22);
    if (lineOptBox->visible()) {
        lineOptBox->setBounds(x, y, full, row);
        y += row + gp(22);
        offsetSlider->setBounds(x, y, full, row);
        y += row + gp(22);
        percentSlider->setBounds(x, y, full, row);
        y += row + gp(22);
    } else if (htEdit->visible()) {
        htEdit->setBounds(x, y, gp(60), row);
        fixedBox->setBounds(x + half + gp(8), y, half, row);
        y += row + gp(22);
        rotEdit->setBounds(x, y, gp(60), row);
        y += row + gp(22);
    }
    hBox->setBounds(x, y, half, row);
    Vbox->setBounds(x + half + gp(8), y, half, row);
    y += row + gp(22);
    sizeBox->setBounds(x, y, half, row);
    arrowBox->setBounds(x + half + gp(8), y, half, row);
}

// The labels are drawn on the panel itself, positioned from the controls' current bounds, and a
// hidden control gets none.
void TCaptionEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    toolpick::setFont(c, 8, false, plat::gfx::RGB(0, 0, 0));
    const auto above = [&](const plat::ui::TControl* control, const std::string& text) {
        if (control->visible())
            toolpick::textAt(c, control->left(), control->top() - gp(16), text);
    };
    const auto after = [&](const plat::ui::TControl* control, const std::string& text) {
        if (control->visible())
            toolpick::textAt(c, control->left() + control->width() + gp(4), control->top() + gp(3),
                             text);
    };
    above(memo->visible() ? static_cast<plat::ui::TControl*>(memo) : textedit,
          word("edit", "default caption"));
    above(lineOptBox, word("edit", "line label positioning option"));
    above(offsetSlider, word("edit", "distance from the line"));
    above(percentSlider, word("edit", "position along the line"));
    above(htEdit, word("edit", "text height"));
    after(htEdit, word("edit", "metres"));
    above(rotEdit, word("edit", "clockwise rotation"));
    after(rotEdit, word("edit", "degrees"));
    above(hBox, word("edit", "horizontal justification"));
    above(Vbox, word("edit", "vertical justification"));
    above(sizeBox, word("edit", "magnify"));
    above(arrowBox, word("edit", "arrow type"));
}

} // namespace qv
