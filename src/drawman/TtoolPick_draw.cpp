// The drawing, measuring, edit and flood panels of the tool palette.

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "drawman/TtoolPick.h"
#include "drawman/TtoolPick_p.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "view/TeditOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

using plat::gfx::RGB;
using toolpick::gp;

namespace {

// Builds the option rows of the drawing tools, the measuring tape, the edit tool and the flood
// tool, and handles changes made in them. The check boxes, combos and edits are shared between the
// tools, so each build sets caption, tick and enabled state afresh where another tool may have
// left them different. Rows follow one another through layoutY. A change reaches clickDrawing,
// which writes it to the settings, passes it to the snapper or edit operation where that applies,
// and updates the boxes that depend on it. Snapping to layers, infilling and the grid restrict one
// another, so the snap rows are built before the grid row.
constexpr int32_t kCutter = 16;

// The unit name of a code as the tape's boxes show it.
std::string unitName(int32_t code) {
    // The linear list uses 0 and the area list 100 for the automatic choice; both show the same
    // text.
    if (code == 0 || code == 100)
        return word("units", "automatic metric");
    // Without a units table the bare code stands in for the name, so the list entry is still there
    // and can be chosen.
    const std::string name = units ? units->LongUnitName(code) : std::to_string(code);
    return word("units", name);
}

bool isInchUnit(int32_t id) {
    // The two linear codes for which the tape greys the decimal places box.
    return id == 56 || id == 57;
}

// The grid step the snapper takes for a grid of that size: a size not above 0 is chosen from
// the view's scale.
double gridStep(double size) {
    // NaN also fails the comparison and gives -1.
    return size > 0 ? size : -1;
}

} // namespace

// Picks the blocks for one tool and stacks them in call order. Where both appear, buildSnapBlock
// must come before buildGridBlock, which reads the snap box's state and then sets the enabled
// state of the infill and automatic boxes. A tool number not listed adds nothing.
void TtoolPick::buildDrawOptions(int32_t tool) {
    const int32_t w = width();
    const int32_t rowH = gp(18);
    switch (tool) {
    case 6: {
        buildStyleChoice(tool);
        buildSnapBlock(tool);
        buildGridBlock();
        // The tape uses the same box under another caption and another key, so the caption has to
        // be set on each build.
        showAreaBox->setCaption(word("tools", "show area when drawing"));
        placeCheck(showAreaBox, gp(8), 2 * colwidth - gp(4), toolYes(*ini, "show polygon area"));
        layoutY += rowH;
        const bool guides = toolYes(*ini, "show guides");
        placeCheck(guideBox, gp(8), guideBox->getNwidth(), guides);
        // Guides take the left half of the row; distance and segments stand one above the other to
        // their right, as details that apply only while guides are shown.
        const int32_t right = guideBox->left() + guideBox->width() + gp(8);
        placeCheck(distanceBox, right, w - right - gp(2), toolYes(*ini, "show distance"));
        distanceBox->setEnabled(guides);
        layoutY += rowH;
        placeCheck(segmentBox, right, w - right - gp(2), toolYes(*ini, "show segments"));
        segmentBox->setEnabled(guides);
        layoutY += rowH;
        buildCircleBlock();
        break;
    }
    case 7: {
        buildStyleChoice(tool);
        buildSnapBlock(tool);
        buildGridBlock();
        const int32_t gw = guideBox->getNwidth();
        placeCheck(guideBox, gp(8), gw, toolYes(*ini, "show guides"));
        layoutY += rowH;
        placeCheck(distanceBox, gp(8), gw, toolYes(*ini, "show distance"));
        // Here the box does not depend on the guides. It must be enabled explicitly, because tool
        // 6 may have left it greyed; the same goes for segments below.
        distanceBox->setEnabled(true);
        layoutY += rowH;
        placeCheck(segmentBox, gp(8), gw, toolYes(*ini, "show segments"));
        segmentBox->setEnabled(true);
        layoutY += rowH;
        buildCircleBlock();
        break;
    }
    case 8:
        buildStyleChoice(tool);
        buildSnapBlock(tool);
        buildGridBlock();
        buildCircleBlock();
        break;
    case 11:
        buildStyleChoice(tool);
        buildGridBlock();
        break;
    case 12:
        buildEditOptions();
        break;
    case 15:
        buildTapeOptions();
        break;
    default:
        break;
    }
}

