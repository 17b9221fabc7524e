/*
 * Packs an open project with TzipProject, unpacks the archive elsewhere with Python's zipfile,
 * deletes the source folder and opens the unpacked project. Used files go into numbered folders
 * under "Packed files", and the packed project refers to them through "<root>", which stands for
 * the folder of the project file. Deleting the sources matters: the reopened project can then only
 * find what the archive brought along. The first test covers layers, shortcuts, page furniture and
 * live objects, the second folder layers and linked tables.
 */
#include "ProjectFixture.h"

#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/Tos.h"
#include "page/Tfurniture.h"
#include "project/Tlayer.h"
#include "raster/draw/TimageDir.h"

#include <array>

namespace qv::test {
namespace {

using ZipProject = ProjectFixture;

TEST_F(ZipProject, PacksTheProjectWithEveryFileItUses) {
    drawing("src/roads.dra", {{0, 0}, {10, 10}});
    drawing("src/sub/rivers.dra", {{5, 5}});
    home->writeFile("src/run.script", "1\r\n");
    home->writeFile("src/view.geo", "[Project]\r\n");
    writeText("src/other.geo", "[Project]\n\n");
    // The three shortcuts are of different kinds because packing treats them differently: script
    // and view targets are taken along, while an "open" target is another project and stays out.
    // The section "furniture-../x" would climb out of its folder if its name were used as an
    // archive path.
    const std::string geo = writeText(
        "src/p.geo",
        "[Project]\ntitle=Zip me\n\n[Map]\nlayers=2\n\n[Map-layer 1]\nname=roads\n"
        "directory=<root>\nfiles=1\nfile 1=roads.dra\nfile type=dra\n\n[Map-layer 2]\n"
        "name=rivers\ndirectory=<root>sub/\nfiles=1\nfile 1=rivers.dra\nfile type=dra\n\n"
        "[shortcuts]\nrun=script,<root>run.script\nlook=view,<root>view.geo\n"
        "next=open,<root>other.geo\n\n[page]\npaper width=210\n\n[furniture-1]\ntype=map\n"
        "filename=<root>other.geo\n\n[furniture-../x]\nfilename=<root>other.geo\n\n");
    Tproject& p = make();
    p.Open(geo);
    ASSERT_EQ(p.layers->getcount(), 2);
    // The page's sections are written again by the page, numbered afresh.
    ASSERT_EQ(p.furniture->sectionNames(),
              (std::vector<std::string>{"page", "furniture-1", "furniture-2"}));
    // An unsaved live object makes the packer write out something that exists only in memory; it
    // has to arrive as Packed.livelayer.
    p.live->fg->add(6, square(0, 0, 4))->updateBounds();
    p.live->fg->setChanged(true);
    // Saving the archive writes a project called Packed.geo, so both names are noted to show that
    // the open project keeps its own.
    const std::string fnameBefore = p.fname;
    const std::string originalBefore = p.originalFileName;

    TzipProject zip;
    zip.project = &p;
    const std::string archive = path("out/Packed.zip");
    std::filesystem::create_directories(path("out"));
    ASSERT_TRUE(zip.saveas(archive)) << (reports.empty() ? "" : reports.back());
    EXPECT_EQ(p.fname, fnameBefore);
    EXPECT_EQ(p.originalFileName, originalBefore);
    EXPECT_TRUE(p.live->fg->changed()) << "the open project still has unsaved live objects";
    // The packed project file exists only inside the archive and is not left beside it.
    EXPECT_FALSE(exists(path("out/Packed.geo")));
    reports.clear();
    zip.showMessage();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], "Note that a zipped project will not include:\n"
                          "  - other projects linked to by project shortcut buttons\n"
                          "  - layer click options other than default attributes");
    // rfind with position 0 tests for a prefix, so this fails if a working file or folder starting
    // with "zip" stays behind in the temp folder.
    for (const auto& e : std::filesystem::directory_iterator(os->getTempDir()))
        EXPECT_NE(e.path().filename().string().rfind("zip", 0), 0U) << e.path();

