/*
 * Draws a coordinate row above a scale row and turns pointer movement over them into a pop-up menu
 * or a scale slider. paint lays out the areas that doMouseMove tests; a hit starts a timer, and
 * doTimer opens the menu or works out slidescale once the pointer has come to rest. A menu id from
 * goToBase to goToBase + 999 is a go-to code and is handed to onGoto after a short delay, while
 * other positive ids are scales. Chosen scales from both menu and slider pass through setScale.
 */
#include "shell/TscalePanel.h"

#include "bitmap/TosDraw.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Timer.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "ukdata/TprojectionBase.h"
#include "view/TviewHistory.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

using sidepanel::fade;
using sidepanel::gp;
using sidepanel::setFont;

namespace {

constexpr TColor kDarkRed = 0x000080; // RGB(128, 0, 0)
constexpr TColor kGrey = 0x808080;

// RGB(128, 0, 0) faded 90 % towards white.
TColor paleBackground() {
    return fade(kDarkRed, 0xFFFFFF, 90);
}

// Without the units object the scale is rounded to a whole number: 2500.4 gives "1:2500".
std::string scaleText(double scale) {
    if (units)
        return units->scalestr(scale);
    return "1:" + std::to_string(std::llround(scale));
}

std::string quoted(const std::string& caption, const std::string& name) {
    return caption + " \"" + name + "\"";
}

// The text of a line "name=value" before and after its first "=".
std::string nameOf(const std::string& line) {
    // Only the first "=" splits, so "a=b=c" has the name "a" and the value "b=c". A line without
    // one is all name, and its value is empty.
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(0, eq);
}
std::string valueOf(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// The offset is what lets doMenu tell a go-to entry from a scale, so a code has to stay below
// 1000.
TmenuItem3* addGoto(TmenuItem3& parent, const std::string& caption, int32_t code) {
    return parent.add(caption, TscalePanel::goToBase + code);
}

// Marks whatever was added last, so it has to run before the first entry of the next group. An
// empty menu is left as it is.
void endGroupAtLast(TmenuItem3& parent) {
    if (parent.getcount() > 0)
        parent.getMi(parent.getcount() - 1)->endOfGroup = true;
}

} // namespace

TscalePanel::TscalePanel(plat::ui::TComponent* aowner, Tview* view, Tproject* aproject)
    : TQVcontrol(aowner), root(std::make_unique<TmenuItem3>()), fview(view), fproject(aproject) {
    hit = 0;
    onMouseMove = {this, &TscalePanel::doMouseMove};
    onMouseUp = {this, &TscalePanel::doMouseUp};
    onMouseLeave = {this, &TscalePanel::doLeave};
}

TscalePanel::~TscalePanel() {
    markDestroying();
    onMouseMove = {};
    onMouseUp = {};
    onMouseLeave = {};
    // The timer is made without an owner, so nothing else deletes it; left running, it would call
    // doTimer on a destroyed panel.
    stopTimer();
    closeMenu();
}

void TscalePanel::notification(plat::ui::TComponent* component, plat::ui::TOperation op) {
    TQVcontrol::notification(component, op);
    // The menu can be destroyed by others than closeMenu. The freeNotification call in doTimer
    // brings that news here, and dropping the pointer prevents a second delete.
    if (op == plat::ui::TOperation::opRemove && component == qm)
        qm = nullptr;
}

// When the project has layers, paint replaces this value with the layers' own flag through
// refreshLL.
void TscalePanel::setAsLL(bool value) {
    fasLL = value;
    invalidate();
}

void TscalePanel::setCoord(const std::string& text) {
    fcoord = text;
    coordAtt.clear();
    if (fontman && !fontman->charAtt.empty()) {
        const auto chars =
            static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char ch) {
                // Skips UTF-8 continuation bytes, so that characters are counted rather than
                // bytes: "5°" has three bytes but counts as two, to match one attribute per
                // character.
                return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
            }));
        // Attributes of a different length belong to some other text; they stay with the font
        // manager, and this text is drawn plain.
        if (fontman->charAtt.size() == chars) {
            coordAtt = fontman->charAtt;
            // Taken over by this panel, so that a later text of the same length is not matched
            // with them.
            fontman->charAtt.clear();
        }
    }
    invalidate();
}

