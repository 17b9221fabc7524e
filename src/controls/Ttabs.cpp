/*
 * Implements a strip of tabs that draws its row into an off-screen bitmap and shows the page of
 * the selected tab below it. Tabs and their names sit in two parallel lists, joined by position.
 * Changes to the strip lead to redrawtabs, which lays out the row, stores each tab's box, draws
 * the band and invalidates; paint then copies the bitmap and adds what depends on the mouse and on
 * the page. Mouse handling, scrolling and hints read the stored boxes, so these are current only
 * after a redraw. Selection goes through setSel, which runs one change at a time because handlers
 * and pumped messages may select, add or remove tabs midway. A tab may hold a nested strip of its
 * own, which takes its place and colours from that parent tab.
 */
#include "controls/Ttabs.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "bitmap/TosDraw.h"
#include "controls/TPopHint.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Messages.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace qv {

using plat::gfx::Canvas;

namespace {

// Red goes into the low byte and blue into the third, so rgb(172, 200, 234) gives 0xEAC8AC.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr TColor kWhite = rgb(255, 255, 255);
constexpr TColor kSilver = rgb(192, 192, 192);
constexpr TColor kGrey = rgb(128, 128, 128);
constexpr TColor kBlue = rgb(0, 0, 255);
constexpr TColor kDropFill = rgb(172, 200, 234);
// The longest name a copy-data message may bring, in UTF-16 units.
constexpr uint32_t kMaxCopyDataName = 1024;

// Scales a design measure through os; before os exists the value is only rounded, so layout code
// can call this at any time.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// The base font size. Tab height and padding grow by the ratio of the strip's own font size to
// this one.
int32_t size8() {
    return os ? os->fontsize() : 8;
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
// "Istok Web" stands in for "Muli" only where it is installed.
std::string tabFont() {
    const std::string ui = uiFont();
    if (ui == "Muli" && fontman && fontman->getFontName("Istok Web") == "Istok Web")
        return "Istok Web";
    return ui;
}
std::string glyph(char32_t cp) {
    std::string s;
    plat::appendUtf8(s, cp);
    return s;
}
// Style is written on each call, so the bold used for the caption does not carry over to text
// drawn later on the same canvas.
void setFont(Canvas& c, const std::string& face, int32_t size, bool bold) {
    c.font().setName(face);
    c.font().setSize(size);
    c.font().setStyle(bold ? plat::gfx::fsBold : plat::gfx::TFontStyles{0});
}
TColor fade(TColor from, TColor to, double percent) {
    return r_colour::FadeColour(from, to, percent);
}

// The outline of a tab: up the left side to 2 pixels below the top, a 2-pixel diagonal to the
// top, along the top, a diagonal down at the right, down the right side and back.
std::array<TPoint, 6> tabShape(const TRect& b, int32_t penWidth) {
    // For a box {10, 4, 60, 24} and a pen of 1, d is 2 and the points are (10,23), (10,6), (12,4),
    // (58,4), (59,6), (59,23). Right and bottom are exclusive, hence the -1.
    const int32_t d = penWidth + 1;
    return {TPoint{b.left, b.bottom - 1},   TPoint{b.left, b.top + 2},
            TPoint{b.left + 2, b.top},      TPoint{b.right - d, b.top},
            TPoint{b.right - 1, b.top + d}, TPoint{b.right - 1, b.bottom - 1}};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Ttab

Ttab::Ttab(Ttabs* host) : fhost(host) {}

// The nested strip and the menu button belong to the tab and are deleted here. The page does not:
// it is only taken out of the host, and only if the host is still its parent. Exceptions are
// swallowed because a destructor must not let them out.
Ttab::~Ttab() {
    try {
        delete fsub;
        fsub = nullptr;
        if (fpage && fhost && fpage->parent() == fhost)
            fpage->setParent(nullptr);
        fpage = nullptr;
        delete menuBut;
        menuBut = nullptr;
    } catch (...) {
    }
}

// The name comes from the host's list at this tab's position, so a tab not in the list has an
// empty one. A name "Mail" with dynaCaption "3" gives "Mail [3]"; the row is measured and drawn
// with this same text.
std::string Ttab::shownName() const {
    if (!fhost)
        return {};
    const int32_t i = fhost->indexOf(this);
    const std::string tabName = i >= 0 ? fhost->names[static_cast<std::size_t>(i)] : std::string();
    return dynaCaption.empty() ? tabName : tabName + " [" + dynaCaption + "]";
}

void Ttab::placeSub() {
    if (fsub && fhost)
        fhost->placeSubStrip(this);
}

// Replaces the page without deleting the old one, which merely loses its parent if that is still
// the host. Passing null just detaches. Passing the current page again lays it out afresh, which
// setwithsub relies on.
void Ttab::setPage(plat::ui::TWinControl* value) {
    try {
        if (fpage && fpage != value && fhost && fpage->parent() == fhost)
            fpage->setParent(nullptr);
        fpage = value;
        if (!fpage || !fhost)
            return;
        fpage->setParent(fhost);
        if (auto* panel = dynamic_cast<plat::ui::TPanel*>(fpage)) {
            panel->setBevelOuter(plat::ui::TBevelCut::bvNone);
            panel->setBevelInner(plat::ui::TBevelCut::bvNone);
            panel->setColor(fhost->colour);
        }
        const int32_t th = fhost->gettabheight();
        int32_t offset = 0;
        if (fwithsubtabs) {
            // The nested strip lies between the band and the page and is one tab high, so with a
            // tab height of 20 the page starts at 40.
            placeSub();
            offset = th;
        }
        if (fhost->fixedWidth(this)) {
            fhost->setPagesize(this);
            if (selected)
                fhost->invalidate();
        } else {
            fpage->setBounds(leftIndent + 1, th + offset, fhost->width() - leftIndent - 2,
                             fhost->height() - th - offset);
        }
        // A page given to a tab that is not selected stays hidden until doSetSel shows it.
        fpage->setVisible(selected);
    } catch (...) {
    }
}

// Turning the flag on creates the nested strip, turning it off deletes it. The flag can also be
// set already while the strip is missing; doResize then calls this with true, nothing counts as
// changed, and doResize places the page itself.
void Ttab::setwithsub(bool value) {
    const bool changed = value != fwithsubtabs;
    fwithsubtabs = value;
    if (!value) {
        delete fsub;
        fsub = nullptr;
    } else if (!fsub && fhost) {
        fsub = new Ttabs(fhost);
        // The nested strip must know its parent tab before it is placed, since its colours,
        // centring and fallback to the host's onTab all go through fcentre.
        fsub->setCentre(this);
        placeSub();
    }
    if (changed && fpage)
        setPage(fpage);
}

// Bound to the menu button's click; the handler receives the tab, not the button.
void Ttab::menuClick(plat::TObject* /*sender*/) {
    if (onMenu)
        onMenu(this);
}

// ---------------------------------------------------------------------------------------------
// Ttabs

Ttabs::Ttabs(plat::ui::TComponent* aowner) : TQVcontrol(aowner), g(std::make_unique<Tgradient>()) {
    // Must be set before the bitmap is made, because gettabheight computes from ffontsize.
    ffontsize = size8();
    fenabled = true;
    // A width of at least 1 keeps the bitmap valid while the control has no size yet.
    bm = std::make_unique<TcanvasBitmap>(std::max(width(), 1), gettabheight());
    try {
        if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner); w && !parent())
            setParent(w);
    } catch (...) {
    }
    colour = defaultTabColour;
    withBackground = true;
    backcolour = kWhite;
    // With -1 the base line takes a shade of backcolour2. The first selection replaces it by the
    // tab's own colour or by silver.
    baseLineColour = -1;
    backcolour2 = fade(kWhite, 0, 2);
    highLightColour = kBlue;
    selTabColour = os ? os->selColour : rgb(0, 120, 215);
    leftBut = new TQVbutton(this);
    leftBut->option = 3;
    leftBut->bold = true;
    leftBut->onClick = {this, &Ttabs::scrollLeft};
    leftBut->setVisible(false);
    rightBut = new TQVbutton(this);
    rightBut->option = 4;
    rightBut->bold = true;
    rightBut->onClick = {this, &Ttabs::scrollRight};
    rightBut->setVisible(false);
    // The handlers are bound after both scroll buttons exist, because doResize and the band
    // drawing use the buttons without testing for null.
    onResize = {this, &Ttabs::doResize};
    onMouseMove = {this, &Ttabs::mouseMoved};
    onMouseDown = {this, &Ttabs::mousePressed};
    onMouseLeave = {this, &Ttabs::mouseLeft};
}

Ttabs::~Ttabs() {
    // The queue holds plain pointers into list, so it is emptied before the tabs are freed.
    queued_.clear();
    // The tabs must go while this object is still whole, as ~Ttab compares its page's parent with
    // the host.
    list.clear();
    names.clear();
    try {
        bm.reset();
    } catch (...) {
        r_base::yo("TTabs destroy");
    }
}

// The height follows the font: at a base size of 8, a strip font of 12 gives gp(30) instead of
// gp(20). The test for f8 <= 0 guards the division.
int32_t Ttabs::gettabheight() const {
    const int32_t f8 = size8();
    if (ffontsize == f8 || f8 <= 0)
        return gp(20);
    return gp(20.0 * ffontsize / f8);
}

// The control is made one pixel wider than asked. Calls written as TQVcontrol::setBounds go round
// this override, and placeSubStrip uses that to get the exact width.
void Ttabs::setBounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    TQVcontrol::setBounds(l, t, w + 1, h);
}

