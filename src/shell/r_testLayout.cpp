/*
 * Writes what is on the screen as lines of text, "key=left,top,right,bottom" for places and
 * "key=value" for states, so that a test can find controls to work with and read back results. The
 * exported functions take a page, editor or form, or walk the application's open forms, and append
 * to the stream they are given. They pass down to shared helpers for menus, lists, tables, tab
 * strips and single controls, which leave out what is hidden, so a missing key is itself
 * information. A small timer class can repeat the dump when a probe's text changes.
 */
#include "shell/r_testLayout.h"

#include "controls/TPickLatLong.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TVscrollBar2.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcolourPick.h"
#include "controls/TcomboBox.h"
#include "controls/TdoneBadge.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TfileButton.h"
#include "controls/TfontPick.h"
#include "controls/ThyperLink.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TmenuItem3.h"
#include "controls/TmodalControl.h"
#include "controls/TnewField.h"
#include "controls/Tpick.h"
#include "controls/TpickButtons.h"
#include "controls/TpickPath.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TquickMenu.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/Tsidemenu.h"
#include "controls/TsliderLite.h"
#include "controls/TstrEdit.h"
#include "controls/Ttabs.h"
#include "controls/r_RtfEdit.h"
#include "controls/r_edit2.h"
#include "coords/panels/TLLpanel.h"
#include "coords/panels/TcoordPanel.h"
#include "coords/panels/TprojOptions.h"
#include "data/TQVgrid.h"
#include "data/TQVstrTable.h"
#include "data/TcolumnDialogs.h"
#include "data/TdataEntry.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/TfilterDlg.h"
#include "data/TgridLists.h"
#include "data/TmultiDataEntry.h"
#include "data/panels/TdataPanel.h"
#include "drawman/TCaptionEdit.h"
#include "drawman/TattributeEdit.h"
#include "drawman/TdrawMan.h"
#include "drawman/TgobEdit.h"
#include "drawman/TtoolPick.h"
#include "editors/TcopyRightPanel.h"
#include "editors/TgobStyleEditor2.h"
#include "editors/TlabelPage.h"
#include "editors/TmicroPage.h"
#include "editors/TmicroRange.h"
#include "editors/TmicroStyleEdit.h"
#include "editors/TpolyPage.h"
#include "editors/TpredefinedPage.h"
#include "editors/TsimpleLinePage.h"
#include "editors/TstyleSetEdit.h"
#include "editors/resources/TattPanel.h"
#include "editors/resources/TcolourPanel.h"
#include "editors/resources/TcopyPanel.h"
#include "editors/resources/TlegendImage.h"
#include "editors/resources/TlegendPage.h"
#include "editors/resources/TlegendPanel.h"
#include "editors/resources/ToptionsPanel.h"
#include "editors/resources/TresourcePage.h"
#include "editors/resources/TstylesPage.h"
#include "foundation/Tview.h"
#include "foundation/Tyo.h"
#include "foundation/r_base.h"
#include "navigation/TactionPage.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage2.h"
#include "navigation/TlabelPopOut.h"
#include "navigation/TselDataPage.h"
#include "navigation/TselPage2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "page/Tnorth.h"
#include "page/Tpageitem.h"
#include "page/TrtfDraw.h"
#include "page/TscaleBar.h"
#include "page/panels/TcollarPage.h"
#include "page/panels/TedgePage.h"
#include "page/panels/TfilePages.h"
#include "page/panels/TgridPage.h"
#include "page/panels/TimagePage.h"
#include "page/panels/TmapPage.h"
#include "page/panels/TnorthPage.h"
#include "page/panels/TpagePage.h"
#include "page/panels/TpanelPage.h"
#include "page/panels/TposterPanel.h"
#include "page/panels/TprintPanel.h"
#include "page/panels/TprinterDialog.h"
#include "page/panels/TsavePanel.h"
#include "page/panels/TscalePage.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplatePanel.h"
#include "page/panels/TtemplateView.h"
#include "page/panels/TtextPage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Menus.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShellControls.h"
#include "platform/ui/Timer.h"
#include "project/TdataTablePage.h"
#include "project/TeditMaskPage.h"
#include "project/TlabelPage2.h"
#include "project/TlayerEdit.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/ToptionsPage.h"
#include "project/TprojectPanel.h"
#include "project/TsetPanel.h"
#include "project/TstylePage2.h"
#include "project/TvisPage.h"
#include "raster/draw/TimageMan.h"
#include "raster/panels/Tbitmappanel.h"
#include "raster/panels/TcalibControl.h"
#include "raster/panels/TcalibPanel.h"
#include "raster/panels/Tr2vOptions.h"
#include "shell/TlivelayerPanel.h"
#include "shell/TmapPage2.h"
#include "shell/TsidePanel.h"
#include "shell/TsystemPage.h"
#include "shell/TtabForm.h"
#include "shell/TutilityPage.h"
#include "styles/TmicroLibrary.h"
#include "terrain/panels/TslopeOptions.h"
#include "ukdata/pages/TGBterpage.h"
#include "ukdata/pages/TdownloadWindow.h"
#include "ukdata/pages/TgbPanel.h"
#include "utilities/pages/TexportPanel.h"
#include "utilities/pages/TlegacyPanel.h"
#include "utilities/pages/TsavePanel.h"
#include "utilities/pages/TukHelpPanel.h"
#include "utilities/pages/TvecParam.h"
#include "utilities/pages/Tvecpanel.h"
#include "utilities/r_utilityVec.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"
#include "web/panels/TpreviewImage.h"
#include "web/panels/TrestCtrl.h"
#include "web/panels/TwmsEdit.h"
#include "web/panels/TwmsPanel.h"
#include "web/panels/TwmsTileCtrl.h"
#include "web/panels/TwmtsImageCtrl.h"

#include <string>
#include <utility>

