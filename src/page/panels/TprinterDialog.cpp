/*
 * Shows a modal dialog for choosing a print queue, one of its papers and the orientation, and
 * writes the choice to a TPrint only after OK. run fills the queue list and calls doPrinterClick,
 * which lists the papers of the selected queue and does so again at each change of queue. The ids
 * in both boxes are indexes into names and media, so each vector must be replaced together with
 * its box.
 */
#include "page/panels/TprinterDialog.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace qv {

using print_panels::gp;

TprinterDialog::TprinterDialog(TPrint& p) : print_(p) {
    title = word("print", "Printer");
    printerBox = new TcomboBox(this);
    printerBox->setParent(this);
    printerBox->onClick = {this, &TprinterDialog::doPrinterClick};
    paperBox = new TcomboBox(this);
    paperBox->setParent(this);
    landBox = new TcheckBox(this);
    landBox->setParent(this);
    landBox->setCaption(word("print", "Landscape orientation"));
    onPostResize = {this, &TprinterDialog::doLayout};
    // Comes last, when the controls exist and doLayout is hooked up to place them.
    setBounds(left(), top(), gp(300), gp(110));
}

TprinterDialog::~TprinterDialog() = default;

void TprinterDialog::doLayout(plat::TObject*) {
    printerBox->setBounds(gp(4), gp(24), width() - gp(8), gp(20));
    paperBox->setBounds(gp(4), gp(46), width() - gp(8), gp(20));
    landBox->setBounds(gp(4), gp(68), width() - gp(8), gp(16));
}

// Empty when nothing is selected or the id lies outside names; callers take that as no queue.
std::string TprinterDialog::chosenQueue() const {
    const int32_t id = printerBox->getselId();
    return id >= 0 && static_cast<std::size_t>(id) < names.size()
               ? names[static_cast<std::size_t>(id)]
               : std::string();
}

void TprinterDialog::doPrinterClick(plat::TObject*) {
    const std::string queue = chosenQueue();
    media = queue.empty() ? std::vector<plat::sys::PrinterMedia>{} : plat::sys::printerMedia(queue);
    // The printer's current paper counts only for its own queue. For another queue, or when no
    // paper is set, the queue's default is looked up instead.
    std::string want = queue == print_.getPrinterName() ? print_.media() : std::string();
    if (want.empty() && !queue.empty())
        if (const auto m = plat::sys::printerMetrics(queue))
            want = m->media;
    paperBox->clear();
    for (std::size_t i = 0; i < media.size(); ++i) {
        const plat::sys::PrinterMedia& m = media[i];
        // Sizes are shown in whole millimetres: 215.9 by 279.4 appears as 216 x 279mm.
        paperBox->add(m.caption + "  (" + std::to_string(std::lround(m.widthMM)) + " x " +
                          std::to_string(std::lround(m.heightMM)) + "mm)",
                      static_cast<int32_t>(i));
    }
    // If no paper bears the wanted name, none is selected here.
    for (std::size_t i = 0; i < media.size(); ++i)
        if (media[i].name == want)
            paperBox->setselid(static_cast<int32_t>(i));
}

bool TprinterDialog::run(int32_t x, int32_t y) {
    names = print_.printerList();
    printerBox->clear();
    const std::string current = print_.getPrinterName();
    for (std::size_t i = 0; i < names.size(); ++i)
        printerBox->add(names[i], static_cast<int32_t>(i));
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == current)
            printerBox->setselid(static_cast<int32_t>(i));
    // Called directly so that the papers match the queue just selected, without relying on
    // setselid to raise a click.
    doPrinterClick(printerBox);
    landBox->setchecked(print_.landscape());
    // Cancelling leaves before anything is written to the printer.
    if (execute(x, y) != plat::ui::mrOk)
        return false;
    const std::string queue = chosenQueue();
    if (!queue.empty()) {
        print_.setPrinterName(queue);
        const int32_t paper = paperBox->getselId();
        // The paper belongs to the chosen queue's list, so it is set only if the printer really
        // took that queue.
        if (print_.getPrinterName() == queue && paper >= 0 &&
            static_cast<std::size_t>(paper) < media.size())
            print_.setMedia(media[static_cast<std::size_t>(paper)].name);
    }
    // Applied even when no queue was chosen.
    print_.setlandscape(landBox->fchecked);
    return true;
}

bool TprinterDialog::choose(TPrint& p) {
    TprinterDialog dlg(p);
    // The offsets start from the work area's own corner, which need not be at 0, 0.
    const TRect screen = plat::ui::screen().workAreaRect();
    return dlg.run(screen.left + (screen.width() - dlg.width()) / 2,
                   screen.top + (screen.height() - dlg.height()) / 2);
}

} // namespace qv
