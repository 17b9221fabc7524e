/*
 * Builds a column of caption strips in which opening one section closes the others and can hand it
 * the height left over. A click runs doTopClick, then setOpen, which asks onNeedPanel for a panel
 * if there is none, then onchangesize, which add() has wired to doChangeOpen. That method closes
 * the rest, stacks the sections and panels, and sets fselected and infoY, the position that
 * setInfoText and paint use afterwards. Panels and pages are held by plain pointer, and
 * notification() clears those pointers when the components are removed.
 */
#include "controls/TsideBar.h"

#include "bitmap/TosDraw.h"
#include "bitmap/Twic.h"
#include "controls/TinfoPanel.h"
#include "controls/TminiToolStrip.h"
#include "controls/TquickMenu.h"
#include "controls/TsubSideBar.h"
#include "controls/TwordWrapLite.h"
#include "controls/r_help.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qv {

using namespace sidepanel;

namespace r_sidePanel {
int32_t defaultWidth = 300;
// Shared by the bars and tested before use in doChangeOpen; the Tstatus destructor resets it when
// it points to the object being destroyed.
Tstatus* status = nullptr;
} // namespace r_sidePanel

namespace {
// Splits at the first separator, so "Area;a;b" gives "Area" and "a;b"; without a separator the
// whole string is the first part.
std::pair<std::string, std::string> splitAt(const std::string& s, char sep) {
    const std::size_t i = s.find(sep);
    if (i == std::string::npos)
        return {s, std::string()};
    return {s.substr(0, i), s.substr(i + 1)};
}

std::string upper(std::string s) {
    // The cast matters where char is signed: std::toupper must not be given a negative value other
    // than EOF.
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}
} // namespace

// ==== TsideBar ====

TsideBar::TsideBar(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setWidth(r_sidePanel::defaultWidth);
    colour = 128;
    tools = new TminiToolStrip(this);
    tools->setParent(this);
    infoPanel = new TinfoPanel(this);
    infoPanel->setParent(this);
    infoPanel->ww->hangingIndent = 0;
    infoPanel->setVisible(false);
    // Wired after the children exist, so the setWidth above cannot run doResize without them.
    onResize = {this, &TsideBar::doResize};
}

TsideBar::~TsideBar() {
    markDestroying();
    // Dropped before clear(), so no layout runs while the sections are being deleted.
    onResize = {};
    clear();
    bm.reset();
}

void TsideBar::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    // Sections, panels and tools can be freed from elsewhere; dropping the pointer here keeps
    // later layout and getSel() from touching a dead component.
    a.erase(std::remove(a.begin(), a.end(), component), a.end());
    if (fselected == component)
        fselected = nullptr;
    if (component == infoPanel)
        infoPanel = nullptr;
    if (component == tools)
        tools = nullptr;
    if (component == topPanel)
        topPanel = nullptr;
    if (component == bottomPanel)
        bottomPanel = nullptr;
}

TsideItem* TsideBar::add(const std::string& caption) {
    auto* s = new TsideItem(this);
    s->setParent(this);
    s->sidebar = this;
    // Copied at this moment, so a handler given to the bar later does not reach sections already
    // added.
    s->onNeedPanel = onNeedPanel;
    s->onStatus = {this, &TsideBar::doStatus};
    s->onchangesize = {this, &TsideBar::doChangeOpen};
    s->onClose = {this, &TsideBar::doClose};
    s->caption = caption;
    // The section is listed but not yet placed; its bounds are set when doChangeOpen next runs.
    a.push_back(s);
    return s;
}

TsideItem* TsideBar::add(const std::string& caption, int32_t code) {
    TsideItem* s = add(caption);
    s->code = code;
    return s;
}

TsideItem* TsideBar::getitem(int32_t index) const {
    return index >= 0 && index < getcount() ? a[static_cast<std::size_t>(index)] : nullptr;
}

