#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class TeditPlus;
class TlistBox;
class Tsidemenu;
class Tsidemenuitem;
class TtokenMan;

// The editor page of the token lists: every token with its value, edits for the selected
// token's name and value, and buttons to add and delete tokens. In project mode the rows are the
// project tokens, the custom system tokens and the built-ins, and only project tokens can be
// edited; in system mode the custom system tokens and the built-ins, and only the custom ones
// can be edited. A row's index is also its token's index in its own list.
class TtokenPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtokenPage, "r_token")

    TtokenPage(plat::ui::TComponent* aowner, bool withprojectTokens, TtokenMan& tokens);
    ~TtokenPage() override;
    TtokenPage(const TtokenPage&) = delete;
    TtokenPage& operator=(const TtokenPage&) = delete;

    TlistBox* listBox = nullptr;
    std::string fkey;
    std::string fvalue;
    bool withprojectTokens = false;
    Tbutton* addBut = nullptr;
    Tbutton* delBut = nullptr;
    TeditPlus* keyedit = nullptr;
    TeditPlus* valueedit = nullptr;
    // Raised after a token was added or deleted.
    plat::TNotifyEvent onchange;
    TtokenMan& tokenman;

    void doResize();
    void doClick(plat::TObject* sender);
    // Change the selected token's name or value. A name holding "=", "<", ">" or a line break,
    // or a value holding a line break, is refused: false, and nothing changes.
    bool setkey(const std::string& text);
    bool setvalue(const std::string& text);
    // Empties the list and fills it from the token manager.
    void refill();
    // Whether the row at the index can be edited in this mode.
    [[nodiscard]] bool editable(int32_t row) const;

protected:
    void paint() override;
    void resize() override;

private:
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void select();
    [[nodiscard]] plat::TStringList& modeList() const;
};

// The side-bar section of the token page: export and import of token files, and in project
// mode the merge of the custom system tokens into the project's.
class TtokenPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TtokenPanel, "r_token")

    static constexpr int32_t idExport = 1;
    static constexpr int32_t idImport = 2;
    static constexpr int32_t idImportSystem = 3;

    TtokenPanel(plat::ui::TComponent* aowner, bool withprojectTokens, TtokenMan& tokens);
    ~TtokenPanel() override;
    TtokenPanel(const TtokenPanel&) = delete;
    TtokenPanel& operator=(const TtokenPanel&) = delete;

    Tsidemenu* sidemenu = nullptr;
    Tsidemenuitem* si = nullptr;
    // The page it serves; set by the host.
    TtokenPage* tokenpage = nullptr;
    bool withprojectTokens = false;
    TtokenMan& tokenman;
    // Asks for a token file to save (true) or open; empty for none. The program's file picker
    // unless a test sets it.
    std::function<std::string(bool save, int32_t x, int32_t y)> onPickFile;

    void doResize();
    void reenter();
    void doProjectChanged();
    void doClick(plat::TObject* sender);
    // The mode's tokens to a token file, whole; false (logged) when it could not be written.
    bool exportTokens(const std::string& fileName);
    // A token file into the mode's tokens: merged into the project tokens, or replacing the
    // custom system tokens (which marks them changed). Lines whose name could not be stored
    // are left out. False when the file could not be read.
    bool importTokens(const std::string& fileName);
    void importSystemTokens();

protected:
    void paint() override;
    void resize() override;
};

} // namespace qv