Ttab* Ttabs::add(const std::string& tabName) {
    return add(tabName, "", 0);
}

Ttab* Ttabs::add(const std::string& tabName, int32_t id) {
    return add(tabName, "", id);
}

// The strip owns the tab; the returned pointer is valid until the tab leaves the list.
Ttab* Ttabs::add(const std::string& tabName, const std::string& hint, int32_t id) {
    auto tab = std::make_unique<Ttab>(this);
    tab->tabcolour = colour;
    tab->index = getcount();
    tab->id = id;
    tab->hoverCaption = hint;
    Ttab* t = tab.get();
    list.push_back(std::move(tab));
    // Both lists must have grown before anything is drawn, since the layout looks up names by the
    // tab's position in list.
    names.push_back(tabName);
    // The first tab of an empty strip is selected at once. Unless another selection is running,
    // the strip's onPreSelect, onTab and onPageShown handlers therefore run before add returns.
    if (list.size() == 1)
        setSel(t);
    // Scrolls back to the start, so the row is laid out from its first tab.
    firstTab = 0;
    redraw();
    return t;
}

// Besides the two lists this drops each plain pointer to a tab that the strip keeps: the queue,
// the hovered tab, the tab of the hint and both selections. One left behind would dangle. The band
// keeps its old picture until the next redraw.
void Ttabs::clear() {
    queued_.clear();
    hit = nullptr;
    hintTab_ = nullptr;
    list.clear();
    names.clear();
    firstTab = 0;
    fsel = nullptr;
    foldsel = nullptr;
}

// Returns null for an index out of range. getIDtab passes on the -1 of a failed search, and
// scrollLeft may ask for index -1, so both depend on this.
Ttab* Ttabs::gettab(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return list[static_cast<std::size_t>(index)].get();
}

Ttab* Ttabs::getIDtab(int32_t id) const {
    return gettab(IndexOfID(id));
}

std::string Ttabs::getname(int32_t index) const {
    if (index < 0 || index >= getcount())
        return {};
    return names[static_cast<std::size_t>(index)];
}

// Longer or shorter names move the tabs after this one, so the whole band is laid out again.
void Ttabs::setname(int32_t index, const std::string& tabName) {
    if (index < 0 || index >= getcount())
        return;
    names[static_cast<std::size_t>(index)] = tabName;
    redrawtabs();
}

// With duplicate ids the first tab in the row wins.
int32_t Ttabs::IndexOfID(int32_t id) const {
    for (int32_t i = 0; i < getcount(); ++i)
        if (list[static_cast<std::size_t>(i)]->id == id)
            return i;
    return -1;
}

// Only compares addresses and never reads through the pointer. That is why it can test whether a
// tab that may have been freed is still in the strip.
int32_t Ttabs::indexOf(const Ttab* tab) const {
    for (int32_t i = 0; i < getcount(); ++i)
        if (list[static_cast<std::size_t>(i)].get() == tab)
            return i;
    return -1;
}

int32_t Ttabs::getid() const {
    return fsel ? fsel->id : -1;
}

// An unknown id leaves the selection as it is.
void Ttabs::setid(int32_t id) {
    if (Ttab* t = getIDtab(id))
        setSel(t);
}

// Sets fenabled and grayed together: either one greys the band in redrawtabs and stops mouse hits.
void Ttabs::setEnabled(bool value) {
    fenabled = value;
    TQVcontrol::setEnabled(value);
    grayed = !value;
    redrawtabs();
}

// Lets pending messages run, which may call back into this strip. A caller holding a tab has to
// check afterwards that it is still in the list.
void Ttabs::pump() {
    if (plat::ui::hasApplication())
        plat::ui::application().processMessages();
}

// A tab's maxwidth of -1 opts out of the strip's maxWidth, 0 follows it, and a positive value sets
// a width of its own. With maxWidth 800, a tab with 0 is fixed and a tab with -1 fills the strip.
bool Ttabs::fixedWidth(const Ttab* tab) const {
    return tab && (maxWidth > 0 || tab->maxwidth > 0) && tab->maxwidth != -1;
}

// The help button takes one tab height at the right end, so the scroll buttons move left by that
// much when there is a help topic.
int32_t Ttabs::scrollButtonsRoom() const {
    return helptopic.empty() ? 0 : gettabheight();
}

