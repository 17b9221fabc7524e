/*
 * Asks one modal question and returns the text, with a number or a percentage as an optional
 * second value. The get methods make the second field and call run, which sizes the control, shows
 * it in a dialog and hands the answer back after OK. doShow fills and places the fields before the
 * dialog appears, and doChange serves the events of the fields, telling them apart by sender. The
 * settings that shape the question, such as ftType and emptyAllowed, must be in place before the
 * call.
 */
#include "controls/Tinput.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TpickDate.h"
#include "controls/Tslider.h"
#include "controls/r_edit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/TlongTime.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

constexpr TColor kValidBack = 0xF0FFF0;
constexpr TColor kValidText = 0x00A000;
constexpr TColor kInvalidBack = 0xF0F0FF;
// With red in the low byte, 180 alone is a dark red.
constexpr TColor kInvalidText = 180;

} // namespace

Tinput::Tinput() : TCustomControl(nullptr) {
    build();
}

Tinput::Tinput(const TRect& anchor) : TCustomControl(nullptr), t(anchor) {
    // box points at the member copy, so the caller's rectangle need not outlive the constructor.
    box = &t;
    build();
}

// Without an anchor box is not set here; run tests it to choose how the dialog is placed.
Tinput::Tinput(const TControl* anchor) : TCustomControl(nullptr) {
    if (anchor) {
        t = screenRectOf(*anchor);
        box = &t;
    }
    build();
}

Tinput::~Tinput() {
    // The timer is made without an owner, so nothing else frees it.
    delete timer;
    timer = nullptr;
}

void Tinput::build() {
    setBounds(0, 0, gp(300), gp(40));
    ed = new Tedit(this);
    ed->setParent(this);
    ed->onChange = {this, &Tinput::doChange};
    setUiFont();
}

void Tinput::setUiFont() {
    font().setName(os ? os->fontname() : std::string("Arial"));
    font().setSize(os ? os->fontsize() : 8);
}

// Combines the input's own magnification with the interface scale: at a magnification of 1.5,
// sz(10) is gp(15).
int32_t Tinput::sz(double n) const {
    return gp(n * fmagnify);
}

void Tinput::setmag(double factor) {
    fmagnify = factor;
    setBounds(left(), top(), gp(300 * factor), gp(40 * factor));
    ed->setMag(factor);
}

void Tinput::setOptionButton(const std::string& acaption, plat::TNotifyEvent handler) {
    foptCaption = acaption;
    fOnThird = handler;
}

bool Tinput::getstr(const std::string& acaption, const std::string& aprompt, std::string& text) {
    return run(acaption, aprompt, text, false);
}

bool Tinput::getStrAndDouble(const std::string& acaption, const std::string& aprompt,
                             const std::string& aprompt2, std::string& text, double& number) {
    prompt2 = aprompt2;
    valueD = number;
    // Made before run, because promptWidth, doShow and paint test ded to decide whether there is a
    // second row.
    ded = new Tedit(this);
    ded->setParent(this);
    ded->onChange = {this, &Tinput::doChange};
    if (!run(acaption, aprompt, text, true))
        return false;
    // run has already deleted the dialog, but the field belongs to this control and can still be
    // read. After a cancel this is not reached and number keeps its value.
    number = os ? os->StrToDouble(ded->gettext()) : Tos::StrToDoubleUK(ded->gettext());
    valueD = number;
    return true;
}

bool Tinput::getStrAndPercent(const std::string& acaption, const std::string& aprompt,
                              const std::string& aprompt2, std::string& text, int32_t& percent,
                              int32_t min, int32_t max) {
    prompt2 = aprompt2;
    valuei = percent;
    percentSlider = new Tslider(this);
    // The range is set before the position, so that the position meets its final limits.
    percentSlider->min = min;
    percentSlider->max = max;
    percentSlider->units = "%";
    percentSlider->setposi(percent);
    percentSlider->onChange = {this, &Tinput::doChange};
    if (!run(acaption, aprompt, text, true))
        return false;
    percent = plat::round32(percentSlider->getpos());
    valuei = percent;
    return true;
}

