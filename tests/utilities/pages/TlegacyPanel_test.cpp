// The conversions of earlier versions' files: projects of versions 3, 4 and 5, style and symbol
// files, page templates and shortcut buttons, each read back by our own readers (and projects by
// python3's configparser), and hostile sources that write nothing.

#include "project/ProjectFixture.h"
#include "support/AsUser.h"

#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/gfx/Pen.h"
#include "styles/TmicroLibrary.h"
#include "support/Golden.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"
#include "utilities/pages/TlegacyPanel.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A version 4 project: a layer, two shortcut buttons (a project and a drawing beside it) and a
// page of a map box with a north point.
constexpr const char* kV4 = "[version 4 project]\npin=2000\ntitle=Old\npaper width=400\n"
                            "paper height=300\n\n[map 1]\ncentre x=10\ncentre y=20\nscale=3000\n"
                            "boxes=2\n\n[furniture 1]\ntype=map\nleft mm=10\ntop mm=10\n"
                            "width mm=200\nheight mm=150\n\n[furniture 2]\ntype=north\n"
                            "left mm=20\ntop mm=20\nwidth mm=20\nheight mm=20\n\n"
                            "[button panel]\nbutton 1=Next map|<root>next.geo\n"
                            "button 2=Roads|<root>roads.dra\n\n[metadata]\nread only=no\n\n";

// The panel is made without a parent window, and its callbacks lead back into the fixture:
// messages collect in `said`, finished conversions are counted in `done`. Nothing resets either
// between runs, so a test with several runs clears `said` itself and expects `done` to keep adding
// up.
class LegacyTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        panel = std::make_unique<TlegacyPanel>(nullptr);
        panel->onMessage = [this](const std::string& t) { said.push_back(t); };
        panel->onDone = [this] { ++done; };
    }
    void TearDown() override {
        // The panel holds callbacks that capture this fixture, so it is destroyed first, before
        // the base class takes down its own part.
        panel.reset();
        ProjectFixture::TearDown();
    }
    // Runs a menu entry with the source and target the user picks.
    void run(int32_t top, int32_t id, const std::string& source, const std::string& target) {
        // One callback answers both questions of a conversion: asked for a file to save it gives
        // the target, otherwise the source. Both strings are captured by copy, so the answers stay
        // valid for as long as the panel keeps the callback, even after `run` has returned.
        panel->onPickFile = [=](bool save, int32_t) { return save ? target : source; };
        // The menu choice is put straight into the two ids instead of going through a menu. Pairs
        // used below: 1/1 for a version 4 or 5 project, 1/2 for version 3, 2/1 for styles, 3/1 for
        // symbols, 3/2 for a version 3 symbol set, 4/1 for a page template, 6/1 and 6/2 for
        // shortcut buttons.
        panel->ftopid = top;
        panel->fid = id;
        panel->fsel = nullptr;
        panel->doClick(panel.get());
    }

    std::unique_ptr<TlegacyPanel> panel;
    std::vector<std::string> said;
    int done = 0;
};

TEST_F(LegacyTest, AVersion5ProjectIsCopiedByteForByte) {
    // The lone byte E9 is not valid UTF-8 and belongs to no key, and the lines end in CR LF. A
    // conversion that parsed this text and wrote it out again could hardly give back the same
    // bytes, so equality shows a plain copy.
    const std::string text = "[Project]\r\ntitle=Five\r\n\r\n[Map]\r\nlayers=0\r\n\xE9\r\n";
    const std::string source = home->writeFile("five.geo", text);
    // The target already exists with another title, so the copy has to replace its content and not
    // merely create a file.
    const std::string target = home->writeFile("out/five.geo", "[Project]\r\ntitle=old\r\n");
    run(1, 1, source, target);
    EXPECT_EQ(slurp(target), text);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(said.empty());
}