void Ttabs::placeSubStrip(Ttab* tab) {
    if (!tab || !tab->fsub)
        return;
    Ttabs* s = tab->fsub;
    s->fcentre = tab;
    s->setParent(this);
    // Directly below the band, one pixel in at each side: for a host 400 wide with a tab height of
    // 20, at (1, 20) with a size of 398 by 20.
    s->TQVcontrol::setBounds(1, gettabheight(), std::max(width() - 2, 1), gettabheight());
    s->setVisible(tab->selected);
}

// ---- selecting

void Ttabs::setSel(Ttab* tab) {
    if (!tab)
        return;
    if (selecting_) {
        // One selection at a time: this one waits until the running one has ended.
        queued_.push_back(tab);
        // The caller returns before its tab is selected; the loop at the end of the running setSel
        // picks it up.
        return;
    }
    selecting_ = true;
    // Clears the flag on each way out, exceptions included. If it stayed set, later selections
    // would only pile up in the queue.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{selecting_};
    doSetSel(tab);
    while (!queued_.empty()) {
        Ttab* next = queued_.front();
        queued_.pop_front();
        // A queued tab may have been removed while it waited, so it is looked up by address before
        // use.
        if (indexOf(next) >= 0)
            doSetSel(next);
    }
}

// The order is: fetch a missing page, leave the old tab, mark the new one, draw the band, switch
// pages, then tell the handlers. After most points where foreign code may have run, alive()
// decides whether tab may still be used.
void Ttabs::doSetSel(Ttab* tab) {
    // Records how far the change got, for the message at the end. For example "a23" means the page
    // of the tab at index 3 was being switched.
    std::string step = "a";
    // The tab may be freed by a handler or by the messages let run in the middle.
    auto alive = [&]() { return indexOf(tab) >= 0; };
    try {
        baseLineColour = tab->baseLineColour == -1 ? kSilver : tab->baseLineColour;
        if (ph) {
            ph->bm = nullptr;
            ph->hide();
        }
        shownHint_.clear();
        shownHintBm_ = nullptr;
        pump();
        // Cleared after the pump, because mouse messages handled there may have set it again.
        hit = nullptr;
        if (!alive())
            return;
        step = "b";
        // Pages can be made on demand, the first time their tab is chosen. If the handler throws,
        // the change ends here, before fsel or the selected flags are touched.
        if (!tab->fpage && tab->onNeedPage) {
            try {
                tab->onNeedPage(tab);
            } catch (...) {
                return;
            }
            if (!alive())
                return;
        }
        step = "c";
        // Keeps the previous selection for foldsel before fsel is overwritten.
        foldsel = fsel;
        if (fsel && fsel != tab) {
            try {
                if (fsel->onLeave)
                    fsel->onLeave(fsel);
            } catch (const std::exception&) {
                r_base::yo("bb");
            }
            // fsel is tested again because onLeave may have emptied the strip. A standard
            // exception from onLeave does not stop the change.
            if (fsel && fsel->fpage)
                fsel->fpage->setVisible(false);
        }
        step = "c1";
        // Runs while fsel is still the old tab, so getid called from this handler returns the old
        // id.
        if (onPreSelect)
            onPreSelect(tab);
        if (!alive())
            return;
        fsel = tab;
        step = "d";
        // A menu tab is marked as selected and reported through onTab, but the change stops there:
        // no page is shown and onPageShown does not run.
        if (tab->isMenu) {
            for (auto& t : list)
                t->selected = t.get() == tab;
            try {
                if (onTab)
                    onTab(tab);
            } catch (...) {
            }
            return;
        }
        // drawTab picks its colours from these flags, so they must be right before the band is
        // redrawn.
        for (auto& t : list)
            t->selected = t.get() == tab;
        // The tab is shown from here on: a band drawn while it still counted as hidden would
        // select another tab in its place.
        tab->enabled = true;
        // The redraw only invalidates the control; the pump after it gives the new band a chance
        // to be painted before the pages change.
        redrawtabs();
        pump();
        if (!alive())
            return;
        step = "e";
        // Runs by index and reads the size afresh each round, since onPreDisplay may add tabs and
        // that would invalidate iterators.
        for (std::size_t i = 0; i < list.size(); ++i) {
            Ttab* t = list[i].get();
            step = "a1" + std::to_string(i);
            t->selected = t == tab;
            if (t->fpage) {
                step = "a2" + std::to_string(i);
                // The handler runs before the page becomes visible, so it can still prepare what
                // will be seen.
                if (t->selected && t->onPreDisplay)
                    t->onPreDisplay(t->fpage);
                t->fpage->setVisible(t->selected);
            }
            if (t->fsub) {
                step = "a3" + std::to_string(i);
                placeSubStrip(t);
            }
            if (t->selected)
                t->enabled = true;
            // In a group above 0 only the selected tab stays enabled. If A and B share group 2,
            // choosing A disables B, and B is left out of the row the next time it is laid out.
            if (tab->group > 0 && t->group == tab->group)
                t->enabled = t->selected;
        }
        step = "ee";
        // The row is wider than the strip, so the scroll buttons cover its right end and the tab
        // has to end left of them.
        if (width() < fextent && width() > 100)
            scrollToSelected(leftBut->left());
        step = "f";
        try {
            // A nested strip without a handler of its own reports to the onTab of the strip that
            // holds its parent tab.
            if (onTab)
                onTab(tab);
            else if (fcentre && fcentre->fwithsubtabs && fcentre->fhost && fcentre->fhost->onTab)
                fcentre->fhost->onTab(tab);
            tab->openedFromMenu = false;
        } catch (...) {
        }
        if (!alive())
            return;
        if (tab->onResize)
            tab->onResize(tab);
        if (tab->fpage && tab->fpage->visible()) {
            try {
                // Only controls placed directly on the page are looked at, not those nested
                // deeper.
                for (int32_t i = 0; i < tab->fpage->controlCount(); ++i)
                    if (auto* cb = dynamic_cast<TcomboBox*>(tab->fpage->controls(i)))
                        cb->AbandonEdit();
            } catch (const std::exception&) {
                r_base::yo("tabs set sel 3");
            }
            try {
                if (auto* q = dynamic_cast<TQVcontrol*>(tab->fpage))
                    q->reenter();
            } catch (const std::exception&) {
                r_base::yo("tabs set sel 4");
            }
        }
        // The flag skips this last pump only; the two earlier ones run regardless.
        if (!suppressProcessmessages)
            pump();
        if (!alive())
            return;
        if (onPageShown)
            onPageShown(tab);
    } catch (const std::exception&) {
        r_base::yo("tabs setsel 2: " + step);
    }
}

