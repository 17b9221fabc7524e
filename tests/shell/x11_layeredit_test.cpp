// The built program under Xvfb, driven as a user drives it: the layer properties editor opened
// from a drawing layer's row, its Styles, Labels and Attributes pages walked, an attribute edited
// in the table with the keyboard, the editor closed with its cross and the program closed with
// the project saved; the drawing file read back from disk holds the new value. A drawing that
// another program replaced before the program writes it back is left as that program wrote it,
// and the edits go to a file beside it.
#include "LayerEditorX11.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_layeredit_test {
namespace {

// The owners of the three paths, by object.
const char* const kOwners[] = {"Ann", "Bob", "Cy"};

class LayerEditX11 : public LayerEditorX11 {
protected:
    // A drawing of three paths with an owner column, the one layer of a project that the
    // program opens; returns once the paths are seen drawn.
    void startOnPaths() {
        xvfb = &x11::sharedServer();
        ASSERT_TRUE(xvfb->running());
        dir = home->path() + "maps/";
        std::filesystem::create_directories(dir);
        drawing = dir + "paths.dra";
        {
            TgobArray paths;
            ASSERT_EQ(paths.addColumn("owner", "", 1), 0);
            for (int i = 0; i < 3; ++i) {
                Tgob* g =
                    paths.add(2, Txyvalues{{8000, 11500 + i * 500.0}, {12000, 11500 + i * 500.0}});
                g->fcaption = std::string("path ") + std::to_string(i + 1);
                g->setcol(0, kOwners[i]);
                g->updateBounds();
            }
            ASSERT_TRUE(r_Dra::SaveDraFile(paths, drawing));
            Tproject p(nullptr, nullptr);
            p.layers->add(drawing);
            ASSERT_TRUE(saveInView(p, dir + "p.geo"));
        }
        // Ready once the middle path is seen drawn.
        startOn(dir + "p.geo", [](const Tlayout& l, const plat::gfx::Bitmap& shot) {
            for (double x = 9000; x <= 11000; x += 500) {
                const TPoint p = l.screen(x, 12000);
                for (int32_t dy = -1; dy <= 1; ++dy)
                    if (p.x >= 0 && p.x < shot.width() && p.y + dy >= 0 &&
                        p.y + dy < shot.height() && !isWhite(shot.pixel(p.x, p.y + dy)))
                        return true;
            }
            return false;
        });
    }
};

// Pixels of the box that are neither white nor black.
int coloured(const plat::gfx::Bitmap& shot, const TRect& box) {
    int n = 0;
    for (int32_t y = std::max(box.top, 0); y < box.bottom && y < shot.height(); ++y)
        for (int32_t x = std::max(box.left, 0); x < box.right && x < shot.width(); ++x) {
            const int32_t c = shot.pixel(x, y) & 0xFFFFFF;
            n += c != 0xFFFFFF && c != 0 ? 1 : 0;
        }
    return n;
}

// Pixels of the box that are not white.
int inked(const plat::gfx::Bitmap& shot, const TRect& box) {
    int n = 0;
    for (int32_t y = std::max(box.top, 0); y < box.bottom && y < shot.height(); ++y)
        for (int32_t x = std::max(box.left, 0); x < box.right && x < shot.width(); ++x)
            n += isWhite(shot.pixel(x, y)) ? 0 : 1;
    return n;
}

TEST_F(LayerEditX11, AnAttributeEditedInTheTableIsWrittenToTheDrawingFile) {
    startOnPaths();
    ASSERT_FALSE(HasFatalFailure());
    openEditor();
    ASSERT_FALSE(HasFatalFailure());

    // The tabs a drawing of one file may use, in strip order; the others are left off the strip
    // or disabled.
    {
        const auto texts = readTexts(layoutFile);
        const Tlayout l = Tlayout::read(layoutFile);
        auto offered = [&](int32_t id) {
            const auto it = texts.find("layer tab " + std::to_string(id) + " enabled");
            return it != texts.end() && it->second == "1" &&
                   l.boxes.count("layer tab " + std::to_string(id)) > 0;
        };
        int32_t left = -1;
        for (const int32_t id : {2, 4, 1, 7, 5, 6, 3}) {
            ASSERT_TRUE(offered(id)) << "tab " << id << "\n"
                                     << plat::readWholeFile(layoutFile).value_or("");
            const int32_t at = l.boxes.at("layer tab " + std::to_string(id)).left;
            EXPECT_GT(at, left) << "tab " << id;
            left = at;
        }
        for (const int32_t id : {11, 12, 8, 9, 10})
            EXPECT_FALSE(offered(id)) << "tab " << id;
    }

    // Styles: the objects keep their own style numbers until told otherwise.
    ASSERT_TRUE(await("layer page 2"));
    ASSERT_TRUE(awaitText("layer style own checked", "1"));
    EXPECT_TRUE(awaitText("layer style one checked", "0"));
    const plat::gfx::Bitmap stylesShot = keepShot("quorvane_layeredit_styles");
    const TRect stylesEditor = *await("layer editor");
    EXPECT_GT(coloured(stylesShot, *await("layer page 2")), 0) << "the styles page is blank";

    // Labels: the values a label may show, the owner column among them; none chosen yet.
    ASSERT_TRUE(chooseTab(4));
    ASSERT_TRUE(await("layer label option 0"));
    {
        const auto texts = readTexts(layoutFile);
        bool owner = false;
        for (const auto& [key, text] : texts)
            owner = owner || (key.rfind("layer label option ", 0) == 0 &&
                              text.find("owner") != std::string::npos);
        EXPECT_TRUE(owner) << plat::readWholeFile(layoutFile).value_or("");
        EXPECT_EQ(texts.count("layer label chosen 0 text"), 0U);
    }
    (void)keepShot("quorvane_layeredit_labels");

    // Attributes: the editor widens over the map; the table shows the file's objects.
    ASSERT_TRUE(chooseTab(7));
    ASSERT_TRUE(await("layer cell 2,0"));
    const TRect wide = *await("layer editor");
    EXPECT_GT(wide.width(), stylesEditor.width());
    int32_t ownerCol = -1;
    {
        auto texts = readTexts(layoutFile);
        for (int32_t col = 0; col < 20; ++col)
            if (auto it = texts.find("layer column " + std::to_string(col) + " text");
                it != texts.end() && it->second == "owner")
                ownerCol = col;
        ASSERT_GE(ownerCol, 0) << plat::readWholeFile(layoutFile).value_or("");
        // The objects' properties come first: the attributes lie to their right.
        ASSERT_TRUE(scrollAcrossTo(ownerCol));
        texts = readTexts(layoutFile);
        const std::string header = texts["layer table header"];
        EXPECT_NE(header.find("paths.dra"), std::string::npos) << header;
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(
                texts["layer cell " + std::to_string(r) + "," + std::to_string(ownerCol) + " text"],
                kOwners[r]);
        // Looking changes nothing.
        EXPECT_EQ(texts["layer refresh enabled"], "0");
        EXPECT_EQ(texts["status"].find("not saved"), std::string::npos) << texts["status"];
    }
    const std::string bobCell = "layer cell 1," + std::to_string(ownerCol);
    (void)keepShot("quorvane_layeredit_attributes");

    // Bob's owner cell: a click opens a box over it that takes the keys at once, its text
    // selected, so that what the user types replaces it.
    ASSERT_TRUE(clickKey(bobCell));
    ASSERT_TRUE(await("layer cell edit"));
    ASSERT_TRUE(awaitText("layer cell edit text", "Bob"));
    EXPECT_TRUE(awaitText("layer cell edit focused", "1"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "Beatrice"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(awaitText(bobCell + " text", "Beatrice"));
    EXPECT_TRUE(awaitText("layer refresh enabled", "1"));
    (void)keepShot("quorvane_layeredit_edited");

    // The cross at the top right closes the editor.
    closeEditor();
    // The caption says the project is not saved.
    EXPECT_TRUE(waitFor(
        [&] { return Tlayout::read(layoutFile).status.find("not saved") != std::string::npos; },
        x11::kWaitLimit))
        << Tlayout::read(layoutFile).status;
    (void)x11::screenshot(xvfb->display(), "quorvane_layeredit_closed.png");

    // The project is marked changed: closing asks; saving the project ends the program, and the
    // drawing is written back as its layer is let go.
    const Tlayout layout = Tlayout::read(layoutFile);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    ASSERT_TRUE(await("exit projBut")) << "closing did not ask about the changed project";
    ASSERT_TRUE(clickKey("exit projBut"));
    const std::optional<int> status = program->awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after saving";
    EXPECT_EQ(*status, 0) << stderrText();

    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, drawing));
    ASSERT_EQ(back.getcount(), 3);
    const char* const expected[] = {"Ann", "Beatrice", "Cy"};
    for (int32_t i = 0; i < 3; ++i) {
        Tgob* g = back.getItem(i);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getcol(0), expected[i]) << i;
        EXPECT_EQ(g->fcaption, "path " + std::to_string(i + 1));
    }
}