    const std::string log = path("zip.log");
    // A separate zip reader checks the archive. testzip returns None when the stored checksums
    // match; the sorted names go to the log, and the content is unpacked into "elsewhere" for the
    // second half of the test.
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1])\n"
                          "assert z.testzip() is None\n"
                          "print('\\n'.join(sorted(z.namelist())))\n"
                          "z.extractall(sys.argv[2])\n",
                          archive, path("elsewhere")},
                         log),
              0)
        << slurp(log);
    const std::string listing = slurp(log);
    // Layers and furniture are numbered from 1, shortcuts from 0. Both furniture items use
    // other.geo and each has a copy in its own folder, so equal file names do not collide. The
    // newline added to each name below pins its end, so a longer name cannot match.
    for (const char* name :
         {"Packed.geo", "Packed.livelayer", "Packed files/Map-layer 1/roads.dra",
          "Packed files/Map-layer 2/rivers.dra", "Packed files/shortcut 0/run.script",
          "Packed files/shortcut 1/view.geo", "Packed files/furniture-1/other.geo",
          "Packed files/furniture-2/other.geo"})
        EXPECT_NE(listing.find(std::string(name) + "\n"), std::string::npos) << name << listing;
    // The third shortcut is the "open" one, so it gets no folder; its entry is checked below to
    // hold the full path of the original instead.
    EXPECT_EQ(listing.find("shortcut 2"), std::string::npos);
    EXPECT_EQ(listing.find("../"), std::string::npos);

    // Unpacked elsewhere, the project finds its files through "<root>".
    const std::string moved = path("elsewhere/Packed.geo");
    EXPECT_EQ(configparserReads(moved), "");
    const std::string text = slurp(moved);
    EXPECT_NE(text.find("directory=<root>Packed files/Map-layer 2/"), std::string::npos);
    EXPECT_NE(text.find("run=script,<root>Packed files/shortcut 0/run.script"), std::string::npos);
    EXPECT_NE(text.find("next=open," + path("src/other.geo")), std::string::npos);
    // From here on a reference that still led to the source folder would find nothing.
    std::filesystem::remove_all(path("src"));
    Tproject& q = make();
    q.Open(moved);
    ASSERT_EQ(q.layers->getcount(), 2);
    EXPECT_EQ(q.layers->getLayer(0)->getcount(), 1);
    EXPECT_EQ(q.layers->getLayer(1)->getcount(), 1);
    EXPECT_EQ(q.live->fg->getcount(), 1);
    // On opening, "<root>" is replaced by the folder of the project file, so the shortcut now
    // leads into the unpacked folder.
    EXPECT_EQ(q.shortcuts[0], "run=script," + path("elsewhere/Packed files/shortcut 0/run.script"));
}