TEST_F(LegacyTest, AVersion4ProjectIsConvertedWithItsPageAndShortcuts) {
    (void)home->writeFile("v4/next.geo", "[Project]\r\n");
    (void)drawing("v4/roads.dra", {{0, 0}, {10, 10}});
    // The `<root>` in the button lines stands for the folder of the old project, here v4/, which
    // is why next.geo and roads.dra are laid down beside it.
    const std::string source = writeText("v4/old.geo", kV4);
    // The instance's working copies stay as they are.
    const std::string inst = r_project::instanceFolder();
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before `slurp` takes the copy that the conversion is later measured against.
    std::ofstream(inst + "current.geo") << "[Project]\r\ntitle=open one\r\n";
    std::ofstream(inst + "current.styles") << "[styles]\r\n";
    const std::string before = slurp(inst + "current.geo");
    // The target lies one folder below the source, so the paths of the buttons cannot simply be
    // carried over: they have to be worked out anew for the new place.
    fs::create_directories(path("v4/new"));
    const std::string target = path("v4/new/converted.geo");
    run(1, 1, source, target);
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    // An empty answer is the good one here; any other text appears in the failure output.
    EXPECT_EQ(configparserReads(target), "");
    EXPECT_EQ(slurp(inst + "current.geo"), before);
    EXPECT_TRUE(exists(inst + "current.styles"));

    const TQVini ini(target, true);
    // "open," paths get the target folder's tokens; "view," keeps its form.
    const std::string next = ini.readString("shortcuts", "Next map", "");
    const std::string roads = ini.readString("shortcuts", "Roads", "");
    // `rfind` with start position 0 can match at the very beginning or not at all, so a result of
    // 0 means "starts with open,". The token is then searched for without its closing bracket,
    // which leaves room for more characters inside it.
    EXPECT_EQ(next.rfind("open,", 0), 0U) << next;
    EXPECT_NE(next.find("<root"), std::string::npos) << next;
    EXPECT_EQ(roads.rfind("view,", 0), 0U) << roads;

    Tproject& p = make();
    ASSERT_TRUE(p.Open(target));
    EXPECT_EQ(p.projectVersion, 5);
    EXPECT_EQ(p.shortcuts.count(), 2);
    // Version 4 lists its page items flat, and nesting follows from their places: the map covers
    // 10 to 210 mm by 10 to 160 mm, and the north point at 20, 20 with a size of 20 x 20 lies
    // within it. So the root has one item, which in turn holds one.
    ASSERT_EQ(p.furniture->root->count(), 1);
    EXPECT_EQ(p.furniture->root->item(0)->count(), 1) << "the north point inside the map";
}

TEST_F(LegacyTest, AVersion3ProjectIsConverted) {
    const std::string source =
        writeText("v3/old.geo", "[Project]\ntype=map\ntool=SELECT\n\n[Map]\nmetres per pixel=2\n"
                                "pixels per mm=4\nboxes=0\n");
    const std::string target = path("v3/new.geo");
    run(1, 2, source, target);
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    Tproject& p = make();
    ASSERT_TRUE(p.Open(target));
    EXPECT_EQ(p.projectVersion, 5);
    // Version 3 gives no scale, so it is derived: 2 metres per pixel times 4 pixels per mm is 8
    // metres per mm of paper, which is 8000 mm per mm, or 1:8000.
    EXPECT_EQ(p.defaultscale, 8000);
}

TEST_F(LegacyTest, FilesThatAreNoProjectWriteNothingAndSayWhy) {
    const std::string target = home->writeFile("t/keep.geo", "[Project]\r\ntitle=keep\r\n");
    const std::string good = slurp(target);
    struct Row {
        const char* name;
        std::string text;
    };
    // The first text is built with its length of 10 because it ends in two zero bytes, at which a
    // plain C string would stop. The last one is the first five characters of the version 4
    // project, "[vers", a section heading that is never closed.
    const Row rows[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"empty", ""},
        {"settings of no project", "[styles]\r\n3.fill.type=Solid\r\n"},
        {"truncated", std::string(kV4).substr(0, 5)},
    };
    // Every row aims at the same existing target, so a single stray write would also show in the
    // rows after it. `done` is not reset, and its 0 therefore covers all runs up to that row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        said.clear();
        const std::string source = home->writeFile("t/source.geo", r.text);
        run(1, 1, source, target);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(said.size(), 1U);
        EXPECT_EQ(slurp(target), good);
    }
    // No picked file ends the click without a word.
    said.clear();
    run(1, 1, "", target);
    EXPECT_TRUE(said.empty());
}

