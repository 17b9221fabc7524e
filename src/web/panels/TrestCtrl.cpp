/*
 * Lets the user edit a list of named tile services, each with a URL and a highest zoom level. A
 * service is one list row of the form "name=url|level", with its name repeated at the same index
 * in `names`; the two must change together. The controls report to doClick, which passes the event
 * to the matching step, and `filling_` silences it while code fills the controls. Edits only set
 * `changed`; the destructor then writes the services file.
 */
#include "web/panels/TrestCtrl.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/r_edit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "web/panels/webPanels_p.h"
#include "web/r_wmts.h"

#include <algorithm>
#include <bitset>
#include <exception>
#include <memory>

namespace qv {

namespace {

using webPanels::gp;

// A TColor keeps blue in its high byte and red in its low byte.
constexpr TColor kBlue = 0xFF0000;
constexpr int32_t kLowestLevel = 8;
constexpr int32_t kHighestLevel = 20;

// The one file type that both the import and the export button accept.
std::bitset<256> serviceFiles() {
    std::bitset<256> t;
    t.set(TrestCtrl::kServiceFile);
    return t;
}

} // namespace

TrestCtrl::TrestCtrl(plat::ui::TComponent* aowner) : TwebToolPanel(aowner) {
    (void)r_wmts::writeDefaults(true);
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox->onDrawItem = {this, &TrestCtrl::doDrawItem};
    listBox->onClick = {this, &TrestCtrl::doClick};
    auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TrestCtrl::doClick};
        return e;
    };
    nameEdit = edit();
    urlEdit = edit();
    levelBox = new TcomboBox(this);
    levelBox->setParent(this);
    levelBox->onClick = {this, &TrestCtrl::doClick};
    auto button = [this](const char* caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("utility", caption));
        b->onClick = {this, &TrestCtrl::doClick};
        return b;
    };
    newBut = button("New service");
    delBut = button("Delete service");
    importBut = new TopenFileButton(this, serviceFiles(), kServiceFile, "wmts");
    importBut->setParent(this);
    importBut->setCaption(word("utility", "Import services"));
    importBut->onResult = {this, &TrestCtrl::doClick};
    exportBut = new TsaveFileButton(this, serviceFiles(), kServiceFile, "wmts");
    exportBut->setParent(this);
    exportBut->setCaption(word("utility", "Export services"));
    exportBut->onResult = {this, &TrestCtrl::doClick};
    // Nothing is selected yet, so there is no row to edit. The sizing below comes last because
    // doResize places all the controls and fills the list.
    enableEditing(false);
    setBounds(left(), top(), gp(700), gp(400));
    doResize();
}

TrestCtrl::~TrestCtrl() {
    markDestroying();
    // An exception that left a destructor would end the program, so a failed save is logged
    // instead. The rows are still in the list box here, which is where saveAs reads them from.
    try {
        if (changed) {
            const std::string file = r_wmts::servicesFile();
            if (!file.empty() && !saveAs(file))
                r_base::yo(word("utility", "The tile services could not be saved") + ": " + file);
        }
    } catch (const std::exception& e) {
        log(std::string("tile services not saved: ") + e.what());
    }
}

TrestCtrl::Tentry TrestCtrl::split(const std::string& row) {
    Tentry e;
    const std::size_t eq = row.find('=');
    e.name = row.substr(0, eq);
    if (eq == std::string::npos)
        return e;
    const std::string rest = row.substr(eq + 1);
    const std::size_t bar = rest.find('|');
    e.url = rest.substr(0, bar);
    // The URL ends at the first "|" but the level begins after the last one, so text between two
    // bars belongs to neither.
    if (bar != std::string::npos)
        e.level = rest.substr(rest.rfind('|') + 1);
    return e;
}

std::string TrestCtrl::join(const Tentry& e) {
    return e.name + "=" + e.url + "|" + e.level;
}

int32_t TrestCtrl::count() const {
    return listBox->count();
}

// The index must be within the rows; callers check it first.
TrestCtrl::Tentry TrestCtrl::entry(int32_t index) const {
    // The names are kept beside the rows: a name read from a file may hold "=" itself.
    const std::string row = listBox->items()[index];
    if (index < static_cast<int32_t>(names.size())) {
        const std::string& listed = names[static_cast<std::size_t>(index)];
        if (row.starts_with(listed + "=")) {
            Tentry e = split("=" + row.substr(listed.size() + 1));
            e.name = listed;
            return e;
        }
    }
    return split(row);
}

// `except` is the row being edited, so that a service does not clash with itself when only the
// letter case of its name changes; -1 compares with every name.
bool TrestCtrl::nameTaken(const std::string& text, int32_t except) const {
    const std::string up = plat::asciiUpper(text);
    for (int32_t i = 0; i < static_cast<int32_t>(names.size()); ++i)
        if (i != except && plat::asciiUpper(names[static_cast<std::size_t>(i)]) == up)
            return true;
    return false;
}

