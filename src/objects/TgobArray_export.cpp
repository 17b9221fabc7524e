/*
 * Exports the objects of a TgobArray with their attributes to a file whose kind is read from its
 * name: dBase, comma-separated text or, in the overload that takes a column list, a drawing file.
 * Both SaveAttributes overloads first settle which fields they need and then write one row per
 * chosen object. For dBase the fields are gathered in a TdbfMake, the texts of the rows are noted
 * there, and TdbfBuild then creates, fills and commits the table in that order. For
 * comma-separated text the whole content is assembled in memory and goes out in a single write.
 */
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "objects/r_DraFile.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/csvText_p.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

namespace {

constexpr int32_t dbfFileType = 15;
constexpr int32_t csvFileType = 27;
constexpr int32_t draFileType = 1;
constexpr uint32_t textType = 1;

std::string number2(double v) {
    return Tos::DoubleToStrUK(2, v);
}

int32_t fileTypeOf(const std::string& name) {
    // Without an os object the answer is 0, which matches none of the three type constants, so an
    // export then writes nothing and returns false.
    return os ? os->getFileType(name) : 0;
}

bool writeText(const std::string& name, const std::string& text) {
    return plat::writeFileAtomic(name, plat::encode8bit(text));
}

// A dBase table is built beside its target under a temporary name and takes the target's name
// only when every row is in.
class TdbfBuild {
public:
    explicit TdbfBuild(std::string target)
        : target_(std::move(target)), temp_(target_ + ".part.dbf") {}
    ~TdbfBuild() {
        // The table's name is reset before the files are removed, the same order finish() keeps
        // before its commit. The error_code overloads keep a failed removal from throwing out of
        // the destructor, and a file that is already gone is no error. For the target roads.dbf
        // the two names are roads.dbf.part.dbf and, with the last four characters replaced,
        // roads.dbf.part.cpg.
        table.setfname("");
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        std::filesystem::remove(temp_.substr(0, temp_.size() - 4) + ".cpg", ec);
    }
    // A copy would share temp_, and whichever object was destroyed first would delete the file the
    // other is still filling.
    TdbfBuild(const TdbfBuild&) = delete;
    TdbfBuild& operator=(const TdbfBuild&) = delete;

    // False means that the table could not be saved or cannot be written. The caller then gives up
    // and the destructor clears away what was left under the temporary name.
    bool create(TdbfMake& make) {
        if (!make.save(temp_))
            return false;
        table.supressOEM = true;
        table.setfname(temp_);
        return table.writable();
    }
    // Comes after the last row. The target is not touched before this call, so an export that
    // stops earlier leaves an existing table as it was.
    bool finish() {
        table.setfname("");
        return TdbfMake::commit(temp_, target_);
    }
    Tdbf table;

private:
    std::string target_;
    std::string temp_;
};

// Writes a value into a field by the field's kind: numbers as stored (with "."), yes/no from
// its word, text as it is.
void putValue(Tdbf& table, int32_t field, int32_t row, char letter, const std::string& value) {
    // An empty value reaches neither StrAsBool nor the field, which stays as addrow() left it.
    if (value.empty())
        return;
    if (letter == 'L')
        table.setBooleanValue(field, row, Tos::StrAsBool(value));
    else
        table.setStringValue(field, row, value);
}

char letterOf(const TdbfMake& make, int32_t field) {
    const auto& defs = make.fields();
    // An index outside the field list counts as 'C', which sends putValue down its plain text
    // route.
    return field >= 0 && static_cast<std::size_t>(field) < defs.size()
               ? defs[static_cast<std::size_t>(field)].letter
               : 'C';
}

// "point", "line", "polygon" or "text"; empty for the other kinds.
std::string typeWord(int32_t obtype) {
    const bool known =
        obtype == obPoint || obtype == obLine || obtype == obPolygon || obtype == obText;
    return known ? r_Dra::ObTypeStr(obtype) : std::string();
}

void addQuoted(std::string& line, const std::string& text) {
    csv_detail::appendField(line, text, true);
}

} // namespace

