// The built program under Xvfb, tried as a new user would (no recent files, no pick lists): the
// Utilities tab's Databases group. A dBase table of owners made by Python is opened with "Edit
// data table", a cell is edited and "Update file" writes it back, which Python's dbfread reads.
// Then "Import attributes to a DRA file" takes two fields of a CSV table into a drawing of
// parcels, linked by the parcels' ids, and our reader reads the drawing back. Screenshots of each
// step are kept in the build's test output.
#include "LayerEditorX11.h"
#include "datatables/DataFixture.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_databases_test {
namespace {

// The rows as dbfread reads them, one "PARCEL=OWNER" line each.
const char* const kReadDbf = R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], char_decode_errors="strict"):
    print("%s=%s" % (r["PARCEL"], r["OWNER"]))
)PY";

class DatabasesX11 : public LayerEditorX11 {
protected:
    // Chooses a file in the open picker.
    bool pickFile(const std::string& name) {
        return clickKey("pick file " + name) && clickKey("pick ok");
    }
    // Waits until the layout no longer shows the key.
    bool awaitGone(const std::string& key) {
        if (waitFor([&] { return Tlayout::read(layoutFile).boxes.count(key) == 0; },
                    x11::kWaitLimit))
            return true;
        ADD_FAILURE() << "still shown: " << key << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    // The whole screen once the program has settled, kept in the build's test output.
    void shot(const std::string& name) {
        (void)settledScreenshot(xvfb->display(), runHome->run, name + ".png");
    }
};

TEST_F(DatabasesX11, ATableIsEditedAndUpdatedAndFieldsAreImportedIntoADrawing) {
    startNew("form tab 6");
    ASSERT_FALSE(HasFatalFailure());
    // The data tables' fixtures, written by Python: parcels.dbf holds the owners Ann, Bob and
    // Dup of parcels P1, p2 and P1.
    ASSERT_EQ(runPython(home->path(), kTablesScript, "'" + dir + "'"), "");
    const std::string owners = dir + "parcels.dbf";
    const std::string parcels = dir + "parcels.dra";
    {
        TgobArray g;
        ASSERT_EQ(g.addColumn("use", "", 1), 0);
        for (int i = 0; i < 3; ++i) {
            const double x = 9000 + i * 500.0;
            Tgob* ob = g.add(
                6,
                Txyvalues{{x, 12000}, {x, 12400}, {x + 400, 12400}, {x + 400, 12000}, {x, 12000}});
            ob->fid = "K" + std::to_string(i + 1);
            ob->setcol(0, i == 1 ? "wood" : "farm");
            ob->updateBounds();
        }
        ASSERT_TRUE(r_Dra::SaveDraFile(g, parcels));
    }
    // Keyed by the parcels' ids, not in their order, with a key no parcel has.
    std::ofstream(dir + "owners.csv", std::ios::binary)
        << "KEY,OWNER,TENURE,NOTE\nK3,Cy,lease,c\nK1,Ann,freehold,a\nK9,Nobody,none,z\n";

    // Utilities, Databases.
    ASSERT_TRUE(clickKey("form tab 6"));
    ASSERT_TRUE(clickKey("utility side 6"));
    ASSERT_TRUE(await("menu data.1"));
    ASSERT_TRUE(awaitText("menu data.3 enabled", "0"));
    shot("quorvane_databases_menu");

    // "Edit data table", dBase: the owners' table opens in the data page.
    ASSERT_TRUE(menu("menu data.1", "quick 115"));
    ASSERT_TRUE(pickFile("parcels.dbf"));
    ASSERT_TRUE(awaitText("data cell 1,1 text", "Bob"));
    ASSERT_TRUE(awaitText("menu data.13 enabled", "1"));
    ASSERT_TRUE(awaitText("menu data.3 enabled", "0"));
    shot("quorvane_databases_opened");

    // Bob's owner edited: "Update file" turns bold and red.
    ASSERT_TRUE(clickKey("data cell 1,1"));
    ASSERT_TRUE(awaitText("data cell edit text", "Bob"));
    ASSERT_TRUE(awaitText("data cell edit focused", "1"));
    ASSERT_TRUE(typeAndReturn("Roberta"));
    ASSERT_TRUE(awaitText("data cell 1,1 text", "Roberta"));
    ASSERT_TRUE(awaitText("menu data.3 bold", "1"));
    ASSERT_TRUE(awaitText("menu data.3 colour", "255"));
    shot("quorvane_databases_edited");

    // "Update file" writes the table; the entry goes back to plain and disabled.
    ASSERT_TRUE(clickKey("menu data.3"));
    ASSERT_TRUE(awaitText("menu data.3 enabled", "0"));
    ASSERT_TRUE(awaitText("menu data.3 bold", "0"));
    const std::string read = home->path() + "dbfread.txt";
    std::string rows;
    EXPECT_TRUE(waitFor(
        [&] {
            const int status = runProgram({"/usr/bin/python3", "-c", kReadDbf, owners}, read);
            rows = slurp(read);
            return status == 0 && rows == "P1=Ann\np2=Roberta\nP1=Dup\n";
        },
        x11::kWaitLimit))
        << rows;

    // "Import attributes to a DRA file" from a CSV table: the drawing, then the table.
    ASSERT_TRUE(menu("menu data.11", "quick 27"));
    ASSERT_TRUE(pickFile("parcels.dra"));
    ASSERT_TRUE(pickFile("owners.csv"));
    ASSERT_TRUE(awaitText("data option mode", "1"));
    // The table closed when the transfer began.
    ASSERT_TRUE(awaitGone("data cell 0,0"));
    // Linked by the parcels' ids to the table's first field, KEY.
    ASSERT_TRUE(awaitText("data option key enabled", "0"));
    ASSERT_TRUE(clickKey("data option link"));
    ASSERT_TRUE(clickKey("data option link list -4"));
    ASSERT_TRUE(awaitText("data option link chosen", "-4"));
    ASSERT_TRUE(awaitText("data option key enabled", "1"));
    ASSERT_TRUE(awaitText("data option key chosen", "0"));
    // OWNER and TENURE ticked in the check column.
    for (const int row : {1, 2}) {
        const std::string key = "data option field " + std::to_string(row);
        const std::optional<TRect> r = await(key);
        ASSERT_TRUE(r);
        ASSERT_TRUE(clickAt({r->left + 8, (r->top + r->bottom) / 2}));
        ASSERT_TRUE(awaitText(key + " ticked", "1"));
    }
    EXPECT_TRUE(awaitText("data option field 3 ticked", "0"));
    shot("quorvane_databases_import");
    ASSERT_TRUE(clickKey("data option apply"));
    ASSERT_TRUE(awaitGone("data option apply"));
    shot("quorvane_databases_imported");

    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, parcels));
    ASSERT_EQ(back.getcount(), 3);
    std::vector<std::string> names;
    for (int32_t i = 0; back.hasColumns() && i < back.columns().count(); ++i)
        names.push_back(back.columns().getName(i));
    ASSERT_EQ(names, (std::vector<std::string>{"use", "OWNER", "TENURE"}));
    const std::vector<std::vector<std::string>> want = {
        {"farm", "Ann", "freehold"}, {"wood", "", ""}, {"farm", "Cy", "lease"}};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(back.getItem(i)->getcol(c),
                      want[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)])
                << "object " << i << " column " << c;
}

} // namespace
} // namespace qv::test::x11_databases_test
