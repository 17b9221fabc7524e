// The image, document and legend pages: pictures replacing a box's only once loaded with a size,
// documents rendered afresh and converted into image boxes, and legend files taken back from the
// legend editor.

#include "FinishingPagesFixture.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "page/OutputPeers.h"
#include "page/Tfurniture.h"
#include "page/panels/TfilePages.h"
#include "page/panels/TsavePanel.h"
#include "raster/draw/TimageMan.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace qv::test::TfilePages_test {
namespace {

namespace fs = std::filesystem;

// Exercises the picture, document and legend pages, each through a fixture that adds a box of the
// matching type and fetches the page bound to it. A file is chosen by putting its name into the
// open button and handing that button to doClick. The picture tests compare the box before and
// after good and bad files, and the document tests follow the box's uid to its file in the cache.
// The legend tests play the legend editor, which passes file names through the page's key.
class ImageBoxPageTest : public FinishingPagesFixture {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use box and page
    // without checking them.
    void SetUp() override {
        FinishingPagesFixture::SetUp();
        box = addBox(piImage);
        page = pageOf<r_Page::TimagePage>(TtemplatePanel::tabImage);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fp, box);
    }
    void choose(const std::string& file) {
        page->openBut->fname = file;
        page->doClick(page->openBut);
    }
    // A JPEG of the fixture cut off right after the header of its scan: sizes and markers read,
    // its pixels do not.
    std::string cutJpeg(const std::string& name, const std::string& from) {
        const std::string bytes = slurp(from);
        // FF DA is the JPEG marker that starts a scan; the coded pixels follow its header.
        const std::size_t scan = bytes.find("\xFF\xDA");
        EXPECT_NE(scan, std::string::npos);
        // The header's length is two bytes, high byte first, and counts itself but not the marker.
        // Bytes 00 0C give 12, so the cut falls at scan + 2 + 12. The casts matter because a plain
        // char may be signed, and a byte above 127 would then count as negative.
        const std::size_t length = std::size_t{static_cast<unsigned char>(bytes[scan + 2])} * 256 +
                                   static_cast<unsigned char>(bytes[scan + 3]);
        const std::size_t header = scan + 2 + length;
        return home->writeFile(name, bytes.substr(0, header));
    }
    Tpageitem* box = nullptr;
    r_Page::TimagePage* page = nullptr;
};

