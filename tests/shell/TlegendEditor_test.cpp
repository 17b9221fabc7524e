// The legend editor of the Resources tab: the legend page (drops from the source lists, row
// sizes, the buttons, the sources and their search values) and the legend image export.
#include "PanelsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TsideBar.h"
#include "controls/Ttabs.h"
#include "editors/TmicroSearch.h"
#include "editors/resources/TlegendImage.h"
#include "editors/resources/TlegendPage.h"
#include "editors/resources/TresourcePage.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "page/Tlegend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv::test::TlegendEditor_test {
namespace {

class LegendTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        project = proj.get();
        colourLibrary = new TcolourLibrary();
        ms = std::make_unique<TmicroStyle>();
        lib = ms->microLibrary.get();
        form->setBounds(0, 0, 1000, 700);
    }
    void TearDown() override {
        delete page;
        ms.reset();
        delete colourLibrary;
        colourLibrary = nullptr;
        project = nullptr;
        PanelsFixture::TearDown();
    }
    TmicroLibraryItem& entry(int32_t obtype, const std::string& name, int32_t number) {
        TmicroLibraryItem& e = *lib->getItem(lib->add(obtype));
        e.name = name;
        e.UserStyleNum = number;
        return e;
    }
    TlegendPage& makePage() {
        page = new TlegendPage(form.get(), ms.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 1000, 700);
        app->processMessages();
        // The system styles, polygons first.
        page->tabs->setSel(page->tabs->getIDtab(TlegendPage::srcSystem));
        page->doClick(page->tabs);
        return *page;
    }
    void showType(int32_t type) {
        page->subTabs->setSel(page->subTabs->getIDtab(type));
        page->doClick(page->subTabs);
    }
    // Selects the source rows with these names.
    void pick(const std::vector<std::string>& names) {
        page->listBox2->clearSelection();
        for (int32_t r = 0; r < page->listBox2->count(); ++r)
            for (const std::string& n : names)
                if (page->listBox2->items().strings(r) == n)
                    page->listBox2->setSelected(r, true);
    }
    std::vector<std::string> legendNames() const {
        std::vector<std::string> out;
        for (int32_t r = 0; r < page->listBox->count(); ++r)
            out.push_back(page->rowEntry(r)->name);
        return out;
    }
    std::vector<std::string> sourceNames() const {
        std::vector<std::string> out;
        for (int32_t r = 0; r < page->listBox2->count(); ++r)
            out.push_back(page->listBox2->items().strings(r));
        return out;
    }
    int32_t rowHeight(int32_t row) {
        int32_t h = 0;
        page->doMeasureItem(page->listBox, row, h);
        return h;
    }

    std::unique_ptr<TmicroStyle> ms;
    TmicroLibrary* lib = nullptr;
    TlegendPage* page = nullptr;
};

TEST_F(LegendTest, DropsInsertWhereTheyFallAndCarryTheirSource) {
    entry(obPolygon, "Woodland", 10);
    entry(obPolygon, "Water", 11);
    entry(obPolygon, "Heath", 12);
    entry(obLine, "Road", 20);
    lib->fname = home->path() + "system.styles";
    TlegendPage& p = makePage();
    // The default entries never show in a source list.
    EXPECT_EQ(sourceNames(), (std::vector<std::string>{"Woodland", "Water", "Heath"}));

    struct Drop {
        std::vector<std::string> picked;
        int32_t row;
        std::vector<std::string> after;
    };
    const Drop drops[] = {
        {{"Water"}, 0, {"Water"}},                         // an empty legend
        {{"Heath"}, 5, {"Water", "Heath"}},                // below the last row
        {{"Woodland"}, 1, {"Water", "Woodland", "Heath"}}, // onto row 1
        {{"Heath", "Woodland"}, 0, {"Woodland", "Heath", "Water", "Woodland", "Heath"}},
    };
    for (const Drop& d : drops) {
        pick(d.picked);
        p.dropAt(d.row);
        EXPECT_EQ(legendNames(), d.after) << d.row;
    }
    // Each item keeps its source's id and file and follows it; the legend has no defaults.
    for (int32_t r = 0; r < p.listBox->count(); ++r) {
        const TmicroLibraryItem& e = *p.rowEntry(r);
        const int32_t from = lib->find(e.uid);
        ASSERT_GE(from, 0) << e.name;
        EXPECT_EQ(lib->getItem(from)->name, e.name);
        EXPECT_EQ(e.legStylefile, lib->fname);
        EXPECT_TRUE(e.legAutoUpdate);
    }
    EXPECT_EQ(p.firstEntry(), 0);
    EXPECT_EQ(p.target->getcount(), 5);

    // A drop through the list itself: below the rows appends.
    showType(obLine);
    pick({"Road"});
    const int32_t below = p.listBox->clientHeight() - 2;
    p.doDragDrop(p.listBox, p.listBox2, 5, below);
    EXPECT_EQ(legendNames().back(), "Road");
    bool accept = true;
    p.doDragOver(p.listBox, p.listBox, 5, 5, plat::ui::TDragState::dsDragMove, accept);
    EXPECT_FALSE(accept) << "only the source list's rows are taken";
}

