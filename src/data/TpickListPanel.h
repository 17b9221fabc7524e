#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TeditPlus;
class TlistBox;
class TpicklistPage;
class TsideItem;
class Tsidemenu;
class Tsidemenuitem;

// The side-bar panel of the pick lists: create a list, choose one for editing, delete the
// current one, export it to a text file and import lists from one. The page that edits the
// current list is set by the host.
class TpickListPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpickListPanel, "r_pickListPanel")

    static constexpr int32_t cmdCreate = 1;
    static constexpr int32_t cmdEdit = 2;
    static constexpr int32_t cmdDelete = 3;
    static constexpr int32_t cmdExport = 4;
    static constexpr int32_t cmdImport = 5;
    static constexpr int32_t firstList = 100;

    // Makes the pick-list manager when there is none.
    explicit TpickListPanel(plat::ui::TComponent* aowner);
    ~TpickListPanel() override;
    TpickListPanel(const TpickListPanel&) = delete;
    TpickListPanel& operator=(const TpickListPanel&) = delete;

    Tsidemenu* sidemenu = nullptr;
    TsideItem* sideItem = nullptr;
    TpicklistPage* picklistPage = nullptr;

    void doPopulate(plat::TObject* entry);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Carries out a command as the menu does, with the file already chosen for export and
    // import (the menu asks the file picker for it). False when nothing was done.
    bool command(int32_t topId, int32_t subId, const std::string& file = {});
    // Writes the current list as "[" name "]" and one line per item; false when there is no
    // current list or the file could not be written.
    bool exportTo(const std::string& file);
    // Reads the groups of a text file into new lists (see the definition); the first stored
    // becomes current. The number of lists stored.
    int32_t importFrom(const std::string& file);
    // The groups of a pick-list text, in order: name and items.
    [[nodiscard]] static std::vector<std::pair<std::string, std::vector<std::string>>>
    parseGroups(const std::string& text);

    // Enables or disables the commands on the current list (delete, export).
    void enableListCommands(bool on);

protected:
    void paint() override;
};

// The page that edits the manager's current pick list: its title, its items and the commands on
// them.
class TpicklistPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpicklistPage, "r_pickListPanel")

    explicit TpicklistPage(plat::ui::TComponent* aowner);
    ~TpicklistPage() override;
    TpicklistPage(const TpicklistPage&) = delete;
    TpicklistPage& operator=(const TpicklistPage&) = delete;

    TlistBox* listBox = nullptr;
    TeditPlus* listEdit = nullptr;
    TeditPlus* itemEdit = nullptr;
    Tbutton* addbut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    Tbutton* pasteBut = nullptr;
    Tbutton* sortBut = nullptr;
    TpickListPanel* panel = nullptr;

    // Whether a title may name list `self` (-1 for a new one): not empty, without "]" or a line
    // break, and no other list of that name (letter case ignored).
    [[nodiscard]] static bool titleAllowed(const std::string& title, int32_t self);

    void doResize(plat::TObject* sender);
    void loadcurrent();
    void doClick(plat::TObject* sender);

protected:
    void paint() override;

private:
    void titleChanged();
    void itemChanged();
    void listClicked();
    void addText(const std::string& text);
    void deleteItem();
    void paste();
    void sortList();
    void move(int32_t by);
    void updateButtons();
    [[nodiscard]] std::string listName() const;
    // Names of the other lists, which the title box shows as taken.
    std::vector<std::string> others;
    bool loading = false;
};

} // namespace qv
