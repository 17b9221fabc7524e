/*
 * Checks the xlsx reader against other programs: two fixtures run Python scripts that write
 * workbooks, and the tests open them with TxlsxRead, choose a sheet with setSheet and compare
 * names, types and cells. The first fixture also parses the sheet contents its script prints into
 * expectations; the second has Python's csv module, dbfread and ogrinfo read the exported files.
 * Cells are addressed by column first, then by data row, both counted from 0 and without the
 * header row. Python 3 with the packages the scripts import, and ogrinfo, must be installed.
 */
#include "storage/TxlsxRead.h"

#include "foundation/FoundationFixture.h"
#include "foundation/Streams.h"
#include "foundation/Tos.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qv::test::TxlsxRead_test {
namespace {

// Makes the fixture workbooks with openpyxl (inline strings, no spans) and xlsxwriter (shared
// strings, spans, rich text), then reads each sheet back with openpyxl and prints what the reader
// must show: per sheet the column names, the type codes the first data row gives, and the data
// rows with the texts of their cells, fields separated by \x1f.
const char* const kPeerScript = R"PY(
import sys, os, datetime, zipfile
import openpyxl, xlsxwriter
from openpyxl.utils.datetime import to_excel

folder = sys.argv[1]

def openpyxl_book(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "People"
    ws.append(["name", "Name", None, "amount", "when", "ok", "code"])
    ws.append(["Ann", 5, "x", 2.5, datetime.date(2023, 1, 2), True, "007"])
    ws.append([])
    ws.append(["B&B <ltd> &amp;", 7, None, 3, datetime.date(2024, 2, 29), False, "0012"])
    ws.append(["\u00c9anna \u20ac", None, "z", 1.25, None, True, "42"])
    ws["AZ6"] = "az"
    ws["BA7"] = "ba"
    ws.append([])
    second = wb.create_sheet("Second")
    second["B3"] = "h1"
    second["C3"] = 10
    second["B5"] = "v"
    second["C5"] = 11
    wb.create_sheet("Empty")
    wb.save(path)

def xlsxwriter_book(path):
    w = xlsxwriter.Workbook(path)
    s = w.add_worksheet("Data")
    s.write_row(0, 0, ["id", "label", "flag", "ratio"])
    s.write_row(1, 0, [1, "007", True, 0.5])
    bold = w.add_format({"bold": True})
    s.write(2, 0, 2)
    s.write_rich_string(2, 1, "plain ", bold, "bold")
    s.write(2, 2, False)
    s.write(2, 3, 1 / 3)
    s.write(3, 0, 3)
    s.write_string(3, 1, "")
    s.write(3, 3, -4)
    s.write_formula(4, 0, '="f"&"x"', None, "fx")
    s.write(4, 1, "x & y")
    t = w.add_worksheet("Other")
    t.write_row(0, 0, ["k", "k", "k"])
    t.write_row(1, 0, ["a", "b", "c"])
    w.close()

def swapped_book(source, path):
    # The same workbook with the two sheet parts renamed crosswise; only the relationships tell
    # which part holds which sheet.
    zin = zipfile.ZipFile(source)
    zout = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
    swap = {"xl/worksheets/sheet1.xml": "xl/worksheets/sheet2.xml",
            "xl/worksheets/sheet2.xml": "xl/worksheets/sheet1.xml"}
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "xl/_rels/workbook.xml.rels":
            data = (data.replace(b"worksheets/sheet1.xml", b"worksheets/TMP.xml")
                        .replace(b"worksheets/sheet2.xml", b"worksheets/sheet1.xml")
                        .replace(b"worksheets/TMP.xml", b"worksheets/sheet2.xml"))
        zout.writestr(swap.get(item.filename, item.filename), data)
    zout.close()

def hostile_book(source, path):
    # Entries that would land outside the work folder, and no workbook part at all.
    zin = zipfile.ZipFile(source)
    zout = zipfile.ZipFile(path, "w")
    for item in zin.infolist():
        if item.filename != "xl/workbook.xml":
            zout.writestr(item.filename, zin.read(item.filename))
    zout.writestr("../../escaped.txt", b"out")
    zout.writestr(os.path.join(os.path.abspath(folder), "absolute.txt"), b"out")
    zout.close()

def text(v, boolean):
    if v is None:
        return ""
    if isinstance(v, bool):
        return ("yes" if v else "no") if boolean else ("1" if v else "0")
    if isinstance(v, (datetime.date, datetime.datetime)):
        v = to_excel(v)
    if isinstance(v, float):
        if v.is_integer():
            return str(int(v))
        return format(v, ".15g")
    if isinstance(v, int):
        return str(v)
    return v.strip()

def unique(names, name):
    taken = {n.lower() for n in names}
    if name.lower() not in taken:
        return name
    n = 1
    while (name + " (%d)" % n).lower() in taken:
        n += 1
    return name + " (%d)" % n

def expected(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    for ws in wb.worksheets:
        print("#SHEET\x1f" + ws.title)
        rows = [list(r) for r in ws.iter_rows(values_only=True)]
        rows = [r for r in rows if any(v is not None for v in r)]
        if not rows:
            print("#COLS")
            continue
        header = rows[0]
        while header and header[-1] is None:
            header.pop()
        width = max([len(header)] + [max(i + 1 for i, v in enumerate(r) if v is not None)
                                     for r in rows[1:]])
        names = []
        for c in range(width):
            v = header[c] if c < len(header) else None
            names.append(unique(names, "col%d" % (c + 1) if v is None else text(v, False)))
        print("#COLS\x1f" + "\x1f".join(names))
        first = rows[1] if len(rows) > 1 else []
        kinds = []
        for c in range(len(header)):
            v = first[c] if c < len(first) else None
            kinds.append("1" if isinstance(v, str) else "5" if isinstance(v, bool) else "3")
        print("#TYPES\x1f" + "\x1f".join(kinds))
        for r in rows[1:]:
            cells = [text(r[c] if c < len(r) else None, c < len(kinds) and kinds[c] == "5")
                     for c in range(width)]
            print("\x1f".join(cells))

openpyxl_book(os.path.join(folder, "o.xlsx"))
xlsxwriter_book(os.path.join(folder, "x.xlsx"))
swapped_book(os.path.join(folder, "x.xlsx"), os.path.join(folder, "swapped.xlsx"))
hostile_book(os.path.join(folder, "x.xlsx"), os.path.join(folder, "hostile.xlsx"))
for name in sys.argv[2:]:
    print("#BOOK\x1f" + name)
    expected(os.path.join(folder, name))
)PY";

// Gives one more piece than there are separators, so empty fields survive: "a,,b" split at the
// comma gives "a", "" and "b", and an empty string gives one empty piece. SetUp relies on both:
// f[0] exists even for an empty line, and a row whose last cells are empty keeps its full width.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> r;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = s.find(sep, start);
        r.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return r;
        start = p + 1;
    }
}