TEST_F(LegendTest, ButtonsMoveDeleteAndRenameOnlyTheLegendText) {
    entry(obPolygon, "A", 1);
    entry(obPolygon, "B", 2);
    entry(obPolygon, "C", 3);
    TlegendPage& p = makePage();
    pick({"A", "B", "C"});
    p.dropAt(0);
    EXPECT_FALSE(p.delBut->enabled()) << "nothing is current after a drop";

    p.listBox->setItemIndex(1);
    p.doClick(p.listBox);
    EXPECT_TRUE(p.upBut->enabled() && p.downBut->enabled() && p.renameBut->enabled());
    p.doClick(p.upBut);
    EXPECT_EQ(legendNames(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(p.listBox->itemIndex(), 0);
    EXPECT_FALSE(p.upBut->enabled());
    p.doClick(p.downBut);
    p.doClick(p.downBut);
    EXPECT_EQ(legendNames(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_FALSE(p.downBut->enabled());

    p.onRenameText = [](std::string& text) {
        EXPECT_EQ(text, "B");
        text = "Broadleaved|woodland";
        return true;
    };
    p.doClick(p.renameBut);
    const TmicroLibraryItem& renamed = *p.rowEntry(2);
    EXPECT_EQ(renamed.legName, "Broadleaved|woodland");
    EXPECT_EQ(renamed.name, "B");
    EXPECT_EQ(p.listBox->items().strings(2), "B");

    struct Counter {
        int32_t n = 0;
        void hit(plat::TObject*) { ++n; }
    } changes;
    p.onChange = {&changes, &Counter::hit};
    p.listBox->setSelected(0, true);
    p.listBox->setSelected(2, true);
    p.listBox->setItemIndex(2);
    p.doClick(p.delBut);
    EXPECT_EQ(legendNames(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(p.target->getcount(), 1);
    EXPECT_EQ(changes.n, 1);
    EXPECT_FALSE(p.delBut->enabled());
}

TEST_F(LegendTest, RowHeightsFollowTheItemTheTitleAndTheText) {
    entry(obPolygon, "A", 1);
    entry(obPolygon, "B", 2);
    TlegendPage& p = makePage();
    pick({"A", "B"});
    p.dropAt(0);
    TmicroLibrary& t = *p.target;
    const double pp = p.ppmm();
    t.legSpace = 1.5;
    t.getItem(0)->heightmm = 15;
    t.getItem(0)->legGap = 2;
    t.getItem(1)->heightmm = 12;
    const int32_t plain0 = static_cast<int32_t>(std::trunc(pp * (15 + 2 + 1.5)));
    EXPECT_EQ(rowHeight(0), plain0);
    EXPECT_EQ(rowHeight(1), static_cast<int32_t>(std::trunc(pp * (12 + 0 + 1.5))));
    // A title adds its margin to row 0 only; removing it shrinks row 0 again.
    t.legTitle = "Key";
    t.legTitleSize = 4;
    EXPECT_EQ(rowHeight(0), plain0 + static_cast<int32_t>(std::lround(pp * 1.7 * 4)));
    EXPECT_EQ(p.topMargin, static_cast<int32_t>(std::lround(pp * 1.7 * 4)));
    EXPECT_EQ(rowHeight(1), static_cast<int32_t>(std::trunc(pp * (12 + 1.5))));
    t.legTitle.clear();
    EXPECT_EQ(rowHeight(0), plain0);
    // A name of many lines needs more than a small item's height.
    t.getItem(1)->heightmm = 5;
    t.getItem(1)->legName = "one|two|three|four|five|six|seven|eight";
    EXPECT_GT(rowHeight(1), static_cast<int32_t>(std::trunc(pp * (5 + 1.5))));

    // Sizes from a damaged legend file are kept to the sliders' ranges for measuring and
    // drawing; the legend keeps its own values.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[] = {nan, -50, 1e300, std::numeric_limits<double>::infinity()};
    for (const double v : bad) {
        SCOPED_TRACE(v);
        t.getItem(0)->heightmm = v;
        t.getItem(0)->legGap = v;
        t.legSpace = v;
        t.legTitle = "T";
        t.legTitleSize = v;
        t.legColumnWidth = v;
        const int32_t h = rowHeight(0);
        EXPECT_GT(h, 0);
        EXPECT_LE(h, static_cast<int32_t>(pp * (40 + 10 + 10 + 1.7 * 10)) + 1000);
        EXPECT_TRUE(t.legSpace == v || (std::isnan(v) && std::isnan(t.legSpace)));
        p.doResize(&p);
        p.listBox->invalidate();
        app->processMessages();
        EXPECT_LE(p.listBox->width(), 2 * static_cast<int32_t>(pp * 120) + 100);
    }
}

TEST_F(LegendTest, SourcesAndTheirSearchValues) {
    entry(obPolygon, "Oak wood", 5);
    entry(obPolygon, "Pine wood", 50);
    entry(obLine, "Lane", 7);
    entry(obLine, "Track", 70);
    TlegendPage& p = makePage();
    // The style-file tab shows no list, types or search until a file was read.
    p.tabs->setSel(p.tabs->getIDtab(TlegendPage::srcFile));
    p.doClick(p.tabs);
    EXPECT_TRUE(p.openBut->visible());
    EXPECT_FALSE(p.listBox2->visible() || p.subTabs->visible() || p.search->visible());

    // A style file read with the file button fills the list from it.
    TmicroStyle other;
    TmicroLibrary& f = *other.microLibrary;
    TmicroLibraryItem& e = *f.getItem(f.add(obPolygon));
    e.name = "Bog";
    e.UserStyleNum = 3;
    const std::string file = home->path() + "moor.styles";
    ASSERT_TRUE(f.savetofile(file));
    p.openBut->fname = file;
    p.doClick(p.openBut);
    EXPECT_TRUE(p.listBox2->visible() && p.search->visible());
    EXPECT_EQ(sourceNames(), std::vector<std::string>{"Bog"});
    pick({"Bog"});
    p.dropAt(0);
    EXPECT_EQ(p.rowEntry(0)->legStylefile, file);

    // Each object type keeps its own search range and name.
    p.tabs->setSel(p.tabs->getIDtab(TlegendPage::srcSystem));
    p.doClick(p.tabs);
    p.search->min = 10;
    p.search->max = 99;
    p.doClick(p.search);
    EXPECT_EQ(sourceNames(), std::vector<std::string>{"Pine wood"});
    showType(obLine);
    EXPECT_EQ(sourceNames(), (std::vector<std::string>{"Lane", "Track"}));
    EXPECT_EQ(p.search->min, 0);
    showType(obPolygon);
    EXPECT_EQ(p.search->min, 10);
    EXPECT_EQ(p.polyMax, 99u);
    EXPECT_EQ(sourceNames(), std::vector<std::string>{"Pine wood"});
}

TEST_F(LegendTest, TheResourcesTabShowsThePageForLegends) {
    auto* resources = new TresourcePage(form.get(), ms.get());
    resources->setBounds(0, 0, 1000, 700);
    resources->fbar->open(TresourcePage::codeLegends);
    app->processMessages();
    ASSERT_NE(resources->legendPage, nullptr);
    EXPECT_EQ(resources->legendPage->ms, ms.get());
    resources->reenter();
    delete resources;
}

class LegendImageTest : public LegendTest {
protected:
    void SetUp() override {
        LegendTest::SetUp();
        legend = std::make_unique<TmicroLibrary>(std::string(), ms.get());
        legend->clearDefaults();
        for (const auto& [type, name] : {std::pair{obPolygon, "Woodland"}, {obLine, "Road"}}) {
            TmicroLibraryItem& e = *legend->getItem(legend->add(type));
            e.name = name;
        }
        legend->legTitle = "Key";
    }
    std::string identify(const std::string& file) {
        const std::string out = home->path() + "id.out";
        const std::string err = home->path() + "id.err";
        EXPECT_EQ(runProgramSplit({"identify", "-format", "%m %w %h", file}, out, err), 0)
            << slurp(err);
        return slurp(out);
    }
    std::unique_ptr<TmicroLibrary> legend;
};

TEST_F(LegendImageTest, RendersAtTheChosenSizeAndKeepsItWhenAValueIsRefused) {
    TlegendImage im(legend.get(), ms.get());
    Tlegend probe(ms.get());
    TcanvasBitmap scratch(10, 10);
    const int32_t natural = probe.NaturalHeight(scratch.canvas(), *legend, 12.5, 70);
    ASSERT_GT(natural, 0);
    EXPECT_EQ(im.bm->width(), 1000);
    EXPECT_EQ(im.bm->height(), natural + 125);

    struct Case {
        Tedit* TlegendImage::*edit;
        const char* text;
        bool renders;
    };
    const Case cases[] = {
        {&TlegendImage::pixEdit, "50", false},   {&TlegendImage::pixEdit, "3001", false},
        {&TlegendImage::pixEdit, "51", true},    {&TlegendImage::pixEdit, "3000", true},
        {&TlegendImage::pixEdit, "many", false}, {&TlegendImage::widedit, "30", false},
        {&TlegendImage::widedit, "30.1", true},  {&TlegendImage::marginEdit, "-1", false},
        {&TlegendImage::marginEdit, "0", true},  {&TlegendImage::marginEdit, "40", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Start from the defaults each time.
        im.widmm = 80;
        im.margin = 5;
        im.widpix = 1000;
        ASSERT_TRUE(im.Redraw());
        const int32_t w = im.bm->width(), h = im.bm->height();
        (im.*c.edit)->settext(c.text);
        im.doClick(im.*c.edit);
        if (c.renders)
            EXPECT_TRUE(im.bm->width() != w || im.bm->height() != h || im.margin == 0);
        else
            EXPECT_TRUE(im.bm->width() == w && im.bm->height() == h);
    }
    // A margin of nothing draws the legend edge to edge: the title's ink reaches the top rows.
    im.widmm = 80;
    im.margin = 0;
    im.widpix = 1000;
    ASSERT_TRUE(im.Redraw());
    EXPECT_EQ(im.bm->height(), probe.NaturalHeight(scratch.canvas(), *legend, 12.5, 80));
}

TEST_F(LegendImageTest, SavesEachTypeAndTheBmpHoldsTheLegendAsDrawn) {
    TlegendImage im(legend.get(), ms.get());
    std::vector<std::string> messages;
    int32_t dones = 0;
    im.onMessage = [&](const std::string& m) { messages.push_back(m); };
    im.onDone = [&] { ++dones; };
    const std::string w = std::to_string(im.bm->width());
    const std::string h = std::to_string(im.bm->height());
    for (const char* name : {"legend.bmp", "legend.tif", "legend.jpg"}) {
        SCOPED_TRACE(name);
        const std::string file = home->path() + name;
        ASSERT_TRUE(im.saveAs(file));
        const std::string id = identify(file);
        EXPECT_NE(id.find(" " + w + " " + h), std::string::npos) << id;
    }
    EXPECT_EQ(dones, 3);
    EXPECT_TRUE(messages.empty());

    // The BMP holds the rendered legend pixel for pixel, and the legend has ink.
    plat::gfx::Bitmap saved(0, 0, plat::gfx::PixelFormat::Bgr24);
    ASSERT_TRUE(plat::gfx::loadImage(home->path() + "legend.bmp", saved));
    ASSERT_EQ(saved.width(), im.bm->width());
    ASSERT_EQ(saved.height(), im.bm->height());
    int64_t differ = 0, ink = 0;
    for (int32_t y = 0; y < saved.height(); ++y)
        for (int32_t x = 0; x < saved.width(); ++x) {
            const int32_t a = saved.pixel(x, y), b = im.bm->bitmap().pixel(x, y);
            differ += a != b;
            ink += b != 0xFFFFFF;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 100) << "the legend drew nothing";

    // A folder the user cannot write keeps the old file and says so; "DONE" does not show.
    const std::string locked = home->path() + "locked/";
    ASSERT_TRUE(os->MakeDirectory(locked));
    const std::string old = locked + "legend.bmp";
    ASSERT_TRUE(im.saveAs(old));
    const std::string before = slurp(old);
    im.widpix = 600;
    ASSERT_TRUE(im.Redraw());
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string failed = runUnprivileged([&]() -> std::string {
        const bool written = im.saveAs(old);
        if (written || dones != 4)
            return "saved, or said done, into a read-only folder";
        return messages.empty() ? "the user was not told" : std::string();
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurp(old), before);
}

} // namespace
} // namespace qv::test::TlegendEditor_test
