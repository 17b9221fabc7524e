/*
 * Loads a delimited text file into rows and turns them into point and text objects in a
 * collection. setname reads the rows into list, names the columns from the first row and picks
 * likely ones for position, height, caption and style. doImport looks the picked names up in
 * fields, so setname has to run first; the file is not opened again. A coordinate passes from
 * fieldOf through getV and strToDouble, or through the address service and the projection
 * converter when an address column is in use. Rows whose position cannot be read are skipped
 * without stopping the import.
 */
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "objects/r_csv.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "storage/EInOutError.h"
#include "storage/Tcolumns.h"

#include <cmath>
#include <cstring>

namespace qv {

namespace {

// A field of a row, trimmed, without one leading and then one trailing single quote; empty beyond
// the row's end or for a column that is not there (-1). The splitter has already removed every
// double quote but those a field holds as doubled quotes, which are the field's own.
std::string fieldOf(const std::vector<std::string>& row, int32_t column) {
    if (column < 0 || static_cast<std::size_t>(column) >= row.size())
        return {};
    // Trimming comes first so that a quote behind blanks is still found at the end: " 'abc' "
    // becomes abc. A field that is one single quote ends up empty, and the second test then leaves
    // it alone.
    std::string f = Tos::Trim(row[static_cast<std::size_t>(column)]);
    if (!f.empty() && f.front() == '\'')
        f.erase(0, 1);
    if (!f.empty() && f.back() == '\'')
        f.pop_back();
    return f;
}

// Counts on from code point 65, so 0 gives A and 1 gives B.
std::string letterName(int32_t index) {
    std::string s;
    plat::appendUtf8(s, static_cast<char32_t>(65 + index));
    return s;
}

bool endsWith(const std::string& s, char c) {
    return !s.empty() && s.back() == c;
}

} // namespace

TGobCsv::TGobCsv(TgobArray* collection) : g(collection) {}

TGobCsv::~TGobCsv() = default;

// Resets the rows and column names, then scans the header. In that scan an exact name such as "x"
// replaces a pick made earlier, while a name that merely ends in x counts only as long as nothing
// is picked. With the headers "index" and "x", xfield is first "index" and then "x".
void TGobCsv::setname(const std::string& filename) {
    fname = filename;
    xfield.clear();
    yField.clear();
    // A header row is assumed until a numeric name below proves otherwise; the loop's own
    // condition depends on this being true.
    ffirst = true;
    list.clear();
    fields.clear();
    const r_csv::TfileText file(filename);
    const std::string_view text = file.text();
    std::vector<std::string> f;
    for (std::size_t pos = 0; pos < text.size();) {
        // The returned count sizes f, which is reused from row to row, so fields left from a
        // longer row before it do not reach list.
        f.resize(r_csv::nextRecord(text, pos, f));
        list.push_back(f);
    }
    if (list.empty())
        return;
    // Every header field names its column; an empty one is named by its position, so that the
    // names after it stay over their own columns.
    for (std::size_t i = 0; i < list[0].size(); ++i)
        fields.add(list[0][i].empty() ? letterName(static_cast<int32_t>(i)) : list[0][i]);
    for (int i = 0; i < fields.count() && ffirst; ++i) {
        // Picks are stored in lower case, while fields keeps the spelling of the file; col in
        // doImport therefore compares without regard to case.
        const std::string name = plat::asciiLower(fields[i]);
        double number = 0;
        if (Tos::StrToDoubleUK(name, number)) {
            // A column name that reads as a number means the first row is data. setFirst then
            // replaces the names by letters, and doImport starts at row 0 instead of row 1.
            setFirst(false);
            break;
        }
        if (name == "x" || name == "long" || name == "easting")
            xfield = name;
        else if (xfield.empty() && endsWith(name, 'x'))
            xfield = name;
        if (name == "y" || name == "lat" || name == "northing")
            yField = name;
        else if (yField.empty() && endsWith(name, 'y'))
            yField = name;
        if (name == "z" || name == "altitude" || name == "height")
            zField = name;
        else if (zField.empty() && endsWith(name, 'z'))
            zField = name;
        if (name == "caption")
            captionField = name;
        else if (captionField.empty() && (name == "name" || name == "id"))
            captionField = name;
        // "style num" is the name the CSV export writes.
        if (name == "style number" || name == "style num")
            styleNumField = name;
        else if (styleNumField.empty() &&
                 (name == "style" || name == "stylenum" || name == "feature"))
            styleNumField = name;
    }
    valid = !xfield.empty() && !yField.empty();
}

void TGobCsv::setFirst(bool value) {
    ffirst = value;
    // Without a header the texts in fields are data values, so they are overwritten by position:
    // A, B, C and so on.
    if (!value)
        for (int i = 0; i < fields.count(); ++i)
            fields.setString(i, letterName(i));
}

// Accepts either "," or "." as decimal point and drops other characters that are not digits.
// "1,234.5" gives 1234.5, because the point is the last separator and the comma is dropped;
// "1,234" gives 1.234. Text without a digit returns false and leaves value untouched.
bool TGobCsv::strToDouble(std::string_view s, double& value) {
    if (s.empty())
        return false;
    bool minus = false;
    if (s.size() > 1 && s.front() == '-') {
        minus = true;
        s.remove_prefix(1);
    }
    // The last "," or "." before the last character is the decimal point, one at the front too.
    std::size_t sep = std::string_view::npos;
    // The last character is left out of the search, so "12." has no decimal point and reads as 12.
    if (s.size() > 1)
        for (std::size_t i = 0; i + 1 < s.size(); ++i)
            if (s[i] == ',' || s[i] == '.')
                sep = i;
    std::string t;
    bool digit = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == sep) {
            // A separator with no digit before it gets a leading zero: ".5" is handed on as "0.5".
            if (t.empty())
                t += '0';
            t += '.';
        } else if (s[i] >= '0' && s[i] <= '9') {
            t += s[i];
            digit = true;
        }
    }
    double v = 0;
    if (!digit || !Tos::StrToDoubleUK(t, v))
        return false;
    value = minus ? -v : v;
    return true;
}