// With duplicate codes the last section added wins; an unknown code gives nullptr.
TsideItem* TsideBar::find(int32_t code) const {
    TsideItem* found = nullptr;
    for (TsideItem* s : a)
        if (s->code == code)
            found = s;
    return found;
}

void TsideBar::open(int32_t code) {
    TsideItem* s = find(code);
    if (s && s != getSel())
        setSel(s);
}

void TsideBar::setSel(TsideItem* section) {
    fselected = section;
    if (section) {
        // Opening first lets onNeedPanel build the panel, so fheight reflects it before
        // doChangeOpen measures the section. A null section instead closes whatever is open.
        section->setOpen(true);
        doChangeOpen(section);
    } else
        doChangeOpen(nullptr);
}

// Answers the selection after checking that it is still in the list, so callers get nullptr and
// not a section that has left it.
TsideItem* TsideBar::getSel() const {
    if (!fselected)
        return nullptr;
    return std::find(a.begin(), a.end(), fselected) != a.end() ? fselected : nullptr;
}

void TsideBar::refreshHeight() {
    doChangeOpen(getSel());
}

// The height left for content once the caption strips, hidden sections' included, and a visible
// info panel are taken off: 600 with five strips of 16 and an info panel of 40 leaves 480.
int32_t TsideBar::getMaxHeight() const {
    int32_t h = height();
    for (const TsideItem* s : a)
        h -= s->capHt;
    if (infoPanel && infoPanel->visible())
        h -= infoPanel->height();
    return h;
}

// Works in two passes: the first settles which section is open and sums the heights of the others,
// the second gives out positions from the top. The sum must be complete before the open section's
// height can be worked out. A null target closes them all.
void TsideBar::doChangeOpen(plat::TObject* targetObj) {
    auto* target = dynamic_cast<TsideItem*>(targetObj);
    const int32_t y0 = topPanel ? topPanel->height() : 0;
    fselected = nullptr;
    // Comes before the heights are summed, because it can show or hide the info panel and so
    // change the sum.
    setInfoText("");
    int32_t sum = 0;
    // The list may change under the handlers raised below: work on a copy.
    const std::vector<TsideItem*> sections = a;
    for (TsideItem* s : sections) {
        if (s == target) {
            if (s->onNeedSize) {
                s->onNeedSize(s);
                // fheight includes the section's own caption, which getMaxHeight() has already
                // taken off, so it is added back: a maximum of 480 and a caption of 16 cap a
                // requested 700 at 496.
                s->fheight = std::min(s->fheight, getMaxHeight() + s->capHt);
            }
            // Follows the limit above, since setOpen applies fheight as the section's height.
            s->setOpen(true);
            fselected = s;
        } else
            s->setOpen(false);
        if (!s->hidden && s != target)
            sum += s->height();
        s->setVisible(!s->hidden);
    }
    if (bottomPanel && bottomPanel->visible())
        sum += bottomPanel->height();
    if (infoPanel && infoPanel->visible()) {
        infoPanel->setWidth(width());
        sum += infoPanel->height();
    }
    int32_t y = y0;
    for (TsideItem* s : sections) {
        if (s == target) {
            // Set a second time because closing another section in the first pass raises doClose,
            // which clears fselected.
            fselected = s;
            int32_t h = s->height();
            if (s->fopen && s->defaultHeight != 0) {
                // Never below the caption strip, however short the bar.
                const int32_t room = std::max(height() - sum, s->capHt);
                // A positive maxheight limits the section: with a bar of 600, three closed
                // sections of 16 and no panels, room is 552, and a maxheight of 300 wins over it.
                h = s->maxheight > 0 && s->maxheight < room ? s->maxheight : room;
            }
            // One pixel narrower than the bar, leaving the column where paint draws the right
            // border.
            s->setBounds(0, y, width() - 1, h);
            y += h;
        } else {
            s->setOpen(false);
            s->setBounds(0, y, width() - 1, s->height());
            if (!s->hidden)
                y += s->height();
        }
    }
    if (bottomPanel) {
        bottomPanel->setBounds(0, y, width() - 1, bottomPanel->height());
        y += bottomPanel->height();
    }
    // Kept for setInfoText, which may show the info panel between layouts, and for the prompt in
    // paint.
    infoY = y;
    if (infoPanel)
        infoPanel->setBounds(0, infoY, width() - 1, infoPanel->height());
    // With no section open the strip is given an empty text, so the status of a closed one does
    // not linger.
    if (r_sidePanel::status)
        r_sidePanel::status->setcap(fselected ? fselected->fStatus : std::string());
    if (fselected && onOpen)
        onOpen(fselected);
    invalidate();
}