// A folder layer lists no files of its own: the archive takes the images it draws (those in its
// sub-folders at their places, each with its world file), and a layer's linked table goes with
// it (the live layer's too), so that the project unpacked elsewhere draws its images and finds
// its tables.
TEST_F(ZipProject, TakesTheImagesOfAFolderLayerAndTheLinkedTables) {
    // ImageMagick draws the plain red tiles, so a single pixel read back later is enough to tell
    // whether a tile was drawn.
    const std::string tile = "convert -size 50x50 -type TrueColor -depth 8 xc:red ";
    const std::string log = path("peers.log");
    ASSERT_EQ(runProgram({"sh", "-c",
                          "cd " + home->path() + " && mkdir -p src/photos/sub && " + tile +
                              "src/photos/p0.tif && " + tile + "src/photos/sub/p0.tif"},
                         log),
              0)
        << slurp(log);
    // Two tiles of the same name, 2 m a pixel: one at (0, 0)-(100, 100), one at 1000 east.
    writeText("src/photos/p0.tfw", "2\n0\n0\n-2\n1\n99\n");
    // The world file gives the centre of the top left pixel: 1001 - 1 = 1000 is the left edge and
    // 99 + 1 = 100 the top, and 50 pixels of 2 m reach 1100 and 0.
    writeText("src/photos/sub/p0.tfw", "2\n0\n0\n-2\n1001\n99\n");
    // Lies in the layer's folder without being one of its images, to show that the folder is not
    // packed wholesale.
    writeText("src/photos/notes.txt", "not an image\n");
    drawing("src/roads.dra", {{0, 0}, {10, 10}});
    writeText("src/table.csv", "name,pop\nroads,12\n");
    writeText("src/live.csv", "name,size\nfield,3\n");
    // The photo layer has a folder, a file type and "sub folders=yes" but no file list, so the
    // packer has to learn its files from the images the layer found.
    const std::string geo = writeText(
        "src/p.geo", "[Project]\ntitle=Zip me\n\n[Map]\nlayers=2\n\n[Map-layer 1]\nname=photos\n"
                     "directory=<root>photos/\nfile type=tif\nsub folders=yes\n\n[Map-layer 2]\n"
                     "name=roads\ndirectory=<root>\nfiles=1\nfile 1=roads.dra\nfile type=dra\n"
                     "external data=file=<root>table.csv\n\n[live]\n"
                     "external data=file=<root>live.csv\n\n");
    Tproject& p = make();
    p.Open(geo);
    ASSERT_EQ(p.layers->getcount(), 2);
    ASSERT_NE(p.layers->getLayer(0)->imageDir, nullptr);
    // Both tiles and both tables must be in place before packing; otherwise a later failure would
    // say nothing about the archive.
    ASSERT_EQ(p.layers->getLayer(0)->getcount(), 2);
    ASSERT_TRUE(p.layers->getLayer(1)->dataLink->hasTable());
    ASSERT_TRUE(p.live->dataLink->hasTable());

    TzipProject zip;
    zip.project = &p;
    const std::string archive = path("out/Packed.zip");
    std::filesystem::create_directories(path("out"));
    ASSERT_TRUE(zip.saveas(archive)) << (reports.empty() ? "" : reports.back());
    const std::string unzipLog = path("zip.log");
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1])\n"
                          "print('\\n'.join(sorted(z.namelist())))\n"
                          "z.extractall(sys.argv[2])\n",
                          archive, path("elsewhere")},
                         unzipLog),
              0)
        << slurp(unzipLog);
    const std::string listing = slurp(unzipLog);
    // The sub-folder is kept because both tiles are called p0.tif and would overwrite each other
    // side by side. A linked table goes into the folder of its layer, and that of the live layer
    // into "live layer".
    for (const char* name :
         {"Packed files/Map-layer 1/p0.tif", "Packed files/Map-layer 1/p0.tfw",
          "Packed files/Map-layer 1/sub/p0.tif", "Packed files/Map-layer 1/sub/p0.tfw",
          "Packed files/Map-layer 2/roads.dra", "Packed files/Map-layer 2/table.csv",
          "Packed files/live layer/live.csv"})
        EXPECT_NE(listing.find(std::string(name) + "\n"), std::string::npos) << name << listing;
    EXPECT_EQ(listing.find("notes.txt"), std::string::npos) << listing;

    const std::string moved = path("elsewhere/Packed.geo");
    EXPECT_NE(slurp(moved).find("external data=file=<root>Packed files/Map-layer 2/table.csv"),
              std::string::npos)
        << slurp(moved);
    std::filesystem::remove_all(path("src"));
    Tproject& q = make();
    q.Open(moved);
    ASSERT_EQ(q.layers->getcount(), 2);
    Tlayer& photos = *q.layers->getLayer(0);
    ASSERT_NE(photos.imageDir, nullptr);
    EXPECT_EQ(photos.getcount(), 2);
    // 50 and 1050 are the middles of the two tiles, (0 + 100) / 2 and (1000 + 1100) / 2. Red at
    // both shows that each tile came with its own world file; with a shared one, one of the places
    // would stay empty.
    for (const double east : {50.0, 1050.0}) {
        makeView(100, east, 50, 2);
        q.layers->Draw(view);
        // Comparing the three channels as one array prints the whole colour when the check fails.
        EXPECT_EQ((std::array<int, 3>{pixel(50, 50).r, pixel(50, 50).g, pixel(50, 50).b}),
                  (std::array<int, 3>{255, 0, 0}))
            << east;
    }
    Tlayer& roads = *q.layers->getLayer(1);
    ASSERT_TRUE(roads.dataLink->hasTable());
    EXPECT_EQ(roads.dataLink->data->filename, path("elsewhere/Packed files/Map-layer 2/table.csv"));
    // Row 0 is the first line below the header and column 1 the second field, so "roads,12" gives
    // "12".
    EXPECT_EQ(roads.dataLink->getValue(0, 1), "12");
    ASSERT_TRUE(q.live->dataLink->hasTable());
    // The full path proves that the table was read from the unpacked folder, not merely that some
    // table was linked.
    EXPECT_EQ(q.live->dataLink->data->filename, path("elsewhere/Packed files/live layer/live.csv"));
    EXPECT_EQ(q.live->dataLink->getValue(0, 1), "3");
}

} // namespace
} // namespace qv::test
