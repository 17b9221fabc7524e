#pragma once

#include "controls/TQVbutton.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TmenuItem3;
class TpopUpMenu3;

// Whether a live layer exists: enables the live-layer entries of the file buttons' menus.
extern bool livelayerpresent;

// A button for choosing a file to read. A click drops down a menu of the group's recent files of
// the button's types, the caller's own entries and "Browse"; with nothing to offer it browses at
// once. Browsing runs onBrowse when set, else the platform's open dialog. A choice fills fid,
// fname (and fmultiname) and raises onResult.
class TopenFileButton : public TQVbutton {
public:
    QV_CLASS_NAMES(TopenFileButton, "r_edit")

    // Menu entry ids.
    static constexpr int32_t kClear = 1;
    static constexpr int32_t kRecent = 2;
    static constexpr int32_t kBrowse = 3;
    static constexpr int32_t kLoadLive = 4;
    static constexpr int32_t kSaveLive = 5;
    static constexpr int32_t kAddToLive = 8;
    static constexpr int32_t kLiveSelection = 9;
    static constexpr int32_t kFirstRecent = 100;
    static constexpr int32_t kCustomBase = 300;

    TopenFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                    int32_t defaultType, const std::string& agroup);
    ~TopenFileButton() override;

    int32_t fid = 0;
    std::bitset<256> ffilter;
    // The extensions of ffilter joined by ",", in "(" and ")".
    std::string filtercap;
    bool processed = false;
    plat::TNotifyEvent onResult;
    plat::TNotifyEvent onPreBrowse;
    plat::TNotifyEvent onPreClick;
    plat::TNotifyEvent onAbort;
    plat::TNotifyEvent onBrowse;
    // The chosen file (or "live", "live append", "select").
    std::string fname;
    // After a multiple choice: the folder, then "|" and each name.
    std::string fmultiname;
    int32_t fcount = 0;
    int32_t defaultext = 0;
    bool issave = false;
    // Chooses a data source: "file|table" entries are offered whatever their type, and a choice
    // is not added to the recent files again.
    bool asData = false;
    bool withlive = false;
    bool withLiveAppend = false;
    bool withSelect = false;
    bool withclear = false;
    // Set by a browse handler when the user chose a file.
    bool pendingResult = false;
    bool rightmenu = false;
    bool multiselect = false;
    std::string group;
    // True while onResult runs for a custom entry.
    bool isCustom = false;
    // The caller's own entries: text and id. A text starting with "." is a sub-entry of the
    // entry before it.
    std::vector<std::pair<std::string, int32_t>> customList;
    // The menu of the last click (kept until the next one).
    TpopUpMenu3* pm = nullptr;

    void setF(const std::bitset<256>& types);
    // From a comma-separated list of extensions; the first one's type becomes the default.
    void setFilter(const std::string& list);
    // As if the user had clicked (a real click comes through the button's release handler).
    void click() override;
    // Browses for a file; true when one was chosen.
    bool browse();
    // The folder and the names of the last choice; answers the number of names.
    int32_t asList(std::string& folder, plat::TStringList& list) const;
    void doClick3(plat::TObject* sender);

private:
    void chosen(const TmenuItem3& item);
    void addToRecent();
    // Adds an entry under the menu's root, or under the last top-level entry for a "." text.
    TmenuItem3* addmenu(const std::string& text, int32_t id);
    void hintFromFilter();
    TmenuItem3* lastTop_ = nullptr;
};

// A button for choosing a file to write: the open button with the save dialog and face.
class TsaveFileButton : public TopenFileButton {
public:
    QV_CLASS_NAMES(TsaveFileButton, "r_edit")

    TsaveFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                    int32_t defaultType, const std::string& agroup);
};

} // namespace qv