// What openpyxl reads from one sheet.
struct TexpectedSheet {
    // Reaches to the last column that holds a value in some row, so it includes the colN names of
    // columns without a header.
    std::vector<std::string> names;
    // Type codes as text, for the columns of the header row only. The list can therefore be
    // shorter than names: "People" has 7 types and 53 names.
    std::vector<std::string> types;
    // Rows without a value are left out by the script, and the others are padded with empty texts
    // to the full width.
    std::vector<std::vector<std::string>> rows;
};
// Book, then sheet, in workbook order.
using TexpectedBooks = std::map<std::string, std::vector<std::pair<std::string, TexpectedSheet>>>;

// A path that does not exist makes stat fail and counts as no folder, so the tests can ask about a
// folder after it has gone. The mode is looked at only when stat has filled it in.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs the peer script before each test, so the workbooks are written anew and a test may change
// its files without affecting the next one.
class TxlsxReadTest : public FoundationFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, since the next lines already use home and os.
        FoundationFixture::SetUp();
        folder = home->path() + "books/";
        os->MakeDirectory(folder);
        std::ofstream(folder + "peer.py", std::ios::binary) << kPeerScript;
        // hostile.xlsx is made by the script but not named here: it lacks the workbook part, so
        // openpyxl could not report its sheets. Standard error joins the output so that a Python
        // traceback ends up in out, which the pclose check prints.
        const std::string cmd = "/usr/bin/python3 '" + folder + "peer.py' '" + folder +
                                "' o.xlsx x.xlsx swapped.xlsx 2>&1";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char b[4096];
        // The output is read to its end before pclose; closing earlier would lose the rest and
        // could make the script fail while it is still writing.
        for (std::size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;)
            out.append(b, n);
        ASSERT_EQ(::pclose(p), 0) << out;
        std::string book;
        // The sheet that the following lines belong to. Adding a sheet can move the vector's
        // elements, so the pointer is taken again after each emplace_back. The script prints
        // #SHEET ahead of a sheet's other lines, so it is set before it is used.
        TexpectedSheet* sheet = nullptr;
        // One line is one record, which holds because no cell of these three workbooks contains a
        // line break. The piece after the last newline is empty and is passed over by the final
        // test.
        for (const std::string& line : split(out, '\n')) {
            const std::vector<std::string> f = split(line, '\x1f');
            if (f[0] == "#BOOK") {
                book = f.at(1);
            } else if (f[0] == "#SHEET") {
                expected[book].emplace_back(f.at(1), TexpectedSheet());
                sheet = &expected[book].back().second;
            } else if (f[0] == "#COLS") {
                // A sheet without rows prints a bare #COLS, so begin() + 1 equals end() and the
                // list becomes empty; no #TYPES line follows in that case.
                sheet->names.assign(f.begin() + 1, f.end());
            } else if (f[0] == "#TYPES") {
                sheet->types.assign(f.begin() + 1, f.end());
            } else if (!line.empty()) {
                sheet->rows.push_back(f);
            }
        }
    }
    void TearDown() override {
        // The test body has ended by now, so its readers, being local variables, are already
        // destroyed when r_sqlite is finalized.
        r_sqlite::finalization();
        FoundationFixture::TearDown();
    }

    // The reader's view of the loaded sheet in the form of the expectations.
    static TexpectedSheet shown(TxlsxRead& x) {
        // The inner loops run over the columns because a row is built as a whole. The read-only
        // flag is checked on the way, so a sheet compared through this helper also shows that its
        // columns are marked as such.
        TexpectedSheet s;
        for (int32_t c = 0; c < x.columns().count(); ++c) {
            s.names.push_back(x.columns().getName(c));
            EXPECT_TRUE(x.columns().getitem(c)->readOnly);
        }
        for (int32_t r = 0; r < x.records(); ++r) {
            std::vector<std::string> row;
            for (int32_t c = 0; c < x.columns().count(); ++c)
                row.push_back(x.getItem(c, r));
            s.rows.push_back(row);
        }
        return s;
    }

    // The count comes from the expectation, because the script gives types only for the header's
    // columns; a column past them, such as AZ in "People", is not compared.
    static std::vector<std::string> types(const TxlsxRead& x, std::size_t count) {
        std::vector<std::string> t;
        for (std::size_t c = 0; c < count; ++c)
            t.push_back(std::to_string(x.columns().getitem(static_cast<int32_t>(c))->datatype()));
        return t;
    }

    static std::vector<std::string> sheetNames(const TxlsxRead& x) {
        std::vector<std::string> r;
        for (int i = 0; i < x.sheets().count(); ++i)
            r.push_back(x.sheets()[i]);
        return r;
    }

    // Ends with a slash, so file names are appended directly.
    std::string folder;
    TexpectedBooks expected;
};

