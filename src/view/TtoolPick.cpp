/*
 * Draws the tool palette and answers the mouse on it, and holds small editors and dialogs used
 * with the tools. The palette keeps a list of tools and a parallel list of boxes: defaultToolSet
 * fills the first, layoutButtons measures the captions and fills the second, and paint and hitAt
 * work from the boxes, so a layout must follow a change of the list. A click goes through hitAt to
 * setTool, setMinimize or the undo store, and events tell listeners of a new tool, layout or
 * minimised state. The dialogs run modally and turn the modal result into a plain answer.
 */
#include "view/TtoolPick.h"

#include "controls/TQVbutton.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "project/Tproject.h"
#include "view/TbackUpLive.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>
#include <vector>

namespace qv {

using namespace plat::ui;

namespace {

// The modal result of the marker editor's Delete button.
constexpr int32_t deleteResult = 100;

// Without the os service the term itself serves as the text.
std::string word(const std::string& group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}

} // namespace

// The list starts empty; layout, painting and mouse handling stop early until tools are added.
TtoolPick::TtoolPick(TComponent* aowner)
    : TQVcontrol(aowner), qc(std::make_unique<TquickColours>()) {
    onMouseLeave = {this, &TtoolPick::doLeave};
}

// The undo store belongs to the drawing manager, which unhooks the palette when it goes.
TtoolPick::~TtoolPick() = default;

void TtoolPick::updateScale(Tview& v) {
    shownScale = v.scale();
    ++scaleUpdates;
    if (!list.empty())
        invalidate();
}

// Appends without laying out, so box lags behind list until layoutButtons runs, and paint indexes
// box by list position.
void TtoolPick::add(const std::string& toolName, int32_t code) {
    list.push_back({word("tools", toolName), code});
}

// The order matters as well as the codes: pan to text form the first row, edit to select the
// second and the three brushes the last. Inserting a tool pushes later ones across the fixed row
// breaks.
void TtoolPick::defaultToolSet() {
    toolSetID = 0;
    list.clear();
    static constexpr std::pair<const char*, int32_t> kTools[] = {
        {"pan", 1},     {"zoom", 2},           {"polygon", 6},       {"line", 7},
        {"point", 8},   {"text", 11},          {"edit", 12},         {"snap", 55},
        {"join", 56},   {"picker", 19},        {"cutter", 16},       {"tape", 15},
        {"select", 21}, {"polygon brush", 61}, {"modify brush", 63}, {"eraser brush", 62}};
    for (const auto& [toolName, code] : kTools)
        add(toolName, code);
    // Both are positions in the old list, so they are cleared before the layout; a selected of -1
    // also makes layoutButtons pick the current tool again.
    selected = -1;
    hit = -1;
    layoutButtons();
}

namespace {

// Rows break before these button indexes.
constexpr std::size_t kRowBreaks[] = {6, 13};

// Without the os service the pixels are used unscaled, with the fraction cut off.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

using plat::gfx::RGB;

std::string upper(std::string s) {
    // std::toupper requires a value in the range of unsigned char, so the cast keeps bytes of 128
    // and above from arriving as negative numbers.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A filled triangle in the middle of the box pointing up, down, left or right ('u', 'd', 'l',
// 'r'), in the canvas's pen and brush.
void triangle(plat::gfx::Canvas& c, const TRect& r, char direction) {
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t cy = (r.top + r.bottom) / 2;
    // A quarter of the shorter side, at least 2 so that a tiny box still shows a shape. A 12 by 12
    // box at the origin has q = 3, and 'u' gives the points (3,7), (9,7) and (6,4).
    const int32_t q = std::max(2, std::min(r.width(), r.height()) / 4);
    std::vector<TPoint> p;
    switch (direction) {
    case 'u':
        p = {{cx - q, cy + q / 2}, {cx + q, cy + q / 2}, {cx, cy - q / 2 - 1}};
        break;
    case 'd':
        p = {{cx - q, cy - q / 2}, {cx + q, cy - q / 2}, {cx, cy + q / 2 + 1}};
        break;
    case 'l':
        p = {{cx + q / 2, cy - q}, {cx + q / 2, cy + q}, {cx - q / 2 - 1, cy}};
        break;
    default:
        p = {{cx - q / 2, cy - q}, {cx - q / 2, cy + q}, {cx + q / 2 + 1, cy}};
        break;
    }
    c.polygon(p);
}

// Text widths depend on the canvas's current font, so layoutButtons calls this before it measures.
void buttonFont(plat::gfx::Canvas& c) {
    c.font().setName(os ? os->ffontname : std::string("Open Sans"));
    c.font().setSize(7);
}

} // namespace

// Derives the rectangles from the control's width and the captions, so it has to run again when
// either changes. An empty list leaves no boxes and raises no event.
void TtoolPick::layoutButtons() {
    box.clear();
    rows = 0;
    if (list.empty())
        return;
    toolHt = gp(18);
    capH = gp(12);
    plat::gfx::Canvas& c = canvas();
    buttonFont(c);
    std::vector<int32_t> natural;
    // Measured in capitals because paint draws capitals; gp(16) is the space around the caption.
    for (const Ttool& t : list)
        natural.push_back(c.textWidth(upper(t.caption)) + gp(16));
    const int32_t w = width();
    box.resize(list.size());
    std::size_t first = 0;
    int32_t row = 0;
    while (first < list.size()) {
        // A row ends at the first break beyond its start or at the end of the list: 16 tools give
        // the rows 0 to 5, 6 to 12 and 13 to 15.
        std::size_t last = list.size();
        for (std::size_t b : kRowBreaks)
            if (b > first && b < last) {
                last = b;
                break;
            }
        // A row that ends at a break is stretched to the full width; the last row keeps natural
        // widths and leaves its right side for undo and redo.
        const bool stretched = last < list.size();
        int32_t used = 0;
        for (std::size_t i = first; i < last; ++i)
            used += natural[i];
        // Spare width is shared in whole pixels and never goes negative: a width of 300 with 250
        // used by six buttons gives 8 each, and 2 are left over.
        const int32_t extra =
            stretched ? std::max(0, (w - used) / static_cast<int32_t>(last - first)) : 0;
        const int32_t top = capH + row * toolHt;
        int32_t x = 0;
        for (std::size_t i = first; i < last; ++i) {
            int32_t right = x + natural[i] + extra;
            // Ending the last button at the edge takes up the pixels lost in the division.
            if (stretched && i + 1 == last)
                right = w;
            // The extra pixel at the right and bottom makes neighbours share a border line, since
            // the next button starts at right and not at right + 1.
            box[i] = {x, top, right + 1, top + toolHt + 1};
            x = right;
        }
        if (!stretched && row == bottomrow) {
            // With a width of 300 and buttons ending at 200, left is 202 and half is 45, so undo
            // spans 202 to 247 and redo 249 to 294.
            const int32_t left = x + 2;
            const int32_t half = std::max(0, (w - left) / 2 - 4);
            undoRect = {left, top + 1, left + half, top + toolHt - 2};
            redoRect = {left + half + 2, top + 1, left + 2 * half + 2, top + toolHt - 2};
        }
        first = last;
        ++row;
    }
    rows = row;
    fheight = rows * toolHt + capH;
    minimBox = {w - capH, 0, w, capH};
    currentHeight = getCurrentHeight();
    // With no button selected the current tool is set again, or pan (code 1) when there is none;
    // this raises onTool before onLayout.
    if (selected < 0)
        setTool(ftool > 0 ? ftool : 1);
    invalidate();
    onLayout.raise(this);
}

void TtoolPick::resize() {
    TQVcontrol::resize();
    layoutButtons();
}

// A code that is not in the list still becomes the current tool, but no button is highlighted. If
// a code occurs twice, the last button wins.
void TtoolPick::setTool(int32_t value) {
    // Runs first, so the edit is finished while ftool still holds the old tool.
    if (ge)
        ge->finish();
    flastTool = ftool;
    ftool = value;
    if (project)
        project->currentTool = static_cast<uint32_t>(value);
    if (selected >= 0)
        invalidateHit(selected);
    selected = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == value)
            selected = static_cast<int32_t>(i);
    if (selected >= 0)
        invalidateHit(selected);
    // Raised last, so listeners find ftool and selected up to date; choosing the same tool again
    // raises it too.
    onTool.raise(this);
}

void TtoolPick::setMinimize(bool value) {
    fminimized = value;
    currentHeight = getCurrentHeight();
    invalidate();
    onMinimize.raise(this);
}

// Gives a button's index, a kHit code or -1. Buttons are tested in order, so on a shared border
// the lower index wins.
int32_t TtoolPick::hitAt(int32_t x, int32_t y) const {
    const TPoint p{x, y};
    for (std::size_t i = 0; i < box.size(); ++i)
        if (box[i].contains(p))
            return static_cast<int32_t>(i);
    // Undo and redo can be hit only with a store attached, which is why mouseDown uses backUp
    // without a test of its own.
    if (backUp && undoRect.contains(p))
        return kHitUndo;
    if (backUp && redoRect.contains(p))
        return kHitRedo;
    if (minimBox.contains(p))
        return kHitMinimise;
    return -1;
}

void TtoolPick::invalidateHit(int32_t code) {
    (void)code;
    invalidate();
}

void TtoolPick::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    // While the left button is held, the highlight, cursor and hint stay as they were.
    if (list.empty() || (shift & plat::ui::ssLeft) != 0)
        return;
    const int32_t now = hitAt(x, y);
    // Repaints only when the target changes, not for each move within one button.
    if (now != hit) {
        hit = now;
        invalidate();
    }
    setCursor(hit >= 0 ? crHandPoint : crDefault);
    if (hit == kHitUndo)
        setHint(word("edit", "undo"));
    else if (hit == kHitRedo)
        setHint(word("edit", "redo"));
    else
        setHint("");
}

