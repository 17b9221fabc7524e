#pragma once

#include "controls/TmodalControl.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
} // namespace plat
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

class TbackUpLive;
class TbrushEdit;
class Tbutton;
class TcanvasBitmap;
class TcheckBox;
class TcomboBox;
class TdataLinkLite;
class Tedit;
class TlistBox;
class TmicroLibraryItem;
class Tsnapper;
class TsliderLite;
class TstyleChoice;
class TstylePick2;
class TwordWrapLite;
class Tgob;
class TgobArray;
class TgobEdit;
class TmicroStyle;
class TQVini;
class TtoolMan;
class Tview;

// The quick colours of the tool palette: the current colour and fill style; onChanged when the
// user picks one.
class TquickColours : public TqvObject {
public:
    QV_CLASS_NAMES(TquickColours, "r_toolPick")
    TColor current = 0;
    int32_t currentFillStyle = 0;
    TNotifyEvent onChanged;
};

// The hint panel of the tool palette: the current tool's title and help text. It is either a
// fixed part of the option area (no "?" box) or called up over the whole palette from the
// palette's "?" box, and then hides itself as soon as the pointer leaves its copy of that box.
class TtoolInfo : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtoolInfo, "r_toolsUI")

    explicit TtoolInfo(plat::ui::TComponent* aowner);
    ~TtoolInfo() override;

    // Lays the help text out within the panel's width (hanging indent 8 px, paragraph space
    // 6 px).
    std::unique_ptr<TwordWrapLite> ww;
    std::string value;
    // The tool's title; empty when the palette shows the panel without one.
    std::string caption;
    TColor backcolour = 0;
    // The palette's "?" box, copied in each time the palette paints; empty while the panel is
    // a fixed part of the option area.
    TRect tipbox{};

    // Stores and wraps the text (an empty text clears the lines, not the title) and repaints.
    void setText(const std::string& text);

protected:
    void paint() override;
    void resize() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;

private:
    int32_t wrappedWidth = -1;
    void wrap(int32_t w);
    void doLeave(plat::TObject* sender);
};