// The owner column chosen as the label on the Labels page: the map shows the owners once the
// editor closes, and the saved project keeps the choice.
TEST_F(LayerEditX11, ALabelChosenOnTheLabelsPageIsDrawnAndSaved) {
    startOnPaths();
    ASSERT_FALSE(HasFatalFailure());
    const TRect view = Tlayout::read(layoutFile).boxes.at("view");
    // Between the paths and below the editor's place: where labels may show.
    const int before = inked(x11::screenshot(xvfb->display()), view);
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(chooseTab(4));
    ASSERT_TRUE(await("layer label option 0"));

    // The owner row, brought into view with the list's scroll bar as needed, then clicked.
    std::string ownerRow;
    for (const auto& [key, text] : readTexts(layoutFile))
        if (key.rfind("layer label option ", 0) == 0 && text.find("owner") != std::string::npos)
            ownerRow = key.substr(0, key.size() - std::string(" text").size());
    ASSERT_FALSE(ownerRow.empty()) << plat::readWholeFile(layoutFile).value_or("");
    const std::optional<TRect> list = await("layer label options");
    ASSERT_TRUE(list);
    for (int turn = 0; turn < 20 && !Tlayout::read(layoutFile).boxes.count(ownerRow); ++turn) {
        ASSERT_TRUE(clickAt({list->right - 8, list->bottom - 8}));
        std::this_thread::sleep_for(300ms);
    }
    const std::string ownerText = readTexts(layoutFile)[ownerRow + " text"];
    ASSERT_TRUE(clickKey(ownerRow));
    ASSERT_TRUE(awaitText("layer label chosen 0 text", ownerText));
    EXPECT_TRUE(awaitText("layer refresh enabled", "1"));
    (void)keepShot("quorvane_layeredit_label_chosen");

    // Closing the editor redraws the map with the labels.
    closeEditor();
    int after = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            after = inked(x11::screenshot(xvfb->display()), view);
            return after > before + 60;
        },
        x11::kWaitLimit))
        << "no labels seen: " << before << " inked pixels before, " << after << " after";
    (void)x11::screenshot(xvfb->display(), "quorvane_layeredit_labelled.png");

    // F1 saves the project with the label choice, as python reads it.
    const auto geoTime = std::filesystem::last_write_time(dir + "p.geo");
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    ASSERT_TRUE(waitFor([&] { return std::filesystem::last_write_time(dir + "p.geo") != geoTime; },
                        x11::kWaitLimit))
        << "F1 did not save the project";
    const std::string out = home->path() + "label.txt";
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import configparser,sys\n"
                          "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                          "c.optionxform=str\n"
                          "c.read(sys.argv[1],encoding='cp1252')\n"
                          "print(c['Map-layer 1'].get('label option',''))\n",
                          dir + "p.geo"},
                         out),
              0)
        << slurp(out);
    EXPECT_EQ(slurp(out), "data:owner\n");
    // The done badge holds the program after the save.
    ASSERT_TRUE(programCaughtUp(runHome->run));
    ASSERT_TRUE(clickKey("close"));
    const std::optional<int> status = program->awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << stderrText();
}