void TsideBar::doStatus(plat::TObject* section) {
    if (onStatus)
        onStatus(section);
}

// Reached from setOpen before fopen changes, so handlers still see the section as open. Status
// listeners are told with nullptr that no section applies.
void TsideBar::doClose(plat::TObject* sectionObj) {
    auto* section = dynamic_cast<TsideItem*>(sectionObj);
    if (section && section->fpage)
        section->fpage->setVisible(false);
    if (onClose)
        onClose(section);
    if (onStatus)
        onStatus(nullptr);
    fselected = nullptr;
}

void TsideBar::setInfoText(const std::string& title, const std::string& text) {
    if (!infoPanel)
        return;
    if (text == infoPanel->value)
        return;
    std::string t = title;
    std::string x = text;
    // Clearing the info text brings back the pop-up text if there is one: "Tip;Drag to move"
    // returns as title "Tip" with text "Drag to move".
    if (x.empty() && !fPopText.empty())
        std::tie(t, x) = splitAt(fPopText, ';');
    infoPanel->ftitle = t;
    infoPanel->setText(x);
    if (!x.empty()) {
        infoPanel->setBounds(0, infoY, width() - 1, infoPanel->height());
        infoPanel->setVisible(true);
    } else
        infoPanel->setVisible(false);
}

void TsideBar::setInfoText(const std::string& text) {
    const auto [t, x] = splitAt(text, ';');
    setInfoText(t, x);
}

void TsideBar::setPopUpInfoText(const std::string& text) {
    // Stored first, so that passing an empty text ends the fallback before setInfoText looks for
    // it.
    fPopText = text;
    setInfoText(text);
}

void TsideBar::setHelp(const std::string& helpkey) {
    try {
        const std::string value = r_help::lookup(helpkey);
        if (value.empty())
            setInfoText("", "");
        else
            setInfoText(value);
    } catch (...) {
        // Help is a courtesy: a failure shows nothing.
    }
}

// The old banner goes first, so an empty name, a missing file or a failed load leaves none and
// paint falls back to the gradient.
void TsideBar::setBanner(const std::string& filename) {
    bm.reset();
    if (!filename.empty() && plat::isRegularFile(filename)) {
        auto b = std::make_unique<plat::gfx::Bitmap>();
        if (r_wic::BMload(*b, filename))
            bm = std::move(b);
    }
    invalidate();
}

void TsideBar::clear() {
    std::vector<TsideItem*> sections;
    // The list is emptied before anything is deleted, so the removal notices that come back to the
    // bar cannot disturb this loop.
    sections.swap(a);
    fselected = nullptr;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        TsideItem* s = sections[i];
        std::string context;
        try {
            setproc("b " + std::to_string(i));
            if (s->fpanel) {
                context = s->fpanel->ClassName();
                seterr(context);
                // Detached before the section is deleted, because the panel belongs to the page
                // that made it; ending the notification keeps it from reporting to a dead section
                // later.
                s->fpanel->setParent(nullptr);
                s->fpanel->removeFreeNotification(s);
                s->fpanel = nullptr;
            }
            delete s;
        } catch (const std::exception&) {
            log("clear " + context);
        }
    }
    setproc("");
}