TEST_F(TxlsxReadTest, SheetsMatchWhatOpenpyxlReadsBack) {
    // The swapped workbook shows that a sheet's part is looked up and not guessed from its number:
    // its "Data" lies in sheet2.xml, so a reader going by file numbers would show the k columns of
    // "Other" under that name.
    for (const char* book : {"o.xlsx", "x.xlsx", "swapped.xlsx"}) {
        const auto& sheets = expected.at(book);
        TxlsxRead x(folder + book);
        EXPECT_TRUE(x.sheetsNamed()) << book;
        // Fatal, because the loop below uses the expected positions as indices into the reader's
        // own list.
        ASSERT_EQ(x.sheets().count(), static_cast<int>(sheets.size())) << book;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const auto& [name, want] = sheets[i];
            EXPECT_EQ(x.sheets()[static_cast<int>(i)], name) << book;
            x.setSheet(name);
            EXPECT_EQ(x.sheet(), name);
            EXPECT_FALSE(x.changed());
            const TexpectedSheet got = shown(x);
            EXPECT_EQ(got.names, want.names) << book << " " << name;
            EXPECT_EQ(types(x, want.types.size()), want.types) << book << " " << name;
            EXPECT_EQ(got.rows, want.rows) << book << " " << name;
        }
    }
}