// Without a project or its layers the last value stays in force.
void TscalePanel::refreshLL() {
    if (fproject && fproject->layers)
        fasLL = fproject->layers->fIsLl;
}

int32_t TscalePanel::coordHeight() const {
    return gp(13);
}

// ==== the menu ====

TgotoFacts TscalePanel::facts() const {
    TgotoFacts f;
    f.latLong = fasLL;
    f.scale = fview ? fview->scale() : 10000;
    f.w3wKey = !r_base::settings().readString("settings", "w3w key", "").empty();
    if (fproject) {
        if (fproject->layers)
            for (int32_t i = 0; i < fproject->layers->getcount(); ++i) {
                const Tlayer* l = fproject->layers->getLayer(i);
                // Layers that cannot be searched are recorded too, because doGoto builds its codes
                // from a layer's position in this list.
                f.layers.push_back({l->name, Tlayers::isSearchable(*l)});
            }
        if (fproject->live && fproject->live->fg)
            f.liveCount = fproject->live->fg->getcount();
        for (int32_t i = 0; i < fproject->gaz.count(); ++i)
            f.projectGaz.push_back(fproject->gaz.strings(i));
        if (fproject->viewHistory)
            f.historyCount = fproject->viewHistory->getcount();
    }
    // Called last, so the handler receives the facts already gathered. The markers flag and the
    // system gazetteers are not set above and keep their initial values unless the handler fills
    // them in.
    if (onFacts)
        onFacts(f);
    return f;
}

