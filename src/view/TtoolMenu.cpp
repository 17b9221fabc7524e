/*
 * Builds the context menu for whatever the snapper last found on the live layer, shows it and
 * turns the chosen item into an action. doExecute takes the snapper, the selection and the live
 * collection from the tool manager and hands the cursor position to execute, which has build fill
 * the menu, pops it up and passes the result to choose. There the code is left in itemID, with its
 * caption and parent hint, and onMenu is raised, except for two edit-mode commands that go
 * straight to the edit tool. The builders read the snapper's state, so it has to be set before
 * execute, which drops it again at the end.
 */
#include "view/TtoolMenu.h"

#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TrecentLink.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "view/TeditOps.h"
#include "view/Tmarkers.h"
#include "view/TtoolMan.h"

#include <algorithm>

namespace qv {

namespace {

// Rows that are not commands have negative ids, so that choose never raises onMenu for them; the
// id also tells the measuring and drawing handlers which rows are theirs.
constexpr int32_t kHeading = -2;
constexpr int32_t kSeparator = -1;
constexpr TColor kNavy = 128 << 16;
constexpr TColor kWhite = 0xFFFFFF;

// The qualification is needed: inside this namespace a plain word would find only this
// one-argument function and hide the two-argument one.
std::string word(const std::string& text) {
    return qv::word("tools", text);
}

// Without os the value is used unscaled and truncated, so gp(21) is 21.
int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(v);
}

void heading(TmenuItem3& root, const std::string& text) {
    root.add(word(text), kHeading);
}

void item(TmenuItem3& root, const std::string& text, int32_t id) {
    root.add(word(text), id);
}

// The hit lies exactly on the first or last vertex of a line of the collection.
bool onLineEnd(TgobArray& g, const Thitrec& h) {
    // Only an exact vertex hit (u of 0) in the first loop counts. In a line of 5 vertices, vertex
    // 0 and vertex 4 pass and 1 to 3 do not.
    Tgob* ob = g.getItem(h.index);
    if (!ob || ob->obType() != obLine || ob->xy.empty() || h.u != 0 || h.loop != 0)
        return false;
    const auto n = static_cast<int32_t>(ob->xy[0].size());
    return n > 0 && (h.vertex == 0 || h.vertex == n - 1);
}

} // namespace

TtoolMenu::TtoolMenu() = default;

TtoolMenu::~TtoolMenu() = default;

bool TtoolMenu::inEditMode() const {
    return snapper && snapper->inEditMode;
}

void TtoolMenu::doExecute(plat::TObject* sender) {
    // The sender is preferred when it is a tool manager; otherwise the stored toolMan serves, and
    // with neither no menu appears.
    auto* tm = dynamic_cast<TtoolMan*>(sender);
    if (!tm)
        tm = toolMan;
    if (!tm)
        return;
    const bool ui = plat::ui::hasApplication();
    if (ui)
        plat::ui::application().clipCursor(std::nullopt);
    snapper = tm->snapper.get();
    selG = snapper->selG.get();
    g = tm->g;
    // Without an application there is no cursor to ask, and the menu is placed from (0, 0).
    plat::TPoint p{0, 0};
    if (ui)
        p = plat::ui::application().cursorPos();
    (void)execute(p.x, p.y);
}

// Puts the items of the snapped object first, then markers, selection and live layer. dx and dy
// return how far the popup is to be shifted from the pointer; they stay 0 unless a point object or
// the inside of a polygon was hit.
void TtoolMenu::build(TmenuItem3& root, int32_t& dx, int32_t& dy) {
    dx = 0;
    dy = 0;
    Tsnapper* sn = snapper;
    Tgob* ob = nullptr;
    // snapIndex is looked up in g only when the snap belongs to g or names no collection; an index
    // into another collection would pick an unrelated object. A found object also proves snapper
    // and g set, so the item builders called below use them unchecked.
    if (sn && g && sn->snapType > 0 && (!sn->snapG || sn->snapG == g))
        ob = g->getItem(sn->snapIndex);
    if (ob) {
        switch (sn->snapType) {
        case 3:
        case 9:
        case 15:
            vertexItems(root, *ob, dx, dy);
            break;
        case 4:
            segmentItems(root, *ob);
            break;
        case 8:
            polygonItems(root, *ob);
            dx = -10;
            dy = -gp(21);
            break;
        default:
            break;
        }
    }
    markerItems(root);
    if (selG && selG->count() > 0) {
        heading(root, "SELECTION");
        item(root, "delete selection", 160);
        item(root, "de-select", 161);
        item(root, "save selection as", 162);
    }
    liveItems(root);
}

