/*
 * Hosts a control supplied by the caller in a modal form with up to five result buttons. showModal
 * makes the control a child, runs the callbacks around the modal loop and, with releaseWindow set,
 * detaches the control again. doShow sizes the form around the control and doResize lines up the
 * buttons. state tracks the run: 1 before the loop, 2 inside it, 3 while results are delivered and
 * 0 when idle; the dialog keys work only in 2.
 */
#include "controls/TQVdlg.h"

#include "controls/TQVbutton.h"
#include "controls/r_edit.h"
#include "foundation/TQVcontrol.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
TRect workArea() {
    return os ? os->workarea() : application().screen().workAreaRect();
}

} // namespace

TQVdlg::TQVdlg(TComponent* aowner) : TForm(aowner) {
    setVisible(false);
    setPosition(TPosition::poDesigned);
    setBounds(-600, 100, 400, 300);
    setColor(dlgColour);
    setBorderStyle(TFormBorderStyle::bsSingle);
    setFormStyle(TFormStyle::fsStayOnTop);
    auto make = [this](const std::string& caption, int32_t result) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->modalResult = result;
        if (!caption.empty())
            b->setCaption(caption);
        return b;
    };
    // Its result is 0 because the click goes through doClick, which lets onPreResult run before
    // the dialog closes.
    okbut = make(word("general", "OK"), 0);
    okbut->onClick = {this, &TQVdlg::doClick};
    cancelBut = make(word("general", "Cancel"), mrCancel);
    // This button and the next two stay hidden until the caller gives them a caption; doResize
    // decides that.
    noBut = make("", mrNo);
    yesBut = make("", mrYes);
    retryBut = make("", mrRetry);
    // Hooked after all five buttons exist, since doResize uses each of them unchecked.
    onResize = {this, &TQVdlg::doResize};
    onShow = {this, &TQVdlg::doShow};
    dlgs.emplace_back(this, 0);
}

TQVdlg::~TQVdlg() {
    // Detached first, so the base destructor no longer finds the control among its children.
    if (fwin && fwin->parent() == this)
        fwin->setParent(nullptr);
    fwin = nullptr;
    // dlgs holds plain pointers, so the entry must not outlive the dialog.
    std::erase_if(dlgs, [this](const auto& e) { return e.first == this; });
}

int32_t TQVdlg::showModal(const TRect& box, TControl* win) {
    // The 2 matches the border pixels doShow adds to the client width: a right edge of 500 and a
    // control 200 wide give 298.
    const int32_t l = rightalign ? box.right - win->width() - 2 : box.left;
    setBounds(l, box.bottom, width(), height());
    fwin = win;
    win->setParent(this);
    state = 1;
    if (onPreShow)
        onPreShow(this);
    state = 2;
    int32_t result = mrNone;
    try {
        result = TForm::showModal();
    } catch (...) {
        // Without this reset, dialogKey would still take keys after a failed run.
        state = 0;
        throw;
    }
    state = 3;
    // A hosted control freed while the dialog ran has cleared fwin: nothing reaches it then.
    TControl* const hosted = fwin == win ? win : nullptr;
    // onFinish runs for every result and onResult only after OK; both come while the control is
    // still a child of the dialog.
    if (onFinish && hosted)
        onFinish(hosted);
    if (result == mrOk && onResult && hosted)
        onResult(hosted);
    state = 0;
    if (releaseWindow) {
        if (hosted)
            hosted->setParent(nullptr);
        fwin = nullptr;
    }
    auto& app = application();
    app.cancelHint();
    const HWND under = app.windowFromPoint(app.backend().pointerPosition());
    // The control now under the pointer gets a leave and then an enter by hand, so it ends up in
    // the entered state.
    if (auto* c = dynamic_cast<TQVcontrol*>(app.findControl(under))) {
        if (c->onMouseLeave)
            c->onMouseLeave(c);
        if (c->onMouseEnter)
            c->onMouseEnter(c);
    }
    return result;
}

int32_t TQVdlg::showModal(TControl* win) {
    const TScreen& s = application().screen();
    const int32_t x = (s.width() - win->width()) / 2;
    // A third of the free height goes above: a control 300 high on a screen of 1080 starts at 260.
    const int32_t y = (s.height() - win->height()) / 3;
    return showModal(TRect{x, y, x, y}, win);
}

void TQVdlg::reSize() {
    doShow(this);
}

void TQVdlg::doClick(plat::TObject* sender) {
    if (sender != okbut)
        return;
    if (onPreResult)
        onPreResult(this);
    // Comes after onPreResult, so OK replaces any result that handler has set.
    setModalResult(mrOk);
}