// The tool palette under the map: a caption bar "TOOL BOX" with a minimise button, the tool
// buttons in three rows (filled by defaultToolSet) with undo and redo in the free space of the
// last row, and below them the option area of the current tool, whose every control writes its
// key of the tool options file at once and raises onSettingChanged. The palette does not operate
// the tools: it keeps the current tool number and raises events. It reaches the project and the
// shell only through its events and the handlers its owner installs.
class TtoolPick : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtoolPick, "r_toolPick")

    // Hit codes of the palette's own zones.
    static constexpr int32_t kHitDiameter = 991;
    static constexpr int32_t kHitMinimise = 992;
    static constexpr int32_t kHitBrush = 994;
    static constexpr int32_t kHitRedo = 996;
    static constexpr int32_t kHitUndo = 997;
    static constexpr int32_t kHitPixels = 998;

    struct Ttool {
        std::string caption;
        int32_t id = 0;
    };

    // The style (may be none: no style choice is offered) and the tool options file (none: the
    // palette keeps an empty one of its own in memory) are not owned. Writes "cutter width" = 0.
    explicit TtoolPick(plat::ui::TComponent* aowner, TmicroStyle* style = nullptr,
                       TQVini* toolsini = nullptr);
    ~TtoolPick() override;
    TtoolPick(const TtoolPick&) = delete;
    TtoolPick& operator=(const TtoolPick&) = delete;

    // ---- tool list and layout
    // The buttons in their order and their rectangles in palette coordinates.
    std::vector<Ttool> list;
    std::vector<TRect> box;
    int32_t minwidth = 80;
    int32_t columns = 1;
    int32_t colwidth = 80;
    int32_t toolHt = 18;
    int32_t capH = 12;
    int32_t rows = 0;
    int32_t fheight = 0;
    int32_t bottomrow = 2;
    int32_t toolSetID = 0;
    int32_t ftool = 0;
    int32_t flastTool = -1;
    int32_t selected = -1;
    int32_t hit = -1;
    bool fminimized = false;
    TColor backColour = 0;

    // ---- hot zones, empty while not in use
    TRect minimBox{};
    TRect undoRect{};
    TRect redoRect{};
    TRect brushRect{};
    TRect diaRect{};
    TRect pixelBox{};
    TRect tempbox{};
    TRect tipBox{};
    // The colour readout of the tape tool, its bitmap (made on first use) and the last value
    // given to it as the snapper keeps it: the colour (red in the low byte) with a valid flag in
    // the top byte.
    TRect colourRect{};
    std::unique_ptr<TcanvasBitmap> colourBm;
    uint32_t fcolourV = 0;

    // ---- option controls (children of the palette)
    TcomboBox* linearBox = nullptr;
    TcomboBox* areaBox = nullptr;
    TcomboBox* decplacesBox = nullptr;
    TcomboBox* AreaDecPlacesBox = nullptr;
    TcomboBox* brushBox = nullptr;
    TcomboBox* cutterBox = nullptr;
    TcheckBox* showAreaBox = nullptr;
    TcheckBox* snapToExistingBox = nullptr;
    TcheckBox* snapInfillBox = nullptr;
    TcheckBox* snapAutoBox = nullptr;
    TcheckBox* localBox = nullptr;
    TcheckBox* overlapBox = nullptr;
    TcheckBox* clipToLiveBox = nullptr;
    TcheckBox* clipToExistingBox = nullptr;
    TcheckBox* guideBox = nullptr;
    TcheckBox* distanceBox = nullptr;
    TcheckBox* segmentBox = nullptr;
    TcheckBox* gridBox = nullptr;
    TcheckBox* circleBox = nullptr;
    TcheckBox* closegapBox = nullptr;
    TcheckBox* floodBox = nullptr;
    TcheckBox* islandsBox = nullptr;
    TcheckBox* modifyIslandBox = nullptr;
    TcheckBox* cutterIslandBox = nullptr;
    // The diameter edit raises its change 400 ms late.
    Tedit* diaBox = nullptr;
    Tedit* gridsizeBox = nullptr;
    Tedit* circleEdit = nullptr;
    Tedit* rangeBox = nullptr;
    TsliderLite* rangeSlider = nullptr;
    TlistBox* queryBox = nullptr;
    TlistBox* pickBox = nullptr;
    Tbutton* selectBut = nullptr;
    TstylePick2* stylePick = nullptr;
    TtoolInfo* info = nullptr;
    // Made the first time the brush preview is clicked.
    TbrushEdit* brushEdit = nullptr;

    // ---- option state
    double brushDia = 40;
    double cutterwidth = 0;
    bool brushAsMetres = false;
    bool brushClip = false;
    bool liveclip = false;
    bool existingClip = false;
    int32_t brushShape = 0;
    int32_t cutterMode = 2;
    // The top of the option area, then of the brush preview.
    int32_t y0_ = 0;
    // Always 0: the select tool queries all object types.
    int32_t fqueryObType = 0;
    std::string fqueryLayer;
    // The layers offered to the select tool, each with its layer index (filled by
    // onNeedQueryLayers).
    std::unique_ptr<plat::TStringList> queryLayers;
    std::string polyName;
    std::string lineName;
    std::string pointName;
    std::string textName;
    int32_t polymin = 0;
    int32_t polymax = 9999;
    int32_t linemin = 0;
    int32_t linemax = 9999;
    int32_t pointmin = 0;
    int32_t pointmax = 9999;
    int32_t textmin = 0;
    int32_t textmax = 9999;
    // 0 normally; 9 while the options are rebuilt for a change in the layers panel.
    int32_t selectOption = 0;
    // The running height of the option layout while UpdateOptions builds a panel.
    int32_t layoutY = 0;

    // ---- links (not owned)
    TQVini* ini = nullptr;
    TmicroStyle* fms = nullptr;
    TtoolMan* toolMan = nullptr;
    Tview* view = nullptr;
    TbackUpLive* backUp = nullptr;
    TgobArray* g = nullptr;
    TgobEdit* ge = nullptr;
    // The current tool's help text, filled by the drawing manager.
    std::string key;
    std::unique_ptr<TquickColours> qc;

    // ---- handlers the owner installs to reach the project (each may be left empty)
    // The project's remembered tool takes the value (only while a project exists).
    std::function<void(int32_t tool)> onRememberTool;
    // The project's query layer, read and set; empty when there is no project.
    std::function<std::string()> onGetQueryLayer;
    std::function<void(const std::string& name)> onSetQueryLayer;
    // The live layer's style choice, none without a live layer.
    std::function<TstyleChoice*()> onGetStyleChoice;
    // The live layer's link to an outside table, none without a live layer.
    std::function<TdataLinkLite*()> onGetDataLink;

    // ---- events
    TNotifyEvent onTool;
    TNotifyEvent onSettingChanged;
    TNotifyEvent onChangeQueryLayer;
    TNotifyEvent onNeedQueryLayers;
    TNotifyEvent onNeedQueryLayer;
    TNotifyEvent onSelectBut;
    TNotifyEvent onStyleChanged;
    TNotifyEvent onMinimize;
    TNotifyEvent onScaleChanged;
    TNotifyEvent onNeedRedraw;
    TNotifyEvent onShow;
    // Raised after each layout of the buttons, each rebuild of the options and each paint that
    // moved a hot zone (sender: the palette).
    TNotifyEvent onLayout;

    // ---- interface
    // The sixteen tools of the default set: pan to text, edit to select, the three brushes.
    void defaultToolSet();
    void add(const std::string& toolName, int32_t code);
    // Selects the tool (a number without a button is accepted and highlights nothing),
    // finishing an open object edit first, rebuilds the options and raises onTool.
    void setTool(int32_t value);
    // Rebuilds the option area for the current tool.
    void UpdateOptions();
    void setms(TmicroStyle* value);
    // A project was opened or made: the cutter starts without a buffer again.
    void projectChanged();
    // Rebuilds the options, except for the layers panel as sender, which only rebuilds the
    // select tool's (without opening the selection panel again).
    void doChanged(plat::TObject* sender);
    void setMinimize(bool value);
    // The height of the caption bar and buttons when minimised, else the palette's.
    [[nodiscard]] int32_t currentHeight() const { return fminimized ? fheight : height(); }
    // Repaints at once; with a sender raises onScaleChanged with the view.
    void updateScale(plat::TObject* sender);
    void doBackUpChange(plat::TObject* sender);
    // One step back (undo) or forward (redo) through the live layer's undo store, as the two
    // arrows of the palette do; false when there was no step to take.
    bool undoStep(bool back);
    // Shows a colour value in the tape tool's readout.
    void setColourV(uint32_t value);
    // The query layer's layer index, negative for the live layer (also before the select
    // tool's options were ever built).
    [[nodiscard]] int32_t getqueryId() const;
    // Makes the live layer the query layer and selects the select tool.
    void setLiveQuery();
    // A style chosen in the styles panel becomes the style of new objects of its type.
    void setStyle(TmicroLibraryItem* entry);
    // The click or change of every option control.
    void doClick(plat::TObject* sender);
    // The style picker's result.
    void doStylePick(plat::TObject* sender);
    // The brush operation changed the brush or the cutter width (Shift and the mouse wheel).
    void doBrushChange(plat::TObject* sender);
    // Lays the buttons out for the palette's width.
    void doResize(plat::TObject* sender);
    void layoutButtons() { doResize(this); }
    // The index of the button or the zone code at the point, -1 for none.
    [[nodiscard]] int32_t hitAt(int32_t x, int32_t y) const;
    // The tool's name in the hint panel's title ("polygon brush", "tape", ...).
    [[nodiscard]] static std::string toolTitleName(int32_t tool);
    // The option controls with their field names, in declaration order.
    [[nodiscard]] std::vector<std::pair<std::string, plat::ui::TControl*>> optionControls() const;
    // "add", "erase" or "modify": the part of a brush key naming the brush of the tool.
    [[nodiscard]] static std::string brushKind(int32_t tool);