// Moves the first tab on one by one until the selected tab ends at or before limit. Each step
// needs a redraw, because the boxes change only there. The loop ends at the last tab at the
// latest, even if the tab is wider than the room.
void Ttabs::scrollToSelected(int32_t limit) {
    if (!fsel)
        return;
    const int32_t last = getcount() - 1;
    try {
        while (firstTab < last && fsel->tabbox.right > limit) {
            ++firstTab;
            redrawtabs();
        }
    } catch (...) {
    }
}

// ---- layout

void Ttabs::redraw() {
    // Lays out everything, pages included, and does nothing without a parent. redrawtabs is the
    // lighter call that redoes only the band and the fixed-width pages.
    doResize(this);
}

void Ttabs::setCentre(Ttab* parentTab) {
    fcentre = parentTab;
    int32_t d = 0;
    // Counts the strips above this one. At depth 1 the background is white; at depth 2 fade gets
    // 99 and at depth 3 it gets 98, so the colour shifts a little with each level.
    for (const Ttabs* s = this; s && s->fcentre; s = s->fcentre->fhost)
        ++d;
    backcolour = d > 1 ? fade(rgb(0, 0, 128), kWhite, 101 - d) : kWhite;
    backcolour2 = fade(backcolour, rgb(0, 0, 64), 2);
}

// Places a fixed-width page centred under its tab, so tabbox must be up to date. It also handles
// tabs without a width limit, which then fill the strip.
void Ttabs::setPagesize(Ttab* tab) {
    if (!tab || !tab->fpage)
        return;
    const int32_t th = gettabheight();
    int32_t h = height() - th - 1;
    // A positive tag on the page caps its height. In a strip 600 high with tabs of 20 the page
    // gets 579, or 300 if its tag is 300.
    if (tab->fpage->tag > 0 && tab->fpage->tag < h)
        h = static_cast<int32_t>(tab->fpage->tag);
    int32_t w = 0;
    // The tab's own limit comes before the strip's. A limit not smaller than the strip is passed
    // over.
    if (tab->maxwidth > 0 && tab->maxwidth < width())
        w = tab->maxwidth;
    else if (maxWidth > 0 && maxWidth < width())
        w = maxWidth;
    TRect r{};
    if (w > 0) {
        // In a strip 1000 wide with w 400, a tab at 100 to 160 gives 130 - 200 = -70, which is
        // raised to the left indent. A tab at 900 to 960 gives 730, which would end at 1130 and is
        // pulled back to 600.
        int32_t x = (tab->tabbox.left + tab->tabbox.right) / 2 - w / 2;
        x = std::max(x, tab->leftIndent);
        if (x + w > width())
            x = width() - w;
        r = {x, th, x + w, th + h};
    } else {
        const int32_t x = tab->leftIndent + pageIndent + 1;
        r = {x, th, x + width() - pageIndent - tab->leftIndent - 2, th + h};
    }
    const TRect now = tab->fpage->boundsRect();
    // redrawtabs calls this for each fixed-width page, so an unchanged page is left alone to avoid
    // needless resizing and repainting.
    if (now.left != r.left || now.top != r.top || now.right != r.right || now.bottom != r.bottom) {
        tab->fpage->setBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        invalidate();
    }
}

// Without a parent there is nothing to lay out. The band comes first, because the fixed-width
// pages are centred on the boxes it stores.
void Ttabs::doResize(plat::TObject* /*sender*/) {
    if (!bm || !parent())
        return;
    try {
        firstTab = 0;
        bm->setSize(std::max(width(), 1), gettabheight());
        // Works out the nesting depth again, as the strips above may have changed since the last
        // layout.
        if (fcentre)
            setCentre(fcentre);
        redrawtabs();
        if (fsel && width() > 300)
            scrollToSelected(width());
        const int32_t th = gettabheight();
        int32_t shown = 0;
        Ttab* lastShown = nullptr;
        for (auto& up : list) {
            Ttab* t = up.get();
            // The flag may have been set without its strip being made; this makes up for it.
            if (t->fwithsubtabs && !t->fsub)
                t->setwithsub(true);
            if (t->fsub)
                placeSubStrip(t);
            if (t->fpage) {
                // Room for the nested strip if there is one, otherwise the tab's own topEdge.
                const int32_t offset = t->fwithsubtabs ? th : t->topEdge;
                if (fixedWidth(t)) {
                    setPagesize(t);
                } else {
                    try {
                        t->fpage->setBounds(t->leftIndent + pageIndent + 1, th + offset,
                                            width() - pageIndent - t->leftIndent - 2,
                                            height() - th - offset - 1);
                    } catch (const std::exception&) {
                        r_base::yo(t->fpage->ClassName());
                    }
                }
                if (t->onResize)
                    t->onResize(t);
            }
            if (t->enabled) {
                ++shown;
                lastShown = t;
            }
        }
        if (shown > 1 || !fHideSingle) {
            // With a tab height of 20 each button is 14 wide. In a strip 400 wide without a help
            // topic they stand at 372 and 386.
            const int32_t bw = plat::round32(0.7 * th);
            const int32_t h = scrollButtonsRoom();
            leftBut->TQVcontrol::setBounds(width() - 2 * bw - h, 0, bw, th);
            rightBut->TQVcontrol::setBounds(width() - bw - h, 0, bw, th);
        } else if (lastShown && lastShown->fpage) {
            // With a single tab and fHideSingle the row is not shown, so the page moves up by one
            // tab height into its space.
            const int32_t top = lastShown->fwithsubtabs ? th : 0;
            lastShown->fpage->setBounds(lastShown->leftIndent + pageIndent + 1, top,
                                        width() - pageIndent - lastShown->leftIndent - 2,
                                        height() - top - 1);
        }
    } catch (const std::exception&) {
        r_base::errmsg(std::string(ClassName()) + " Ttabs resize");
    }
}

// ---- the band

// The band's measures for one redraw: its width and height, the padding inside a tab and the
// space between tabs, and whether the whole strip is greyed.
struct Ttabs::Tband {
    int32_t w = 0;
    int32_t th = 0;
    int32_t p = 0;
    int32_t s = 0;
    bool stripGrey = false;
};