// Deletes the given panel but keeps its section. The section's pointer and notification are
// dropped before the delete; a null or unknown panel gives false, while a delete that throws is
// logged and still gives true.
bool TsideBar::clear(plat::ui::TControl* panel) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        TsideItem* s = a[i];
        if (panel && s->fpanel == panel) {
            try {
                s->fpanel = nullptr;
                panel->removeFreeNotification(s);
                delete panel;
            } catch (const std::exception&) {
                log("Tsidebar clear failed " + std::to_string(i));
            }
            return true;
        }
    }
    return false;
}

void TsideBar::NullFill(plat::gfx::Canvas& c, const TRect& box) const {
    TosDraw::NullFill(c, box, fade(colour, 0xFFFFFF, 93), fade(colour, 0xFFFFFF, 97));
}

void TsideBar::doResize(plat::TObject* /*sender*/) {
    // The header's text wraps to the bar's width, so its height is worked out anew before it is
    // placed.
    if (auto* header = dynamic_cast<TsideHeader*>(topPanel))
        header->setHeight(header->getHeight());
    if (topPanel)
        topPanel->setBounds(0, 0, width() - 1, topPanel->height());
    if (tools)
        tools->setBounds(0, height() - tools->height(), width(), tools->height());
    for (TsideItem* s : a) {
        // Zero means no limit and stays so; a positive limit is replaced by the room the new size
        // offers.
        if (s->maxheight > 0)
            s->maxheight = getMaxHeight();
        if (auto* ssb = dynamic_cast<TsubSideBar*>(s->fpanel))
            ssb->setMax(getMaxHeight());
    }
    // Handlers must accept nullptr here, as no section may be open; doChangeOpen raises the event
    // again when one is.
    if (onOpen)
        onOpen(getSel());
    doChangeOpen(getSel());
}

void TsideBar::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t h = height();
    if (bm && bm->width() > 0 && bm->height() > 0) {
        // Scales the banner to the bar's width in its own proportions: 400 by 200 on a bar of 300
        // becomes 150 high. It sits at the bottom, and its top left pixel supplies the colour for
        // the space above.
        const int32_t bh =
            static_cast<int32_t>(std::lround(static_cast<double>(bm->height()) * w / bm->width()));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(bm->pixel(0, 0) & 0xFFFFFF);
        c.fillRect({0, 0, w, h - bh});
        c.stretchDraw({0, h - bh, w, h}, *bm);
    } else
        TosDraw::NullFill(c, clientRect(), fade(colour, 0xFFFFFF, 91), fade(colour, 0xFFFFFF, 95));
    c.pen().setColor(0x808080);
    c.moveTo(w - 1, 0);
    c.lineTo(w - 1, h);
    if (!prompt.empty()) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        setFont(c, uiFont(), uiSize(), 0, 0xFF0000);
        c.textOut(w - gp(4) - c.textWidth(prompt), infoY + gp(4), prompt);
    }
    // Raised last, so the handler draws over the background, border and prompt.
    if (onPaint2)
        onPaint2(this);
}

// ==== TsideItem ====

TsideItem::TsideItem(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    // A quick second press is another click, not a double click.
    setControlStyle(controlStyle() & ~plat::ui::csDoubleClicks);
    fcapHt = gp(16);
    capHt = gp(16);
    // Stands until setPanel measures a real panel: room for the content plus the caption strip.
    fheight = gp(100) + gp(16);
    setHeight(capHt);
    onResize = {this, &TsideItem::doResize};
    onMouseMove = {this, &TsideItem::doMouseMove};
    onClick = {this, &TsideItem::doTopClick};
    onMouseEnter = {this, &TsideItem::doMouseEnter};
    onMouseLeave = {this, &TsideItem::doMouseLeave};
}