TEST_F(ImageBoxPageTest, APictureSetsTheOptionsShownAndTheBoxsAspect) {
    // The aspect is width over height: 30 / 60 = 0.5 and 3000 / 1000 = 3. The metafile goes into
    // the same box after the JPEG, so the second row also checks that the first picture is let go.
    const struct {
        const char* name;
        std::string file;
        bool metafile;
        double aspect;
    } cases[] = {
        {"JPEG", writeJpeg("tall.jpg", 30, 60), false, 0.5},
        {"EMF", writeEmf("wide.emf", 3000, 1000), true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = changes;
        choose(c.file);
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(box->filename, c.file);
        EXPECT_EQ(page->fixedBox->visible(), !c.metafile);
        EXPECT_EQ(page->originalBox->visible(), c.metafile);
        EXPECT_EQ(box->emf != nullptr, c.metafile);
        // A box holds either an image list entry or a metafile: imageOb is negative while emf is
        // set, and emf is null while imageOb is in use.
        EXPECT_EQ(box->imageOb >= 0, !c.metafile);
        EXPECT_DOUBLE_EQ(box->aspect, c.aspect);
        // The width stays at 40 mm, so the height becomes 80 mm for the JPEG and about 13.33 mm
        // for the metafile.
        EXPECT_NEAR(box->fheight, 40 / c.aspect, 1e-9) << "the height follows the picture";
        EXPECT_DOUBLE_EQ(box->fwidth, 40);
        // Bound afresh, the page shows the same.
        select(map);
        select(box);
        EXPECT_EQ(page->fixedBox->visible(), !c.metafile);
    }
    // The metafile was chosen last, so this check box is hidden by now; the page still stores its
    // value.
    page->fixedBox->setchecked(true);
    page->doClick(page->fixedBox);
    EXPECT_TRUE(box->fixedwidth);
    page->originalBox->setchecked(true);
    page->doClick(page->originalBox);
    EXPECT_TRUE(box->realsize);
}

TEST_F(ImageBoxPageTest, APictureThatDoesNotLoadWithASizeChangesNothing) {
    const std::string good = writeJpeg("good.jpg", 40, 20);
    // A good picture has to be in place first, so that there is something to lose. At 40 x 20
    // pixels its aspect is 2, which makes the 40 mm wide box 20 mm high.
    choose(good);
    ASSERT_EQ(box->filename, good);
    const int32_t kept = box->imageOb;
    const int before = changes;
    // The files fail at different stages: not there, not readable as their type, readable but with
    // a height of zero that allows no aspect, and a JPEG whose size can be read although its
    // pixels cannot.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"missing", home->path() + "missing.jpg"},
        {"not a JPEG", home->writeFile("broken.jpg", "not a picture")},
        {"not a metafile", home->writeFile("broken.emf", "not a metafile")},
        {"metafile of no height", writeEmf("flat.emf", 2000, 0)},
        {"JPEG cut after its header", cutJpeg("cut.jpg", writeJpeg("whole.jpg", 60, 30))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each file, so exactly one message must come from each refusal.
        messages.clear();
        choose(c.file);
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_NE(messages[0].find(c.file), std::string::npos);
        EXPECT_EQ(box->filename, good);
        EXPECT_EQ(box->imageOb, kept);
        EXPECT_EQ(box->emf, nullptr);
        EXPECT_DOUBLE_EQ(box->aspect, 2);
        EXPECT_DOUBLE_EQ(box->fheight, 20);
    }
    // Compared with the count taken after the good picture, so none of the refused files raised a
    // change.
    EXPECT_EQ(changes, before);
    // The picture kept is still drawn from the image list.
    const TimageOb* ob = theImageMan().getItem(box->imageOb);
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(ob->width, 40);
}

TEST_F(ImageBoxPageTest, APictureGoneBadIsAMarkedPlaceholderAndThePageStillSaves) {
    const std::string file = writeJpeg("photo.jpg", 80, 40);
    choose(file);
    ASSERT_EQ(box->filename, file);
    Tpageitem* north = f->root->getItem(f->root->add(piNorth));
    // At 2 pixels a millimetre this box covers pixels 200 to 240 across and 60 to 100 down, the
    // area searched for ink below.
    north->leftmm = 100;
    north->topmm = 30;
    north->fwidth = 20;
    north->fheight = 20;
    // The file is cut off after the box took it, as a copy that did not finish would be.
    const std::string whole = slurp(file);
    (void)cutJpeg("photo.jpg", file);
    // Makes sure the cut really shortened the file; otherwise the placeholder check would be run
    // on a whole picture.
    ASSERT_LT(slurp(file).size(), whole.size());

    // Drawn as the page is saved, at 2 pixels a millimetre of the 210 mm page.
    plat::gfx::Bitmap bm;
    // The width of 420 pixels over 210 mm gives the 2 pixels a millimetre. Saving must succeed
    // even though one box cannot show its picture.
    ASSERT_TRUE(f->saveToBitmap(bm, 420)) << f->lasterror;
    // The box shows the cross-hatched placeholder (the picture was blue all over), and the
    // north point beside it is drawn.
    std::set<int32_t> colours;
    // A 40 x 20 mm box is 80 x 40 pixels; the patch read is 76 x 36, which leaves out a margin for
    // the box's edges.
    for (int32_t y = 62; y < 98; ++y)
        for (int32_t x = 62; x < 138; ++x)
            colours.insert(bm.pixel(x, y));
    // Both colours must occur, so a box filled with just one of them fails too.
    EXPECT_TRUE(colours.count(0xFFF0E1) && colours.count(0xFFFAF0)) << colours.size();
    EXPECT_FALSE(colours.count(0xC06020)) << "no pixel of the picture";
    int32_t ink = 0;
    for (int32_t y = 60; y < 100; ++y)
        for (int32_t x = 200; x < 240; ++x)
            ink += bm.pixel(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 20) << "the north point";

    // Saved as a PDF as the Page tab does.
    TsavePanel save(nullptr);
    save.setParent(panelForm.get());
    save.furniture = f;
    save.root = f->root.get();
    // Collected so that a failed save can show its first message in the test output.
    std::vector<std::string> told;
    save.onMessage = [&](const std::string& t) { told.push_back(t); };
    save.updatesize(save.widEdit);
    const std::string pdf = home->path() + "page.pdf";
    ASSERT_TRUE(save.save(33, pdf)) << (told.empty() ? "" : told.front());
    // qpdf reads the finished file independently of the code that wrote it, and the text looked
    // for is its own wording for a file without errors.
    const std::string check = peer({"qpdf", "--check", pdf}, home->path());
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

class TdocPageTest : public FinishingPagesFixture {
protected:
    void SetUp() override {
        FinishingPagesFixture::SetUp();
        // The document cache in the test's home.
        os->setconfig(home->path() + "config/");
        // Checked before anything is written, because the conversion test expects this folder to
        // end up empty and must not look at any other cache.
        ASSERT_EQ(Tfurniture::cacheFolder(), home->path() + "config/cache/");
        fs::create_directories(Tfurniture::cacheFolder());
        box = addBox(piWord);
        page = pageOf<TdocPage>(TtemplatePanel::tabDoc);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fp, box);
        // A small RTF document with one line of text; \fs48 counts half points, so the text is 24
        // points high.
        doc = home->writeFile("letter.rtf",
                              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs48 Hello page\\par}");
    }
    void choose(const std::string& file) {
        page->openBut->fname = file;
        page->doClick(page->openBut);
    }
    // Documents are rendered while the page is drawn, so a box's uid and cache file can be checked
    // only after this.
    void draw() {
        tv->drawFurniture(true);
        app->processMessages();
    }
    Tpageitem* box = nullptr;
    TdocPage* page = nullptr;
    std::string doc;
};

TEST_F(TdocPageTest, ANewDocumentIsRenderedAfreshAtTheNextDrawing) {
    EXPECT_FALSE(page->saveBut->enabled()) << "no document yet";
    EXPECT_FALSE(page->originalBox->enabled());
    choose(doc);
    EXPECT_TRUE(page->saveBut->enabled());
    EXPECT_TRUE(page->originalBox->enabled());
    EXPECT_EQ(changes, 1);
    draw();
    // The uid is 0 until the document has been rendered, and afterwards leads to its cache file.
    const int32_t first = box->uid;
    ASSERT_GT(first, 0) << "drawn and cached";
    const std::string firstCache = Tfurniture::cacheFile(first);
    ASSERT_TRUE(fs::exists(firstCache));
    const auto firstTime = fs::last_write_time(firstCache);
    // The same document chosen again is rendered again under a new identity.
    choose(doc);
    // Choosing a file drops the old rendering at once, even when the name is the same, so a
    // document edited in the meantime is not shown from the cache.
    EXPECT_EQ(box->uid, 0);
    EXPECT_EQ(box->emf, nullptr);
    draw();
    ASSERT_GT(box->uid, 0);
    EXPECT_NE(box->uid, first);
    const std::string secondCache = Tfurniture::cacheFile(box->uid);
    ASSERT_TRUE(fs::exists(secondCache));
    // Equal times are accepted, since both files may be written within one tick of the file
    // system's clock.
    EXPECT_GE(fs::last_write_time(secondCache), firstTime);
}

TEST_F(TdocPageTest, ConversionMakesAnImageBoxShowingTheSavedMetafile) {
    choose(doc);
    // Not drawn since it was chosen: the conversion renders it first.
    EXPECT_EQ(box->uid, 0);
    const std::string target = home->path() + "letter.emf";
    page->saveBut->fname = target;
    // One click renders the document, writes the metafile to the chosen name and turns the same
    // box into an image box that refers to it.
    page->doClick(page->saveBut);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(box->ftype, piImage);
    EXPECT_EQ(box->filename, target);
    // Back to 0, because the box now depends on the saved file and no longer on a cache entry.
    EXPECT_EQ(box->uid, 0);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_GT(fs::file_size(target), 0U);
    // Any entry found is a failure, so the loop passes only when the folder is empty. It needs the
    // folder to exist, which SetUp sees to.
    for (const auto& e : fs::directory_iterator(Tfurniture::cacheFolder()))
        ADD_FAILURE() << "the cache file is removed: " << e.path();
    // The side panel shows the image box's tabs, and the box draws the metafile.
    EXPECT_EQ(sp->fp, box);
    EXPECT_TRUE(sp->imageT->enabled);
    EXPECT_FALSE(sp->docT->enabled);
    draw();
    EXPECT_NE(box->emf, nullptr);
}

TEST_F(TdocPageTest, ADocumentThatCannotBeRenderedStaysADocumentBox) {
    const std::string missing = home->path() + "gone.docx";
    choose(missing);
    page->saveBut->fname = home->path() + "gone.emf";
    page->doClick(page->saveBut);
    // One message in all, for choosing the missing file and trying to convert it together.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find(missing), std::string::npos);
    EXPECT_EQ(box->ftype, piWord);
    // The failed conversion leaves the document's name in the box and does not put the target's
    // name there.
    EXPECT_EQ(box->filename, missing);
    EXPECT_FALSE(fs::exists(home->path() + "gone.emf"));
    EXPECT_EQ(sp->fp, box);
}

class TlegendBoxPageTest : public FinishingPagesFixture {
protected:
    void SetUp() override {
        FinishingPagesFixture::SetUp();
        sp->onGoToLegend = {this, &TlegendBoxPageTest::goToLegend};
        box = addBox(piLegend);
        // Set before the page is opened, so the page is bound to a box that already has a legend.
        box->filename = home->path() + "first.legend";
        page = pageOf<TlegendBoxPage>(TtemplatePanel::tabLegend);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fp, box);
    }
    // The legend editor: it opens the file in the page's key, and writes there the one it loads.
    void goToLegend(plat::TObject* sender) {
        ASSERT_EQ(sender, page);
        opened = page->key;
        if (!editorLoads.empty())
            page->key = editorLoads;
    }
    Tpageitem* box = nullptr;
    TlegendBoxPage* page = nullptr;
    // The starting value differs from an empty key, so a call to the editor with no file can be
    // told from no call at all.
    std::string opened = "none";
    std::string editorLoads;
};