void TscalePanel::doGoto(TmenuItem3& r, const TgotoFacts& f) {
    const std::string g = "navigate";
    const auto layerCount = static_cast<int32_t>(f.layers.size());
    // Holds layer positions, not a running count: if layers 0 and 2 are searchable, their codes
    // are 200 and 202.
    std::vector<int32_t> searchable;
    for (int32_t i = 0; i < layerCount; ++i)
        if (f.layers[static_cast<std::size_t>(i)].searchable)
            searchable.push_back(i);
    const auto nSearch = static_cast<int32_t>(searchable.size());
    auto layerName = [&](int32_t i) { return f.layers[static_cast<std::size_t>(i)].name; };

    addGoto(r, word(g, "return to the initial project viewpoint"), 8);
    if (f.historyCount > 1)
        addGoto(r, word(g, "return to the previous view (Backspace)"), 9);
    addGoto(r, word(g, "go to coordinate"), 1);
    // The entry is listed without a key as well, but disabled.
    addGoto(r, word(g, "go to what3words location"), 14)->enabled = f.w3wKey;
    // The object entries take one of three forms. One searchable layer with an empty live layer
    // gives a direct entry; a filled live layer with no searchable one gives code 4 further down;
    // any larger choice gives a submenu. With nothing to search there is no entry at all.
    if (nSearch == 1 && f.liveCount == 0)
        addGoto(r, quoted(word(g, "go to object in"), layerName(searchable[0])),
                200 + searchable[0]);
    if (nSearch > 0 && (f.liveCount > 0 || nSearch > 1)) {
        TmenuItem3* objects = addGoto(r, word(g, "go to object"), 11);
        // From 20 searchable layers on, the entry gets no children and stands for the choice
        // itself, as code 11.
        if (nSearch < 20) {
            if (f.liveCount > 0)
                addGoto(*objects, word(g, "go to live layer object"), 4);
            for (const int32_t i : searchable)
                addGoto(*objects, quoted(word(g, "go to object in"), layerName(i)), 200 + i);
            endGroupAtLast(*objects);
            addGoto(*objects, word(g, "go to object in any layer"), 6);
        }
    }
    if (f.liveCount > 0 && nSearch == 0)
        addGoto(r, word(g, "go to live layer object"), 4);
    if (f.hasMarkers)
        addGoto(r, word(g, "go to marker"), 7);
    endGroupAtLast(r);

    addGoto(r, word(g, "add this viewpoint to default system gazetteer"), 15);
    addGoto(r, word(g, "add this viewpoint to project gazetteer"), 5);
    if (!f.projectGaz.empty()) {
        // A plain heading: doMenu neither goes anywhere nor sets a scale for id 0.
        TmenuItem3* gaz = r.add(word(g, "go to project gazetteer location"), 0);
        const auto n = static_cast<int32_t>(f.projectGaz.size());
        // At most 21 places are listed, with codes 20 to 40. A 22nd place adds a separator and
        // code 99 for the rest.
        for (int32_t i = 0; i < std::min<int32_t>(n, 21); ++i) {
            const std::string& line = f.projectGaz[static_cast<std::size_t>(i)];
            // The value travels in hint; doMenu copies it to key, and onGoto receives it along
            // with the code.
            addGoto(*gaz, nameOf(line), 20 + i)->hint = valueOf(line);
        }
        if (n > 21) {
            gaz->add("-", 0);
            addGoto(*gaz, word(g, "more locations") + "...", 99);
        }
    }
    if (!f.systemGaz.empty()) {
        TmenuItem3* sys = r.add(word(g, "go to system gazetteer location"), 0);
        for (std::size_t i = 0; i < f.systemGaz.size(); ++i) {
            const TgotoFacts::Gazetteer& gz = f.systemGaz[i];
            TmenuItem3* one = addGoto(*sys, gz.name, 100 + static_cast<int32_t>(i));
            // The codes 50 to 68 repeat in each gazetteer, so a chosen place is told apart by its
            // hint, not by its code. A gazetteer with 20 or more places has no children and is
            // left with its own code, 100 + i.
            if (gz.locations.size() < 20)
                for (std::size_t j = 0; j < gz.locations.size(); ++j)
                    addGoto(*one, nameOf(gz.locations[j]), 50 + static_cast<int32_t>(j))->hint =
                        valueOf(gz.locations[j]);
        }
    }
    endGroupAtLast(r);

    // With two or more layers this entry moves into the submenu below, under the same code 399.
    if (layerCount <= 1 && f.liveCount > 0)
        addGoto(r, word(g, "zoom to extent of the live layer"), 399);
    if (layerCount == 1)
        addGoto(r, quoted(word(g, "zoom to extent of"), layerName(0)), 300);
    if (layerCount > 1) {
        TmenuItem3* zoom = addGoto(r, word(g, "zoom to extent of") + "...", 12);
        // At most 19 layers are listed, as codes 300 to 318, which keeps them clear of the live
        // layer's 399.
        if (layerCount < 20) {
            if (f.liveCount > 0)
                addGoto(*zoom, word("general", "live layer"), 399);
            for (int32_t i = 0; i < layerCount; ++i)
                addGoto(*zoom, layerName(i), 300 + i);
        }
    }
    if (!f.latLong) {
        TmenuItem3* other = r.add(word(g, "other scales"), 0);
        other->endOfGroup = true;
        addGoto(*other, word(g, "custom scale"), 2)->endOfGroup = true;
        // These ids are the scales themselves, without goToBase, so doMenu sets them directly.
        for (const double s : {5000000.0, 1000000.0, 500000.0, 100000.0, 50000.0, 10000.0, 5000.0,
                               1000.0, 500.0, 100.0, 50.0, 10.0, 5.0, 1.0})
            other->add(scaleText(s), static_cast<int32_t>(s));
    }
}

