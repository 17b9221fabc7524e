/*
 * Supplies the words and values by which an object's properties are shown, keeps the one shared
 * custom symbol library, and decides whether an object's geometry suits its type. A column
 * identifier ties the lookups together: from zero up it is an attribute column, below zero a
 * built-in property. gobColIndex turns a column name into such an identifier and gobValue reads it
 * from an object as text. gobShapeOK only tests an object, while gobOK also marks one that fails.
 */
#include "objects/r_Dra.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "symbols/TcustomSymbols.h"

#include <algorithm>

namespace qv::r_Dra {

std::string defaultProjectionDef;

namespace {

// The one owner of the shared custom symbol library.
std::unique_ptr<TcustomSymbols>& symbolSlot() {
    // Made on the first call, so code that runs before main can already use the slot; it starts
    // empty.
    static std::unique_ptr<TcustomSymbols> slot;
    return slot;
}

struct TtypeWords {
    int32_t code;
    const char* singular;
    const char* plural;
};

// A code without a row gives an empty text from both lookups, so type 0, which gobOK sets, has no
// word.
constexpr TtypeWords typeWords[] = {
    {1, "point", "points"},
    {2, "line", "lines"},
    {6, "polygon", "polygons"},
    {10, "multipoint", "multipoints"},
    {11, "multiline", "multilines"},
    {12, "multipolygon", "multipolygons"},
    {20, "text", "text"},
    {55, "link", "links"},
    {56, "node", "nodes"},
    {57, "spoke", "spokes"},
};

// Built-in numbers take this form whatever separator the user has chosen, unlike real attribute
// columns, which attributeValue passes through os.
std::string decimals2(double v) {
    return Tos::DoubleToStrUK(2, v);
}

// The attribute value as shown: a real column's value with its decimals and the user's
// separator.
std::string attributeValue(const Tgob& gob, int32_t column) {
    std::string s = gob.rawValue(column);
    // Without a schema there is no column type to go by, so the stored text goes out as it is.
    if (!gob.g || !gob.g->hasColumns())
        return s;
    const Tcolumn* col = gob.g->fcolumns->getitem(column);
    if (!col || col->fttype != 6)
        return s;
    // The stored text is read in the UK form whatever the user's settings are; only the result is
    // written in the user's form, or in the UK form while there is no os.
    const double v = Tos::StrToDoubleUK(s);
    return os ? os->DoubleToStr(col->decplaces, v) : Tos::DoubleToStrUK(col->decplaces, v);
}

} // namespace

TcustomSymbols* customSymbols() {
    // The pointer is good only until setCustomSymbols replaces the library, which frees the one it
    // points to.
    return symbolSlot().get();
}

void setCustomSymbols(std::unique_ptr<TcustomSymbols> library) {
    // The old library is out of the slot before it goes: its destructor writes the file back
    // and must not find itself still in use.
    std::unique_ptr<TcustomSymbols> old = std::move(symbolSlot());
    // The new library is in place before `old` is freed at the end of the function, so a call to
    // customSymbols() from the old one's destructor gets the new library or null.
    symbolSlot() = std::move(library);
}

std::string ObTypeStr(int32_t obtype) {
    for (const TtypeWords& w : typeWords)
        if (w.code == obtype)
            return w.singular;
    return {};
}

std::string ObTypeStrs(int32_t obtype) {
    for (const TtypeWords& w : typeWords)
        if (w.code == obtype)
            return w.plural;
    return {};
}

std::string colTypeStr(int32_t column) {
    switch (column) {
    case gobcol::serial:
        return "serial";
    case gobcol::textRotation:
        return "text rotation";
    case gobcol::textHeight:
        return "text height";
    case gobcol::caption:
        return "caption";
    case gobcol::hectares:
        return "area ha";
    case gobcol::altitude:
        return "altitude m";
    case gobcol::length:
        return "length m";
    case gobcol::area:
        return "area m2";
    case gobcol::id:
        return "id";
    case gobcol::objectType:
        return "object type";
    case gobcol::styleNumber:
        return "style number";
    default:
        // Attribute columns and built-in ones without a word above, such as gobcol::styleCodes,
        // come back as their number: column 3 gives "3".
        return std::to_string(column);
    }
}

std::string gobValue(Tgob& gob, int32_t column) {
    // The cases below are reached by negative identifiers only. A number past
    // gobcol::lastAttribute gives an empty text without a lookup.
    if (column >= 0)
        return column <= gobcol::lastAttribute ? attributeValue(gob, column) : std::string();
    switch (column) {
    case gobcol::styleNumber:
        return std::to_string(gob.styleNumber);
    case gobcol::objectType:
        return ObTypeStr(gob.fobtype);
    case gobcol::id:
        return gob.fid;
    case gobcol::area:
        return decimals2(gob.getarea());
    case gobcol::length:
        return decimals2(gob.getlength());
    case gobcol::altitude:
        return decimals2(gob.z);
    case gobcol::hectares:
        // From square metres: 25000 gives 2.5 ha.
        return decimals2(gob.getarea() / 10000.0);
    case gobcol::caption:
        return gob.fcaption;
    case gobcol::styleCodes: {
        std::string s;
        // The points (1,2) and (3,4) give "1,2 3,4"; an object without style points gives an empty
        // text.
        for (const TPoint& p : gob.microstyle) {
            if (!s.empty())
                s += ' ';
            s += std::to_string(p.x) + "," + std::to_string(p.y);
        }
        return s;
    }
    case gobcol::textHeight:
        return decimals2(gob.textheight);
    case gobcol::textRotation:
        return decimals2(gob.textrotation);
    case gobcol::serial:
        return std::to_string(gob.index);
    // Both identifiers read the one field symbolMultiply, so they show the same number for an
    // object.
    case gobcol::lineLabelMode:
    case gobcol::symbolMultiplier:
        return std::to_string(gob.symbolMultiply);
    case gobcol::labelX:
        return decimals2(gob.labelx);
    case gobcol::labelY:
        return decimals2(gob.labely);
    case gobcol::tipX:
        return decimals2(gob.tipx);
    case gobcol::tipY:
        return decimals2(gob.tipy);
    case gobcol::labelRotation:
        return decimals2(gob.labelRotation);
    case gobcol::tipType:
        return std::to_string(gob.tipType);
    case gobcol::vJustify:
        return std::to_string(gob.fVjustify);
    case gobcol::hJustify:
        return std::to_string(gob.fHjustify);
    case gobcol::labelFactor:
        return decimals2(gob.labelFactor);
    default:
        return {};
    }
}

int32_t gobColIndex(const TgobArray* collection, const std::string& name) {
    struct Tfixed {
        const char* name;
        int32_t column;
    };
    static constexpr Tfixed fixed[] = {
        {"object type", gobcol::objectType},
        {"style number", gobcol::styleNumber},
        {"caption", gobcol::caption},
        {"z", gobcol::altitude},
        {"id", gobcol::id},
        {"qv_id", gobcol::id},
        {"style codes", gobcol::styleCodes},
        {"text height", gobcol::textHeight},
        {"text rotation", gobcol::textRotation},
        {"line label mode", gobcol::lineLabelMode},
    };
    // The fixed names are tried first and by exact letters, so "caption" is the built-in property
    // even when the schema has a column of that name, while "Caption" goes on to the schema.
    for (const Tfixed& f : fixed)
        if (name == f.name)
            return f.column;
    if (collection && collection->hasColumns()) {
        const int32_t i = collection->fcolumns->indexOf(name);
        if (i >= 0)
            return i;
    }
    return gobcol::none;
}

bool gobShapeOK(const Tgob& gob) {
    const TpolyXyValues& parts = gob.xy;
    // This must come first: all_of is true for an empty list, so a polygon without rings would
    // pass below.
    if (parts.empty())
        return false;
    switch (gob.fobtype) {
    case obPoint:
        return parts.size() == 1 && parts[0].size() == 1;
    case obLine:
        return parts.size() == 1 && parts[0].size() >= 2;
    case obPolygon:
        // One ring of three vertices refuses the whole polygon, however good its other rings are.
        return std::all_of(parts.begin(), parts.end(),
                           [](const Txyvalues& ring) { return ring.size() >= 4; });
    case obMultiline:
        return std::all_of(parts.begin(), parts.end(),
                           [](const Txyvalues& part) { return part.size() >= 2; });
    case obText:
        return parts.size() == 1 && !parts[0].empty();
    default:
        return false;
    }
}

bool gobOK(Tgob& gob) {
    const bool ok = gobShapeOK(gob);
    if (!ok) {
        // The type goes as well as the state being set, so a second call fails again in
        // gobShapeOK, even if the parts were mended in between but the type was not set anew.
        gob.setType(0);
        gob.state = 64;
    }
    return ok;
}

} // namespace qv::r_Dra