void Ttabs::redrawtabs() {
    if (!bm || bm->width() < 1)
        return;
    try {
        // A tab's enabled flag decides whether it appears in the row at all; greying is a separate
        // flag.
        showing = 0;
        for (auto& t : list)
            showing += t->enabled ? 1 : 0;
        // The selected tab is not in the row, so the first one that is takes over. setSel redraws
        // the band on its way, or queues the tab if a selection is running, hence the return.
        if (fsel && !fsel->enabled) {
            for (auto& t : list)
                if (t->enabled) {
                    setSel(t.get());
                    return;
                }
        }
        Tband b;
        b.w = bm->width();
        b.th = gettabheight();
        if (centred)
            centreIndent = width() / 2 - (parent() ? parent()->left() : 0);
        // A nested strip is centred on the middle of its parent tab, and this overrides the plain
        // centring above.
        if (fcentre && fcentre->fhost)
            centreIndent = (fcentre->tabbox.left + fcentre->tabbox.right) / 2 -
                           (fcentre->fhost->left() + left());
        // At least 1, as the paddings below are divided by it. With a base size of 8 and a strip
        // font of 16 the normal padding is gp(12).
        const int32_t f8 = std::max(size8(), 1);
        b.p = tight ? gp(4.0 * ffontsize / f8) : gp(6.0 * ffontsize / f8);
        b.s = tight ? 2 : gp(4.0 * ffontsize / f8);
        b.stripGrey = grayed || !fenabled;
        Canvas& c = bm->canvas();
        // Set before any measuring, since text widths depend on the canvas font.
        setFont(c, tabFont(), ffontsize, false);
        const bool rowShown = !(showing == 1 && fHideSingle);

        // A centreIndent of 0 means the row is not centred. The measuring sets leftIndent, which
        // the background's clip and the layout both use, so it must come first.
        if (centreIndent != 0)
            measureCentring(c, b);
        drawBandBackground(c, b);
        Ttab* lastShownTab = nullptr;
        int32_t rowEnd = leftIndent + 2;
        if (rowShown) {
            rowEnd = layOutAndDrawRow(c, b, lastShownTab);
        } else {
            // Empty boxes, so that the mouse and the hover tint find no tab while the row is
            // hidden.
            for (auto& t : list)
                t->tabbox = {};
        }
        drawCaptionAndHelp(c, b, lastShownTab ? lastShownTab->tabbox.right : rowEnd);
        // The centre tab's name and the drop-down box lie left of the indent and would be cut off
        // by the clip set with the background.
        bm->dc().selectClipRgn(nullptr);
        if (fcentre && rowShown)
            drawCentreName(c, b);
        // Comes from the unscrolled end of the row, so the extent stays the same while the row is
        // scrolled.
        fextent = rowEnd - 4;
        updateScrollButtons();
        if (withDropDown && getcount() > 1)
            drawDropBox(c, b);
        // With DrawOnly the band is drawn but the pages are not moved.
        if (!DrawOnly)
            for (auto& t : list)
                if (t->fpage && fixedWidth(t.get()))
                    setPagesize(t.get());
        if (onPostDraw)
            onPostDraw(this, c);
        invalidate();
    } catch (...) {
        // The previous band stays.
    }
}

Ttab* Ttabs::firstShownTab() const {
    for (auto& t : list)
        if (t->enabled)
            return t.get();
    return nullptr;
}

// Expects the tab font to be set on the canvas. The icon or menu button takes iconRoom once, even
// if the tab has both, and the choice mark adds its own space.
int32_t Ttabs::tabTextWidth(Canvas& c, const Ttab* t, int32_t iconRoom) const {
    int32_t tw = c.textWidth(t->shownName());
    if (t->onIcon || t->onMenu)
        tw += iconRoom;
    if (ischoice)
        tw += gp(10);
    return tw;
}

// Centring: half the row's width from a measuring pass.
void Ttabs::measureCentring(Canvas& c, const Tband& b) {
    int32_t x = 0;
    for (auto& up : list) {
        Ttab* t = up.get();
        if (!t->enabled)
            continue;
        // An unnamed tab is as wide as it is high, th - 4, because the boxes start 4 pixels down.
        const int32_t right = names[static_cast<std::size_t>(indexOf(t))].empty()
                                  ? x + b.th - 4
                                  : x + tabTextWidth(c, t, gp(12 + 4)) + 2 * b.p;
        x = right + b.s;
        if (t->onMenu && !t->menuBut) {
            t->menuBut = new Tbutton(this);
            t->menuBut->option = 6;
            t->menuBut->onClick = {t, &Ttab::menuClick};
            t->onMenu(t);
        }
    }
    // If the pass ends at x = 204, r is 100, and a centreIndent of 300 gives a left indent of 200.
    // In a band only 250 wide that would run over the end, so the indent becomes 250 - 8 - 200 =
    // 42. A row too wide for the band starts at 0.
    const int32_t r = (x - 4) / 2;
    leftIndent = centreIndent - r;
    if (leftIndent + 2 * r > b.w - 8)
        leftIndent = b.w - 8 - 2 * r;
    leftIndent = std::max(leftIndent, 0);
}

// The band's colours and base line; the tabs are then clipped to the right of the indent.
void Ttabs::drawBandBackground(Canvas& c, const Tband& b) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(backcolour);
    c.fillRect(TRect{0, 0, b.w, b.th});
    g->gradBox(c, TRect{0, b.th / 2, b.w, b.th}, backcolour, backcolour2);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(baseLineColour == -1 ? fade(backcolour2, rgb(0, 0, 64), 3) : baseLineColour);
    c.moveTo(0, b.th - 1);
    c.lineTo(b.w, b.th - 1);
    // Keeps tabs scrolled off to the left from being drawn over the indent. The clip narrows with
    // each call, so redrawtabs has to lift it again.
    bm->dc().intersectClipRect(leftIndent, 0, b.w, b.th);
}

// Places each shown tab from the left indent (scrolled to the first tab) and draws it; the right
// edge of the last one before scrolling, with that tab.
int32_t Ttabs::layOutAndDrawRow(Canvas& c, const Tband& b, Ttab*& lastShownTab) {
    int32_t x = leftIndent + 2;
    int32_t rowEnd = x;
    // Reads leftx as the previous layout left it, before the loop writes it anew. It holds the
    // unscrolled position, so with an indent of 0 and leftx 102 the shift is 100 and that tab is
    // drawn at 2.
    const int32_t shift =
        firstTab > 0 && firstTab < getcount() ? gettab(firstTab)->leftx - (leftIndent + 2) : 0;
    for (auto& up : list) {
        Ttab* t = up.get();
        if (!t->enabled) {
            // Hidden tabs get an empty box so they cannot be hit, and their menu button must go
            // with them.
            t->tabbox = {};
            if (t->menuBut)
                t->menuBut->setVisible(false);
            continue;
        }
        const bool named = !names[static_cast<std::size_t>(indexOf(t))].empty();
        t->leftx = x;
        // With x 2, a text 40 wide and a padding of 6, the tab ends at 54; with a space of 4 the
        // next one starts at 58.
        const int32_t right = named ? x + tabTextWidth(c, t, gp(11 + 4)) + 2 * b.p : x + b.th - 4;
        // The 4 pixels above the tabs leave room for the connecting lines that drawTab draws.
        TRect box{x, 4, right, b.th};
        x = right + b.s;
        // Taken before the shift, as the caller needs the row's full length.
        rowEnd = right;
        box.left -= shift;
        box.right -= shift;
        t->tabbox = box;
        lastShownTab = t;
        if (t->onIcon || t->onMenu)
            t->iconRect = {box.right - gp(11 + 4), box.top + gp(3), box.right - gp(4),
                           box.top + gp(3 + 11)};
        // The button is made on first need with the strip as owner, and is deleted together with
        // its tab.
        if (t->onMenu && !t->menuBut) {
            t->menuBut = new Tbutton(this);
            t->menuBut->option = 6;
            t->menuBut->onClick = {t, &Ttab::menuClick};
        }
        if (t->menuBut) {
            const TRect& ir = t->iconRect;
            t->menuBut->TQVcontrol::setBounds(ir.left, ir.top - 2, ir.right - ir.left,
                                              ir.bottom - ir.top);
            t->menuBut->setVisible(true);
        }
        drawTab(c, b, t, box, named);
    }
    return rowEnd;
}

