#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TcomboBox;
class Tedit;
class TfontPick;
class TlegendImage;
class TlegendPage;
class TmicroLibraryItem;
class TsideItem;
class Tsidemenu;
class TsliderLite;

// The Legends item's menu and settings: opens, saves and exports the legend being edited on the
// legend page, and edits its layout (column and patch width, gaps, fonts, title) and the options
// of the items selected on the page. A legend opened for a legend box of the page designer is
// written back to that box's file when the user leaves the Resources tab.
class TlegendPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlegendPanel, "r_resourceEdit")

    // Menu entries.
    static constexpr int32_t idClear = 1;
    static constexpr int32_t idChoose = 2;
    static constexpr int32_t idSave = 3;
    static constexpr int32_t idSaveAs = 4;
    static constexpr int32_t idExport = 5;
    // Sub-entries of idChoose.
    static constexpr int32_t subRecent = 1;
    static constexpr int32_t subBrowse = 2;
    // The recent-files group and file type of legend files.
    static constexpr int32_t kLegendType = 110;

    explicit TlegendPanel(plat::ui::TComponent* aowner);
    ~TlegendPanel() override;
    TlegendPanel(const TlegendPanel&) = delete;
    TlegendPanel& operator=(const TlegendPanel&) = delete;

    // The legend file's name; empty for a legend never saved or loaded.
    std::string fname;
    Tsidemenu* sidemenu = nullptr;
    TlegendPage* legendpage = nullptr;
    TsliderLite* widBox = nullptr;
    TsliderLite* patchBox = nullptr;
    TsliderLite* heiBox = nullptr;
    TsliderLite* fontBox = nullptr;
    TsliderLite* spaceBox = nullptr;
    TsliderLite* gapBox = nullptr;
    TsliderLite* titleBox = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;
    TcheckBox* lineBox = nullptr;
    TcheckBox* breakBox = nullptr;
    TcheckBox* updateBox = nullptr;
    TfontPick* fp = nullptr;
    TfontPick* fpT = nullptr;
    Tedit* labelEdit = nullptr;
    Tedit* titleEdit = nullptr;
    TcomboBox* borderBox = nullptr;
    // The Legends item, whose status line shows fname.
    TsideItem* si = nullptr;

    // Asked in place of the file picker: save or open, the file types; empty for cancelled.
    std::function<std::string(bool save, const std::vector<int32_t>& types)> onPickFile;
    // Asked in place of running the image pop-up; true for OK.
    std::function<bool(TlegendImage&)> onRunImage;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    // The page designer's legend-box property page whose legend this is, or none; its key holds
    // the legend's file name. Forgotten when the control is freed.
    [[nodiscard]] TQVcontrol* legendControl() const { return fLegendControl; }
    void setLegendControl(TQVcontrol* control);

    // The one handler of the controls, the menu and the legend page's events.
    void doClick(plat::TObject* sender);
    // Reads a legend file into the legend; false (said why, the legend and fname kept) when the
    // file is missing or is not a legend.
    bool loadfile(const std::string& fileName);
    // Writes the legend back to the legend box's file when that is the file open here.
    void leave();
    void doResize(plat::TObject* sender);
    // Rebuilds the recent legend files under "Choose legend file".
    void refreshFileList();
    // The legend entries of the selected rows of the legend page.
    [[nodiscard]] std::vector<TmicroLibraryItem*> selectedItems() const;

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    TQVcontrol* fLegendControl = nullptr;
    // Set while controls are filled from the legend, so that their events change nothing.
    bool loading_ = false;

    [[nodiscard]] int32_t rows() const;
    [[nodiscard]] std::string pick(bool save, const std::vector<int32_t>& types);
    void message(const std::string& text);
    void selectionChanged();
    void pageChanged();
    void controlChanged(plat::TObject* sender);
    void menuClicked();
    void menuStates();
    void clearLegend();
    void chooseFile(int32_t sub, const std::string& value);
    // Writes the legend to the file and reads it back; false (said why, nothing changed) when
    // it was not written.
    bool saveTo(const std::string& file);
    void exportImage();
    void rebuild();
    void repaintList();
};

} // namespace qv
