/*
 * Lets the user set up a printer and print a page, whole when it fits the paper and as a poster of
 * sheets when it does not. The controls report to doClick, which stores the choice in the shared
 * TPrint object or in this panel and calls refreshDpi where the fit may have changed. refreshDpi
 * decides the mode, makes the poster panel when it is first needed and has doResize place the
 * controls. printPage renders one bitmap and hands it to TPrint or to the poster panel for each
 * copy. The resolution list and the mode stay unset until sideItem is given.
 */
#include "page/panels/TprintPanel.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TwaitWin.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TposterPanel.h"
#include "page/panels/TprinterDialog.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"

#include <cmath>

namespace qv {

using print_panels::gp;
using print_panels::rnd;

namespace {

// Follows the user's number format through os, or the UK format when there is no os.
std::string twoDecimals(double v) {
    return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v);
}

// In ascending order with the fallback 150 first: refreshDpi relies on index 0 being 150 when the
// wanted dpi is not offered.
constexpr int32_t resolutions[] = {150, 200, 300, 450, 600, 1200, 2400};

} // namespace

TprintPanel::TprintPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 300, gp(266));
    withBackground = true;
    colour = dlgColour;
    dpi = r_base::settings().readInteger("preferences", "dpi", 200);
    TPrint& p = r_print::ensurePrint();
    // A handler already set is kept, since the printer object is shared. The lambda captures
    // nothing, so it stays valid after this panel is gone.
    if (!p.onSetUp)
        p.onSetUp = [](TPrint& pr) { return TprinterDialog::choose(pr); };

    printBut = new Tbutton(this);
    printBut->setParent(this);
    printBut->bold = true;
    printBut->setCaption(word("print", "Print"));
    printBut->onClick = {this, &TprintPanel::doClick};
    editBut = new Tbutton(this);
    editBut->setParent(this);
    editBut->setCaption(word("print", "Change or edit printer"));
    editBut->onClick = {this, &TprintPanel::doClick};
    landBox = new TcheckBox(this);
    landBox->setParent(this);
    landBox->setCaption(word("print", "Landscape orientation"));
    landBox->setchecked(p.landscape());
    landBox->onClick = {this, &TprintPanel::doClick};
    copiesBox = new TcomboBox(this);
    copiesBox->setParent(this);
    // The item id is the number of copies itself, which doClick reads back with getselId.
    for (int32_t i = 1; i <= 20; ++i)
        copiesBox->add(std::to_string(i), i);
    copiesBox->setIndex(0);
    copiesBox->onClick = {this, &TprintPanel::doClick};
    dpiBox = new TcomboBox(this);
    dpiBox->setParent(this);
    dpiBox->onClick = {this, &TprintPanel::doClick};
    trimEdit = new Tedit(this);
    trimEdit->setParent(this);
    trimEdit->delay = 500;
    trimEdit->onChange = {this, &TprintPanel::doClick};
    overLapEdit = new Tedit(this);
    overLapEdit->setParent(this);
    overLapEdit->delay = 500;
    overLapEdit->onChange = {this, &TprintPanel::doClick};
    // Set only now because doResize dereferences the controls made above. The setBounds at the top
    // ran without the handler, hence the direct call.
    onResize = {this, &TprintPanel::doResize};
    doResize(this);
}

// Unhooks the handler first, so that a resize during the base class's destruction cannot reach a
// panel whose own part is already gone.
TprintPanel::~TprintPanel() {
    onResize = {};
}

void TprintPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

bool TprintPanel::pageTooLarge() const {
    if (!root)
        return false;
    const TPrint& p = *print;
    return p.paperWidth() < root->widthmm() - 0.5 || p.paperHeight() < root->heightmm() - 0.5;
}