// Places the snapping rows and passes their state to the snapper. The cutter has its own keys, so
// its snapping choices do not disturb those of the drawing tools.
void TtoolPick::buildSnapBlock(int32_t tool) {
    const int32_t rowH = gp(18);
    const bool cutter = tool == kCutter;
    const bool layers = haveSnapLayers();
    placeCheck(snapToExistingBox, gp(cutter ? 4 : 8), 2 * colwidth - gp(4),
               toolYes(*ini, cutter ? "cutter snap to existing" : "snap to existing"));
    // Without snap layers there is nothing to snap to, whatever the file says.
    snapToExistingBox->setEnabled(layers);
    // A ticked but greyed box counts as off, so the snapper is not told to snap when there are no
    // layers for it.
    if (Tsnapper* s = snapper())
        s->snapToExisting = snapToExistingBox->checked() && snapToExistingBox->fenabled;
    layoutY += rowH;
    // Tools such as 8 and 65 have only the first row; infilling and automatic digitizing belong to
    // tools 6 and 7 and the cutter.
    if (tool != 6 && tool != 7 && !cutter)
        return;
    const int32_t x = gp(cutter ? 16 : 8);
    // The cutter's two sub-options are indented by 12, from 4 to 16, and made 12 narrower, so they
    // end at the same right edge as the row above.
    const int32_t rowW = 2 * colwidth - gp(4) - (cutter ? gp(12) : 0);
    placeCheck(snapInfillBox, x, rowW,
               toolYes(*ini, cutter ? "cutter infill vertices" : "infill vertices"));
    layoutY += rowH;
    placeCheck(snapAutoBox, x, rowW,
               toolYes(*ini, cutter ? "cutter automatic digitizing" : "automatic digitizing"));
    layoutY += rowH;
    if (Tsnapper* s = snapper()) {
        s->infillBetweenClicks = snapInfillBox->checked();
        s->snapAuto = snapAutoBox->checked();
    }
    // For the cutter both options need snapping to be on. For tools 6 and 7 the grid block, built
    // next, decides their enabled state.
    if (cutter) {
        const bool on = snapToExistingBox->fenabled && snapToExistingBox->checked();
        snapInfillBox->setEnabled(on);
        snapAutoBox->setEnabled(on);
    }
}

void TtoolPick::buildGridBlock() {
    // Visibility is tested too, because tool 11 has a grid but no snap row, and the hidden box may
    // still carry a tick from another tool.
    const bool existingOn =
        snapToExistingBox->visible() && snapToExistingBox->fenabled && snapToExistingBox->checked();
    const bool enabled = !existingOn;
    // Snapping to layers takes precedence: the grid then shows unticked and greyed, while its
    // stored setting is left as it was for the next build.
    placeCheck(gridBox, gp(8), gridBox->getNwidth(), enabled && toolYes(*ini, "snap to grid"));
    gridBox->setEnabled(enabled);
    const int32_t x = gridBox->left() + gridBox->width() + gp(8);
    gridsizeBox->settext(toolpick::shortNumber(toolReal(*ini, "grid"), 3));
    gridsizeBox->setBounds(x, layoutY, gp(40), gp(20));
    gridsizeBox->setVisible(true);
    gridsizeBox->setEnabled(enabled && gridBox->checked());
    // Infilling and automatic digitizing are unavailable while the grid is on. The shown tick
    // decides this, not the stored setting, so a grid overruled by layer snapping does not block
    // them.
    snapInfillBox->setEnabled(!gridBox->checked());
    snapAutoBox->setEnabled(!gridBox->checked());
    layoutY += gp(18);
}

// Places the cursor circle's box with its radius edit directly behind it and gives both values to
// the snapper, so the snapper matches the panel as soon as it is built.
void TtoolPick::buildCircleBlock() {
    const bool on = toolYes(*ini, "with cursor circle");
    placeCheck(circleBox, gp(8), circleBox->getNwidth(), on);
    const double radius = toolReal(*ini, "cursor circle");
    circleEdit->settext(toolpick::shortNumber(radius, 1));
    circleEdit->setBounds(circleBox->left() + circleBox->width(), layoutY, gp(40), gp(20));
    circleEdit->setVisible(true);
    circleEdit->setEnabled(on);
    if (Tsnapper* s = snapper()) {
        s->withCursorCircle = on;
        s->cursorCircle = radius;
    }
    layoutY += gp(22);
}