TEST_F(LegacyTest, StylesAndSymbolsOfVersion4) {
    // One file holds both kinds of content: the keys under 3 and 10001 are styles, those under
    // 40001 describe a symbol with one circle. The same source therefore serves the style
    // conversion and the symbol conversion below.
    const std::string source = home->writeFile(
        "s/old.QVstyles", "[styles]\n3.fill.type=Solid\n3.fill.colour=0,255,0\n"
                          "10001.line.width=0.6\n40001.id=1000050\n40001.name=Star\n"
                          "40001.count=1\n40001.element.0.type=circle\n"
                          "40001.element.0.radius=40\n");
    run(2, 1, source, path("s/new.styles"));
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    // The source is read with the same library class as the result, so the expected count is
    // whatever our reader finds in the old file and needs no number written down here.
    TmicroLibrary original(source);
    TmicroLibrary back(path("s/new.styles"));
    EXPECT_TRUE(back.loadError.empty()) << back.loadError;
    EXPECT_EQ(back.getcount(), original.getcount());

    run(3, 1, source, path("s/new.symbols"));
    // The count is 2 because the style conversion above has already added one.
    ASSERT_EQ(done, 2) << (said.empty() ? "" : said.back());
    TcustomSymbols symbols(path("s/new.symbols"));
    EXPECT_EQ(symbols.count(), 1);

    // A style file without symbols says so and writes nothing.
    said.clear();
    const std::string plain = home->writeFile("s/plain.QVstyles", "[styles]\n3.fill.type=Solid\n");
    run(3, 1, plain, path("s/none.symbols"));
    // The size is a hard requirement because the next line indexes the first message.
    ASSERT_EQ(said.size(), 1U);
    EXPECT_EQ(said[0], "no symbols found");
    EXPECT_FALSE(exists(path("s/none.symbols")));
}

TEST_F(LegacyTest, Version3SymbolRadiusFollowsTheBounds) {
    struct Row {
        double width, height, radius;
    };
    // The rows agree with width over height in percent, held to at most 100: 40 x 80 gives 50,
    // while 80 x 40 would give 200 and stays at 100. A height of 0, with which no ratio can be
    // formed, gives 100 as well.
    const Row rows[] = {{40, 80, 50}, {80, 40, 100}, {50, 50, 100}, {30, 0, 100}, {0, 0, 100}};
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(TlegacyPanel::symbolRadius(r.width, r.height), r.radius)
            << r.width << " x " << r.height;
    // A symbol file that is none writes nothing.
    const std::string bad = home->writeFile("old.syb", "garbage");
    run(3, 2, bad, path("bad.symbols"));
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(exists(path("bad.symbols")));
}

// A picture recorded by our metafile recorder: one rectangle of the colour without an outline,
// in pixels of a frame of 5080 x 3810 hundredths of a millimetre (192 x 144 pixels at 96 per
// inch, so that it plays onto a bitmap of that size one to one).
std::string recordedPicture(int32_t colour, const plat::TRect& box) {
    namespace g = plat::gfx;
    // The frame is 5080 / 2540 = 2 inches wide and 3810 / 2540 = 1.5 inches high, which at 96
    // pixels per inch makes 192 x 144.
    g::MetafileDC rec(g::MetafileDC::Reference{}, plat::TRect{0, 0, 5080, 3810});
    rec.selectPen(g::Pen::create(g::PS_NULL, 0, 0));
    rec.selectBrush(g::Brush::solid(colour));
    rec.rectangle(box.left, box.top, box.right, box.bottom);
    return rec.closeBytes();
}

