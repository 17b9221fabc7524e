#pragma once

#include "foundation/TQVcontrol.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class TDirList;
class TdirView;
class TlistBox;
class TQVbutton;
class TQVdlg;
class TQVini;
class Tbutton;
class Tedit;

// The control library's own modal file and folder dialog: a folder tree, a list of file types,
// new-folder, up and delete buttons, the file list and a file-name box under a path bar whose
// folder segments can be clicked, hosted in the base dialog. Five modes: open existing files,
// save a file, choose a folder, choose a folder to save to, open a file or name a new one. With
// UseWindowsFilePicker on, every run goes to the platform's open and save dialogs and folder
// browser instead. It also keeps a named group's last folder and turns file names into and out
// of path tokens ("<root>" for the project folder, "<name>" for a data store).
class TfilePicker : public TQVcontrol {
public:
    QV_CLASS_NAMES(TfilePicker, "r_edit")

    static constexpr int32_t kOpen = 0;
    static constexpr int32_t kSave = 1;
    static constexpr int32_t kChooseDir = 2;
    static constexpr int32_t kChooseSaveDir = 3;
    static constexpr int32_t kOpenOrNew = 4;

    explicit TfilePicker(plat::ui::TComponent* aowner);
    ~TfilePicker() override;

    TdirView* dv = nullptr;
    TDirList* dl = nullptr;
    TlistBox* typeBox = nullptr;
    int32_t typecnt = 0;
    std::vector<std::string> fList;
    std::vector<std::string> flonglist;
    const std::vector<std::string>* dNames = nullptr;
    std::string fpath;
    std::string fext;
    std::string fMultiName;
    std::string fname;
    std::string dname;
    Tedit* edit = nullptr;
    bool fvalid = false;
    TQVini* fini = nullptr;
    std::vector<std::string> links;
    TQVbutton* newBut = nullptr;
    TQVbutton* upBut = nullptr;
    TQVbutton* delBut = nullptr;
    std::bitset<256> ffilter;
    bool allownew = true;
    int32_t fdef = 1;
    int32_t w = 380;
    int32_t w1 = 380;
    std::vector<TRect> boxes;
    int32_t hit = -1;
    std::vector<std::string> paths;
    std::unique_ptr<TQVdlg> dlg;
    plat::ui::TComponent* dlgOwner = nullptr;
    TNotifyEvent onFilePicked;
    TNotifyEvent onSizeChanged;
    TNotifyEvent onFinish;
    TNotifyEvent onFilter;
    TRect previewBox;
    int32_t pickmode = kOpen;
    Tbutton* okBut = nullptr;
    bool multiselect = false;
    bool withPreview = false;
    std::string projectDir;
    std::string defaultPath;
    // The picker's own caption for the next run (cleared after it).
    std::string pcaption;

    void setF(const std::bitset<256>& types);
    void setDef(int32_t code);

    bool save(const std::string& group);
    bool open(const std::string& group);
    bool open(const std::string& group, bool asSave);
    bool openOrNew(const std::string& group);
    bool ChooseDirectory(const std::string& group);
    bool ChooseSaveDirectory(const std::string& group);
    bool save() { return save(std::string{}); }
    bool open() { return open(std::string{}); }
    bool openOrNew() { return openOrNew(std::string{}); }
    bool chooseDirectory() { return ChooseDirectory(std::string{}); }
    bool chooseSaveDirectory() { return ChooseSaveDirectory(std::string{}); }

    // The current choice (see the save-name rules) and the folder, with a trailing "/".
    [[nodiscard]] std::string filename();
    void setname(const std::string& nm);
    [[nodiscard]] std::string getPath() const;
    void setPath(const std::string& folder);
    void setnames(const std::vector<std::string>* names);

    [[nodiscard]] std::string getgroupdir(const std::string& group) const;
    void setgroupdir(const std::string& group, const std::string& folder) const;
    [[nodiscard]] std::string tokenIze(const std::string& nm);
    [[nodiscard]] std::string deTokenIze(const std::string& nm);
    [[nodiscard]] bool canWrite(const std::string& nm) const;
    [[nodiscard]] int32_t naturalwidth();
    void RefreshTree();

    // The name the box's text stands for in the current folder: a text whose extension is of a
    // type in the filter is kept whole; a recognised extension of another type is replaced by
    // the default type's; any other text gets the default extension appended.
    [[nodiscard]] std::string getsavename() const;
    // The folder of each path bar segment of a folder (with a trailing "/").
    [[nodiscard]] static std::vector<std::string> pathSegments(const std::string& folder);
    // The next free "New folder", "New folder 1", ... in the folder.
    [[nodiscard]] static std::string newFolderName(const std::string& folder,
                                                   const std::string& base);

    // Reactions of the parts (the path bar when the sender is the picker itself).
    void doClick(plat::TObject* sender);
    void doshow(plat::TObject* sender);
    void doResult(plat::TObject* sender);
    void preResult(plat::TObject* sender);
    void doResize();
    void refreshList();
    void refreshPathname();

protected:
    void paint() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;

private:
    bool runFiles(const std::string& group);
    bool runSystem(const std::string& group);
    bool runFolder(const std::string& group, bool forSave);
    void init();
    void doSelect();
    void setOkByMode();
    void newFolder();
    void deleteSelected();
    void goUp();
    void dlgResized(plat::TObject* sender);
    void sizeForMode();
    // The lines of the settings file's "data stores" section, read again.
    void readLinks();
    [[nodiscard]] int32_t bottomMargin() const;
    [[nodiscard]] bool dialogInUse() const;
    [[nodiscard]] std::string join(const std::string& folder, const std::string& nm) const;
    [[nodiscard]] std::string withDefaultExt(const std::string& text, bool keepFilterTypes) const;
    [[nodiscard]] std::string word(const std::string& term) const;
    plat::TNotifyEvent dlgResize_;
    bool inResize_ = false;
};

} // namespace qv