TEST_F(TxlsxReadTest, CellsKeepTheirTextsAndColumnsTheirPlaces) {
    TxlsxRead x(folder + "o.xlsx");
    x.setSheet("People");
    // Columns by their letters: AZ is 51, BA is 52.
    EXPECT_EQ(x.columns().count(), 53);
    // Records leave out the header and the empty rows. In "People" the sheet rows 2, 4, 5, 6 and 7
    // hold data and become records 0 to 4, so the cell AZ6 is column 51 of record 3 and BA7 is
    // column 52 of record 4.
    EXPECT_EQ(x.getItem(51, 3), "az");
    EXPECT_EQ(x.getItem(52, 4), "ba");
    EXPECT_EQ(x.columns().getName(52), "col53");
    EXPECT_EQ(x.records(), 5); // the empty rows are not counted
    // "Name" clashes with the "name" before it because case does not count, so it gets a number.
    // The third header cell is empty and is named by its place, counted from 1.
    EXPECT_EQ(x.columns().getName(1), "Name (1)");
    EXPECT_EQ(x.columns().getName(2), "col3");
    EXPECT_EQ(x.getItem(0, 1), "B&B <ltd> &amp;"); // entities decoded once
    EXPECT_EQ(x.getItem(4, 0), "44928");           // 2 January 2023 as its day number
    EXPECT_EQ(x.getItem(5, 0), "yes");
    EXPECT_EQ(x.getItem(5, 1), "no");
    EXPECT_EQ(x.getItem(6, 0), "007");
    EXPECT_EQ(x.getItem(99, 0), "");
    EXPECT_EQ(x.getItem(0, 99), ""); // no such row: nothing from the row read before

    // Texts stay texts, numbers numbers, and an empty cell is NULL.
    TliteDB& db = *x.database();
    // ROWID is the record number plus 1, so this is record 2: its code "42" was written as text
    // and stays text, its amount is 1.25, and its cell under "Name" was empty. The table's columns
    // bear the reader's unique names, blank and brackets included, hence the back quotes.
    EXPECT_EQ(db.getstr("SELECT typeof(`code`) || typeof(`amount`) || typeof(`Name (1)`) "
                        "FROM `data` WHERE ROWID = 3"),
              "textrealnull");
    EXPECT_EQ(db.getstr("SELECT count(*) FROM `data` WHERE `code` = '007'"), "1");
    // Record 1 holds 3 in this column and keeps it as an integer, although the rows around it hold
    // 2.5 and 1.25.
    EXPECT_EQ(db.getstr("SELECT typeof(`amount`) FROM `data` WHERE ROWID = 2"), "integer");

    // A second sheet whose header starts in the second column, below empty rows.
    x.setSheet("Second");
    // Column A is empty throughout but still counts, so that B stays at index 1. The header cell
    // with the number 10 becomes the name "10".
    EXPECT_EQ(shown(x).names, (std::vector<std::string>{"col1", "h1", "10"}));
    EXPECT_EQ(x.getItem(1, 0), "v");
    EXPECT_EQ(x.getItem(2, 0), "11");

    // A sheet without rows is an empty table; an unknown name loads the first sheet.
    x.setSheet("Empty");
    EXPECT_EQ(x.columns().count(), 0);
    EXPECT_EQ(x.records(), 0);
    EXPECT_EQ(x.getItem(0, 0), "");
    x.setSheet("no such sheet");
    EXPECT_EQ(x.sheet(), "People");
}

TEST_F(TxlsxReadTest, SharedStringsOnePerItem) {
    TxlsxRead x(folder + "x.xlsx");
    // One entry per string item: the runs of rich text joined, the empty string kept.
    const plat::TStringList& s = x.sharedStrings();
    std::vector<std::string> all;
    for (int i = 0; i < s.count(); ++i)
        all.push_back(s[i]);
    // The order is that of first use: "Data" gives the first eight entries and "Other" the last
    // four, with "k" once although three cells use it. "fx" is absent because a formula's result
    // is stored with its cell. Entries keep their entities here, while the CSV written in
    // ChangingCellsAndSaving shows the same cell decoded.
    EXPECT_EQ(all, (std::vector<std::string>{"id", "label", "flag", "ratio", "007", "plain bold",
                                             "", "x &amp; y", "k", "a", "b", "c"}));
    x.setSheet("Other");
    EXPECT_EQ(shown(x).names, (std::vector<std::string>{"k", "k (1)", "k (2)"}));
}

