/*
 * Keeps the shared selection, shows it in a record editor, and turns edits into events for the
 * owner. setlay binds the editor to a layer and must come before update, which hands it the
 * selection or hides it when nothing is selected. Both end in sizeEditor, whose height changes
 * reach the owner through onSizeChange. Style edits wait on a timer, caption edits redraw straight
 * away, and the layer decides whether the live or the map event is raised. The second class is a
 * resizable grid over a borrowed collection that remembers whether anything was edited.
 */
#include "navigation/TselDataPage.h"

#include "controls/TsideBar.h"
#include "data/TdataEntry.h"
#include "data/TdataLinkLite.h"
#include "data/TdataTable.h"
#include "data/TmultiDataEntry.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Timer.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>

namespace qv {

using namespace r_navigate_detail;

TselDataPage::TselDataPage(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), fg(std::make_unique<TgobArray>()) {
    fg->owned = false;
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    setBounds(0, 0, gp(260), gp(60));
    dataEntry = new TmultiDataEntry(this);
    dataEntry->setParent(this);
    // The current record's strip: red faded half way towards white.
    dataEntry->activeColour =
        r_colour::FadeColour(plat::gfx::RGB(255, 0, 0), plat::gfx::RGB(255, 255, 255), 50);
    dataEntry->onChanged = {this, &TselDataPage::doChanged};
    dataEntry->onRecord = {this, &TselDataPage::doRecord};
    dataEntry->onSizeChanged = {this, &TselDataPage::doEditorSize};
    dataEntry->onAction = {this, &TselDataPage::doEditorAction};
    dataEntry->de->onWantStyleName = {this, &TselDataPage::doNeedStyleName};
    // update shows the editor once something is selected; until then paint fills the page with the
    // empty text.
    dataEntry->setVisible(false);
    // Attached last: doResize uses dataEntry, which does not exist yet when setBounds runs above.
    onResize = {this, &TselDataPage::doResize};
}

TselDataPage::~TselDataPage() {
    onResize = {};
    // The timer is created without an owner, so a wait still pending here has to be ended and
    // freed by hand.
    stopTimer();
}

void TselDataPage::stopTimer() {
    if (timer) {
        // The member is cleared before the delete, so nothing reached from the deletion can find
        // the old pointer. Without a timer the call does nothing.
        plat::ui::TTimer* t = timer;
        timer = nullptr;
        delete t;
    }
}

bool TselDataPage::isLive() const {
    // With no layer set the page counts as live, so redrawNow then raises the live event.
    return !flay || flay->fIsLive;
}

// Cancels a pending redraw first, since it belongs to the previous layer. Without a layer or a
// data link originalg stays null; TselPage2::doSetLayer then puts the live collection in its place
// when the live layer is chosen.
void TselDataPage::setlay(Tlayer* layer) {
    stopTimer();
    originalg = nullptr;
    flay = layer;
    dataEntry->isLive = isLive();
    if (!flay || !flay->dataLink)
        return;
    TlayerFile* file = flay->getcount() > 0 ? flay->getItem(0) : nullptr;
    originalg = file ? file->getg() : nullptr;
    // The selection takes over the source's columns because SaveAttributes reads the attribute
    // columns from the selection, not from the layer.
    if (originalg && originalg->hasColumns())
        fg->getColumns().assign(originalg->getColumns());
    dataEntry->isLive = flay->fIsLive;
    dataEntry->de->fieldOptions = &flay->dataLink->ffieldOptions;
    dataEntry->setFname(flay->fIsLive || !file ? std::string() : file->fname);
    dataEntry->dataLink = flay->dataLink.get();
    dataEntry->de->dataLink = flay->dataLink.get();
    int32_t fieldid = gobcol::none;
    if (const TstyleChoice* sc = flay->styleChoice.get()) {
        if (sc->option == 2 || sc->option == 3)
            fieldid = sc->fieldid;
        else if (sc->option == 4)
            fieldid = gobcol::styleNumber;
    }
    dataEntry->de->fieldid = fieldid;
    sizeEditor();
}

void TselDataPage::sizeEditor() {
    // The panel takes its natural height, within the room the side bar leaves.
    const int32_t natural = dataEntry->getNheight();
    // The floor of 30 is applied after the cap, so it wins in a very small room. A natural height
    // of 400 in a room of 250 gives 250, in a room of 10 gives 30, and with roomHeight 0 stays
    // 400.
    const int32_t h = std::max(roomHeight > 0 ? std::min(natural, roomHeight) : natural, 30);
    // True for any change of height, shrinking included. TselPage2::doNeedSize calls update, which
    // comes back here, so a settled height must not raise the event again.
    const bool grew = h != dataEntry->height();
    dataEntry->setSize(0, 0, h, width());
    if (grew)
        onSizeChange.raise(this);
}

std::string TselDataPage::countCaption(int32_t count) {
    if (count == 0)
        return word("select", "no objects selected");
    if (count == 1)
        return word("select", "1 object selected");
    return std::to_string(count) + " " + word("select", "objects selected");
}

std::string TselDataPage::emptyText() const {
    return word("data", "No records") + " " + std::to_string(dataEntry->frecords);
}

void TselDataPage::update() {
    const int32_t n = fg->count();
    if (n > 0) {
        dataEntry->setG(fg.get());
        dataEntry->setVisible(true);
    } else {
        // The objects shown before go back to state 0.
        if (TgobArray* shown = dataEntry->fg)
            for (int32_t i = 0; i < shown->count(); ++i)
                if (Tgob* g = shown->slot(i))
                    g->state = 0;
        fg->setlengthOfArray(0);
        dataEntry->setG(nullptr);
        dataEntry->setRecords(0);
        dataEntry->setVisible(false);
    }
    if (section)
        section->setSubCaption(countCaption(n));
    sizeEditor();
    invalidate();
    // Raised on each update, whether or not the selection differs from the one shown before.
    onRefreshMap.raise(this);
}

int32_t TselDataPage::getNheight() const {
    // While the editor is hidden the page needs room only for the line of text that paint draws.
    return dataEntry->visible() ? dataEntry->getNheight() : gp(24);
}

void TselDataPage::redrawNow() {
    if (isLive())
        onRedrawLive.raise(this);
    else
        onRedrawMap.raise(this);
}

void TselDataPage::doChanged(plat::TObject* /*sender*/) {
    // Only two kinds of edit redraw from here: the field linked to the style, and the caption. An
    // edit of another field ends without an event.
    const TdataField* f = dataEntry->de->changedField;
    if (!f)
        return;
    if (f->isStyleLink) {
        setproc("a");
        stopTimer();
        setproc("b");
        // A negative frecord is read as 0, so the first object supplies the style name.
        const int32_t record = std::max(dataEntry->frecord, 0);
        setproc("c " + std::to_string(record));
        Tgob* g = dataEntry->fg ? dataEntry->fg->getItem(record) : nullptr;
        setproc("c1 " + std::to_string(isLive()) + " " + std::to_string(record) + " " +
                std::to_string(g != nullptr));
        if (g && flay && flay->styleChoice) {
            setproc("c2");
            flay->styleChoice->doNeedStylename(*g);
            setproc("c3");
            if (TdataField* nameField = dataEntry->de->fieldOf(-16))
                nameField->setval(g->lastStyleName);
        }
        setproc("d");
        // The earlier timer was removed above, so at most one exists and each edit restarts the
        // wait: edits at 0 and 1500 ms give one redraw at 3500 ms.
        timer = new plat::ui::TTimer(nullptr);
        timer->setInterval(styleRedrawDelay);
        timer->setOnTimer({this, &TselDataPage::doTimer});
        setproc("e");
    } else if (f->columnCode == gobcol::caption) {
        redrawNow();
    }
}

void TselDataPage::doTimer(plat::TObject* /*sender*/) {
    // Stopping before the redraw makes the wait a single shot.
    stopTimer();
    redrawNow();
}

void TselDataPage::doRecord(plat::TObject* /*sender*/) {
    onRefreshMap.raise(this);
}

void TselDataPage::doEditorSize(plat::TObject* /*sender*/) {
    onSizeChange.raise(this);
}

void TselDataPage::doEditorAction(plat::TObject* /*sender*/) {
    // The editor is passed as sender, not this page, because TselPage2::doAction casts the sender
    // to read its action and record.
    onAction.raise(dataEntry);
}

void TselDataPage::doNeedStyleName(plat::TObject* sender) {
    auto* g = dynamic_cast<Tgob*>(sender);
    if (!g || !flay || !flay->styleChoice)
        return;
    TstyleChoice& sc = *flay->styleChoice;
    // Two uses share this event. With no field being changed, the object's style name is looked
    // up; during a change of the style field under option 3, the field gets a pick list for the
    // object's type instead.
    TdataField* changing = dataEntry->de->changedField;
    if (!changing) {
        sc.doNeedStylename(*g);
        return;
    }
    if (sc.option == 3 && changing->isStyleLink) {
        if (TmicroLibrary* ms = sc.getms()) {
            styleList.clear();
            ms->loadList(g->obType(), styleList);
            changing->setPickList(styleList);
        }
    }
}

void TselDataPage::doResize(plat::TObject* /*sender*/) {
    // Only the width follows the page; the height stays as sizeEditor set it.
    dataEntry->setBounds(0, 0, width(), dataEntry->height());
}

void TselDataPage::paint() {
    TQVcontrol::paint();
    if (dataEntry->visible())
        return;
    plat::gfx::Canvas& c = canvas();
    c.brush().setColor(plat::gfx::RGB(230, 230, 230));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsDiagCross);
    c.fillRect(clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // Transparent text background, so the hatch stays visible between the letters.
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setColor(plat::gfx::RGB(0, 0, 0));
    c.textOut(gp(4), gp(4), emptyText());
}

TselTable::TselTable(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    key = word("select", "Edit attributes of the selected objects");
    setBounds(0, 0, gp(800), gp(500));
    table = new TdataTable(this);
    table->setParent(this);
    table->onDataChanged = {this, &TselTable::doDataChanged};
    table->onLinkedDataChanged = {this, &TselTable::doDataChanged};
    onResize = {this, &TselTable::doResize};
    // Called by hand because setBounds ran before the handler was attached and the table existed.
    doResize(this);
}

void TselTable::setg(TgobArray* objects) {
    // The collection is borrowed: the caller has to keep it alive while the table shows it.
    fg = objects;
    table->setg(objects);
}

void TselTable::doDataChanged(plat::TObject* /*sender*/) {
    // Once set the flag stays set; nothing in this class puts it back.
    fchanged = true;
}

void TselTable::doResize(plat::TObject* /*sender*/) {
    table->setBounds(0, 0, width(), height());
}

} // namespace qv