// Appends the neat scales around the given one and returns the position of the first that is not
// below it, or -1 if there is none. The position counts the entries already in the menu, so the
// go-to entries must be added before this runs.
int32_t TscalePanel::doScales(TmenuItem3& r, double scale) {
    // Multipliers of each power of ten; the series runs over ten decades from 1.
    static constexpr std::array<double, 14> kNeat = {1, 1.25, 1.5, 2, 2.5, 3,   3.5,
                                                     4, 5,    6,   7, 7.5, 8.0, 9};
    int32_t top = -1;
    double decade = 1;
    // 140 steps make ten full decades of 14 multipliers; the last step adds the single value
    // 10,000,000,000.
    for (int32_t k = 0; k < 141; ++k) {
        if (k > 0 && k % 14 == 0)
            decade *= 10;
        double v = kNeat[static_cast<std::size_t>(k % 14)] * decade;
        if (v >= 100)
            v = std::round(v);
        // Keeps the scales within a factor of 5 either way: at 10000 the list runs from 2000 to
        // 50000.
        if (v < scale / 5 || v > scale * 5)
            continue;
        // Scales are whole from 100 on; smaller ones are not listed by id.
        TmenuItem3* item = r.add(scaleText(v), static_cast<int32_t>(std::lround(v)));
        if (top < 0 && v >= scale)
            top = r.getcount() - 1;
        (void)item;
    }
    return top;
}

// Maps s from 0 to 1 onto scale / 25 to scale * 25 in logarithms, so equal distances multiply the
// scale by equal factors. From 10000, s = 0 gives 400, 0.5 gives 10000 again and 0.75 gives 50000,
// each then passed through NeatScale. The scale has to be above 0 for the logarithm.
double TscalePanel::sliderScale(double scale, double s) {
    const double lo = std::log(scale / 25);
    const double hi = std::log(scale * 25);
    const double v = std::exp(lo + s * (hi - lo));
    // The axis's arithmetic may put a neat scale a hair above itself, which would round up to
    // the next one.
    return Tunits::NeatScale(v * (1 - 1e-9));
}

void TscalePanel::InitMenu(TmenuItem3& r) {
    r.clear();
    const TgotoFacts f = facts();
    doGoto(r, f);
    // For latitude and longitude no scales are listed and topy is -1, which doTimer raises to 0
    // when it shows the menu.
    topy = f.latLong ? -1 : doScales(r, f.scale);
}

// ==== pointer ====

void TscalePanel::startTimer() {
    // A running timer keeps its tick count, so further moves inside the same area do not start it
    // over.
    if (timer)
        return;
    timer = new plat::ui::TTimer(nullptr);
    timer->tag = 0;
    timer->setInterval(20);
    timer->setOnTimer({this, &TscalePanel::doTimer});
}

void TscalePanel::stopTimer() {
    delete timer;
    timer = nullptr;
}

void TscalePanel::closeMenu() {
    if (qm) {
        TquickMenu* m = qm;
        // Cleared before the delete, so that the removal notice and any handler it sets off find
        // no menu here.
        qm = nullptr;
        delete m;
    }
}

void TscalePanel::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/,
                              int32_t ax, int32_t ay) {
    x = ax;
    y = ay;
    const int32_t was = hit;
    if (box.contains({ax, ay})) {
        hit = 1;
        setCursor(plat::ui::crHandPoint);
        startTimer();
    } else {
        // Any move outside the arrow area drops the timer, so on the slider startTimer begins
        // again with a tag of 0 and the pointer has to come to rest once more.
        stopTimer();
        closeMenu();
        if (!fasLL && slideHitBox.contains({ax, ay})) {
            hit = 2;
            setCursor(plat::ui::crHandPoint);
            startTimer();
        } else {
            hit = 0;
            setCursor(plat::ui::crDefault);
        }
    }
    if (hit != was && !(hit == 2 && was == 2))
        invalidate();
}