TsideItem::~TsideItem() {
    markDestroying();
    // Handlers are dropped before the base class is torn down, so no late event enters a section
    // that is partly gone.
    onResize = {};
    onMouseMove = {};
    onClick = {};
    onMouseEnter = {};
    onMouseLeave = {};
    // Panels and pages belong to the page that made them: they outlive the section.
    if (fpanel && fpanel->parent() == this)
        fpanel->setParent(nullptr);
    if (fpage && fpage->parent() == this)
        fpage->setParent(nullptr);
}

void TsideItem::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == fpanel)
        fpanel = nullptr;
    if (component == fpage)
        fpage = nullptr;
    if (component == quickArrow)
        quickArrow = nullptr;
}

void TsideItem::setOpen(bool value) {
    // Raised on a real change from open to closed, not on repeated closing; doChangeOpen relies on
    // this when it closes sections twice.
    if (fopen && !value && onClose)
        onClose(this);
    fopen = value;
    if (value) {
        if (!fpanel && onNeedPanel) {
            WaitCursor wait;
            // The handler is expected to call setPanel, which updates fheight; that is why the
            // height is set after this step. If it supplies no panel, the section opens at the
            // height it already has.
            onNeedPanel(this);
        }
        setHeight(fheight);
    } else
        setHeight(capHt);
    if (fpanel) {
        if (value) {
            if (fpanel->parent() != this)
                fpanel->setParent(this);
            fpanel->setBounds(0, capHt, width(), height() - capHt);
        }
        fpanel->setVisible(value);
    }
    // The page is just shown or hidden with the section; its parent and bounds are left as they
    // are.
    if (fpage)
        fpage->setVisible(value);
}

// Records the panel and takes the open height from it: a panel of 200 under a caption of 16 gives
// 216. Passing the current panel again measures it anew, as doChangeHeight does. Passing nullptr
// closes the section without raising onClose.
void TsideItem::setPanel(plat::ui::TControl* control) {
    if (fpanel && fpanel != control)
        fpanel->removeFreeNotification(this);
    fpanel = control;
    if (control) {
        // Asks for notice of the panel's removal, so notification() can clear the pointer if its
        // owner frees it first.
        control->freeNotification(this);
        fheight = control->height() + capHt;
        control->setParent(this);
        if (fopen)
            setHeight(fheight);
    } else {
        fopen = false;
        fheight = capHt;
        setHeight(capHt);
    }
}

void TsideItem::setPage(plat::ui::TControl* control) {
    if (fpage && fpage != control)
        fpage->removeFreeNotification(this);
    fpage = control;
    if (control)
        control->freeNotification(this);
}

void TsideItem::doChangeHeight(plat::TObject* /*sender*/) {
    // Measures the panel again before asking for a new layout. In a section made by add(), that
    // layout treats this section as the target and so opens it if it was closed.
    setPanel(fpanel);
    if (onchangesize)
        onchangesize(this);
}

void TsideItem::setSubCaption(const std::string& text) {
    if (text == fsubcaption)
        return;
    fsubcaption = text;
    invalidate();
}

void TsideItem::setStatus(const std::string& text) {
    // Stored as well as announced, because doChangeOpen copies it to the status strip when this
    // section is the open one.
    fStatus = text;
    if (onStatus)
        onStatus(this);
}

void TsideItem::setEnabled(bool value) {
    fenabled = value;
    TQVcontrol::setEnabled(value);
    invalidate();
}

TColor TsideItem::getColour() const {
    if (!fenabled)
        return 0xC0C0C0;
    // Disabled grey comes first, then the section's own colour, then the bar's. Zero stands for no
    // special colour, so black cannot be chosen that way.
    TColor c = specialColour != 0 ? specialColour : (sidebar ? sidebar->colour : 128);
    if (fopen)
        c = fade(c, 0, 25);
    return c;
}