void TtoolPick::doLeave(plat::TObject*) {
    if (hit >= 0) {
        hit = -1;
        invalidate();
    }
}

void TtoolPick::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                          int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (list.empty() || button != plat::ui::TMouseButton::mbLeft)
        return;
    // Tested afresh at the click point, because the last mouse move may be older than a change of
    // layout.
    hit = hitAt(x, y);
    // The kHit codes have to lie outside the list's index range, or they would be taken for
    // buttons here.
    if (hit >= 0 && hit < static_cast<int32_t>(list.size())) {
        setTool(list[static_cast<std::size_t>(hit)].id);
    } else if (hit == kHitMinimise) {
        setMinimize(!fminimized);
    } else if (hit == kHitUndo || hit == kHitRedo) {
        if (hit == kHitUndo)
            backUp->undo();
        else
            backUp->redo();
        invalidate();
    }
}

// paint asks the store what is available, so a repaint is enough to bring the arrow colours up to
// date.
void TtoolPick::doBackUpChange(plat::TObject*) {
    invalidate();
}

void TtoolPick::paint() {
    TQVcontrol::paint();
    if (list.empty())
        return;
    try {
        plat::gfx::Canvas& c = canvas();
        const int32_t w = width();
        const int32_t h = height();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(RGB(0, 0, 80));
        c.fillRect({0, 0, w, capH});
        c.brush().setColor(RGB(220, 220, 220));
        c.fillRect({0, capH, w, fheight});
        c.brush().setColor(RGB(250, 250, 250));
        c.fillRect({0, fheight, w, h});
        c.handle()->setBkMode(plat::gfx::TRANSPARENT);
        // The caption bar: the title and the minimise glyph.
        c.font().setName(os ? os->ffontname : std::string("Open Sans"));
        c.font().setSize(7);
        c.font().setStyle(plat::gfx::fsBold);
        c.font().setColor(RGB(255, 255, 255));
        const std::string title = upper(word("general", "tool box"));
        c.textOut(gp(8), (capH - c.textHeight(title)) / 2, title);
        c.brush().setColor(RGB(255, 255, 255));
        c.pen().setColor(RGB(255, 255, 255));
        triangle(c, minimBox, fminimized ? 'u' : 'd');
        // Undo and redo, blue when they can act, grey when not.
        if (backUp) {
            // Hooked at each paint, so a store attached later is picked up then; the assignment
            // replaces the handler that was there.
            backUp->onChange = {this, &TtoolPick::doBackUpChange};
            auto arrow = [&](const TRect& r, char direction, bool available) {
                c.brush().setColor(available ? RGB(172, 200, 234) : RGB(235, 235, 235));
                c.fillRect(r);
                c.pen().setColor(available ? RGB(0, 0, 160) : RGB(160, 160, 160));
                c.pen().setStyle(plat::gfx::TPenStyle::psDot);
                c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
                c.rectangle(r);
                c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
                c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
                c.brush().setColor(available ? RGB(0, 0, 160) : RGB(160, 160, 160));
                c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
                triangle(c, r, direction);
            };
            arrow(undoRect, 'l', backUp->undoAvailable());
            arrow(redoRect, 'r', backUp->redoAvailable());
        }
        // The buttons: the selected one green with bold white text, the others fading towards
        // blue row by row, a little redder while under the mouse.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const TRect& r = box[i];
            // Recovers the row from the box's top: with capH 12 and toolHt 18, a top of 48 gives
            // row 2 and a fade of 40. The max prevents a division by zero.
            const int32_t row = (r.top - capH) / std::max(toolHt, 1);
            const bool isSelected = static_cast<int32_t>(i) == selected;
            TColor face = r_colour::FadeColour(RGB(255, 255, 255), RGB(172, 200, 234), 20 * row);
            if (static_cast<int32_t>(i) == hit && !isSelected)
                face = r_colour::FadeColour(face, RGB(255, 0, 0), 8);
            c.pen().setColor(RGB(220, 220, 220));
            c.brush().setColor(isSelected ? RGB(0, 128, 0) : face);
            c.rectangle(r);
            // Light lines at the left and top and darker ones at the bottom and right make a
            // button look raised; the selected one stays flat.
            if (!isSelected) {
                c.pen().setColor(RGB(192, 192, 192));
                c.moveTo(r.left + 1, r.bottom - 2);
                c.lineTo(r.left + 1, r.top + 1);
                c.lineTo(r.right - 1, r.top + 1);
                c.pen().setColor(RGB(128, 128, 128));
                c.moveTo(r.left + 1, r.bottom - 2);
                c.lineTo(r.right - 2, r.bottom - 2);
                c.lineTo(r.right - 2, r.top);
            }
            c.font().setSize(7);
            c.font().setStyle(isSelected ? plat::gfx::TFontStyles(plat::gfx::fsBold)
                                         : plat::gfx::TFontStyles());
            c.font().setColor(isSelected ? face : RGB(0, 0, 0));
            const std::string caption = upper(list[i].caption);
            c.textOut(r.left + (r.width() - c.textWidth(caption)) / 2,
                      r.top + (r.height() - c.textHeight(caption)) / 2, caption);
        }
        c.pen().setColor(RGB(0, 0, 255));
        c.moveTo(0, fheight);
        c.lineTo(w, fheight);
        c.pen().setColor(RGB(0, 0, 0));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.rectangle(0, 0, w, h);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } catch (const std::exception&) {
        // A standard exception ends here with a log entry and does not leave the paint handler.
        log("ttoolpick paint fail");
    }
}