TEST_F(TxlsxReadTest, ChangingCellsAndSaving) {
    TxlsxRead x(folder + "x.xlsx");
    x.setSheet("Data");
    // Reads row 0 before the change, so that the check after setItem can show that an already
    // cached row is not served again.
    EXPECT_EQ(x.getItem(1, 0), "007");
    EXPECT_TRUE(x.setItem(1, 0, "it's new"));
    EXPECT_TRUE(x.changed());
    EXPECT_EQ(x.getItem(1, 0), "it's new"); // the cached row is read again
    // "Data" has the columns 0 to 3; a column beyond them is refused through the return value and
    // not by an exception.
    EXPECT_FALSE(x.setItem(9, 0, "x"));

    const std::string csv = home->path() + "out.csv";
    // The third record tells an empty text from no value: its label holds "" and is written as two
    // quotes, while its missing flag leaves nothing between the commas. One third is written with
    // 15 significant digits.
    ASSERT_TRUE(x.saveToCsv(csv));
    // Texts are quoted whatever their column's type: the yes/no texts and the formula's text.
    EXPECT_EQ(os->ReadTextFile(csv), "\"id\",\"label\",\"flag\",\"ratio\"\r\n"
                                     "1,\"it's new\",\"yes\",0.5\r\n"
                                     "2,\"plain bold\",\"no\",0.333333333333333\r\n"
                                     "3,\"\",,-4\r\n"
                                     "\"fx\",\"x & y\",,\r\n");
    // The list picks records by number, but the file keeps the table's order: {3, 1} writes record
    // 1 before record 3, under the full header.
    ASSERT_TRUE(x.saveToCsv(csv, {3, 1}));
    EXPECT_EQ(os->ReadTextFile(csv), "\"id\",\"label\",\"flag\",\"ratio\"\r\n"
                                     "2,\"plain bold\",\"no\",0.333333333333333\r\n"
                                     "\"fx\",\"x & y\",,\r\n");

    const std::string dbf = home->path() + "out.dbf";
    // Records 0 and 2 become rows 0 and 1 of the table, so getString(0, 1) gives the id 3 of
    // record 2. The text set by setItem must arrive here, so the export works from the changed
    // data.
    ASSERT_TRUE(x.saveToDbf(dbf, {0, 2}));
    Tdbf table;
    table.setfname(dbf);
    ASSERT_EQ(table.records(), 2);
    ASSERT_EQ(table.getcols(), 4);
    EXPECT_EQ(table.getString(1, 0), "it's new");
    EXPECT_EQ(table.getString(0, 1), "3");
    EXPECT_TRUE(table.getBoolean(2, 0));
    ASSERT_TRUE(x.saveToDbf(dbf));
    // The file was written again under the same name, so the name is set again to read the new
    // table. Without a list of records all four are exported.
    table.setfname(dbf);
    EXPECT_EQ(table.records(), 4);
}

TEST_F(TxlsxReadTest, WorkFoldersArePrivateAndCleared) {
    // Holds the folder's name beyond the life of its reader, to check after the block that the
    // destructor removed it.
    std::string kept;
    {
        // Two readers on one workbook need a folder each; if they shared one, the first to be
        // destroyed would take the other's files with it.
        TxlsxRead a(folder + "x.xlsx");
        TxlsxRead b(folder + "x.xlsx");
        EXPECT_NE(a.workFolder(), b.workFolder());
        EXPECT_EQ(a.workFolder().rfind(os->getTempDir() + "Excel/", 0), 0u);
        EXPECT_TRUE(os->FileExists(a.workFolder() + "xl/workbook.xml"));
        kept = a.workFolder();
        // A folder left by an earlier run goes; those of living readers stay.
        const std::string stale = os->getTempDir() + "Excel/stale/";
        os->MakeDirectory(stale + "xl");
        std::ofstream(stale + "xl/old.xml") << "x";
        r_ExcelLite::clearLeftOverFiles();
        EXPECT_FALSE(isFolder(stale));
        EXPECT_TRUE(os->FileExists(a.workFolder() + "xl/workbook.xml"));
        EXPECT_TRUE(os->FileExists(b.workFolder() + "a.zip"));
    }
    EXPECT_FALSE(isFolder(kept));

    // A workbook that cannot be read raises and leaves no folder behind.
    EXPECT_THROW(TxlsxRead(folder + "missing.xlsx"), EFOpenError);
    plat::TStringList left;
    // No subfolder at all may be left: both readers are gone, the stale folder was cleared, and
    // the constructor that failed must have removed what it had made.
    os->SubDirList(os->getTempDir() + "Excel/", left);
    EXPECT_EQ(left.count(), 0);

    plat::TStringList names;
    names.add("first");
    // getSheets adds to the list it is given, so "first" stays in front. text("|") puts a bar
    // after each entry, the last one included.
    r_ExcelLite::getSheets(folder + "o.xlsx", names);
    EXPECT_EQ(names.text("|"), "first|People|Second|Empty|");
    os->SubDirList(os->getTempDir() + "Excel/", left);
    EXPECT_EQ(left.count(), 0);
    EXPECT_THROW(r_ExcelLite::getSheets(folder + "missing.xlsx", names), EFOpenError);
}

TEST_F(TxlsxReadTest, HostileEntriesStayInsideAndMissingPartsFallBack) {
    // A work folder lies below Excel/ in the temporary folder, so "../../escaped.txt" taken
    // literally would be written to the temporary folder itself. The other stray entry names the
    // books folder by its full path.
    TxlsxRead x(folder + "hostile.xlsx");
    EXPECT_FALSE(os->FileExists(home->path() + "escaped.txt"));
    EXPECT_FALSE(os->FileExists(os->getTempDir() + "escaped.txt"));
    EXPECT_FALSE(os->FileExists(folder + "absolute.txt"));
    // Without a workbook part the sheets are the sheet files, in the order of their numbers.
    EXPECT_FALSE(x.sheetsNamed());
    EXPECT_EQ(sheetNames(x), (std::vector<std::string>{"sheet1", "sheet2"}));
    // The third column named "k (2)" identifies "Other", which xlsxwriter wrote as the second
    // sheet part.
    x.setSheet("sheet2");
    EXPECT_EQ(x.columns().getName(2), "k (2)");
}

