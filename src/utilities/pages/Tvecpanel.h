#pragma once

#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tbm24;
class TexportPanel;
class TextractPanel;
class TgeneratePanel;
class TgobArray;
class TsideItem;
class TsidePage;
class TsidePopOut;
class TutilityVec;
class Tview;
class TviewPanel;
class TviewPanelBox;
class TviewPanelSelect;
class TviewScroll;

namespace r_utility {
class TsavePanel;
}

// What the vector page asks its file picker for.
struct TvecPick {
    enum Kind { open, folder };
    Kind kind = open;
    TpickTypes types;
    std::string group;
    std::string title;
    bool allowNewDir = false;
};

// The picker's answer: the chosen file or folder (a folder ends in "/"), and the sheet or table
// chosen inside a workbook or GeoPackage; an empty file for cancelled.
struct TvecPickAnswer {
    std::string file;
    std::string sheet;
};

// The "Vector" section of the Utilities tab: a side menu of file-level vector work. Its routes
// import files of other formats into drawings, export drawings, extract objects, run the vector
// operations on a drawing, rewrite labels as three-word addresses and generate cell grids. Every
// route shows the file or the result in the tab's preview and hosts its option panel in the tab's
// fly-out panel; results go only to files the user names, each replaced only by a complete one.
class Tvecpanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(Tvecpanel, "r_vecPanel")

    // Object states the preview gives: written and drawn normally, ghosted, left out.
    static constexpr int32_t kIn = 4;
    static constexpr int32_t kGhost = 0;
    static constexpr int32_t kOut = 128;

    explicit Tvecpanel(plat::ui::TComponent* aowner);
    ~Tvecpanel() override;
    Tvecpanel(const Tvecpanel&) = delete;
    Tvecpanel& operator=(const Tvecpanel&) = delete;

    TsidePage* sidePage = nullptr;
    TsidePopOut* popOut = nullptr;
    TviewScroll* preview = nullptr;
    TsideItem* item = nullptr;
    TviewPanel* vp = nullptr;
    TviewPanelBox* vpb = nullptr;
    TviewPanelSelect* vps = nullptr;
    std::unique_ptr<TutilityVec> util;
    r_utility::TsavePanel* savepanel = nullptr;
    TexportPanel* exportPanel = nullptr;
    TextractPanel* extractPanel = nullptr;
    TgeneratePanel* generatePanel = nullptr;
    int32_t ftype = 0;
    int32_t gmlType = 0;
    // What the last import read left out and the person is told once it is shown (rows of a
    // GeoPackage that could not be read); empty when nothing was.
    std::string importNote;
    std::unique_ptr<TgobArray> g;
    // The feature list of the last import; each line's tag is the id it carries.
    plat::TStringList features;
    std::string fname;
    // The workbook's sheet saved as CSV for the workbook route.
    std::string excelCsv;

    // Asked in place of the file picker.
    std::function<TvecPickAnswer(const TvecPick& request)> onPickFile;
    // Shows a message; the program's information box when not set.
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" notice; the program's badge when not set.
    std::function<void()> onDone;

    void setPreview(TviewScroll* area);
    void setPopOut(TsidePopOut* out);
    void doClick(plat::TObject* sender);
    void doClose(plat::TObject* sender = nullptr);
    void doNeedRedraw(plat::TObject* sender);
    void doFileChanged(plat::TObject* sender);
    void doDraw(plat::TObject* sender);
    // The file choice of every route; true when one was chosen.
    bool choosefile(int32_t x, int32_t y, std::string& sheet, std::string& file,
                    const TpickTypes& types);
    void doImport(plat::TObject* sender);
    void doExport(plat::TObject* sender);
    void doExtract(plat::TObject* sender, int32_t code);
    // Every shapefile of the source folder as a drawing in the target folder. A file that cannot
    // be read writes nothing (a drawing of that name stays as it was); the names that failed are
    // returned and told in one message.
    std::vector<std::string> importDir(const std::string& source, const std::string& target,
                                       int32_t type);
    // The import written to the save panel's file: latitude and longitude converted on a copy,
    // the chosen features (or everything) written whole. False with the reason when nothing was
    // written.
    bool saveImport(std::string& why);
    // Gives the objects of the current route their preview states: 4 in, 0 ghosted (128 left out
    // of an import). Where an object lies in the view plays no part.
    void judge();
    // Entry 1110: every object's caption becomes the three-word address of its label point. The
    // lookups run under the wait window and stop at Esc; a failed lookup keeps the caption; the
    // file is replaced only when complete. False with the reason when nothing was written.
    bool threeWordLabels(const std::string& file, std::string& why);
    // The objects the preview draws on the current route; none before a route shows any.
    [[nodiscard]] TgobArray* previewObjects() {
        TviewPanel* panel = nullptr;
        return shownObjects(panel);
    }
    // The three-word entry is enabled (read once, when the menu was built).
    [[nodiscard]] bool threeWordsEnabled() const { return w3wEnabled_; }

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    TvecPickAnswer pick(const TvecPick& request);
    [[nodiscard]] static std::unique_ptr<TgobArray> readDrawing(const std::string& file);
    // A drawing chosen and read into g; false (told) when none was chosen or it was unreadable.
    bool chooseDrawing(std::string& file);
    void message(const std::string& text);
    void done();
    void status(const std::string& text);
    void operation();
    void threeWords();
    void showPopOut(plat::ui::TControl* panel, const std::string& caption);
    void placePreview(TviewPanel* panel, bool fit);
    [[nodiscard]] bool readImport(int32_t id, const std::string& file, const std::string& sheet);
    void updateImportPreview();
    void freeExtract();
    void freeGenerate();
    [[nodiscard]] TgobArray* shownObjects(TviewPanel*& panel);
    bool w3wEnabled_ = false;
    // The preview's 24-bit bitmap for the time of a drawing.
    std::unique_ptr<Tbm24> drawBm_;
};

} // namespace qv