void TsideItem::doTopClick(plat::TObject* /*sender*/) {
    // The click event brings no position, so the one saved by doMouseMove is used: with a caption
    // of 16, a click at 15 toggles the section and one at 16 does not.
    if (fy >= capHt)
        return;
    WaitCursor wait;
    setOpen(!fopen);
    // Tested afresh, because the panel handler run by setOpen may have closed the section again
    // through setPanel(nullptr).
    if (fopen) {
        if (onchangesize)
            onchangesize(this);
        // Closing a section above moves this caption, so the pointer is put back on the same spot
        // of it: if one above shrinks from 216 to 16, a caption at 300 lands at 100.
        if (plat::ui::hasApplication() && showing())
            plat::ui::application().setCursorPos(clientToScreen({fx, fy}));
    } else if (onchangesize)
        onchangesize(nullptr);
}

void TsideItem::doResize(plat::TObject* /*sender*/) {
    if (fpanel && fopen)
        fpanel->setBounds(0, capHt, width(), height() - capHt);
    if (quickArrow) {
        // A square at the right end of the caption strip; its colour is renewed here along with
        // its place.
        quickArrow->setBounds(width() - fcapHt, 0, fcapHt, fcapHt);
        quickArrow->setColour(getColour());
        quickArrow->fontcolour = 0xFFFFFF;
    }
}

void TsideItem::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/, int32_t x,
                            int32_t y) {
    fx = x;
    fy = y;
    setCursor(y < capHt ? plat::ui::crHandPoint : plat::ui::crDefault);
    // The box is filled in by paint, so the hint follows the button as it was last drawn.
    if (buttonBox.contains({x, y})) {
        setHint(word("general", "Save project"));
        setShowHint(true);
    } else
        setHint("");
}

void TsideItem::doMouseEnter(plat::TObject* /*sender*/) {
    if (helpString.empty() || !sidebar)
        return;
    const std::string value = r_help::lookup(helpString);
    if (value.empty())
        sidebar->setInfoText("", "");
    else
        sidebar->setInfoText(value);
}

void TsideItem::doMouseLeave(plat::TObject* /*sender*/) {
    // Sending an empty text does not just clear the help: setInfoText then brings back any pop-up
    // text.
    if (!helpString.empty() && sidebar)
        sidebar->setInfoText("", "");
}