// For callers that do not need to tell a failure from a zero: unreadable text gives 0.
double TGobCsv::strToDouble(std::string_view s) {
    double v = 0;
    return strToDouble(s, v) ? v : 0;
}

// Reads one coordinate as numFormat says: 0 is a plain decimal number, 1 and 2 are degrees,
// minutes and seconds run together, 3 to 5 have them separated. Other formats fail. value is
// written only on success, so a false return leaves the caller's number as it was.
bool TGobCsv::getV(const std::vector<std::string>& row, int32_t column, int32_t hemisphere,
                   bool isY, double& value) const {
    if (column < 0 || static_cast<std::size_t>(column) >= row.size())
        return false;
    std::string s = fieldOf(row, column);
    double v = 0;
    if (numFormat == 0) {
        if (!strToDouble(s, v))
            return false;
    } else {
        // A minus in front negates the whole value, not only its degrees.
        bool minus = false;
        s = Tos::Trim(s);
        // The sign has to come off before the split: in format 4 "-" is also the separator, and
        // "-51-30-30" would otherwise begin with an empty degrees part.
        if (s.size() > 1 && s.front() == '-') {
            minus = true;
            s.erase(0, 1);
        }
        double deg = 0;
        double min = 0;
        double sec = 0;
        if (numFormat == 1 || numFormat == 2) {
            // Without a point the point stands at the end.
            std::size_t p = s.find('.');
            if (p == std::string::npos)
                p = s.size();
            // Counts back from the decimal point, since degrees may have one to three digits.
            // Format 1 reads "5130.5" as 51 degrees and 30.5 minutes, about 51.5083; format 2
            // reads "513030.5" as 51 degrees, 30 minutes and 30.5 seconds, about 51.5085.
            const std::size_t back = numFormat == 1 ? 2 : 4;
            // Guards the unsigned subtraction p - back below. When the two are equal the degrees
            // part is empty, and strToDouble refuses it.
            if (p < back)
                return false;
            if (!strToDouble(s.substr(0, p - back), deg))
                return false;
            if (numFormat == 1) {
                if (!strToDouble(s.substr(p - 2), min))
                    return false;
            } else if (!strToDouble(s.substr(p - 4, 2), min) ||
                       !strToDouble(s.substr(p - 2), sec)) {
                return false;
            }
        } else if (numFormat <= 5) {
            const char sep = numFormat == 3 ? ':' : numFormat == 4 ? '-' : ' ';
            std::string rest = s;
            // The calls must run in this order, which || guarantees: degrees and minutes are taken
            // off the front of rest, and what remains is the seconds. "51:30:30" in format 3 gives
            // 51 + 0.5 + 0.00833, about 51.5083.
            if (!strToDouble(Tos::GetnextEx(rest, sep), deg) ||
                !strToDouble(Tos::GetnextEx(rest, sep), min) || !strToDouble(rest, sec))
                return false;
        } else {
            return false;
        }
        // Formats without seconds leave sec at 0, so one formula serves them all.
        v = deg + min / 60 + sec / 3600;
        if (minus)
            v = -v;
    }
    // A hemisphere column applies to all formats. The letter flips the sign, so 12.5 with "W"
    // becomes -12.5; s counts for y, and w or o for x. An empty field or another letter changes
    // nothing.
    if (hemisphere >= 0) {
        const std::string h = plat::asciiLower(fieldOf(row, hemisphere));
        if (isY ? h.starts_with('s') : (h.starts_with('w') || h.starts_with('o')))
            v = -v;
    }
    value = v;
    return true;
}