bool TgobArray::SaveAttributes(const std::string& name, bool withObjectValues, const TiList* list,
                               bool selectedOnly) {
    const int32_t columnCount = hasColumns() ? fcolumns->getcount() : 0;
    // With neither attributes nor object values there would be no fields, so the call fails before
    // any file is touched.
    if (columnCount == 0 && !withObjectValues)
        return false;
    const int32_t type = fileTypeOf(name);
    if (type != dbfFileType && type != csvFileType)
        return false;

    std::vector<Tgob*> rows;
    if (list) {
        // A given list decides alone: its order and its repeats are kept, empty slots are skipped,
        // and selectedOnly has no effect.
        for (int32_t i : *list)
            if (Tgob* gob = slot(i))
                rows.push_back(gob);
    } else {
        for (int32_t i = 0; i < getcount(); ++i)
            if (Tgob* gob = slot(i); gob && (!selectedOnly || gob->state == 4))
                rows.push_back(gob);
    }

    if (type == dbfFileType) {
        TdbfMake make;
        if (withObjectValues) {
            make.add("OBTYPE", "C", 12, 0);
            make.add("CAPTION", "C", 40, 0);
            make.add("ID", "C", 12, 0);
            make.add("METRES2", "N", 16, 2);
            make.add("HECTARES", "N", 16, 2);
            make.add("LINELENGTH", "N", 16, 2);
            make.add("STYLENUM", "N", 8, 0);
        }
        // The seven fields above take the numbers 0 to 6, so attribute column 2 becomes field 9,
        // or field 2 when they are left out. Adding a fixed field means changing this number and
        // the field numbers in the row loop below.
        const int32_t first = withObjectValues ? 7 : 0;
        if (columnCount > 0)
            make.add(*fcolumns);
        // The rows are walked twice. The texts are noted in this first pass because create() saves
        // make, and the field definitions have to be settled by then.
        for (Tgob* gob : rows) {
            if (withObjectValues) {
                make.noteText(1, gob->fcaption);
                make.noteText(2, gob->fid);
            }
            for (int32_t c = 0; c < columnCount; ++c)
                make.noteText(first + c, gob->rawValue(c));
        }
        TdbfBuild build(name);
        if (!build.create(make))
            return false;
        Tdbf& t = build.table;
        for (Tgob* gob : rows) {
            const int32_t row = t.addrow();
            // Returning here skips finish(), so the half-filled table is discarded with build and
            // the target is not replaced.
            if (row < 0)
                return false;
            if (withObjectValues) {
                // The area is asked for once and used twice: 25000 square metres give 2.5
                // hectares. Unlike the comma-separated export below, this one writes area and
                // length for all kinds of object.
                const double area = gob->getarea();
                t.setStringValue(0, row, typeWord(gob->obType()));
                t.setStringValue(1, row, gob->fcaption);
                t.setStringValue(2, row, gob->fid);
                t.setDoubleValue(3, row, area);
                t.setDoubleValue(4, row, area / 10000.0);
                t.setDoubleValue(5, row, gob->getlength());
                t.setIntegerValue(6, row, gob->styleNumber);
            }
            for (int32_t c = 0; c < columnCount; ++c)
                putValue(t, first + c, row, letterOf(make, first + c), gob->rawValue(c));
        }
        return build.finish();
    }

    std::string text;
    if (withObjectValues)
        text += "object type,caption,id,metres2,hectares,length,style number";
    for (int32_t c = 0; c < columnCount; ++c) {
        // The first attribute needs a comma only when the fixed headings stand before it; the rows
        // below follow the same rule.
        if (c > 0 || withObjectValues)
            text += ',';
        addQuoted(text, fcolumns->getName(c));
    }
    text += "\r\n";
    for (Tgob* gob : rows) {
        std::string line;
        if (withObjectValues) {
            const int32_t t = gob->obType();
            // An object of another kind keeps its row, marked "unknown" and with empty caption and
            // id, so the later fields still line up with the headings.
            const bool known = t == obPoint || t == obLine || t == obPolygon || t == obText;
            line += known ? r_Dra::ObTypeStr(t) : "unknown";
            line += ',';
            addQuoted(line, known ? Tos::Bartext(gob->fcaption) : "");
            line += ',';
            addQuoted(line, known ? gob->fid.str() : "");
            // Each branch adds exactly three fields, for metres2, hectares and length. A line gets
            // two zeros and its length, a polygon all three values, and the remaining kinds three
            // zeros.
            if (t == obLine) {
                line += ",0,0," + number2(gob->getlength());
            } else if (t == obPolygon) {
                const double area = gob->getarea();
                line += "," + number2(area) + "," + number2(area / 10000.0) + "," +
                        number2(gob->getlength());
            } else {
                line += ",0,0,0";
            }
            line += "," + std::to_string(gob->styleNumber);
        }
        for (int32_t c = 0; c < columnCount; ++c) {
            if (c > 0 || withObjectValues)
                line += ',';
            csv_detail::appendField(line, gob->rawValue(c),
                                    fcolumns->getitem(c)->fttype == textType);
        }
        text += line + "\r\n";
    }
    return writeText(name, text);
}