// One tab in its box: its shape, icon, the lines to a centre tab or a vertical tab strip, the
// choice mark and its name (or the plus of an unnamed tab).
void Ttabs::drawTab(Canvas& c, const Tband& b, Ttab* t, const TRect& box, bool named) {
    const bool grey = t->grayed || b.stripGrey;
    // The selected tab is drawn one pixel smaller at the left, top and right than its box. The box
    // itself stays, so the mouse area does not change.
    const std::array<TPoint, 6> shape = tabShape(
        t->selected ? TRect{box.left + 1, box.top + 1, box.right - 1, box.bottom} : box, 1);
    c.pen().setWidth(1);
    if (t->selected) {
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.pen().setColor(grey ? kSilver
                              : (t->selectColour == -1 ? highLightColour : t->selectColour));
        c.brush().setColor(grey ? rgb(220, 220, 220) : selTabColour);
    } else {
        c.pen().setStyle(grey ? plat::gfx::TPenStyle::psDot : plat::gfx::TPenStyle::psSolid);
        c.pen().setColor(grey ? kSilver : kGrey);
        c.brush().setColor(named ? fade(t->tabcolour, 0, 2) : t->tabcolour);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.polygon(shape);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    // Called after the shape is filled, so that what the handler draws on the band is not covered
    // by it.
    if (t->onIcon)
        t->onIcon(t);
    // Links the selected tab to its parent tab in the strip above: from the top edge at
    // centreIndent down 2 pixels, across to the middle of this tab and down to it.
    if (t->selected && fcentre && fcentre->fhost) {
        c.pen().setWidth(2);
        c.pen().setColor(grey ? kSilver : fade(kBlue, kWhite, 60));
        const int32_t mid = (box.left + box.right) / 2;
        c.moveTo(centreIndent, 0);
        c.lineTo(centreIndent, 2);
        c.lineTo(mid, 2);
        c.lineTo(mid, box.top);
        c.pen().setWidth(1);
    }
    if (t->selected && withCentreVtab) {
        c.pen().setWidth(2);
        c.pen().setColor(kBlue);
        const int32_t mid = (box.left + box.right) / 2;
        c.moveTo(mid, box.top);
        c.lineTo(mid, gp(1));
        c.lineTo(0, gp(1));
        c.pen().setWidth(1);
    }
    int32_t textLeft = box.left;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (ischoice) {
        setFont(c, fontman ? fontman->getFontName("Wingdings") : "Wingdings", ffontsize, false);
        c.font().setColor(t->selected ? rgb(0, 180, 0) : rgb(255, 200, 200));
        const std::string mark = glyph(t->selected ? 164 : 161);
        const auto ms = c.textExtent(mark);
        c.textOut(box.left + gp(3), (box.top + box.bottom - ms.cy) / 2, mark);
        // The mark needed a symbol font; without putting the tab font back, the name would be
        // measured and drawn in it.
        setFont(c, tabFont(), ffontsize, false);
        textLeft += gp(10);
    }
    if (named) {
        const std::string tabName = t->shownName();
        const int32_t iconRoom = (t->onIcon || t->onMenu) ? gp(11 + 4) : 0;
        const auto ts = c.textExtent(tabName);
        // Centres the name in what the mark and the icon leave free. For a box from 2 to 54 and a
        // text 40 wide the name starts at (2 + 54 - 40) / 2 = 8.
        const int32_t tx = (textLeft + box.right - iconRoom - ts.cx) / 2;
        const int32_t ty = (box.top + box.bottom - ts.cy) / 2;
        if (grey) {
            // A white copy one pixel down and to the right, under the grey text, gives greyed
            // names an embossed look.
            c.font().setColor(kWhite);
            c.textOut(tx + 1, ty + 1, tabName);
            c.font().setColor(rgb(180, 180, 180));
        } else {
            c.font().setColor(t->selected ? kWhite : t->fontcolour);
        }
        c.textOut(tx, ty, tabName);
    } else if (!t->onIcon) {
        // The plus is two crossed bars. In a box of 16 by 16, hh is 8 and d is 1, so each bar is 8
        // long and 2 thick. Using half the width for both directions works because the box of an
        // unnamed tab is square.
        const int32_t hh = (box.right - box.left) / 2;
        const int32_t d = hh / 6;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(t->fontcolour);
        c.fillRect(
            TRect{box.left + 4 * d, box.top + hh - d, box.right - 4 * d, box.bottom - hh + d});
        c.fillRect(
            TRect{box.left + hh - d, box.top + 4 * d, box.right - hh + d, box.bottom - 4 * d});
    }
}

// The caption right of the row, and the help button at the band's right end.
void Ttabs::drawCaptionAndHelp(Canvas& c, const Tband& b, int32_t rowRight) {
    if (!caption.empty()) {
        setFont(c, uiFont(), os ? os->fontsize(10) : 10, true);
        c.font().setColor(kDropFill);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const auto cs = c.textExtent(caption);
        c.textOut(rowRight + 12, b.th / 2 - cs.cy / 2, caption);
    }
    if (helptopic.empty()) {
        helpbox = {};
        return;
    }
    // For a band 400 wide and 20 high this is {382, 1, 398, 17}. mouseMoved tests the same box.
    helpbox = {b.w - b.th + 2, 1, b.w - 2, b.th - 3};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(backcolour);
    c.fillRect(helpbox);
    if (!helpbm && os) {
        plat::gfx::Bitmap pic;
        // Both sides must exceed 1, because the pixel at (1, 1) is read below as the transparent
        // colour. The picture is kept once loaded; after a failure the next redraw tries again.
        if (plat::gfx::loadImage(os->resourcedir + "HELPBIG.bmp", pic) && pic.width() > 1 &&
            pic.height() > 1) {
            helpbm = std::make_unique<TcanvasBitmap>(pic.width(), pic.height());
            helpbm->canvas().draw(0, 0, pic);
        }
    }
    if (helpbm) {
        const int32_t side = b.th - 4;
        plat::gfx::DC& dc = bm->dc();
        dc.selectClipRgn(nullptr);
        (void)dc.transparentBlt(helpbox.left, helpbox.top, side, side, &helpbm->dc(), 0, 0,
                                helpbm->width(), helpbm->height(), helpbm->bitmap().pixel(1, 1));
    }
}

// The centre tab's name, in grey, left of the first shown tab (and of the drop-down box).
void Ttabs::drawCentreName(Canvas& c, const Tband& b) {
    // Uses the box of the first shown tab, so it has to run after the row is laid out.
    const Ttab* firstShown = firstShownTab();
    if (!firstShown)
        return;
    setFont(c, tabFont(), ffontsize, false);
    c.font().setColor(kSilver);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string pname = fcentre->shownName();
    const auto ps = c.textExtent(pname);
    // The text is aligned to its right end. With the first tab at 200, gp(10) equal to 10 and a
    // drop-down box in a band 20 high, it ends at 170.
    const int32_t endX = firstShown->tabbox.left - gp(10) - (withDropDown ? b.th : 0);
    c.textOut(endX - ps.cx, (b.th - ps.cy) / 2, pname);
}

// The scroll buttons show when the row is wider than the band.
void Ttabs::updateScrollButtons() {
    const int32_t h = scrollButtonsRoom();
    const bool buttons = width() - h < fextent;
    leftBut->setVisible(buttons);
    rightBut->setVisible(buttons);
    Ttab* lastTab = nullptr;
    for (auto& t : list)
        if (t->enabled)
            lastTab = t.get();
    // Scrolling right makes sense only while the last shown tab still reaches under the buttons.
    rightBut->setEnabled(lastTab && lastTab->tabbox.right > leftBut->left());
    leftBut->setEnabled(firstTab > 0);
}

// The drop-down box left of the first shown tab.
void Ttabs::drawDropBox(Canvas& c, const Tband& b) {
    const Ttab* firstShown = firstShownTab();
    const int32_t bw = plat::round32(0.7 * b.th);
    // With no tab shown the box falls to the band's left end. Otherwise, with the first tab at
    // 100, a height of 20 and gp(2) equal to 2, it spans 84 to 98.
    const int32_t right = firstShown ? firstShown->tabbox.left - gp(2) : bw;
    const int32_t left = std::max(right - bw, 0);
    dropBox = {left, 4, left + bw, b.th};
    c.pen().setColor(kWhite);
    c.pen().setWidth(1);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kDropFill);
    c.polygon(tabShape(dropBox, 1));
    // With a top of 4 and a bottom of 20 the lines lie at 7, 10, 13 and 16.
    for (int32_t y = dropBox.top + 3; y < dropBox.bottom - 1; y += 3) {
        c.moveTo(dropBox.left + gp(3), y);
        c.lineTo(dropBox.right - gp(3), y);
    }
}