// Builds the tape's rows: linear unit and decimals, then area unit and decimals, then digitizing
// and guides. The combos start at the middle of the palette, leaving the left half to the captions
// that paintDrawCaptions draws.
void TtoolPick::buildTapeOptions() {
    const int32_t w = width();
    const int32_t rowH = gp(18);
    const int32_t comboX = w / 2;
    const int32_t comboW = gp(120);
    // The items and their choice are set once; afterwards the boxes keep the user's choice.
    if (linearBox->items().count() == 0) {
        // The list order is the order shown; the second argument is the id that is stored and
        // selected by, so entries can be moved without affecting saved settings.
        for (const int32_t id : {0, 2, 1, 4, 53, 52, 62, 56, 57})
            linearBox->add(unitName(id), id);
        for (const int32_t id : {100, 103, 102, 101, 152, 153})
            areaBox->add(unitName(id), id);
        for (TcomboBox* b : {decplacesBox, AreaDecPlacesBox}) {
            // Automatic has the id -1, which leaves 0 to 6 to mean exactly that many decimal
            // places.
            b->add(word("units", "automatic"), -1);
            for (int32_t i = 0; i <= 6; ++i)
                b->add(std::to_string(i), i);
        }
        // The stored ids are selected only after the lists have been filled, as there is no entry
        // to select before that.
        linearBox->setselid(toolInt(*ini, "linear"));
        areaBox->setselid(toolInt(*ini, "area"));
        decplacesBox->setselid(toolInt(*ini, "decplaces"));
        AreaDecPlacesBox->setselid(toolInt(*ini, "area decplaces"));
    }
    const auto combo = [&](TcomboBox* b) {
        b->setBounds(comboX, layoutY, comboW, gp(20));
        b->setVisible(true);
        layoutY += gp(22);
    };
    combo(linearBox);
    combo(decplacesBox);
    decplacesBox->setEnabled(!isInchUnit(linearBox->getselId()));
    showAreaBox->setCaption(word("tools", "show area"));
    // The tape's key is "show area", that of tool 6 "show polygon area", so the shared box
    // remembers one choice for each.
    placeCheck(showAreaBox, gp(8), 2 * colwidth - gp(4), toolYes(*ini, "show area"));
    layoutY += rowH;
    combo(areaBox);
    combo(AreaDecPlacesBox);
    areaBox->setEnabled(showAreaBox->checked());
    AreaDecPlacesBox->setEnabled(showAreaBox->checked());
    const int32_t rowW = 2 * colwidth - gp(4);
    placeCheck(snapAutoBox, gp(8), rowW, toolYes(*ini, "automatic digitizing"));
    // The grid row or the cutter may have greyed this shared box; the tape has neither, so it is
    // always available here.
    snapAutoBox->setEnabled(true);
    layoutY += rowH;
    placeCheck(guideBox, gp(8), rowW, toolYes(*ini, "show guides"));
    layoutY += rowH;
    placeCheck(segmentBox, gp(8), rowW, toolYes(*ini, "show segments"));
    segmentBox->setEnabled(true);
    layoutY += rowH;
    buildCircleBlock();
}

void TtoolPick::buildEditOptions() {
    layoutY += gp(14);
    // The caption sits above the slider.
    layoutY += gp(16);
    rangeSlider->setBounds(gp(8), layoutY, gp(150), gp(12));
    rangeSlider->setVisible(true);
    // A stored range outside the slider's 0 to 150 is brought to the nearer end: 200 shows as 150.
    rangeSlider->setPos(std::clamp(toolInt(*ini, "drag influence range"), 0, 150));
    layoutY += gp(16);
}

