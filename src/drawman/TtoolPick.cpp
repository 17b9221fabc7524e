/*
 * Runs a palette of tool buttons with an option area below them. doResize turns the tool list into
 * button rectangles in the same order, hitAt maps a point to a button index or a zone code, and
 * setTool makes a tool current, rebuilds its options through UpdateOptions and tells the
 * listeners. The rectangles are shared state: layout and painting set them, while the mouse
 * handlers and partial repaints read them. Option controls are created once, hidden, and shown
 * again as a tool needs them.
 */
#include "drawman/TtoolPick.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TsliderLite.h"
#include "drawman/TgobEdit.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/WinApi.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace qv {

using namespace plat::ui;

namespace toolpick {

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(std::lround(pixels));
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void setFont(plat::gfx::Canvas& c, int32_t size, bool bold, TColor colour) {
    c.font().setName(os ? os->ffontname : std::string("Open Sans"));
    c.font().setSize(size);
    c.font().setStyle(bold ? plat::gfx::TFontStyles(plat::gfx::fsBold) : plat::gfx::TFontStyles());
    c.font().setColor(colour);
}

// Follows UK number rules whatever the local settings are, to match readTypedUK.
std::string shortNumber(double value, int32_t decimals) {
    return Tos::DoubleToStringUK(decimals, value);
}

// Parses into a local first, so the caller's value is untouched when the text is unreadable,
// infinite or NaN.
bool readTypedUK(const std::string& text, double& value) {
    double v = 0;
    if (!Tos::StrToDoubleUK(text, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Reads by the os object's rules when there is one and by UK rules otherwise. As in readTypedUK, a
// failure leaves value unchanged.
bool readTypedLocal(const std::string& text, double& value) {
    double v = 0;
    const bool ok = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// The clear brush lets the text stand on what is already painted. The old style is put back, so a
// caller in the middle of solid fills can carry on.
void textAt(plat::gfx::Canvas& c, int32_t x, int32_t y, const std::string& text) {
    const plat::gfx::TBrushStyle keep = c.brush().style();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(x, y, text);
    c.brush().setStyle(keep);
}

} // namespace toolpick

using plat::gfx::RGB;
using toolpick::gp;
using toolpick::upper;

namespace {

// The background of the option area.
constexpr TColor kOptionBack = RGB(250, 250, 250);

// Rows break before these button indexes.
constexpr std::size_t kRowBreaks[] = {6, 13};

// A glyph centred in the box in Arial.
void glyph(plat::gfx::Canvas& c, const TRect& r, const std::string& text, int32_t size,
           TColor colour) {
    c.font().setName("Arial");
    c.font().setSize(size);
    c.font().setStyle(plat::gfx::TFontStyles());
    c.font().setColor(colour);
    // Measured only after the font is set, since the centring depends on it.
    toolpick::textAt(c, r.left + (r.width() - c.textWidth(text)) / 2,
                     r.top + (r.height() - c.textHeight(text)) / 2, text);
}

// Clears the brush to keep the interior that callers fill beforehand, then leaves pen and brush
// solid whatever they were before. The pen keeps the frame's colour.
void dottedFrame(plat::gfx::Canvas& c, const TRect& r, TColor colour) {
    c.pen().setColor(colour);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(r);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace

TtoolPick::TtoolPick(TComponent* aowner, TmicroStyle* style, TQVini* toolsini)
    : TQVcontrol(aowner), fms(style), qc(std::make_unique<TquickColours>()) {
    if (!toolsini) {
        // With no settings passed in, the palette works on an empty set of its own, which ownIni
        // keeps alive. Settings that are passed in are not owned and must outlive the palette.
        ownIni = std::make_unique<TQVini>(plat::TStringList{});
        toolsini = ownIni.get();
    }
    ini = toolsini;
    // If this already leads to a resize, doResize returns early because the tool list is still
    // empty; none of the controls exists yet.
    setHeight(gp(300));
    // The cutter always starts without a buffer.
    ini->writeFloatUK("options", "cutter width", 0);
    queryLayers = std::make_unique<plat::TStringList>();
    log("toolpick a");
    minwidth = gp(80);
    toolHt = gp(18);
    capH = gp(12);
    colwidth = minwidth;
    backColour = kOptionBack;
    colour = backColour;
    withBackground = true;
    log("toolpick b");
    createControls();
    log("toolpick f");
    onMouseLeave = {this, &TtoolPick::doLeave};
    info = new TtoolInfo(this);
    info->setParent(this);
    info->backcolour = backColour;
    info->setVisible(false);
    log("toolpick g");
    log("TtoolPick create end");
}

// The undo store belongs to the drawing manager, which unhooks the palette when it goes.
TtoolPick::~TtoolPick() = default;

// Everything starts hidden, and UpdateOptions decides what a tool shows. All these controls report
// to the one doClick, which tells them apart by the sender's address, so a new control also needs
// a branch in one of the click handlers.
void TtoolPick::createControls() {
    const auto check = [this](const std::string& caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(word("tools", caption));
        b->setColour(backColour);
        // The option rows give each box its width.
        b->fauto = false;
        b->onClick = {this, &TtoolPick::doClick};
        b->setVisible(false);
        return b;
    };
    const auto combo = [this]() {
        auto* b = new TcomboBox(this);
        b->setParent(this);
        b->onClick = {this, &TtoolPick::doClick};
        b->setVisible(false);
        return b;
    };
    const auto edit = [this](int32_t delayMs) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->delay = delayMs;
        e->onChange = {this, &TtoolPick::doClick};
        e->setVisible(false);
        return e;
    };
    linearBox = combo();
    areaBox = combo();
    decplacesBox = combo();
    AreaDecPlacesBox = combo();
    brushBox = combo();
    cutterBox = combo();
    log("toolpick c");
    showAreaBox = check("show area");
    snapToExistingBox = check("snap to lines and polygons in passive layers");
    snapInfillBox = check("infill snapped vertices between clicks");
    snapAutoBox = check("automatic snap-to digitising");
    localBox = check("clip to enclosing polygon");
    overlapBox = check("allow overlaps");
    clipToLiveBox = check("clip to live layer");
    clipToExistingBox = check("clip to existing lines and polygons");
    guideBox = check("show grid guides");
    distanceBox = check("show line length");
    segmentBox = check("show segment lengths");
    gridBox = check("snap to grid");
    circleBox = check("show cursor circle, radius");
    // The colon is added after translation, so the phrase looked up has none.
    circleBox->setCaption(circleBox->getCaption() + ":");
    closegapBox = check("close gaps at line ends");
    floodBox = check("allow flooding to screen edge");
    islandsBox = check("allow islands in new polygons");
    modifyIslandBox = check("allow islands in modified area of polygon");
    cutterIslandBox = check("retain islands formed by cutting");
    log("toolpick d");
    // Only this box gets a delay of 400; the other edits pass 0.
    diaBox = edit(400);
    gridsizeBox = edit(0);
    circleEdit = edit(0);
    rangeBox = edit(0);
    rangeSlider = new TsliderLite(this);
    rangeSlider->setParent(this);
    rangeSlider->min = 0;
    rangeSlider->max = 150;
    rangeSlider->backColour = backColour;
    rangeSlider->onChange = {this, &TtoolPick::doClick};
    rangeSlider->setVisible(false);
    const auto listBox = [this]() {
        auto* l = new TlistBox(this);
        l->setParent(this);
        l->setItemHeight(gp(14));
        l->onClick = {this, &TtoolPick::doClick};
        l->setVisible(false);
        return l;
    };
    queryBox = listBox();
    pickBox = listBox();
    pickBox->setcheckList(true);
    pickBox->unselectColour = RGB(255, 255, 255);
    pickBox->selectcolour = r_colour::FadeColour(RGB(172, 200, 234), RGB(255, 255, 255), 20);
    pickBox->selectFontColour = RGB(0, 0, 255);
    selectBut = new Tbutton(this);
    selectBut->setParent(this);
    selectBut->setCaption(word("select", "Select by criteria"));
    selectBut->onClick = {this, &TtoolPick::doClick};
    selectBut->setVisible(false);
    log("toolpick e");
}

// Each name is written out beside its member, so a control added to the palette has to be entered
// here by hand to be found by name.
std::vector<std::pair<std::string, plat::ui::TControl*>> TtoolPick::optionControls() const {
    return {{"linearBox", linearBox},
            {"areaBox", areaBox},
            {"decplacesBox", decplacesBox},
            {"AreaDecPlacesBox", AreaDecPlacesBox},
            {"brushBox", brushBox},
            {"cutterBox", cutterBox},
            {"showAreaBox", showAreaBox},
            {"snapToExistingBox", snapToExistingBox},
            {"snapInfillBox", snapInfillBox},
            {"snapAutoBox", snapAutoBox},
            {"localBox", localBox},
            {"overlapBox", overlapBox},
            {"clipToLiveBox", clipToLiveBox},
            {"clipToExistingBox", clipToExistingBox},
            {"guideBox", guideBox},
            {"distanceBox", distanceBox},
            {"segmentBox", segmentBox},
            {"gridBox", gridBox},
            {"circleBox", circleBox},
            {"closegapBox", closegapBox},
            {"floodBox", floodBox},
            {"islandsBox", islandsBox},
            {"modifyIslandBox", modifyIslandBox},
            {"cutterIslandBox", cutterIslandBox},
            {"diaBox", diaBox},
            {"gridsizeBox", gridsizeBox},
            {"circleEdit", circleEdit},
            {"rangeBox", rangeBox},
            {"rangeSlider", rangeSlider},
            {"queryBox", queryBox},
            {"pickBox", pickBox},
            {"selectBut", selectBut},
            {"info", info}};
}

// Raises onLayout only when one of the four zones has moved, which lets paint call it every time.
// The new zones are stored before the event, so a listener that causes another paint does not set
// off an endless round.
void TtoolPick::announceZones() {
    std::vector<TRect> now = {brushRect, diaRect, pixelBox, tipBox};
    if (now == announcedZones)
        return;
    announcedZones = std::move(now);
    onLayout.raise(this);
}

// Does not lay out the new button; it gets a rectangle at the next doResize.
void TtoolPick::add(const std::string& toolName, int32_t code) {
    list.push_back({word("tools", toolName), code});
}

void TtoolPick::defaultToolSet() {
    toolSetID = 0;
    list.clear();
    // The order is tied to the row breaks at 6 and 13: pan to text fill the first row, edit to
    // select the second, and the three brushes the last. Inserting a tool shifts the later ones
    // across these breaks unless they are changed as well.
    static constexpr std::pair<const char*, int32_t> kTools[] = {
        {"pan", 1},     {"zoom", 2},           {"polygon", 6},       {"line", 7},
        {"point", 8},   {"text", 11},          {"edit", 12},         {"snap", 55},
        {"join", 56},   {"picker", 19},        {"cutter", 16},       {"tape", 15},
        {"select", 21}, {"polygon brush", 61}, {"modify brush", 63}, {"eraser brush", 62}};
    for (const auto& [toolName, code] : kTools)
        add(toolName, code);
    // Both are indexes into the list just replaced, so the old values would point at other tools.
    selected = -1;
    hit = -1;
    if (width() > 0)
        doResize(this);
}

void TtoolPick::doResize(plat::TObject*) {
    // Emptied before the early return, so without tools no button can be hit.
    box.clear();
    rows = 0;
    if (list.empty())
        return;
    log("TtoolPick.doresize a");
    const int32_t w = width();
    // A palette narrower than one column (while the window is being made) still has one.
    columns = std::max(1, (w - 1) / std::max(minwidth, 1));
    colwidth = w / columns;
    plat::gfx::Canvas& c = canvas();
    toolpick::setFont(c, 7, false, 0);
    std::vector<int32_t> natural;
    // Measured in upper case because that is how the captions are painted.
    for (const Ttool& t : list)
        natural.push_back(c.textWidth(upper(t.caption)) + gp(16));
    log("TtoolPick.doresize a0");
    box.resize(list.size());
    undoRect = {};
    redoRect = {};
    std::size_t first = 0;
    int32_t row = 0;
    while (first < list.size()) {
        // The row ends at the first break beyond its start, or at the end of the list. Sixteen
        // tools give rows of 6, 7 and 3; five tools give one row. A break equal to the list size
        // does not count, so no empty row follows.
        std::size_t last = list.size();
        for (std::size_t b : kRowBreaks)
            if (b > first && b < last) {
                last = b;
                break;
            }
        const bool stretched = last < list.size();
        int32_t used = 0;
        for (std::size_t i = first; i < last; ++i)
            used += natural[i];
        // Space left over is shared evenly, except in the last row, which keeps its natural
        // widths. At width 300 with six captions needing 270, each button gains 5; when the
        // captions need more than the width, the share is negative and the buttons shrink.
        const int32_t extra = stretched ? (w - used) / static_cast<int32_t>(last - first) : 0;
        const int32_t top = capH + row * toolHt;
        int32_t x = 0;
        for (std::size_t i = first; i < last; ++i) {
            int32_t right = x + natural[i] + extra;
            // Takes up the remainder of the integer division, so a stretched row ends exactly at
            // the palette's edge.
            if (stretched && i + 1 == last)
                right = w;
            // One pixel larger to the right and below, so neighbouring buttons share a frame line.
            box[i] = {x, top, right + 1, top + toolHt + 1};
            x = right;
        }
        // Undo and redo use the space after the last button of the unstretched row. With width 300
        // and the buttons ending at 200, undo spans 202 to 247 and redo 249 to 294. If there is no
        // room both stay empty, and are then neither painted nor hit.
        if (!stretched && row == bottomrow) {
            const int32_t left = x + 2;
            const int32_t half = (w - left) / 2 - 4;
            if (half > 0) {
                undoRect = {left, top + 1, left + half, top + toolHt - 2};
                redoRect = {left + half + 2, top + 1, left + 2 * half + 2, top + toolHt - 2};
            }
        }
        first = last;
        ++row;
    }
    log("TtoolPick.doresize a1");
    rows = row;
    // The option area starts here; paint uses it as the border between the two backgrounds.
    fheight = rows * toolHt + capH;
    minimBox = {w - capH, 0, w, capH};
    // Pan until a tool was chosen; a current tool without a button (flood, box) stays current
    // through later resizes.
    if (selected < 0 && ftool == 0)
        setTool(1);
    log("TtoolPick.doresize b");
    invalidate();
    onLayout.raise(this);
}

void TtoolPick::resize() {
    TQVcontrol::resize();
    doResize(this);
}

// The name becomes part of the phrase "The ... tool" that UpdateOptions passes to word, so
// changing the wording here changes the phrase looked up.
std::string TtoolPick::toolTitleName(int32_t tool) {
    switch (tool) {
    case 19:
        return "picker";
    case 21:
        return "select";
    case 61:
        return "polygon brush";
    case 62:
        return "eraser brush";
    case 63:
        return "modify brush";
    default:
        return Tos::toolname(tool);
    }
}

std::string TtoolPick::brushKind(int32_t tool) {
    switch (tool) {
    case 62:
        return "erase";
    case 63:
        return "modify";
    default:
        return "add";
    }
}

// Makes a tool current whether or not it has a button. The order counts: unfinished editing is
// ended while the old tool is still set, the options are rebuilt next, the brush is then prepared
// for the tools that use one, and onTool comes after all that, so listeners find the palette in
// its new state.
void TtoolPick::setTool(int32_t value) {
    log("TtoolPick.settool " + Tos::toolname(value));
    if (ge)
        ge->finish();
    flastTool = ftool;
    ftool = value;
    if (onRememberTool)
        onRememberTool(value);
    // The old button is marked for repainting before selected changes, the new one afterwards;
    // otherwise two buttons could look selected.
    if (selected >= 0)
        invalidateHit(selected);
    // Stays -1 when no button carries the tool, so none is drawn as selected although ftool is
    // set.
    selected = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == value) {
            selected = static_cast<int32_t>(i);
            break;
        }
    if (selected >= 0)
        invalidateHit(selected);
    log("TtoolPick.settool a");
    UpdateOptions();
    log("TtoolPick.settool b");
    if (toolMan) {
        if (toolMan->liveMan)
            toolMan->liveMan->clearRedrawRect();
        log("TtoolPick.settool b1");
        if (toolMan->snapper)
            toolMan->snapper->withNewObject = false;
        log(std::string("TtoolPick.settool b2 ") + (toolMan->drawOps ? "yes" : "no"));
        if (value == 16 || value == 56 || (value >= 61 && value <= 63)) {
            // The tool manager is switched to the tool first when it has no brush operations yet,
            // because getBrushOps is called straight after.
            if (!toolMan->brushOps)
                toolMan->settool(value);
            TbrushOps& b = toolMan->getBrushOps();
            b.setOptions(value, *ini);
            b.onBrushChange = {this, &TtoolPick::doBrushChange};
        }
    }
    log("TtoolPick.settool c");
    onTool.raise(this);
    // Set after onTool, so it takes key as the listeners left it.
    if (info)
        info->setText(key);
    log("TtoolPick.settool d");
}

// Shows a box on the current line; moving layoutY on is left to the caller.
void TtoolPick::placeCheck(TcheckBox* b, int32_t x, int32_t w, bool checked) {
    b->setchecked(checked);
    // A caption longer than its row keeps to one line as far as the palette's edge allows.
    const int32_t room = std::max(width() - x - gp(2), 1);
    // Widens the box to its caption but not past the palette's edge, and never below the width
    // asked for. Asked for 80 with a caption of 150, it gets 120 when 120 is left and 80 when only
    // 60 is left.
    w = std::min(std::max(w, b->getNwidth()), std::max(w, room));
    b->setBounds(x, layoutY, std::max(w, 1), gp(18));
    b->setVisible(true);
}

Tsnapper* TtoolPick::snapper() const {
    return toolMan ? toolMan->snapper.get() : nullptr;
}

// False as well when there is no tool manager, no snapper or no layer list.
bool TtoolPick::haveSnapLayers() const {
    const Tsnapper* s = snapper();
    return s && s->snapLayers && s->snapLayers->getcount() > 0;
}

// The flag travels as the sender: listeners receive the palette for a reset and null for an
// ordinary change.
void TtoolPick::settingChanged(bool reset) {
    onSettingChanged.raise(reset ? this : nullptr);
}

// Rebuilds the option area from nothing for the current tool: hides every child, places the hint,
// lets the tool's builder show its own controls, then finds a place for the "?" box. It depends on
// rows being up to date, since everything hangs from the bottom of the last button row.
void TtoolPick::UpdateOptions() {
    setproc("UpdateOptions");
    y0_ = rows * toolHt + capH + gp(4);
    layoutY = y0_;
    // Cleared so that the zones of the previous tool can no longer be hit; a builder sets those it
    // needs.
    pixelBox = {};
    tipBox = {};
    diaRect = {};
    for (int32_t i = 0; i < controlCount(); ++i) {
        TControl* child = controls(i);
        if (child)
            child->setVisible(false);
    }
    const int32_t w = width();
    const int32_t h = height();
    info->caption = word("tools", "The " + toolTitleName(ftool) + " tool");
    // Empty means that the hint was not called up from the "?" box; paint fills it in when there
    // is such a box, and doLeave relies on the difference.
    info->tipbox = {};
    // Decides where the hint goes. Tools without options give it the whole option area, and text,
    // edit and picker leave it the part below their controls. For the rest it stays hidden, sized
    // to cover the whole palette, and the "?" box calls it up.
    switch (ftool) {
    case 1:
    case 2:
    case 55:
    case 56:
        info->setBounds(gp(1), y0_, std::max(w - gp(2), 1), std::max(h - gp(2) - y0_, 1));
        info->setVisible(true);
        break;
    case 11:
        info->caption.clear();
        info->setBounds(gp(1), y0_ + gp(86), std::max(w - gp(2), 1),
                        std::max(h - gp(2) - y0_ - gp(86), 1));
        info->setVisible(true);
        break;
    case 12:
        info->caption.clear();
        info->setBounds(gp(1), y0_ + gp(26), std::max(w - gp(2), 1),
                        std::max(h - gp(2) - y0_ - gp(26), 1));
        info->setVisible(true);
        break;
    case 19:
        info->caption.clear();
        info->setBounds(gp(1), y0_ + gp(182), std::max(w - gp(2), 1),
                        std::max(h - gp(2) - y0_ - gp(182), 1));
        info->setVisible(true);
        break;
    default:
        info->setBounds(0, 0, std::max(w, 1), std::max(h, 1));
        // A first position in the lower left corner; it is also what tells placeTipBox that a box
        // is wanted.
        tipBox = {gp(4), h - gp(4) - gp(20), gp(4) + gp(20), h - gp(4)};
        break;
    }
    switch (ftool) {
    case 6:
    case 7:
    case 8:
    case 11:
    case 12:
    case 15:
        buildDrawOptions(ftool);
        break;
    // Flood has options although the default tool set gives it no button.
    case 65:
        buildFloodOptions();
        break;
    case 16:
        buildCutterOptions();
        break;
    case 61:
    case 62:
    case 63:
        buildBrushOptions(ftool);
        break;
    case 19:
        buildPickerOptions();
        break;
    case 21:
        // With any other select option no select controls are built. doChanged uses the value 9 to
        // get through here.
        if (selectOption == 0 || selectOption == 9)
            buildSelectOptions();
        break;
    default:
        break;
    }
    // Has to follow the builders, because it looks at which controls are visible.
    placeTipBox();
    invalidate();
    update();
    // An empty list never equals the four zones, so onLayout is raised even if no zone moved, as
    // the controls may have changed all the same.
    announcedZones.clear();
    announceZones();
    setproc("");
}

// Moves the "?" box to the lower right corner if the options cover the left one. An empty box
// means that the hint is already on show, and nothing is done.
void TtoolPick::placeTipBox() {
    if (tipBox.isEmpty())
        return;
    const int32_t w = width();
    const int32_t h = height();
    // What the options take: their controls, and the areas painted beside them (the tape's
    // colour readout, the brush preview).
    std::vector<TRect> taken;
    for (int32_t i = 0; i < controlCount(); ++i) {
        TControl* child = controls(i);
        if (child && child != info && child->visible())
            taken.push_back(child->boundsRect());
    }
    // The same rectangle that paint gives colourRect; the two must be changed together.
    if (ftool == 15)
        taken.push_back({w - gp(80), h - gp(20), w, h});
    if (ftool >= 61 && ftool <= 63)
        taken.push_back({2 * colwidth, y0_, w, h});
    const auto isFree = [&](const TRect& r) {
        // Apart by a pixel: the box's frame stays in sight.
        const TRect around{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        return std::none_of(taken.begin(), taken.end(), [&](const TRect& t) {
            // Strict comparisons: rectangles that merely touch the widened box do not count as
            // overlapping.
            return t.left < around.right && around.left < t.right && t.top < around.bottom &&
                   around.top < t.bottom;
        });
    };
    const TRect left = {gp(4), h - gp(4) - gp(20), gp(4) + gp(20), h - gp(4)};
    const TRect right = {w - gp(4) - gp(20), left.top, w - gp(4), left.bottom};
    // Left is preferred and is also the answer when both corners are taken. The tape's readout
    // always covers the right corner, so its box stays on the left.
    tipBox = !isFree(left) && isFree(right) ? right : left;
}

void TtoolPick::setms(TmicroStyle* value) {
    fms = value;
    UpdateOptions();
}

void TtoolPick::projectChanged() {
    ini->writeFloatUK("options", "cutter width", 0);
    UpdateOptions();
}

// Any sender but the layer panel, null included, causes a full rebuild. News from the layer panel
// matters only to the select tool, whose options are rebuilt under option 9 before the previous
// value is put back.
void TtoolPick::doChanged(plat::TObject* sender) {
    const bool layersPanel = sender && sender->ClassName() == "TlayerPanel";
    if (!layersPanel) {
        UpdateOptions();
    } else if (ftool == 21) {
        const int32_t keep = selectOption;
        selectOption = 9;
        UpdateOptions();
        selectOption = keep;
    }
}

// Records the state and turns the arrow, but does not change the palette's size; that is left to
// whoever handles onMinimize.
void TtoolPick::setMinimize(bool value) {
    fminimized = value;
    invalidateBox(minimBox);
    onMinimize.raise(this);
}

// A null sender asks for the repaint alone. Otherwise the change is passed on, with the view and
// not the palette as the sender.
void TtoolPick::updateScale(plat::TObject* sender) {
    invalidate();
    update();
    if (sender)
        onScaleChanged.raise(view);
}

// Repainting is enough, since paint asks the store afresh whether each step is available.
void TtoolPick::doBackUpChange(plat::TObject*) {
    invalidateBox(undoRect);
    invalidateBox(redoRect);
}

// Offers the sender to the drawing, brush and select handlers in turn and stops at the first that
// takes it.
void TtoolPick::doClick(plat::TObject* sender) {
    if (!sender)
        return;
    if (clickDrawing(sender) || clickBrush(sender))
        return;
    (void)clickSelect(sender);
}

// Returns a button's index, a zone code or -1. Buttons come first, and on the pixel where two of
// them overlap the lower index wins. Zone codes must be non-negative, as callers test for hit >=
// 0, and must lie above every button index, or they would be taken for buttons.
int32_t TtoolPick::hitAt(int32_t x, int32_t y) const {
    const TPoint p{x, y};
    for (std::size_t i = 0; i < box.size(); ++i)
        if (box[i].contains(p))
            return static_cast<int32_t>(i);
    if (pixelBox.contains(p))
        return kHitPixels;
    if (backUp && undoRect.contains(p))
        return kHitUndo;
    if (backUp && redoRect.contains(p))
        return kHitRedo;
    if (brushRect.contains(p))
        return kHitBrush;
    if (minimBox.contains(p))
        return kHitMinimise;
    if (diaRect.contains(p))
        return kHitDiameter;
    return -1;
}

// Does nothing for -1, and an index left over from a longer tool list fails the range test, so
// callers may pass an old hit as it is.
void TtoolPick::invalidateHit(int32_t code) {
    if (code >= 0 && code < static_cast<int32_t>(box.size())) {
        invalidateBox(box[static_cast<std::size_t>(code)]);
        return;
    }
    switch (code) {
    case kHitPixels:
        invalidateBox(pixelBox);
        break;
    case kHitUndo:
        invalidateBox(undoRect);
        break;
    case kHitRedo:
        invalidateBox(redoRect);
        break;
    case kHitBrush:
        invalidateBox(brushRect);
        break;
    case kHitMinimise:
        invalidateBox(minimBox);
        break;
    case kHitDiameter:
        invalidateBox(diaRect);
        break;
    default:
        break;
    }
}

void TtoolPick::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // While the left button is held the highlight and cursor stay as they were when the press
    // began.
    if (list.empty() || (shift & plat::ui::ssLeft) != 0)
        return;
    const int32_t now = hitAt(x, y);
    // Repaints only when the pointer enters another zone: the one left loses its highlight, the
    // one entered gains it.
    if (now != hit) {
        invalidateHit(hit);
        hit = now;
        invalidateHit(hit);
    }
    if (hit < 0 && tipBox.contains(TPoint{x, y}) && !info->visible()) {
        // Brought to the front because the hint covers the whole palette, including the option
        // controls.
        info->bringToFront();
        info->setVisible(true);
    }
    setCursor(hit >= 0 ? crHandPoint : crDefault);
    switch (hit) {
    case kHitDiameter:
        setHint(word("edit", "change brush diameter"));
        break;
    case kHitBrush:
        setHint(word("edit", "change brush colour and opacity"));
        break;
    case kHitRedo:
        setHint(word("edit", "redo"));
        break;
    case kHitUndo:
        setHint(word("edit", "undo"));
        break;
    default:
        setHint("");
        break;
    }
}

// Removes the highlight, and also the hint if it came from the "?" box. A non-empty tipbox marks
// that case; a hint that is a fixed part of the option area has an empty one and stays.
void TtoolPick::doLeave(plat::TObject*) {
    if (hit >= 0) {
        const int32_t old = hit;
        // Reset before the repaint request, because paintButtons reads hit to choose the face
        // colour.
        hit = -1;
        invalidateHit(old);
    }
    // The hint called up from the "?" box shows over the palette while the pointer stays still
    // on the box; a pointer that goes from there straight off the palette, never having moved
    // over the hint itself, takes it away too.
    if (info->visible() && !info->tipbox.isEmpty() && plat::ui::hasApplication() &&
        plat::ui::application().hoverControl() != info)
        info->setVisible(false);
}

void TtoolPick::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                          int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (list.empty() || button != plat::ui::TMouseButton::mbLeft)
        return;
    // A press without a move before it (after a rebuild of the options) finds its zone too.
    hit = hitAt(x, y);
    // Button indexes are tested before zone codes, the same order as in hitAt.
    if (hit >= 0 && hit < static_cast<int32_t>(list.size())) {
        setTool(list[static_cast<std::size_t>(hit)].id);
    } else if (hit == kHitMinimise) {
        setMinimize(!fminimized);
    } else if (hit == kHitUndo || hit == kHitRedo) {
        (void)undoStep(hit == kHitUndo);
    } else if (hit == kHitDiameter || hit == kHitBrush || hit == kHitPixels) {
        brushZoneDown(hit, x, y);
    }
}

// Returns false when there is no store or when the store had nothing to step. Both arrows are
// repainted, as a single step can change whether either of them is available.
bool TtoolPick::undoStep(bool back) {
    if (!backUp)
        return false;
    const bool stepped = back ? backUp->undo() : backUp->redo();
    invalidateBox(undoRect);
    invalidateBox(redoRect);
    return stepped;
}

void TtoolPick::setColourV(uint32_t value) {
    // Kept even when nothing is drawn, which is the case for other tools and before the first
    // paint with the tape has made the bitmap.
    fcolourV = value;
    if (ftool != 15 || !colourBm)
        return;
    plat::gfx::Canvas& c = colourBm->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(backColour);
    c.fillRect({0, 0, colourBm->width(), colourBm->height()});
    // With a zero top byte there is no colour to show, and the readout is left blank.
    if ((value >> 24) != 0) {
        const auto three = [](uint32_t v) {
            // Masking to one byte limits the number to three digits, so the count of zeros cannot
            // go negative: 7 becomes "007". The value 0xFF0A80FF reads 255:128:010.
            std::string s = std::to_string(v & 0xFF);
            return std::string(3 - s.size(), '0') + s;
        };
        // Red first: the value is a colour, red in its low byte.
        const std::pair<std::string, TColor> parts[] = {{three(value), RGB(255, 0, 0)},
                                                        {":", RGB(0, 0, 0)},
                                                        {three(value >> 8), RGB(0, 160, 0)},
                                                        {":", RGB(0, 0, 0)},
                                                        {three(value >> 16), RGB(0, 0, 255)}};
        toolpick::setFont(c, 9, true, 0);
        int32_t total = 0;
        // The full width is needed before the first part is drawn, because the line is aligned to
        // the right edge while its parts run from left to right.
        for (const auto& part : parts)
            total += c.textWidth(part.first);
        const int32_t base = colourBm->height() - gp(4);
        int32_t x = colourBm->width() - gp(2) - total;
        c.handle()->setBkMode(plat::gfx::TRANSPARENT);
        for (const auto& [text, partColour] : parts) {
            c.font().setColor(partColour);
            c.textOut(x, base - c.textHeight(text) + gp(2), text);
            x += c.textWidth(text);
        }
    }
    canvas().draw(colourRect.left, colourRect.top, colourBm->bitmap());
    invalidateBox(colourRect);
}

// Paints from the background up and ends with the outer frame. It also refreshes state used
// elsewhere: the brush, colour and tip rectangles and the hook on the undo store. An exception is
// logged and goes no further, leaving the picture incomplete.
void TtoolPick::paint() {
    TQVcontrol::paint();
    if (list.empty())
        return;
    try {
        // Emptied on each paint, so an area left from an earlier brush tool cannot be hit.
        brushRect = {};
        plat::gfx::Canvas& c = canvas();
        const int32_t w = width();
        const int32_t h = height();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(RGB(0, 0, 80));
        c.fillRect({0, 0, w, capH});
        c.brush().setColor(RGB(220, 220, 220));
        c.fillRect({0, capH, w, fheight});
        paintCaptionBar(c);
        // Undo and redo, blue when they can act, grey when not.
        if (backUp) {
            // Set on every paint, so a store attached at any time is hooked by the next repaint.
            backUp->onChange = {this, &TtoolPick::doBackUpChange};
            const auto arrow = [&](const TRect& r, const char* text, bool available) {
                // doResize leaves these rectangles empty when the last row has no room for them.
                if (r.isEmpty())
                    return;
                c.brush().setColor(available ? RGB(172, 200, 234) : RGB(220, 220, 220));
                c.fillRect(r);
                dottedFrame(c, r, available ? RGB(0, 0, 200) : RGB(128, 128, 128));
                glyph(c, r, text, 8, available ? RGB(0, 0, 200) : RGB(128, 128, 128));
            };
            arrow(undoRect, "\u25C4", backUp->undoAvailable());
            arrow(redoRect, "\u25BA", backUp->redoAvailable());
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(backColour);
        c.fillRect({0, fheight, w, h});
        paintButtons(c);
        c.pen().setColor(RGB(0, 0, 255));
        c.moveTo(0, fheight);
        c.lineTo(w, fheight);
        if (diaBox->visible() && !diaRect.isEmpty()) {
            double typed = 0;
            int32_t fill = 0;
            if (toolpick::readTypedUK(diaBox->gettext(), typed))
                fill = static_cast<int32_t>(std::clamp(typed, 0.0, 1e6));
            TRect inside{diaRect.left, diaRect.top, std::min(diaRect.right, diaRect.left + fill),
                         diaRect.bottom};
            c.brush().setColor(r_colour::FadeColour(backColour, RGB(255, 0, 0), 8));
            if (!inside.isEmpty())
                c.fillRect(inside);
            dottedFrame(c, diaRect, RGB(128, 128, 128));
        }
        paintDrawCaptions(c);
        paintBrushCaptions(c);
        paintStyleCaptions(c);
        paintSelectCaptions(c);
        if (ftool == 15) {
            colourRect = {w - gp(80), h - gp(20), w, h};
            if (!colourBm) {
                // Made on the first paint with the tape and cleared at once, so it holds plain
                // background until setColourV writes a colour.
                colourBm = std::make_unique<TcanvasBitmap>(gp(76), gp(16));
                colourBm->canvas().brush().setColor(backColour);
                colourBm->canvas().fillRect({0, 0, colourBm->width(), colourBm->height()});
            }
        }
        if (ftool >= 61 && ftool <= 63)
            paintBrush(c);
        if (!tipBox.isEmpty()) {
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            c.brush().setColor(RGB(255, 0, 0));
            c.fillRect(tipBox);
            dottedFrame(c, tipBox, RGB(0, 0, 0));
            toolpick::setFont(c, 13, true, RGB(255, 255, 255));
            c.handle()->setBkMode(plat::gfx::TRANSPARENT);
            c.textOut(tipBox.left + (tipBox.width() - c.textWidth("?")) / 2,
                      tipBox.top + (tipBox.height() - c.textHeight("?")) / 2, "?");
            // Tells doLeave that the hint belongs to the "?" box and has to go when the pointer
            // leaves.
            info->tipbox = tipBox;
        }
        c.pen().setColor(RGB(0, 0, 0));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.rectangle(0, 0, w, h);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        // Comes last, since the zones must be final before listeners are told.
        announceZones();
    } catch (const std::exception&) {
        log("ttoolpick paint fail");
    }
}

void TtoolPick::paintCaptionBar(plat::gfx::Canvas& c) {
    // Drawn at twice the size and scaled down with smoothing.
    const int32_t w = width();
    // Leaves before a bitmap without any area would be made.
    if (w <= 0 || capH <= 0)
        return;
    TcanvasBitmap bm(2 * w, 2 * capH);
    plat::gfx::Canvas& b = bm.canvas();
    b.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    b.brush().setColor(RGB(0, 0, 80));
    b.fillRect({0, 0, 2 * w, 2 * capH});
    toolpick::setFont(b, 13, true, RGB(255, 255, 255));
    b.handle()->setTextCharacterExtra(gp(12) / 4);
    const std::string title = upper(word("general", "tool box"));
    b.handle()->setBkMode(plat::gfx::TRANSPARENT);
    b.textOut(gp(16), (2 * capH - b.textHeight(title)) / 2, title);
    // Spacing is reset before the arrow, whose centring measures the text.
    b.handle()->setTextCharacterExtra(0);
    // Uses doubled coordinates like the rest of this bitmap: a minimise box from 188 to 200
    // becomes 376 to 400.
    glyph(b, {2 * minimBox.left, 0, 2 * minimBox.right, 2 * capH}, fminimized ? "\u25B2" : "\u25BC",
          11, RGB(255, 255, 255));
    // HALFTONE averages the source pixels, which gives the smoothing; the former mode is put back
    // for later drawing on this canvas.
    const int old = c.handle()->setStretchBltMode(plat::gfx::HALFTONE);
    c.stretchDraw({0, 0, w, capH}, bm.bitmap());
    c.handle()->setStretchBltMode(old);
}

void TtoolPick::paintButtons(plat::gfx::Canvas& c) {
    // The selected button green with bold text, the others fading towards blue row by row, a
    // little redder while under the mouse.
    for (std::size_t i = 0; i < list.size() && i < box.size(); ++i) {
        const TRect& r = box[i];
        const int32_t row = (r.top - capH) / std::max(toolHt, 1);
        const bool isSelected = static_cast<int32_t>(i) == selected;
        // Row 0 stays white, and rows 1 and 2 pass 20 and 40 as the strength of the fade.
        TColor face = r_colour::FadeColour(RGB(255, 255, 255), RGB(172, 200, 234), 20.0 * row);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        if (isSelected) {
            c.pen().setColor(backColour);
            c.brush().setColor(RGB(0, 128, 0));
            c.rectangle(r);
        } else {
            if (static_cast<int32_t>(i) == hit)
                face = r_colour::FadeColour(face, RGB(255, 0, 0), 8);
            c.pen().setColor(RGB(220, 220, 220));
            c.brush().setColor(face);
            c.rectangle(r);
            // Lighter lines at the left and top and darker ones at the bottom and right make the
            // button look raised.
            c.pen().setColor(RGB(192, 192, 192));
            c.moveTo(r.left + 1, r.bottom - 2);
            c.lineTo(r.left + 1, r.top + 1);
            c.lineTo(r.right - 1, r.top + 1);
            c.pen().setColor(RGB(128, 128, 128));
            c.moveTo(r.left + 1, r.bottom - 2);
            c.lineTo(r.right - 2, r.bottom - 2);
            c.lineTo(r.right - 2, r.top);
        }
        // The selected caption takes its row's face colour, which gives light text on the green.
        toolpick::setFont(c, 7, isSelected, isSelected ? face : RGB(0, 0, 0));
        c.handle()->setTextCharacterExtra(gp(4) / 4);
        c.handle()->setBkMode(plat::gfx::TRANSPARENT);
        const std::string caption = upper(list[i].caption);
        c.textOut(r.left + (r.width() - c.textWidth(caption)) / 2,
                  r.top + (r.height() - c.textHeight(caption)) / 2, caption);
        // Reset after each caption, because other text on this canvas is measured and drawn
        // without extra spacing.
        c.handle()->setTextCharacterExtra(0);
    }
}

// Skips empty rectangles, so callers need not check whether a zone exists. The false asks for no
// background erase, as paint fills the area itself.
void TtoolPick::invalidateBox(const TRect& r) {
    if (!r.isEmpty())
        plat::ui::invalidateRect(handle(), &r, false);
}

} // namespace qv
