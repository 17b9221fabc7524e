#pragma once

#include "foundation/TqvObject.h"
#include "page/TclickTokens.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class Tgob;
class TgobArray;
class ThitList;
class TQVini;
namespace plat {
class TStringList;
}

// What a click choice reads of the layer it belongs to.
class TclickLayer {
public:
    virtual ~TclickLayer() = default;
    // Whether the layer's objects have a column of that name.
    [[nodiscard]] virtual bool hasColumn(const std::string& name) const = 0;
    // Whether the layer has a data link whose table has a column of that name.
    [[nodiscard]] virtual bool hasDataColumn(const std::string& name) const = 0;
    // The value of that column in the linked row of the object.
    [[nodiscard]] virtual std::string dataValue(Tgob& ob, const std::string& column) = 0;
};

// What a click on an object of a layer does: nothing here (the attributes are shown), open a
// document, a web page, start a program, open another project, or open a file named per object
// by a link table or an attribute field. The action is a command line whose tokens between "<"
// and ">" are filled from the clicked object, its linked row, the project's folders and the
// token manager.
//
// Programs are started with an argument vector split from the command (double quotes group
// blanks), never through a shell, so object data in a token stays one argument. A file named by
// object data (option 5) is never started as a program: such a click is refused and logged.
class TclickChoice : public TqvObject {
public:
    QV_CLASS_NAMES(TclickChoice, "r_layers")

    // Options.
    static constexpr uint32_t kAttributes = 0;
    static constexpr uint32_t kDocument = 1;
    static constexpr uint32_t kWeb = 2;
    static constexpr uint32_t kProgram = 3;
    static constexpr uint32_t kProject = 4;
    static constexpr uint32_t kPerObject = 5;

    TclickChoice();
    ~TclickChoice() override;

    std::string root;
    std::string rootparent;
    // Lines of an object id, "=" and a target file; none when null.
    std::unique_ptr<plat::TStringList> v4Links;
    std::string v4field;
    // Asked (50 ms after the click) to open the project in `key`; the sender is this object.
    TNotifyEvent onOpenProject;
    TclickLayer* layer = nullptr;
    TclickTokens* tokens = nullptr;
    bool allowMultiple = true;
    uint32_t option = kAttributes;
    uint32_t projectVersion = 5;
    std::string pendingCommand;
    std::string commandLine;

    [[nodiscard]] bool validToken(const std::string& token) const;
    // The token's value for the object; without one, the values for each object of the
    // collection, or of each hit of the list, joined by ",".
    [[nodiscard]] std::string TokenValue(Tgob* ob, TgobArray* collection, const std::string& token,
                                         ThitList* hits) const;
    // Expands the command line into `result` and checks it (by option: the document, program
    // or project exists; a web address gets "http://" when it has no scheme).
    bool docheckFormat(const std::string& format, Tgob* ob, std::string& result, ThitList* hits,
                       TgobArray* collection) const;
    // Whether a command line is well formed (no object to fill it from).
    [[nodiscard]] bool checkFormat(const std::string& format) const;

    [[nodiscard]] std::string getCommand(Tgob& ob) const;
    [[nodiscard]] std::string getCommand(TgobArray& collection) const;
    [[nodiscard]] std::string getCommand(ThitList& hits) const;
    void execute(const std::string& command);
    void execute(ThitList& hits);

    void LoadFromIni(const std::string& group, const TQVini& ini);
    void SaveToIni(const std::string& group, TQVini& ini) const;
    // Copies option, folders, command line and allowMultiple (not the link table or field).
    void assign(const TclickChoice& source);

    // The object a hit record points to, or null.
    [[nodiscard]] static Tgob* hitObject(const ThitList& hits, int32_t i);

private:
    [[nodiscard]] std::string tokenOf(const std::string& name) const;
    void openProject(const std::string& file);
};

} // namespace qv
