/*
 * Serves a file button through one entry point, doClick3, which takes two kinds of sender. A click
 * builds the drop-down menu from the caller's entries, the group's recent files and the optional
 * clear and live entries, or goes straight to browsing when nothing is left to offer. The entry
 * the user picks is sent back through doClick3 and ends in chosen, where its id decides how fid
 * and fname are filled before onResult is raised. An entry's id and hint carry the choice, so what
 * addmenu stores and what chosen reads must change together.
 */
#include "controls/TfileButton.h"

#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TrecentLink.h"
#include "controls/TwaitCursor.h"
#include "controls/TwinFilePicker.h"
#include "foundation/Tos.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"

#include <filesystem>
#include <system_error>

namespace qv {

bool livelayerpresent = false;

namespace {

// The file part of a recent entry ("file|table" exists when its file does).
bool entryExists(const std::string& entry) {
    // Without a "|" find gives npos and substr takes the whole entry. The error_code overload
    // makes a path that cannot be examined count as absent instead of throwing.
    std::error_code ec;
    const std::string file = entry.substr(0, entry.find('|'));
    return !file.empty() && std::filesystem::exists(file, ec);
}

// A menu caption: "file|table" shows as "file  [table]"; each "&" becomes "&&&".
std::string menuCaption(const std::string& text) {
    std::string shown = text;
    // The first "|" alone splits the text: "a&b.mdb|wells" becomes "a&b.mdb  [wells]", and the
    // loop below then turns it into "a&&&b.mdb  [wells]".
    if (const std::size_t bar = shown.find('|'); bar != std::string::npos)
        shown = shown.substr(0, bar) + "  [" + shown.substr(bar + 1) + "]";
    std::string out;
    for (const char c : shown) {
        if (c == '&')
            out += "&&&";
        else
            out += c;
    }
    return out;
}

} // namespace

TopenFileButton::TopenFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                                 int32_t defaultType, const std::string& agroup)
    : TQVbutton(aowner), group(agroup) {
    option = 7;
    onClick = {this, &TopenFileButton::doClick3};
    // The button's own release handler raises onClick; the platform's click on the same release
    // would reach click() below and run the button a second time.
    setControlStyle(controlStyle() & ~plat::ui::csClickEvents);
    setF(types);
    // A default outside the types offered is ignored and defaultext stays 0. The range is tested
    // first because bitset::test throws for an index past the end.
    if (defaultType >= 0 && defaultType < 256 && types.test(static_cast<std::size_t>(defaultType)))
        defaultext = defaultType;
    (void)r_recentLink::obtain();
}

TopenFileButton::~TopenFileButton() = default;

TsaveFileButton::TsaveFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                                 int32_t defaultType, const std::string& agroup)
    : TopenFileButton(aowner, types, defaultType, agroup) {
    issave = true;
    option = 8;
    // The base constructor already ran setF while issave was still false, which gave the hint the
    // "Open" word. Running it again with the same types gives it "Save".
    setF(ffilter);
}

void TopenFileButton::setF(const std::bitset<256>& types) {
    ffilter = types;
    // The extensions come in the order of their type codes, not in the order the caller named
    // them. The same list feeds the hint and filtercap, which doClick3 shows on the Browse entry.
    std::string list;
    for (std::size_t code = 0; code < types.size(); ++code) {
        if (!types.test(code))
            continue;
        if (!list.empty())
            list += ",";
        list += Tos::getEXT(static_cast<int32_t>(code));
    }
    setHint(word("general", issave ? "Save" : "Open") + ": " + list);
    filtercap = "(" + list + ")";
}

void TopenFileButton::setFilter(const std::string& list) {
    std::bitset<256> types;
    defaultext = 0;
    // Clears the old types at once, so an empty list leaves the button with no types and a default
    // of 0.
    setF(types);
    bool first = true;
    std::size_t from = 0;
    while (from <= list.size()) {
        // A missing comma makes next the end of the list. For "abc,de" the pieces are 0 to 3 and 4
        // to 6; from then becomes 7, past the size of 6, and the loop ends.
        const std::size_t next = std::min(list.find(',', from), list.size());
        const std::string ext = list.substr(from, next - from);
        from = next + 1;
        if (ext.empty())
            continue;
        const int32_t code = os ? os->getFileType(ext) : 0;
        if (code < 0 || code > 255)
            continue;
        types.set(static_cast<std::size_t>(code));
        setF(types);
        if (first)
            defaultext = code;
        // Reached only after a code in range was accepted, so skipped pieces do not use up the
        // chance to set the default.
        first = false;
    }
}