void TcaptionPage::doMoveVertex(plat::TObject*) {
    ++vertexMoves;
}

TgobEdit::TgobEdit(TComponent* aowner, TmicroStyle* ams)
    : TQVcontrol(aowner), ms(ams), ce(std::make_unique<TcaptionPage>()) {
    // The buttons share doButton as their click handler, which tells them apart by the sender.
    auto button = [this](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TgobEdit::doButton};
        return b;
    };
    finishBut = button(word("edit", "Finish"));
    delBut = button(word("edit", "Delete"));
    revBut = button(word("edit", "Revert to original"));
    onResize = {this, &TgobEdit::doResize};
    withBackground = true;
    colour = dlgColour;
    setVisible(false);
}

TgobEdit::~TgobEdit() = default;

void TgobEdit::doResize(plat::TObject*) {
    // A width of 200 gives half = 94: Finish spans 4 to 98 and Delete 102 to 196. The lower limit
    // of 1 keeps the widths positive in a very narrow control.
    const int32_t half = std::max((width() - 12) / 2, 1);
    finishBut->setBounds(4, 4, half, 22);
    delBut->setBounds(8 + half, 4, half, 22);
    revBut->setBounds(4, 30, std::max(width() - 8, 1), 22);
}

// changed belongs to the present object, so it starts again at false with each call, even for the
// same object.
void TgobEdit::setGob(Tgob* value) {
    fgob = value;
    changed = false;
}