void TQVdlg::doShow(plat::TObject*) {
    if (!fwin)
        return;
    const bool bordered = borderStyle() != TFormBorderStyle::bsNone;
    const int32_t w = std::max(fwin->width(), minwidth);
    int32_t h = 0;
    // Without a border the form supplies its own title strip: unscaled, a control 100 high gives
    // 145, with the strip to 20, the control from 21 to 121 and the buttons from 123.
    if (bordered)
        h = gp(24) + getSystemMetrics(SM_CYCAPTION) + 2 * getSystemMetrics(SM_CYFRAME) +
            fwin->height() + gp(8);
    else
        h = gp(24) + fwin->height() + gp(20) + 1;
    setClientWidth(w + 2);
    setHeight(h);
    const TRect wa = workArea();
    int32_t t = top();
    int32_t l = left();
    if (t + height() > wa.bottom - 24)
        t = wa.bottom - height() - 24;
    if (l + width() > wa.right - 24)
        l = wa.right - width() - 24;
    // A dialog larger than the work area keeps its top left corner (caption, first fields) on
    // it.
    l = std::max(l, wa.left);
    t = std::max(t, wa.top);
    setBounds(l, t, width(), height());
    setFormStyle(TFormStyle::fsStayOnTop);
    fwin->setBounds(1, bordered ? 2 : gp(20) + 1, w, fwin->height());
    fwin->show();
}

void TQVdlg::doResize(plat::TObject*) {
    Tbutton* all[] = {okbut, cancelBut, noBut, yesBut, retryBut};
    // Setting the same caption again makes an autoSize button measure itself, so this must come
    // before the widths are used below.
    for (Tbutton* b : all)
        b->setCaption(b->caption());
    const bool bordered = borderStyle() != TFormBorderStyle::bsNone;
    const int32_t t = (bordered ? clientHeight() : height()) - gp(22);
    const int32_t cw = clientWidth();
    okbut->setBoundsL(cw - okbut->width() - gp(4), t, okbut->width(), gp(20));
    // Cancel moves into the corner when OK is hidden. Otherwise, unscaled, a client width of 400
    // and an OK button 50 wide put OK at 346 and end Cancel at 342.
    const int32_t cancelRight = okbut->visible() ? okbut->left() - gp(4) : cw - gp(4);
    cancelBut->setBoundsL(cancelRight - cancelBut->width(), t, cancelBut->width(), gp(20));
    int32_t x = gp(4);
    for (Tbutton* b : {noBut, yesBut, retryBut}) {
        if (b->caption().empty()) {
            b->hide();
            continue;
        }
        b->setBoundsL(x, t, b->width(), gp(20));
        b->show();
        x += b->width() + gp(4);
    }
}

void TQVdlg::paint() {
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(color());
    const TColor blue = 0xFF0000;
    if (borderStyle() != TFormBorderStyle::bsNone) {
        c.fillRect(r);
        c.pen().setColor(blue);
        c.moveTo(0, 0);
        c.lineTo(r.right, 0);
    } else {
        c.pen().setColor(blue);
        c.rectangle(r);
        c.brush().setColor(os ? os->selColour : blue);
        // The strip is as high as the offset at which doShow places the control.
        c.fillRect(TRect{0, 0, width(), gp(20)});
        if (!caption().empty() && fontman) {
            c.font().setName(os ? os->fontname() : std::string("Arial"));
            c.font().setSize(os ? os->fontsize() : 8);
            c.font().setColor(0xFFFFFF);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            fontman->VCentredText(c, 8, 0, gp(20), caption());
        }
    }
    if (!lowercaption.empty() && fontman) {
        c.font().setColor(blue);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        fontman->TopTextOut(c, 4, r.height() - 18, lowercaption);
    }
}

bool TQVdlg::dialogKey(uint16_t key) {
    if (state != 2)
        return false;
    auto usable = [](const Tbutton* b) { return b && b->visible() && b->enabled(); };
    if (key == VK_ESCAPE && usable(cancelBut)) {
        setModalResult(mrCancel);
        return true;
    }
    if (key == VK_RETURN && usable(okbut)) {
        // Goes through doClick, so Enter runs onPreResult just as a click does.
        doClick(okbut);
        return true;
    }
    return false;
}

void TQVdlg::wndProc(TMessage& message) {
    if (message.msg == CM_DIALOGKEY) {
        // The hosted control's own buttons (a default or cancel button) come first.
        TForm::wndProc(message);
        if (message.result == 0 && dialogKey(static_cast<uint16_t>(message.wParam)))
            message.result = 1;
        // The base has already seen this message and must not get it a second time below.
        return;
    }
    // The low four bits of the command are reserved for the system, hence the mask. A starting
    // screen saver cancels the dialog.
    if (message.msg == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_SCREENSAVE)
        setModalResult(mrCancel);
    if (message.msg == WM_ACTIVATEAPP) {
        const int32_t sw = application().screen().width();
        // While the application is inactive the dialog waits one screen width to the right: from
        // 300 on a 1920 screen it goes to 2220. away_ keeps a repeated message from saving the
        // shifted position as home.
        if (message.wParam == 0 && !away_) {
            away_ = true;
            homeLeft_ = left();
            setLeft(homeLeft_ + sw);
        } else if (message.wParam != 0 && away_) {
            away_ = false;
            setLeft(homeLeft_);
        }
    }
    TForm::wndProc(message);
}

} // namespace qv
