#pragma once

#include "controls/Tsidemenu.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TsideItem;

// The "Quorvane versions 3 & 4" section of the Utilities tab: converts projects, style sets,
// symbols, page templates and shortcut buttons of the program's versions 3 and 4 into the current
// formats. Each conversion reads one old file and writes one new file that the user names;
// nothing is loaded into the open project. Every target is written under a temporary name and
// renamed over the old one only when complete, and "DONE" shows only when it was written.
class TlegacyPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TlegacyPanel, "r_utility")

    explicit TlegacyPanel(plat::ui::TComponent* aowner);
    ~TlegacyPanel() override;
    TlegacyPanel(const TlegacyPanel&) = delete;
    TlegacyPanel& operator=(const TlegacyPanel&) = delete;

    TsideItem* item = nullptr;
    // Asked in place of the file picker: open or save, the file type; empty for cancelled.
    std::function<std::string(bool save, int32_t type)> onPickFile;
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDone;

    void doClick(plat::TObject* sender);
    // The conversions; false with the reason in `why` when nothing was written.
    bool convertProject(const std::string& source, const std::string& target, std::string& why);
    bool convertStyles(const std::string& source, const std::string& target, std::string& why);
    // Symbols of a version 4 style file or project (`v3` false) or of a version 3 symbol file.
    bool convertSymbols(const std::string& source, bool v3, const std::string& target,
                        std::string& why);
    // The page of a version 4 page file or project (`v3` false) or of a version 3 page file.
    bool convertTemplate(const std::string& source, bool v3, const std::string& target,
                         std::string& why);
    bool convertShortcuts(const std::string& source, bool v3, const std::string& target,
                          std::string& why);
    // The radius of a version 3 symbol of these bounds: 100 when at least as wide as high (or
    // without height), else 100 times the width over the height.
    [[nodiscard]] static double symbolRadius(double width, double height);
    // The version of a project file: 3, 4 or 5, or 0 for a file that is none of them.
    [[nodiscard]] static int32_t projectVersionOf(const std::string& file);

private:
    std::string pick(bool save, int32_t type);
    void message(const std::string& text);
};

} // namespace qv