// A workbook that unpacks to far more than it holds (24 MB of rows packed in 62 KB) is refused
// before its sheet is unpacked, with a message naming it, and leaves no work folder; the same
// workbook of two rows reads as usual.
TEST_F(TxlsxReadTest, AWorkbookUnpackingToFarMoreThanItHoldsIsRefused) {
    // getenv gives null when the variable is not set, and a std::string must not be built from
    // null, so the fallback is chosen first. It is relative to the working directory of the test
    // run.
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string seeds = std::string(data ? data : "tests/data") + "/xlsx_seeds/";
    {
        // Lives in a block of its own, so that its work folder is gone before the folders are
        // counted below.
        TxlsxRead small(seeds + "small.xlsx");
        small.setSheet("Sheet1");
        EXPECT_EQ(small.getItem(0, 0), "Ann");
        EXPECT_EQ(small.getItem(1, 0), "3");
    }
    const std::string bomb = seeds + "bomb.xlsx";
    // EXPECT_THROW would not let the message be checked. ADD_FAILURE is reached only if the
    // constructor returns, and reports that case.
    try {
        TxlsxRead refused(bomb);
        ADD_FAILURE() << "read";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("The workbook " + bomb + " cannot be read"),
                  std::string::npos)
            << e.what();
    }
    plat::TStringList left;
    os->SubDirList(os->getTempDir() + "Excel/", left);
    EXPECT_EQ(left.count(), 0);
}

TEST_F(TxlsxReadTest, RefreshFollowsTheWorkbookOnDisk) {
    const std::string book = home->path() + "live.xlsx";
    // The reader works on a copy, whose content is replaced under the same path while the reader
    // is still open.
    ASSERT_TRUE(os->copyfile(folder + "x.xlsx", book));
    TxlsxRead x(book);
    x.setSheet("Other");
    EXPECT_FALSE(x.OriginalChanged());
    ASSERT_TRUE(os->copyfile(folder + "o.xlsx", book));
    // File times count in days, so adding 1 moves the stamp far enough for the change to be seen
    // whatever the resolution of the file system's times.
    const double later = os->FileLastModified(book) + 1; // a day later
    ASSERT_TRUE(os->SetDateTime(book, later, later, later));
    EXPECT_TRUE(x.OriginalChanged());
    x.refreshFromOriginal(); // "Other" is gone: the first sheet
    EXPECT_EQ(sheetNames(x), (std::vector<std::string>{"People", "Second", "Empty"}));
    EXPECT_EQ(x.sheet(), "People");
    EXPECT_EQ(x.getItem(0, 0), "Ann");
    // After the refresh the comparison is with the new file's time, so the same file no longer
    // counts as changed.
    EXPECT_FALSE(x.OriginalChanged());
}

// Workbooks whose texts hold what the item rules of the XML reader drop: blanks at the ends of
// rich-text runs, line breaks and tabs, character references, and names with "&".
const char* const kTextScript = R"PY(
import sys, os, zipfile
import openpyxl, xlsxwriter

folder = sys.argv[1]
w = xlsxwriter.Workbook(os.path.join(folder, "texts.xlsx"))
s = w.add_worksheet("Odd & Ends")
bold = w.add_format({"bold": True})
s.write_row(0, 0, ["id", "note", "amount", "big"])
s.write_row(1, 0, [1, "plain", 2.5, 12345678901])
s.write(2, 0, 'N/A, see "note"')
s.write_rich_string(2, 1, "plain ", bold, "bold", " tail")
s.write(2, 2, 12345678.125)
s.write(2, 3, -7)
s.write(3, 0, 3)
s.write_string(3, 1, "line one\nline two\ttabbed")
s.write(3, 2, -1 / 3)
s.write_row(4, 0, [4, "REFERENCES", 7, 0])
w.close()

# The same book with one string written as character references, as other writers do.
src = os.path.join(folder, "texts.xlsx")
os.rename(src, src + ".tmp")
zin = zipfile.ZipFile(src + ".tmp")
zout = zipfile.ZipFile(src, "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == "xl/sharedStrings.xml":
        data = data.replace(b"REFERENCES", b"a&#10;b&#x9;c&#38;d&amp;e&#xE9;")
    zout.writestr(item.filename, data)
zout.close()

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "A & B"
ws.append(["h", "g"])
ws.append([1, "line one\nline two\ttabbed  "])
ws.append([" lead", 2])
ws.append(["\u0174 \u0177", 3])
wb.save(os.path.join(folder, "inline.xlsx"))
)PY";

