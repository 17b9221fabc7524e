// The legend editor of the Resources tab: the legend page (drops from the source lists, row
// sizes, the buttons, the sources and their search values), the legend panel (its settings,
// menu, files and the page designer's legend box) and the legend image export.
#include "PanelsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "editors/TmicroSearch.h"
#include "editors/resources/TlegendImage.h"
#include "editors/resources/TlegendPage.h"
#include "editors/resources/TlegendPanel.h"
#include "editors/resources/TresourcePage.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "page/Tlegend.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <sys/stat.h>

#include <fcntl.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qv::test::TlegendEditor_test {
namespace {

// Base fixture for the legend tests. It holds one style set with its library and, once makePage
// has run, a legend page standing alone on the form. Tests fill the library through entry and then
// drive the page by calling its event handlers directly, in the way the controls would.
class LegendTest : public PanelsFixture {
protected:
    // The globals project and colourLibrary are set before the style set is built, and TearDown
    // undoes this in reverse: first the page, which was given the style set, then the style set,
    // then the globals. Keep the two orders mirrored when adding anything here.
    void SetUp() override {
        PanelsFixture::SetUp();
        project = proj.get();
        colourLibrary = new TcolourLibrary();
        ms = std::make_unique<TmicroStyle>();
        lib = ms->microLibrary.get();
        form->setBounds(0, 0, 1000, 700);
    }
    void TearDown() override {
        // Deleting is harmless when no page was made, because the pointer is then null. A derived
        // fixture whose page belongs to something else has to leave this pointer null, or the page
        // would be deleted twice.
        delete page;
        ms.reset();
        delete colourLibrary;
        colourLibrary = nullptr;
        project = nullptr;
        PanelsFixture::TearDown();
    }
    // Returns a reference to the new library item so that a test can set further fields on it in
    // the same statement. The number goes into UserStyleNum, which is the value the search range
    // is compared with in the search test.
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
        // Setting the selected tab is followed by an explicit doClick with that tab as the sender,
        // since the tests call the page's handler themselves. The same pair of calls is needed
        // wherever a test changes the source or the type.
        page->doClick(page->tabs->getIDtab(TlegendPage::srcSystem));
        return *page;
    }
    void showType(int32_t type) {
        // As the strip reports a click: the tab is the sender.
        page->subTabs->setSel(page->subTabs->getIDtab(type));
        page->doClick(page->subTabs->getIDtab(type));
    }
    // Selects the source rows with these names.
    void pick(const std::vector<std::string>& names) {
        // Earlier picks are cleared first, so a call selects just the names it was given. The
        // order of the names does not matter because selection is by row, a name without a row
        // selects nothing, and a name found on several rows selects them all.
        page->listBox2->clearSelection();
        for (int32_t r = 0; r < page->listBox2->count(); ++r)
            for (const std::string& n : names)
                if (page->listBox2->items().strings(r) == n)
                    page->listBox2->setSelected(r, true);
    }
    // Reads the names through rowEntry, that is, from the entry the page ties to each row and not
    // from the text in the list. A row tied to the wrong entry therefore shows up as a wrong name.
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
    // Asks the page to measure the row now, with the result coming back through the reference. It
    // does not look at the height the list has stored, so a size changed directly in the legend is
    // seen without rebuilding the rows.
    int32_t rowHeight(int32_t row) {
        int32_t h = 0;
        page->doMeasureItem(page->listBox, row, h);
        return h;
    }

    std::unique_ptr<TmicroStyle> ms;
    // Borrowed from ms, which owns the library; it dangles once ms is reset in TearDown.
    TmicroLibrary* lib = nullptr;
    TlegendPage* page = nullptr;
};

TEST_F(LegendTest, DropsInsertWhereTheyFallAndCarryTheirSource) {
    entry(obPolygon, "Woodland", 10);
    entry(obPolygon, "Water", 11);
    entry(obPolygon, "Heath", 12);
    entry(obLine, "Road", 20);
    // The library gets a file name, though nothing is saved here, so that the dropped items have a
    // value to carry in legStylefile, which is compared further down.
    lib->fname = home->path() + "system.styles";
    TlegendPage& p = makePage();
    // The default entries never show in a source list.
    EXPECT_EQ(sourceNames(), (std::vector<std::string>{"Woodland", "Water", "Heath"}));

    // One drop: the source names to select, the legend row they fall on, and the names the whole
    // legend must show afterwards.
    struct Drop {
        std::vector<std::string> picked;
        int32_t row;
        std::vector<std::string> after;
    };
    // The drops build on each other, so their order matters. Water alone becomes Water, Heath,
    // since row 5 lies past the end and appends; Woodland on row 1 then pushes Heath to row 2. The
    // last drop names Heath first, yet Woodland lands first, because the items go in by source row
    // order.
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
        // The uid ties a legend item to its source: looking it up in the system library must give
        // the entry with the same name. The index is asserted before use, as a failed lookup would
        // otherwise be passed on to getItem.
        const TmicroLibraryItem& e = *p.rowEntry(r);
        const int32_t from = lib->find(e.uid);
        ASSERT_GE(from, 0) << e.name;
        EXPECT_EQ(lib->getItem(from)->name, e.name);
        EXPECT_EQ(e.legStylefile, lib->fname);
        EXPECT_TRUE(e.legAutoUpdate);
    }
    EXPECT_EQ(p.firstEntry(), 0);
    // Five is one item from each of the first three drops and two from the last. Equal to the row
    // count, it shows that the target library holds nothing beyond the rows.
    EXPECT_EQ(p.target->getcount(), 5);

    // A drop through the list itself: below the rows appends.
    showType(obLine);
    pick({"Road"});
    const int32_t below = p.listBox->clientHeight() - 2;
    p.doDragDrop(p.listBox, p.listBox2, 5, below);
    EXPECT_EQ(legendNames().back(), "Road");
    // Starts as true so that the refusal has to come from the handler. The list is passed as its
    // own drag source here, which is the case to be turned down.
    bool accept = true;
    p.doDragOver(p.listBox, p.listBox, 5, 5, plat::ui::TDragState::dsDragMove, accept);
    EXPECT_FALSE(accept) << "only the source list's rows are taken";
}