TEST_F(TlegendBoxPageTest, TheLegendOpenedInTheEditorIsTakenBack) {
    editorLoads = home->path() + "second.legend";
    page->doClick(page->editBut);
    EXPECT_EQ(opened, home->path() + "first.legend");
    // Opening the editor changes nothing yet; the box takes the new name only when the page is
    // entered again.
    EXPECT_EQ(changes, 0);
    page->reenter();
    EXPECT_EQ(box->filename, editorLoads);
    // The key is emptied once it has been used, so a later return to the page cannot apply the
    // same name again.
    EXPECT_TRUE(page->key.empty());
    EXPECT_EQ(changes, 1);
}

TEST_F(TlegendBoxPageTest, ReturningWithoutANewLegendChangesNothing) {
    const std::string first = box->filename;
    // In the first row the key is still empty on return; in the second it holds the name the box
    // already has. Neither may count as a change, and both must leave the key empty.
    const struct {
        const char* name;
        bool viaEditor;
    } cases[] = {{"editor not used", false}, {"same legend in the editor", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.viaEditor)
            page->doClick(page->editBut);
        page->reenter();
        EXPECT_EQ(box->filename, first);
        EXPECT_TRUE(page->key.empty());
    }
    EXPECT_EQ(changes, 0);
    // A file chosen with the open button.
    page->openBut->fname = home->path() + "third.legend";
    // This way does not go through the editor: the name is stored at the click, without reenter,
    // and raises the only change of the test.
    page->doClick(page->openBut);
    EXPECT_EQ(box->filename, home->path() + "third.legend");
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace qv::test::TfilePages_test
