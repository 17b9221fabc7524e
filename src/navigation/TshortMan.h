#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tmacro;
class TmacroRec;
class Tshort2;
class Tview;
namespace plat {
class TStringList;
}

// One shortcut line taken apart: "caption|hint=command". The name part is the text before the
// first "="; a line without "=" is all name and has an empty command. The hint is the name
// part's text after its first "|".
struct TshortParts {
    std::string caption;
    std::string hint;
    std::string command;
    bool hasHint = false;
};

// The project shortcuts: carries a shortcut line out, builds new ones, runs the project panel's
// shortcut menu (with the shortcut editor), reads and writes shortcuts files and converts the
// buttons of older projects.
//
// Kinds by the command's first ","-separated word: "open" 1002 (a project), "goto" 1003 (x, y and
// scale with point decimals), "view" 1004 (a file in its viewer), "script" 1005 (a script file),
// "previous" 1006, "save" 1007, "close" 1008; "return" and every other word 1001, the project's
// initial view.
class TshortMan : public TqvObject {
public:
    QV_CLASS_NAMES(TshortMan, "r_navigate")

    TshortMan();
    ~TshortMan() override;
    TshortMan(const TshortMan&) = delete;
    TshortMan& operator=(const TshortMan&) = delete;

    // The project's shortcut lines (not owned).
    plat::TStringList* shortCuts = nullptr;
    Tview* view = nullptr;
    // The parser of script shortcuts, made by the first one.
    std::unique_ptr<Tmacro> mc;
    // The shortcut line a button press leaves for doPending.
    std::string pendingCommand;
    // The kind of the last shortcut carried out, and its project or place.
    int32_t pendingShort = 0;
    std::string pendingProject;
    double pendingx = 0;
    double pendingy = 0;
    double pendingscale = 0;
    // Raised for the kinds 1001, 1002, 1003, 1006, 1007 and 1008 (sender: the manager).
    plat::TNotifyEvent onShortcut;
    // Given every command of a script shortcut.
    std::function<void(TmacroRec&)> onMacro;
    // Told when a script shortcut's commands start (true) and when they have ended (false), so
    // that the receiver takes the script as one batch.
    std::function<void(bool starting)> onScript;
    // Raised after the list changed through the manager or its editor.
    plat::TNotifyEvent onChange;
    // When set, asked in place of the file picker: save or open, the file types, the recent
    // group and the screen point; the chosen file, or empty when the picker was closed.
    std::function<std::string(bool, const std::vector<int32_t>&, const std::string&, int32_t,
                              int32_t)>
        onPickFile;
    // When set, asked in place of the desktop's viewer for a "view" shortcut.
    std::function<bool(const std::string&)> onViewFile;
    // The shortcut editor while it is open (for the page that shows it, and tests).
    Tshort2* editor = nullptr;

    // The parts of a shortcut line, the kind number of a command and its argument text (after
    // the first ","; empty without one).
    [[nodiscard]] static TshortParts split(const std::string& line);
    [[nodiscard]] static int32_t kindOf(const std::string& command);
    [[nodiscard]] static std::string argumentsOf(const std::string& command);
    // A caption or hint as it may stand in a name part: "=" (and "|" in a caption) would split
    // the line elsewhere, and line breaks would end it, so they become "-" and blanks.
    [[nodiscard]] static std::string cleanName(const std::string& text, bool caption);

    // Carries a shortcut line out.
    void doShortcut(const std::string& line);
    // The deferred half of a button press: carries out pendingCommand.
    void doPending(plat::TObject* sender);
    // Builds a shortcut of the kind, appends it and answers its index; -1 when the file choice
    // was cancelled, the kind is not one of 1001 to 1008 or there is no list.
    int32_t add(int32_t kind);
    // The project panel's shortcut menu: 13 replace from a file, 14 add from a file, 15 export,
    // 100 to 199 edit shortcut id - 100, 1000 to 1099 add one of kind id and edit it. The file
    // picker and the editor open at the screen point.
    void doCommand(int32_t menuId, int32_t screenx, int32_t screeny);
    // Writes the list to a shortcuts file, the paths of "open" and "view" shortcuts with the
    // file's folder tokens; false when the file could not be written.
    bool SaveAs(const std::string& fileName);
    // Reads a shortcuts file: its lines replace the list, or are added after it when appending;
    // true when the file had shortcut lines. A file without the section "shortcuts" empties the
    // list unless appending. A file that is missing, cannot be read or is no settings file
    // changes nothing.
    bool LoadFromFile(const std::string& fileName, bool append);
    // The buttons of a version 4 or version 3 project as shortcut lines ("open" for a project
    // file, "view" for any other); true when the list is not empty.
    static bool getVersion4shortcuts(const std::string& fileName, plat::TStringList& list);
    static bool getVersion3shortcuts(const std::string& fileName, plat::TStringList& list);
    // The editor reordered the list.
    void doEditorChange(plat::TObject* sender);

private:
    std::string pick(bool save, const std::vector<int32_t>& types, const std::string& group,
                     int32_t x, int32_t y);
    void changed();
    void edit(int32_t index, int32_t screenx, int32_t screeny);
};

} // namespace qv