// Drives the buttons through the page's click handler and checks after each step both the order of
// the rows and which buttons are enabled, since those depend on the current row and its place in
// the list.
TEST_F(LegendTest, ButtonsMoveDeleteAndRenameOnlyTheLegendText) {
    entry(obPolygon, "A", 1);
    entry(obPolygon, "B", 2);
    entry(obPolygon, "C", 3);
    TlegendPage& p = makePage();
    pick({"A", "B", "C"});
    p.dropAt(0);
    EXPECT_FALSE(p.delBut->enabled()) << "nothing is current after a drop";

    // Making a row current takes both calls: the index is set on the list, and the click lets the
    // page bring its buttons up to date.
    p.listBox->setItemIndex(1);
    p.doClick(p.listBox);
    EXPECT_TRUE(p.upBut->enabled() && p.downBut->enabled() && p.renameBut->enabled());
    p.doClick(p.upBut);
    EXPECT_EQ(legendNames(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(p.listBox->itemIndex(), 0);
    EXPECT_FALSE(p.upBut->enabled());
    // The current row travels with its item. B was moved up to row 0, so two moves down give A, B,
    // C and then A, C, B, with B on the last row, where the down button has to go off.
    p.doClick(p.downBut);
    p.doClick(p.downBut);
    EXPECT_EQ(legendNames(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_FALSE(p.downBut->enabled());

    // Stands in for the rename prompt. The text comes in by reference, holding the item's name
    // because no legend text was set yet; the hook replaces it and returns true to accept it.
    p.onRenameText = [](std::string& text) {
        EXPECT_EQ(text, "B");
        text = "Broadleaved|woodland";
        return true;
    };
    p.doClick(p.renameBut);
    const TmicroLibraryItem& renamed = *p.rowEntry(2);
    // The new text goes to legName alone. The name, and with it the list's own text, stays as the
    // source has it.
    EXPECT_EQ(renamed.legName, "Broadleaved|woodland");
    EXPECT_EQ(renamed.name, "B");
    EXPECT_EQ(p.listBox->items().strings(2), "B");

    // The change event takes an object and a member function, so the count lives in a small struct
    // instead of a lambda.
    struct Counter {
        int32_t n = 0;
        void hit(plat::TObject*) { ++n; }
    } changes;
    p.onChange = {&changes, &Counter::hit};
    // Rows 0 and 2, A and B, are both selected, and the delete button must remove the two of them
    // together. The change event is expected once for the whole deletion and not once per row.
    p.listBox->setSelected(0, true);
    p.listBox->setSelected(2, true);
    p.listBox->setItemIndex(2);
    p.doClick(p.delBut);
    EXPECT_EQ(legendNames(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(p.target->getcount(), 1);
    EXPECT_EQ(changes.n, 1);
    EXPECT_FALSE(p.delBut->enabled());
}

// Sizes are set straight on the target library in millimetres and compared with the pixel heights
// the page measures, using the page's own ppmm, so the expected values do not depend on the
// screen's resolution.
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
    // A row is the item height, its own gap and the legend's common space added up in millimetres,
    // then scaled and cut to whole pixels. Row 0 comes to 18.5 mm; row 1 has no gap of its own and
    // comes to 13.5 mm.
    const int32_t plain0 = static_cast<int32_t>(std::trunc(pp * (15 + 2 + 1.5)));
    EXPECT_EQ(rowHeight(0), plain0);
    EXPECT_EQ(rowHeight(1), static_cast<int32_t>(std::trunc(pp * (12 + 0 + 1.5))));
    // A title adds its margin to row 0 only; removing it shrinks row 0 again.
    t.legTitle = "Key";
    t.legTitleSize = 4;
    // The title margin is 1.7 times the title size, here 6.8 mm. It is rounded by itself and then
    // added to the already truncated row height, so computing both in one sum could differ by a
    // pixel.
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
    // Not a number, a negative value, a huge finite value and infinity: each gets past a different
    // kind of careless range check, and converting such a double to an integer unbounded would be
    // undefined in C++.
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
        // The bound is the sum of the upper limits, 40 mm height, 10 mm gap, 10 mm space and 17 mm
        // title margin, so 77 mm in pixels, with 1000 pixels of slack on top.
        EXPECT_LE(h, static_cast<int32_t>(pp * (40 + 10 + 10 + 1.7 * 10)) + 1000);
        // The stored value must be the one put in, not the limited one. Not a number never equals
        // itself, so that case has to be tested with isnan on both sides.
        EXPECT_TRUE(t.legSpace == v || (std::isnan(v) && std::isnan(t.legSpace)));
        // Layout and painting have to cope with the same values as measuring, so the page is
        // resized and the list is made to repaint within this loop pass.
        p.doResize(&p);
        p.listBox->invalidate();
        app->processMessages();
        EXPECT_LE(p.listBox->width(), 2 * static_cast<int32_t>(pp * 120) + 100);
    }
}

// Switches between a style file and the system styles, then between object types, and reads the
// source list after each step to see which entries remain.
TEST_F(LegendTest, SourcesAndTheirSearchValues) {
    entry(obPolygon, "Oak wood", 5);
    entry(obPolygon, "Pine wood", 50);
    entry(obLine, "Lane", 7);
    entry(obLine, "Track", 70);
    TlegendPage& p = makePage();
    // The style-file tab shows no list, types or search until a file was read.
    p.tabs->setSel(p.tabs->getIDtab(TlegendPage::srcFile));
    p.doClick(p.tabs->getIDtab(TlegendPage::srcFile));
    EXPECT_TRUE(p.openBut->visible());
    EXPECT_FALSE(p.listBox2->visible() || p.subTabs->visible() || p.search->visible());

    // A style file read with the file button fills the list from it.
    TmicroStyle other;
    // The style file is made from a second, separate style set, so its entries can be told from
    // those of the system library: Bog exists in the file alone.
    TmicroLibrary& f = *other.microLibrary;
    TmicroLibraryItem& e = *f.getItem(f.add(obPolygon));
    e.name = "Bog";
    e.UserStyleNum = 3;
    const std::string file = home->path() + "moor.styles";
    ASSERT_TRUE(f.savetofile(file));
    // Setting the name and then reporting the click has the effect of a file having been chosen
    // with the button; no dialog is opened.
    p.openBut->fname = file;
    p.doClick(p.openBut);
    EXPECT_TRUE(p.listBox2->visible() && p.search->visible());
    EXPECT_EQ(sourceNames(), std::vector<std::string>{"Bog"});
    pick({"Bog"});
    p.dropAt(0);
    EXPECT_EQ(p.rowEntry(0)->legStylefile, file);

    // Each object type keeps its own search range and name.
    p.tabs->setSel(p.tabs->getIDtab(TlegendPage::srcSystem));
    p.doClick(p.tabs->getIDtab(TlegendPage::srcSystem));
    // The range 10 to 99 drops Oak wood with number 5 and keeps Pine wood with number 50. The
    // lines numbered 7 and 70 must both still show afterwards, since the range was set while
    // polygons were the chosen type.
    p.search->min = 10;
    p.search->max = 99;
    p.doClick(p.search);
    EXPECT_EQ(sourceNames(), std::vector<std::string>{"Pine wood"});
    showType(obLine);
    EXPECT_EQ(sourceNames(), (std::vector<std::string>{"Lane", "Track"}));
    EXPECT_EQ(p.search->min, 0);
    showType(obPolygon);
    // Going back to polygons must bring the range back into the search control as well as filter
    // the list; polyMax is where the page keeps the upper end meanwhile.
    EXPECT_EQ(p.search->min, 10);
    EXPECT_EQ(p.polyMax, 99u);
    EXPECT_EQ(sourceNames(), std::vector<std::string>{"Pine wood"});
}

// Builds the whole resource page, opens its Legends item and checks that the legend page made for
// it works on the same style set. The reenter call then runs with that page already in place, and
// the resource page is deleted before the fixture frees the style set.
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

// Adds a small legend of its own, apart from the system library in ms: one polygon, one line and a
// title, enough for the image export to have something to draw.
class LegendImageTest : public LegendTest {
protected:
    void SetUp() override {
        LegendTest::SetUp();
        legend = std::make_unique<TmicroLibrary>(std::string(), ms.get());
        // The default entries are removed before anything is added, so that the legend consists of
        // just the two items below.
        legend->clearDefaults();
        for (const auto& [type, name] : {std::pair{obPolygon, "Woodland"}, {obLine, "Road"}}) {
            TmicroLibraryItem& e = *legend->getItem(legend->add(type));
            e.name = name;
        }
        legend->legTitle = "Key";
    }
    // Has the external identify program read the image, as an independent check that the file is
    // well formed. It returns the format, width and height parted by spaces; a failed run fails
    // the test and shows the program's error output.
    std::string identify(const std::string& file) {
        const std::string out = home->path() + "id.out";
        const std::string err = home->path() + "id.err";
        EXPECT_EQ(runProgramSplit({"identify", "-format", "%m %w %h", file}, out, err), 0)
            << slurp(err);
        return slurp(out);
    }
    std::unique_ptr<TmicroLibrary> legend;
};

// First checks the default size against a height measured separately, then types values into the
// three edits and looks at whether the bitmap was rendered anew or left alone.
TEST_F(LegendImageTest, RendersAtTheChosenSizeAndKeepsItWhenAValueIsRefused) {
    TlegendImage im(legend.get(), ms.get());
    Tlegend probe(ms.get());
    TcanvasBitmap scratch(10, 10);
    // The arguments follow from the defaults: 1000 pixels over 80 mm is 12.5 pixels per mm, and 80
    // mm less a 5 mm margin on each side leaves 70 mm for the legend. The scratch bitmap serves
    // only to lend a canvas for measuring.
    const int32_t natural = probe.NaturalHeight(scratch.canvas(), *legend, 12.5, 70);
    ASSERT_GT(natural, 0);
    EXPECT_EQ(im.bm->width(), 1000);
    // The 125 extra pixels are the top and bottom margins together, 2 times 5 mm at 12.5 pixels
    // per mm, taken before any rounding of a single margin.
    EXPECT_EQ(im.bm->height(), natural + 125);

    // The edit is named by a pointer to member, so one loop can serve all three edits of the image
    // object.
    struct Case {
        Tedit* TlegendImage::*edit;
        const char* text;
        bool renders;
    };
    // The values sit on both sides of each limit: 51 to 3000 pixels wide, more than 30 mm wide,
    // and a margin from 0 up to less than half the width. A margin of 40 mm on both sides of the
    // 80 mm image would leave no room for the legend.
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
        // A margin of 0 leaves the pixel width at 1000, and the height alone need not prove a new
        // rendering, so for that case the accepted margin itself counts as the sign.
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
    // Without margins the legend gets the full 80 mm and nothing is added to its natural height.
    EXPECT_EQ(im.bm->height(), probe.NaturalHeight(scratch.canvas(), *legend, 12.5, 80));
}

// Saves one rendering under several extensions, compares the BMP with the bitmap in memory and
// with an independent drawing, and last tries a save that has to fail.
TEST_F(LegendImageTest, SavesEachTypeAndTheBmpHoldsTheLegendAsDrawn) {
    TlegendImage im(legend.get(), ms.get());
    std::vector<std::string> messages;
    int32_t dones = 0;
    // A save reports through these two hooks, a message on failure and onDone on success, so
    // counting both tells how every save in this test ended.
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
    // Two blank images would also agree pixel for pixel, so the pixels that are not white are
    // counted next to the differences.
    int64_t differ = 0, ink = 0;
    for (int32_t y = 0; y < saved.height(); ++y)
        for (int32_t x = 0; x < saved.width(); ++x) {
            const int32_t a = saved.pixel(x, y), b = im.bm->bitmap().pixel(x, y);
            differ += a != b;
            ink += b != 0xFFFFFF;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 100) << "the legend drew nothing";
    // It is the legend drawn again into a fresh bitmap of that size, inside the margin (5 mm at
    // 12.5 px/mm: 62.5 px, rounded to the even 62).
    TcanvasBitmap fresh(saved.width(), saved.height());
    fresh.fill(0xFFFFFF);
    const int32_t m = plat::round32(im.margin * im.widpix / im.widmm);
    ASSERT_EQ(m, 62);
    // Draws with a new legend object on the bitmap filled with white, using the same scale and the
    // same rounded margin on all four sides. A one pixel shift in the margin would show up as
    // differing pixels.
    Tlegend(ms.get()).doDraw(fresh.canvas(), {m, m, saved.width() - m, saved.height() - m}, *legend,
                             im.widpix / im.widmm);
    differ = 0;
    for (int32_t y = 0; y < saved.height(); ++y)
        for (int32_t x = 0; x < saved.width(); ++x)
            differ += saved.pixel(x, y) != fresh.bitmap().pixel(x, y);
    EXPECT_EQ(differ, 0);

    // A folder the user cannot write keeps the old file and says so; "DONE" does not show.
    const std::string locked = home->path() + "locked/";
    ASSERT_TRUE(os->MakeDirectory(locked));
    const std::string old = locked + "legend.bmp";
    // This first save goes through while the folder can still be written. It creates the old file
    // and raises the count of finished saves to 4.
    ASSERT_TRUE(im.saveAs(old));
    const std::string before = slurp(old);
    // The legend is rendered at another size before the second save, so the old file could not
    // keep its contents if anything were written over it.
    im.widpix = 600;
    ASSERT_TRUE(im.Redraw());
    giveTreeToUnprivileged(home->path());
    // Mode 0555 takes away write permission for everyone, but root ignores it. That is why the
    // tree is handed over first and the save runs without privileges.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // The outcome comes back as text, empty when all went as expected, and is asserted out here
    // instead of inside the call.
    const std::string failed = runUnprivileged([&]() -> std::string {
        const bool written = im.saveAs(old);
        if (written || dones != 4)
            return "saved, or said done, into a read-only folder";
        return messages.empty() ? "the user was not told" : std::string();
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurp(old), before);
}

// Writes a legend with absurd sizes, reads it back and exports it, then compares the picture with
// one made from the same legend set to the limits themselves.
TEST_F(LegendImageTest, ALegendFileOfAnySizesExportsAsItsEditorShowsIt) {
    // A legend file from elsewhere, written and read by the style set's own writer and reader:
    // its sizes are taken within the ranges of the legend panel's sliders, as the legend page
    // shows them, and the file's values stay.
    legend->legTitle = "Key";
    legend->legFontSize = 1e9;
    legend->legTitleSize = 1e300;
    legend->legColumnWidth = -1e300;
    for (auto& e : legend->a) {
        e->heightmm = 1e300;
        e->legGap = std::nan("");
    }
    const std::string file = home->path() + "hostile.legend";
    ASSERT_TRUE(legend->savetofile(file));
    TmicroLibrary read(file, ms.get());
    // Makes sure that the huge value survived writing and reading. If the reader had already
    // limited it, the rest of the test would show nothing about the export.
    ASSERT_DOUBLE_EQ(read.legTitleSize, 1e300);
    TlegendImage im(&read, ms.get());
    std::vector<std::string> messages;
    im.onMessage = [&](const std::string& m) { messages.push_back(m); };
    im.onDone = [] {};
    ASSERT_TRUE(im.Redraw());
    ASSERT_TRUE(im.saveAs(home->path() + "hostile.png"));
    EXPECT_TRUE(messages.empty());
    EXPECT_DOUBLE_EQ(read.legFontSize, 1e9);
    EXPECT_DOUBLE_EQ(read.a.front()->heightmm, 1e300);

    // The same legend at the sliders' ends draws the same picture.
    legend->legFontSize = 6;
    legend->legTitleSize = 10;
    legend->legColumnWidth = 30;
    for (auto& e : legend->a) {
        e->heightmm = 40;
        e->legGap = 0;
    }
    TlegendImage ends(legend.get(), ms.get());
    ASSERT_TRUE(ends.Redraw());
    // Equal sizes are asserted before the loops, so that both bitmaps are read within their
    // bounds.
    ASSERT_EQ(ends.bm->width(), im.bm->width());
    ASSERT_EQ(ends.bm->height(), im.bm->height());
    int64_t differ = 0;
    for (int32_t y = 0; y < im.bm->height(); ++y)
        for (int32_t x = 0; x < im.bm->width(); ++x)
            differ += im.bm->bitmap().pixel(x, y) != ends.bm->bitmap().pixel(x, y);
    EXPECT_EQ(differ, 0);
}

// The Legends item of the Resources tab, its panel wired to its page as the tab wires them.
class LegendPanelTest : public LegendTest {
protected:
    void SetUp() override {
        LegendTest::SetUp();
        // The label gives the first item a value that the label edit can visibly change later on.
        entry(obPolygon, "Woodland", 10).legLabel = "Abc";
        entry(obPolygon, "Water", 11);
        lib->fname = home->path() + "system.styles";
        // The system library is really written here, unlike in the page tests, because dropped
        // items name this file as their source and take updates from it by default.
        ASSERT_TRUE(lib->savetofile(lib->fname));
        resources = new TresourcePage(form.get(), ms.get());
        resources->setBounds(0, 0, 1000, 700);
    }
    void TearDown() override {
        // The resource page goes before the base TearDown, which frees the style set the page was
        // given.
        delete resources;
        resources = nullptr;
        LegendTest::TearDown();
    }
    // Opens the Legends item, which builds the panel and the page, and puts the test hooks in
    // place. Call it before the helpers below, since click and on work through the panel pointer
    // set here.
    TlegendPanel& open() {
        resources->fbar->open(TresourcePage::codeLegends);
        app->processMessages();
        panel = resources->legendPanel;
        page = nullptr; // owned by the tab
        EXPECT_NE(panel, nullptr);
        EXPECT_EQ(panel->legendpage, resources->legendPage);
        hook(*panel);
        return *panel;
    }
    // Replaces the file dialog and the message display. The dialog hook records what it was asked
    // for and returns answer as it stands at that moment, so a test sets answer before the click
    // that needs it.
    void hook(TlegendPanel& p) {
        p.onPickFile = [this](bool save, const std::vector<int32_t>& types) {
            offered.push_back(types);
            saved.push_back(save);
            return answer;
        };
        p.onMessage = [this](const std::string& m) { messages.push_back(m); };
    }
    TlegendPage& lp() const { return *resources->legendPage; }
    // Drops the system styles into the legend and makes row `row` current and selected.
    void fill(int32_t row = 0) {
        lp().tabs->setSel(lp().tabs->getIDtab(TlegendPage::srcSystem));
        lp().doClick(lp().tabs->getIDtab(TlegendPage::srcSystem));
        lp().listBox2->clearSelection();
        for (int32_t r = 0; r < lp().listBox2->count(); ++r)
            lp().listBox2->setSelected(r, true);
        lp().dropAt(0);
        select(row);
    }
    // Makes a single row both selected and current and lets the page react. With -1 nothing is
    // selected and no row is current.
    void select(int32_t row) {
        lp().listBox->clearSelection();
        if (row >= 0)
            lp().listBox->setSelected(row, true);
        lp().listBox->setItemIndex(row);
        lp().doClick(lp().listBox);
    }
    // Reports a side menu choice. With id left at 0 the top item itself was chosen; otherwise id
    // names an entry beneath it, and value carries its text, such as the path of a recent file.
    void click(int32_t top, int32_t id = 0, const std::string& value = {}) {
        panel->sidemenu->ftopid = top;
        panel->sidemenu->fid = id == 0 ? top : id;
        panel->sidemenu->fvalue = value;
        panel->doClick(panel->sidemenu);
    }
    bool on(int32_t id) const { return panel->sidemenu->find(id)->fenabled; }
    // One digit each for Clear, Choose, Save and Save as, in that order, with 1 for enabled. So
    // 0100 means that only Choose can be used, and 1101 that all but Save can.
    std::string menuStates() const {
        std::string out;
        for (const int32_t id : {TlegendPanel::idClear, TlegendPanel::idChoose,
                                 TlegendPanel::idSave, TlegendPanel::idSaveAs})
            out += on(id) ? '1' : '0';
        return out;
    }
    // The height the list itself has laid out, in contrast to rowHeight, which measures anew. If
    // the two differ, the rows were not rebuilt after a change.
    int32_t rowPixels(int32_t row) const { return lp().listBox->itemRect(row).height(); }

    TresourcePage* resources = nullptr;
    TlegendPanel* panel = nullptr;
    std::string answer;
    std::vector<std::vector<int32_t>> offered;
    std::vector<bool> saved;
    std::vector<std::string> messages;
};

// Runs one table over the panel's controls: change the control, report it as the sender, read the
// field it should have set, and compare the list's row height with a new measurement.
TEST_F(LegendPanelTest, EveryControlChangesItsFieldAndRebuildsWhereRowsChange) {
    TlegendPanel& p = open();
    fill(0);
    TmicroLibrary* t = lp().target.get();
    TmicroLibraryItem& e = *lp().rowEntry(0);
    // The title has to be there before the cases run: its size affects row 0 only through the
    // title margin, which an empty title does not have.
    t->legTitle = "Key";
    using Get = std::function<double()>;
    // Every field is read back as a double, so sizes, numbers and check marks fit one table, with
    // true as 1 and false as 0. The last member tells whether row 0 must change its height.
    struct Case {
        const char* name;
        std::function<void()> change;
        Get field;
        double expected;
        bool rowsChange;
    };
    const Case cases[] = {
        {"heiBox", [&] { p.heiBox->setPos(30); }, [&] { return e.heightmm; }, 30, true},
        {"gapBox", [&] { p.gapBox->setPos(4.5); }, [&] { return e.legGap; }, 4.5, true},
        {"spaceBox", [&] { p.spaceBox->setPos(3.2); }, [&] { return t->legSpace; }, 3.2, true},
        {"titleBox", [&] { p.titleBox->setPos(9); }, [&] { return t->legTitleSize; }, 9, true},
        {"fontBox", [&] { p.fontBox->setPos(4.1); }, [&] { return t->legFontSize; }, 4.1, false},
        {"patchBox", [&] { p.patchBox->setPos(33); }, [&] { return t->legPatchWidth; }, 33, false},
        {"widBox", [&] { p.widBox->setPos(100); }, [&] { return t->legColumnWidth; }, 100, false},
        {"borderBox", [&] { p.borderBox->setselid(3); }, [&] { return e.legBorder; }, 3, false},
        {"lineBox", [&] { p.lineBox->setchecked(true); }, [&] { return e.withLine; }, 1, false},
        {"breakBox", [&] { p.breakBox->setchecked(true); }, [&] { return e.withBreak; }, 1, false},
        {"updateBox", [&] { p.updateBox->setchecked(false); }, [&] { return e.legAutoUpdate; }, 0,
         false},
        {"boldBox", [&] { p.boldBox->setchecked(true); }, [&] { return t->legTitleBold; }, 1,
         false},
        {"italicBox", [&] { p.italicBox->setchecked(true); }, [&] { return t->legTitleItalic; }, 1,
         false},
        {"labelEdit", [&] { p.labelEdit->settext("Xyz"); },
         [&] { return e.legLabel == "Xyz" ? 1.0 : 0.0; }, 1, false},
    };
    // The panel tells its controls apart by the sender it is given, so each case needs the
    // matching object. Looking it up with at makes a name without an entry throw instead of
    // passing a null sender.
    const std::map<std::string, plat::TObject*> senders = {
        {"heiBox", p.heiBox},       {"gapBox", p.gapBox},       {"spaceBox", p.spaceBox},
        {"titleBox", p.titleBox},   {"fontBox", p.fontBox},     {"patchBox", p.patchBox},
        {"widBox", p.widBox},       {"borderBox", p.borderBox}, {"lineBox", p.lineBox},
        {"breakBox", p.breakBox},   {"updateBox", p.updateBox}, {"boldBox", p.boldBox},
        {"italicBox", p.italicBox}, {"labelEdit", p.labelEdit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The measured height of row 0 before, and the list's own height of it after.
        const int32_t before = rowPixels(0);
        const int32_t listWidth = lp().listBox->width();
        c.change();
        p.doClick(senders.at(c.name));
        EXPECT_DOUBLE_EQ(c.field(), c.expected);
        int32_t measured = 0;
        lp().doMeasureItem(lp().listBox, 0, measured);
        // Checked for every case, also those that should not alter the height: whatever the
        // control did, the list and a fresh measurement have to agree.
        EXPECT_EQ(rowPixels(0), measured) << "the rows were not measured again";
        if (c.rowsChange) {
            EXPECT_NE(rowPixels(0), before);
        }
        if (std::string(c.name) == "widBox") {
            EXPECT_GT(lp().listBox->width(), listWidth) << "the list follows the column width";
        }
    }
    // Only the selected items change: row 1 kept its options.
    EXPECT_EQ(lp().rowEntry(1)->heightmm, 12);
    EXPECT_FALSE(lp().rowEntry(1)->withLine);

    // Fonts come from the font lists.
    p.fp->setname("Arial");
    p.doClick(p.fp);
    // Compared with the name the font list itself reports after the choice and not with the
    // literal text, so the check holds whichever font it settles on.
    EXPECT_EQ(t->legFont, p.fp->fontname());
    p.fpT->setname("Arial");
    p.doClick(p.fpT);
    EXPECT_EQ(t->legTitleFont, p.fpT->fontname());

    // Removing the title disables its controls and takes the title's margin off row 0.
    const int32_t titled = rowPixels(0);
    p.titleEdit->settext("");
    p.doClick(p.titleEdit);
    EXPECT_EQ(t->legTitle, "");
    EXPECT_FALSE(p.boldBox->enabled() || p.italicBox->enabled() || p.fpT->enabled());
    EXPECT_FALSE(p.titleBox->fenable);
    EXPECT_LT(rowPixels(0), titled);
    p.titleEdit->settext("Map key");
    p.doClick(p.titleEdit);
    // The row gets back exactly its earlier height, because clearing the title left its size at 9.
    // The margin of 1.7 times 9, or 15.3 mm, comes back with the text.
    EXPECT_EQ(rowPixels(0), titled);
    EXPECT_TRUE(p.boldBox->enabled() && p.titleBox->fenable);
}

// Follows the panel from an empty legend through filling, selecting, saving, clearing and
// exporting, checking at each stage which controls and menu entries can be used.
TEST_F(LegendPanelTest, SelectionMenuStatesAndClear) {
    TlegendPanel& p = open();
    // Clear, Choose, Save, Save as.
    EXPECT_EQ(menuStates(), "0100");
    EXPECT_FALSE(p.heiBox->fenable || p.lineBox->enabled() || p.borderBox->enabled());
    EXPECT_FALSE(p.boldBox->enabled()) << "no title yet";
    fill(1);
    EXPECT_TRUE(on(TlegendPanel::idSaveAs)) << "the page's change enables Save as";
    EXPECT_TRUE(on(TlegendPanel::idExport));
    // Save is the one entry still off, as the filled legend has no file name yet.
    EXPECT_EQ(menuStates(), "1101");
    // The item controls show the current row's options.
    lp().rowEntry(1)->heightmm = 22;
    lp().rowEntry(1)->legBorder = 4;
    lp().rowEntry(1)->withBreak = true;
    // The options were written directly into the entry, which the panel does not notice; selecting
    // the row again makes it load them into its controls.
    select(1);
    EXPECT_TRUE(p.heiBox->fenable && p.lineBox->enabled() && p.borderBox->enabled());
    EXPECT_DOUBLE_EQ(p.heiBox->position(), 22);
    EXPECT_EQ(p.borderBox->getselId(), 4);
    EXPECT_TRUE(p.breakBox->fchecked);
    select(-1);
    EXPECT_FALSE(p.heiBox->fenable || p.updateBox->enabled());

    // Clear empties the legend, its settings and the file name; Save stays off until a save.
    answer = home->path() + "a.legend";
    click(TlegendPanel::idSaveAs);
    ASSERT_EQ(p.fname, answer);
    EXPECT_EQ(menuStates(), "1111");
    // The side bar shows the file name as the status of its Legends item, so it has to follow
    // every change of the name.
    EXPECT_EQ(resources->fbar->find(TresourcePage::codeLegends)->fStatus, answer);
    lp().target->legSpace = 4;
    click(TlegendPanel::idClear);
    EXPECT_EQ(lp().listBox->count(), 0);
    EXPECT_EQ(lp().target->getcount(), 0);
    EXPECT_EQ(lp().target->legSpace, 0);
    EXPECT_EQ(p.fname, "");
    EXPECT_EQ(menuStates(), "0100");
    fill(0);
    EXPECT_FALSE(on(TlegendPanel::idSave));

    // Exporting an image leaves the file name and Save alone; a cancelled pop-up writes nothing.
    click(TlegendPanel::idChoose, TlegendPanel::subRecent, home->path() + "a.legend");
    ASSERT_EQ(p.fname, home->path() + "a.legend");
    int32_t runs = 0;
    // Takes the place of the image pop-up: the first run returns false, which is a cancel, and the
    // second returns true. The same target file is checked after each run.
    p.onRunImage = [&](TlegendImage&) { return ++runs > 1; };
    answer = home->path() + "key.jpg";
    click(TlegendPanel::idExport);
    EXPECT_FALSE(os->FileExists(answer));
    click(TlegendPanel::idExport);
    EXPECT_TRUE(os->FileExists(answer));
    EXPECT_EQ(offered.back(), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(p.fname, home->path() + "a.legend");
    EXPECT_EQ(menuStates(), "1111");
}

// Saves a legend with options unlike the defaults, reads it with a foreign parser and with the
// library's own reader, and then tries to save where writing is refused.
TEST_F(LegendPanelTest, SavedLegendsReadBackInOtherReadersAndOurs) {
    TlegendPanel& p = open();
    fill(0);
    TmicroLibrary& t = *lp().target;
    t.legTitle = "Key to the map";
    t.legSpace = 2.5;
    t.legColumnWidth = 90;
    t.legTitleBold = true;
    t.getItem(0)->legName = "Broadleaved|woodland";
    t.getItem(0)->withLine = true;
    t.getItem(1)->heightmm = 20;
    t.getItem(1)->legBorder = 3;
    answer = home->path() + "my.legend";
    click(TlegendPanel::idSaveAs);
    EXPECT_TRUE(saved.back());
    EXPECT_EQ(offered.back(), std::vector<int32_t>{TlegendPanel::kLegendType});
    ASSERT_EQ(p.fname, answer);
    EXPECT_TRUE(messages.empty());

    // Another reader finds the legend section and one section a row.
    const std::string script = home->path() + "read.py";
    {
        std::ofstream py(script);
        // Interpolation is turned off so that a percent sign in a value is taken as plain text,
        // and the non-strict mode accepts repeated keys. Item sections are recognised by names
        // made of digits only.
        py << "import configparser,sys\n"
              "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
              "c.read(sys.argv[1])\n"
              "print(c.has_section('legend'))\n"
              "print(len([s for s in c.sections() if s.isdigit()]))\n"
              "print([k for k in c['legend'] if 'title' in k][:1])\n";
    }
    const std::string out = home->path() + "py.out", err = home->path() + "py.err";
    ASSERT_EQ(runProgramSplit({"python3", script, answer}, out, err), 0) << slurp(err);
    const std::string py = slurp(out);
    // The third printed line is a Python list and starts with a bracket, so cutting there leaves
    // the two results that are compared: the legend section exists, and there are two items.
    EXPECT_EQ(py.substr(0, py.find('[')), "True\n2\n") << py;

    // Ours reads back equal settings, entries and item options.
    TmicroLibrary back(std::string(), ms.get());
    back.clearAll();
    ASSERT_TRUE(back.loadfromfile(answer));
    // The target is fetched again instead of using the reference taken earlier, because saving
    // reads the legend back and pointers from before it should not be relied on.
    const TmicroLibrary& now = *lp().target;
    ASSERT_EQ(back.getcount(), now.getcount());
    EXPECT_EQ(back.legTitle, "Key to the map");
    EXPECT_DOUBLE_EQ(back.legSpace, 2.5);
    EXPECT_DOUBLE_EQ(back.legColumnWidth, 90);
    EXPECT_TRUE(back.legTitleBold);
    for (int32_t i = 0; i < now.getcount(); ++i) {
        const TmicroLibraryItem &a = *back.getItem(i), &b = *now.getItem(i);
        EXPECT_EQ(a.uid, b.uid);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.legName, b.legName);
        EXPECT_DOUBLE_EQ(a.heightmm, b.heightmm);
        EXPECT_EQ(a.legBorder, b.legBorder);
        EXPECT_EQ(a.withLine, b.withLine);
        EXPECT_EQ(a.legStylefile, b.legStylefile);
        EXPECT_EQ(a.legAutoUpdate, b.legAutoUpdate);
    }
    EXPECT_EQ(now.getItem(0)->legName, "Broadleaved|woodland") << "read back after the save";

    // Save writes the changes to the same file.
    lp().target->legTitle = "Second";
    click(TlegendPanel::idSave);
    back.loadfromfile(answer);
    EXPECT_EQ(back.legTitle, "Second");

    // A folder the user cannot write: the legend on screen and its name stay, and the user is
    // told; nothing is read back over the unsaved legend.
    const std::string locked = home->path() + "locked/";
    ASSERT_TRUE(os->MakeDirectory(locked));
    lp().target->legTitle = "Unsaved";
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string fname = p.fname;
    const std::string failed = runUnprivileged([&]() -> std::string {
        // Messages from the earlier steps are dropped first, so any message found afterwards must
        // come from the refused save.
        messages.clear();
        answer = locked + "new.legend";
        click(TlegendPanel::idSaveAs);
        if (p.fname != fname)
            return "Save as changed the file name to " + p.fname;
        if (lp().target->legTitle != "Unsaved" || lp().listBox->count() != 2)
            return "the unsaved legend was replaced";
        if (messages.empty())
            return "the user was not told";
        if (os->FileExists(answer))
            return "a file was written";
        return {};
    });
    EXPECT_EQ(failed, "");
}

// Tries several names that cannot be read as a legend and checks after each that the file name,
// the edited title and the rows are as before and that a message was given.
TEST_F(LegendPanelTest, FilesThatDoNotReadKeepTheLegend) {
    TlegendPanel& p = open();
    fill(0);
    answer = home->path() + "kept.legend";
    click(TlegendPanel::idSaveAs);
    // Changed after the save and not written, so the title tells a legend that was kept from one
    // that was loaded again from its file.
    lp().target->legTitle = "Being edited";
    const std::string garbage = home->path() + "garbage.legend";
    {
        std::ofstream f(garbage, std::ios::binary);
        // The text contains zero bytes, so its length of 16 is given explicitly; without it the
        // string would end at the first of them. It forms the start of a PNG file and is followed
        // by 200 bytes of 0xFF.
        f << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << std::string(200, '\xff');
    }
    struct Case {
        std::string file;
        const char* why;
    };
    const Case cases[] = {
        {home->path() + "missing.legend", "a missing file"},
        {garbage, "a file that is not a legend"},
        {std::string(), "no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        messages.clear();
        EXPECT_FALSE(p.loadfile(c.file));
        EXPECT_EQ(p.fname, home->path() + "kept.legend");
        EXPECT_EQ(lp().target->legTitle, "Being edited");
        EXPECT_EQ(lp().listBox->count(), 2);
        EXPECT_FALSE(messages.empty());
    }
    // The recent-file entry reads the file again.
    click(TlegendPanel::idChoose, TlegendPanel::subRecent, home->path() + "kept.legend");
    // The title is empty again, since the file was saved before the title was typed. This shows
    // that the file was really read, with its two rows and with no row current.
    EXPECT_EQ(lp().target->legTitle, "");
    EXPECT_EQ(lp().listBox->count(), 2);
    EXPECT_EQ(lp().listBox->itemIndex(), -1);
}

// Sets the times of the legend file and the style file by hand, once with the styles newer and
// once with the legend newer, and checks which name the item has after loading.
TEST_F(LegendPanelTest, AnAutoUpdatingItemFollowsOnlyANewerStyleFile) {
    TlegendPanel& p = open();
    fill(0);
    // The item comes from a style file of its own, not the source the page shows.
    const std::string styles = home->path() + "shared.styles";
    ASSERT_TRUE(lib->savetofile(styles));
    lp().rowEntry(0)->legStylefile = styles;
    answer = home->path() + "auto.legend";
    click(TlegendPanel::idSaveAs);
    ASSERT_TRUE(lp().rowEntry(0)->legAutoUpdate);
    // Renames the polygon in the library and writes the style file again. The item is found by its
    // present name, so a second call has to pass the name that the first one gave it.
    const auto restyle = [&](const std::string& from, const std::string& to) {
        lib->getItem(lib->find(from, obPolygon))->name = to;
        ASSERT_TRUE(lib->savetofile(styles));
    };
    const auto stamp = [](const std::string& f, int64_t secs) {
        // The first entry is the access time and the second the modification time. Setting them
        // outright makes the order of the two files certain, where saves in quick succession might
        // carry equal times.
        struct timespec ts[2] = {{secs, 0}, {secs, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), ts, 0), 0);
    };
    // A style file newer than the legend renames the item; its legend options stay.
    lp().rowEntry(0)->legLabel = "Kept";
    // Saved again so that the legend file holds the new label and the name Woodland. Neither load
    // below writes the file, so it still says Woodland in the second half.
    click(TlegendPanel::idSave);
    restyle("Woodland", "Forest");
    stamp(answer, 1'600'000'000);
    stamp(styles, 1'700'000'000);
    ASSERT_TRUE(p.loadfile(answer));
    EXPECT_EQ(lp().rowEntry(0)->name, "Forest");
    EXPECT_EQ(lp().rowEntry(0)->legLabel, "Kept");
    // An older one leaves the item as the legend file holds it.
    restyle("Forest", "Wood");
    stamp(answer, 1'700'000'000);
    stamp(styles, 1'600'000'000);
    ASSERT_TRUE(p.loadfile(answer));
    // The style file now says Wood and the last load showed Forest, so Woodland can only have come
    // from the legend file itself.
    EXPECT_EQ(lp().rowEntry(0)->name, "Woodland");
}

// Edits the legend in three situations, before a box is attached, while one is, and after it is
// freed, and calls leave each time; only in the second may the file change.
TEST_F(LegendPanelTest, TheLegendBoxLegendIsOpenedAndWrittenBackOnlyForItsBox) {
    // A legend chosen from the menu before any legend box asked is not written on leaving.
    TlegendPanel& p = open();
    fill(0);
    answer = home->path() + "menu.legend";
    click(TlegendPanel::idSaveAs);
    // The contents are kept for comparison: the title is changed next, so a write on leaving would
    // alter the file.
    const std::string menuFile = slurp(answer);
    lp().target->legTitle = "Changed";
    resources->leave();
    EXPECT_EQ(slurp(answer), menuFile);

    // The box's legend file opens through command 3 and is written back on leaving.
    TmicroLibrary boxLegend(std::string(), ms.get());
    boxLegend.clearAll();
    boxLegend.legTitle = "Box legend";
    const std::string boxFile = home->path() + "box.legend";
    ASSERT_TRUE(boxLegend.savetofile(boxFile));
    auto* box = new TQVcontrol(form.get());
    // The box is a plain control whose key holds the path of its legend file; that path is what
    // the command loads.
    box->key = boxFile;
    resources->setLegendControl(box);
    resources->doCommand(3);
    EXPECT_EQ(p.fname, boxFile);
    EXPECT_EQ(lp().target->legTitle, "Box legend");
    EXPECT_EQ(resources->fbar->getSel()->code, TresourcePage::codeLegends);
    lp().target->legTitle = "Edited for the box";
    resources->leave();
    TmicroLibrary back(std::string(), ms.get());
    ASSERT_TRUE(back.loadfromfile(boxFile));
    EXPECT_EQ(back.legTitle, "Edited for the box");

    // The page designer frees its box: nothing holds it and leaving writes nothing.
    delete box;
    EXPECT_EQ(resources->legendControl(), nullptr);
    EXPECT_EQ(p.legendControl(), nullptr);
    lp().target->legTitle = "After the box went";
    resources->leave();
    ASSERT_TRUE(back.loadfromfile(boxFile));
    EXPECT_EQ(back.legTitle, "Edited for the box");
}

// Gives the command with the Legends item never opened, so it has to build the panel and page, tie
// them together and pass the box on. The fixture's open is not called, so its panel pointer stays
// null and helpers such as click cannot be used here.
TEST_F(LegendPanelTest, CommandThreeBeforeTheItemWasOpenedBuildsIt) {
    auto* box = new TQVcontrol(form.get());
    resources->setLegendControl(box);
    resources->doCommand(3);
    app->processMessages();
    ASSERT_NE(resources->legendPanel, nullptr);
    ASSERT_NE(resources->legendPage, nullptr);
    EXPECT_EQ(resources->legendPanel->legendpage, resources->legendPage);
    EXPECT_EQ(resources->legendPanel->legendControl(), box);
    EXPECT_EQ(resources->legendPanel->fname, "") << "an empty key loads nothing";
    EXPECT_EQ(resources->fbar->getSel()->code, TresourcePage::codeLegends);
    delete box;
}

} // namespace
} // namespace qv::test::TlegendEditor_test