bool Tinput::run(const std::string& acaption, const std::string& aprompt, std::string& text,
                 bool second) {
    prompt = aprompt;
    setCaption(acaption);
    const bool yesNo = ftType == 5 && !second;
    // The question mark goes into the caller's own string before the dialog opens. Yes/no
    // questions are left out because they get "no" further down.
    if (!emptyAllowed && text.empty() && !yesNo)
        text = "?";
    value = text;
    // These types use the date picker and return before a dialog is built; they do not apply when
    // a second value is asked for.
    if (!second && (ftType == 9 || ftType == 10 || ftType == 11)) {
        pickDate = std::make_unique<TpickDate>();
        pickDate->asDate = ftType == 9;
        // A date and time, or a time, starts with its time part in use.
        pickDate->wantTime = ftType != 9;
        pickDate->setstamp(text);
        const bool ok = box ? pickDate->execute(*box) : pickDate->execute();
        if (ok) {
            text = pickDate->getLong().getstamp();
            // Keeps what stands before the first space; a stamp without a space stays whole.
            if (ftType == 9)
                text = text.substr(0, text.find(' '));
            value = text;
        }
        return ok;
    }
    // A second row needs 68 scaled pixels; otherwise the present height is kept, unless a memo
    // raises it to 100.
    int32_t h = second ? gp(68) : height();
    if (multiline && !second) {
        if (!memo) {
            memo = new Tmemo(this);
            memo->setParent(this);
        }
        h = gp(100);
    }
    setBounds(left(), top(), width(), h);
    dlg = new TQVdlg(this);
    if (yesNo) {
        setBounds(left(), top(), gp(120), height());
        // The default must also reach value, since the first timer tick enables OK only if value
        // is not empty.
        if (text.empty())
            text = "no";
        value = text;
    }
    // Adds one row of 16 per suggestion, ten at most: unscaled, a control 40 high grows to 104 for
    // 4 entries and to 200 for 25.
    if (predefined && predefined->count() > 0)
        setBounds(left(), top(), width(), height() + std::min(predefined->count(), 10) * gp(16));
    dlg->setCaption(acaption);
    dlg->onPreShow = {this, &Tinput::doShow};
    const int32_t result = box ? dlg->showModal(*box, this) : dlg->showModal(this);
    const bool ok = result == mrOk;
    if (ok) {
        text = memo && multiline ? memo->text() : ed->gettext();
        // isValid compares trimmed names, so the name returned is trimmed too and is the one that
        // was checked.
        if (prohibited)
            text = Tos::Trim(text);
        value = text;
    }
    // The timer is still there if the dialog closed before its first tick.
    delete timer;
    timer = nullptr;
    delete dlg;
    // A null dlg tells doChange and doFinish that no dialog is open.
    dlg = nullptr;
    return ok;
}

// Sets the font that paint uses before measuring. The wider prompt counts for both rows, so the
// two fields start at the same left edge: widths of 50 and 80 give 80.
int32_t Tinput::promptWidth() {
    Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    int32_t pw = prompt.empty() ? 0 : c.textWidth(prompt);
    if ((ded || percentSlider) && !prompt2.empty())
        pw = std::max(pw, c.textWidth(prompt2));
    return pw;
}

void Tinput::doShow(plat::TObject*) {
    const int32_t pw = promptWidth();
    setColor(dlgColour);
    // The editor is hidden, but for a yes/no question it still holds the answer, which run reads
    // back from it.
    if (ftType == 5 || multiline) {
        ed->hide();
        onClick = {this, &Tinput::doChange};
        // The second of two quick clicks arrives as a double click, so it must toggle the answer
        // as well.
        onDblClick = {this, &Tinput::doChange};
    }
    if (multiline && memo) {
        memo->setBounds(sz(8), sz(10), width() - sz(16), sz(80));
        memo->setText(value);
        memo->onChange = {this, &Tinput::doChange};
    } else if (ftType != 5) {
        // The field starts 12 right of the prompt's width and ends 4 before the edge: unscaled,
        // with a width of 300 and a prompt of 60, it runs from 72 to 72 + 224 = 296.
        ed->setBounds(sz(12) + pw, sz(10), width() - pw - sz(16), ed->fitHeight());
        if (predefined && predefined->count() > 0) {
            // Built only at the first showing, so that a repeated one does not add the entries
            // twice.
            if (!preBox) {
                preBox = new TlistBox(this);
                for (int32_t i = 0; i < predefined->count(); ++i)
                    (void)preBox->add(predefined->strings(i), i);
                preBox->onClick = {this, &Tinput::doChange};
            }
            // Up to ten entries the list takes its natural height; beyond that it stays at ten
            // rows, the same limit that run uses for the control's height.
            const int32_t lh = predefined->count() <= 10 ? preBox->getNheight() : 10 * sz(16);
            preBox->setBounds(ed->left(), ed->top() + ed->height(), ed->width(), lh);
        }
        ed->settext(value);
        if (ded) {
            ded->setBounds(sz(12) + pw, height() - sz(24), sz(80), sz(20));
            ded->settext(os ? os->DoubleToString(4, valueD) : Tos::DoubleToStringUK(4, valueD));
        }
        if (percentSlider)
            percentSlider->setBounds(sz(12) + pw, height() - sz(24), width() - pw - sz(16), sz(16));
        // The caret goes behind the text with nothing selected, so typing adds to the text instead
        // of replacing it.
        ed->setSelStart(static_cast<int32_t>(plat::cpLength(ed->gettext())));
        ed->setSelLength(0);
        ed->onReturn = {this, &Tinput::doFinish};
    }
    if (ftType == 5)
        ed->settext(value);
    invalidate();
    // The window is not yet visible here and cannot take the focus, so a tick 100 milliseconds
    // later does it.
    delete timer;
    timer = new TTimer(nullptr);
    timer->setInterval(100);
    timer->setOnTimer({this, &Tinput::doChange});
    timer->setEnabled(true);
}

