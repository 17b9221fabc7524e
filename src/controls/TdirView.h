#pragma once

#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TdirView;

// The file list of the program's own file dialog: the sub-folders (hidden ones left out) and
// the files of one folder whose file-type code is in `filter` (code 255: every file; hidden
// files are listed), with their size and the dates modified and created. A folder row has an
// empty size. Choosing a file row raises onSelect, a folder row onDirectory; the second click
// of a double click that opened a folder is not taken as a click in the folder that opened.
class TDirList : public plat::ui::TListView {
public:
    QV_CLASS_NAMES(TDirList, "r_edit")

    explicit TDirList(plat::ui::TComponent* aowner);

    std::string fpath; // with a trailing "/"
    TdirView* dirView = nullptr;
    bool editing = false;
    std::bitset<256> filter;
    plat::TNotifyEvent onSelect;
    plat::TNotifyEvent onDirectory;

    // Fills the list; an unreadable folder gives an empty list.
    void setpath(const std::string& folder);
    [[nodiscard]] bool isFolderRow(int32_t index) const;
    // The row captioned `name` exactly, -1 for none.
    [[nodiscard]] int32_t indexOf(const std::string& name) const;
    // "1023 bytes", "1.0 Kb", "1.0 Mb", "5.0 Gb" (64-bit sizes).
    [[nodiscard]] static std::string sizeText(uint64_t bytes);
    // Renames a row's entry: refused (false, the caption kept, a beep) when the name is not a
    // plain name or an entry of that name exists. In-place renaming (F2) does the same.
    bool renameRow(int32_t index, const std::string& newName);

protected:
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void edited(int32_t index, std::string& text) override;

private:
    void doSelected(plat::TObject* sender);
    bool moveEntry(int32_t index, const std::string& newName);
    bool openedFolder_ = false;
};

// The folder tree of the program's own file dialog: "This PC" with "/" and the mount points of
// local file systems, an optional "Documents" node, and each network computer with its shares
// (network manager). Only folders the user may write to (asSave) or read are offered; hidden
// folders are not. Children are read when a node opens.
class TdirView : public plat::ui::TTreeView {
public:
    QV_CLASS_NAMES(TdirView, "r_edit")

    explicit TdirView(plat::ui::TComponent* aowner);

    plat::ui::TTreeNode* thisNd = nullptr;
    plat::ui::TTreeNode* docNd = nullptr;
    std::string thisComputer;
    TDirList* fdirList = nullptr;
    std::string docPath; // with a trailing "/"
    std::string fpath;
    plat::ui::TTreeNode* parentNode = nullptr;
    std::vector<plat::ui::TTreeNode*> pathNd;
    bool withDocs = false;
    bool asSave = false;
    plat::TNotifyEvent onChangePath;

    void Restart();
    void setDirList(TDirList* list);
    // Moves the tree (and the list) to the folder; false when a part of it has no node (the
    // deepest node reached is then selected).
    bool setPath(const std::string& folder);
    [[nodiscard]] const std::string& path() const { return fpath; }
    // The folder of the selected node's parent; empty without a selection.
    [[nodiscard]] std::string getParent() const;
    [[nodiscard]] std::string getPath(const plat::ui::TTreeNode* node) const;
    // By caption, ignoring case, among all nodes (null node) or a node's children; the last
    // match wins.
    [[nodiscard]] plat::ui::TTreeNode* find(const plat::ui::TTreeNode* node,
                                            const std::string& caption) const;
    [[nodiscard]] static bool hasSubDir(const std::string& folder);
    bool RefreshNode(plat::ui::TTreeNode* node);
    [[nodiscard]] bool isUseableDir(const std::string& folder) const;
    [[nodiscard]] static bool isVisible(const std::string& name);
    // Tree and list choices.
    void doClick(plat::TObject* sender);

protected:
    bool canExpand(plat::ui::TTreeNode* node) override;
    void edited(plat::ui::TTreeNode* node, std::string& text) override;
    // The nodes on the current folder's path are drawn in white on the selection colour.
    void drawNode(plat::ui::TTreeNode* node, const plat::TRect& rect) override;

private:
    void changed(plat::TObject* sender, plat::ui::TTreeNode* node);
    plat::ui::TTreeNode* addFolder(plat::ui::TTreeNode* parent, const std::string& caption,
                                   const std::string& folder, int32_t image);
    // The mount point or drive of a node below "This PC" (kept in the node's data).
    std::vector<std::unique_ptr<std::string>> roots_;
    bool building_ = false;
};

} // namespace qv
