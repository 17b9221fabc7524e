#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <string>

namespace qv {

class TMemoPlus;
class TeditPlus;
class Tedit;
class TmicroLibraryItem;

// The search box of a style list: a name text, user-defined categories and a style number
// range. Each control reports its changes half a second after the last keystroke; the box then
// takes the new value and raises onchange.
class TmicroSearch : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmicroSearch, "r_styleEdit2")

    explicit TmicroSearch(plat::ui::TComponent* aowner);
    ~TmicroSearch() override;

    // The name text in lower case; empty: no name test.
    std::string name;
    // The required categories, one per line of the categories box.
    plat::TStringList notes;
    int32_t min = 0;
    int32_t max = 99999;
    // Work list: the categories of the entry being tested.
    plat::TStringList list;

    TeditPlus* nameEdit = nullptr;
    TMemoPlus* memo = nullptr;
    Tedit* minEdit = nullptr;
    Tedit* maxEdit = nullptr;
    TNotifyEvent onchange;

    // Whether the entry passes: its style number within min..max, its name holding the name
    // text, and every required category among its own.
    [[nodiscard]] bool valid(const TmicroLibraryItem& entry);
    // Shows the values in the controls without raising change events.
    void update() override;
    // The whole range, no name, no categories; then update.
    void clear();
    // Connects (on) or disconnects (off) the controls' change events.
    void setactive(bool on);
    void doClick(TObject* sender);
    void doResize(TObject* sender);

protected:
    void paint() override;

private:
    bool active_ = false;
};

} // namespace qv