// Tool 65 gets just the first row of the snap block, then the two flood options.
void TtoolPick::buildFloodOptions() {
    buildStyleChoice(65);
    buildSnapBlock(65);
    const int32_t rowW = 2 * colwidth - gp(4);
    placeCheck(closegapBox, gp(8), rowW, toolYes(*ini, "close line gaps"));
    layoutY += gp(18);
    placeCheck(floodBox, gp(8), rowW, toolYes(*ini, "flood to edge"));
    layoutY += gp(18);
}

// Works out afresh whether the grid can be used after a change to layer snapping or infilling:
// either one greys it. The ticks themselves stay as they are.
void TtoolPick::applyGridRule() {
    const bool existingOn = snapToExistingBox->checked() && snapToExistingBox->fenabled;
    gridBox->setEnabled(!snapInfillBox->checked() && !existingOn);
    // Reads the enabled state set on the line before, so the two statements must stay in this
    // order.
    gridsizeBox->setEnabled(gridBox->fenabled && gridBox->checked());
}

// Compares the sender with each control of these panels and returns false if none matches. The
// shared controls take their key from ftool, so ftool must already be the tool whose panel is
// showing.
bool TtoolPick::clickDrawing(plat::TObject* sender) {
    Tsnapper* s = snapper();
    const bool cutter = ftool == kCutter;
    // An index below 0 means that nothing is selected; the stored unit or number of decimals is
    // then kept.
    const auto unitsChoice = [&](TcomboBox* b, const char* keyName) {
        if (b->getIndex() >= 0)
            writeToolInt(*ini, keyName, b->getselId());
    };
    if (sender == linearBox) {
        unitsChoice(linearBox, "linear");
        // Keeps the decimals box in step with the new unit at once, by the same rule as when the
        // tape's rows are built.
        decplacesBox->setEnabled(!isInchUnit(linearBox->getselId()));
        settingChanged(false);
    } else if (sender == areaBox) {
        unitsChoice(areaBox, "area");
        settingChanged(false);
    } else if (sender == decplacesBox) {
        unitsChoice(decplacesBox, "decplaces");
        settingChanged(false);
    } else if (sender == AreaDecPlacesBox) {
        unitsChoice(AreaDecPlacesBox, "area decplaces");
        settingChanged(false);
    } else if (sender == showAreaBox) {
        // The area unit and its decimals exist only for the tape, so only there does the tick
        // switch them.
        if (ftool == 15) {
            writeToolYes(*ini, "show area", showAreaBox->checked());
            areaBox->setEnabled(showAreaBox->checked());
            AreaDecPlacesBox->setEnabled(showAreaBox->checked());
        } else {
            writeToolYes(*ini, "show polygon area", showAreaBox->checked());
        }
        settingChanged(false);
    } else if (sender == guideBox) {
        writeToolYes(*ini, "show guides", guideBox->checked());
        if (ftool == 6 || ftool == 7) {
            // Same rule as in buildDrawOptions: tool 7 keeps distance and segments available
            // without guides, tool 6 does not.
            const bool on = guideBox->checked() || ftool == 7;
            distanceBox->setEnabled(on);
            segmentBox->setEnabled(on);
        }
        settingChanged(false);
    } else if (sender == distanceBox) {
        writeToolYes(*ini, "show distance", distanceBox->checked());
        settingChanged(true);
    } else if (sender == segmentBox) {
        writeToolYes(*ini, "show segments", segmentBox->checked());
        settingChanged(true);
    } else if (sender == snapToExistingBox) {
        writeToolYes(*ini, cutter ? "cutter snap to existing" : "snap to existing",
                     snapToExistingBox->checked());
        if (s)
            s->snapToExisting = snapToExistingBox->checked();
        if (cutter) {
            // Repeats the cutter's rule from buildSnapBlock, so the two sub-options follow the
            // tick without a rebuild.
            const bool on = snapToExistingBox->fenabled && snapToExistingBox->checked();
            snapInfillBox->setEnabled(on);
            snapAutoBox->setEnabled(on);
        }
        applyGridRule();
        settingChanged(false);
    } else if (sender == snapInfillBox) {
        writeToolYes(*ini, cutter ? "cutter infill vertices" : "infill vertices",
                     snapInfillBox->checked());
        if (s)
            s->infillBetweenClicks = snapInfillBox->checked();
        applyGridRule();
        settingChanged(false);
    } else if (sender == snapAutoBox) {
        writeToolYes(*ini, cutter ? "cutter automatic digitizing" : "automatic digitizing",
                     snapAutoBox->checked());
        if (s)
            s->snapAuto = snapAutoBox->checked();
        settingChanged(true);
    } else if (sender == gridBox) {
        const bool on = gridBox->checked();
        writeToolYes(*ini, "snap to grid", on);
        // Three cases: unticked passes 0, ticked with a stored size above 0 passes that size, and
        // ticked with a size of 0 passes -1, which lets the scale decide.
        if (s)
            s->setGrid(on ? gridStep(toolReal(*ini, "grid")) : 0);
        // The other side of applyGridRule: infilling and automatic digitizing are greyed while the
        // grid is on and come back when it goes off.
        snapInfillBox->setEnabled(!on);
        snapAutoBox->setEnabled(!on);
        gridsizeBox->setEnabled(on);
        settingChanged(false);
    } else if (sender == gridsizeBox) {
        double v = 0;
        // Zero is accepted, as it asks for a step chosen from the scale. Unreadable or negative
        // text leaves the stored size alone.
        if (toolpick::readTypedLocal(gridsizeBox->gettext(), v) && v >= 0)
            writeToolReal(*ini, "grid", v);
        settingChanged(false);
    } else if (sender == circleBox) {
        writeToolYes(*ini, "with cursor circle", circleBox->checked());
        if (s)
            s->withCursorCircle = circleBox->checked();
        circleEdit->setEnabled(circleBox->checked());
        settingChanged(false);
    } else if (sender == circleEdit) {
        double v = 0;
        // The radius goes to the settings and the snapper together, or to neither if the text is
        // unreadable or negative.
        if (toolpick::readTypedLocal(circleEdit->gettext(), v) && v >= 0) {
            writeToolReal(*ini, "cursor circle", v);
            if (s)
                s->cursorCircle = v;
        }
        settingChanged(false);
    } else if (sender == rangeSlider) {
        // The slider's position is fractional and the setting whole: 72.5 is stored as 73.
        // Limiting it first keeps the result within the range that buildEditOptions shows.
        writeToolInt(
            *ini, "drag influence range",
            static_cast<int32_t>(std::lround(std::clamp(rangeSlider->getPos(), 0.0, 150.0))));
        // The edit operation takes its range from the settings, so this has to follow the write
        // above.
        if (toolMan && toolMan->editOps)
            toolMan->editOps->setOptions(*ini);
        settingChanged(true);
    } else if (sender == closegapBox) {
        writeToolYes(*ini, "close line gaps", closegapBox->checked());
        settingChanged(true);
    } else if (sender == floodBox) {
        writeToolYes(*ini, "flood to edge", floodBox->checked());
        settingChanged(true);
    } else {
        return false;
    }
    return true;
}

