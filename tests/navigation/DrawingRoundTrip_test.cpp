// A drawing that holds every record and field the format has, loaded and saved through every
// road the program has for drawings: the file compares record for record with the original,
// read by a reader written apart from the program (tests/data/objects/dra_dump.py), except for
// what the user changed.
#include "navigation/TmacroHub.h"

#include "navigation/Tmacro.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "platform/sys/TStringList.h"
#include "project/ProjectFixture.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

namespace qv::DrawingRoundTrip_test {
namespace {

namespace fs = std::filesystem;

class DrawingRoundTrip : public test::ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        project = &make();
        makeView(400, 1000, 2000, 1);
        hub.view = &view;
        // The custom symbol the first object's style uses: the writer carries its definition.
        auto own = TcustomSymbols::createEmpty();
        own->list.add("1000007=Star;circle,0.00,0.00,5.00,1:1,2.50");
        own->names.add("1000007");
        r_Dra::setCustomSymbols(std::move(own));
        original = path("original.dra");
        writeOriginal(original);
    }
    void TearDown() override {
        project = nullptr;
        undo.reset();
        r_Dra::setCustomSymbols(nullptr);
        ProjectFixture::TearDown();
    }

    // Every record and field: objects of every kind the file holds, attribute values of two
    // columns, style pairs using a custom symbol, a symbol definition of an object's own, notes
    // (one of two lines), categories, parent uids, justifications with and without their
    // flags, altitudes, data ids with gaps under a higher "highest id", attachments to two
    // objects and to the drawing, a projection, decimal places, a version and a settings
    // section of the user's own.
    void writeOriginal(const std::string& file) {
        TgobArray g;
        g.addColumn("Name", "", 1);
        g.addColumn("Height", "", 1, 6);
        Tgob* p = g.addPoint(1000.25, 2000.5);
        p->fcaption = "Ffynnon";
        p->fid = "P-1";
        p->setRawValue(0, "Well, old");
        p->setRawValue(1, "12.5");
        p->microstyle = {{8113, 1000007}, {20013, 5}};
        p->labelx = 3.5;
        p->labely = -2.25;
        p->labelJustify = 2;
        p->labelFactor = 1.5;
        p->labelRotation = 12.5;
        p->notes = "Spring water\r\nsecond line";
        p->category = "water";
        p->z = 101.5;
        p->setHjustify(2);
        p->setVjustify(8);
        p->tipType = 3;
        p->attachments = std::make_unique<plat::TStringList>();
        p->attachments->addObject(home->writeFile("photo.jpg", std::string("JPEG\0bytes", 10)),
                                  new TfileImage("holiday photo.jpg", 10));

        Tgob* l = g.add(obLine, Txyvalues{{990, 1990}, {1010.5, 2003.25}, {1020, 2007}});
        l->fcaption = "Llwybr";
        l->styleNumber = 10012;
        l->tipx = 30;
        l->symbolMultiply = 2;
        l->parentuid = 10;
        l->symbolElements = std::make_shared<TsymbolElements>();
        l->symbolElements->setdef("1000099=Own;circle,0.00,0.00,5.00,1:1,2.50");
        l->setRawValue(0, "Path");

        Tgob* poly =
            g.add(obPolygon,
                  TpolyXyValues{{{980, 1980}, {980, 2020}, {1020, 2020}, {1020, 1980}, {980, 1980}},
                                {{990, 1990}, {1000, 2000}, {1010, 1990}, {990, 1990}}});
        poly->category = "wood";
        poly->z = 12.25;
        poly->setVjustify(6);
        poly->setRawValue(1, "7.0");

        Tgob* ml = g.add(obMultiline,
                         TpolyXyValues{{{1000, 2000}, {1001, 2001}}, {{1005, 2005}, {1006, 2006}}});
        ml->tipType = 2;
        ml->symbolMultiply = 250;
        ml->parentuid = 14;

        Tgob* t = g.add(obText, Txyvalues{{1050, 2060}});
        t->fcaption = "Caer Drewyn";
        t->fid = "T-9";
        t->styleNumber = 30300;
        t->textheight = 13;
        t->textrotation = 45.5;
        t->labelJustify = 1;
        t->setHjustify(32);
        t->notes = "a text's note";
        t->attachments = std::make_unique<plat::TStringList>();
        t->attachments->addObject(home->writeFile("plan.pdf", "%PDF-1.4 plan"),
                                  new TfileImage("plan.pdf", 13));
        t->attachments->addObject(home->writeFile("notes.txt", "field notes"),
                                  new TfileImage("field notes.txt", 11));

        // Identities as a drawing edited for a while has them: uids and data ids with gaps.
        const uint32_t uids[] = {10, 11, 14, 15, 16};
        const uint32_t dataids[] = {3, 7, 12, 20, 0};
        for (int32_t k = 0; k < g.getcount(); ++k) {
            g.getItem(k)->uid = uids[k];
            g.getItem(k)->dataid = dataids[k];
            g.getItem(k)->updateBounds();
        }
        g.highestDataId = 25;
        g.version = 4.25;
        g.HaDecPlaces = 3;
        g.projectionDef = "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000";
        g.getIni().writestring("survey", "surveyor", "A. N. Other");
        g.getIni().writestring("survey", "date", "2024-05-01");
        g.fileList->addObject(home->writeFile("legend.txt", "key: roads"),
                              new TfileImage("legend.txt", 10));
        g.updateBounds();
        TwriteDra writer;
        ASSERT_TRUE(writer.write(g, file));
    }

