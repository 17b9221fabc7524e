#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv {
class TQVini;
}
namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::r_style {

class Tstylerec;
class Tstylesetrec;
class Tsymbol;

// The library of the older style model's symbols: the built-in basic symbols, kept as text
// forms in section [symbols] of a settings file, and one working symbol that getbasic fills.
//
// The symbol records of a style set are its entries of type 17 ("symbol"), found by name; their
// lines are the symbol's text form.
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

    // ---- the symbol records of a style set

    // The names of the symbol records, each with its record; a set without a file name leaves
    // the list as it is.
    void SymbolList(const Tstylesetrec& ssr, plat::TStringList& list) const;
    void DeleteAllSymbols(Tstylesetrec& ssr);
    void DeleteSymbol(Tstylesetrec& ssr, std::string_view name);
    [[nodiscard]] bool symbolExists(const Tstylesetrec& ssr, std::string_view name) const;
    // The values of the record's lines that contain "symbol=", joined by "~".
    [[nodiscard]] std::string SymbolRefs(const Tstylesetrec& ssr, std::string_view name) const;
    [[nodiscard]] std::string getdesc(const Tstylesetrec& ssr, std::string_view name) const;
    void setdesc(Tstylesetrec& ssr, std::string_view name, std::string_view value);
    void RenameSymbol(Tstylesetrec& ssr, std::string_view oldName, std::string_view newName);
    // A new record named "New" (made unique); answers the name.
    std::string NewSymbol(Tstylesetrec& ssr);
    // A copy of the named record under a unique name; empty when there is none.
    std::string DuplicateSymbol(Tstylesetrec& ssr, std::string_view name);
    // A copy of the named basic symbol (isPredefined) or record under a unique name.
    std::string DuplicateSymbol(Tstylesetrec& ssr, std::string_view name, bool isPredefined);
    // A record inserted after `sr` (at the front when it is not in the set): a copy of its lines,
    // or without one the basic symbol's; the name is not changed.
    Tstylerec* DuplicateSymbol(Tstylesetrec& ssr, const Tstylerec* sr,
                               std::string_view predefinedName);

    // The set's bitmap of the name; else a regular file of that name (a relative name is taken
    // from the style-set file's folder) read through the image codecs and kept by the set;
    // else nullptr.
    std::shared_ptr<plat::gfx::Bitmap> getBitmap(Tstylesetrec& ssr, const std::string& name);
    // Adds or replaces the bitmap of the name; nullptr removes it.
    void UpdateBitmap(Tstylesetrec& ssr, const std::string& name,
                      std::shared_ptr<plat::gfx::Bitmap> bm);
    bool BitmapList(const Tstylesetrec& ssr, plat::TStringList& list) const;
    void PurgeBitmaps(Tstylesetrec& ssr);
};

} // namespace qv::r_style
