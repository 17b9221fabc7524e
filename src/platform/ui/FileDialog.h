#pragma once

#include "platform/ui/Form.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::ui {

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TShellListView;
class TShellTreeView;
class TFileDialog;
class TFileDialogForm;
class TTreeNode;
struct TListItem;

enum class TFileDialogKind { fdOpen, fdSave, fdFolder };

// One entry of the type list: a description and the extensions it lists (without the dot; none
// lists every file).
struct TFileFilter {
    std::string description;
    std::vector<std::string> extensions;
};

// The standard open and save dialogs and the folder browser, drawn with our own controls: the
// folder tree on the left; for files a type list, the file list and a name box; OK and Cancel.
//
// Open: a double click on a file, or OK with a name typed or rows selected, chooses existing
// files; a typed folder name (or a double-clicked folder row) moves there instead. Save: the
// typed name (given the type's first extension when it has none) must be writable; an existing
// file is replaced only after the user says so. Folder: the selected folder of the tree, which
// offers only writable folders when `forSaving`. A cancelled dialog changes none of the fields.
class TFileDialog {
public:
    TFileDialogKind kind = TFileDialogKind::fdOpen;
    std::string title;
    // The folder shown first; the folder of `fileName` (or the documents folder) when empty.
    std::string initialDir;
    // In: the name proposed (save) or selected (open). Out: the chosen file or folder.
    std::string fileName;
    std::vector<TFileFilter> filters;
    // 1-based; out: the type in use when the dialog closed.
    int32_t filterIndex = 1;
    bool multiSelect = false;
    bool overwritePrompt = true;
    // Saving: the extension given to a typed name without one when the type in use lists every
    // file (without the dot; empty for none).
    std::string defaultExt;
    bool forSaving = false;
    // Folder: a "New folder" button makes a sub-folder of the selected folder and selects it.
    bool allowNewFolder = true;
    // Out: every chosen file (open with multiSelect: each selected one).
    std::vector<std::string> files;

    // True when the user chose; false when cancelled. On a desktop whose session offers the
    // file-chooser portal the desktop draws the dialog (and asks about replacing a file itself);
    // otherwise our own dialog runs.
    bool execute(TForm* owner = nullptr);

    // Whether execute may use the desktop's portal at all (the environment variable
    // QV_NO_PORTAL=1 forbids it as well).
    static bool allowPortal;
    // Whether execute would use the desktop's portal now: allowed, a desktop backend (never the
    // headless one) and the portal on the session bus. False: our own dialog.
    [[nodiscard]] static bool portalInUse();
    // The dialog's window while execute runs (null otherwise), for whoever drives it.
    [[nodiscard]] TFileDialogForm* form() const { return form_; }

private:
    // The portal's answer: true chosen, false cancelled; nullopt when the portal failed before
    // showing anything.
    std::optional<bool> executePortal(TForm* owner);

    TFileDialogForm* form_ = nullptr;
};

// The window of a running TFileDialog.
class TFileDialogForm : public TForm {
public:
    QV_CLASS_NAMES(TFileDialogForm, "Dialogs")
    TFileDialogForm(TComponent* owner, TFileDialog& dialog);

    TShellTreeView* tree = nullptr;
    TShellListView* list = nullptr;
    TComboBox* types = nullptr;
    TEdit* name = nullptr;
    TButton* okButton = nullptr;
    TButton* cancelButton = nullptr;
    // Folder with allowNewFolder only.
    TButton* newFolderButton = nullptr;
    // What the last refused OK said (a missing file, a folder that cannot be written), shown
    // under the list.
    TLabel* message = nullptr;

    // OK: closes the dialog with the choice, or says why not.
    void accept();
    // The folder shown.
    [[nodiscard]] std::string folder() const;
    void goTo(const std::string& folder);

private:
    void treeChanged(TObject* sender, TTreeNode* node);
    void listSelected(TObject* sender);
    void listDblClick(TObject* sender);
    void typeChanged(TObject* sender);
    void okClick(TObject* sender);
    void newFolderClick(TObject* sender);
    void filterItem(TObject* sender, const TListItem& item, bool& accept);
    void say(const std::string& text);
    [[nodiscard]] bool confirmReplace(const std::string& file);

    TFileDialog& dialog_;
};

} // namespace qv::plat::ui