// Serves two callers, told apart by the sender: os->delay passes the panel itself to finish a
// go-to choice, and the remaining calls are ticks of the hover timer.
void TscalePanel::doTimer(plat::TObject* sender) {
    if (sender == this) {
        // The deferred half of a go-to choice: the menu has closed by now.
        const int32_t code = operation;
        // Copied and emptied before the call, so that a new choice made while onGoto runs does not
        // lose its key afterwards.
        const std::string k = key;
        key.clear();
        if (onGoto)
            onGoto(code, k);
        return;
    }
    if (!timer)
        return;
    // The first tick only records the position. Action follows when a later tick, 20 ms after the
    // one before, finds the pointer where it was.
    if (timer->tag > 0 && x == lastx && y == lasty) {
        stopTimer();
        if (hit == 1 && !qm) {
            InitMenu(*root);
            qm = new TquickMenu(this, root.get());
            qm->freeNotification(this);
            // Scale entries use the whole scale as their id, so the current one is rounded the
            // same way to match.
            if (!fasLL && fview)
                qm->highlight(static_cast<int32_t>(std::lround(fview->scale())));
            qm->onMenuClick = {this, &TscalePanel::doMenu};
            qm->onMouseleave2 = {this, &TscalePanel::doLeaveMenu};
            const TPoint p = clientToScreen({width(), height() - gp(18)});
            navScreen = p;
            qm->show(std::max(topy, 0));
        } else if (hit == 2 && fview) {
            // s is the pointer's share of the slider's width, held within 0 to 1, and 0 for a
            // slider without width. On one 200 wide, 50 pixels in gives 0.25, a fifth of the
            // current scale before rounding.
            const double w = slideBox.right - slideBox.left;
            const double s = w > 0 ? std::clamp((x - slideBox.left) / w, 0.0, 1.0) : 0.0;
            slidescale = sliderScale(fview->scale(), s);
            invalidate();
        }
        return;
    }
    lastx = x;
    lasty = y;
    ++timer->tag;
}

// The view takes the scale before the redraw, so the project is drawn with the new value, and
// listeners hear of it last.
void TscalePanel::setScale(double scale) {
    if (fview)
        fview->setscale(scale);
    if (fproject)
        fproject->redraw();
    if (onUpdateScale)
        onUpdateScale(this);
}

void TscalePanel::doMouseUp(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                            plat::ui::TShiftState /*shift*/, int32_t /*ax*/, int32_t /*ay*/) {
    // Applies the scale from the pointer's last rest on the slider, the one paint shows with the
    // wedge.
    if (hit == 2 && slidescale > 0) {
        setScale(slidescale);
        invalidate();
    }
}

void TscalePanel::doMenu(plat::TObject* sender) {
    auto* item = dynamic_cast<TmenuItem3*>(sender);
    if (!item)
        return;
    const int32_t id = item->id;
    if (id >= goToBase && id <= goToBase + 999) {
        closeMenu();
        // Recovers the code only as long as goToBase is a multiple of 1000: goToBase + 203 gives
        // 203. The code and key wait in these fields until the delayed doTimer call.
        operation = id % 1000;
        key = item->hint;
        if (os)
            (void)os->delay(10, {this, &TscalePanel::doTimer}, this);
    } else if (id > 0) {
        setScale(id);
        closeMenu();
    }
    invalidate();
}

void TscalePanel::doLeaveMenu(plat::TObject* /*sender*/) {
    closeMenu();
}

void TscalePanel::doLeave(plat::TObject* /*sender*/) {
    stopTimer();
    // Leaving the panel may mean moving onto the menu, so it stays open while the pointer is over
    // it or one of its items.
    if (qm && !qm->MouseInMenu()) {
        const plat::ui::TControl* under = sidepanel::underPointer();
        if (!dynamic_cast<const TquickMenu*>(under) && !dynamic_cast<const Tquickmenuitem*>(under))
            closeMenu();
    }
    hit = 0;
    refreshLL();
    invalidate();
}

// ==== look ====