std::string TrestCtrl::uniqueName(const std::string& text) const {
    if (!nameTaken(text, -1))
        return text;
    // Tries "Topo (1)", "Topo (2)" and so on. The names are finite in number, so a free one turns
    // up.
    for (int32_t n = 1;; ++n) {
        const std::string s = text + " (" + std::to_string(n) + ")";
        if (!nameTaken(s, -1))
            return s;
    }
}

// Appends to the rows already there, which is what an import needs. `changed` is left to the
// caller: reading the program's own file is no edit, importing another one is.
void TrestCtrl::load(const std::string& file) {
    const TQVini ini(file, true);
    listBox->items().beginUpdate();
    for (const TQVini::Tsection& s : ini.sections()) {
        Tentry e;
        e.name = uniqueName(s.name);
        // Values are read under the section's own name, since e.name may have gained a number to
        // make it unique.
        e.url = ini.readString(s.name, "url", "");
        e.level = ini.readString(s.name, "level", "19");
        // Pushed once per added row, which keeps index i of `names` and of the list box on the
        // same service.
        names.push_back(e.name);
        listBox->add(join(e), 0);
    }
    listBox->items().endUpdate();
}

bool TrestCtrl::saveAs(const std::string& file) {
    std::unique_ptr<TQVini> ini = TQVini::createEmpty();
    for (int32_t i = 0; i < count(); ++i) {
        const Tentry e = entry(i);
        // Services with the same name would share one section here, which is why names are kept
        // unique while loading and editing.
        TStringList* lines = ini->getOrCreateSection(e.name);
        lines->add("url=" + e.url);
        lines->add("level=" + e.level);
    }
    const bool saved = ini->saveAs(file);
    ini->changed = false;
    // An export to another file leaves `changed` set, so the services file itself still gets
    // written when the panel closes.
    if (saved && file == r_wmts::servicesFile())
        changed = false;
    return saved;
}

// The level box is not switched; without a selected row its changes end at the index test in
// editEntry.
void TrestCtrl::enableEditing(bool on) {
    nameEdit->setenabled(on);
    urlEdit->setenabled(on);
    delBut->setEnabled(on);
}

void TrestCtrl::selectEntry() {
    const int32_t i = listBox->itemIndex();
    if (i < 0 || i >= count())
        return;
    const Tentry e = entry(i);
    // Setting the name can raise onChange while the URL box still shows the previous service.
    // Unmuted, editEntry would then store that URL under the new name.
    filling_ = true;
    nameEdit->settext(e.name);
    urlEdit->settext(e.url);
    int32_t level = 0;
    if (Tos::StrToInt(e.level, level))
        levelBox->setselid(level);
    filling_ = false;
    enableEditing(true);
    // Clears the mark that a refused name may have left from the row selected before.
    nameEdit->setvalid(true);
    invalidate();
}

void TrestCtrl::editEntry() {
    const int32_t i = listBox->itemIndex();
    if (i < 0 || i >= count())
        return;
    const std::string typed = nameEdit->gettext();
    // A name that another service has, that is empty, or that holds "=" (where a row's name
    // ends) would lose a service when the list is written: refused until it is usable.
    if (typed.empty() || typed.find('=') != std::string::npos || nameTaken(typed, i)) {
        // The row, `names` and `changed` stay as they were. A URL or level altered meanwhile is
        // stored with the first change made once the name is usable, because every edit rewrites
        // the whole row from the three controls.
        nameEdit->setvalid(false);
        return;
    }
    Tentry e;
    e.name = typed;
    e.url = urlEdit->gettext();
    e.level = levelBox->gettext();
    // Both copies of the name change here; entry relies on the row beginning with the listed one.
    names[static_cast<std::size_t>(i)] = typed;
    listBox->items().setString(i, join(e));
    nameEdit->setvalid(true);
    changed = true;
    listBox->invalidate();
}

// One handler serves all the controls and tells them apart by the sender. Exceptions are logged
// and shown here, so they do not travel on into the code that raised the event.
void TrestCtrl::doClick(plat::TObject* sender) {
    if (filling_)
        return;
    try {
        if (sender == importBut) {
            // An empty file name means there is nothing to import.
            if (!importBut->fname.empty()) {
                load(importBut->fname);
                // Marks the imported services for saving, so they join the user's own file when
                // the panel is destroyed.
                changed = true;
            }
        } else if (sender == exportBut) {
            if (!exportBut->fname.empty()) {
                if (saveAs(exportBut->fname))
                    r_edit::done();
                else
                    r_base::yo(word("utility", "The file could not be written") + ": " +
                               exportBut->fname);
            }
        } else if (sender == listBox) {
            selectEntry();
        } else if (sender == nameEdit || sender == urlEdit || sender == levelBox) {
            editEntry();
        } else if (sender == newBut) {
            const std::string fresh = uniqueName("unnamed");
            names.push_back(fresh);
            // The new row has an empty URL and level 19. It is added at the end, so count() - 1
            // selects it, and selectEntry then fills the edit boxes from it.
            listBox->add(fresh + "=|19", 0);
            listBox->setItemIndex(count() - 1);
            changed = true;
            selectEntry();
        } else if (sender == delBut) {
            const int32_t i = listBox->itemIndex();
            if (i >= 0 && i < count()) {
                listBox->items().remove(i);
                // Takes the same index out of `names`; otherwise each later row would be paired
                // with its predecessor's name.
                names.erase(names.begin() + i);
                changed = true;
            }
            // Muted so that emptying the boxes is not taken for the user's typing. This part runs
            // even when no row was selected.
            filling_ = true;
            listBox->setItemIndex(-1);
            nameEdit->settext("");
            urlEdit->settext("");
            filling_ = false;
            enableEditing(false);
            invalidate();
        }
    } catch (const std::exception& e) {
        log(std::string("tile services: ") + e.what());
        r_base::yo(e.what());
    }
}