void TtoolMenu::vertexItems(TmenuItem3& root, Tgob& ob, int32_t& dx, int32_t& dy) {
    if (ob.obType() == obPoint) {
        heading(root, "POINT OBJECT");
        item(root, "edit object", 9);
        item(root, "delete object", 105);
        item(root, "specify coordinates", 102);
        dx = -10;
        dy = -gp(21);
        return;
    }
    if (ob.obType() == obText) {
        heading(root, "TEXT OBJECT");
        item(root, "edit object", 9);
        item(root, "delete object", 105);
        heading(root, "VERTEX");
        item(root, "specify coordinates", 102);
        item(root, "place marker", 140);
        return;
    }
    heading(root, "VERTEX");
    item(root, "delete vertex", 101);
    item(root, "specify coordinates", 102);
    item(root, "place marker", 140);
    if (ob.obType() == obLine) {
        const int32_t v = snapper->snapV;
        const int32_t n = ob.xy.empty() ? 0 : static_cast<int32_t>(ob.xy[0].size());
        // An end vertex has nothing on one side to split off: with 5 vertices the item appears at
        // 1, 2 and 3 only.
        if (v > 0 && v < n - 1)
            item(root, "divide line into two segments", 106);
        lineItems(root, ob);
    } else if (ob.obType() == obPolygon) {
        polygonItems(root, ob);
        ringItem(root, ob);
    }
}

void TtoolMenu::segmentItems(TmenuItem3& root, Tgob& ob) {
    heading(root, "LINE SEGMENT");
    item(root, "insert new vertex", 103);
    if (ob.obType() == obLine) {
        item(root, "divide line into two segments", 106);
        lineItems(root, ob);
    } else if (ob.obType() == obPolygon) {
        polygonItems(root, ob);
        ringItem(root, ob);
    }
    item(root, "place marker", 140);
}

// A polygon of one ring can become a line; with several, a loop can be deleted, but not loop 0.
// Code 106 also stands for dividing a line, so whoever handles it has to look at the object's
// type.
void TtoolMenu::ringItem(TmenuItem3& root, Tgob& ob) {
    if (ob.xy.size() == 1)
        item(root, "convert polygon to line", 106);
    else if (snapper->snapLoop > 0)
        item(root, "delete loop", 104);
}

void TtoolMenu::lineItems(TmenuItem3& root, Tgob& ob) {
    heading(root, "LINE");
    item(root, "edit object", 9);
    item(root, "delete object", 105);
    item(root, "cut live layer with line", 123);
    item(root, "create buffer zone", 121);
    item(root, "reverse line", 111);
    // A closed line has no free ends, so it gets the conversion and skips the end-based items
    // below.
    if (!ob.xy.empty() && lineman->closed(ob.xy[0])) {
        item(root, "convert line to polygon", 108);
        return;
    }
    // The live layer's hits decide between the two: one hit on a line end offers to extend, two
    // hits that both lie on line ends offer to join, and three or more offer neither.
    ThitList& hl = g->hits();
    if (inEditMode() || hl.count() == 0 || !onLineEnd(*g, hl.item(0)))
        return;
    if (hl.count() == 1)
        item(root, "extend or shorten line", 110);
    else if (hl.count() == 2 && onLineEnd(*g, hl.item(1)))
        item(root, "join lines", 109);
}

void TtoolMenu::polygonItems(TmenuItem3& root, Tgob& ob) {
    heading(root, "POLYGON");
    // Code 9 is used for both entering and quitting edit mode; choose tells them apart by
    // inEditMode. While editing, the buffer and cut commands are left out.
    if (inEditMode()) {
        item(root, "quit edit mode", 9);
        item(root, "delete object", 105);
    } else {
        item(root, "edit object", 9);
        item(root, "delete object", 105);
        item(root, "create buffer zone", 120);
        // Cutting needs at least one object besides the polygon itself.
        if (g->count() > 1)
            item(root, "cut live layer with polygon", 135);
    }
    if (ob.xy.size() >= 2)
        item(root, "remove islands", 107);
}

void TtoolMenu::markerItems(TmenuItem3& root) {
    Tmarkers* m = snapper ? snapper->markers : nullptr;
    if (!m || m->count() == 0)
        return;
    heading(root, "MARKERS");
    if (snapper->snapType == 14)
        item(root, "delete marker", 143);
    item(root, "delete all markers", 141);
    if (m->visible)
        item(root, "hide markers", 145);
    else
        item(root, "show markers", 146);
    item(root, "save markers to", 142);
    if (m->count() > 1)
        item(root, "convert markers to line", 147);
    if (m->count() > 2)
        item(root, "convert markers to polygon", 148);
}