// Provides the workbooks of kTextScript and the helpers with which other programs read the
// exported files back.
class TxlsxTextsTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        folder = home->path() + "texts/";
        os->MakeDirectory(folder);
        std::ofstream(folder + "make.py", std::ios::binary) << kTextScript;
        // The script prints nothing when it succeeds. A Python warning would arrive through
        // standard error and fail the set-up as well.
        ASSERT_EQ(run("/usr/bin/python3 '" + folder + "make.py' '" + folder + "'"), "");
    }
    void TearDown() override {
        r_sqlite::finalization();
        FoundationFixture::TearDown();
    }

    // What the command prints (standard error included); the exit status must be 0.
    static std::string run(const std::string& cmd) {
        // Failures are recorded with EXPECT, as ASSERT cannot be used in a function that returns a
        // value. The caller therefore goes on with whatever output there was, and its own
        // comparison may fail too.
        std::string out;
        FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
        EXPECT_NE(p, nullptr);
        if (!p)
            return out;
        char b[4096];
        for (std::size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;)
            out.append(b, n);
        EXPECT_EQ(::pclose(p), 0) << cmd << "\n" << out;
        return out;
    }

    // The rows of a CSV file as Python's csv module reads them.
    std::vector<std::vector<std::string>> pythonCsv(const std::string& file) {
        // Fields may hold commas and line breaks, so the script parts them with \x1f and ends rows
        // with \x1e, which these workbooks do not contain. The empty newline argument keeps Python
        // from altering line breaks inside fields. Bytes that are not UTF-8 are read as cp1252.
        const std::string script = folder + "readcsv.py";
        std::ofstream(script, std::ios::binary)
            << "import csv, sys\n"
               "data = open(sys.argv[1], 'rb').read()\n"
               "try:\n"
               "    text = data.decode('utf-8')\n"
               "except UnicodeDecodeError:\n"
               "    text = data.decode('cp1252')\n"
               "import io\n"
               "for row in csv.reader(io.StringIO(text, newline='')):\n"
               "    sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";
        std::vector<std::vector<std::string>> rows;
        const std::string out = run("/usr/bin/python3 '" + script + "' '" + file + "'");
        for (const std::string& line : split(out, '\x1e'))
            if (!line.empty())
                rows.push_back(split(line, '\x1f'));
        return rows;
    }

    std::string folder;
};

TEST_F(TxlsxTextsTest, TextsKeepBlanksLineBreaksTabsAndReferences) {
    TxlsxRead x(folder + "texts.xlsx");
    ASSERT_EQ(x.sheets().count(), 1);
    EXPECT_EQ(x.sheets()[0], "Odd & Ends");
    x.setSheet("Odd & Ends");
    EXPECT_EQ(x.sheet(), "Odd & Ends");
    ASSERT_EQ(x.records(), 4);
    // The blank before "bold" ends the first run and the one before "tail" begins the third;
    // trimming the runs before joining them would lose both.
    EXPECT_EQ(x.getItem(1, 1), "plain bold tail");
    EXPECT_EQ(x.getItem(1, 2), "line one\nline two\ttabbed");
    // Decimal reference 10 gives the line feed, hexadecimal 9 the tab, decimal 38 and the named
    // entity an ampersand each, and hexadecimal E9 the letter é, which is C3 A9 in UTF-8.
    EXPECT_EQ(x.getItem(1, 3), "a\nb\tc&d&e\xC3\xA9");
    EXPECT_EQ(x.getItem(0, 1), "N/A, see \"note\"");

    TxlsxRead in(folder + "inline.xlsx");
    EXPECT_EQ(in.sheets()[0], "A & B");
    in.setSheet("A & B");
    EXPECT_EQ(in.getItem(1, 0), "line one\nline two\ttabbed  ");
    EXPECT_EQ(in.getItem(0, 1), " lead");
    plat::TStringList names;
    r_ExcelLite::getSheets(folder + "inline.xlsx", names);
    EXPECT_EQ(names.text("|"), "A & B|");
}