void TrestCtrl::resize() {
    TwebToolPanel::resize();
    doResize();
}

void TrestCtrl::doResize() {
    // A resize that arrives before the list box exists has nothing to lay out.
    if (!listBox)
        return;
    const int32_t w = width();
    const int32_t h = height();
    newBut->setBounds(gp(8), gp(38), newBut->width(), gp(20));
    delBut->setBounds(newBut->left() + newBut->width() + gp(4), gp(38), delBut->width(), gp(20));
    nameEdit->setBounds(gp(8), gp(78), gp(xdivide), gp(20));
    // The URL box takes the width left over: at a width of 700 and no scaling it runs from 266 to
    // 618, 8 short of the level box at 626. The minimum of 20 keeps the width positive in a narrow
    // panel.
    urlEdit->setBounds(gp(266), gp(78), std::max(w - gp(348), gp(20)), gp(20));
    levelBox->setBounds(w - gp(74), gp(78), gp(70), gp(20));
    listBox->setBounds(gp(8), gp(118), std::max(w - gp(16), 0), std::max(h - gp(126), 0));
    // The export button is placed first, because the import button is measured from its left edge.
    exportBut->setBounds(w - gp(4) - exportBut->width(), gp(22), exportBut->width(), gp(20));
    importBut->setBounds(exportBut->left() - gp(4) - importBut->width(), gp(22), importBut->width(),
                         gp(20));
    closeBox = {w - gp(18), gp(2), w - gp(2), gp(18)};
    if (count() == 0) {
        // The names start empty along with the rows, so that load pairs them from index 0.
        names.clear();
        const std::string file = r_wmts::servicesFile();
        if (!file.empty())
            load(file);
    }
    // Filled once, with levels 8 to 20. Each item's id is the level itself, which lets selectEntry
    // pass the stored number straight to setselid. Muted, since choosing 19 here is not an edit.
    if (levelBox->count() == 0) {
        filling_ = true;
        for (int32_t l = kLowestLevel; l <= kHighestLevel; ++l)
            levelBox->add(std::to_string(l), l);
        levelBox->setselid(19);
        filling_ = false;
    }
    enableEditing(listBox->itemIndex() >= 0);
}

void TrestCtrl::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                           plat::ui::TOwnerDrawState state) {
    // entry does not check its index, so the check is made here.
    if (index < 0 || index >= count())
        return;
    plat::gfx::Canvas& c = listBox->canvas();
    const bool selected = (state & plat::ui::odSelected) != 0;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(selected ? 0x800000 : 0xFFFFFF);
    c.fillRect(rect);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const Tentry e = entry(index);
    c.font().setColor(selected ? 0xFFFFFF : 0);
    // Measured on a fixed text with a capital and a descender, so that all rows sit at the same
    // height whatever they contain.
    const int32_t ty = rect.top + (rect.height() - c.textHeight("Xg")) / 2;
    c.textOut(rect.left + gp(4), ty, e.name);
    // Uses the same `xdivide` as the width of the name box, so the URL column moves with it.
    c.textOut(rect.left + gp(xdivide + 8), ty, e.url);
    const std::string level = "Max zoom: " + e.level;
    c.font().setColor(selected ? 0xFFFFFF : kBlue);
    // Aligned to the right edge and drawn after the URL, so it stays on top where a long URL
    // reaches this far.
    c.textOut(rect.right - gp(4) - c.textWidth(level), ty, level);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

void TrestCtrl::paint() {
    TwebToolPanel::paint();
    paintTitle("Web Map Tile Services (RESTful XYZ protocol)");
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    // The labels take their places from the controls, so they follow whatever doResize decides.
    // The level label has two lines and therefore starts 32 above its box instead of 16.
    c.textOut(nameEdit->left(), nameEdit->top() - gp(16), word("utility", "Name"));
    c.textOut(urlEdit->left(), urlEdit->top() - gp(16), "URL");
    c.textOut(levelBox->left(), levelBox->top() - gp(32), "Maximum");
    c.textOut(levelBox->left(), levelBox->top() - gp(16), "zoom level");
    c.textOut(listBox->left(), listBox->top() - gp(16), "Your Web Map Tile Service sites");
    webPanels::wrapText(c,
                        "Remember - different web-based map services have different terms of "
                        "use. It is up to you, as the user, to ensure that you comply with the "
                        "data providers terms.",
                        urlEdit->left(), gp(22), gp(300), kBlue);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
