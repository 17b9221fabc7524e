/*
 * Checks how a page item holding a Word document is drawn, converted and cached, by rendering
 * small pages and counting converter runs. The fixture gives each test a temporary home and puts a
 * counting wrapper first on the PATH. A test makes or writes a document, wraps it in a page,
 * renders it through inked(), then compares runs() and the cache files with what it expects. The
 * item's uid links these steps, since it names the cache file and lets a later page find the same
 * picture.
 */
#include "bitmap/r_office.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A services object whose configuration folder is in a temporary home, and the office converter
// reached through a wrapper on the PATH that counts its runs.
class WordItems : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        fs::create_directories(home->path() + "config");
        os = new Tos();
        os->setconfig(home->path() + "config/");
        counter = home->path() + "runs";
        const std::string wrapper =
            home->writeFile("bin/soffice", "#!/bin/sh\necho run >> '" + counter +
                                               "'\nexec /usr/bin/soffice \"$@\"\n");
        ::chmod(wrapper.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // Copied into a string at once, because the setenv call below may invalidate the pointer
        // that getenv returned.
        oldPath = path ? path : "";
        ::setenv("PATH", (home->path() + "bin:" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        // The converter name is shared by the whole process and one test changes it, so it is put
        // back for the next.
        r_office::converter = "soffice";
        // Runs while home is still held, as the services' configuration folder lies inside it.
        r_base::finalization();
        home.reset();
    }
    // The wrapper appends one line per run, so the count is the number of lines. Before the first
    // run the file does not exist, no line can be read and the result is 0.
    [[nodiscard]] int runs() const {
        std::ifstream in(counter);
        int n = 0;
        std::string line;
        while (std::getline(in, line))
            ++n;
        return n;
    }
    // A Word document made from an RTF text by the converter.
    std::string makeDocument() {
        const std::string rtf = home->writeFile(
            "letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs96 Hello page\\par}");
        std::string error;
        const std::string docx = r_office::convert(rtf, "docx", home->path() + "doc",
                                                   home->path() + "profile", "", error);
        EXPECT_FALSE(docx.empty()) << error;
        return docx;
    }
    // A page 60 x 40 mm with one Word document item 50 x 30 mm at (5, 5) mm.
    struct Page {
        Tfurniture f;
        Tpageitem* item = nullptr;
        explicit Page(const std::string& doc, int32_t uid = 0) {
            f.root->fwidth = 60;
            f.root->fheight = 40;
            item = f.root->getItem(f.root->add(piWord));
            item->leftmm = 5;
            item->topmm = 5;
            item->fwidth = 50;
            item->fheight = 30;
            item->filename = doc;
            item->uid = uid;
        }
        // At 600 pixels for 60 mm, one mm is 10 pixels and the item covers (50, 50) to (550, 350).
        // The loops stay 20 pixels inside that box, so ink at its edges is not counted.
        int inked() {
            plat::gfx::Bitmap bm;
            EXPECT_TRUE(f.saveToBitmap(bm, 600));
            int n = 0;
            for (int32_t y = 70; y < 330; ++y)
                for (int32_t x = 70; x < 530; ++x)
                    n += bm.pixel(x, y) != 0xFFFFFF;
            return n;
        }
    };

    std::unique_ptr<TestHome> home;
    std::string counter;
    std::string oldPath;
};

TEST_F(WordItems, RenderIntoTheirBoxAndKeepTheirPictureInTheCache) {
    const std::string doc = makeDocument();
    ASSERT_FALSE(doc.empty());
    // makeDocument has already run the converter, so later counts are taken relative to this one.
    const int before = runs();

    Page first(doc);
    EXPECT_GT(first.inked(), 20) << "the document's text is drawn";
    // Read only after drawing: the page was built with uid 0, and rendering assigns the new one.
    const int32_t uid = first.item->uid;
    ASSERT_GT(uid, 0) << "a new item gets an identity";
    const std::string cache = home->path() + "config/cache/" + std::to_string(uid) + ".emf";
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_EQ(runs(), before + 2) << "document to PDF, PDF to picture";

    // A cache newer than the document is used as it is.
    Page again(doc, uid);
    EXPECT_GT(again.inked(), 20);
    EXPECT_EQ(runs(), before + 2) << "the converter is not run";

    // A cache older than the document is made again, for the same identity.
    const auto docTime = fs::last_write_time(doc);
    fs::last_write_time(cache, docTime - std::chrono::hours(1));
    Page stale(doc, uid);
    EXPECT_GT(stale.inked(), 20);
    EXPECT_EQ(runs(), before + 4);
    EXPECT_EQ(stale.item->uid, uid);
    EXPECT_GE(fs::last_write_time(cache), docTime) << "the cache file was written again";

    // A new item never takes an identity whose cache file exists.
    for (int i = 0; i < 3; ++i)
        home->writeFile("config/cache/" + std::to_string(i + 1) + ".emf", "x");
    Page other(doc);
    (void)other.inked();
    EXPECT_NE(other.item->uid, uid);
    EXPECT_TRUE(
        fs::exists(home->path() + "config/cache/" + std::to_string(other.item->uid) + ".emf"));
}

TEST_F(WordItems, WithoutTheConverterTheItemShowsItsFileName) {
    const std::string doc = home->writeFile("note.docx", "not really a document");
    r_office::converter = "no-such-office-converter";
    Page p(doc);
    int inked = 0;
    ASSERT_NO_THROW(inked = p.inked());
    EXPECT_GT(inked, 100) << "the null fill and the file name";
    EXPECT_EQ(p.item->uid, 0) << "nothing is cached";
    EXPECT_EQ(runs(), 0);
}

} // namespace
} // namespace qv::test