    // The independent reader's lines for a file.
    std::vector<std::string> dump(const std::string& file) {
        const char* data = std::getenv("QV_TEST_DATA");
        const std::string script = std::string(data ? data : "tests/data") + "/objects/dra_dump.py";
        const std::string log = path("dump.log");
        fs::remove(log);
        EXPECT_EQ(test::runProgram({"/usr/bin/python3", script, file}, log), 0) << file;
        std::vector<std::string> lines;
        std::istringstream in(test::slurp(log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string copyOf(const std::string& name) {
        const std::string to = path(name);
        fs::copy_file(original, to, fs::copy_options::overwrite_existing);
        return to;
    }

    // The user's edit on the way: the altitude of the polygon (the object with data id 12).
    static void edit(TgobArray& g) {
        for (int32_t k = 0; k < g.getcount(); ++k)
            if (Tgob* o = g.getItem(k); o && o->dataid == 12)
                o->z = 250.5;
        g.setChanged(true);
    }

    bool run(const std::vector<std::string>& lines) {
        bool valid = false;
        parser.doMacro(lines, valid);
        return hub.doMacro(*parser.mr);
    }

    std::string original;
    Tmacro parser;
    TmacroHub hub;
    std::unique_ptr<TbackUpLive> undo;
};

TEST_F(DrawingRoundTrip, EveryRoadKeepsEveryRecordButTheUsersChange) {
    const std::vector<std::string> before = dump(original);
    // The fixture holds what it claims: the reader sees every kind of record and field.
    const auto has = [&before](const std::string& part) {
        return std::any_of(before.begin(), before.end(), [&part](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    for (const char* part : {"code=66 ",
                             "code=67 ",
                             "code=65 ",
                             "code=68 ",
                             "code=69 ",
                             "kind=point",
                             "kind=line",
                             "kind=polygon",
                             "kind=multiline",
                             "kind=text",
                             "tag58 pairs=8113,1000007",
                             "tag59 symbol=",
                             "tag62 notes=\"Spring water\\r\\nsecond line\"",
                             "tag63 category=",
                             "tag15 parentuid=10",
                             "tag16 justifyFlags=3",
                             "tag10 dataid=20",
                             "tag11 uid=16",
                             "[survey]",
                             "\"surveyor=A. N. Other\"",
                             "\"highest id=25\"",
                             "\"version=4.250000\"",
                             "\"hectare dec places=3\"",
                             "\"projection=+proj=tmerc",
                             "1000007=Star",
                             "\"holiday photo.jpg\"",
                             "\"field notes.txt\"",
                             "\"legend.txt\"",
                             "points to r"})
        EXPECT_TRUE(has(part)) << part;
    for (const std::string& line : before)
        ASSERT_EQ(line.rfind("error", 0), std::string::npos) << line;

    struct Road {
        const char* name;
        std::function<std::string()> run; // gives the file written
        bool edited;                      // the user's edit (the polygon's altitude) was made
    };
    const std::vector<Road> roads = {
        {.name = "read whole and SaveDraFile",
         .run =
             [&] {
                 TgobArray g;
                 EXPECT_TRUE(r_Dra::ReadDra(g, original));
                 EXPECT_TRUE(r_Dra::SaveDraFile(g, path("saved.dra")));
                 return path("saved.dra");
             },
         .edited = false},
        {.name = "layer write-back",
         .run =
             [&] {
                 const std::string file = copyOf("layer.dra");
                 const int32_t i = project->layers->add(file);
                 EXPECT_GE(i, 0);
                 TlayerFile& f = *project->layers->getLayer(i)->a.front();
                 edit(*f.fg);
                 f.changed = true;
                 EXPECT_TRUE(f.updatefile()) << f.lasterror;
                 return file;
             },
         .edited = true},
        {.name = "live layer: load file, save live layer",
         .run =
             [&] {
                 const std::string file = copyOf("into live.dra");
                 EXPECT_TRUE(run({"command=load live layer", "filename=" + file}));
                 edit(*project->live->fg);
                 EXPECT_TRUE(run({"command=save live layer", "filename=" + path("live out.dra")}));
                 return path("live out.dra");
             },
         .edited = true},
        {.name = "project: the live layer opened and saved with it",
         .run =
             [&] {
                 const std::string geo = path("p.geo");
                 EXPECT_TRUE(project->saveAs(geo));
                 fs::copy_file(original, path("p.livelayer"), fs::copy_options::overwrite_existing);
                 EXPECT_TRUE(project->Open(geo));
                 EXPECT_EQ(project->live->fg->getcount(), 5);
                 edit(*project->live->fg);
                 EXPECT_TRUE(project->saveAs(path("q.geo")));
                 return path("q.livelayer");
             },
         .edited = true},
        {.name = "live layer through undo and redo",
         .run =
             [&] {
                 undo = std::make_unique<TbackUpLive>(path("undo.db"));
                 undo->fg = project->live->fg;
                 project->bul = undo.get();
                 project->live->fg->clear();
                 undo->clear();
                 const std::string file = copyOf("undone.dra");
                 EXPECT_TRUE(run({"command=load live layer", "filename=" + file}));
                 edit(*project->live->fg);
                 undo->save("edit");
                 EXPECT_TRUE(undo->undo());
                 EXPECT_TRUE(undo->undo());
                 EXPECT_EQ(project->live->fg->getcount(), 0) << "back to the empty layer";
                 EXPECT_TRUE(undo->redo());
                 EXPECT_TRUE(undo->redo());
                 EXPECT_TRUE(run({"command=save live layer", "filename=" + path("redone.dra")}));
                 project->bul = nullptr;
                 return path("redone.dra");
             },
         .edited = true},
        {.name = "lazy reader SaveTo",
         .run =
             [&] {
                 TreadDra2 reader;
                 EXPECT_TRUE(reader.Open(copyOf("lazy.dra")));
                 edit(*reader.g);
                 EXPECT_TRUE(reader.SaveTo(path("lazy out.dra")));
                 return path("lazy out.dra");
             },
         .edited = true},
        {.name = "lazy reader writing back its own file when freed",
         .run =
             [&] {
                 const std::string file = copyOf("lazy own.dra");
                 {
                     TreadDra2 reader;
                     EXPECT_TRUE(reader.Open(file));
                     // Only one object read: the rest are read for the write-back.
                     Tgob* gob = reader.getOb(2);
                     EXPECT_NE(gob, nullptr);
                     gob->z = 250.5;
                     reader.g->setChanged(true);
                 }
                 return file;
             },
         .edited = true},
    };

    // The user's edit is the polygon's altitude, one line of its attribute record.
    const auto zLine = std::find_if(before.begin(), before.end(), [](const std::string& line) {
        return line.find(" tag33 z=12.25") != std::string::npos;
    });
    ASSERT_NE(zLine, before.end());
    std::string editedLine = *zLine;
    editedLine.replace(editedLine.find("z=12.25"), 7, "z=250.5");

    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        std::vector<std::string> expected = before;
        if (road.edited)
            expected[static_cast<std::size_t>(zLine - before.begin())] = editedLine;
        const std::vector<std::string> after = dump(road.run());
        // Line by line, so that a failure names the first field that differs.
        for (std::size_t k = 0; k < std::max(expected.size(), after.size()); ++k) {
            const std::string want = k < expected.size() ? expected[k] : "(none)";
            const std::string got = k < after.size() ? after[k] : "(none)";
            ASSERT_EQ(got, want) << "line " << k;
        }
    }
}

// New objects take data ids above every one the drawing holds, on every road in: the stored
// "highest id" counts, and so does a larger data id in the file when the count is behind.
TEST_F(DrawingRoundTrip, NewObjectsNeverTakeADataIdTheDrawingHolds) {
    // A file whose count is behind its objects (another program's, or an older save's).
    TgobArray behind;
    Tgob* a = behind.addPoint(1, 2);
    a->dataid = 40;
    behind.highestDataId = 5;
    ASSERT_TRUE(r_Dra::SaveDraFile(behind, path("behind.dra")));

    struct Case {
        const char* name;
        std::string file;
        uint32_t next; // the data id the next new point takes
    };
    for (const Case& c :
         {Case{.name = "count above the ids", .file = original, .next = 26},
          Case{.name = "count behind the ids", .file = path("behind.dra"), .next = 41}}) {
        SCOPED_TRACE(c.name);
        TgobArray whole;
        ASSERT_TRUE(r_Dra::ReadDra(whole, c.file));
        EXPECT_EQ(whole.addPoint(5, 5)->dataid, c.next) << "read whole";

        TreadDra2 lazy;
        ASSERT_TRUE(lazy.Open(c.file));
        EXPECT_EQ(lazy.g->addPoint(5, 5)->dataid, c.next) << "lazy, nothing read yet";

        // SaveTo writes the count the reader knows, never 0.
        TreadDra2 saver;
        ASSERT_TRUE(saver.Open(c.file));
        ASSERT_TRUE(saver.SaveTo(path("count.dra")));
        TreadDra2 again;
        ASSERT_TRUE(again.Open(path("count.dra")));
        EXPECT_EQ(again.g->getIni().readString("settings", "highest id", ""),
                  std::to_string(c.next - 1));
    }
}

} // namespace
} // namespace qv::DrawingRoundTrip_test
