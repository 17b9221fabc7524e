// The built program under Xvfb, tried as a new user would (no column layout stored): a drawing
// of three parcels whose ids are the keys of a dBase table of owners. The layer editor's
// attribute page shows the owners beside the parcels; the owners are sorted and filtered from
// their header menu and the filter dialog, an owner is edited in the filtered table, a column is
// inserted through its dialog and a parcel's own value edited. Closing the editor writes both
// files: Python's dbfread reads the owners' edit, our reader the drawing's.
#include "LayerEditorX11.h"

#include "data/TdataLinkLite.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "storage/Tcolumns.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_datatable_test {
namespace {

// The owners' table in row order: keys K3, K1, K2 (not the parcels' order), owners Cy, Ann and
// Bob, written field by field as dBase III lays them out.
const char* const kOwnersScript = R"PY(
import struct, sys
fields = [("KEY", b"C", 10), ("OWNER", b"C", 20)]
rows = [("K3", "Cy"), ("K1", "Ann"), ("K2", "Bob")]
record = 1 + sum(f[2] for f in fields)
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 14, len(rows), 33 + 32 * len(fields), record))
    for name, kind, width in fields:
        f.write(struct.pack("<11sc4xBB14x", name.encode(), kind, width, 0))
    f.write(b"\r")
    for r in rows:
        f.write(b" " + b"".join(v.encode().ljust(w) for v, (_, _, w) in zip(r, fields)))
    f.write(b"\x1a")
)PY";

// Every row of the table as dbfread reads it: "KEY=OWNER" lines.
const char* const kReadScript = R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], char_decode_errors="strict"):
    print("%s=%s" % (r["KEY"], r["OWNER"]))
)PY";

class DataTableX11 : public LayerEditorX11 {
protected:
    // The parcels: squares of 400 m side from (9000, 12000) eastwards, ids K1 to K3, with a
    // "use" column; the project links them by id to the owners' table.
    void startOnParcels() {
        xvfb = &x11::sharedServer();
        ASSERT_TRUE(xvfb->running());
        dir = home->path() + "maps/";
        std::filesystem::create_directories(dir);
        drawing = dir + "parcels.dra";
        owners = dir + "owners.dbf";
        const std::string log = home->path() + "python.log";
        ASSERT_EQ(runProgram({"python3", "-c", kOwnersScript, owners}, log), 0) << slurp(log);
        {
            TgobArray parcels;
            ASSERT_EQ(parcels.addColumn("use", "", 1), 0);
            const char* uses[] = {"farm", "wood", "farm"};
            for (int i = 0; i < 3; ++i) {
                const double x = 9000 + i * 500.0;
                Tgob* g = parcels.add(
                    6, Txyvalues{
                           {x, 12000}, {x, 12400}, {x + 400, 12400}, {x + 400, 12000}, {x, 12000}});
                g->fid = "K" + std::to_string(i + 1);
                g->setcol(0, uses[i]);
                g->updateBounds();
            }
            ASSERT_TRUE(r_Dra::SaveDraFile(parcels, drawing));
            Tproject p(nullptr, nullptr);
            Tlayer* layer = p.layers->getLayer(p.layers->add(drawing));
            ASSERT_NE(layer, nullptr);
            ASSERT_NE(layer->dataLink, nullptr);
            layer->dataLink->loadFromStr("file=" + owners + ",ext field=KEY,field=col_id");
            ASSERT_TRUE(layer->dataLink->hasTable());
            ASSERT_TRUE(saveInView(p, dir + "p.geo", 10000, 12200));
        }
        // Ready once the middle parcel is seen drawn.
        startOn(dir + "p.geo", [](const Tlayout& l, const plat::gfx::Bitmap& shot) {
            const TPoint p = l.screen(9700, 12200);
            return p.x >= 0 && p.x < shot.width() && p.y >= 0 && p.y < shot.height() &&
                   !isWhite(shot.pixel(p.x, p.y));
        });
    }
    // The visible column of that title; -1 when none.
    int32_t column(const std::string& title) {
        const auto texts = readTexts(layoutFile);
        for (int32_t col = 0; col < 40; ++col)
            if (auto it = texts.find("layer column " + std::to_string(col) + " text");
                it != texts.end() && it->second == title)
                return col;
        ADD_FAILURE() << "no column " << title << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return -1;
    }
    // The column's cell texts of the rows shown.
    std::vector<std::string> texts(int32_t col) {
        const auto all = readTexts(layoutFile);
        std::vector<std::string> out;
        for (int32_t row = 0;; ++row) {
            const auto it =
                all.find("layer cell " + std::to_string(row) + "," + std::to_string(col) + " text");
            if (it == all.end())
                return out;
            out.push_back(it->second);
        }
    }
    // Waits until the column's rows read as given.
    bool awaitTexts(int32_t col, const std::vector<std::string>& expected) {
        std::vector<std::string> last;
        if (waitFor(
                [&] {
                    last = texts(col);
                    return last == expected;
                },
                x11::kWaitLimit))
            return true;
        std::string shown;
        for (const std::string& t : last)
            shown += "[" + t + "]";
        ADD_FAILURE() << "column " << col << " shows " << shown << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    // Opens the column's header menu, as the pointer over its arrow does, and chooses the
    // entry of the command.
    bool headerCommand(int32_t col, int32_t code) {
        const std::optional<TRect> arrow = await("layer column " + std::to_string(col) + " menu");
        if (!arrow)
            return false;
        const TPoint at{(arrow->left + arrow->right) / 2, (arrow->top + arrow->bottom) / 2};
        if (!x11::xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}))
            return false;
        return clickKey("layer menu " + std::to_string(code));
    }
    // Clicks a cell and types its new value, committed with Return.
    bool editCell(int32_t row, int32_t col, const std::string& before, const std::string& after) {
        const std::string cell = "layer cell " + std::to_string(row) + "," + std::to_string(col);
        return clickKey(cell) && awaitText("layer cell edit text", before) &&
               awaitText("layer cell edit focused", "1") && typeAndReturn(after) &&
               awaitText(cell + " text", after);
    }

    std::string owners;
};

