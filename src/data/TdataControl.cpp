/*
 * Lets the user pick a table file for a data page and, for a workbook, the sheet inside it. A
 * picked name goes from the open button through doClick to chooseDatabase, which asks TChooseTable
 * for a sheet when one is needed, hands file and sheet to the page's table and records the pair as
 * a recent link. Clearing filters is passed on to the page as a command. The panel holds plain
 * pointers to page and table, so bindPage registers for the page's removal and notification drops
 * both.
 */
#include "data/TdataControl.h"

#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TrecentLink.h"
#include "controls/TwaitCursor.h"
#include "data/TdataFilter.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/r_data_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "storage/TxlsxRead.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace qv {

namespace {

using r_data_detail::gp;

// The values repeat Tdata's type constants, so a change there has to be made here as well.
constexpr int32_t kDrawing = 1;
constexpr int32_t kDbase = 15;
constexpr int32_t kCsv = 27;
constexpr int32_t kWorkbook = 162;

// The bit position is the file type number, so bits 1, 15, 27 and 162 are set. SQLite's 143 is not
// among them.
std::bitset<256> dataTypes() {
    std::bitset<256> types;
    for (const int32_t t : {kDrawing, kDbase, kCsv, kWorkbook})
        types.set(static_cast<std::size_t>(t));
    return types;
}

// Without the global os object the type is 0, which equals none of the constants above;
// chooseDatabase then does not ask for a sheet.
int32_t typeOf(const std::string& file) {
    return os ? os->getFileType(file) : 0;
}

} // namespace

// ==== TdataControl ====

TdataControl::TdataControl(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setHeight(gp(100));
    dataBut = new TopenFileButton(this, dataTypes(), kDbase, "database");
    dataBut->setParent(this);
    dataBut->asData = true;
    dataBut->setCaption(word("data", "Choose database"));
    dataBut->onResult = {this, &TdataControl::doClick};
    clearBut = new Tbutton(this);
    clearBut->setParent(this);
    clearBut->setCaption(word("data", "Clear filters"));
    clearBut->onClick = {this, &TdataControl::doClick};
    clearBut->setEnabled(false);
    onResize = {this, &TdataControl::doResize};
}

// The table's event is released only if it still points at this control, so a handler that
// something else has since installed stays in place.
TdataControl::~TdataControl() {
    markDestroying();
    onResize = {};
    if (table && table->onUpdateButtons == plat::TNotifyEvent{this, &TdataControl::doUpdateButtons})
        table->onUpdateButtons = {};
}

// The registration with the old page has to go before the pointer is overwritten. Passing null
// unbinds, and chooseDatabase then refuses choices because there is no table.
void TdataControl::bindPage(TdataPage* page) {
    if (dataPage && dataPage != page)
        removeFreeNotification(dataPage);
    dataPage = page;
    table = page ? page->table : nullptr;
    if (page)
        freeNotification(page);
}

void TdataControl::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component && component == dataPage) {
        dataPage = nullptr;
        table = nullptr;
    }
}

// The table is set after construction, so its button event is hooked here; a repeated resize
// merely assigns the same handler. Both buttons share the width of the longer caption: captions of
// 90 and 70 pixels with gp(24) equal to 24 make both 114 wide.
void TdataControl::doResize(plat::TObject*) {
    if (table)
        table->onUpdateButtons = {this, &TdataControl::doUpdateButtons};
    plat::gfx::Canvas& c = canvas();
    const int32_t w =
        std::max(c.textWidth(dataBut->caption()), c.textWidth(clearBut->caption())) + gp(24);
    dataBut->setBounds(gp(4), gp(4), w, gp(20));
    clearBut->setBounds(gp(4), gp(28), w, gp(20));
}

void TdataControl::doUpdateButtons(plat::TObject*) {
    clearBut->setEnabled(table && table->ffilter && table->ffilter->filtered);
}