void TopenFileButton::click() {
    // Passing the button itself makes the cast to TmenuItem3 fail in doClick3, which therefore
    // treats the call as a click and not as a menu choice.
    doClick3(this);
}

TmenuItem3* TopenFileButton::addmenu(const std::string& text, int32_t id) {
    // A "." entry with no top-level entry before it goes to the root, loses its dot and becomes
    // the parent for those that follow.
    const bool sub = !text.empty() && text[0] == '.' && lastTop_ != nullptr;
    const std::string plain = (!text.empty() && text[0] == '.') ? text.substr(1) : text;
    TmenuItem3* item =
        sub ? lastTop_->add(menuCaption(plain), id) : pm->add(menuCaption(plain), id);
    // The hint keeps the text as it was, without the caption's brackets and doubled "&", because
    // chosen takes fname from it.
    item->hint = plain;
    if (!sub)
        lastTop_ = item;
    return item;
}

void TopenFileButton::addToRecent() {
    if (asData || fname.empty())
        return;
    if (TrecentLink* r = r_recentLink::existing())
        r->add(group, fname);
}

void TopenFileButton::chosen(const TmenuItem3& item) {
    processed = true;
    fid = item.id;
    if (fid == kLiveSelection) {
        fname = "select";
        if (onResult)
            onResult(this);
    } else if (fid >= kCustomBase && fid <= 10000) {
        // Undoes the shift doClick3 applied: a caller's entry with id 5 sits in the menu as 305
        // and is reported as 5 again.
        fname = item.hint;
        fid -= kCustomBase;
        isCustom = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{isCustom};
        // The guard above clears isCustom when this block is left, even if the handler throws.
        if (onResult)
            onResult(this);
    } else if (fid == kBrowse) {
        if (browse()) {
            addToRecent();
            if (onResult)
                onResult(this);
        } else if (onAbort) {
            onAbort(this);
        }
    } else if (withlive && (fid == kLoadLive || fid == kSaveLive || fid == kAddToLive)) {
        fname = fid == kAddToLive ? "live append" : "live";
        if (onResult)
            onResult(this);
    } else {
        // Clearing gives an empty fname, which addToRecent ignores. Recent entries have ids from
        // 100 up, one per file, and are all reported as kRecent.
        fname = fid == kClear ? std::string() : item.hint;
        if (fid >= kFirstRecent)
            fid = kRecent;
        // asList prefers fmultiname, so a leftover multiple choice would hide the single file
        // chosen here.
        fmultiname.clear();
        addToRecent();
        if (onResult)
            onResult(this);
    }
}