// The order matters: background, band, hover tint, the areas round a fixed-width page, and last
// the handlers, the strip's before the tab's, so that they can draw over everything else.
void Ttabs::paint() {
    try {
        // The base control fills what no page covers with the strip's colour.
        TQVcontrol::paint();
        if (!bm)
            return;
        Canvas& c = canvas();
        const int32_t th = gettabheight();
        const int32_t upTo = leftBut->visible() ? leftBut->left() : width();
        c.copyRect(TRect{0, 0, upTo, th}, bm->canvas(), TRect{0, 0, upTo, th});
        paintTabs();
        // Follows the same rule as fixedWidth: the tab's own limit first, then the strip's, and
        // none at all for -1.
        int32_t fixedW = maxWidth;
        if (fsel && fsel->maxwidth > 0)
            fixedW = fsel->maxwidth;
        if (fsel && fsel->maxwidth == -1)
            fixedW = 0;
        if (fixedW > 0 && fixedW < width()) {
            c.brush().setColor(rgb(235, 245, 255));
            c.brush().setStyle(plat::gfx::TBrushStyle::bsDiagCross);
            plat::gfx::DC* dc = c.handle();
            if (dc) {
                // An opaque background fills the gaps between the hatch lines with the background
                // colour.
                dc->setBkMode(plat::gfx::OPAQUE);
                dc->setBkColor(rgb(248, 252, 255));
            }
            c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
            c.pen().setColor(kSilver);
            if (fsel && fsel->fpage) {
                const TRect pr = fsel->fpage->boundsRect();
                leftRect = {0, th, pr.left, height()};
                rightRect = {pr.right, th, width(), height()};
                c.fillRect(leftRect);
                c.fillRect(rightRect);
                // The page may also end above the strip's lower edge, when its tag caps the
                // height, so the space below it is hatched too.
                c.fillRect(TRect{pr.left, pr.bottom, pr.right, height()});
                c.moveTo(pr.left - 1, th);
                c.lineTo(pr.left - 1, pr.bottom);
                c.lineTo(pr.right, pr.bottom);
                c.lineTo(pr.right, th - 1);
            } else {
                leftRect = {0, th, width(), height()};
                rightRect = {};
                c.fillRect(leftRect);
            }
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        }
        if (withCentreVtab && fsel) {
            c.pen().setWidth(2);
            c.pen().setColor(kBlue);
            const int32_t mid = (fsel->tabbox.left + fsel->tabbox.right) / 2;
            c.moveTo(mid, fsel->tabbox.top);
            c.lineTo(mid, gp(1));
            c.lineTo(0, gp(1));
            c.pen().setWidth(1);
        }
        if (onPostPaint)
            onPostPaint(this, c);
        if (fsel && fsel->onPostPaint)
            fsel->onPostPaint(fsel, c);
    } catch (...) {
    }
}

// The hovered tab tinted 3 % towards red, over the band already copied.
void Ttabs::paintTabs() {
    // An empty box means that the tab left the row after the mouse reached it.
    if (!hit || hit->tabbox.right <= hit->tabbox.left || !osDraw)
        return;
    osDraw->getBlend().Tint(canvas(), hit->tabbox, rgb(255, 0, 0), 3);
}

// ---- mouse