TEST_F(LegacyTest, AVersion3SymbolFileBecomesMetafileSymbols) {
    namespace g = plat::gfx;
    // The box runs from 10, 20 to 50, 100 and so measures 40 x 80, the proportion that gives a
    // radius of 50. The blue one below measures 120 x 60, is wider than high and gets 100.
    const std::string tall =
        home->writeFile("v3/tall.emf", recordedPicture(g::RGB(255, 0, 0), {10, 20, 50, 100}));
    const std::string wide =
        home->writeFile("v3/wide.emf", recordedPicture(g::RGB(0, 0, 255), {0, 40, 120, 100}));
    const std::string junk = home->writeFile("v3/junk.bin", "no picture at all");
    // The set: a tall picture, an empty entry, a wide one stored at a negated position and an
    // entry whose bytes are no metafile. The file is laid out by the symbol-set writer of the
    // symbol tests.
    const std::string desc =
        home->writeFile("v3/set.json", R"({"id": 77, "name": "Farm", "entries": [
        {"name": "silo", "code": 11, "data": ")" +
                                           tall +
                                           R"("},
        {"name": "gone", "code": 12, "size": 0, "position": 5},
        {"name": "barn", "code": 13, "data": ")" +
                                           wide +
                                           R"(", "negate": true},
        {"name": "blot", "code": 14, "data": ")" +
                                           junk + R"("}]})");
    const std::string source = path("v3/farm.syb");
    // The paths stand in single quotes so that the shell passes them on whole even if they contain
    // spaces. The script reads the description and writes the binary set to `source`.
    const std::string cmd = "/usr/bin/python3 '" + goldenFolder() + "/symbols/syb_bytes.py' '" +
                            desc + "' '" + source + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    run(3, 2, source, path("v3/farm.symbols"));
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    TcustomSymbols back(path("v3/farm.symbols"));
    // Four entries go in and three come out. "gone" has size 0 and is dropped, whereas "blot" has
    // bytes, though not those of a picture, and keeps its place as an empty symbol.
    ASSERT_EQ(back.count(), 3);
    struct Want {
        const char* name;
        std::string picture;
        double radius;
        int32_t colour;
        int32_t x, y; // a pixel inside the rectangle
    };
    // The probe pixels lie well inside their rectangles: 30, 60 within 10..50 by 20..100, and 60,
    // 70 within 0..120 by 40..100. The empty picture of "blot" marks the row whose symbol must
    // have no elements.
    const Want wants[] = {{"silo", tall, 50, g::RGB(255, 0, 0), 30, 60},
                          {"barn", wide, 100, g::RGB(0, 0, 255), 60, 70},
                          {"blot", {}, 0, 0, 0, 0}};
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < 3; ++i) {
        const Want& w = wants[i];
        TsymbolElements* symbol = back.getItem(i);
        ASSERT_NE(symbol, nullptr);
        SCOPED_TRACE(w.name);
        EXPECT_EQ(symbol->name, w.name);
        codes.push_back(symbol->code);
        if (w.picture.empty()) {
            // An entry without a picture keeps its place and name but draws nothing.
            EXPECT_EQ(symbol->getcount(), 0);
            continue;
        }
        ASSERT_EQ(symbol->getcount(), 1);
        const TelementRec* e = symbol->getitem(0);
        EXPECT_EQ(e->obType, symbolKind::metafile);
        EXPECT_DOUBLE_EQ(e->radius, w.radius);
        // The picture is the file's own, byte for byte, and still plays.
        g::Metafile original;
        ASSERT_TRUE(original.loadFromFile(w.picture));
        EXPECT_EQ(std::string(e->emf.begin(), e->emf.end()), original.emfBytes());
        g::Metafile stored;
        ASSERT_TRUE(stored.loadFromBytes(std::string(e->emf.begin(), e->emf.end())));
        // The bitmap has the size of the recorded frame, so positions in the recording are pixel
        // positions here. Filling each byte with FF makes it white, which tells painted pixels
        // from untouched ones.
        g::Bitmap shot(192, 144, g::PixelFormat::Bgr24);
        shot.fillBytes(0xFF);
        {
            // The drawing context lives in a block of its own, so it has let go of the bitmap
            // before the pixels are read.
            g::DC dc(&shot);
            ASSERT_TRUE(g::playMetafile(dc, stored, plat::TRect{0, 0, 192, 144}));
        }
        EXPECT_EQ(shot.pixel(w.x, w.y), w.colour);
        // The pixel at 150, 5 is outside both rectangles. If it were not white, the picture would
        // have been stretched or its background painted.
        EXPECT_EQ(shot.pixel(150, 5), g::RGB(255, 255, 255));
    }
    // `std::unique` drops equal neighbours only, so the codes are sorted first. If it then returns
    // the old end, no code occurred twice.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end()) << "each symbol its own code";
}

TEST_F(LegacyTest, APageTemplateReplacesTheOldOneWhole) {
    const std::string page = writeText("p/a.qvpage", "[Page]\npaper width=210\npaper height=297\n\n"
                                                     "[furniture-x]\ntype=north\nopacity=50\n\n"
                                                     "[furniture-y]\ntype=map\n");
    // The old template has a section that the new page lacks. Writing the new keys into the old
    // file would leave [extra] standing, which is what the check further down rules out.
    const std::string target =
        home->writeFile("p/old.template", "[page]\r\npaper width=1\r\n\r\n[extra]\r\nkept=no\r\n");
    run(4, 1, page, target);
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    const TQVini ini(target, true);
    EXPECT_FALSE(ini.sectionExists("extra"));
    Tfurniture f;
    f.LoadFromIni(ini);
    EXPECT_EQ(f.root->count(), 2);
    EXPECT_DOUBLE_EQ(f.root->fwidth, 210);
    // A source without a page leaves the template as it was.
    said.clear();
    const std::string before = slurp(target);
    // This source has the page heading but neither a paper size nor any furniture, and that is not
    // enough to count as a page.
    run(4, 1, home->writeFile("p/none.qvpage", "[Page]\n"), target);
    EXPECT_EQ(slurp(target), before);
    EXPECT_EQ(said.size(), 1U);
}