void TopenFileButton::doClick3(plat::TObject* sender) {
    if (const auto* item = dynamic_cast<const TmenuItem3*>(sender)) {
        chosen(*item);
        return;
    }
    if (onPreClick)
        onPreClick(this);
    fcount = 0;
    TrecentLink* r = r_recentLink::existing();
    if (r) {
        std::vector<std::string> files;
        {
            // Finding the files may touch slow drives.
            const TwaitCursor wait;
            for (const std::string& f : r->getGroup(group))
                if (entryExists(f))
                    files.push_back(f);
        }
        if (!files.empty() || withclear || !customList.empty()) {
            delete pm;
            pm = new TpopUpMenu3(this);
            // It pointed into the menu just deleted; a "." entry added first would otherwise be
            // hung under a dead item.
            lastTop_ = nullptr;
            for (const auto& [text, id] : customList)
                (void)addmenu(text, id + kCustomBase);
            TmenuItem3* b = pm->add(word("layers", "Browse"), kBrowse);
            b->backcolour = 0xFFFFFF;
            b->prompt = filtercap;
            b->hint = filtercap;
            // Browse is added without addmenu, so it has to be recorded as the last top-level
            // entry by hand.
            lastTop_ = b;
            if (withclear)
                (void)addmenu(word("general", "clear"), kClear);
            if (withlive) {
                TmenuItem3* last =
                    issave ? addmenu(word("general", "Save as live layer"), kSaveLive)
                           : addmenu(word("general", "Load from live layer"), kLoadLive);
                if (issave && withLiveAppend)
                    last = addmenu(word("general", "Add to live layer"), kAddToLive);
                last->enabled = livelayerpresent;
                if (withSelect && livelayerpresent)
                    (void)addmenu(word("general", issave ? "Save as live layer selection"
                                                         : "Load from live layer selection"),
                                  kLiveSelection);
            }
            bool anyRecent = false;
            for (std::size_t i = 0; i < files.size(); ++i) {
                const std::string& f = files[i];
                const int32_t type = os ? os->getFileType(f) : 0;
                // Type 255 in the filter lets every file through. The range check keeps an odd
                // type code from reaching bitset::test.
                const bool typeOk =
                    ffilter.test(255) ||
                    (type >= 0 && type < 256 && ffilter.test(static_cast<std::size_t>(type))) ||
                    (asData && f.find('|') != std::string::npos);
                if (!typeOk)
                    continue;
                // The separator waits for the first file that passes the filter, so no line is
                // drawn above an empty section.
                if (!anyRecent)
                    (void)pm->add("-", 0);
                anyRecent = true;
                (void)addmenu(f, kFirstRecent + static_cast<int32_t>(i));
            }
            // If the filter rejected all the recent files and there is no clear or custom entry,
            // the menu is not shown and control falls through to browsing.
            if (anyRecent || withclear || !customList.empty()) {
                processed = false;
                bool picked = false;
                if (rightmenu) {
                    picked = pm->PopUpRight(*this);
                } else {
                    const TPoint p = clientToScreen({0, height()});
                    picked = pm->PopUp(p.x, p.y);
                }
                if (picked && pm->fsel)
                    doClick3(pm->fsel);
                else if (onAbort)
                    onAbort(this);
                return;
            }
        }
    }
    if (browse()) {
        if (r)
            r->addMultifile(group, fmultiname);
        if (onResult)
            onResult(this);
    } else if (!r && onAbort) {
        onAbort(this);
    }
}

bool TopenFileButton::browse() {
    if (onPreBrowse)
        onPreBrowse(this);
    if (onBrowse) {
        // Cleared before the handler runs, so that a true left by an earlier browse cannot pass
        // for a new choice. The handler must set it before it returns.
        pendingResult = false;
        onBrowse(this);
        return pendingResult;
    }
    TwinFilePicker picker;
    picker.filter = ffilter;
    picker.defaultext = static_cast<uint32_t>(std::max(defaultext, 0));
    picker.multiselect = multiselect;
    picker.butwin = this;
    const bool ok = issave ? picker.save(group) : picker.open(group);
    // After a cancelled dialog fname and fmultiname keep the previous choice.
    if (ok) {
        fname = picker.fname;
        fmultiname = picker.fmulti;
        fcount = picker.flist ? picker.flist->count() : 0;
    }
    return ok;
}

int32_t TopenFileButton::asList(std::string& folder, plat::TStringList& list) const {
    list.clear();
    if (!fmultiname.empty()) {
        const std::size_t bar = fmultiname.find('|');
        folder = fmultiname.substr(0, bar);
        // "/d/|a|b" gives the folder "/d/" and the names "a" and "b". Without a "|" from starts
        // past the end, so the whole text is the folder and no names are added.
        std::size_t from = bar == std::string::npos ? fmultiname.size() + 1 : bar + 1;
        while (from <= fmultiname.size()) {
            const std::size_t next = std::min(fmultiname.find('|', from), fmultiname.size());
            list.add(fmultiname.substr(from, next - from));
            from = next + 1;
        }
    } else {
        const std::size_t slash = fname.rfind('/');
        folder = slash == std::string::npos ? std::string() : fname.substr(0, slash + 1);
        list.add(slash == std::string::npos ? fname : fname.substr(slash + 1));
    }
    return list.count();
}

} // namespace qv