// Empties the collection before it checks anything, so a false return can leave it empty. After a
// stop by the user it also returns false, but the objects made up to then stay.
bool TGobCsv::doImport() {
    os->setabort(false);
    g->clear();
    const std::size_t firstData = ffirst ? 1 : 0;
    // Worked out afresh, because an address column alone is enough here while setname asks for
    // both x and y.
    valid = (!xfield.empty() && !yField.empty()) || !w3wField.empty();
    if (!valid || list.size() <= firstData)
        return false;
    // Gives -1 for a name that is empty or not found, which fieldOf and getV take as a missing
    // column. Of two columns with the same name the first one wins.
    const auto col = [&](const std::string& name) -> int32_t {
        if (name.empty())
            return -1;
        for (int i = 0; i < fields.count(); ++i)
            if (plat::sameTextAscii(fields[i], name))
                return i;
        return -1;
    };
    const int32_t cx = col(xfield), cy = col(yField), cz = col(zField);
    const int32_t cNS = col(NSfield), cEW = col(EWfield);
    const int32_t cCaption = col(captionField), cStyle = col(styleNumField);
    const int32_t cx2 = col("txt_x2"), cy2 = col("txt_y2");
    const int32_t cH = col("txt_hjust"), cV = col("txt_vjust"), cRot = col("txt_rot"),
                  cHt = col("txt_ht");
    // Addresses count only with a projection, a converter and the address service.
    std::unique_ptr<TlatLongConverter> converter;
    std::unique_ptr<Twhat3words> service;
    int32_t cW3w = -1;
    if (projType > 0 && col(w3wField) >= 0) {
        converter = TlatLongConverter::create();
        service = Twhat3words::create();
        if (converter && service) {
            converter->setProj(projType);
            if (projType == 10000)
                converter->setEpsg(epsgcode);
            cW3w = col(w3wField);
        }
    }
    // Without a usable address column the import falls back on x and y, and both must then be
    // named; valid alone may have been satisfied by the address name.
    if (cW3w < 0 && (xfield.empty() || yField.empty()))
        return false;

    Tcolumns& schema = g->getColumns();
    // Maps attribute number to file column. If columns 0 and 1 hold x and y and column 2 is
    // "depth", attributes[0] is 2, and the row loop stores that field as raw value 0. The schema
    // is filled in the same order, so both must grow together.
    std::vector<int32_t> attributes;
    for (int i = 0; i < fields.count(); ++i)
        if (i != cx && i != cy && i != cz && i != cCaption && i != cStyle && i != cNS && i != cEW &&
            i != cH && i != cV && i != cRot && i != cHt) {
            schema.Add(1, fields[i]);
            attributes.push_back(i);
        }

    bool aborted = false;
    const std::size_t lines = list.size();
    for (std::size_t n = firstData; n < lines; ++n) {
        // Tested before each row, so a stop takes effect between objects and not halfway through
        // one.
        if (os->getabort()) {
            aborted = true;
            break;
        }
        setpercent(static_cast<int32_t>(
            std::nearbyint(static_cast<double>(n) * 100.0 / static_cast<double>(lines))));
        os->doPercent(this);
        const std::vector<std::string>& row = list[n];
        double x = 0;
        double y = 0;
        if (cW3w >= 0) {
            double lon = 0;
            double lat = 0;
            if (!service->getCoords(fieldOf(row, cW3w), lon, lat) ||
                !converter->getXY(lon, lat, x, y))
                continue;
        } else if (!getV(row, cx, cEW, false, x) || !getV(row, cy, cNS, true, y)) {
            continue;
        }
        Txyvalues v = {{x, y}};
        if (cx2 >= 0 && cy2 >= 0) {
            double x2 = 0;
            double y2 = 0;
            (void)Tos::StrToDoubleUK(fieldOf(row, cx2), x2);
            (void)Tos::StrToDoubleUK(fieldOf(row, cy2), y2);
            // A second point equal to the first is left out, so the object then has a single
            // vertex.
            if (x2 != x || y2 != y)
                v.push_back({x2, y2});
        }
        // One filled text setting is enough to make the row a text object; a row with all four
        // empty becomes a point.
        const bool text = !fieldOf(row, cH).empty() || !fieldOf(row, cV).empty() ||
                          !fieldOf(row, cRot).empty() || !fieldOf(row, cHt).empty();
        Tgob* gob = g->add(text ? obText : obPoint, v);
        if (!gob)
            continue;
        // The row's index in list serves as the id: the first data row gets 1 below a header and 0
        // without one. Skipped rows leave gaps in the numbers.
        gob->uid = static_cast<uint32_t>(n);
        if (cz >= 0)
            gob->z = Tos::StrToDoubleUK(fieldOf(row, cz));
        if (cCaption >= 0)
            gob->fcaption = fieldOf(row, cCaption);
        if (cStyle >= 0)
            gob->styleNumber = Tos::StrToInt(fieldOf(row, cStyle));
        const std::string h = plat::asciiLower(fieldOf(row, cH));
        // An empty or unknown word matches no branch and leaves the justification the object was
        // created with.
        if (h == "left")
            gob->setHjustify(0);
        else if (h == "right")
            gob->setHjustify(2);
        else if (h == "centre")
            gob->setHjustify(6);
        else if (h == "stretch")
            gob->setHjustify(32);
        const std::string vj = plat::asciiLower(fieldOf(row, cV));
        if (vj == "top")
            gob->setVjustify(0);
        else if (vj == "bottom")
            gob->setVjustify(8);
        else if (vj == "centre")
            gob->setVjustify(6);
        double d = 0;
        if (Tos::StrToDoubleUK(fieldOf(row, cRot), d))
            gob->textrotation = d;
        if (Tos::StrToDoubleUK(fieldOf(row, cHt), d))
            gob->textheight = d;
        for (std::size_t a = 0; a < attributes.size(); ++a)
            gob->setRawValue(static_cast<int32_t>(a), fieldOf(row, attributes[a]));
    }
    // Done once after the loop, also after a stop, so that the bounds cover the objects that were
    // added.
    g->updateBounds();
    return !aborted;
}

} // namespace qv