TEST_F(DataTableX11, LinkedOwnersAreSortedFilteredAndEditedAndBothFilesGetTheEdits) {
    startOnParcels();
    ASSERT_FALSE(HasFatalFailure());
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(chooseTab(7));
    ASSERT_TRUE(await("layer cell 2,0"));
    const int32_t use = column("use");
    const int32_t owner = column("OWNER");
    ASSERT_GE(use, 0);
    ASSERT_GT(owner, use) << "the linked columns come after the layer's own";
    ASSERT_TRUE(scrollAcrossTo(owner));
    // Each parcel shows the owner of its key, whatever the table's row order.
    ASSERT_TRUE(awaitTexts(owner, {"Ann", "Bob", "Cy"}));
    (void)keepShot("quorvane_datatable_linked");

    // Sorted descending from the owner's header menu.
    ASSERT_TRUE(headerCommand(owner, 29));
    ASSERT_TRUE(awaitTexts(owner, {"Cy", "Bob", "Ann"}));
    ASSERT_TRUE(awaitText("layer table filtered", "1"));
    (void)keepShot("quorvane_datatable_sorted");

    // Filtered through the dialog: the owner equals Bob.
    ASSERT_TRUE(headerCommand(owner, 20));
    ASSERT_TRUE(clickKey("dialog filter add"));
    ASSERT_TRUE(clickKey("dialog filter value 0"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "Bob"}));
    (void)keepShot("quorvane_datatable_filter_dialog");
    ASSERT_TRUE(clickKey("dialog ok"));
    ASSERT_TRUE(awaitText("layer table rows", "1"));
    ASSERT_TRUE(awaitTexts(owner, {"Bob"}));

    // The owner edited in the filtered table: Bob's row of the table gets it.
    ASSERT_TRUE(editCell(0, owner, "Bob", "Roberta"));
    (void)keepShot("quorvane_datatable_filtered_edit");

    // The filter cleared: every parcel again, in the drawing's order.
    ASSERT_TRUE(headerCommand(owner, 21));
    ASSERT_TRUE(awaitText("layer table rows", "3"));
    ASSERT_TRUE(awaitTexts(owner, {"Ann", "Roberta", "Cy"}));

    // A column inserted before the parcels' use through its dialog.
    ASSERT_TRUE(scrollAcrossTo(use));
    ASSERT_TRUE(headerCommand(use, 2));
    // The name box starts with "?", which no column may be called: it is rubbed out first.
    ASSERT_TRUE(clickKey("dialog column name"));
    ASSERT_TRUE(awaitText("dialog ok enabled", "0"));
    ASSERT_TRUE(x11::xdotool({"key", "End", "BackSpace"}));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "note"}));
    ASSERT_TRUE(awaitText("dialog ok enabled", "1"));
    ASSERT_TRUE(clickKey("dialog ok"));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& [key, text] : readTexts(layoutFile))
                if (key.starts_with("layer column ") && text == "note")
                    return true;
            return false;
        },
        x11::kWaitLimit))
        << "the column was not added\n"
        << plat::readWholeFile(layoutFile).value_or("");

    EXPECT_EQ(column("use"), use + 1);

    // The first parcel's use edited.
    ASSERT_TRUE(scrollAcrossTo(use + 1));
    ASSERT_TRUE(editCell(0, use + 1, "farm", "orchard"));
    (void)keepShot("quorvane_datatable_edited");

    // Closing the editor writes both files.
    closeEditor();
    ASSERT_FALSE(HasFatalFailure());
    (void)x11::screenshot(xvfb->display(), "quorvane_datatable_closed.png");
    const std::string read = home->path() + "dbfread.txt";
    std::string rows;
    EXPECT_TRUE(waitFor(
        [&] {
            // Debian's python3, which has dbfread, whatever the PATH says.
            const int status = runProgram({"/usr/bin/python3", "-c", kReadScript, owners}, read);
            rows = slurp(read);
            return status == 0 && rows == "K3=Cy\nK1=Ann\nK2=Roberta\n";
        },
        x11::kWaitLimit))
        << rows;
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, drawing));
    ASSERT_EQ(back.getcount(), 3);
    ASSERT_EQ(back.columns().count(), 2) << "the inserted column is kept";
    EXPECT_EQ(back.columns().getitem(0)->name, "note");
    EXPECT_EQ(back.columns().getitem(1)->name, "use");
    const char* const uses[] = {"orchard", "wood", "farm"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.getItem(i)->getcol(1), uses[i]) << i;
        EXPECT_EQ(back.getItem(i)->fid, "K" + std::to_string(i + 1));
    }

    // The program ends with the project saved when it asks.
    ASSERT_TRUE(clickKey("close"));
    const std::optional<int> status = awaitClosed(*program, layoutFile, {"exit projBut"});
    ASSERT_TRUE(status.has_value()) << stderrText();
    EXPECT_EQ(*status, 0) << stderrText();
}

} // namespace
} // namespace qv::test::x11_datatable_test
