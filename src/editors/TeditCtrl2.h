#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tedit;
class TelementRec;
class TfontPick;
class TmicroStyle;
class TQVbutton;
class TsliderLite;
class TsymbolElements;
class Ttab;
class Tview;

// Tool codes of the symbol element editor: the element kind a tool creates, plus the edit and
// insertion point tools.
namespace symbolTool {
inline constexpr int32_t point = 1;
inline constexpr int32_t line = 2;
inline constexpr int32_t polygon = 6;
inline constexpr int32_t text = 20;
inline constexpr int32_t circle = 24;
inline constexpr int32_t rectangle = 25;
inline constexpr int32_t insertion = 98;
inline constexpr int32_t edit = 99;
} // namespace symbolTool

// The control panel beside the symbol drawing canvas: the symbol's name, the drawing tool, the
// pixel points of a drawing in progress and the current element with the controls that edit
// its properties. A finished drawing becomes a new element (doFinish); every change raises
// onFinish.
class TeditCtrl2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TeditCtrl2, "r_symbolEdit")

    explicit TeditCtrl2(plat::ui::TComponent* aowner);
    ~TeditCtrl2() override;
    TeditCtrl2(const TeditCtrl2&) = delete;
    TeditCtrl2& operator=(const TeditCtrl2&) = delete;

    int32_t ftool = symbolTool::edit;
    TelementRec* fele = nullptr;
    TRect eleBox{};
    TsymbolElements* felements = nullptr;
    TsymbolElements* sy = nullptr;
    TmicroStyle* ms = nullptr;
    Tedit* nameedit = nullptr;
    TcheckBox* but[8] = {};
    Ttab* editT = nullptr;
    TcolourButton* colourBut = nullptr;
    TcolourButton* fillBut = nullptr;
    TcheckBox* fillbox = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;
    TfontPick* fontBox = nullptr;
    TsliderLite* widBox = nullptr;
    TsliderLite* sizeBox = nullptr;
    TcomboBox* symbolBox = nullptr;
    TcomboBox* charBox = nullptr;
    TQVbutton* delBut = nullptr;
    TQVbutton* upbut = nullptr;
    TQVbutton* downBut = nullptr;
    plat::TNotifyEvent onFinish;
    // Pixel points of the drawing in progress, in canvas bitmap coordinates.
    std::vector<TPoint> pt;
    // The canvas's transform between design units and bitmap pixels (not owned).
    Tview* view = nullptr;

    [[nodiscard]] int32_t tool() const { return ftool; }
    void setTool(int32_t code);
    [[nodiscard]] TelementRec* ele() const { return fele; }
    void setele(TelementRec* e);
    void refreshFont();
    void doFinish(plat::TObject* sender);
    void doclick(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doresize(plat::TObject* sender);
    // Tells the editor that the symbol's element list was replaced or changed from outside:
    // a current element that is no longer in it stops being current.
    void elementsChanged();

    // A symbol name as it may be stored: ";" and line breaks cut the definition text, so they
    // are left out.
    [[nodiscard]] static std::string cleanName(const std::string& name);

protected:
    void paint() override;

private:
    void raiseFinish();
    [[nodiscard]] xyrec design(TPoint p) const;
    bool filling_ = false;
    bool symbolsFilled_ = false;
};

} // namespace qv