// Adds one file command. With recent files it becomes a submenu, where "browse" repeats the
// command's own code and each file gets firstRecent plus its position: the third file under "add
// file to live layer" is 1102. File names are added untranslated.
void TtoolMenu::fileItem(TmenuItem3& root, const std::string& caption, int32_t code,
                         int32_t firstRecent) {
    TrecentLink* recent = r_recentLink::existing();
    std::vector<std::string> files;
    if (recent)
        files = recent->getGroup("live");
    // The cut keeps the codes of one group from running into the next, as the groups start only
    // 100 apart. The first kMaxRecent entries stay.
    if (static_cast<int32_t>(files.size()) > kMaxRecent) {
        log("more recent live-layer files than the menu offers: " + std::to_string(files.size()));
        files.resize(kMaxRecent);
    }
    TmenuItem3* entry = root.add(word(caption), code);
    if (files.empty())
        return;
    item(*entry, "browse", code);
    entry->add("-", kSeparator);
    for (std::size_t i = 0; i < files.size(); ++i)
        entry->add(files[i], firstRecent + static_cast<int32_t>(i));
}

void TtoolMenu::liveItems(TmenuItem3& root) {
    heading(root, "LIVE LAYER");
    const bool editing = inEditMode();
    // Loading is offered for an empty layer too; everything after the check below needs at least
    // one object. Replacing, adding to or saving the layer is withheld during editing.
    if (!editing)
        fileItem(root, "load file into live layer", 3, 1000);
    if (!g || g->count() == 0)
        return;
    if (!editing) {
        fileItem(root, "add file to live layer", 4, 1100);
        fileItem(root, "save live layer as", 2, 1200);
    }
    item(root, "clear live layer", 1);
    item(root, "zoom to live layer extent", 67);
}

bool TtoolMenu::execute(int32_t x, int32_t y) {
    // The position is kept unshifted, while the popup moves by dx and dy: at (300, 200) over a
    // polygon's inside, with no os, the menu opens at (290, 179).
    menuX = x;
    menuY = y;
    pm = std::make_unique<TpopUpMenu3>(nullptr);
    pm->onMeasureItem = {this, &TtoolMenu::doMeasureItem};
    pm->onDrawItem = {this, &TtoolMenu::doDrawItem};
    pm->absorbAfterClick = true;
    int32_t dx = 0;
    int32_t dy = 0;
    build(*pm->root, dx, dy);
    const bool chosen = pm->PopUp(x + dx, y + dy) && pm->fsel;
    // The snap is spent whether or not an item was chosen. This has to come after build, which
    // reads it, and before choose, which may set a new type.
    if (snapper)
        snapper->snapType = 0;
    if (chosen) {
        // n refers into the menu, so its code and texts are copied before pm is released; the menu
        // is then already gone while the command runs.
        const TmenuItem3& n = *pm->fsel;
        const int32_t code = n.id;
        const std::string caption = n.caption;
        const std::string hint = n.parent ? n.parent->hint : std::string();
        pm.reset();
        choose(code, caption, hint);
    }
    pm.reset();
    if (plat::ui::hasApplication())
        plat::ui::application().clipCursor(std::nullopt);
    // Cleared only now, because choose still needs it for inEditMode and snapType.
    snapper = nullptr;
    return chosen;
}

void TtoolMenu::choose(int32_t code, const std::string& caption, const std::string& parentHint) {
    // In edit mode, quit and delete act on the edit tool directly; itemID stays as it was and
    // onMenu is not raised, even when there is no toolMan.
    if (inEditMode() && (code == 9 || code == 105)) {
        if (toolMan) {
            TeditOps& edit = toolMan->getEditOps();
            if (code == 9)
                edit.doQuitEdit(this);
            else
                edit.doDeleteEdit(this);
        }
        return;
    }
    // execute has just zeroed snapType; 16 is set before onMenu so that its handlers already see
    // it.
    if (code == 9 && snapper)
        snapper->snapType = 16;
    itemID = code;
    itemParentHint = parentHint;
    itemCaption = caption;
    if (code > 0)
        onMenu.raise(this);
}

// Headings and separators share one fixed height; commands keep the height the menu gave them.
void TtoolMenu::doMeasureItem(plat::TObject*) {
    if (pm && pm->pendingItem && pm->pendingItem->id < 0)
        pm->pendingheight = gp(12);
}

// Only headings are drawn here; separators and commands are left alone. The box is filled and the
// canvas font is left white and bold, but no caption is written.
void TtoolMenu::doDrawItem(plat::TObject*) {
    if (!pm || !pm->pendingItem || pm->pendingItem->id != kHeading || !pm->pendingCanvas)
        return;
    plat::gfx::Canvas& c = *pm->pendingCanvas;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kNavy);
    c.fillRect(pm->pendingBox);
    c.font().setColor(kWhite);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setSize(os ? os->fontsize(7) : 7);
}

} // namespace qv