void TsideItem::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const TColor col = getColour();
    fcolour = col;
    if (!sidebar || sidebar->withGradient)
        vgradient(c, {0, 0, w, capHt}, col, fade(col, 0xFFFFFF, 25));
    else {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(col);
        c.fillRect({0, 0, w, capHt});
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(fade(0xEAC8AC, 0xFFFFFF, 70));
    c.fillRect({0, capHt, w, height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const TColor fc = sidebar ? sidebar->fontcolour : 0xFFFFFF;
    // A caption such as "Map|layers" is drawn as a bold "MAP" followed by a lighter "layers" in
    // the regular style.
    const auto [first, second] = splitAt(caption, '|');
    setFont(c, uiFont(), sizeOf(7), plat::gfx::fsBold, fc);
    const std::string top = upper(first);
    int32_t x = gp(18);
    const int32_t half = fcapHt / 2;
    // Centred on the strip: with a height of 16 and text 10 high, it starts at 8 - 5 = 3.
    c.textOut(x, half - c.textHeight(top) / 2, top);
    x += c.textWidth(top);
    if (caption.find('|') != std::string::npos) {
        setFont(c, uiFont(), sizeOf(8), 0, fade(col, 0xFFFFFF, 70));
        x += gp(4);
        c.textOut(x, half - c.textHeight(second) / 2, second);
        x += c.textWidth(second);
        setFont(c, uiFont(), sizeOf(7), plat::gfx::fsBold, 0xFFFFFF);
    }
    {
        setFont(c, uiFont(), sizeOf(fopen ? 16 : 12), plat::gfx::fsBold, fc);
        const std::string sign = fopen ? "-" : "+";
        const int32_t span = fopen ? fcapHt - gp(4) : fcapHt - gp(1);
        c.textOut(gp(4), (span - c.textHeight(sign)) / 2, sign);
    }
    if (!fsubcaption.empty()) {
        setFont(c, uiFont(), sizeOf(8), 0, sidebar ? sidebar->fontcolour2 : 0xDCDCDC);
        // x - gp(18) is the width drawn so far, so the subcaption starts gp(8) beyond the
        // caption's end if gp scales evenly.
        c.textOut(gp(26) + (x - gp(18)), half - 1 - c.textHeight(fsubcaption) / 2, fsubcaption);
    }
    if (!buttonCaption.empty()) {
        setFont(c, uiFont(), sizeOf(5), plat::gfx::fsBold, fc);
        const int32_t bw = c.textWidth(buttonCaption) + gp(8);
        // The right margin of gp(24) keeps the button clear of the quick arrow, which takes the
        // last fcapHt. With unscaled sizes, a width of 300 and text 30 wide give a box from 238 to
        // 276.
        buttonBox = {w - gp(24) - bw, 1, w - gp(24), capHt - 3};
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(fade(col, 0xFFFFFF, 25));
        c.pen().setColor(fade(col, 0xFFFFFF, 50));
        c.rectangle(buttonBox);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.textOut(buttonBox.left + gp(4), half - 1 - c.textHeight(buttonCaption) / 2,
                  buttonCaption);
    } else
        buttonBox = {};
    if (!fopen)
        dottedLine(c, 0, w, capHt - 1, fade(sidebar ? sidebar->colour : 128, 0xFFFFFF, 50));
}

// ==== TsideHeader ====

TsideHeader::TsideHeader(TsideBar* bar) : TQVcontrol(bar), sb(bar) {
    if (bar) {
        setParent(bar);
        // Registering as topPanel makes the bar reserve space above its sections and resize the
        // header with itself.
        bar->topPanel = this;
    }
}

int32_t TsideHeader::getHeight() {
    // Zero height makes the header take no space when there is nothing to show or no font manager
    // to measure it.
    if (caption.empty() || !fontman)
        return 0;
    plat::gfx::Canvas& c = canvas();
    setFont(c, uiFont(), uiSize(), 0, 0);
    // Measured against the bar, because the header itself still has its old width when doResize
    // asks. The margins match those in paint, so the text wraps in nearly the same width there.
    const int32_t bw = sb ? sb->width() : width();
    return fontman->WordWrap(c, gp(4), gp(4), bw - gp(8), caption, false) + gp(10);
}

void TsideHeader::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(fade(sb ? sb->colour : 128, 0xFFFFFF, 90));
    c.fillRect(clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, uiFont(), uiSize(), 0, 0);
    if (fontman)
        (void)fontman->WordWrap(c, gp(4), gp(4), width() - gp(8), caption, true);
}

// ==== Tstatus ====

Tstatus::Tstatus(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<plat::gfx::Bitmap>()) {}

Tstatus::~Tstatus() {
    // Compared first, so destroying one strip does not disconnect another that is in use.
    if (r_sidePanel::status == this)
        r_sidePanel::status = nullptr;
}

void Tstatus::setcap(const std::string& text) {
    caption = text;
    // A handler takes over the display entirely: the new caption is stored for it, but this
    // control is not invalidated.
    if (onPaintStatus) {
        onPaintStatus(this);
        return;
    }
    invalidate();
}

void Tstatus::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.fillRect(clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, uiFont(), uiSize(), 0, 0);
    // Right-aligned with a margin of 4: width 300 and text 80 wide start at 216. The fixed sample
    // "Xg" sets the vertical position, so it does not depend on the caption's letters.
    c.textOut(width() - 4 - c.textWidth(caption), (height() - c.textHeight("Xg")) / 2, caption);
}

} // namespace qv
