#pragma once

#include "controls/Tsidemenu.h"
#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TsideItem;
class Tmemo;
class TviewScroll;

// The script editor of the Utilities tab: the text of one script, a command group of lines
// ("command=" and a command name, then its arguments, each a name, "=" and a value), with the
// name of the file it came from or was saved to shown above it.
class TmacroEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmacroEdit, "r_macroEdit")

    explicit TmacroEdit(plat::ui::TComponent* aowner);
    ~TmacroEdit() override;
    TmacroEdit(const TmacroEdit&) = delete;
    TmacroEdit& operator=(const TmacroEdit&) = delete;

    Tmemo* memo = nullptr;
    // The script's file; empty for a script not saved yet.
    std::string fileName;
    // The text was edited since it was last loaded, saved or cleared.
    bool changed = false;

    // The script's lines as they stand in the editor.
    [[nodiscard]] std::vector<std::string> lines() const;
    // Puts the lines in the editor for the file (empty for a new script); clears `changed`.
    void setScript(const std::vector<std::string>& lines, const std::string& file);

protected:
    void paint() override;

private:
    void doChange(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    [[nodiscard]] int32_t headerHeight() const;
};

// The scripts menu of the Utilities tab: a new script, one opened from a script file, the
// script saved, and the script run. Running hands the panel to `onMacro`, whose handler takes
// the lines of `script()` and runs them as macro commands; a script with a group that names no
// command is refused with a message and nothing of it runs. Files are written through a
// temporary file renamed over the target, so a failed save leaves the old file.
class TmacroPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TmacroPanel, "r_macroPanel")

    // Menu ids.
    static constexpr int32_t cmdNew = 1;
    static constexpr int32_t cmdOpen = 2;
    static constexpr int32_t cmdSave = 3;
    static constexpr int32_t cmdSaveAs = 4;
    static constexpr int32_t cmdRun = 5;

    explicit TmacroPanel(plat::ui::TComponent* aowner);
    ~TmacroPanel() override;
    TmacroPanel(const TmacroPanel&) = delete;
    TmacroPanel& operator=(const TmacroPanel&) = delete;

    // Raised with the panel as sender to run `script()`.
    plat::TNotifyEvent onMacro;
    TmacroEdit* edit = nullptr;
    TsideItem* item = nullptr;
    TviewScroll* preview = nullptr;
    // Asked in place of the file picker (open or save); empty for cancelled.
    std::function<std::string(bool save)> onPickFile;
    // Shown in place of a message box.
    std::function<void(const std::string&)> onMessage;
    // Asked in place of the yes/no question before an edited script is dropped.
    std::function<bool(const std::string&)> onConfirm;

    void setEdit(TmacroEdit* editor);
    // The lines the editor holds; none without an editor.
    [[nodiscard]] std::vector<std::string> script() const;

    void doClick(plat::TObject* sender);
    // The commands of the menu; false (and the reason told) when nothing was done.
    bool newScript();
    // `confirmed`: the user already agreed to drop an edited script.
    bool openScript(const std::string& file, bool confirmed = false);
    bool saveScript(const std::string& file);
    bool runScript();

    // The first command group of the lines whose name is not a command, as its first line;
    // empty when every group names a command. Lines without any group (only blank lines) give
    // a text saying that the script holds no command.
    [[nodiscard]] static std::string firstUnknown(const std::vector<std::string>& lines);

private:
    std::string pick(bool save);
    void message(const std::string& text);
    bool dropEdits();
};

} // namespace qv