void Ttabs::mouseMoved(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/, int32_t x,
                       int32_t y) {
    try {
        Ttab* old = hit;
        hit = nullptr;
        const TPoint pt{x, y};
        // Right and bottom edges do not count as inside, so a point on the border between two
        // adjoining boxes belongs to only one.
        auto inside = [](const TRect& r, TPoint q) {
            return q.x >= r.left && q.x < r.right && q.y >= r.top && q.y < r.bottom;
        };
        // The help button is tested first and also answers on a disabled strip, while the tabs do
        // not.
        if (!helptopic.empty() && inside(helpbox, pt)) {
            setCursor(plat::ui::crHandPoint);
        } else if (fenabled && !grayed) {
            for (auto& t : list)
                if (t->enabled && !t->grayed && inside(t->tabbox, pt)) {
                    hit = t.get();
                    break;
                }
        }
        if (!hit) {
            // Over the help button no tab is hit either, but the hand cursor set above must stay.
            if (helptopic.empty() || !inside(helpbox, pt))
                setCursor(plat::ui::crDefault);
            if (ph) {
                ph->bm = nullptr;
                ph->hide();
            }
            shownHint_.clear();
            shownHintBm_ = nullptr;
        } else if ((hit != fsel || hit->alwaysShowHint) &&
                   (!hit->hoverCaption.empty() || hit->hoverBm)) {
            setCursor(plat::ui::crHandPoint);
            if (!ph) {
                ph = new TPopHint(this);
                ph->onClick = {this, &Ttabs::hintClicked};
            }
            ph->closeOnMouse = closeOnMouse;
            // The hint hangs from the tab's lower left corner; the popup takes screen coordinates.
            const TPoint at = clientToScreen({hit->tabbox.left, hit->tabbox.bottom});
            if (!hit->hoverBm) {
                // Shown again only when the text differs or a picture was up, so small moves
                // within a tab do not reopen it.
                if (hit->hoverCaption != shownHint_ || shownHintBm_) {
                    ph->withborder = true;
                    ph->setColor(rgb(255, 255, 230));
                    ph->show(at.x, at.y, hit->hoverCaption);
                    shownHint_ = hit->hoverCaption;
                    shownHintBm_ = nullptr;
                    // Remembers which tab the hint belongs to, as hit is cleared when the mouse
                    // moves from the tab onto the hint.
                    hintTab_ = hit;
                }
            } else if (hit != fsel && hit->hoverBm != shownHintBm_) {
                // A hint with a picture is not opened for the selected tab, even with
                // alwaysShowHint.
                ph->bm = hit->hoverBm;
                ph->showBelow(at.x, at.y, hit->hoverCaption, hit->hoverBm);
                shownHint_ = hit->hoverCaption;
                shownHintBm_ = hit->hoverBm;
                hintTab_ = hit;
            }
        } else {
            setCursor(plat::ui::crHandPoint);
            if (ph)
                ph->hide();
            shownHint_.clear();
            shownHintBm_ = nullptr;
        }
        // paint draws the hover tint, so a repaint is needed only when the hovered tab has
        // changed.
        if (hit != old)
            invalidate();
    } catch (...) {
    }
}

void Ttabs::hintClicked(plat::TObject* /*sender*/) {
    Ttab* t = hintTab_;
    // The tab may have been removed since its hint was opened, hence the lookup before selecting
    // it.
    if (t && indexOf(t) >= 0)
        setSel(t);
}

void Ttabs::mousePressed(plat::TObject* /*sender*/, plat::ui::TMouseButton button,
                         plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    if (button == plat::ui::TMouseButton::mbRight)
        return;
    Ttab* target = hit;
    // No hovered tab is known if the mouse has not moved since the last selection, which clears
    // hit. The tab is then found from the click position under the same conditions as in
    // mouseMoved.
    if (!target) {
        for (auto& t : list)
            if (t->enabled && !t->grayed && fenabled && !grayed && x >= t->tabbox.left &&
                x < t->tabbox.right && y >= t->tabbox.top && y < t->tabbox.bottom)
                target = t.get();
    }
    if (target)
        setSel(target);
}

void Ttabs::mouseLeft(plat::TObject* /*sender*/) {
    hit = nullptr;
    if (ph) {
        // A picture hint stays open when the mouse has moved onto it, so that it can be clicked; a
        // text hint closes as soon as the mouse leaves the strip.
        const bool overHint = ph->visible() && shownHintBm_ && plat::ui::hasApplication() &&
                              ph->boundsRect().left <= plat::ui::application().cursorPos().x &&
                              plat::ui::application().cursorPos().x < ph->boundsRect().right &&
                              ph->boundsRect().top <= plat::ui::application().cursorPos().y &&
                              plat::ui::application().cursorPos().y < ph->boundsRect().bottom;
        if (!overHint) {
            ph->hide();
            shownHint_.clear();
            shownHintBm_ = nullptr;
        }
    }
    invalidate();
}

void Ttabs::scrollRight(plat::TObject* /*sender*/) {
    // Skips hidden tabs: from 0, with tab 1 hidden, the row starts at tab 2. If no shown tab
    // follows, firstTab stays.
    for (int32_t i = firstTab + 1; i < getcount(); ++i)
        if (const Ttab* t = gettab(i); t && t->enabled) {
            firstTab = i;
            break;
        }
    redrawtabs();
}

void Ttabs::scrollLeft(plat::TObject* /*sender*/) {
    int32_t i = firstTab - 1;
    // Steps back over hidden tabs: from 3, with tab 2 hidden, it reaches 1. From 0 the index
    // becomes -1, gettab returns null, the loop ends at once and the result is held at 0.
    for (const Ttab* t = gettab(i); i > 0 && t && !t->enabled; t = gettab(i))
        --i;
    firstTab = std::max(i, 0);
    redrawtabs();
}

// ---- messages

void Ttabs::copyData(plat::ui::TMessage& message) {
    // Set first, so that each early return below reports 0.
    message.result = 0;
    const auto* cd = reinterpret_cast<const plat::ui::COPYDATASTRUCT*>(message.lParam);
    if (!cd)
        return;
    // Kind 1 would embed another program's window as a page, which this system does not do.
    if (cd->dwData != 0)
        return;
    // cbData counts bytes and the name is UTF-16, so the count must be even and at most 2048
    // bytes. An odd count would make the copy below overrun the string by one byte.
    if (cd->cbData == 0 || cd->cbData % 2 != 0 || cd->cbData / 2 > kMaxCopyDataName || !cd->lpData)
        return;
    std::u16string tabName(cd->cbData / 2, u'\0');
    // Copied as bytes, because the sender's buffer need not be aligned for 16-bit units.
    std::memcpy(tabName.data(), cd->lpData, cd->cbData);
    // Senders may include the terminator: "Mail" sent as 10 bytes arrives as 5 units and is cut
    // back to 4. A name made only of zeros ends up empty and is refused.
    while (!tabName.empty() && tabName.back() == u'\0')
        tabName.pop_back();
    const std::string utf8 = plat::fromUtf16(tabName);
    if (utf8.empty())
        return;
    add(utf8);
    // add appends, so this is the new tab's index.
    message.result = getcount() - 1;
}

void Ttabs::rescale(plat::ui::TMessage& message) {
    // gettabheight depends on the scale, so the bitmap has to take the new height. This is done
    // here as well because redraw does nothing without a parent.
    bm->setSize(std::max(width(), 1), gettabheight());
    redraw();
    // Nested strips are children of this control, so passing the message on rescales them in the
    // same way.
    for (int32_t i = 0; i < controlCount(); ++i)
        if (plat::ui::TControl* ch = controls(i))
            ch->perform(message.msg, message.wParam, message.lParam);
}

// Copy-data and rescale messages are dealt with completely here and do not reach the base class.
void Ttabs::wndProc(plat::ui::TMessage& message) {
    if (message.msg == plat::ui::WM_COPYDATA) {
        copyData(message);
        return;
    }
    if (message.msg == kRescale) {
        rescale(message);
        return;
    }
    TQVcontrol::wndProc(message);
}

} // namespace qv
