#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TmicroLibrary;
class TmicroStyle;
class TsideItem;
class Tsidemenu;

// The Styles item's menu: edits the system style set (the one every new project starts from,
// kept in "styles.ini" of the configuration folder) in the floating style-set editor, replaces
// it or puts the program's own back, and opens, creates, saves and exports style files. The
// editor belongs to the resources page (its `sse`).
class TstylesPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstylesPage, "r_resourceEdit")

    // Menu entries.
    static constexpr int32_t idEditSystem = 1;
    static constexpr int32_t idStyleFile = 2;
    static constexpr int32_t idSaveAs = 3;
    static constexpr int32_t idReplace = 4;
    static constexpr int32_t idRevert = 5;
    static constexpr int32_t idExportCsv = 6;
    static constexpr int32_t idExportProperties = 7;
    // Sub-entries of idStyleFile.
    static constexpr int32_t subRecent = 1;
    static constexpr int32_t subBrowse = 2;
    static constexpr int32_t subNew = 3;
    static constexpr int32_t subImportCsv = 4;

    // `styles` is the system style set (not owned).
    TstylesPage(plat::ui::TComponent* aowner, TmicroStyle* styles);
    ~TstylesPage() override;
    TstylesPage(const TstylesPage&) = delete;
    TstylesPage& operator=(const TstylesPage&) = delete;

    Tsidemenu* sidemenu = nullptr;
    // The style file being edited, or none; a set read from a ".styles" file writes itself back
    // there when it changed and is freed.
    std::unique_ptr<TmicroStyle> fGuest;
    TsideItem* item = nullptr;
    // Asked in place of the file picker: save or open, the file types; empty for cancelled.
    std::function<std::string(bool save, const std::vector<int32_t>& types)> onPickFile;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;
    // Shows the brief "done" badge unless a test replaces it.
    std::function<void()> onDone;

    [[nodiscard]] TmicroStyle* getms() const { return fms; }
    void refreshFileList();
    void doResize(plat::TObject* sender);
    // The menu's click handler and the hide handler of the style-file editors.
    void doClick(plat::TObject* sender);
    // The hide handler of the system style set's editor: writes "styles.ini" and, when they
    // changed, the shared custom symbols.
    void doSystem(plat::TObject* sender);
    // The program's own copy of the system style set ("styles.ini" of its resources folder, or
    // beside the program); empty when there is none.
    [[nodiscard]] static std::string originalStyles();

protected:
    void paint() override;

private:
    TmicroStyle* fms = nullptr;

    [[nodiscard]] std::string pick(bool save, const std::vector<int32_t>& types);
    void message(const std::string& text);
    void done();
    void setStatus(const std::string& what);
    void editorClosed();
    void editSystem();
    void replaceSystem();
    void revert();
    void styleFile(int32_t sub, const std::string& value);
    // Reads a style file into a new guest set; false (said why, nothing changed) when it could
    // not be read.
    bool loadGuest(const std::string& file);
    void openEditor(TmicroLibrary* set, const std::string& caption, bool system, bool moveUp);
    [[nodiscard]] TmicroLibrary* editedSet() const;
    void saveAs();
    void exportCsv();
    void exportProperties();
};

} // namespace qv
