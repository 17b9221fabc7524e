#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::ui {
class TFileDialog;
class TWinControl;
} // namespace plat::ui

// Runs the platform's standard open and save dialogs for the file buttons: offers a set of the
// program's file-type codes as the dialog's types, starts in the folder last used for a named
// group of files and remembers the chosen folder for that group (through the recent-files link).
// Paths use "/".
class TwinFilePicker : public TqvObject {
public:
    QV_CLASS_NAMES(TwinFilePicker, "r_edit")

    TwinFilePicker();
    ~TwinFilePicker() override;

    // The window that owns the dialog (the button); cleared after a successful open.
    plat::ui::TWinControl* butwin = nullptr;
    // The platform dialog while one runs.
    std::unique_ptr<plat::ui::TFileDialog> od;
    // The chosen file with its folder; for saving also the name proposed.
    std::string fname;
    // The folder of the last choice; when empty the group's folder is used.
    std::string fpath;
    // The chosen files with their folders, and their names alone.
    std::unique_ptr<plat::TStringList> flist;
    std::unique_ptr<plat::TStringList> fslist;
    // The folder, then "|" and each chosen name, all joined by "|".
    std::string fmulti;
    // The file-type codes offered.
    std::bitset<256> filter;
    // The code offered first; its extension is the default extension.
    uint32_t defaultext = 0;
    bool multiselect = false;

    // The type list of the last dialog: description "|*." extension entries joined by "|".
    std::string filterText;
    // The 1-based type selected at the start of the last dialog (0 when opening and the default
    // type is not offered, 1 when saving so).
    int32_t filterIndex = 0;

    // True when the user chose a file.
    bool open(const std::string& group);
    bool save(const std::string& group);
    // The group's last folder without a trailing separator.
    [[nodiscard]] std::string getgroupdir(const std::string& group);
    void setgroupdir(const std::string& group, const std::string& folder);

private:
    bool run(const std::string& group, bool saving);
};

} // namespace qv