TEST_F(TxlsxTextsTest, CsvReadsBackIntoTheSameFields) {
    for (const char* book : {"texts.xlsx", "inline.xlsx"}) {
        TxlsxRead x(folder + book);
        x.setSheet(x.sheets()[0]);
        const std::string csv = folder + "out.csv";
        ASSERT_TRUE(x.saveToCsv(csv));
        std::vector<std::vector<std::string>> want;
        // The first expected row is the header, since the CSV begins with the column names. back()
        // then refers to the row being filled.
        want.emplace_back();
        for (int32_t c = 0; c < x.columns().count(); ++c)
            want.back().push_back(x.columns().getName(c));
        for (int32_t r = 0; r < x.records(); ++r) {
            want.emplace_back();
            for (int32_t c = 0; c < x.columns().count(); ++c)
                want.back().push_back(x.getItem(c, r));
        }
        EXPECT_EQ(pythonCsv(csv), want) << book;
    }
    // Texts are quoted in every column, numbers are not.
    TxlsxRead x(folder + "texts.xlsx");
    x.setSheet("Odd & Ends");
    const std::string csv = folder + "rows.csv";
    // Record 1 has a text in the id column, where the record before it has the number 1, so
    // quoting goes by the value. Quotes within the text are doubled.
    ASSERT_TRUE(x.saveToCsv(csv, {1}));
    EXPECT_EQ(os->ReadTextFile(csv), "\"id\",\"note\",\"amount\",\"big\"\r\n"
                                     "\"N/A, see \"\"note\"\"\",\"plain bold tail\",12345678.125,"
                                     "-7\r\n");
}

TEST_F(TxlsxTextsTest, DbfFieldsHoldTheSheetsNumbersAndTexts) {
    TxlsxRead x(folder + "texts.xlsx");
    x.setSheet("Odd & Ends");
    const std::string dbf = folder + "out.dbf";
    ASSERT_TRUE(x.saveToDbf(dbf));
    const std::string script = folder + "dbf.py";
    std::ofstream(script, std::ios::binary)
        << "import sys\n"
           "from dbfread import DBF\n"
           "t = DBF(sys.argv[1])\n"
           "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) "
           "for f in t.fields))\n"
           "for r in t:\n"
           "    print('|'.join(repr(v) for v in r.values()))\n";
    // The longest id text has 15 characters and 12345678901 has 11 digits. Amount takes 24 places:
    // the 8 digits of 12345678, the point and 15 decimals. A single text among the ids makes the
    // field a text field, so 1 comes back as '1'; the empty big cell of record 2 comes back as
    // None.
    EXPECT_EQ(run("/usr/bin/python3 '" + script + "' '" + dbf + "'"),
              "ID C 15 0;NOTE C 40 0;AMOUNT N 24 15;BIG N 11 0\n"
              "'1'|'plain'|2.5|12345678901\n"
              "'N/A, see \"note\"'|'plain bold tail'|12345678.125|-7\n"
              "'3'|'line one\\nline two\\ttabbed'|-0.333333333333333|None\n"
              "'4'|'a\\nb\\tc&d&e\xC3\xA9'|7.0|0\n");
    // A second program must agree on the field types. 12345678901 is beyond the 32-bit range, so a
    // 32-bit integer field could not hold it.
    const std::string out = run("ogrinfo -al -ro '" + dbf + "'");
    for (const char* line : {"AMOUNT: Real (24.15)", "BIG: Integer64 (11.0)",
                             "AMOUNT (Real) = 12345678.125", "BIG (Integer64) = 12345678901"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(TxlsxTextsTest, DbfOfTextsBeyondTheCodePagesIsUtfEight) {
    // "Ŵ ŷ" fits neither 8-bit page: the table is UTF-8 and says so in a ".cpg".
    TxlsxRead x(folder + "inline.xlsx");
    x.setSheet("A & B");
    const std::string dbf = folder + "welsh.dbf";
    ASSERT_TRUE(x.saveToDbf(dbf));
    // The .cpg file bears the table's own name. If it were missing, word would stay empty and the
    // comparison would fail.
    std::ifstream cpg(folder + "welsh.cpg");
    std::string word;
    cpg >> word;
    EXPECT_EQ(word, "UTF-8");
    Tdbf table;
    table.setfname(dbf);
    ASSERT_EQ(table.records(), x.records());
    // Values read back trimmed: a dBase field pads its text with blanks.
    for (int32_t r = 0; r < x.records(); ++r)
        for (int32_t c = 0; c < x.columns().count(); ++c)
            EXPECT_EQ(table.getString(c, r), Tos::Trim(x.getItem(c, r))) << c << " " << r;
    const std::string out = run("ogrinfo -al -ro '" + dbf + "'");
    // These are the UTF-8 bytes of Ŵ and ŷ. H is a text field, although the column's first value
    // is the number 1, because texts follow below it.
    EXPECT_NE(out.find("H (String) = \xC5\xB4 \xC5\xB7"), std::string::npos) << out;

    // Texts that fit the code pages make a table without a ".cpg".
    TxlsxRead plain(folder + "texts.xlsx");
    plain.setSheet("Odd & Ends");
    ASSERT_TRUE(plain.saveToDbf(folder + "plain.dbf"));
    EXPECT_FALSE(os->FileExists(folder + "plain.cpg"));
}

} // namespace
} // namespace qv::test::TxlsxRead_test