// The drawing is edited in the layer's table, then another program replaces the file before the
// program writes it back on its way out: the program says so in a report, leaves the other
// program's file as it is and keeps the edits in a file beside it.
TEST_F(LayerEditX11, ADrawingReplacedFromOutsideIsNotWrittenOverAndTheEditsGoBeside) {
    startOnPaths();
    ASSERT_FALSE(HasFatalFailure());
    openEditor();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(chooseTab(7));
    ASSERT_TRUE(await("layer cell 2,0"));
    int32_t ownerCol = -1;
    for (int32_t col = 0; col < 20 && ownerCol < 0; ++col)
        if (readTexts(layoutFile)["layer column " + std::to_string(col) + " text"] == "owner")
            ownerCol = col;
    ASSERT_GE(ownerCol, 0) << plat::readWholeFile(layoutFile).value_or("");
    ASSERT_TRUE(scrollAcrossTo(ownerCol));
    const std::string cyCell = "layer cell 2," + std::to_string(ownerCol);
    ASSERT_TRUE(clickKey(cyCell));
    ASSERT_TRUE(awaitText("layer cell edit text", "Cy"));
    EXPECT_TRUE(awaitText("layer cell edit focused", "1"));
    ASSERT_TRUE(x11::xdotool({"type", "--delay", "30", "Cyril"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    ASSERT_TRUE(awaitText(cyCell + " text", "Cyril"));
    // While the edit waits in the open editor, another program puts a drawing of its own in the
    // file's place.
    {
        TgobArray theirs;
        ASSERT_EQ(theirs.addColumn("owner", "", 1), 0);
        Tgob* g = theirs.add(2, Txyvalues{{0, 0}, {100, 100}});
        g->fcaption = "theirs";
        g->setcol(0, "Dee");
        g->updateBounds();
        ASSERT_TRUE(r_Dra::SaveDraFile(theirs, drawing));
    }
    const std::string theirBytes = plat::readWholeFile(drawing).value_or("");

    // Closing the editor writes the edits back: the file is not written over, the edits go beside
    // it and the report says so.
    closeEditor();
    const std::optional<TPoint> report =
        awaitColour(xvfb->display(), plat::gfx::RGB(0, 0, 128), 100, x11::kWaitLimit);
    ASSERT_TRUE(report) << "no report was seen\n" << stderrText();
    (void)x11::screenshot(xvfb->display(), "quorvane_layeredit_replaced.png");
    ASSERT_TRUE(clickAt(*report, 3));
    // The editor's write-back then says that the attributes did not reach the file (the report's
    // own box may still be listed while a loaded machine takes the click).
    ASSERT_TRUE(waitFor(
        [&] {
            return readTexts(layoutFile)["message text"].find("attributes could not be written") !=
                   std::string::npos;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("") << stderrText();
    ASSERT_TRUE(clickKey("message ok"));
    // The close goes to a program that shows no message: a click on the main window while a
    // message holds the program would be lost. A message still showing once the program has
    // settled is answered (again, if the click was lost).
    Tlayout settled;
    ASSERT_TRUE(waitFor(
        [&] {
            if (!awaitSettled(runHome->run, layoutFile, settled))
                return false;
            if (!settled.boxes.count("message ok"))
                return true;
            (void)clickAt(settled.centreOf("message ok"));
            return false;
        },
        x11::kWaitLimit))
        << plat::readWholeFile(layoutFile).value_or("");

    // Closing the program then loses nothing either: whatever it still says is acknowledged,
    // and the project is saved when the exit dialog asks.
    ASSERT_TRUE(clickKey("close"));
    const std::optional<int> status =
        awaitClosed(*program, layoutFile, {"message ok", "exit projBut"});
    ASSERT_TRUE(status.has_value()) << "the program did not end\n" << stderrText();
    EXPECT_EQ(*status, 0) << stderrText();

    // Nothing is lost: their file as they wrote it, the edits beside it.
    EXPECT_EQ(plat::readWholeFile(drawing).value_or(""), theirBytes);
    TgobArray kept;
    ASSERT_TRUE(r_Dra::ReadDra(kept, dir + "paths (edits).dra"));
    ASSERT_EQ(kept.getcount(), 3);
    const char* const expected[] = {"Ann", "Bob", "Cyril"};
    for (int32_t i = 0; i < 3; ++i) {
        Tgob* g = kept.getItem(i);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getcol(0), expected[i]) << i;
        EXPECT_EQ(g->fcaption, "path " + std::to_string(i + 1));
    }
}

} // namespace
} // namespace qv::test::x11_layeredit_test