// Labels whichever of these controls are visible, without asking for the tool, so a panel that
// shows one of them gets its label here.
void TtoolPick::paintDrawCaptions(plat::gfx::Canvas& c) {
    toolpick::setFont(c, 8, false, RGB(0, 0, 0));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const auto left = [&](const plat::ui::TControl* control, const std::string& text) {
        if (!control->visible())
            return;
        c.textOut(control->left() - c.textWidth(text) - gp(4),
                  control->top() + (control->height() - c.textHeight(text)) / 2, text);
    };
    const auto right = [&](const plat::ui::TControl* control, const std::string& text) {
        if (!control->visible())
            return;
        c.textOut(control->left() + control->width() + gp(4),
                  control->top() + (control->height() - c.textHeight(text)) / 2, text);
    };
    left(linearBox, word("units", "linear units"));
    left(areaBox, word("units", "area units"));
    left(decplacesBox, word("units", "linear decimal places"));
    left(AreaDecPlacesBox, word("units", "area decimal places"));
    right(gridsizeBox, word("units", "metres"));
    right(circleEdit, word("units", "metres"));
    // The slider's caption goes into the 16 units that buildEditOptions leaves free above it;
    // changing one means changing the other.
    if (rangeSlider->visible()) {
        c.textOut(rangeSlider->left(), rangeSlider->top() - gp(16),
                  word("tools", "drag influence range"));
        right(rangeSlider, word("units", "pixels"));
    }
}

} // namespace qv
