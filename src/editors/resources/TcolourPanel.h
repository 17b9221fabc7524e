#pragma once

#include "controls/Tsidemenu.h"
#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TcanvasBitmap;
class TcolourPage;
class TcolourPick;
class Tedit;
class TlistBox;
class TsideBar;
class TsideItem;

// The Colours item's menu: manage the user colour list on the colour page, import colours from a
// colour file and export the colour settings file.
class TcolourPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TcolourPanel, "r_resourceEdit")

    static constexpr int32_t idManage = 1;
    static constexpr int32_t idImport = 2;
    static constexpr int32_t idExport = 3;

    explicit TcolourPanel(plat::ui::TComponent* aowner);
    ~TcolourPanel() override;

    TcolourPage* colourpage = nullptr;
    TsideItem* item = nullptr;
    // Asked in place of the file picker: save or open; empty for cancelled.
    std::function<std::string(bool save)> onPickFile;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    void doClick(plat::TObject* sender);
    // Sets every colour of the file's [colours] in the library (a name it has is overwritten),
    // then sorts the library's lines when the file brought any. False when it brought none.
    static bool importColours(const std::string& file);

private:
    [[nodiscard]] std::string pick(bool save);
};

// The Colours item's page: the user colours in library order with add, edit, delete, rename and
// reorder, and a preview of the chosen colour at ten strengths over ten backgrounds.
class TcolourPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcolourPage, "r_resourceEdit")

    // The preview's backgrounds, left to right.
    static const std::vector<TColor>& backgrounds();

    explicit TcolourPage(plat::ui::TComponent* aowner);
    ~TcolourPage() override;
    TcolourPage(const TcolourPage&) = delete;
    TcolourPage& operator=(const TcolourPage&) = delete;

    std::unique_ptr<TcanvasBitmap> bm;
    TlistBox* listBox = nullptr;
    TRect selbox;
    TRect previewBox;
    Tedit* nameEdit = nullptr;
    TcolourPick* cp = nullptr;
    Tbutton* addBut = nullptr;
    Tbutton* editBut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    // Runs the colour picker in place of its modal execute (tests); true for OK.
    std::function<bool(TcolourPick& picker)> onRunPicker;

    void reenter();
    void updateButtons(bool withPreview);
    // The picker's change handler: shows the picker's colour in the selected row and the
    // preview without storing it.
    void doChange(plat::TObject* sender);
    void DrawPreview();
    void doResize(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] bool runPicker(TcolourPick& picker);
    void addColour();
    void editColour();
    void deleteColour();
    void rename();
    void move(int32_t by);
};

} // namespace qv