// Decides whether OK may be pressed and how the editor is coloured. Type 3 asks for a whole number
// and type 6 for a number.
bool Tinput::isValid(const std::string& text) const {
    if (text.empty() && !emptyAllowed)
        return false;
    int32_t whole = 0;
    if (ftType == 3 && !wholeNumber(text, whole))
        return false;
    if (ftType == 6) {
        double v = 0;
        if (!(os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v)))
            return false;
    }
    if (prohibited) {
        // Both sides are trimmed and put in lower case, so " Road " is refused when "road" is
        // prohibited.
        const std::string key = plat::asciiLower(Tos::Trim(text));
        for (int32_t i = 0; i < prohibited->count(); ++i)
            if (plat::asciiLower(Tos::Trim(prohibited->strings(i))) == key)
                return false;
    }
    return true;
}

void Tinput::doChange(plat::TObject* sender) {
    if (sender == this) {
        // A multiline input hooks its clicks to this handler too, but only a yes/no question
        // reacts to them.
        if (ftType != 5)
            return;
        // The editor's text is the state: it is read as a boolean, turned and written back, and
        // paint reads it from there.
        ed->settext(Tos::BoolAsStr(!Tos::StrAsBool(ed->gettext())));
        invalidate();
    } else if (sender == ed) {
        const bool ok = isValid(ed->gettext());
        if (dlg)
            dlg->okbut->setEnabled(ok);
        ed->colour = ok ? kValidBack : kInvalidBack;
        ed->setColor(ed->colour);
        ed->font().setColor(ok ? kValidText : kInvalidText);
        ed->invalidate();
    } else if (memo && sender == memo) {
        if (dlg)
            dlg->okbut->setEnabled(true);
    } else if (timer && sender == timer) {
        // The first tick only: the timer goes at once.
        delete timer;
        timer = nullptr;
        if (multiline && memo)
            memo->setFocus();
        else if (ed->visible())
            ed->setFocus();
        else
            invalidate();
        if (dlg)
            dlg->okbut->setEnabled(!value.empty());
    } else if (preBox && sender == preBox) {
        // A click that hits no entry gives -1 and leaves the text alone. The selection is then
        // cleared, since the answer is what stands in the editor.
        const int32_t i = preBox->itemIndex();
        if (i >= 0)
            ed->settext(preBox->items().strings(i));
        preBox->setItemIndex(-1);
    }
}

// Setting the modal result ends showModal, and run then takes the text.
void Tinput::doFinish(plat::TObject*) {
    // Enter confirms only what the OK button would.
    if (dlg && dlg->okbut->enabled())
        dlg->setModalResult(mrOk);
}

void Tinput::paint() {
    Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(r);
    if (ftType == 5) {
        const bool yes = Tos::StrAsBool(ed->gettext());
        c.font().setName(fontman ? fontman->getFontName("Wingdings") : std::string("Wingdings"));
        c.font().setSize(os ? os->fontsize(15) : 15);
        c.font().setColor(yes ? 0x008000 : 0x000080);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // The ticked box; the crossed box is the empty box with a cross inside, which every
        // Wingdings has.
        std::string g;
        plat::appendUtf8(g, yes ? 254 : 168);
        const auto ext = c.textExtent(g);
        const int32_t gx = (r.width() - ext.cx) / 2;
        const int32_t gy = (r.height() - ext.cy) / 2;
        c.textOut(gx, gy, g);
        if (!yes) {
            // The cross keeps a third of the glyph's height free above and below: for a height of
            // 24, m is 8, so it spans 8 to 16, with a pen 2 wide. The pen's width is at least 1,
            // however small the font.
            const int32_t m = ext.cy / 3;
            c.pen().setColor(0x000080);
            c.pen().setWidth(std::max(1, ext.cy / 12));
            c.moveTo(gx + m / 2 + 1, gy + m);
            c.lineTo(gx + ext.cx - m / 2 - 1, gy + ext.cy - m);
            c.moveTo(gx + ext.cx - m / 2 - 1, gy + m);
            c.lineTo(gx + m / 2 + 1, gy + ext.cy - m);
            // Put back because the pen keeps its width on this canvas.
            c.pen().setWidth(1);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        // A yes/no question ends here, so its prompt is not drawn.
        return;
    }
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    if (!fontman)
        return;
    if (!multiline)
        fontman->CaptionL(c, ed, prompt);
    // The same test as in doShow, so the second prompt and its unit appear only beside a field
    // that exists.
    if (ded) {
        fontman->CaptionL(c, ded, prompt2);
        fontman->CaptionR(c, ded, unitStr);
    }
    if (percentSlider) {
        fontman->CaptionL(c, percentSlider, prompt2);
        fontman->CaptionR(c, percentSlider, unitStr);
    }
}

bool Input(const TControl* owner, const std::string& caption, const std::string& prompt,
           std::string& text) {
    // getstr returns only when the question is closed, so a local object is enough. A null owner
    // is allowed and gives no anchor.
    Tinput input(owner);
    return input.getstr(caption, prompt, text);
}

} // namespace qv