// Brings the panel in line with the printer and the page: first the resolutions, then the mode,
// then height and layout. A 600 dpi printer is offered 150 to 600; a saved dpi of 1200 then drops
// to 150.
void TprintPanel::refreshDpi() {
    if (!sideItem)
        return;
    TPrint& p = r_print::ensurePrint();
    dpiBox->clear();
    bool listed = false;
    for (const int32_t v : resolutions)
        if (v <= p.dpi()) {
            dpiBox->add(std::to_string(v), v);
            listed = listed || v == dpi;
        }
    if (listed) {
        dpiBox->setselid(dpi);
    } else {
        dpiBox->setIndex(0);
        dpi = 150;
    }
    fposterMode = pageTooLarge();
    // Made once and then kept: when the page fits again doResize only hides it, and reenter is
    // what deletes it.
    if (fposterMode && !posterPanel) {
        posterPanel = new TposterPanel(this);
        posterPanel->setParent(this);
        posterPanel->root = root;
        posterPanel->furniture = furniture;
        allBut = new Tbutton(this);
        allBut->setParent(this);
        allBut->setCaption(word("page", "Select all"));
        // updatePoster selects all the sheets, so at first this button has nothing to add.
        allBut->setEnabled(false);
        allBut->onClick = {this, &TprintPanel::doClick};
        noneBut = new Tbutton(this);
        noneBut->setParent(this);
        noneBut->setCaption(word("page", "De-select all"));
        noneBut->onClick = {this, &TprintPanel::doClick};
        // The poster panel gets the buttons as plain pointers and shares printBut with this panel,
        // so both panels can change its state.
        posterPanel->allBut = allBut;
        posterPanel->noneBut = noneBut;
        posterPanel->printBut = printBut;
    }
    const int32_t before = height();
    if (fposterMode) {
        // In design pixels doResize puts the sheet buttons at 230 plus the poster panel's height,
        // which leaves 30 for that row.
        setHeight(gp(260) + posterPanel->height());
        trimEdit->settext(twoDecimals(p.papers().trimMM));
        overLapEdit->settext(twoDecimals(p.papers().overlapMM));
        // This gives the poster panel its width, which must be settled before updatePoster lays
        // the sheets out on it.
        doResize(this);
        posterPanel->root = root;
        posterPanel->furniture = furniture;
        if (!posterPanel->updatePoster())
            log("poster: " + posterPanel->lasterror);
    } else {
        setHeight(gp(206));
        doResize(this);
        // The poster panel holds this button too, so its caption and enabled state are put back
        // for whole-page printing, and its right edge is set again for the new caption.
        printBut->setCaption(word("print", "Print"));
        printBut->setEnabled(true);
        printBut->setBoundsR(width() - gp(4), printBut->top());
    }
    // The host is told only of a real change of height, not of each refresh.
    if (height() != before && onRelayout)
        onRelayout();
}

void TprintPanel::reenter() {
    refreshDpi();
    // Out of poster mode the sheets were not worked out again: do so, so that a page that now
    // fits shows as the one sheet it is.
    if (posterPanel && !fposterMode)
        (void)posterPanel->updatePoster();
    if (posterPanel && posterPanel->pd.fcount == 1) {
        // A page that fits again: the poster controls go until a page needs them.
        delete posterPanel;
        posterPanel = nullptr;
        // These two go together with posterPanel, because doResize tests only that pointer before
        // it uses them.
        delete allBut;
        allBut = nullptr;
        delete noneBut;
        noneBut = nullptr;
    }
}

// One handler for all the controls, told apart by sender. A choice that can change whether the
// page fits, or how the sheets lie, goes on to refreshDpi.
void TprintPanel::doClick(plat::TObject* sender) {
    TPrint& p = r_print::ensurePrint();
    if (sender == landBox) {
        // Turning the paper can make a page fit or stop fitting, so the mode is decided again.
        p.setlandscape(landBox->fchecked);
        refreshDpi();
        invalidate();
    } else if (sender == trimEdit || sender == overLapEdit) {
        const Tedit* edit = static_cast<Tedit*>(sender);
        double v = 0;
        // Only a finite length of 0 or more is a trim or an overlap: anything else would lay
        // the sheets out beyond the paper.
        if (!os || !os->StrToDouble(edit->gettext(), v) || !std::isfinite(v) || v < 0)
            return;
        (sender == trimEdit ? p.papers().trimMM : p.papers().overlapMM) = v;
        // Besides laying out the sheets again, this writes both lengths back into the edits with
        // two decimals.
        refreshDpi();
        invalidate();
    } else if (sender == editBut) {
        (void)p.setUp();
        // The set-up may have changed the orientation, so the box is read back from the printer
        // whatever setUp returned.
        landBox->setchecked(p.landscape());
        refreshDpi();
        invalidate();
    } else if (sender == copiesBox) {
        copies = copiesBox->getselId() > 0 ? copiesBox->getselId() : 1;
    } else if (sender == dpiBox) {
        if (dpiBox->getselId() > 0)
            dpi = dpiBox->getselId();
        // Only the image size line depends on the chosen dpi, so a repaint is enough.
        invalidate();
    } else if (sender == allBut && posterPanel) {
        // The test of posterPanel also keeps a null sender from matching a button that does not
        // exist.
        posterPanel->selectAll();
    } else if (sender == noneBut && posterPanel) {
        posterPanel->deselectAll();
    } else if (sender == printBut) {
        (void)printPage();
    }
}

bool TprintPanel::printPage() {
    if (!root || !furniture)
        return false;
    TPrint& p = r_print::ensurePrint();
    // The resolution is remembered here, when it is used, and so even if the printing then fails.
    r_base::settings().writeInteger("preferences", "dpi", dpi);
    r_wait2::waitCaption(word("general", "printing"), "");
    // Hides the wait window on each way out, including the early returns below.
    struct TwaitEnd {
        ~TwaitEnd() { r_wait2::waitHideWindow(); }
    } waitEnd;
    // Pixels per millimetre: 200 dpi gives 7.874, so a page 210 mm wide is rendered about 1654
    // pixels wide.
    const double r = dpi / 25.4;
    plat::gfx::Bitmap bm;
    if (!furniture->saveToBitmap(bm, rnd(root->widthmm() * r))) {
        message(furniture->lasterror);
        return false;
    }
    // The same bitmap serves all copies. A poster comes out in complete sets, the selected sheets
    // of one copy before those of the next, and a failure ends the run without the remaining
    // copies.
    for (int32_t copy = 0; copy < copies; ++copy) {
        if (fposterMode && posterPanel) {
            if (!posterPanel->PrintBitmap(bm, r)) {
                message(word("print", "Printing failed") + ": " + posterPanel->lasterror);
                return false;
            }
            continue;
        }
        if (!p.printSheet([&](plat::gfx::Canvas&) {
                p.PrintPageBitmap(bm, root->widthmm(), root->heightmm());
            })) {
            message(word("print", "Printing failed") + ": " + p.lasterror);
            return false;
        }
    }
    return true;
}

