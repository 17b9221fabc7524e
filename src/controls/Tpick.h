#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ShellControls.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
namespace plat::ui {
class TTreeNode;
}
class TQVdlg;
class TVsplit;
class Tbutton;
class Tedit;
class TlistBox;
class TpickPath;
class TpickPreview;

// A set of file-type codes 0 to 255 (255 any file).
using TpickTypes = std::bitset<256>;

// The picker's folder tree: the platform's folder tree as it is.
class TmyShellTree : public plat::ui::TShellTreeView {
public:
    QV_CLASS_NAMES(TmyShellTree, "r_pick")
    using plat::ui::TShellTreeView::TShellTreeView;
};

// The program's own file and folder picker. A caller makes one, sets a few fields, runs Open,
// Save or chooseDir (each shows the picker modally in a base dialog and answers true when the
// user pressed OK and every check passed), reads getFname, getMulti, getPath or ftable, and
// frees it. One picker serves one run.
//
// The panel holds a folder tree, a file list of the accepted types, the splitter between them,
// the path bar (open mode), a preview pane (when every offered type can be previewed), a list of
// types (when several are offered), a list of the tables in a workbook or GeoPackage, the
// file-name edit (save mode) and a "New sub-directory" button. Folders are written with "/" and
// getPath ends with "/".
class Tpick : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tpick, "r_pick")

    static constexpr int32_t pick_dir = 1;
    static constexpr int32_t pick_dir_withfiles = 2;
    static constexpr int32_t pick_open = 3;
    static constexpr int32_t pick_save = 4;

    // Without an owner the application's main form owns it.
    explicit Tpick(plat::ui::TComponent* aowner = nullptr);
    ~Tpick() override;

    std::unique_ptr<TQVdlg> dlg;
    bool first = true;
    TpickPreview* pp = nullptr;
    TpickPath* pickPath = nullptr;
    TVsplit* split = nullptr;
    plat::ui::TWinControl* returnControl = nullptr;
    TmyShellTree* stv = nullptr;
    plat::ui::TShellListView* fileList = nullptr;
    plat::ui::TTreeNode* parentNode = nullptr;
    std::string fextstr = ",dra,";
    std::string lfextstr = ",dra,";
    std::string fpath;
    std::string fInitialDir;
    std::string ftable;
    std::string defaultFname;
    std::string newpath;
    std::vector<std::string> ffiles;
    std::vector<std::string> fext;
    // The offered types' descriptions with their codes, in code order.
    std::vector<std::pair<std::string, int32_t>> typeList;
    Tedit* saveedit = nullptr;
    Tbutton* newBut = nullptr;
    TlistBox* tableList = nullptr;
    TlistBox* typeBox = nullptr;
    bool withPreview = false;
    bool withtable = false;
    bool withExtrawidth = false;
    bool editing = false;
    int32_t extrawidth = 250;
    int32_t hit = 0;
    int32_t xdivide = 0;
    TRect extraBox;
    int32_t option = pick_open;
    bool multiselect = false;
    bool wantTables = true;
    bool allowNewDir = true;
    bool allowOverwrite = false;
    bool supressPreview = false;
    int32_t wantedBitDepth = 0;
    std::string defaultPrefix;

    // A comma-separated list of extensions; "*" accepts any file.
    void setext(const std::string& list);
    void setFname(const std::string& file) { defaultFname = file; }
    // Moves the picker to a folder; a folder that does not exist changes nothing.
    void setPath(const std::string& folder);

    [[nodiscard]] std::string getPath() const;
    [[nodiscard]] std::string getFname() const;
    [[nodiscard]] std::string getMulti() const;

    // The runs. A point of -1, -1 is the dialog's default place (centred, a third down the
    // screen); another point shows the dialog without a border, its top left corner there. Next
    // to a control means at its top right corner.
    bool Open(int32_t x, int32_t y, const TpickTypes& types, const std::string& group);
    bool Open(const std::string& group, const TpickTypes& types);
    bool Open(const plat::ui::TControl* control, const std::string& group, const TpickTypes& types);
    bool Open(int32_t x, int32_t y, int32_t type, const std::string& group);
    bool Open(const std::string& group, int32_t type);
    bool Open(int32_t x, int32_t y, int32_t type);
    bool Open(const plat::ui::TControl* control, int32_t type);
    bool Open(const plat::ui::TControl* control, const std::string& group, int32_t type);
    bool Open(int32_t type);
    bool Save(int32_t x, int32_t y, int32_t type, const std::string& group);
    bool Save(const std::string& group, int32_t type);
    bool Save(const plat::ui::TControl* control, const std::string& group, const TpickTypes& types);
    bool Save(int32_t x, int32_t y, const TpickTypes& types, const std::string& group);
    bool Save(const std::string& group, const TpickTypes& types);
    bool Save(int32_t type);
    bool Save(const plat::ui::TControl* control, int32_t type);
    bool Save(const plat::ui::TControl* control, const TpickTypes& types);
    bool chooseDir(int32_t x, int32_t y, int32_t type, const std::string& group);
    bool chooseDir(const std::string& group, int32_t type);
    bool chooseDir(const std::string& group);
    bool chooseDir(const plat::ui::TControl* control, int32_t type, const std::string& group);
    bool chooseDir(int32_t x, int32_t y, const std::string& group);

    // Whether a typed save name stays inside the current folder: not empty, not "." or "..",
    // and without "/" or NUL.
    [[nodiscard]] static bool saveNameAllowed(const std::string& typed);
    // Runs a picker at a screen point to open or save a file of the types (codes outside 0 to
    // 255 are left out) in the recent-folder group; the chosen name, empty when cancelled.
    [[nodiscard]] static std::string fileAt(int32_t x, int32_t y, bool save,
                                            const std::vector<int32_t>& types,
                                            const std::string& group);

    // Handlers, public so that tests and the dialog can reach them.
    void doClick(plat::TObject* sender);
    void doPreShow(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doAddFolder(plat::TObject* sender, const plat::ui::TListItem& item, bool& accept);
    void doRefreshPath(plat::TObject* sender);
    void doEdited(plat::TObject* sender, plat::ui::TTreeNode* node, std::string& text);
    void doPostEdited(plat::TObject* sender);
    // Folder rows of the file list open on a double click; a file row in open mode is chosen.
    void doListDblClick(plat::TObject* sender);
    // The clipboard's text, when it names a file, selects that file (a right click does this).
    void pasteFileName();
    // The number of items the file list shows.
    [[nodiscard]] int32_t listedCount() const;

protected:
    void paint() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;

private:
    int32_t runDialog(int32_t x, int32_t y, bool borderless, const std::string& chosenCaption,
                      bool& captionChosen);
    void dlgPreShow(plat::TObject* sender);
    void doTreeChange(plat::TObject* sender, plat::ui::TTreeNode* node);
    void doSplitDrag(plat::TObject* sender);
    void doSplitDragged(plat::TObject* sender);
    void doSaveEditChange(plat::TObject* sender);
    void doTypeClick(plat::TObject* sender);
    void doTableClick(plat::TObject* sender);
    void doFileClick();
    void doNewDir(plat::TObject* sender);
    void updateOk();
    void toggleWide();
    void scrollTo(const std::string& fileName);
    void recordChoice(const std::string& group, bool folder);
    [[nodiscard]] std::string typedName() const;
    [[nodiscard]] std::string withExtension(const std::string& typed) const;
    [[nodiscard]] bool initialFromGroup(const std::string& group);
    void setExtList(const TpickTypes& types, std::string& list, int32_t& count);

    // The program is pointing the tree at the current folder: its change is not a user's.
    bool settingTree_ = false;
    bool splitDragging_ = false;
    int32_t splitStart_ = 0;
};

namespace r_pick {
// The extensions of a set of types joined by "," in code order.
[[nodiscard]] std::string extList(const TpickTypes& types);
// The extensions of a set of types joined by "," in code order; "*." before a single one.
[[nodiscard]] std::string extStr(const TpickTypes& types);
// Whether the file may be written: yes when [settings] "allow overwrite" is "yes" or the file
// does not exist; otherwise the user is asked (at the screen point) whether to overwrite it.
[[nodiscard]] bool OverwriteOK(int32_t x, int32_t y, const std::string& name);
} // namespace r_pick

} // namespace qv
