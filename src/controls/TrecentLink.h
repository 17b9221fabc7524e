#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// What the control library needs of the recent-files object. That object belongs to the project
// layer, which lies above the controls, so the controls see it only through this interface: the
// recent-files side installs a way to reach it when the program starts (tests install it, or a
// stand-in of their own).
class TrecentLink {
public:
    TrecentLink() = default;
    TrecentLink(const TrecentLink&) = delete;
    TrecentLink& operator=(const TrecentLink&) = delete;
    virtual ~TrecentLink() = default;

    // The group's last folder with its tokens expanded; the default folder, else the current
    // folder, when the stored one is missing or gone. Ends with "/".
    [[nodiscard]] virtual std::string getrecent(const std::string& group) = 0;
    // Stores the folder for the group (in token form).
    virtual void setRecent(const std::string& group, const std::string& folder) = 0;
    // The user's documents folder, ending with "/".
    [[nodiscard]] virtual const std::string& MyDocuments() const = 0;
    // The recently used font names, most recent first (at most 6).
    [[nodiscard]] virtual std::vector<std::string> recentFonts() const = 0;
    // Moves the font to the front of the recent fonts, or adds it there.
    virtual void addfont(const std::string& name) = 0;
    // Puts the file at the top of the group's recent files and makes its folder the group's.
    virtual void add(const std::string& group, const std::string& filename) = 0;
    // A folder, then "|" and each file name: adds every file.
    virtual void addMultifile(const std::string& group, const std::string& barlist) = 0;
    // The group's recent files that exist, newest first; valid until the next call.
    virtual const std::vector<std::string>& getGroup(const std::string& group) = 0;
    // The EPSG codes used lately, most recent first, at most `count`; none where the object
    // keeps no such list.
    virtual const std::vector<std::string>& recentEPSG(int32_t count);
    // Records the use of an EPSG code now.
    virtual void addEPSG(int32_t code);
};

namespace r_recentLink {
// How the controls reach the recent-files object: `existing` answers it or nullptr when it has
// not been made; `obtain` makes it first when needed.
struct Thooks {
    TrecentLink* (*existing)() = nullptr;
    TrecentLink* (*obtain)() = nullptr;
};
// Installs the hooks (an empty set removes them).
void install(const Thooks& hooks);
// The recent-files object when it exists; nullptr when it does not or nothing is installed.
[[nodiscard]] TrecentLink* existing();
// The recent-files object, made first when it does not exist yet; nullptr only when nothing is
// installed.
[[nodiscard]] TrecentLink* obtain();
} // namespace r_recentLink

} // namespace qv