// Places the controls from the top down, starting below the text lines that paint draws. Outside
// poster mode the print button shares the row of the copies list; in poster mode it moves down to
// the row of the sheet buttons.
void TprintPanel::doResize(plat::TObject*) {
    int32_t y = gp(86);
    editBut->setBounds(gp(4), y, editBut->width(), gp(20));
    y += gp(24);
    landBox->setBounds(gp(4), y, width() - gp(8), gp(16));
    y += gp(20);
    dpiBox->setBounds(gp(80), y, gp(50), gp(20));
    y += gp(24);
    copiesBox->setBounds(gp(80), y, gp(50), gp(20));
    if (copiesBox->getIndex() < 0)
        copiesBox->setIndex(0);
    // The constructor could not fill the list, as sideItem was still null; the first layout after
    // it is set does.
    if (dpiBox->count() == 0 && sideItem)
        refreshDpi();
    // Both are tested because the flag can be set before refreshDpi has made the panel.
    const bool poster = fposterMode && posterPanel;
    trimEdit->setVisible(poster);
    overLapEdit->setVisible(poster);
    if (posterPanel) {
        posterPanel->setVisible(poster);
        allBut->setVisible(poster);
        noneBut->setVisible(poster);
    }
    if (poster) {
        y += gp(24);
        trimEdit->setBounds(gp(180), y, gp(45), gp(20));
        y += gp(24);
        overLapEdit->setBounds(gp(180), y, gp(45), gp(20));
        y += gp(24);
        posterPanel->setBounds(0, y, width(), posterPanel->height());
        y += posterPanel->height() + gp(4);
        allBut->setBounds(gp(4), y);
        noneBut->setBounds(gp(8) + allBut->width(), y);
    }
    printBut->setBoundsR(width() - gp(4), y);
}

void TprintPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    TPrint& p = r_print::ensurePrint();
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    auto leftOf = [&](const plat::ui::TControl* ctl, const std::string& s) {
        c.textOut(ctl->left() - gp(4) - c.textWidth(s),
                  ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    auto rightOf = [&](const plat::ui::TControl* ctl, const std::string& s) {
        c.textOut(ctl->left() + ctl->width() + gp(4),
                  ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    leftOf(copiesBox, word("print", "copies"));
    leftOf(dpiBox, word("print", "quality"));
    rightOf(dpiBox, word("print", "dpi"));
    if (fposterMode && posterPanel) {
        leftOf(trimEdit, word("print", "maximum edge trim"));
        rightOf(trimEdit, word("print", "mm"));
        leftOf(overLapEdit, word("print", "minimum overlap"));
        rightOf(overLapEdit, word("print", "mm"));
    }
    c.font().setColor(0xFF0000);
    int32_t y = gp(4);
    // Each line moves y down by 16 from 4, so five lines end at 84, just above the first control
    // at 86.
    const auto line = [&](const std::string& s) {
        c.textOut(gp(4), y, s);
        y += gp(16);
    };
    line(p.printername());
    line(word("print", "paper") + ": " + p.papername());
    // The paper's size with one decimal, whatever the user's paper decimals are.
    std::string size;
    if (units) {
        // The setting is shared by the whole program, so it is changed only for this one call and
        // then put back.
        const int32_t decimals = units->PaperDecplaces;
        units->PaperDecplaces = 1;
        size = p.papersize();
        units->PaperDecplaces = decimals;
    } else {
        size = p.papersize();
    }
    line(size + ", " + word("print", "up to") + " " + std::to_string(p.dpi()) + "dpi");
    if (root) {
        const double r = dpi / 25.4;
        // Three bytes a pixel: 210 x 297 mm at 200 dpi is 1654 x 2339 pixels, or 11.07 Mb. The
        // product is taken in doubles because an A3 page at 2400 dpi already exceeds 32 bits.
        const double mb = static_cast<double>(rnd(root->widthmm() * r)) *
                          static_cast<double>(rnd(root->heightmm() * r)) * 3 / 1048576;
        line(word("print", "image size") + ": " + twoDecimals(mb) + "Mb");
    }
    if (pageTooLarge()) {
        c.font().setColor(0x0000FF);
        line(word("print", "Paper smaller than page"));
    }
    if (posterPanel && fposterMode && !posterPanel->lasterror.empty()) {
        c.font().setColor(0x0000FF);
        line(posterPanel->lasterror);
    }
    c.pen().setColor(128 | (128 << 8) | (128 << 16));
    c.moveTo(0, height() - 1);
    c.lineTo(width(), height() - 1);
    c.font().setColor(0);
}

} // namespace qv