void TgobEdit::finish() {
    ++finishCalls;
}

void TgobEdit::doModifyGob(plat::TObject*) {
    ++modifyCalls;
    changed = true;
}

void TgobEdit::doButton(plat::TObject* sender) {
    if (sender == finishBut)
        onQuitEdit.raise(sender);
    else if (sender == delBut)
        onDelete.raise(sender);
}

TmarkerEdit::TmarkerEdit() {
    delBut = new Tbutton(this);
    delBut->setParent(this);
    delBut->setCaption(word("general", "Delete"));
    // The button has a modal result of its own, so that execute can tell deletion from OK and from
    // other ways of closing.
    delBut->modalResult = deleteResult;
}

TmarkerEdit::~TmarkerEdit() = default;

// Returns -1 for Delete, 1 for OK and 0 for anything else. It does not remove the marker itself;
// that is left to the caller.
int32_t TmarkerEdit::execute(Tgob* amarker, int32_t x, int32_t y) {
    marker = amarker;
    const int32_t r = TmodalControl::execute(x, y);
    if (r == deleteResult)
        return -1;
    return r == mrOk ? 1 : 0;
}

TtoolDlg::TtoolDlg(TQVini* toolsini) : ini(toolsini) {}

// Any modal result other than mrOk counts as a refusal.
bool TtoolDlg::execute(int32_t x, int32_t y) {
    return TmodalControl::execute(x, y) == mrOk;
}

TbufferDlg::TbufferDlg(TQVini* toolsini, TgobArray* collection)
    : TtoolDlg(toolsini), g(collection) {
    // Each field passes its present value as the fallback; without an options file the fields keep
    // their initial values.
    if (ini) {
        bufferwidth = ini->readFloat("options", "buffer width", bufferwidth);
        bufferOption = ini->readInteger("options", "buffer option", bufferOption);
        retainOriginals =
            ini->readInteger("options", "retain originals", retainOriginals ? 1 : 0) != 0;
    }
}

TcutDlg::TcutDlg(TQVini* toolsini) : TtoolDlg(toolsini) {
    if (ini) {
        cutterwidth = ini->readFloat("options", "cutter width", cutterwidth);
        cutterOption = ini->readInteger("options", "cutter option", cutterOption);
    }
}

TmergeDlg::TmergeDlg(TQVini* toolsini, TgobArray* liveG) : TtoolDlg(toolsini), g(liveG) {}

ToverlapDlg::ToverlapDlg(TQVini* toolsini) : TtoolDlg(toolsini) {
    if (ini)
        sliverSize = ini->readFloat("options", "sliver size", sliverSize);
}

} // namespace qv