protected:
    void paint() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void resize() override;

private:
    // An empty tool options file used when none is given.
    std::unique_ptr<TQVini> ownIni;
    // The hot zones as the last onLayout saw them.
    std::vector<TRect> announcedZones;
    void announceZones();
    void doLeave(plat::TObject* sender);
    void invalidateHit(int32_t code);
    void invalidateBox(const TRect& r);
    void createControls();
    void paintCaptionBar(plat::gfx::Canvas& c);
    void paintButtons(plat::gfx::Canvas& c);
    // Places a check box row at (x, layoutY) of width w and shows it.
    void placeCheck(TcheckBox* b, int32_t x, int32_t w, bool checked);
    // Moves the "?" box to the bottom corner that the tool's options leave free.
    void placeTipBox();
    // The snapper of the tool manager, none without one.
    [[nodiscard]] Tsnapper* snapper() const;
    [[nodiscard]] bool haveSnapLayers() const;
    // Raises onSettingChanged: nil to re-read the options, the palette to set the tool again.
    void settingChanged(bool reset);

    // Drawing, measuring, edit and flood panels (TtoolPick_draw.cpp).
    void buildDrawOptions(int32_t tool);
    void buildSnapBlock(int32_t tool);
    void buildGridBlock();
    void buildCircleBlock();
    void buildTapeOptions();
    void buildEditOptions();
    void buildFloodOptions();
    void applyGridRule();
    // True when the sender was one of the drawing panels' controls.
    bool clickDrawing(plat::TObject* sender);
    void paintDrawCaptions(plat::gfx::Canvas& c);
    void paintColourReadout();

    // Brush and cutter panels, the brush preview and its zones (TtoolPick_brush.cpp).
    void buildBrushOptions(int32_t tool);
    void buildCutterOptions();
    bool clickBrush(plat::TObject* sender);
    // A press on the diameter strip (991), the preview (994) or the metres/pixels switch (998).
    void brushZoneDown(int32_t code, int32_t x, int32_t y);
    void paintBrush(plat::gfx::Canvas& c);
    void paintBrushCaptions(plat::gfx::Canvas& c);
    void typedCutterWidth();
    void typedDiameter();
    // Checks or clears "allow overlaps"; checking it clears both clip boxes.
    void setOverlaps(bool value);
    void openBrushEditor();
    // The preview's radius in pixels, kept within the preview's area.
    [[nodiscard]] int32_t previewRadius() const;

    // Style choice, select and picker panels (TtoolPick_select.cpp).
    void buildStyleChoice(int32_t tool);
    void buildSelectOptions();
    void buildPickerOptions();
    bool clickSelect(plat::TObject* sender);
    void paintStyleCaptions(plat::gfx::Canvas& c);
    void paintSelectCaptions(plat::gfx::Canvas& c);
};

} // namespace qv
