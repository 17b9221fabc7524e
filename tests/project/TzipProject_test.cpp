#include "ProjectFixture.h"

#include "foundation/Tos.h"
#include "page/Tfurniture.h"
#include "project/Tlayer.h"

namespace qv::test {
namespace {

using ZipProject = ProjectFixture;

TEST_F(ZipProject, PacksTheProjectWithEveryFileItUses) {
    drawing("src/roads.dra", {{0, 0}, {10, 10}});
    drawing("src/sub/rivers.dra", {{5, 5}});
    home->writeFile("src/run.script", "1\r\n");
    home->writeFile("src/view.geo", "[Project]\r\n");
    writeText("src/other.geo", "[Project]\n\n");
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
    p.live->fg->add(6, square(0, 0, 4))->updateBounds();
    p.live->fg->setChanged(true);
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
    EXPECT_FALSE(exists(path("out/Packed.geo")));
    reports.clear();
    zip.showMessage();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0], "Note that a zipped project will not include:\n"
                          "  - other projects linked to by project shortcut buttons\n"
                          "  - layer click options other than default attributes");
    for (const auto& e : std::filesystem::directory_iterator(os->getTempDir()))
        EXPECT_NE(e.path().filename().string().rfind("zip", 0), 0U) << e.path();

    const std::string log = path("zip.log");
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
    for (const char* name :
         {"Packed.geo", "Packed.livelayer", "Packed files/Map-layer 1/roads.dra",
          "Packed files/Map-layer 2/rivers.dra", "Packed files/shortcut 0/run.script",
          "Packed files/shortcut 1/view.geo", "Packed files/furniture-1/other.geo",
          "Packed files/furniture-2/other.geo"})
        EXPECT_NE(listing.find(std::string(name) + "\n"), std::string::npos) << name << listing;
    EXPECT_EQ(listing.find("shortcut 2"), std::string::npos);
    EXPECT_EQ(listing.find("../"), std::string::npos);

    // Unpacked elsewhere, the project finds its files through "<root>".
    const std::string moved = path("elsewhere/Packed.geo");
    EXPECT_EQ(configparserReads(moved), "");
    const std::string text = slurp(moved);
    EXPECT_NE(text.find("directory=<root>Packed files/Map-layer 2/"), std::string::npos);
    EXPECT_NE(text.find("run=script,<root>Packed files/shortcut 0/run.script"), std::string::npos);
    EXPECT_NE(text.find("next=open," + path("src/other.geo")), std::string::npos);
    std::filesystem::remove_all(path("src"));
    Tproject& q = make();
    q.Open(moved);
    ASSERT_EQ(q.layers->getcount(), 2);
    EXPECT_EQ(q.layers->getLayer(0)->getcount(), 1);
    EXPECT_EQ(q.layers->getLayer(1)->getcount(), 1);
    EXPECT_EQ(q.live->fg->getcount(), 1);
    EXPECT_EQ(q.shortcuts[0], "run=script," + path("elsewhere/Packed files/shortcut 0/run.script"));
}

} // namespace
} // namespace qv::test
