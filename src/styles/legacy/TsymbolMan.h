#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <memory>
#include <string>

namespace qv {
class TQVini;
}

namespace qv::r_style {

class Tsymbol;

// The library of the older style model's symbols: the built-in basic symbols, kept as text
// forms in section [symbols] of a settings file, and one working symbol that getbasic fills.
//
// The operations on the symbol records of a style set come with the style sets, which are not
// built yet.
class TsymbolMan : public plat::TObject {
public:
    QV_CLASS_NAMES(TsymbolMan, "r_style")

    // Builds the basic symbols into the global settings file.
    TsymbolMan();
    ~TsymbolMan() override;

    // The working symbol: getbasic refills it, so a caller copies it before the next call.
    std::unique_ptr<Tsymbol> symb;
    bool debug = false;
    // The basic symbols' names in the order they were built, each tagged with its code.
    plat::TStringList basicSymbols;

    void MakeBasicSymbols();
    // Replaces section [symbols] of `ini` by the basic symbols; "split circle" only for a user
    // in the United Kingdom.
    void doMakeBasicSymbols(TQVini& ini);
    void doMakeBasicSymbols(TQVini& ini, bool uk);
    // The working symbol filled from the stored basic symbol; empty for a name not stored.
    Tsymbol& getbasic(const std::string& name);
    // The stored lines of a basic symbol; false when there are none.
    bool GetBasicSymbolDef(const std::string& name, plat::TStringList& list) const;
};

} // namespace qv::r_style
