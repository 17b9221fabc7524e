#pragma once

#include "foundation/TqvObject.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

class TQVini;
namespace plat {
class TStringList;
}

// The actions bound to the function keys F1 to F12: 0 none, 1 save project, 2 save live layer,
// 3 project styles editor, 4 live layer attributes editor, 5 place marker, 6 pan to cursor,
// 7 redraw, 1000 + a tool number selects that tool.
class Tfkey : public TqvObject {
public:
    QV_CLASS_NAMES(Tfkey, "r_fkey")

    // The action of key n (1 to 12); 0 outside that range.
    [[nodiscard]] int32_t getkey(int32_t n) const;
    // Binds an action to key n (1 to 12); other keys are ignored.
    void setkey(int32_t n, int32_t code);
    // The action's name (word group "system"); empty for a code without a name.
    [[nodiscard]] static std::string getname(int32_t code);
    // Empties the list and adds every named action in rising code order, the code as the
    // item's tag.
    static void getoptions(plat::TStringList& list);
    // A missing section gives the defaults (F1 save project, F2 styles editor, F3 attributes
    // editor, F4 marker, F5 pan to cursor, F6 redraw); otherwise each key reads its line "Fn".
    void loadfromIni(const TQVini& ini, const std::string& section);
    // Empties the section and writes a line "Fn" for each key that has an action.
    void saveToIni(TQVini& ini, const std::string& section) const;

private:
    std::array<int32_t, 12> keys_{};
};

// The one function-key table, made by the system resources at start.
extern Tfkey* fkeys;

} // namespace qv
