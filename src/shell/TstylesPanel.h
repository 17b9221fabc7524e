#pragma once

#include "controls/Tsidemenu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class Tbm24;
class TdraStylePanel;
class TgobArray;
class TmicroStyle;
class TsideItem;
class TsidePage;
class TsidePopOut;
class TstyleUtils;
class TviewPanelSelect;
class TviewScroll;

// The Utilities tab's styles menu: imports a style set from a CSV list, exports a style set to
// a CSV list, sorts a style set (on the style utilities page beside the menu) and writes the
// list of style property codes; its command 6 restyles a drawing file in the tab's pop-out with
// the drawing in a preview view. One task at a time: every command ends the previous one.
class TstylesPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TstylesPanel, "r_utility")

    static constexpr int32_t idImportCsv = 2;
    static constexpr int32_t idExportCsv = 3;
    static constexpr int32_t idCodes = 4;
    static constexpr int32_t idSort = 5;
    static constexpr int32_t idDrawing = 6;

    // `style` is the Utilities tab's style object (not owned).
    TstylesPanel(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TstylesPanel() override;
    TstylesPanel(const TstylesPanel&) = delete;
    TstylesPanel& operator=(const TstylesPanel&) = delete;

    std::unique_ptr<TgobArray> g;
    TmicroStyle* ms = nullptr;
    plat::ui::TWinControl* suParent = nullptr;
    TsideItem* si = nullptr;
    TsidePage* sidepage = nullptr;
    TstyleUtils* su = nullptr;
    TdraStylePanel* draPanel = nullptr;
    TviewPanelSelect* vp = nullptr;
    TviewScroll* preview = nullptr;
    TsidePopOut* popOut = nullptr;

    // Asked in place of the file picker: save or open, the file type; empty when cancelled.
    std::function<std::string(bool save, int32_t type)> onPickFile;
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDone;

    void doClick(plat::TObject* sender);
    // Command 6: reads a drawing and opens the restyle panel.
    void doDra(plat::TObject* sender);
    void doReDraw(plat::TObject* sender);
    void doDraw(plat::TObject* sender);
    void doSelect(plat::TObject* sender);
    void doclose(plat::TObject* sender);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    // Asks to hear when the tab's pop-out, scroll frame and the pages shown in them go: the tab
    // frees its child windows, and what they hold, before its components.
    void watch();
    [[nodiscard]] std::string pick(bool save, int32_t type);
    // Shows the style utilities page for the command on the chosen file; false when the task
    // has nothing to work on or its file could not be written.
    bool showsu(int32_t id, const std::string& file);
    void endTask();
    void freeUtilities();
    void infoText(const std::string& text);
    // The pop-out and scroll frame have been watched, and so may have been used.
    bool watched_ = false;
    // The 24-bit bitmap a preview without one draws on.
    std::unique_ptr<Tbm24> drawBm_;
    void status(const std::string& text);
};

} // namespace qv
