// The symbol library's operations on the symbol records and bitmaps of a style set.

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/Paths.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/TsymbolMan.h"

#include <memory>

namespace qv::r_style {

namespace {

constexpr int32_t kSymbolType = 17;

// The callers' null tests rely on getrec answering nullptr for the position IndexOf gives for a
// missing name. The record can be changed even though the set is const.
Tstylerec* recordOf(const Tstylesetrec& ssr, std::string_view name) {
    return ssr.getrec(ssr.IndexOf(kSymbolType, name));
}

// The names of the set's symbol records.
plat::TStringList symbolNames(const Tstylesetrec& ssr) {
    // Only symbol records are collected, so an entry of another type with the same name does not
    // force a new symbol name to change.
    plat::TStringList names;
    for (int32_t i = 0; i < ssr.getcount(); ++i)
        if (const Tstylerec* e = ssr.getrec(i); e->obType == kSymbolType)
            names.add(e->name());
    return names;
}

} // namespace

void TsymbolMan::SymbolList(const Tstylesetrec& ssr, plat::TStringList& list) const {
    if (ssr.fname.empty())
        return;
    list.clear();
    // The list receives pointers to the set's own records, so it has to be refilled after records
    // are deleted.
    for (int32_t i = 0; i < ssr.getcount(); ++i)
        if (Tstylerec* e = ssr.getrec(i); e->obType == kSymbolType)
            list.addObject(e->name(), e);
}

void TsymbolMan::DeleteAllSymbols(Tstylesetrec& ssr) {
    // Runs backwards because a deletion moves the later entries down: going forwards, with symbols
    // at 0 and 1, deleting 0 would move the second to 0 and the loop would skip it.
    for (int32_t i = ssr.getcount() - 1; i >= 0; --i)
        if (ssr.getrec(i)->obType == kSymbolType)
            ssr.deleteEntry(i);
}

void TsymbolMan::DeleteSymbol(Tstylesetrec& ssr, std::string_view name) {
    ssr.deleteEntry(ssr.IndexOf(kSymbolType, name));
}

bool TsymbolMan::symbolExists(const Tstylesetrec& ssr, std::string_view name) const {
    return recordOf(ssr, name) != nullptr;
}

std::string TsymbolMan::SymbolRefs(const Tstylesetrec& ssr, std::string_view name) const {
    const Tstylerec* e = recordOf(ssr, name);
    std::string out;
    if (!e)
        return out;
    // A flag is used instead of testing for empty output, so an empty first value keeps its place:
    // "symbol=" followed by "symbol=rock" gives "~rock".
    bool first = true;
    for (int i = 0; i < e->a.count(); ++i) {
        const std::string& line = e->a[i];
        // The match may lie anywhere in the line, so a longer key ending in "symbol" counts too.
        // The value starts after the line's first "=", which the match guarantees to exist.
        if (line.find("symbol=") == std::string::npos)
            continue;
        if (!first)
            out += '~';
        out += line.substr(line.find('=') + 1);
        first = false;
    }
    return out;
}

std::string TsymbolMan::getdesc(const Tstylesetrec& ssr, std::string_view name) const {
    const Tstylerec* e = recordOf(ssr, name);
    return e ? e->value("description") : std::string();
}

void TsymbolMan::setdesc(Tstylesetrec& ssr, std::string_view name, std::string_view value) {
    if (Tstylerec* e = recordOf(ssr, name))
        e->setValue("description", value);
}

void TsymbolMan::RenameSymbol(Tstylesetrec& ssr, std::string_view oldName,
                              std::string_view newName) {
    // The new name is written without checking whether it is taken, which is left to the caller.
    // Lines in other records that refer to the old name keep it.
    if (Tstylerec* e = recordOf(ssr, oldName))
        e->setValue("name", newName);
}

std::string TsymbolMan::NewSymbol(Tstylesetrec& ssr) {
    const std::string word = os ? os->wd("styles", "New") : std::string("New");
    // The name is chosen before the record is added, so that the new record is not among the names
    // to avoid.
    const std::string name = Tos::UniqueName(symbolNames(ssr), word);
    Tstylerec* e = ssr.add(kSymbolType);
    e->a.add("name=" + name);
    return name;
}

std::string TsymbolMan::DuplicateSymbol(Tstylesetrec& ssr, std::string_view name) {
    const Tstylerec* found = recordOf(ssr, name);
    if (!found)
        return {};
    const std::string unique = Tos::UniqueName(symbolNames(ssr), std::string(name));
    Tstylerec* e = ssr.add(kSymbolType);
    e->assign(*found);
    // assign brings the source's name along, so the unique name must be written after it.
    e->setValue("name", unique);
    return unique;
}

std::string TsymbolMan::DuplicateSymbol(Tstylesetrec& ssr, std::string_view name,
                                        bool isPredefined) {
    const std::string unique = Tos::UniqueName(symbolNames(ssr), std::string(name));
    const Tstylerec* found = isPredefined ? nullptr : recordOf(ssr, name);
    // The record is added even if the name is not found; it then holds nothing but its name,
    // whereas the overload without isPredefined adds no record.
    Tstylerec* e = ssr.add(kSymbolType);
    if (isPredefined) {
        plat::TStringList lines;
        GetBasicSymbolDef(std::string(name), lines);
        for (int i = 0; i < lines.count(); ++i)
            e->a.add(lines[i]);
    } else if (found) {
        e->assign(*found);
    }
    e->setValue("name", unique);
    return unique;
}

Tstylerec* TsymbolMan::DuplicateSymbol(Tstylesetrec& ssr, const Tstylerec* sr,
                                       std::string_view predefinedName) {
    // Without a source the position is -1, so the insertion goes to 0, the front; a source at 3
    // puts the copy at 4.
    const int32_t at = sr ? ssr.IndexOf(sr) : -1;
    Tstylerec* e = ssr.insert(at + 1, kSymbolType);
    if (sr) {
        e->assign(*sr);
    } else {
        plat::TStringList lines;
        GetBasicSymbolDef(std::string(predefinedName), lines);
        for (int i = 0; i < lines.count(); ++i)
            e->a.add(lines[i]);
    }
    // A copied record still has its source's name, so the caller should rename it before looking
    // either up by name.
    return e;
}

std::shared_ptr<plat::gfx::Bitmap> TsymbolMan::getBitmap(Tstylesetrec& ssr,
                                                         const std::string& name) {
    if (name.empty())
        return nullptr;
    if (TsharedBitmap held = ssr.bitmap(name))
        return held;
    // Only a regular file, a relative name taken from the style-set file's folder.
    std::string path = name;
    // With the set in "/a/b.txt", the name "tree.png" becomes "/a/tree.png". A set path without a
    // slash adds no folder, and a set without a path cannot resolve a relative name.
    if (path.front() != '/') {
        if (ssr.fname.empty())
            return nullptr;
        const std::size_t slash = ssr.fname.rfind('/');
        path = (slash == std::string::npos ? std::string() : ssr.fname.substr(0, slash + 1)) + name;
    }
    if (!plat::isRegularFile(path))
        return nullptr;
    auto bm = std::make_shared<plat::gfx::Bitmap>();
    // A failed read is not stored, so the next call tries the file again.
    if (!plat::gfx::loadImage(path, *bm))
        return nullptr;
    // Stored under the name as given, not the full path, because the lookup at the top uses that
    // name.
    ssr.setBitmap(name, bm);
    return bm;
}

void TsymbolMan::UpdateBitmap(Tstylesetrec& ssr, const std::string& name,
                              std::shared_ptr<plat::gfx::Bitmap> bm) {
    ssr.setBitmap(name, std::move(bm));
}

bool TsymbolMan::BitmapList(const Tstylesetrec& ssr, plat::TStringList& list) const {
    list.clear();
    for (const auto& b : ssr.bitmaps())
        list.add(b.first);
    return list.count() > 0;
}

void TsymbolMan::PurgeBitmaps(Tstylesetrec& ssr) {
    ssr.clearBitmaps();
    // Lowered last, so the flag ends false whatever clearBitmaps does to it.
    ssr.bitmapschanged = false;
}

} // namespace qv::r_style