TEST_F(LegacyTest, ShortcutButtons) {
    (void)home->writeFile("b/next.geo", "[Project]\r\n");
    const std::string source = writeText("b/old.geo", kV4);
    run(6, 1, source, path("b/my.shortcuts"));
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    const TQVini ini(path("b/my.shortcuts"), true);
    // The `<root>` of the old button has become the full path of the source's folder. A shortcut
    // file differs in this from a converted project, whose "open," paths carry a token.
    EXPECT_EQ(ini.readString("shortcuts", "Next map", ""), "open," + path("b/next.geo"));
    // None in a version 3 reading.
    run(6, 2, source, path("b/none.shortcuts"));
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "version 3 shortcut buttons not found");
    EXPECT_FALSE(exists(path("b/none.shortcuts")));
}

// While it lives, no file may grow beyond `bytes`: a write past it fails as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered; the hard one keeps its old value, so the destructor may
    // raise the soft limit again without special rights. The limit applies to the whole process,
    // hence to every file written while the object lives.
    explicit FileSizeLimit(rlim_t bytes) {
        (void)::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. With the signal ignored, the write that crosses the
        // limit returns an error instead, and the code under test gets to handle it.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        (void)::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The limit is lifted before the signal handler comes back, so there is no moment in which a
    // write could meet the limit with the default handler in force.
    ~FileSizeLimit() {
        (void)::setrlimit(RLIMIT_FSIZE, &old_);
        (void)std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's life, so copying is ruled out.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(LegacyTest, AConversionThatCannotBeWrittenWholeLeavesTheOldProject) {
    (void)home->writeFile("full/next.geo", "[Project]\r\n");
    const std::string source = writeText("full/old.geo", kV4);
    run(1, 1, source, path("full/probe.geo"));
    ASSERT_EQ(done, 1) << (said.empty() ? "" : said.back());
    // The first run has no limit and serves to measure the complete result. One byte less than
    // this size then makes the second run fail at the very end of its output, when nearly
    // everything has been written.
    const auto whole = fs::file_size(path("full/probe.geo"));

    // The project's own sections fit in a file; with its page and buttons it does not.
    const std::string target = home->writeFile("full/keep.geo", "[Project]\r\ntitle=keep\r\n");
    const std::string before = slurp(target);
    {
        const FileSizeLimit limit(static_cast<rlim_t>(whole - 1));
        run(1, 1, source, target);
    }
    EXPECT_EQ(slurp(target), before);
    EXPECT_EQ(done, 1) << "no DONE for a conversion not written";
    EXPECT_EQ(said.size(), 1U);
    // The folder listing shows that the failed run left no half-written helper file behind.
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(path("full")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.geo", "next.geo", "old.geo", "probe.geo"}));

    // A project marked read only is not replaced either.
    const std::string marked =
        home->writeFile("full/marked.geo", "[Project]\r\nread only=yes\r\ntitle=mine\r\n");
    const std::string markedBefore = slurp(marked);
    run(1, 1, source, marked);
    EXPECT_EQ(slurp(marked), markedBefore);
    EXPECT_EQ(done, 1);
    // One message stems from the run under the size limit, the other from this refusal; `said` was
    // not cleared in between.
    EXPECT_EQ(said.size(), 2U);
}

TEST_F(LegacyTest, AReadOnlyFolderShowsWhyAndNoDone) {
    const std::string source = writeText("ro/old.geo", kV4);
    const std::string locked = path("ro/locked/");
    fs::create_directories(locked);
    giveTreeToUnprivileged(home->path());
    // Root may write into a folder whatever its mode bits say, so the check has to run as an
    // ordinary user. Findings come back as text, an empty one meaning success, and are judged by
    // the single expectation after the call.
    const std::string failure = runUnprivileged([&]() -> std::string {
        ::chmod(locked.c_str(), 0555);
        // Project and shortcut file are both tried, and each must give its own reason, hence the
        // two messages expected below.
        run(1, 1, source, locked + "new.geo");
        run(6, 1, source, locked + "new.shortcuts");
        if (done != 0)
            return "DONE shown";
        if (said.size() != 2)
            return "reasons: " + std::to_string(said.size());
        if (exists(locked + "new.geo") || exists(locked + "new.shortcuts"))
            return "written";
        return {};
    });
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test