namespace {

// The field name of a chosen identifier; empty when it names nothing.
std::string chosenName(TgobArray& g, int32_t id) {
    // The fixed identifiers are matched first; only what is left is tried as a column number.
    switch (id) {
    case gobcol::serial:
        return "SERIAL";
    case gobcol::caption:
        return "CAPTION";
    case gobcol::hectares:
        return "AREA_HA";
    case gobcol::length:
        return "LENGTH_M";
    case gobcol::area:
        return "AREA_M2";
    case gobcol::id:
        return "ID";
    case gobcol::objectType:
        return "OBTYPE";
    case gobcol::styleNumber:
        return "STYLENUM";
    default:
        break;
    }
    if (id < 0 || !g.hasColumns() || id >= g.columns().getcount())
        return {};
    std::string n = g.columns().getName(id);
    // Only the letters a to z are raised; other bytes pass unchanged.
    for (char& ch : n)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return n;
}

// The value of a chosen identifier: an attribute as stored, anything else as shown.
std::string chosenValue(Tgob& gob, int32_t id) {
    return id >= 0 ? gob.rawValue(id) : r_Dra::gobValue(gob, id);
}

// The text a chosen identifier writes into a dBase table: the caption with its line breaks as
// bars, the id, the type word, or the chosen value.
std::string chosenText(Tgob& gob, int32_t id) {
    // The dBase export notes these texts and later writes the same ones for caption, id and object
    // type, so a change here reaches both passes.
    switch (id) {
    case gobcol::caption:
        return Tos::Bartext(gob.fcaption);
    case gobcol::id:
        return gob.fid;
    case gobcol::objectType:
        return typeWord(gob.obType());
    default:
        return chosenValue(gob, id);
    }
}

} // namespace