namespace qv::r_testLayout {

namespace {

// The rectangle must be in the client coordinates of c. Its top left corner goes through
// clientToScreen and the size is added to that, so a box 0,0,80,20 on a control whose client area
// starts at 300,200 is written as "key=300,200,380,220".
void box(std::ostream& out, const std::string& key, const plat::ui::TControl& c, const TRect& r) {
    const TPoint at = c.clientToScreen({r.left, r.top});
    out << key << "=" << at.x << "," << at.y << "," << at.x + r.width() << "," << at.y + r.height()
        << "\n";
}

// A control's own flag can stay true while the page that holds it is hidden, so the whole parent
// chain is walked. A null pointer runs no loop and gives true, which is why the null test has to
// be made separately, before this one.
bool shown(const plat::ui::TControl* c) {
    for (; c; c = c->parent())
        if (!c->visible())
            return false;
    return true;
}

// Writes an open drop-down menu and, by calling itself, the submenus open beneath it. The prefix
// is handed down unchanged, so an entry with id 12 reads "quick 12" at whatever level it lies, and
// a test needs no path to it. The depth limit ends the walk after levels 0 to 8 should menus refer
// to one another.
void quick(std::ostream& out, const TquickMenu* m, int depth = 0,
           const std::string& prefix = "quick") {
    if (!m || !shown(m) || depth > 8)
        return;
    for (const Tquickmenuitem* item : m->a) {
        if (!item || !item->mi)
            continue;
        // A caption of "-" is a separator line and an empty one leaves nothing to name the entry
        // by, so an entry without an id gets no line in either case.
        if (item->mi->id != 0)
            box(out, prefix + " " + std::to_string(item->mi->id), *item, item->clientRect());
        else if (!item->mi->caption.empty() && item->mi->caption != "-")
            // Entries without an id (a menu's "Browse for file") go by their caption.
            box(out, prefix + " text " + item->mi->caption, *item, item->clientRect());
        // Done even for an entry that wrote no line itself. A null or closed submenu is turned
        // away by the tests at the top of the call.
        quick(out, item->qm, depth + 1, prefix);
    }
}

// Keys join section and entry id, as in "menu criteria.3", which keeps equal ids of different
// menus apart. The drop-down of an entry goes out under the plain "quick" prefix without its
// section, so its ids are read while that one menu is open.
void menu(std::ostream& out, const std::string& section, const Tsidemenu* m) {
    if (!m || !shown(m))
        return;
    for (const Tsidemenuitem* e : m->a) {
        if (!e)
            continue;
        box(out, "menu " + section + "." + std::to_string(e->id), *e, e->clientRect());
        quick(out, e->qm);
    }
}

void menu(std::ostream& out, int32_t section, const Tsidemenu* m) {
    menu(out, std::to_string(section), m);
}

// The first control of type T in the tree under c, a few levels deep.
template <class T> const T* findIn(const plat::ui::TWinControl* c, int depth = 0) {
    // The search is depth first: c itself is tested, then the first child with everything under
    // it, then the next child. It covers levels 0 to 6. A child that is no TWinControl turns into
    // null in the cast and ends here, so T has to be a windowed type to be found.
    if (!c || depth > 6)
        return nullptr;
    if (const auto* p = dynamic_cast<const T*>(c))
        return p;
    for (int i = 0; i < c->controlCount(); ++i)
        if (const T* p =
                findIn<T>(dynamic_cast<const plat::ui::TWinControl*>(c->controls(i)), depth + 1))
            return p;
    return nullptr;
}

// A text on one line of the dump.
std::string oneLine(std::string text) {
    // The dump is read line by line, so a break inside a text would look like the start of another
    // key. Each character is replaced by itself, so a carriage return with a line feed becomes two
    // spaces and the length stays the same.
    for (char& ch : text)
        if (ch == '\n' || ch == '\r')
            ch = ' ';
    return text;
}

// A list box: its whole box with the scroll bar ("<key>s"), "<key> <index> text=<text>" for
// every row and "<key> <index>" for those that lie inside it.
void listRows(std::ostream& out, const std::string& key, const TlistBox& list) {
    // The parent is needed because boundsRect is given in the parent's coordinates, and box
    // converts from the client area of the control it is handed.
    if (!shown(&list) || !list.parent())
        return;
    box(out, key + "s", *list.parent(), list.boundsRect());
    const TRect inside = list.clientRect();
    for (int32_t i = 0; i < list.count(); ++i) {
        const std::string row = key + " " + std::to_string(i);
        // The text goes out for rows outside the view too, so a test can find the index of a row
        // first and then scroll until that row also has a box.
        out << row << " text=" << oneLine(list.items()[i]) << "\n";
        const TRect r = list.itemRect(i);
        // A row cut by the upper or lower edge gets no box. With an inside of 0 to 100, a row from
        // 90 to 106 has its text line alone, so a click on a reported box can't land outside the
        // list.
        if (r.height() > 0 && r.top >= inside.top && r.bottom <= inside.bottom)
            box(out, row, list, r);
    }
}

// A data table's columns and the cells in view, keys beginning with the prefix p: the column
// titles ("<p> column <col> text=<title>"), the arrows that open the header menus ("<p> column
// <col> menu") and the open menu's entries by command code ("<p> menu <code>"), how many rows
// show and whether they are filtered ("<p> table rows=<n>", "<p> table filtered=<0|1>"), the
// scroll bar across ("<p> table across"), the cells ("<p> cell <row>,<col>", "... text=<text>")
// and an open cell edit box ("<p> cell edit", "... text=<text>", "... focused=1").
void tableCells(std::ostream& out, const std::string& p, TdataTable& table) {
    // The titles decide how many columns the text and cell loops cover, while the menu arrows
    // below follow the grid's own column count. The table is not const here, unlike the other
    // controls of the dump.
    const auto& titles = table.columnTitles();
    const TRect inside = table.clientRect();
    for (int32_t col = 0; col < static_cast<int32_t>(titles.size()); ++col)
        out << p << " column " << col << " text=" << oneLine(titles[static_cast<std::size_t>(col)])
            << "\n";
    if (const TcolList* header = table.tb->colList; header && shown(header)) {
        // The arrows are rectangles on the header and not controls of their own, so their places
        // are converted through the header list. A column whose menuBox is empty gets no line.
        for (int32_t col = 0; col < table.grid().colCount(); ++col)
            if (const TgridCol* gc = table.grid().col(col); gc && !gc->menuBox.isEmpty())
                box(out, p + " column " + std::to_string(col) + " menu", *header, gc->menuBox);
        // The longer prefix sets these entries apart from the side menus' drop-downs: code 12 in
        // the header menu of the "data" table reads "data menu 12" and not "quick 12".
        quick(out, header->qm, 0, p + " menu");
    }
    out << p << " table rows=" << table.rowCount() << "\n";
    out << p << " table filtered=" << (table.grid().filtered ? 1 : 0) << "\n";
    if (const THscrollBar2& across = table.grid().hBar(); shown(&across))
        box(out, p + " table across", across, across.clientRect());
    // Both loops run over the whole table and leave it to cellRect to tell which cells show, so
    // nothing is assumed about row heights or the scroll position. The cost grows with rows times
    // columns, not with the cells in view.
    for (int32_t row = 0; row < table.rowCount(); ++row)
        for (int32_t col = 0; col < static_cast<int32_t>(titles.size()); ++col) {
            const TRect r = table.cellRect(row, col);
            // Cells scrolled out of the table have no rectangle.
            if (r.isEmpty() || r.top < inside.top || r.bottom > inside.bottom ||
                r.left < inside.left || r.right > inside.right)
                continue;
            // Row and column count from 0 and are positions in the table as it stands now, so
            // after a filter or a sort the same key can name another record.
            const std::string key = p + " cell " + std::to_string(row) + "," + std::to_string(col);
            box(out, key, table, r);
            out << key << " text=" << oneLine(table.cell(row, col)) << "\n";
        }
    // The editor is written last and under its own key. While it is open, its text may differ from
    // the text of the cell it covers, and a test can compare the two.
    if (const Tedit* edit = table.editBox(); edit && shown(edit)) {
        box(out, p + " cell edit", *edit, edit->clientRect());
        out << p << " cell edit text=" << oneLine(edit->gettext()) << "\n";
        if (edit->focused())
            out << p << " cell edit focused=1\n";
    }
}

// The page of the editor's chosen tab ("layer page <id>") and what a test works with on the
// styles, labels and attributes pages.
void control(std::ostream& out, const std::string& key, const plat::ui::TControl* c);
// Declared without a default key, since the default comes with the definition further down and C++
// allows it to be given once. Calls placed before that definition therefore have to name their
// key.
void openList(std::ostream& out, const TcomboBox* combo, const std::string& key);

// Looks at the chosen tab's page and goes by its type: the styles and labels branches return when
// done, and what is left has to be the attributes page or nothing more is written. A page that is
// hidden, or a tab without a page, ends the call before the first line.
void writeLayerPagesA(std::ostream& out, const TlayerEdit& e) {
    if (!e.lastTab || !e.lastTab->fpage || !shown(e.lastTab->fpage))
        return;
    const plat::ui::TWinControl* page = e.lastTab->fpage;
    box(out, "layer page " + std::to_string(e.lastTab->id), *page, page->clientRect());
    if (const auto* styles = dynamic_cast<const TstylePage2*>(page)) {
        // The short names become the end of the key, as in "layer style own". They are part of
        // what a test reads, so they have to stay the same even if the fields are renamed.
        const std::pair<const char*, const TcheckBox*> boxes[] = {{"own", styles->defBox},
                                                                  {"one", styles->oneBox},
                                                                  {"number", styles->numBox},
                                                                  {"name", styles->nameBox}};
        for (const auto& [name, b] : boxes)
            if (b && shown(b)) {
                const std::string key = std::string("layer style ") + name;
                box(out, key, *b, b->clientRect());
                out << key << " checked=" << (b->checked() ? 1 : 0) << "\n";
            }
        return;
    }
    if (const auto* labels = dynamic_cast<const TlabelPage2*>(page)) {
        listRows(out, "layer label option", *labels->listBox);
        listRows(out, "layer label chosen", *labels->listBox2);
        // The box and its open list are separate calls, because the list exists on the screen for
        // just as long as it is dropped down. Its rows then appear as "layer label back list
        // <id>".
        control(out, "layer label back", labels->backBox);
        openList(out, labels->backBox, "layer label back list");
        if (const TlabelPage* one = labels->styleTabs; one && shown(one)) {
            control(out, "layer label height", one->sizeEdit);
            control(out, "layer label bold", one->boldBox);
        }
        return;
    }
    const auto* attributes = dynamic_cast<const TdataTablePage*>(page);
    if (!attributes || !attributes->dataPage || !attributes->dataPage->table)
        return;
    // These lines are written before the table itself and without a visibility test of their own;
    // the page they belong to was found visible at the top. The read-only line is left out when
    // there is no reason to give, so its presence tells that one is set.
    out << "layer table header=" << oneLine(attributes->headerText()) << "\n";
    if (!attributes->readOnlyWhy.empty())
        out << "layer table read only=" << oneLine(attributes->readOnlyWhy) << "\n";
    TdataTable& table = *attributes->dataPage->table;
    out << "layer table group=" << oneLine(table.fgroup) << "\n";
    tableCells(out, "layer", table);
}

// A control with its enabled state and, for a check box, whether it is checked.
void control(std::ostream& out, const std::string& key, const plat::ui::TControl* c) {
    // Null and hidden are treated alike and write nothing, which lets callers pass fields without
    // testing them. A disabled control is still written, with "enabled=0", so a test can tell one
    // that is greyed from one that is absent.
    if (!c || !shown(c))
        return;
    box(out, key, *c, c->clientRect());
    out << key << " enabled=" << (c->enabled() ? 1 : 0) << "\n";
    // Told from the control's real type, so a check box passed as a plain control still gets its
    // line and callers need no second function.
    if (const auto* check = dynamic_cast<const TcheckBox*>(c))
        out << key << " checked=" << (check->checked() ? 1 : 0) << "\n";
}

// The entries of a file button's drop-down menu while it is open, by entry id.
void fileMenu(std::ostream& out, const std::string& key, const TopenFileButton* b) {
    // A menu handle can be there while the menu is closed, so it must also be the one the platform
    // is tracking just now. Without that comparison, places could be asked for a menu that isn't
    // on the screen.
    if (!b || !b->pm || !b->pm->root || b->pm->menu == 0 || plat::ui::trackedMenu() != b->pm->menu)
        return;
    const auto& items = b->pm->root->items;
    // The index serves twice, for the item list and for the menu position, so the two have to keep
    // the same order. An item with id 0 is not written but is still counted: in a menu of ids 5,
    // 0, 6 the last is asked for at position 2.
    for (std::size_t i = 0; i < items.size(); ++i) {
        TRect r;
        if (items[i] && items[i]->id != 0 &&
            plat::ui::getMenuItemRect(b->pm->menu, static_cast<uint32_t>(i), r))
            out << key << " " << items[i]->id << "=" << r.left << "," << r.top << "," << r.right
                << "," << r.bottom << "\n";
    }
}

// The file dialog a page's file button runs: its file rows, its OK button and its message.
void fileDialog(std::ostream& out) {
    // The dialog is a form of its own and not a child of the page that runs it, so it is looked
    // for among the application's forms. Callers should run this once in a dump, as each call
    // writes the same lines again.
    auto& screen = plat::ui::application().screen();
    for (int f = 0; f < screen.formCount(); ++f) {
        const auto* d = dynamic_cast<const plat::ui::TFileDialogForm*>(screen.forms(f));
        if (!d || !d->visible())
            continue;
        // Files are named by caption and not by row, so a test can pick one without knowing the
        // sort order. Rows without a rectangle are skipped.
        if (const plat::ui::TShellListView* list = d->list; list && shown(list))
            for (int32_t i = 0; i < list->count(); ++i) {
                const TRect r = list->itemRect(i);
                if (!r.isEmpty())
                    box(out, "file dialog file " + list->item(i).caption, *list, r);
            }
        if (d->okButton && shown(d->okButton))
            box(out, "file dialog ok", *d->okButton, d->okButton->clientRect());
        // Why the dialog did not close on OK.
        if (d->message && shown(d->message) && !d->message->caption().empty())
            out << "file dialog message=" << oneLine(d->message->caption()) << "\n";
    }
}

} // namespace

void writeLayerPagesB(std::ostream& out, const TlayerEdit& editor) {
    // Every page is asked for by its fixed id and cast to its type. A null page fails the cast and
    // a page behind another tab fails the visibility test, so the three blocks need no look at
    // which tab is chosen.
    if (const auto* p = dynamic_cast<const ToptionsPage*>(editor.page(TlayerEdit::kLiveOptions));
        p && shown(p)) {
        control(out, "options grid", p->gridBox);
        control(out, "options spacing", p->stepBox);
        // The chosen id has to be written here, as control reports the place and the enabled state
        // but not what a combo box has selected. The visibility test is repeated so that this line
        // comes and goes with the box.
        if (p->stepBox && shown(p->stepBox))
            out << "options spacing chosen=" << p->stepBox->getselId() << "\n";
        control(out, "options grid colour", p->colourBut);
        control(out, "options grid numbers", p->gridNumBox);
    }
    if (const auto* p = dynamic_cast<const TeditMaskPage*>(editor.page(TlayerEdit::kSiteMask));
        p && shown(p)) {
        control(out, "mask file", p->openBut);
        control(out, "mask active", p->activeBox);
        control(out, "mask show", p->showBox);
        control(out, "mask boundary", p->bShowBox);
        control(out, "mask clip", p->clipBut);
        // The file button's menu is tracked by the platform and has no control under this page, so
        // it needs its own call besides the one for the button.
        fileMenu(out, "mask file menu", p->openBut);
    }
    if (const auto* p = dynamic_cast<const TvisPage*>(editor.page(TlayerEdit::kVisibility));
        p && shown(p)) {
        control(out, "vis hide", p->hideBox);
        control(out, "vis drop in", p->inEdit);
        control(out, "vis drop out", p->outEdit);
        control(out, "vis intensity", p->intensityBox);
        control(out, "vis grey", p->greyBox);
        // Here the menu is written but not the button that opens it; the entries appear once that
        // menu is open.
        fileMenu(out, "vis mask menu", p->maskBut);
    }
    // Runs whichever page shows, since the dialog is found through the screen's list of forms and
    // not through the page that opened it.
    fileDialog(out);
}

void writeLivePanelB(std::ostream& out, const TmapPage2& page) {
    const TsidePanel* side = page.sidepanel;
    // The side panel holds this as a more general type, so the cast both checks the type and gives
    // access to the menu. A missing side panel gives null and ends at the next test.
    const auto* p = side ? dynamic_cast<const TlivelayerPanel*>(side->livelayerPanel) : nullptr;
    if (!p || !shown(p))
        return;
    // The panel's number is also the section of its menu: "panel 3" goes with the keys "menu
    // 3.<id>", and a test can get from one to the other.
    box(out, "panel 3", *p, p->clientRect());
    menu(out, 3, p->sidemenu);
}

namespace {

// The layer properties editor while it shows: the whole editor, its tabs by id with their
// enabled state, the chosen tab, the name edit and the refresh button; then the pages' own
// controls.
void writeLayerEditor(std::ostream& out, const TmapPage2& page) {
    const TlayerEdit* e = page.layerEdit;
    if (!e || !shown(e))
        return;
    box(out, "layer editor", *e, e->clientRect());
    if (const Ttabs* tabs = e->tabs) {
        // The tabs are asked for by id and not by position, so an id without a tab is passed over.
        // A tab with an empty box takes no room on the strip and is passed over too.
        for (int32_t id = 1; id <= TlayerEdit::kMaxTab; ++id)
            if (const Ttab* t = e->tab(id); t && !t->tabbox.isEmpty()) {
                box(out, "layer tab " + std::to_string(id), *tabs, t->tabbox);
                // A tab counts as enabled when its enabled flag is set and it isn't grayed, so
                // enabled but grayed gives 0. The tab strips written by tabRow go by the enabled
                // flag alone.
                out << "layer tab " << id << " enabled=" << (t->enabled && !t->grayed ? 1 : 0)
                    << "\n";
            }
        // The test for null has to come first: tab can give null for an id, and comparing that
        // with a null lastTab would report each such id as the chosen one.
        if (e->lastTab)
            for (int32_t id = 1; id <= TlayerEdit::kMaxTab; ++id)
                if (e->tab(id) == e->lastTab)
                    out << "layer tab chosen=" << id << "\n";
    }
    if (e->nameedit && shown(e->nameedit))
        box(out, "layer name", *e->nameedit, e->nameedit->clientRect());
    if (e->refreshBut && shown(e->refreshBut)) {
        box(out, "layer refresh", *e->refreshBut, e->refreshBut->clientRect());
        out << "layer refresh enabled=" << (e->refreshBut->enabled() ? 1 : 0) << "\n";
    }
    // The pages' controls are split over two functions by page type. Both get the editor whatever
    // tab is chosen and find out for themselves which page shows, so neither call depends on the
    // other.
    writeLayerPagesA(out, *e);
    writeLayerPagesB(out, *e);
}

// The open list of a drop-down: its visible rows by item id ("<key> <id>").
void openList(std::ostream& out, const TcomboBox* combo, const std::string& key = "select list") {
    // A closed drop-down writes nothing, so the list keys double as a sign that the list is open.
    // The default key is shared by several boxes, which works while one list is open at a time.
    if (!combo || !combo->droppedDown())
        return;
    const plat::ui::TCustomListBox* list = combo->listControl();
    if (!list || !shown(list))
        return;
    const TRect inside = list->clientRect();
    // One index is used for the combo box and its list control, so their rows must correspond. The
    // key takes the item's id, which stays valid if the order of rows changes: row 0 with id 7
    // reads "select list 7".
    for (int32_t i = 0; i < combo->count(); ++i) {
        const TRect r = list->itemRect(i);
        if (r.height() > 0 && r.top >= inside.top && r.bottom <= inside.bottom)
            box(out, key + " " + std::to_string(combo->getID(i)), *list, r);
    }
}

// The rows of a data entry panel: "<p> field <label>=<value>" ("Various" where the objects
// differ) for each shown row and "<p> value <label>" for the value box of each row that lies
// inside the panel; while the panel's editor is open on a row, "<p> entry editing=<label>", the
// multi-line editor's close cross "<p> entry close" and "<p> entry focused=1" once it has the
// keyboard.
void dataRows(std::ostream& out, const std::string& p, const TdataEntry& de) {
    // The label and value of a shown field go out even if it is scrolled out of the panel, while
    // its box needs the field to lie wholly inside. A test can therefore read a value first and
    // scroll to it afterwards.
    const TRect inside = de.clientRect();
    for (const TdataField* f : de.fields) {
        if (!f || !shown(f))
            continue;
        const std::string label = oneLine(f->key);
        // Whether the objects differ is asked before the value is read, since one value could not
        // stand for all of them. A value with line breaks is flattened, so it can't be compared
        // character by character with the stored text.
        out << p << " field " << label << "="
            << oneLine(f->showsVarious() ? qv::word("data", "Various") : f->getval()) << "\n";
        const TRect r = f->boundsRect();
        // The field's bounds are compared with the panel, but the box that is written is the value
        // part, which lies in the field's own coordinates; that is why the field is passed as the
        // control.
        if (r.top >= inside.top && r.bottom <= inside.bottom)
            box(out, p + " value " + label, *f, f->box);
    }
    const bool single = de.edit && de.edit->visible();
    const bool multi = de.memo && de.memo->visible();
    // An editor counts when it is visible and a field is set as the one being edited. Without that
    // field there is no label to report, so nothing is written even with an editor visible.
    if (!de.df || (!single && !multi))
        return;
    out << p << " entry editing=" << oneLine(de.df->key) << "\n";
    if (multi)
        box(out, p + " entry close", *de.memo, de.memo->crossBox);
    // Open and focused are separate facts: the editor may show before it has the keyboard, and
    // keys sent by a test in between would go elsewhere. The multi-line editor is a frame around a
    // memo, and the focus is asked of the memo inside.
    if ((single && de.edit->focused()) || (multi && de.memo->memo && de.memo->memo->focused()))
        out << p << " entry focused=1\n";
}

// The selection panel's open section, the Criteria page's menu, invert box, refresh button,
// count lines and rows with their controls, and the selection's objects by caption.
void writeCriteria(std::ostream& out, const TselPage2& sel) {
    // The conditional lets a missing side bar end as a null item, so one test covers both a
    // missing bar and a bar with nothing open.
    if (const TsideItem* open = sel.sidebar ? sel.sidebar->getSel() : nullptr)
        out << "select open=" << open->code << "\n";
    out << "select hover=" << (sel.overpanel && shown(sel.overpanel) ? 1 : 0) << "\n";
    if (const TgobArray* chosen = sel.getsel()) {
        out << "select objects=" << chosen->count() << "\n";
        // Enough to check a selection by eye; the count says how many there are.
        for (int32_t i = 0; i < chosen->count() && i < 50; ++i)
            if (const Tgob* g = chosen->slot(i))
                out << "select object " << i + 1 << "=" << g->fcaption << "\n";
    }
    // The Selected objects page's record strip with its buttons, and the current record's rows.
    if (const TselDataPage* dp = sel.dp; dp && dp->dataEntry && shown(dp->dataEntry)) {
        const TmultiDataEntry& strip = *dp->dataEntry;
        out << "select record=" << strip.recordText() << "\n";
        if (shown(strip.allBut))
            box(out, "select all", *strip.allBut, strip.allBut->clientRect());
        // Buttons are numbered from 1 by their place in the list, hidden ones included, so a
        // button keeps its number when its neighbours come and go.
        for (std::size_t i = 0; i < strip.recordButtons.size(); ++i)
            if (const Tbutton* b = strip.recordButtons[i]; b && shown(b))
                box(out, "select record " + std::to_string(i + 1), *b, b->clientRect());
        if (const TdataEntry* de = strip.de)
            dataRows(out, "select", *de);
    }
    // The lines above belong to the panel as a whole or to another of its pages, so they are
    // written before this early return.
    const TgobSelectPage2* gsp = sel.gsp;
    if (!gsp || !shown(gsp))
        return;
    menu(out, "criteria", gsp->sm);
    if (const TcheckBox* inv = gsp->invertBox; inv && shown(inv)) {
        box(out, "select invert", *inv, inv->clientRect());
        out << "select invert checked=" << (inv->checked() ? 1 : 0) << "\n";
    }
    if (const Tbutton* b = gsp->refreshBut; b && shown(b)) {
        box(out, "select refresh", *b, b->clientRect());
        out << "select refresh enabled=" << (b->enabled() ? 1 : 0) << "\n";
    }
    // The empty string stands for no line to show, so the key is left out and not written with an
    // empty value. The second count line is treated the same way.
    if (const std::string line = gsp->countLine1(); !line.empty())
        out << "select count 1=" << line << "\n";
    if (const std::string line = gsp->countLine2(); !line.empty())
        out << "select count 2=" << line << "\n";
    // Row numbers come from the place in the list plus one, and a hidden row is skipped without
    // closing the gap: with the first row hidden the next is still "select row 2".
    for (std::size_t k = 0; k < gsp->a.size(); ++k) {
        const TgobSelectItem* row = gsp->a[k];
        if (!row || !shown(row))
            continue;
        const std::string key = "select row " + std::to_string(k + 1);
        box(out, key, *row, row->clientRect());
        out << key << " column=" << row->colIndex << "\n";
        // Each name begins with a space because it is added straight to the row's key, giving
        // "select row 2 value". The base class pointer lets controls of different types share one
        // loop.
        const std::pair<const char*, const plat::ui::TControl*> parts[] = {
            {" attribute", row->attBox},
            {" operator", row->operatorBox},
            {" option", row->optBox},
            {" value", row->valEdit},
            {" clear", row->delBut}};
        for (const auto& [name, c] : parts)
            if (c && shown(c))
                box(out, key + name, *c, c->clientRect());
        // The code is written instead of the operator's text, so a test doesn't depend on wording.
        // It is left out while the box is hidden.
        if (row->operatorBox && shown(row->operatorBox))
            out << key << " operator code=" << row->operatorCode() << "\n";
        if (row->valEdit && shown(row->valEdit))
            out << key << " value text=" << row->valEdit->gettext() << "\n";
        // The three boxes share the default key, so the rows of whichever is open read "select
        // list <id>" with no row number. Closed boxes write nothing.
        for (const TcomboBox* combo : {row->attBox, row->operatorBox, row->optBox})
            openList(out, combo);
    }
}

} // namespace

// listRows adds an "s" to the key for the list as a whole, so the list is "querys" and its rows
// are "query 0", "query 1" and so on.
void writeQueryLayers(std::ostream& out, const TmapPage2& page) {
    if (page.toolPick && page.toolPick->queryBox)
        listRows(out, "query", *page.toolPick->queryBox);
}

// Tabs go by id, so a test finds one by the same key wherever it stands in the row. Null and
// hidden tabs have no line.
void writeTabs(std::ostream& out, const TtabForm& form) {
    for (const TformTab* tab : form.a)
        if (tab && shown(tab))
            box(out, "form tab " + std::to_string(tab->id), *tab, tab->clientRect());
}

// Works from the outside in: the side bar's groups, the open group's panel, then the pages of the
// work area. With no group open, or with the open one's panel hidden, it stops there, so the work
// area's lines depend on a shown panel.
void writeResources(std::ostream& out, const TresourcePage* page) {
    if (!page || !shown(page))
        return;
    // A side bar item's caption is the strip of height capHt at its top. For an item 200 wide with
    // a caption of 24 the box is 0,0,200,24, which keeps a click off anything below the caption.
    for (const TsideItem* item : page->fbar->a)
        if (item && shown(item))
            box(out, "resource item " + std::to_string(item->code), *item,
                {0, 0, item->width(), item->capHt});
    const TsideItem* open = page->fbar->getSel();
    if (!open)
        return;
    out << "resource open=" << open->code << "\n";
    const plat::ui::TControl* panel = open->fpanel;
    if (!panel || !shown(panel))
        return;
    box(out, "resource panel " + std::to_string(open->code), *panel, panel->clientRect());
    // This hides the function of the same name for the rest of the method. It captures the stream,
    // so calls start with the key, and it reads the check box's fchecked field where the other
    // asks checked().
    const auto control = [&](const std::string& key, const plat::ui::TControl* c) {
        if (!c || !shown(c))
            return;
        box(out, key, *c, c->clientRect());
        out << key << " enabled=" << (c->enabled() ? 1 : 0) << "\n";
        if (const auto* check = dynamic_cast<const TcheckBox*>(c))
            out << key << " checked=" << (check->fchecked ? 1 : 0) << "\n";
    };
    // The panel's type decides what is written. The blocks are independent tests and not an else
    // chain, so a panel that passes two of the casts is written by both.
    if (const auto* p = dynamic_cast<const TstylesPage*>(panel))
        menu(out, "resource", p->sidemenu);
    if (const auto* p = dynamic_cast<const Tsidemenu*>(panel))
        menu(out, "resource", p);
    // The terrain page hangs on this panel and is tested for visibility separately, as the panel's
    // menu can show without it.
    if (const auto* p = dynamic_cast<const TgbPanel*>(panel)) {
        menu(out, "resource", p->sidemenu);
        if (const TGBterpage* t = p->terPage; t && shown(t)) {
            control("gb terrain download", t->downBut);
            control("gb terrain folder", t->dirBut);
            control("gb terrain asc", t->ascBut);
            control("gb terrain zip", t->zascBut);
            out << "gb terrain dataset=" << t->dataset << "\n";
            out << "gb terrain database=" << (t->overDatabase() ? 1 : 0) << "\n";
        }
    }
    if (const auto* p = dynamic_cast<const TtemplatePanel*>(panel)) {
        menu(out, "resource", p->sidemenu);
        // The menu belongs to the side panel but the view belongs to the resource page, so this
        // block reads from both. The count of boxes needs the template loaded, hence the tests of
        // f and its root.
        if (const TtemplatePage* tp = page->templatepage; tp && shown(tp) && tp->tv) {
            box(out, "resource template view", *tp->tv, tp->tv->clientRect());
            if (const Tfurniture* f = tp->tv->f; f && f->root)
                out << "resource template boxes=" << f->root->getCount() << "\n";
        }
    }
    if (const auto* p = dynamic_cast<const ToptionsPanel*>(panel)) {
        // The fields' own names serve as the end of the key, such as "resource control gridBox".
        // Renaming a field doesn't change these strings, and a test relies on them as they stand.
        const std::pair<const char*, const plat::ui::TControl*> fields[] = {
            {"gridBox", p->gridBox},     {"stepBox", p->stepBox},
            {"colourBut", p->colourBut}, {"centreBox", p->centreBox},
            {"vBox", p->vBox},           {"overlapBox", p->overlapBox},
            {"autoBox", p->autoBox},     {"prefixedit", p->prefixedit}};
        for (const auto& [field, c] : fields)
            control(std::string("resource control ") + field, c);
        // The rows of the open spacing list in view, by their spacing in metres.
        if (p->stepBox->droppedDown())
            if (const plat::ui::TCustomListBox* list = p->stepBox->listControl();
                list && shown(list)) {
                // Rows are measured on the list control while their spacing comes from the combo
                // box by the same index. As in openList, a row counts when it lies wholly inside,
                // so those scrolled away are left out.
                const TRect inside = list->clientRect();
                for (int32_t i = 0; i < list->count(); ++i) {
                    const TRect r = list->itemRect(i);
                    if (r.top >= inside.top && r.bottom <= inside.bottom && r.height() > 0)
                        box(out, "resource spacing " + std::to_string(p->stepBox->getID(i)), *list,
                            r);
                }
            }
        out << "resource spacing chosen=" << p->stepBox->getselId() << "\n";
    }
    if (const auto* p = dynamic_cast<const TattPanel*>(panel)) {
        const std::pair<const char*, const plat::ui::TControl*> fields[] = {
            {"defListBox", p->defListBox}, {"listBox", p->listBox}, {"addbut", p->addbut},
            {"editBut", p->editBut},       {"delBut", p->delBut},   {"importBut", p->importBut}};
        for (const auto& [field, c] : fields)
            control(std::string("resource control ") + field, c);
        // The ids of the default fields are negated for the key, so an id of -3 reads "resource
        // field 3" and a test works with positive numbers.
        for (int32_t i = 0; i < p->defListBox->count(); ++i)
            box(out, "resource field " + std::to_string(-p->defListBox->getID(i)), *p->defListBox,
                p->defListBox->itemRect(i));
    }
    if (const auto* p = dynamic_cast<const TcopyPanel*>(panel))
        control("resource control memo", p->cp);
    // This looks at the page and not at the open panel's type, so it depends on the colour page
    // being shown and not on which group brought it up.
    if (const TcolourPage* c = page->colourPage; c && shown(c)) {
        const std::pair<const char*, const plat::ui::TControl*> fields[] = {
            {"addBut", c->addBut},
            {"editBut", c->editBut},
            {"delBut", c->delBut},
            {"nameEdit", c->nameEdit},
            {"listBox", c->listBox}};
        for (const auto& [field, ctl] : fields)
            control(std::string("colour ") + field, ctl);
    }
    if (const auto* p = dynamic_cast<const TlegendPanel*>(panel)) {
        menu(out, "resource", p->sidemenu);
        const std::pair<const char*, const plat::ui::TControl*> fields[] = {
            {"widBox", p->widBox},       {"patchBox", p->patchBox},
            {"spaceBox", p->spaceBox},   {"fp", p->fp},
            {"fontBox", p->fontBox},     {"heiBox", p->heiBox},
            {"gapBox", p->gapBox},       {"borderBox", p->borderBox},
            {"lineBox", p->lineBox},     {"breakBox", p->breakBox},
            {"labelEdit", p->labelEdit}, {"updateBox", p->updateBox},
            {"titleEdit", p->titleEdit}, {"fpT", p->fpT},
            {"titleBox", p->titleBox},   {"boldBox", p->boldBox},
            {"italicBox", p->italicBox}};
        for (const auto& [field, c] : fields)
            control(std::string("resource control ") + field, c);
        // The field list above gives the place and state of the title edit but not its content, so
        // the text gets its own line. Line breaks in it become spaces.
        if (p->titleEdit)
            out << "resource title text=" << oneLine(p->titleEdit->gettext()) << "\n";
    }
    // The legend page lies in the work area and is reached through the resource page. It is tested
    // apart from the legend panel, so either can be written without the other.
    if (const TlegendPage* l = page->legendPage; l && shown(l)) {
        // The source and object-type tabs, the row buttons, then the legend's rows and the
        // source list's rows in view.
        for (const auto& [key, tabs] :
             {std::pair{"legend tab ", l->tabs}, std::pair{"legend type ", l->subTabs}})
            for (int32_t i = 0; tabs && shown(tabs) && i < tabs->getcount(); ++i)
                if (const Ttab* t = tabs->gettab(i); t && !t->tabbox.isEmpty())
                    box(out, key + std::to_string(t->id), *tabs, t->tabbox);
        control("legend list", l->listBox);
        control("legend up", l->upBut);
        control("legend down", l->downBut);
        control("legend delete", l->delBut);
        control("legend rename", l->renameBut);
        // Both lists go through one loop and differ in their key and in how a row is named. A
        // row's key holds index and text together, as in "legend row 2 Roads", so a test can
        // search by name and still learn the position.
        for (const auto& [key, list] :
             {std::pair{"legend row ", l->listBox}, std::pair{"legend source ", l->listBox2}}) {
            if (!shown(list))
                continue;
            const TRect inside = list->clientRect();
            for (int32_t i = 0; i < list->count(); ++i) {
                const TRect r = list->itemRect(i);
                // The skip comes before the name is worked out, so rows out of view cost no more
                // than the rectangle.
                if (r.top < inside.top || r.bottom > inside.bottom || r.height() <= 0)
                    continue;
                // A legend row by the text it shows: its legend name once renamed.
                std::string name = list->items().strings(i);
                // A legend entry exists for rows of the first list alone; for the source list the
                // pointer is null and the item's own text stays. An entry that has not been
                // renamed has an empty legName, and the item text is kept for it too.
                if (const TmicroLibraryItem* e = list == l->listBox ? l->rowEntry(i) : nullptr;
                    e && !e->legName.empty())
                    name = oneLine(e->legName);
                box(out, key + std::to_string(i) + " " + name, *list, r);
            }
        }
    }
    // The editor's whole box and its close cross are written here. The cross is painted on the
    // editor and has no control, so its rectangle comes from closeBox.
    if (const TstyleSetEdit* e = page->sse; e && shown(e)) {
        box(out, "resource style set editor", *e, e->clientRect());
        box(out, "resource style set editor close", *e, e->closeBox());
    }
}

namespace {

// A tab strip's tabs by id ("<key> <id>", with "<key> <id> enabled=<0|1>") and the chosen tab
// ("<key> chosen=<id>").
void tabRow(std::ostream& out, const std::string& key, const Ttabs* tabs) {
    // Unlike the layer editor's tabs, the ones here are reached by walking the strip's list. A tab
    // with an empty box is passed over together with its enabled line, but it can still be
    // reported as the chosen one.
    if (!tabs || !shown(tabs))
        return;
    for (const auto& t : tabs->list) {
        if (!t || t->tabbox.isEmpty())
            continue;
        const std::string k = key + " " + std::to_string(t->id);
        box(out, k, *tabs, t->tabbox);
        out << k << " enabled=" << (t->enabled ? 1 : 0) << "\n";
    }
    if (const Ttab* sel = tabs->selected())
        out << key << " chosen=" << sel->id << "\n";
}

// A style-set editor while it shows, its keys beginning with the prefix p: the close cross
// ("<p> close"), "Refresh map" ("<p> refresh") and "Save as the system style set" ("<p> save")
// with their enabled states; the style list's rows in view ("<p> row <i>", "<p> row <i>
// text=<name>") and how many are selected ("<p> selected=<n>"); the page tabs ("<p> tab <id>");
// the one-style editor's tabs ("<p> style tab <id>"), the fill page's type list ("<p> fill type",
// its open rows by fill type "<p> fill type list <id>") and colour ("<p> fill colour"), the hatch
// line's colour ("<p> hatch colour"); the range editor ("<p> range"), its tabs ("<p> range tab
// <id>") and its start and finish colours ("<p> range start", "<p> range finish").
void writeStyleSetEditor(std::ostream& out, const std::string& p, const TstyleSetEdit& e) {
    // The parts are written from the outside in, and each level is tested by itself: the frame's
    // cross and refresh button, then the inner editor with its list and tabs, then the one-style
    // or the range editor if it shows.
    if (!shown(&e))
        return;
    box(out, p + " close", e, e.closeBox());
    control(out, p + " refresh", e.refreshBut);
    const TstylesEdit* se = e.se;
    if (!se)
        return;
    control(out, p + " save", se->saveBut);
    if (const TlistBox* list = se->listpage ? se->listpage->listBox : nullptr;
        list && shown(list)) {
        const TRect inside = list->clientRect();
        for (int32_t i = 0; i < list->count(); ++i) {
            const TRect r = list->itemRect(i);
            // The index in the key is the row in the list and not a count of visible rows, so the
            // first box written after scrolling may well be row 12.
            if (r.height() <= 0 || r.top < inside.top || r.bottom > inside.bottom)
                continue;
            const std::string key = p + " row " + std::to_string(i);
            box(out, key, *list, r);
            // A row without a library entry keeps its box but has no text line, so a test should
            // not expect the two in pairs.
            if (const TmicroLibraryItem* entry = se->listpage->entryAt(i))
                out << key << " text=" << oneLine(entry->name) << "\n";
        }
        // Counted by the list over its whole length, so selected rows outside the view are
        // included, and the number can exceed that of the rows written above.
        out << p << " selected=" << list->selCount() << "\n";
    }
    tabRow(out, p + " tab", se->tabs);
    if (const TmicroStyleEdit* mse = se->mse; mse && shown(mse)) {
        tabRow(out, p + " style tab", mse->tabs);
        // The two pages are tested for null alone. Whether one is on the chosen tab is settled for
        // each control by control, which writes nothing for what is hidden.
        if (const TpolyPage* fill = mse->polyPage) {
            control(out, p + " fill type", fill->fillType);
            // Filled from the combo box by id while it is open, so a fill type is picked by its
            // number and not by its caption.
            openList(out, fill->fillType, p + " fill type list");
            control(out, p + " fill colour", fill->fillColour);
        }
        if (const TsimpleLinePage* hatch = mse->hatchPage)
            control(out, p + " hatch colour", hatch->lineColour);
    }
    if (const TmicroRange* range = se->range; range && shown(range)) {
        box(out, p + " range", *range, range->clientRect());
        tabRow(out, p + " range tab", range->tabs);
        control(out, p + " range start", range->fillMinBut);
        control(out, p + " range finish", range->fillMaxBut);
    }
}

} // namespace

// Goes through the side panel's groups, then the editors and panels over the map. Without a side
// panel nothing at all is written, the parts over the map included. The panels are numbered 1, 4,
// 7 and 3 in the order in which they are written, and the same number is their menu's section.
void writePanels(std::ostream& out, const TmapPage2& page) {
    const TsidePanel* side = page.sidepanel;
    if (!side)
        return;
    // The side panel keeps its panels as a general type. A panel that doesn't exist fails the
    // cast, and one whose group is closed fails the visibility test.
    if (const auto* p = dynamic_cast<const TprojectPanel*>(side->projectPanel); p && shown(p)) {
        box(out, "panel 1", *p, p->clientRect());
        menu(out, 1, p->sideMenu);
    }
    if (const auto* p = dynamic_cast<const TlayerPanel*>(side->layerPanel); p && shown(p)) {
        box(out, "panel 4", *p, p->clientRect());
        menu(out, 4, p->sidemenu);
        for (const TlayerItem* row : p->a)
            if (row && shown(row)) {
                // The key takes the index the row itself carries and not its place in this loop,
                // so the two need not agree.
                box(out, "row " + std::to_string(row->index), *row, row->clientRect());
                quick(out, row->qm);
            }
        if (p->sse && shown(p->sse))
            box(out, "style set editor", *p->sse, p->sse->clientRect());
    }
    if (const auto* p = dynamic_cast<const TsetPanel*>(side->setPanel); p && shown(p)) {
        box(out, "panel 7", *p, p->clientRect());
        menu(out, 7, p->sidemenu);
        // Tabs are rectangles on the strip, so the strip is the control that converts them. A type
        // without a tab is skipped, and the key carries the tab's own id.
        for (const Ttab* tab : {p->polyT, p->lineT, p->pointT, p->textT})
            if (tab)
                box(out, "style tab " + std::to_string(tab->id), *p->tabs, tab->tabbox);
        const TlistBox* list = p->listBox;
        const TRect inside = list->clientRect();
        for (int32_t i = 0; i < list->count(); ++i) {
            const TRect r = list->itemRect(i);
            if (r.top >= inside.top && r.bottom <= inside.bottom && r.height() > 0)
                box(out, "style row " + std::to_string(i), *list, r);
        }
        // Written even when the selected row is scrolled out of view and so has no "style row"
        // line.
        out << "style selected=" << list->itemIndex() << "\n";
        const TstyleSetEdit* live = p->sse;
        if (live && shown(live))
            box(out, "live style set editor", *live, live->clientRect());
    }
    // The editor's outer box has a descriptive key, while the parts inside it go under the short
    // prefix "sse", as in "sse refresh" or "sse row 0".
    if (page.sse && shown(page.sse)) {
        box(out, "project style set editor", *page.sse, page.sse->clientRect());
        writeStyleSetEditor(out, "sse", *page.sse);
    }
    writeLivePanelB(out, page);
    writeLayerEditor(out, page);
    if (const TselPage2* sel = page.selPage; sel && shown(sel)) {
        // Items are tested by their hidden flag here, after the bar itself was found visible. The
        // box is again the caption strip and not the opened section.
        if (shown(sel->sidebar))
            for (const TsideItem* item : sel->sidebar->a)
                if (item && !item->hidden)
                    box(out, "select section " + std::to_string(item->code), *item,
                        {0, 0, item->width(), item->capHt});
        if (const TactionPage* ap = sel->ap) {
            menu(out, "select", ap->sm);
            // The pop-out is a panel of its own beside the menu. Its edit and button are tested
            // one by one, so either can be written while the other is hidden.
            if (const TlabelPopOut* pop = ap->labelPanel; pop && shown(pop)) {
                if (pop->edit && shown(pop->edit))
                    box(out, "popout edit", *pop->edit, pop->edit->clientRect());
                if (pop->okbut && shown(pop->okbut))
                    box(out, "popout ok", *pop->okbut, pop->okbut->clientRect());
            }
        }
        writeCriteria(out, *sel);
    }
    if (const TchildPanel* panel = page.childPanel; panel && shown(panel)) {
        box(out, "attributes panel", *panel, panel->clientRect());
        // The close button is painted as a square at the right end of the caption. On a panel 300
        // wide with a caption of 20 the box is 280,0,300,20, so it has to be worked out from the
        // current width at each dump.
        box(out, "attributes close", *panel,
            {panel->width() - panel->capH, 0, panel->width(), panel->capH});
        // The panel can host other windows, so its content is cast first, and the table lines are
        // written when it really is a table.
        if (const auto* t = dynamic_cast<const TselTable*>(panel->fwin);
            t && t->table && shown(t->table)) {
            out << "attributes rows=" << t->table->rowCount() << "\n";
            std::string titles;
            // The titles are joined into one value with bars between them, so "Name" and "Code"
            // read "Name|Code". The order is that of the columns.
            for (const std::string& title : t->table->columnTitles())
                titles += (titles.empty() ? "" : "|") + title;
            out << "attributes columns=" << titles << "\n";
        }
    }
}

namespace {

// A form can hold a picker that is hidden, in which case the search goes on with the next form.
// The first shown picker in the screen's order of forms is returned, and null when there is none.
const Tpick* shownPicker() {
    auto& screen = plat::ui::application().screen();
    for (int f = 0; f < screen.formCount(); ++f) {
        const plat::ui::TCustomForm* form = screen.forms(f);
        if (!form || !form->visible())
            continue;
        if (const Tpick* p = findIn<Tpick>(form); p && shown(p))
            return p;
    }
    return nullptr;
}

// Compares the probe's text with the last one at each tick and calls the writer when it differs.
// This keeps the dump in step with the screen without a write at every tick, provided the probe's
// text covers all that should cause a new dump.
class Tticker : public plat::ui::TTimer {
public:
    // The owner goes to the timer base class, which ties the ticker to that component. The
    // callbacks are moved in, and anything they refer to has to live as long as the ticker does.
    Tticker(plat::ui::TComponent* owner, std::function<std::string()> p, std::function<void()> w)
        : TTimer(owner), probe(std::move(p)), write(std::move(w)) {
        setInterval(250);
        setOnTimer({this, &Tticker::doTick});
    }
    void doTick(plat::TObject*) {
        // Calling an empty std::function throws, so a ticker that lacks either callback does
        // nothing.
        if (!probe || !write)
            return;
        std::string now = probe();
        if (now == last)
            return;
        // The text is kept before the writer runs. If the writer throws, the same state is not
        // tried again at the next tick, and a tick that comes in during the write finds nothing
        // new.
        last = std::move(now);
        write();
    }

private:
    std::function<std::string()> probe;
    std::function<void()> write;
    // Starts empty, so the first text that isn't empty causes a write, while a probe that begins
    // with an empty text causes none.
    std::string last;
};

} // namespace

// No pointer is returned, as the ticker is left to its owner. A second call adds a second ticker
// beside the first and does not replace it.
void startTicker(plat::ui::TComponent* owner, std::function<std::string()> probe,
                 std::function<void()> write) {
    (void)new Tticker(owner, std::move(probe), std::move(write));
}

// The object editor is tested by its own flag and not through its parents. Its finish button is
// written without a further test, so it has to exist whenever the editor is visible.
void writeEditor(std::ostream& out, const TmapPage2& page) {
    const TgobEdit* ge = page.drawman ? page.drawman->ge : nullptr;
    if (!ge || !ge->visible())
        return;
    box(out, "editor", *ge, ge->clientRect());
    box(out, "editor finish", *ge->finishBut, ge->finishBut->clientRect());
    if (ge->side && ge->side->getSel())
        out << "editor open=" << ge->side->getSel()->code << "\n";
    // The open section is reported by code above, and here each section that isn't hidden gets the
    // box of its caption strip, the part that opens it.
    if (ge->side)
        for (const TsideItem* item : ge->side->a)
            if (!item->hidden)
                box(out, "editor section " + std::to_string(item->code), *item,
                    {0, 0, item->width(), item->capHt});
    // The caption editor is a frame with the memo inside it, so the place is taken from the frame
    // and the focus from the inner control, as in dataRows.
    if (ge->ce && ge->ce->memo->visible()) {
        box(out, "editor caption", *ge->ce->memo, ge->ce->memo->clientRect());
        if (ge->ce->memo->memo && ge->ce->memo->memo->focused())
            out << "editor caption focused=1\n";
    }
    if (ge->ae && ge->ae->dataEntry && shown(ge->ae))
        dataRows(out, "editor", *ge->ae->dataEntry);
    if (const TlistBox* list = ge->gse2 && ge->gse2->pp ? ge->gse2->pp->listBox : nullptr;
        list && shown(list)) {
        // Style numbers run from 1, so list row 0 is "editor style 1". The chosen number below is
        // shifted by one as well to match, which turns an index of -1 into 0.
        for (int32_t i = 0; i < list->items().count(); ++i)
            box(out, "editor style " + std::to_string(i + 1), *list, list->itemRect(i));
        out << "editor style chosen=" << list->itemIndex() + 1 << "\n";
    }
}

// Finds the application's visible modal dialogs and writes the controls of the kinds it knows. The
// kinds form an else chain, so a dialog is handled by the first type that fits; a class derived
// from another in the chain would have to be tested before its base.
void writeDataDialogs(std::ostream& out) {
    auto& screen = plat::ui::application().screen();
    for (int f = 0; f < screen.formCount(); ++f) {
        const auto* d = dynamic_cast<const TmodalControl*>(screen.forms(f));
        if (!d || !d->visible())
            continue;
        if (const auto* filter = dynamic_cast<const TfilterDlg*>(d)) {
            control(out, "dialog filter add", filter->addBut);
            for (std::size_t i = 0; i < filter->rows.size(); ++i) {
                const r_data::TfilterItem* row = filter->rows[i];
                // A row that is null passes a null control, which writes nothing, but the index
                // still moves on. The value of row 2 is thus "dialog filter value 2" whether or
                // not row 1 has a control.
                control(out, "dialog filter value " + std::to_string(i),
                        row ? row->control : nullptr);
            }
        } else if (const auto* added = dynamic_cast<const TnewCol*>(d)) {
            control(out, "dialog column name", added->nameEdit);
        } else if (const auto* named = dynamic_cast<const TnameCol*>(d)) {
            // Adding and renaming a column share the key "dialog column name", so a test types the
            // name in the same way in both dialogs.
            control(out, "dialog column name", named->nameEdit);
        } else if (const auto* field = dynamic_cast<const TnewField*>(d)) {
            control(out, "dialog field name", field->nameedit);
        } else if (const auto* memo = dynamic_cast<const TmemoEdit*>(d)) {
            control(out, "dialog memo", memo->memo);
        } else if (dynamic_cast<const TlegendImage*>(d)) {
            out << "dialog legend image=1\n";
        } else if (const auto* printer = dynamic_cast<const TprinterDialog*>(d)) {
            // The printer set-up: the queue and paper lists with their open rows, orientation.
            control(out, "printer queue", printer->printerBox);
            // The queue and the paper each have two calls, one for the closed box and one for its
            // rows while it is dropped down. The rows go by item id.
            openList(out, printer->printerBox, "printer queue list");
            control(out, "printer paper", printer->paperBox);
            openList(out, printer->paperBox, "printer paper list");
            control(out, "printer land", printer->landBox);
        } else {
            // Skips the OK line below as well, so "dialog ok" always belongs to one of the kinds
            // handled above.
            continue;
        }
        control(out, "dialog ok", d->okbut);
    }
}

// Walks the forms three times, once for each kind, so the lines come out grouped by kind and not
// in the order of the forms. The last line is written even when no form is found.
void writeMessages(std::ostream& out) {
    auto& screen = plat::ui::application().screen();
    for (int f = 0; f < screen.formCount(); ++f) {
        const auto* yo = dynamic_cast<const Tyo*>(screen.forms(f));
        if (!yo || !yo->visible())
            continue;
        // Without a label the line is still written with an empty text, so its presence alone
        // tells that a message is up.
        out << "message text=" << oneLine(yo->lab ? yo->lab->caption() : std::string()) << "\n";
        // The button is a rectangle on the message form, so the form itself is the control that
        // converts it.
        box(out, "message ok", *yo, yo->box1);
    }
    // The OK button of a shown dialog that hosts a page (the image size page among them), and
    // the colour picker's hexadecimal edit.
    for (int f = 0; f < screen.formCount(); ++f)
        if (const auto* d = dynamic_cast<const TQVdlg*>(screen.forms(f)); d && d->visible()) {
            // The host dialog owns the button and the page inside it owns the rest, so "dlg ok" is
            // written whatever page is hosted, and the picker's edit when the page is a colour
            // picker.
            if (d->okbut && shown(d->okbut))
                box(out, "dlg ok", *d->okbut, d->okbut->clientRect());
            if (const auto* pick = dynamic_cast<const TcolourPick*>(d->fwin))
                control(out, "colour pick hex", pick->hexEdit);
        }
    // A dataset download's progress window, its share and its Stop button.
    for (int f = 0; f < screen.formCount(); ++f)
        if (const auto* w = dynamic_cast<const TdownloadWindow*>(screen.forms(f));
            w && w->visible()) {
            box(out, "download window", *w, w->clientRect());
            // The share is read from the window's field and not from any text on it, so a test can
            // watch it rise without taking a caption apart.
            out << "download percent=" << w->percent << "\n";
            control(out, "download stop", w->stopBut);
        }
    out << "done badges=" << r_edit::doneCount() << "\n";
}

// Writes the file picker's parts, each tested by itself, as a picker may have some and lack
// others. With no shown picker nothing is written.
void writePicker(std::ostream& out) {
    if (const Tpick* p = shownPicker()) {
        if (p->dlg)
            out << "pick title=" << oneLine(p->dlg->caption()) << "\n";
        // Files go by caption, as in the file dialog, with another prefix, so a test can tell
        // which of the two is open.
        if (p->fileList && shown(p->fileList))
            for (int32_t i = 0; i < p->fileList->count(); ++i) {
                const TRect r = p->fileList->itemRect(i);
                if (!r.isEmpty())
                    box(out, "pick file " + p->fileList->item(i).caption, *p->fileList, r);
            }
        if (p->typeBox && shown(p->typeBox))
            for (int32_t i = 0; i < p->typeBox->count(); ++i) {
                const TRect r = p->typeBox->itemRect(i);
                // typeList runs alongside the rows of the type box, and the key is the number held
                // second in each pair. The bound test covers a row beyond the end of typeList,
                // which is then left out.
                if (!r.isEmpty() && static_cast<std::size_t>(i) < p->typeList.size())
                    box(out,
                        "pick type " +
                            std::to_string(p->typeList[static_cast<std::size_t>(i)].second),
                        *p->typeBox, r);
            }
        if (p->saveedit && shown(p->saveedit))
            box(out, "pick name", *p->saveedit, p->saveedit->clientRect());
        if (p->pp && shown(p->pp)) {
            box(out, "pick preview", *p->pp, p->pp->clientRect());
            out << "pick preview file=" << p->pp->fname << "\n";
            out << "pick preview drawn=" << p->pp->drawCount << "\n";
        }
        if (p->dlg && p->dlg->okbut && shown(p->dlg->okbut))
            box(out, "pick ok", *p->dlg->okbut, p->dlg->okbut->clientRect());
    }
}

// Looks inside each visible dialog for the page, which may lie several levels down. The class is
// named with its namespace because the page panels have a TimagePage of their own,
// r_Page::TimagePage, which is not the one wanted here.
void writeImageSize(std::ostream& out) {
    auto& screen = plat::ui::application().screen();
    for (int f = 0; f < screen.formCount(); ++f) {
        const auto* dlg = dynamic_cast<const TQVdlg*>(screen.forms(f));
        if (!dlg || !dlg->visible())
            continue;
        const auto* page = findIn<r_imageSave::TimagePage>(dlg);
        if (!page || !shown(page))
            continue;
        if (page->widedit)
            box(out, "image size width", *page->widedit, page->widedit->clientRect());
        // The size comes from the page's fields and not from the edit box, so it tells what the
        // page has taken over and not merely what has been typed.
        out << "image size=" << page->wid << "," << page->hei << "\n";
        if (dlg->okbut && shown(dlg->okbut))
            box(out, "image size ok", *dlg->okbut, dlg->okbut->clientRect());
    }
}

namespace {

// The Databases panel: its menu, the data page's cells and the export options.
void writeDataPanel(std::ostream& out, const TutilityPage& page) {
    const TdataPanel* panel = page.dataPanel;
    if (!panel || !shown(panel))
        return;
    // The panel is itself the side menu, so it is passed as one. The menu call writes places and
    // open drop-downs; the loop after it adds the state of the entries under the same keys, for
    // example "menu data.5 enabled=1".
    menu(out, "data", panel);
    for (const Tsidemenuitem* e : panel->a) {
        const std::string key = "menu data." + std::to_string(e->id);
        out << key << " enabled=" << (e->fenabled ? 1 : 0) << "\n";
        out << key << " bold=" << (e->bold ? 1 : 0) << "\n";
        out << key << " colour=" << e->fontColour << "\n";
    }
    // Written before the export options are looked at, since those may be missing or closed while
    // the table shows.
    if (const TdataPage* data = panel->dataPage; data && shown(data) && data->table)
        tableCells(out, "data", *data->table);
    const TdataExportOptions* o = panel->optPanel;
    if (!o || !shown(o))
        return;
    out << "data option mode=" << o->foption << "\n";
    // The short names stand for the boxes in the keys. An open list adds " list" and the item id,
    // so an entry with id 3 of the "key" box reads "data option key list 3".
    const std::pair<const char*, const TcomboBox*> combos[] = {
        {"link", o->intBox}, {"key", o->linkBox}, {"use", o->intFieldBox}};
    for (const auto& [name, combo] : combos) {
        const std::string key = std::string("data option ") + name;
        control(out, key, combo);
        if (combo && shown(combo)) {
            out << key << " chosen=" << combo->getselId() << "\n";
            openList(out, combo, key + " list");
        }
    }
    if (const TlistBox* fields = o->fieldBox; fields && shown(fields)) {
        listRows(out, "data option field", *fields);
        // Ticks are written for the whole list, the rows out of view included. The index is the
        // one listRows uses for the text, so name and tick of a field can be put together by it.
        for (int32_t i = 0; i < fields->count(); ++i)
            out << "data option field " << i << " ticked=" << (fields->selected(i) ? 1 : 0) << "\n";
    }
    control(out, "data option apply", o->applyBut);
}

// The Web Map Services group: its menu ("menu wms.<id>"), the open tools' controls and the
// image preview while it shows.
void writeWmsPanel(std::ostream& out, const TwmsPanel* w) {
    if (!w)
        return;
    // Whether the menu shows is left to menu. The tools below are tested by themselves and can be
    // written even while the menu is hidden.
    menu(out, "wms", w);
    if (const TwmsEdit* e = w->edit; e && shown(e)) {
        control(out, "wms address", e->urlEdit);
        control(out, "wms refresh", e->refreshBut);
        control(out, "wms save", e->saveBut);
        control(out, "wms save as", e->saveAsBut);
        listRows(out, "wms layer", *e->layerBox);
    }
    if (const TwmsTileCtrl* t = w->tileCtrl; t && shown(t)) {
        control(out, "wms export width", t->wedit);
        control(out, "wms export height", t->hedit);
        control(out, "wms export resolution", t->mpEdit);
        control(out, "wms export save", t->saveBut);
        // Both pixel counts come from the control's fields and are joined by an "x", as in
        // "800x600", so one line can be compared as a whole.
        out << "wms export pixels=" << t->px << "x" << t->py << "\n";
    }
    if (const TrestCtrl* r = w->rc; r && shown(r)) {
        control(out, "wmts new", r->newBut);
        control(out, "wmts name", r->nameEdit);
        control(out, "wmts url", r->urlEdit);
        box(out, "wmts close", *r, r->closeBox);
        // The service list also gives its box as "wmts services", as listRows adds the "s". The
        // level box gets two calls, one for itself and one for its open rows.
        listRows(out, "wmts service", *r->listBox);
        control(out, "wmts level", r->levelBox);
        openList(out, r->levelBox, "wmts level list");
    }
    if (const TwmtsImageCtrl* m = w->wmtsCtrl; m && shown(m)) {
        control(out, "wmts image width", m->widedit);
        control(out, "wmts image height", m->heiEdit);
        control(out, "wmts image save", m->okBut);
    }
    // The preview is asked for through a function and not through this panel, so it is found
    // without a pointer to it here. It is written while the panel exists, whichever tool opened
    // it.
    if (const TpreviewImage* p = r_wicPreview::shownPreview(); p && shown(p)) {
        box(out, "preview close", *p, p->closeBox);
        out << "preview file=" << p->filename() << "\n";
    }
}

// The Bitmaps group: its menu ("menu bitmap.<id>"), the calibration panel's edits and buttons,
// its control points on the preview ("bitmap point A" ...), the panel of the calibration
// against reference data with its working view and drag box, and the raster-to-vector panel's
// buttons, its count of results and the picture on its preview.
void writeBitmapPanel(std::ostream& out, const Tbitmappanel* b) {
    if (!b)
        return;
    menu(out, "bitmap", b);
    if (const TcalibPanel* c = b->calibPanel; c && shown(c)) {
        control(out, "bitmap x", c->xedit);
        control(out, "bitmap y", c->yedit);
        control(out, "bitmap distance", c->distEdit);
        control(out, "bitmap finish", c->finishBut);
        control(out, "bitmap cancel", c->cancelBut);
        out << "bitmap stage=" << c->stage << "\n";
        if (b->vp && shown(b->vp) && b->io) {
            int32_t l = 0, t = 0, r = 0, bottom = 0;
            // The left top corner takes x1 with y2 and the right bottom x2 with y1, because y
            // grows upwards in the data and downwards on the screen. Swapping the two y values
            // would give a rectangle upside down, with a negative height.
            b->vp->view->screenXY(b->io->x1, b->io->y2, l, t);
            b->vp->view->screenXY(b->io->x2, b->io->y1, r, bottom);
            box(out, "bitmap picture", *b->vp, {l, t, r, bottom});
            // Two points are written unless the four-point method is chosen, so points C and D
            // have no line in the other methods.
            const int32_t count = c->option == TcalibPanel::kFourPoints ? 4 : 2;
            for (int32_t i = 0; i < count; ++i) {
                const TcontrolPt& p = c->cp[i];
                // The letter is the index added to 'A', so 2 gives "bitmap point C"; the sum is an
                // int and has to be cast back to be appended as a letter. The place is a box of
                // one pixel, so its left top corner is the point itself.
                box(out, std::string("bitmap point ") + static_cast<char>('A' + i), *b->vp,
                    {p.screenxi, p.screenyi, p.screenxi + 1, p.screenyi + 1});
            }
        }
    }
    if (const TcalibControl* d = b->DragPanel; d && shown(d)) {
        control(out, "bitmap reference", d->vecBut);
        control(out, "bitmap image", d->bmBut);
        control(out, "bitmap save", d->saveBut);
        box(out, "bitmap close", *d, d->closeBox);
        // The save button opens a menu and an entry of it may bring up the file dialog, so both
        // are looked for while this panel shows.
        fileMenu(out, "bitmap save menu", d->saveBut);
        fileDialog(out);
        // The drag box and the view are both measured on the working panel, so their places can be
        // compared directly. Neither is written before a picture is present.
        if (const TdragCalibrate* g = d->dg; g && g->wic) {
            box(out, "bitmap drag", *g->panel, g->dragBox);
            box(out, "bitmap view", *g->panel, g->panel->clientRect());
        }
    }
    if (const Tr2vOptions* r = b->r2vOptions; r && shown(r)) {
        control(out, "bitmap execute", r->executeBut);
        control(out, "bitmap r2v save", r->saveBut);
        control(out, "bitmap r2v clear", r->clearBut);
        control(out, "bitmap r2v lines", r->linesBut);
        // Counts the points of all parts of all results: an object with parts of 5 and 3 points
        // adds 8. The sum has 64 bits as a traced picture may yield very many. The test of g in
        // the loop condition lets a missing result array count as none.
        int64_t vertices = 0;
        for (int32_t i = 0; r->g && i < r->g->count(); ++i)
            if (const Tgob* ob = r->g->getItem(i))
                for (const Txyvalues& part : ob->xy)
                    vertices += static_cast<int64_t>(part.size());
        out << "bitmap r2v results=" << (r->g ? r->g->count() : 0) << "\n";
        out << "bitmap r2v vertices=" << vertices << "\n";
        if (b->vpL && shown(b->vpL) && b->io) {
            // Worked out as for the calibration picture, but on the other preview. The rectangle
            // may reach beyond the view when the picture is zoomed in.
            int32_t l = 0, t = 0, right = 0, bottom = 0;
            b->vpL->view->screenXY(b->io->x1, b->io->y2, l, t);
            b->vpL->view->screenXY(b->io->x2, b->io->y1, right, bottom);
            box(out, "bitmap r2v picture", *b->vpL, {l, t, right, bottom});
        }
    }
}

// The 3D terrain group: its menu ("menu terrain.<id>", the GB choices as "quick <id>"), the
// options' edits and buttons, the rendering options' update and save buttons, the extract box on
// the box preview and whether a rendering is current.
void writeTerrainPanel(std::ostream& out, const r_utility::TterPanel* t) {
    if (!t)
        return;
    menu(out, "terrain", t);
    // The caption tells which pop-out is open, as the same panel pointer serves for whatever is
    // shown in it.
    if (t->popOut && shown(t->popOut))
        out << "terrain popout caption=" << t->popOut->caption << "\n";
    if (const r_utility::TterOptions* o = t->options; o && shown(o)) {
        control(out, "terrain spacing", o->spaceEdit);
        control(out, "terrain pixel", o->pixelEdit);
        control(out, "terrain save", o->saveBut);
        // The slope options are a part inside the terrain options and may be absent. Their buttons
        // are passed without a visibility test, as control makes it.
        if (o->slopeOpt) {
            control(out, "terrain update", o->slopeOpt->updateBut);
            control(out, "terrain slope save", o->slopeOpt->saveBut);
        }
    }
    if (t->vpb && shown(t->vpb)) {
        // screenXY returns its results through the last two arguments, one corner at a time. The
        // extent has named sides, so left goes with top and right with bottom, and no swap of y is
        // needed.
        int32_t l = 0, top = 0, r = 0, b = 0;
        t->vpb->view->screenXY(t->vpb->extent.left, t->vpb->extent.top, l, top);
        t->vpb->view->screenXY(t->vpb->extent.right, t->vpb->extent.bottom, r, b);
        box(out, "terrain box", *t->vpb, {l, top, r, b});
    }
    if (t->vp && shown(t->vp))
        box(out, "terrain preview", *t->vp, t->vp->clientRect());
    // This line and the width after it are written whether the panel shows or not, so a test can
    // wait for a rendering after changing to another group. Without a bitmap the width is 0.
    out << "terrain rendered=" << (t->previewValid ? 1 : 0) << "\n";
    out << "terrain picture width=" << (t->previewBm ? t->previewBm->width() : 0) << "\n";
    if (t->options)
        out << "terrain spacing=" << t->options->spacing << "\n";
}

} // namespace

// Writes the side bar, then each group by its panel. A group's menu is made when the group first
// opens, so a null panel is the normal state before that, and each part has to accept it.
void writeUtilities(std::ostream& out, const TutilityPage* page) {
    if (!page || !shown(page) || !page->fbar)
        return;
    for (const TsideItem* item : page->fbar->a)
        if (item && shown(item))
            box(out, "utility side " + std::to_string(item->code), *item,
                {0, 0, item->width(), item->capHt});
    writeDataPanel(out, *page);
    writeWmsPanel(out, page->wmsPanel);
    writeBitmapPanel(out, page->bitmappanel);
    writeTerrainPanel(out, page->terPanel);
    // The Vector group ("menu vector.<id>") with its import's save button, and the group of
    // earlier versions' files ("menu legacy.<id>").
    if (const Tvecpanel* v = page->vecpanel) {
        menu(out, "vector", v);
        // Three panels of this group can lead to the file dialog. The flag gathers them so that
        // the dialog is written once, even if more than one of them shows.
        bool files = false;
        if (v->savepanel && shown(v->savepanel)) {
            control(out, "vector save", v->savepanel->saveBut);
            files = true;
        }
        // The parameter panel belongs to the running utility and its type varies with it, so it is
        // asked for through util and cast. No utility gives null, and so does one with a panel of
        // another type.
        if (const auto* param =
                v->util ? dynamic_cast<const TvecParam*>(v->util->paramPanel()) : nullptr;
            param && shown(param)) {
            control(out, "vector param second", param->secondBut);
            if (param->quickBut) {
                control(out, "vector param quick", param->quickBut);
                // The drop-down of this button gets its own prefix, so its entries read "param
                // quick <id>" and are not mixed up with those of the side menu.
                quick(out, param->quickBut->qm, 0, "param quick");
            }
            files = true;
        }
        if (v->exportPanel && shown(v->exportPanel)) {
            control(out, "vector export save", v->exportPanel->saveBut);
            files = true;
        }
        if (files)
            fileDialog(out);
        if (v->popOut && shown(v->popOut))
            out << "vector popout caption=" << v->popOut->caption << "\n";
        // The preview's view and where the box of the objects it draws lies on the screen.
        if (const TviewPanel* pv = v->preview ? v->preview->viewPanel() : nullptr;
            pv && shown(pv)) {
            box(out, "vector preview", *pv, pv->clientRect());
            // The bounds of the drawn objects are turned into view pixels in the same way as the
            // bitmap picture, y2 for the top and y1 for the bottom. A test can compare the result
            // with the preview's box to see whether the objects fill the view.
            if (const TgobArray* shownG = page->vecpanel->previewObjects()) {
                int32_t l = 0, t = 0, r = 0, b = 0;
                pv->view->screenXY(shownG->x1, shownG->y2, l, t);
                pv->view->screenXY(shownG->x2, shownG->y1, r, b);
                box(out, "vector objects", *pv, {l, t, r, b});
                out << "vector objects count=" << shownG->count() << "\n";
            }
        }
    }
    // The pointer may be null, as menu tests it. The coordinates group comes last because its
    // early return would otherwise cut off the groups after it.
    menu(out, "legacy", page->legacyPanel);
    const TLLpanel* ll = page->LLpanel;
    if (!ll)
        return;
    menu(out, "ll", ll);
    if (ll->popOut && shown(ll->popOut))
        out << "ll popout caption=" << ll->popOut->caption << "\n";
    // The options are tested for null alone, as control drops each part that is hidden.
    if (const TLLoptions* o = ll->options) {
        control(out, "ll land", o->landBox);
        control(out, "ll sea", o->seabox);
        control(out, "ll grid", o->gridBox);
        control(out, "ll long", o->longEdit);
        control(out, "ll lat", o->latEdit);
        control(out, "ll refresh", o->refreshBut);
        control(out, "ll save", o->saveBut);
    }
    if (const TprojOptions2* p = ll->projOptions)
        control(out, "ll convert save", p->saveBut);
    if (const TcoordPanel* c = ll->coordOptions; c && shown(c)) {
        // The degree boxes are parts inside the latitude and longitude edits, so they are reached
        // through them, and typing goes straight into the inner box.
        control(out, "ll latitude", c->latEdit->degEdit);
        control(out, "ll longitude", c->longEdit->degEdit);
        control(out, "ll west", c->longEdit->minusBox);
        control(out, "ll x", c->xedit);
        control(out, "ll y", c->yEdit);
        out << "ll x text=" << c->xedit->gettext() << "\n";
        out << "ll y text=" << c->yEdit->gettext() << "\n";
        // The degrees the easting and northing were last worked out from.
        out << "ll converted from=" << c->lat << " " << c->lon << "\n";
        control(out, "ll copy latlong", c->copyLLBut);
        control(out, "ll copy xy", c->copyXYbut);
    }
}

namespace {

// The controls of the image, rich text, north point and scale bar pages that show, and what the
// bound box holds.
void writeFinishingPages(std::ostream& out, const TtemplatePanel& sp) {
    if (const TpanelPage* pp = sp.panelPage; pp && shown(pp)) {
        control(out, "panel left", pp->leftedit);
        control(out, "panel top", pp->topedit);
        control(out, "panel width", pp->widedit);
    }
    // This is the page that places an image in a box, again named with its namespace to tell it
    // from the image size page.
    if (const auto* ip = dynamic_cast<const r_Page::TimagePage*>(sp.imagePage); ip && shown(ip)) {
        control(out, "image file", ip->openBut);
        fileMenu(out, "image file menu", ip->openBut);
        fileDialog(out);
        // What the box holds is read from fp and stands beside the controls' own lines, so a test
        // can tell a choice that reached the box from one that is merely shown on the page.
        if (ip->fp)
            out << "image stored=" << ip->fp->filename << "\n";
    }
    if (const auto* rp = dynamic_cast<const TrtfPage*>(sp.rtfPage); rp && shown(rp) && rp->rte) {
        control(out, "rtf bold", rp->rte->boldbox);
        control(out, "rtf text", rp->rte->rtfedit);
        // The page may still be filling its editor, during which the text isn't final. A test can
        // wait for 0 before it types or compares.
        out << "rtf loading=" << (rp->loading() ? 1 : 0) << "\n";
        if (rp->fp && rp->fp->rtfData)
            out << "rtf stored=" << oneLine(rp->fp->rtfData->data) << "\n";
    }
    if (const auto* np = dynamic_cast<const TnorthPage*>(sp.northPage); np && shown(np)) {
        // The list shows the styles on offer and fp gives the one stored, as a number. Each is
        // tested alone, so the list is written even before a box is bound.
        if (np->northBox)
            listRows(out, "north style", *np->northBox);
        if (np->fp && np->fp->northData)
            out << "north stored style=" << np->fp->northData->option << "\n";
    }
    if (const auto* sc = dynamic_cast<const TscalePage*>(sp.scalePage); sc && shown(sc)) {
        if (sc->scaleBox)
            listRows(out, "scale style", *sc->scaleBox);
        control(out, "scale step", sc->stepBox);
        openList(out, sc->stepBox, "scale step list");
        // The step is read from the stored data and not from the box, which is written by the two
        // calls above. Without a bound box, or one without scale data, both stored lines are left
        // out.
        if (const TscaleData* d = sc->fp ? sc->fp->scaledata.get() : nullptr) {
            out << "scale stored style=" << d->option << "\n";
            out << "scale stored step=" << d->step << "\n";
        }
    }
}

} // namespace

// The side panel's property tabs by id, and the controls of the map box's pages that show.
void writeBoxPages(std::ostream& out, const TtemplatePanel& sp) {
    if (!sp.tabs || !shown(sp.tabs))
        return;
    // A disabled tab gets no line at all here, where tabRow would write it with "enabled=0". A
    // test therefore sees just the tabs it can use for the kind of box that is bound.
    for (const auto& t : sp.tabs->list)
        if (t && t->enabled && !t->tabbox.isEmpty())
            box(out, "page tab " + std::to_string(t->id), *sp.tabs, t->tabbox);
    // The page of the chosen tab, once it shows.
    if (const Ttab* chosen = sp.tabs->selected();
        chosen && chosen->enabled && chosen->fpage && shown(chosen->fpage)) {
        box(out, "page tab page " + std::to_string(chosen->id), *chosen->fpage,
            chosen->fpage->clientRect());
        out << "page tab chosen=" << chosen->id << "\n";
    }
    if (const auto* mp = dynamic_cast<const TmapPage*>(sp.mapPage); mp && shown(mp)) {
        control(out, "map specify scale", mp->scaleSpecifyBox);
        control(out, "map scale", mp->scaleEdit);
        control(out, "map refresh", mp->previewBut);
        // The scale is taken from the box's map data. It can differ from the text in the edit
        // above until the page has passed the text on.
        if (mp->fp && mp->fp->mapData)
            out << "map box scale=" << mp->fp->mapData->scale << "\n";
    }
    if (const auto* cp = dynamic_cast<const TcollarPage*>(sp.collarPage); cp && shown(cp)) {
        control(out, "collar type", cp->typeBox);
        if (cp->fp && cp->fp->mapData)
            out << "collar type chosen=" << cp->fp->mapData->collarType << "\n";
    }
    if (const auto* gp = dynamic_cast<const TgridPage*>(sp.gridPage); gp && shown(gp)) {
        control(out, "grid show", gp->withBox);
        control(out, "grid auto", gp->autoBox);
        if (gp->fp && gp->fp->mapData)
            out << "grid step=" << gp->fp->mapData->gridStep << "\n";
    }
    if (const auto* ep = dynamic_cast<const TedgePage*>(sp.edgePage); ep && shown(ep)) {
        // One edit stands for the row of edge texts here: number 5 is paired with the stored
        // brtext, so a change typed in the edit can be followed to the data.
        control(out, "edge text 5", ep->edit[5]);
        if (ep->fp && ep->fp->mapData)
            out << "edge stored 5=" << ep->fp->mapData->brtext << "\n";
    }
    writeFinishingPages(out, sp);
}

// The Page tab's print panel: the printer button, the orientation, copies and resolution with
// their open lists, and in poster mode the sheets ("print sheet <i>" with "selected=") and the
// select buttons.
void writePrintPanel(std::ostream& out, const TprintPanel& pp) {
    if (!shown(&pp))
        return;
    control(out, "print printer", pp.editBut);
    control(out, "print land", pp.landBox);
    if (pp.landBox)
        out << "print land checked=" << (pp.landBox->fchecked ? 1 : 0) << "\n";
    control(out, "print copies", pp.copiesBox);
    openList(out, pp.copiesBox, "print copies list");
    // The number comes from the panel and not from the box, so it is written whether the box shows
    // or not.
    out << "print copies chosen=" << pp.copies << "\n";
    control(out, "print dpi", pp.dpiBox);
    openList(out, pp.dpiBox, "print dpi list");
    out << "print dpi chosen=" << pp.dpi << "\n";
    out << "print poster=" << (pp.fposterMode ? 1 : 0) << "\n";
    if (const TposterPanel* poster = pp.posterPanel; poster && shown(poster)) {
        control(out, "print all", pp.allBut);
        control(out, "print none", pp.noneBut);
        // The number of sheets comes from the layout in pd, while the loop below goes by the boxes
        // drawn on the panel.
        out << "print sheets=" << poster->pd.fcount << "\n";
        int32_t selected = 0;
        for (std::size_t i = 0; i < poster->boxes.size(); ++i) {
            box(out, "print sheet " + std::to_string(i), *poster, poster->boxes[i]);
            // The drawn boxes and the layout's boxes are matched by index. A drawn box beyond the
            // layout's end gets its place but isn't counted as selected.
            if (i < poster->pd.boxes.size() && poster->pd.boxes[i].selected)
                ++selected;
        }
        out << "print selected=" << selected << "\n";
    }
}

// Writes the side bar, the menus, the print panel, the box pages and last the boxes on the page.
// Without a template panel it stops after the side bar, since the rest is reached through or
// beside it.
void writePage(std::ostream& out, const TpagePage* page) {
    if (!page || !shown(page) || !page->fbar)
        return;
    for (const TsideItem* item : page->fbar->a)
        if (item && shown(item))
            box(out, "page side " + std::to_string(item->code), *item,
                {0, 0, item->width(), item->capHt});
    const TtemplatePanel* sp = page->templatePanel;
    if (!sp)
        return;
    // The sections "page" and "page save" keep the two menus apart, so the same id gives "menu
    // page.2" in one and "menu page save.2" in the other.
    menu(out, "page", sp->sidemenu);
    if (page->savePanel)
        menu(out, "page save", page->savePanel->sidemenu);
    if (const TprintPanel* pp = page->printPanel) {
        control(out, "page print", pp->printBut);
        writePrintPanel(out, *pp);
    }
    control(out, "page paper", sp->paperBox);
    openList(out, sp->paperBox, "page paper list");
    control(out, "page snap", sp->snapBox);
    openList(out, sp->snapBox, "page snap list");
    writeBoxPages(out, *sp);
    // The raw pointer is for this call alone; the template page keeps the view.
    TtemplateView* tv = page->templatePage ? page->templatePage->tv.get() : nullptr;
    // The scale is needed to place boxes on the screen. Writing the test as "not greater than 0"
    // also turns away NaN, which a test for "less than or equal to 0" would let through.
    if (!tv || !shown(tv) || !tv->f || !tv->f->root || !(tv->view->fscale > 0))
        return;
    out << "page snapgrid=" << tv->f->snapGrid << "\n";
    int32_t n = 0;
    for (Tpageitem* b : tv->f->root->subtree()) {
        const TRect r = b->screenBox(*tv->view);
        // The first box of the subtree is written as type 0 whatever its own type says, so a test
        // can pick out the page itself. The numbers follow the order of the subtree and change
        // when boxes are added or removed.
        box(out, "page box " + std::to_string(n) + " type " + std::to_string(n == 0 ? 0 : b->ftype),
            *tv, r);
        // The vertical place is turned round, from the box's own measure to one counted down from
        // the root's height: with a root 297 high, a y of 250 is written as 47. Width and height
        // stay as they are.
        out << "page box " << n << " mm=" << b->getx() << "," << tv->f->root->fheight - b->gety()
            << "," << b->fwidth << "," << b->fheight << "\n";
        ++n;
    }
}

void writeHelp(std::ostream& out, const ThelpPage2* page) {
    if (!page || !shown(page))
        return;
    menu(out, "system", page->systempanel);
    const TsystemPage* sp = page->systempage;
    // Written on every dump of the shown tab, with 0 when the system page is missing or hidden, so
    // a test can tell that no option is open without having to look for a missing key.
    out << "system option=" << (sp && shown(sp) ? sp->foption : 0) << "\n";
    const TukHelpPanel* uk = sp ? sp->ukHelp : nullptr;
    // The panel is reached through the system page, so it needs both to exist; its visibility test
    // then covers a hidden system page if that is its parent.
    if (!uk || !shown(uk))
        return;
    box(out, "uk help", *uk, uk->clientRect());
    control(out, "uk help terrain", uk->terrainLink);
    control(out, "uk help zoom", uk->zoomLink);
}

} // namespace qv::r_testLayout
