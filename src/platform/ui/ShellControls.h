#pragma once

#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui {

class TImageList;

// The images of the folder tree and the file list, in this order.
enum TShellImage : int32_t { siFolder, siComputer, siDrive, siHome, siFile, siDocument };

// The shared 16 by 16 images of folders, drives and files: from the desktop's icon theme where
// it has them, else drawn by our own code.
[[nodiscard]] TImageList& shellImages();

// A folder tree over the file systems: the home, documents and desktop folders, then this
// computer (captioned with its name) with every mounted file system a person would browse.
// Sub-folders are read when a node opens; hidden folders (a leading ".") and, with asSave, the
// folders the user cannot write to (else those the user cannot read) are not offered. A folder
// reached again through a link below itself is shown but does not open, so a link loop never
// grows the tree by itself. Renaming a node renames its folder unless the new name exists.
class TShellTreeView : public TTreeView {
public:
    QV_CLASS_NAMES(TShellTreeView, "ShellCtrls")

    explicit TShellTreeView(TComponent* owner);
    ~TShellTreeView() override;

    // Rebuilds the whole tree.
    void restart();
    [[nodiscard]] bool asSave() const { return asSave_; }
    void setAsSave(bool on);

    // The folder a node stands for, with a trailing "/"; empty for the computer node.
    [[nodiscard]] std::string pathOf(const TTreeNode* node) const;
    // The selected node's folder.
    [[nodiscard]] std::string path() const { return pathOf(selected()); }
    // Opens the tree down to the folder and selects it; false when a part of it is not in the
    // tree (missing, hidden or not usable), the deepest node reached then being selected.
    bool setPath(const std::string& folder);
    // Reads a node's children again.
    void refreshNode(TTreeNode* node);
    // Write access with asSave, else read access.
    [[nodiscard]] bool isUsableDir(const std::string& folder) const;
    [[nodiscard]] static bool hasSubDir(const std::string& folder);

protected:
    bool canExpand(TTreeNode* node) override;
    void edited(TTreeNode* node, std::string& text) override;

private:
    struct NodeInfo;
    NodeInfo* info(const TTreeNode* node) const;
    TTreeNode* addFolderNode(TTreeNode* parent, const std::string& caption, const std::string& path,
                             int32_t image);
    bool readChildren(TTreeNode* node);

    std::vector<std::unique_ptr<NodeInfo>> infos_;
    bool asSave_ = false;
};

// The files and sub-folders of one folder in report style: name, size, date modified and type.
// Folder rows come first (hidden folders left out) and have an empty size; every file is offered
// to onFilter before it is listed. Entries that cannot be examined are left out.
class TShellListView : public TListView {
public:
    QV_CLASS_NAMES(TShellListView, "ShellCtrls")

    explicit TShellListView(TComponent* owner);

    // The folder shown, with a trailing "/".
    [[nodiscard]] const std::string& path() const { return path_; }
    // False (and an empty list) when the folder cannot be read.
    bool setPath(const std::string& folder);
    bool refresh() { return setPath(path_); }
    [[nodiscard]] bool isFolder(int32_t index) const;
    [[nodiscard]] std::string fullName(int32_t index) const;
    // The row whose name is `name` exactly, -1 for none.
    [[nodiscard]] int32_t indexOfName(const std::string& fileName) const;

    // The size as the list shows it: bytes below 1024, else Kb, Mb or Gb with one decimal.
    [[nodiscard]] static std::string sizeText(uint64_t bytes);

private:
    std::string path_;
};

} // namespace qv::plat::ui
