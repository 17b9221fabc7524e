#pragma once

#include "controls/TfileButton.h"

#include <bitset>
#include <cstdint>
#include <string>

namespace qv::r_pick {

// The file buttons browsing with the program's own picker instead of the platform's dialogs;
// everything but the browsing (the menu of recent files, the result fields and events) is the
// base buttons'.

// Opens one file of the button's types (a picker run does not take the button's multiselect).
class TopenFileButton : public qv::TopenFileButton {
public:
    QV_CLASS_NAMES(TopenFileButton, "r_pick")
    TopenFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                    int32_t defaultType, const std::string& agroup);
    void doBrowse(plat::TObject* sender);
};

// Names a file to write; the picker's name field starts with sourcePrefix.
class TsaveFileButton : public qv::TsaveFileButton {
public:
    QV_CLASS_NAMES(TsaveFileButton, "r_pick")
    TsaveFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                    int32_t defaultType, const std::string& agroup);
    // The default file name without folder and extension.
    std::string sourcePrefix;
    void doBrowse(plat::TObject* sender);
};

// Chooses a folder (its files of the button's type are shown greyed); the folder, ending in
// "/", is kept in fname.
class TopenDirButton : public qv::TopenFileButton {
public:
    QV_CLASS_NAMES(TopenDirButton, "r_pick")
    TopenDirButton(plat::ui::TComponent* aowner, int32_t type, const std::string& agroup);
    [[nodiscard]] const std::string& getpath() const { return fname; }
    void doBrowse(plat::TObject* sender);
};

} // namespace qv::r_pick