bool TgobArray::SaveAttributes(const std::string& name, const TiList& columns) {
    TiList ids;
    std::vector<std::string> names;
    // Identifiers that name nothing are dropped, and of several with the same name the first one
    // wins. An attribute called Caption becomes CAPTION, for instance, and is left out when the
    // built-in caption was chosen before it.
    for (int32_t cid : columns) {
        const std::string n = chosenName(*this, cid);
        if (n.empty())
            continue;
        bool repeated = false;
        for (const std::string& earlier : names)
            repeated = repeated || Tos::StrEqual(earlier, n);
        if (repeated)
            continue;
        // An id of 0 or more that gets here has passed the range check in chosenName, which is why
        // the code below can use fcolumns without testing it again. ids and names grow together,
        // so position k means the same field in both.
        ids.push_back(cid);
        names.push_back(n);
    }
    const int32_t type = fileTypeOf(name);
    log("saveAttributes " + name + " " + std::to_string(getcount()));

    // A file type that matches no branch leaves this false, and nothing is written.
    bool ok = false;
    if (type == draFileType) {
        TgobArray copyG;
        // Only attributes become columns of the copy; the built-in values are not columns. The
        // chosen order renumbers them: with columns 5 and 2 chosen, 5 becomes column 0 and 2
        // becomes column 1.
        for (int32_t cid : ids)
            if (cid >= 0)
                copyG.getColumns().Add()->assign(*fcolumns->getitem(cid));
        // The copy gets the full length first, so each object keeps its slot number and an empty
        // slot stays empty.
        copyG.setlengthOfArray(getcount());
        for (int32_t i = 0; i < getcount(); ++i) {
            Tgob* source = getItem(i);
            if (!source)
                continue;
            Tgob* gob = copyG.add(i);
            gob->assign(*source);
            // assign() brings the source's data along under the old column numbers, so it is
            // cleared before the chosen values go in under the new ones.
            gob->getDataList().clear();
            int32_t k = 0;
            for (int32_t cid : ids)
                if (cid >= 0)
                    gob->setRawValue(k++, source->rawValue(cid));
        }
        copyG.updateBounds();
        ok = r_Dra::SaveDraFile(copyG, name);
    } else if (type == dbfFileType) {
        TdbfMake make;
        // One field is added per id, in order. The loops below rely on this when they use k as the
        // field number.
        for (std::size_t k = 0; k < ids.size(); ++k) {
            switch (ids[k]) {
            case gobcol::serial:
                make.add(names[k], "N", 8, 0);
                break;
            case gobcol::caption:
                make.add(names[k], "C", 40, 0);
                break;
            case gobcol::hectares:
            case gobcol::length:
            case gobcol::area:
                make.add(names[k], "N", 12, 2);
                break;
            case gobcol::id:
            case gobcol::objectType:
                make.add(names[k], "C", 12, 0);
                break;
            case gobcol::styleNumber:
                make.add(names[k], "N", 8, 0);
                break;
            default: {
                // The field a whole-schema export would give the column.
                Tcolumns one;
                one.Add()->assign(*fcolumns->getitem(ids[k]));
                make.add(one);
                break;
            }
            }
        }
        for (int32_t i = 0; i < getcount(); ++i)
            if (Tgob* gob = getItem(i))
                for (std::size_t k = 0; k < ids.size(); ++k)
                    make.noteText(static_cast<int32_t>(k), chosenText(*gob, ids[k]));
        TdbfBuild build(name);
        // With no ids left, no table is created. From here on ok stops both loops at the first
        // failure.
        ok = !ids.empty() && build.create(make);
        for (int32_t i = 0; ok && i < getcount(); ++i) {
            Tgob* gob = getItem(i);
            if (!gob)
                continue;
            Tdbf& t = build.table;
            const int32_t row = t.addrow();
            ok = row >= 0;
            for (std::size_t k = 0; ok && k < ids.size(); ++k) {
                const auto field = static_cast<int32_t>(k);
                switch (ids[k]) {
                case gobcol::caption:
                case gobcol::id:
                case gobcol::objectType:
                    t.setStringValue(field, row, chosenText(*gob, ids[k]));
                    break;
                case gobcol::styleNumber:
                    t.setIntegerValue(field, row, gob->styleNumber);
                    break;
                // The numeric built-ins and the attributes end here, and the letter of the field
                // just defined decides how the value is stored.
                default:
                    putValue(t, field, row, letterOf(make, field), chosenValue(*gob, ids[k]));
                    break;
                }
            }
        }
        // Reached with ok false, finish() is skipped and build discards its temporary file.
        ok = ok && build.finish();
    } else if (type == csvFileType) {
        std::string text;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k > 0)
                text += ',';
            // Attributes are headed by their own column name here, not by the upper-case form used
            // for dBase.
            addQuoted(text, ids[k] < 0 ? r_Dra::colTypeStr(ids[k]) : fcolumns->getName(ids[k]));
        }
        text += "\r\n";
        for (int32_t i = 0; i < getcount(); ++i) {
            Tgob* gob = getItem(i);
            if (!gob)
                continue;
            std::string line;
            for (std::size_t k = 0; k < ids.size(); ++k) {
                if (k > 0)
                    line += ',';
                const int32_t cid = ids[k];
                // The caption and text attributes are written as text, with line breaks turned
                // into bars so that a row stays on one line. Other values go out as chosenValue
                // gives them.
                const bool asText = cid == gobcol::caption ||
                                    (cid >= 0 && fcolumns->getitem(cid)->fttype == textType);
                const std::string v = chosenValue(*gob, cid);
                csv_detail::appendField(line, asText ? Tos::Bartext(v) : v, asText);
            }
            text += line + "\r\n";
        }
        ok = writeText(name, text);
    }
    log("end saveAttributes");
    return ok;
}

} // namespace qv