void TscalePanel::paint() {
    refreshLL();
    plat::gfx::Canvas& c = canvas();
    const TColor pale = paleBackground();
    const int32_t w = width();
    const int32_t h = height();
    const int32_t coordH = coordHeight();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(pale);
    c.fillRect(clientRect());
    sidepanel::dottedLine(c, 0, w, 0, kGrey);
    c.pen().setColor(0);
    c.moveTo(w - 1, 0);
    c.lineTo(w - 1, h);

    // The scale row.
    const TRect row{0, coordH, w - 1, h};
    const int32_t rowW = row.width();
    const int32_t rowH = row.height();
    // Measured from the top of the scale row, whereas slideHitBox is shifted down by the
    // coordinate row to suit pointer positions. The left and right edges agree, so doTimer can use
    // this one.
    slideBox = {gp(4), gp(4), rowW - gp(80), rowH - gp(2)};
    slideHitBox = {slideBox.left, slideBox.top + coordH, slideBox.right, slideBox.bottom + coordH};
    const double scale = fview ? fview->scale() : 0;
    std::string scaleStr;
    bool bold = true;
    if (!fasLL && hit == 2 && slidescale > 0) {
        // The wedge: rising from the bottom left to the full height at the right.
        const TRect wedge{slideHitBox.left, slideHitBox.top, slideHitBox.right, slideHitBox.bottom};
        c.brush().setColor(pale);
        c.fillRect(wedge);
        const int32_t m = gp(12) / 2;
        const std::array<TPoint, 3> tri = {TPoint{wedge.left + m, wedge.bottom - 1},
                                           TPoint{wedge.right - m, wedge.bottom - 1},
                                           TPoint{wedge.right - m, wedge.top}};
        c.brush().setColor(kDarkRed);
        c.pen().setColor(kDarkRed);
        c.polygon(tri);
        scaleStr = scaleText(slidescale);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0x0000FF);
        c.textOut(gp(2), coordH + gp(4), scaleStr);
        bold = false;
    } else {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0);
        if (scale > 0)
            (void)TosDraw::DrawMiniScaleBar(c, gp(8), coordH + rowH - gp(5), rowW - 100, scale,
                                            fasLL);
        // The bar centres its labels; the texts below start at their x.
        (void)TfontMan::align(c, plat::gfx::TA_LEFT | plat::gfx::TA_TOP);
        scaleStr = scaleText(scale);
    }
    if (!fasLL && scale > 0) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const int32_t size = os ? os->fontsize() : 8;
        // While the slider is in use this repeats its scale in normal weight; otherwise it shows
        // the view's scale in bold.
        setFont(c, sidepanel::uiFont(), size, bold ? 1 : 0, 0);
        const int32_t tw = c.textWidth(scaleStr);
        const int32_t th = c.textHeight(scaleStr);
        c.textOut(w - gp(16) - tw, coordH + (rowH - th) / 2, scaleStr);
    }
    // The menu arrow.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, sidepanel::namedFont("Arial"), os ? os->fontsize(7) : 7, 0, 0);
    const std::string arrow = sidepanel::glyph(0x25BA);
    c.textOut(w - gp(6) - c.textWidth(arrow) / 2, coordH + (rowH - c.textHeight(arrow)) / 2, arrow);
    c.pen().setColor(0xF0F0F0);
    c.moveTo(0, coordH);
    c.lineTo(w - 1, coordH);

    // The coordinate row.
    const TRect coordRow{0, 2, w - 1, 2 + coordH - 1};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(pale);
    c.fillRect(coordRow);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    std::string text = fcoord;
    TColor textColour = 0;
    if (text.empty()) {
        // With no coordinate set, the row gives the map centre in grey. Lacking a view or a
        // projection, only the label appears.
        textColour = kGrey;
        std::string where;
        if (fview && projection)
            where = projection->coordStr(
                fasLL ? 100 : static_cast<int32_t>(fproject ? fproject->projType : 0),
                fview->centrex, fview->centrey, fview->scale());
        text = word("map", "map centre") + ": " + where;
    }
    setFont(c, sidepanel::uiFont(), os ? os->fontsize() : 8, 0, textColour);
    // The attributes were matched to fcoord, so they are not used for the map centre text.
    if (!coordAtt.empty() && fontman && !fcoord.empty()) {
        // Handed over afresh at each paint from the panel's own copy, as the font manager's list
        // is shared.
        fontman->charAtt = coordAtt;
        fontman->VCentredText(c, 4, coordRow.top, coordRow.bottom, text);
    } else
        c.textOut(4, coordRow.top + (coordRow.height() - c.textHeight(text)) / 2, text);

    // The menu area is the right-hand gp(16) over the full height, coordinate row included.
    box = {w - gp(16), 0, w, h};
}

} // namespace qv
