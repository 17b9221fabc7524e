#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class Tlayer;

// One parsed macro command: its number and every argument the command text can carry.
class TmacroRec : public TqvObject {
public:
    QV_CLASS_NAMES(TmacroRec, "r_macro")
    int32_t command = -1;
    // The layer a layer command acts on, set by panels that fill the record themselves; when set
    // it takes precedence over `layername`. Not owned.
    Tlayer* ob = nullptr;
    // How a goto finds its target: 1 position, 2 caption, 3 data value, 4 criteria, 6 layer, 0
    // nothing; set by each validation of a goto.
    int32_t gotomode = 0;
    // Keys that begin with "file "; the attribute lines of "add object" and "modify object".
    std::vector<std::string> files;
    int32_t opacity = 100;
    TColor colour = 0;
    int32_t obType = 0;
    int32_t width = 0;
    int32_t height = 0;
    double x = 0;
    double y = 0;
    double lat = 0;
    // The longitude (`long` is a C++ keyword).
    double Long = 0;
    double scale = 0;
    double minscale = 0;
    double factor = 1.0;
    double pan = 0;
    double dropin = 0;
    double dropout = 1000000000;
    double radius = 0;
    // Output resolution in pixels per millimetre.
    double ppmm = 0;
    std::string name;
    std::string dir;
    std::string layername;
    std::string filename;
    std::string datastr;
    std::string maskfile;
    std::string styleStr;
    std::string criteria;
    std::string target;
    int32_t maskOutside = 100;
    bool maskInsideGrey = false;
    bool maskOutsideGrey = false;
    bool onlySelected = false;
    bool visible = true;
    bool append = false;
    // The macro hub leaves its redraw to the caller.
    bool donotredraw = false;
    TpolyXyValues xy;
    // Every field back to its initial value.
    void clear();
};

// The one shared command record, made by the system resources at start.
extern TmacroRec* macrorec;

// The macro command parser. A command is a group of lines, each a name, "=" and a value; the
// first line names the command ("command=" and its name, or a single line whose name is the
// command), the others are its arguments.
class Tmacro : public TqvObject {
public:
    QV_CLASS_NAMES(Tmacro, "r_macro")
    Tmacro();
    ~Tmacro() override;

    // The record the last parse filled.
    std::unique_ptr<TmacroRec> mr;
    // The argument lines of the last parse, as written.
    std::vector<std::string> raw;
    // The command name of the last parse, in lower case.
    std::string commandStr;
    bool validx = false;
    bool validy = false;
    bool validfactor = false;
    bool validpan = false;
    // Raised by script runs with each parsed record.
    std::function<void(TmacroRec&)> onMacro;

    // The number of a command name (compared exactly), -1 when it is no command.
    [[nodiscard]] static int32_t getMacroCommand(const std::string& name);
    // The name of a command number; empty for none.
    [[nodiscard]] static std::string getMacroName(int32_t code);
    // Empties commandStr and raw, clears the record and the four flags.
    void clear();
    // Parses one command group into `mr`; answers its number (-1 for none) and whether it passed
    // the command's validation.
    int32_t doMacro(const std::vector<std::string>& lines, bool& valid);
    // Parses one command group; true when its name is a command, whatever validation said.
    bool Valid(const std::vector<std::string>& lines);
    // The value of the first argument line whose name equals `key` ignoring case.
    [[nodiscard]] std::string value(const std::string& name) const;
    // Why the last script run or file read failed; empty after a run that started.
    std::string lastError;

    // The largest script or batch file read.
    static constexpr int64_t kMaxScriptBytes = 16 * 1024 * 1024;

    // Runs a script: each command up to and including the first one that is not valid is handed
    // to onMacro. True when every command was valid (or only comments were read); an empty
    // script fails. A run started while another one runs (from inside its commands) is refused.
    bool RunScript(const std::vector<std::string>& lines);
    // The same on a file's lines; false, with the reason in lastError, when the file does not
    // exist or cannot be read as a script (see readScriptLines).
    bool RunScriptFile(const std::string& fileName);

    // A file's lines as script text: by its byte-order mark (UTF-8, UTF-16 either way round),
    // else UTF-8 when the bytes are valid UTF-8, else Windows-1252. Only a regular file of at
    // most kMaxScriptBytes is read; false, with the reason in `error`, otherwise.
    static bool readScriptLines(const std::string& fileName, std::vector<std::string>& lines,
                                std::string* error = nullptr);
    // Script bytes as text, decoded as readScriptLines does.
    [[nodiscard]] static std::string decodeScript(const std::string& bytes);
    // Text cut at CR, LF or CR LF.
    [[nodiscard]] static std::vector<std::string> splitLines(const std::string& text);

    // The lines of a batch from another program: the lines of the file the text names when
    // that file exists, else the text's comma-separated fields (a field holding a comma stands
    // between double quotes, which are removed).
    [[nodiscard]] static std::vector<std::string> batchLines(const std::string& text);
    // A batch cut into command groups: each line that begins with "command=" in lower case
    // starts a group, a line before the first one opens the first group, empty lines are
    // dropped. "//" lines are no comments here: they join the group as lines of no key.
    [[nodiscard]] static std::vector<std::vector<std::string>>
    splitBatch(const std::vector<std::string>& lines);

private:
    void applyArgument(const std::string& argKey, const std::string& value);
    void applyObjectKey(const std::string& argKey, const std::string& value,
                        const std::string& line);
    bool validparams();
    bool doScript(const std::vector<std::string>& lines, bool run);
};

} // namespace qv