// The first bar splits the choice: "book.xlsx|May" gives the file "book.xlsx" and the sheet "May".
// Without a bar the whole text is the file.
bool TdataControl::chooseDatabase(const std::string& choice) {
    const auto bar = choice.find('|');
    const std::string file = choice.substr(0, bar);
    std::string sheet = bar == std::string::npos ? std::string() : choice.substr(bar + 1);
    if (file.empty() || !table)
        return false;
    const int32_t type = typeOf(file);
    if (type == kWorkbook && sheet.empty()) {
        TChooseTable chooser(this, file);
        if (!chooser.execute() || chooser.tablename().empty())
            return false;
        sheet = chooser.tablename();
    }
    // Stored only after the sheet question is settled, so a cancelled chooser leaves the earlier
    // name and table untouched.
    fname = file;
    if (type == kWorkbook || !sheet.empty()) {
        table->setname(file);
        table->settable(sheet);
    } else {
        table->setname(file);
    }
    // The link has the same bar form that is split above, so passing it back here selects the
    // sheet without asking again.
    if (TrecentLink* r = r_recentLink::obtain())
        r->add("database", sheet.empty() ? file : file + "|" + sheet);
    doUpdateButtons(this);
    return true;
}

// An exception from opening a file or clearing the filters ends here as a log entry and does not
// reach the event caller.
void TdataControl::doClick(plat::TObject* sender) {
    try {
        if (sender == dataBut) {
            (void)chooseDatabase(dataBut->fname);
        } else if (sender == clearBut) {
            if (dataPage)
                dataPage->doCommand(TdataPage::cmdClearFilters);
        }
    } catch (const std::exception& e) {
        log(std::string("choose database failed: ") + e.what());
    }
}

void TdataControl::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect({0, 0, width(), height()});
}

// ==== TChooseTable ====

TChooseTable::TChooseTable(plat::ui::TComponent* aowner, const std::string& workbook)
    : plat::ui::TForm(nullptr), fname(workbook) {
    (void)aowner;
    // Lives until the constructor returns, so the wait cursor covers the reading of the workbook.
    const TwaitCursor hourglass;
    setVisible(false);
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    setPosition(plat::ui::TPosition::poMainFormCenter);
    setColor(dlgColour);
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->hideFocusRect = true;
    try {
        TxlsxRead book(workbook);
        const plat::TStringList& sheets = book.sheets();
        for (int32_t i = 0; i < sheets.count(); ++i)
            listBox->add(sheets[i], i);
    } catch (const std::exception& e) {
        // An unreadable workbook offers no sheet: the user can only cancel.
        r_base::log(std::string("TChooseTable: no sheets in ") + workbook + ": " + e.what());
    }
    listBox->onClick = {this, &TChooseTable::doClick};
    cancelBut = new TQVbutton(this);
    cancelBut->setParent(this);
    cancelBut->setCaption(word("general", "Cancel"));
    cancelBut->onClick = {this, &TChooseTable::doClick};
    // The list height is asked for after the sheets are added, because the form is sized from it.
    // With gp(n) equal to n and a 60 pixel Cancel button, the list spans 8 to 332 and the button
    // starts at 336.
    const int32_t listH = listBox->getNheight();
    const int32_t w = gp(400);
    setBounds(0, 0, w, gp(50) + listH);
    cancelBut->setBounds(w - gp(4) - cancelBut->width(), height() - gp(24), cancelBut->width(),
                         gp(20));
    listBox->setBounds(gp(8), gp(44), std::max(w - gp(16) - cancelBut->width(), 1),
                       std::max(listH, 1));
}

TChooseTable::~TChooseTable() {
    if (listBox)
        listBox->onClick = {};
    if (cancelBut)
        cancelBut->onClick = {};
}

void TChooseTable::createParams(plat::ui::TCreateParams& params) const {
    plat::ui::TForm::createParams(params);
    // A tool window gets no button in the Windows taskbar.
    params.exStyle |= plat::ui::WS_EX_TOOLWINDOW;
}

// One click on a sheet both selects it and closes the dialog. Cancel leaves ftable empty.
void TChooseTable::doClick(plat::TObject* sender) {
    if (sender == listBox) {
        const int32_t i = listBox->itemIndex();
        if (i < 0 || i >= listBox->count())
            return;
        ftable = listBox->items()[i];
        setModalResult(plat::ui::mrOk);
    } else if (sender == cancelBut) {
        setModalResult(plat::ui::mrCancel);
    }
}

bool TChooseTable::execute() {
    return showModal() == plat::ui::mrOk;
}

void TChooseTable::paint() {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(0x808080);
    c.rectangle({0, 0, width(), height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    // The heading is placed upwards from the top of the list at gp(44), so a larger font grows
    // away from the list.
    c.textOut(gp(8), gp(44) - c.textHeight("Xg") - gp(2), word("data", "Choose table"));
    c.textOut(gp(8), gp(8), Tos::shortenedFilename(c, width() - gp(16), fname));
}

} // namespace qv
