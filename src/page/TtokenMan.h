#pragma once

#include "foundation/TqvObject.h"
#include "page/TclickTokens.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <functional>
#include <string>

namespace qv {

class Tview;

// Replaces placeholder tokens written between "<" and ">" in texts with their values. Three kinds
// of token: project tokens (kept with the project), custom system tokens (kept for the user in a
// token file, "system.tokens" of the configuration folder) and built-in tokens whose values come
// from the project, the view and the date. Token lists hold lines of a name, "=" and a value;
// names are compared regardless of letter case.
class TtokenMan : public TqvObject, public TclickTokens {
public:
    QV_CLASS_NAMES(TtokenMan, "r_token")

    // List ids carried by the lines of getAll and getSys.
    static constexpr int32_t idCustom = 0;
    static constexpr int32_t idBuiltIn = 1;
    static constexpr int32_t idProject = 2;

    // Builds the built-ins (the grid references only with `ukServices`) and reads the custom
    // system tokens from `fileName` when it exists.
    TtokenMan(const std::string& fileName, bool ukServices);
    // Writes the custom system tokens back when they changed (whole, through a temporary file);
    // never over a file that was there but could not be read.
    ~TtokenMan() override;
    TtokenMan(const TtokenMan&) = delete;
    TtokenMan& operator=(const TtokenMan&) = delete;

    // The value of one token, after the project tokens, the custom system tokens and the
    // built-ins; an unknown name gives itself in lower case.
    void getToken(const std::string& name, std::string& value);
    [[nodiscard]] std::string getToken(const std::string& name) override;
    // The token hook: substitutes the tokens in the sender's key.
    void doDetoken(TObject* sender);
    // The substitution itself.
    [[nodiscard]] std::string detoken(const std::string& text);
    // A token's value as it goes into the sender's text: written as rich text (its "\\", "{"
    // and "}" escaped) when the sender holds rich text source, else as it is.
    [[nodiscard]] static std::string valueFor(const TObject* sender, const std::string& value);
    // The text with every token written between "<" and ">" replaced by resolve(name): "<<"
    // writes one "<", a ">" outside a token stays, and a token left open at the end is dropped
    // with its name.
    [[nodiscard]] static std::string
    replaceTokens(const std::string& text,
                  const std::function<std::string(const std::string&)>& resolve);
    [[nodiscard]] bool tokenExists(const std::string& name) const override;

    // The project tokens (id 2), the custom system tokens (id 0) and the built-ins (id 1), in
    // flist, one line each.
    plat::TStringList& getAll();
    // The custom system tokens and the built-ins, in flist.
    plat::TStringList& getSys();
    void addQueryTokens(plat::TStringList& lines) const;

    // Writes the custom system tokens to the token file now; false (and logged) when it cannot.
    bool saveSystemTokens();
    // Whether a name or value may be stored in a token line: a name holds no "=", "<", ">" or
    // line break; a value holds no line break.
    [[nodiscard]] static bool validName(const std::string& name);
    [[nodiscard]] static bool validValue(const std::string& value);
    // The name and value of a token line (a line without "=" is a name with an empty value).
    [[nodiscard]] static std::string nameOf(const std::string& line);
    [[nodiscard]] static std::string valueOf(const std::string& line);
    // The index of the token in a list of token lines, -1 when absent.
    [[nodiscard]] static int indexOfToken(const plat::TStringList& lines, const std::string& name);
    // Merges token lines: a line whose name is already there replaces it, others are appended.
    static void mergeTokens(plat::TStringList& into, const plat::TStringList& from);

    std::string fileName;
    bool ukServices = false;
    plat::TStringList flist;
    // Raised to ask for the current named location, which the handler writes into key.
    plat::TNotifyEvent onNeedLocation;
    bool changed = false;
    // The view whose scale, centre and projection the built-ins report; not owned.
    Tview* view = nullptr;
    std::string projectName;
    std::string projectNotes;
    std::string projectFile;
    // The open project's token lines, owned by the project (nullptr: no project is open).
    plat::TStringList* projectTokens = nullptr;
    // The project's token lines, or an empty list when no project is open.
    [[nodiscard]] plat::TStringList& projectList() {
        return projectTokens ? *projectTokens : noProject;
    }
    [[nodiscard]] const plat::TStringList& projectList() const {
        return projectTokens ? *projectTokens : noProject;
    }
    std::string namedLocation;
    // The built-in tokens with their stored values.
    plat::TStringList fixed;
    // The custom system tokens.
    plat::TStringList list;
    // The token file was there but could not be read: it is never written over.
    bool unreadable = false;

private:
    plat::TStringList noProject;
    [[nodiscard]] std::string builtIn(const std::string& lowerName);
};

// The one token manager; nullptr until the start-up makes it.
extern TtokenMan* tokenman;

} // namespace qv
