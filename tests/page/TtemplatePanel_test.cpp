// The page design side panel: its menus in both modes, the menu rules, binding to the selected
// box with the property tabs, zooming, the status field, and the commands: adding, deleting,
// selecting and ordering boxes, the paper and snap controls and the template files.

#include "TemplatePanelFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Ttabs.h"
#include "foundation/TQVini.h"
#include "page/panels/TboxPage.h"
#include "page/panels/TmapPage.h"
#include "page/r_Page.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qv::test::TtemplatePanel_test {
namespace {

// Runs the side panel's menus and controls against a small tree of boxes and checks the tree, the
// view and the panel afterwards. Selecting a box binds the panel and its property pages to it
// through fp; a command then goes through choose with a menu id and an entry id, or through a
// control and doClick. Tests that read a menu built on demand call doPopulate first. Commands that
// ask for a file take their answer from nextPick, so it is set beforehand, and delayed edits only
// take effect once wait has let enough time pass.
std::string slurpFile(const std::string& file) {
    // Binary mode keeps the \r\n line ends as they are, so two reads can be compared byte for
    // byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TtemplatePanelTest : public TemplatePanelFixture {
protected:
    // The ids come in menu order, so comparing the whole vector checks the order and the absence
    // of extra entries too.
    [[nodiscard]] std::vector<int32_t> entryIds(const TmenuItem3& m) const {
        std::vector<int32_t> ids;
        for (const auto& e : m.items)
            ids.push_back(e->id);
        return ids;
    }
    [[nodiscard]] std::vector<std::string> entryCaptions(const TmenuItem3& m) const {
        std::vector<std::string> out;
        for (const auto& e : m.items)
            out.push_back(e->caption);
        return out;
    }
    // The enabled tabs' ids.
    [[nodiscard]] std::vector<int32_t> enabledTabs() const {
        // Disabled tabs stay in the list and are skipped here, so the result keeps the tab order.
        std::vector<int32_t> ids;
        for (const auto& t : sp->tabs->list)
            if (t->enabled)
                ids.push_back(t->id);
        return ids;
    }
    // The view at a known size and page millimetres a pixel around a page point (mm from the
    // page's left and bottom edges).
    void viewAt(int32_t w, int32_t h, double mmPerPixel, double xmm, double ymm) {
        tv->setBounds(0, 0, w, h);
        // The new size is settled before the scale and centre are set, so that handling the resize
        // cannot overwrite them.
        app->processMessages();
        Tview& v = *tv->view;
        // The view works in metres: 0.3 mm a pixel becomes 0.0003, and a view of 800 by 600 pixels
        // then covers 240 by 180 mm.
        v.setmp(mmPerPixel / 1000);
        v.centrex = xmm / 1000;
        v.centrey = ymm / 1000;
        // The view was set without the panel's own zoom, so magnify, the inverse of the view
        // scale, is brought into line by hand.
        f->magnify = 1 / v.fscale;
    }
    // Every box of the page with the page itself first.
    [[nodiscard]] std::vector<Tpageitem*> boxes() const { return f->root->subtree(); }
};

TEST_F(TtemplatePanelTest, MenusOfBothModes) {
    struct Row {
        int32_t id;
        const char* caption;
        const char* help;
    };
    // Both modes use the same ids for related commands, with other captions: 1 imports a template
    // into a page but opens one in template mode. Ids 9 and 8 exist in template mode only, which
    // makes twelve rows instead of ten.
    const struct {
        const char* mode;
        bool asTemplate;
        std::vector<Row> rows;
    } cases[] = {
        {"page",
         false,
         {{11, "New page design", ""},
          {1, "Import template file", "page-design|import"},
          {2, "Save project", "page-design|save"},
          {3, "Save as template", ""},
          {6, "Zoom", "page-design|zoom"},
          {4, "Add new box", ""},
          {12, "Select box", ""},
          {10, "Change the type of the current box", ""},
          {14, "Change the order of the current box", ""},
          {5, "Delete the current box", "page-design|delete"}}},
        {"template",
         true,
         {{11, "New template", ""},
          {1, "Open template file", "page-design|open"},
          {2, "Save template", "page-design|savetemplate"},
          {3, "Save template as", ""},
          {9, "Edit system default template", ""},
          {8, "Save template as system default", ""},
          {6, "Zoom", "page-design|zoom"},
          {4, "Add new box", ""},
          {12, "Select box", ""},
          {10, "Change the type of the current box", ""},
          {14, "Change the order of the current box", ""},
          {5, "Delete the current box", "page-design|delete"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        makePanel(c.asTemplate);
        EXPECT_EQ(sp->height(), os->gp(580));
        // Fatal on a mismatch, because the loop below fetches an item for every expected row.
        ASSERT_EQ(sp->sidemenu->getcount(), static_cast<int32_t>(c.rows.size()));
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const Tsidemenuitem& it = *sp->sidemenu->getitem(static_cast<int32_t>(i));
            EXPECT_EQ(it.id, c.rows[i].id) << i;
            EXPECT_EQ(it.fcaption, c.rows[i].caption) << i;
            EXPECT_EQ(it.helpString, c.rows[i].help) << i;
        }
        EXPECT_EQ(entryIds(*item(11).menu), (std::vector<int32_t>{20, 21, 22}));
        EXPECT_EQ(entryCaptions(*item(11).menu),
                  (std::vector<std::string>{"Page with default map collar",
                                            "Page with default map box", "Blank page"}));
        const TmenuItem3& add = *item(4).menu;
        EXPECT_TRUE(item(4).startOfGroup);
        // These ids are the box types that later tests pass to choose(4, type). The indexes used
        // below follow from this order: 3 is type 4, the text; 7 is type 2, the plain panel; 8 is
        // type 1, the template.
        EXPECT_EQ(entryIds(add), (std::vector<int32_t>{5, 6, 11, 4, 15, 10, 3, 2, 1}));
        EXPECT_EQ(add.items[3]->caption, "text");
        EXPECT_EQ(add.items[3]->hint, "page-design|richtext");
        EXPECT_TRUE(add.items[7]->endOfGroup) << "the plain panel ends a group";
        EXPECT_EQ(add.items[8]->hint, "page-design|template");
        // Template mode: "Save template" waits for a file.
        EXPECT_EQ(item(2).fenabled, !c.asTemplate);
    }
}

TEST_F(TtemplatePanelTest, MenuRulesFollowTheSelection) {
    // A percentage entry has the percentage as its id, so doZoom takes 150 for 150%. Ids 1 and 2
    // stay free for the entries that fit something into the view, and 2 is offered only while a
    // box is bound.
    const std::vector<int32_t> percents{25, 50, 75, 100, 150, 200, 300, 400};
    sp->setP(f->root.get());
    std::vector<int32_t> pageZoom{1};
    pageZoom.insert(pageZoom.end(), percents.begin(), percents.end());
    EXPECT_EQ(entryIds(*item(6).menu), pageZoom);
    // Delete, change of type and change of order make no sense for the page itself, so all three
    // are off until a box is selected.
    for (const int32_t id : {5, 10, 14})
        EXPECT_FALSE(item(id).fenabled) << id;
    EXPECT_FALSE(sp->tabs->visible());
    EXPECT_TRUE(sp->paperBox->visible());

    // The page was bound by calling setP directly; this goes through the furniture's selection and
    // so checks that the panel follows it.
    select(map);
    EXPECT_EQ(sp->fp, map) << "the furniture's selection binds the panel";
    std::vector<int32_t> boxZoom{1, 2};
    boxZoom.insert(boxZoom.end(), percents.begin(), percents.end());
    EXPECT_EQ(entryIds(*item(6).menu), boxZoom);
    for (const int32_t id : {5, 10, 14})
        EXPECT_TRUE(item(id).fenabled) << id;
    EXPECT_TRUE(sp->tabs->visible());
    EXPECT_FALSE(sp->paperBox->visible());
    EXPECT_EQ(item(2).fcaption, "Save project") << "no project";
}

TEST_F(TtemplatePanelTest, DropDownsListTypesBoxesAndOrderByPosition) {
    // Change of type: every type but the box's own.
    const struct {
        int32_t type;
        // Besides the box's own type (3 for the map, 2 for the panel), type 1, the template, is
        // missing from both lists: it can be added but not changed to.
        std::vector<int32_t> offered;
    } types[] = {{piMap, {2, 5, 6, 11, 4, 15, 10}}, {piPanel, {5, 6, 11, 4, 15, 10, 3}}};
    for (const auto& c : types) {
        SCOPED_TRACE(c.type);
        select(c.type == piMap ? map : panel);
        // The menu depends on the selected box, so it is filled again for each case; comparing the
        // full list also shows that no entries of the previous case remain.
        sp->doPopulate(&item(10));
        EXPECT_EQ(entryIds(*item(10).menu), c.offered);
    }
    // Select box: the page, then each box by type name and running number, in tree order.
    sp->doPopulate(&item(12));
    // The page counts as number 1, so the first box is 2. Numbering goes into a box before moving
    // on: "text 5" is the child of panel 4 and comes before image 6.
    EXPECT_EQ(entryCaptions(*item(12).menu),
              (std::vector<std::string>{"page", "map collar 2", "text 3", "blank panel 4", "text 5",
                                        "image 6"}));
    // Change order: entries enabled by the box's place among its siblings.
    const struct {
        // An entry is enabled only if it would move the box. The first box cannot go further back,
        // the last cannot go further up, and an only child is both first and last.
        const char* what;
        Tpageitem* box;
        std::vector<bool> enabled; // 1 to back, 2 to top, 3 back one, 4 up one
    } orders[] = {{"first", map, {false, true, false, true}},
                  {"middle", text, {true, true, true, true}},
                  {"last", image, {true, false, true, false}},
                  {"only child", child, {false, false, false, false}}};
    for (const auto& c : orders) {
        SCOPED_TRACE(c.what);
        select(c.box);
        sp->doPopulate(&item(14));
        const TmenuItem3& m = *item(14).menu;
        ASSERT_EQ(entryIds(m), (std::vector<int32_t>{1, 2, 3, 4}));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(m.items[i]->enabled, c.enabled[i]) << i;
    }
    // The menu still holds the four entries of the last case, so this also checks that populating
    // it for the page empties it.
    select(f->root.get());
    sp->doPopulate(&item(14));
    EXPECT_TRUE(item(14).menu->items.empty()) << "the page has no order";
}

TEST_F(TtemplatePanelTest, SelectBoxOnAPageWithOneMapBox) {
    // The page is built anew, so the box is looked up with getItem(0) from here on and not through
    // the fixture's pointers.
    f->LoadNewPageWithMap(true);
    sp->doPopulate(&item(12));
    EXPECT_EQ(entryCaptions(*item(12).menu), (std::vector<std::string>{"page", "map collar 2"}));
    // Hovering an entry highlights its box; leaving the entries clears it.
    sp->doBoxmenu(item(12).menu->items[1].get());
    EXPECT_EQ(tv->boxmenuItem, f->root->getItem(0));
    sp->doBoxmenu(nullptr);
    EXPECT_EQ(tv->boxmenuItem, nullptr);
    // The entry's id is the running number from its caption, so 2 picks the map box.
    choose(12, 2);
    EXPECT_EQ(f->selected(), f->root->getItem(0));
    EXPECT_EQ(sp->fp, f->root->getItem(0));
}

TEST_F(TtemplatePanelTest, ZoomToThePageAndToABox) {
    viewAt(600, 500, 0.5, 105, 148.5);
    const double ppmm = os->getppmm();
    sp->zoomto(*f->root);
    Tview& v = *tv->view;
    // Each direction needs its size divided by the pixels available, and the larger result fits
    // both. Here that is the height: 297 / 500 = 0.594 mm a pixel against 210 / 600 = 0.35. The
    // factor 1.2 leaves a margin: at 0.7128 mm a pixel the page takes about 417 of the 500 pixels.
    const double pageScale = ppmm * std::max(0.297 / 500, 0.210 / 600) * 1000 * 1.2;
    EXPECT_NEAR(v.fscale, pageScale, 1e-9);
    EXPECT_NEAR(f->magnify, 1 / pageScale, 1e-9);
    EXPECT_EQ(sp->zoomPercent(), std::lround(100 / pageScale));
    EXPECT_NEAR(v.centrex, 0.105, 1e-12);
    EXPECT_NEAR(v.centrey, 0.1485, 1e-12);
    EXPECT_EQ(item(6).fcaption, "Zoom: " + std::to_string(sp->zoomPercent()) + "%");

    // A box with 20 mm round it, centred.
    sp->zoomto(*map);
    // The map is 150 by 100 mm, so 20 mm on each side makes 190 by 140. This time the width
    // decides, 0.19 / 600 against 0.14 / 500, and there is no factor of 1.2.
    const double boxScale = ppmm * std::max(0.14 / 500, 0.19 / 600) * 1000;
    EXPECT_NEAR(v.fscale, boxScale, 1e-9);
    EXPECT_NEAR(v.centrex, 0.095, 1e-12);
    // World y runs upwards from the page's bottom edge: the box's centre lies 70 mm below the top,
    // and 297 - 70 = 227.
    EXPECT_NEAR(v.centrey, 0.227, 1e-12);

    // A percentage keeps the centre.
    sp->doZoom(150);
    EXPECT_NEAR(f->magnify, 1.5, 1e-12);
    EXPECT_NEAR(v.fscale, 100.0 / 150, 1e-9);
    EXPECT_NEAR(v.centrex, 0.095, 1e-12);
    EXPECT_EQ(item(6).fcaption, "Zoom: 150%");

    // Zoom to extent: the page scale again and the page with 10 mm round it as the extent.
    sp->doZoom(1);
    EXPECT_NEAR(v.fscale, pageScale, 1e-9);
    // In metres: 10 mm beyond each edge of a 210 by 297 mm page, from -10 to 220 across and from
    // -10 to 307 upwards.
    EXPECT_NEAR(v.extent.left, -0.01, 1e-12);
    EXPECT_NEAR(v.extent.bottom, -0.01, 1e-12);
    EXPECT_NEAR(v.extent.right, 0.22, 1e-12);
    EXPECT_NEAR(v.extent.top, 0.307, 1e-12);
}

TEST_F(TtemplatePanelTest, StatusFieldShowsThePagePointOnThePageOnly) {
    const struct {
        double x, y;
        // The page's edges belong to it, so 0 and the full width and height still show a point,
        // while 0.1 mm outside leaves the field empty.
        const char* shown;
    } cases[] = {{0.0123, 0.0456, "12.3mm, 45.6mm"},
                 {0, 0, "0.0mm, 0.0mm"},
                 {0.210, 0.297, "210.0mm, 297.0mm"},
                 {-0.0001, 0.01, ""},
                 {0.01, 0.2971, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The world position is written directly, in metres, because a pointer moves in whole
        // pixels and could not hit the edges exactly.
        tv->view->worldx = c.x;
        tv->view->worldy = c.y;
        sp->doCoord(tv);
        EXPECT_EQ(rstatus, c.shown);
    }
    // A real pointer move over the page reaches the field.
    rstatus = "unset";
    // The field held "unset" before, so finding "mm, " in it proves that the move itself got
    // through to the handler.
    moveTo(px(105, 148));
    EXPECT_NE(rstatus.find("mm, "), std::string::npos) << rstatus;
}

TEST_F(TtemplatePanelTest, AddedBoxesTakeAQuarterOfTheViewCentredOnWholeMillimetres) {
    const struct {
        const char* what;
        int32_t type;
        // The view covers 240 by 180 mm, so a quarter is 60 by 45. The north point and the scale
        // bar get smaller shapes of their own.
        double w, h;
    } cases[] = {{"north point", piNorth, 15, 15},
                 {"scale bar", piScaleBar, 60, 7.5},
                 {"text", piRichText, 60, 45},
                 {"map", piMap, 60, 45},
                 {"plain panel", piPanel, 60, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, so that every box is measured against the same view and centre.
        viewAt(800, 600, 0.3, 105, 148.5);
        choose(4, c.type);
        Tpageitem* b = f->selected();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->ftype, c.type);
        EXPECT_EQ(sp->fp, b);
        EXPECT_DOUBLE_EQ(b->fwidth, c.w);
        EXPECT_DOUBLE_EQ(b->fheight, c.h);
        // The left edge is the centre less half the width, rounded: 105 - 30 = 75 for a map, while
        // 105 - 7.5 = 97.5 goes to the even 98 for the north point. getx is used because it gives
        // a position on the page even if the new box was placed inside another one.
        EXPECT_DOUBLE_EQ(b->getx(), std::nearbyint(105 - c.w / 2));
        // gety counts from the page's bottom, so it is turned round first. For the scale bar the
        // distance from the top is 297 - (3.75 + 148.5) = 144.75, rounded to 145.
        EXPECT_DOUBLE_EQ(f->root->fheight - b->gety(), std::nearbyint(297 - (c.h / 2 + 148.5)));
    }
    // With the view on the page's bottom-left corner the box lies partly off the page.
    viewAt(800, 600, 0.3, 0, 0);
    choose(4, piPanel);
    Tpageitem* off = f->selected();
    ASSERT_EQ(off->ftype, piPanel);
    // leftmm and topmm are offsets from the parent, so they can be read as page positions only if
    // the parent is the page.
    EXPECT_EQ(off->parent, f->root.get());
    EXPECT_DOUBLE_EQ(off->leftmm, -30);
    EXPECT_DOUBLE_EQ(off->topmm, 274) << "274.5 to even";
    // A view so far in that a quarter of it is not 5 mm still gives a box that can be picked.
    viewAt(800, 600, 0.01, 105, 148.5);
    choose(4, piPanel);
    // The view covers 8 by 6 mm here, so a quarter would be 2 by 1.5 mm; both sides are raised to
    // 5.
    EXPECT_DOUBLE_EQ(f->selected()->fwidth, 5);
    EXPECT_DOUBLE_EQ(f->selected()->fheight, 5);
}

TEST_F(TtemplatePanelTest, PaperListAndSizeEdits) {
    sp->setP(f->root.get());
    // Current printer paper, landscape, on A4.
    sp->paperBox->setIndex(2);
    sp->doClick(sp->paperBox);
    EXPECT_DOUBLE_EQ(f->root->fwidth, 297);
    EXPECT_DOUBLE_EQ(f->root->fheight, 210);
    // A listed paper locks the edits, but they still show its size.
    EXPECT_FALSE(sp->widedit->enabled());
    EXPECT_FALSE(sp->heiedit->enabled());
    EXPECT_EQ(sp->widedit->gettext(), os->DoubleToStr(1, 297.0));
    // A printer turned landscape still gives the same portrait entry.
    print->flandscape = true;
    sp->paperBox->setIndex(1);
    sp->doClick(sp->paperBox);
    // Put back at once, so that the printer is portrait again for the rest of the test.
    print->flandscape = false;
    EXPECT_DOUBLE_EQ(f->root->fwidth, 210);
    EXPECT_DOUBLE_EQ(f->root->fheight, 297);
    // The custom entry opens the edits.
    sp->paperBox->setIndex(0);
    sp->doClick(sp->paperBox);
    EXPECT_TRUE(sp->widedit->enabled());

    // Typed widths: only a size changes the page, and only once typing has paused for 1 s.
    const struct {
        const char* typed;
        double width;
    } cases[] = {{"abc", 210}, {"0", 210}, {"-20", 210}, {"150", 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 210, so a refused text has to leave exactly that value.
        f->root->fwidth = 210;
        sp->widedit->settext(c.typed);
        sp->widedit->ForceChange();
        // 999 ms and then 1 ms meet the one second delay from both sides: the page must not change
        // before it and must have changed at it.
        wait(999);
        EXPECT_DOUBLE_EQ(f->root->fwidth, 210) << "not before the delay";
        wait(1);
        EXPECT_DOUBLE_EQ(f->root->fwidth, c.width);
        // A width of zero must not get through to the view's scale, where fitting the page could
        // give infinity or NaN.
        EXPECT_TRUE(std::isfinite(tv->view->fscale));
    }
}

TEST_F(TtemplatePanelTest, SnapMovesEveryOffsetAndSizeButThePagesToTheGrid) {
    // Values off the 2.5 mm grid for a box on the page, for a box inside another one and for the
    // page itself.
    map->leftmm = 21.3;
    map->fwidth = 151.1;
    child->topmm = 35.9;
    f->root->fwidth = 211.3;
    sp->doResize(sp);
    // The id is the grid in hundredths of a millimetre, so 250 stands for 2.5 mm.
    sp->snapBox->setselid(250);
    sp->doClick(sp->snapBox);
    EXPECT_DOUBLE_EQ(f->snapGrid, 2.5);
    EXPECT_DOUBLE_EQ(f->root->fwidth, 211.3) << "the page keeps its size";
    for (Tpageitem* b : boxes()) {
        if (b == f->root.get())
            continue;
        // std::remainder measures the distance to the nearest multiple: 0 for 22.5, but -1.2 for
        // 21.3. Offsets count from the parent, so a nested box is on the grid within its parent.
        for (const double v : {b->leftmm, b->topmm, b->fwidth, b->fheight})
            EXPECT_DOUBLE_EQ(std::remainder(v, 2.5), 0) << r_Page::TypeName(b->ftype) << " " << v;
    }
}

TEST_F(TtemplatePanelTest, PropertyTabsByBoxType) {
    using T = TtemplatePanel;
    // add returns an index, which getItem turns into the box. The calls in the table run while it
    // is being built, so all the added boxes exist before the first case selects anything.
    const auto added = [this](int32_t type) { return f->root->getItem(f->root->add(type)); };
    const struct {
        const char* what;
        Tpageitem* box;
        std::vector<int32_t> enabled;
        int32_t selected; // 0: unchanged
    } cases[] = {
        {"map", map, {T::tabMap, T::tabCollar, T::tabGrid, T::tabEdge, T::tabPanel}, T::tabMap},
        // The map's tab is not the text's: it gives way to "Panel".
        {"text", text, {T::tabText, T::tabArrow, T::tabPanel}, T::tabPanel},
        {"plain panel", panel, {T::tabArrow, T::tabPanel}, 0},
        {"image", image, {T::tabImage, T::tabRtf, T::tabArrow, T::tabPanel}, 0},
        {"north point", added(piNorth), {T::tabNorth, T::tabPanel}, T::tabNorth},
        {"scale bar", added(piScaleBar), {T::tabScale, T::tabPanel}, T::tabScale},
        {"legend", added(piLegend), {T::tabLegend, T::tabPanel}, 0},
        {"document", added(piWord), {T::tabDoc, T::tabArrow, T::tabPanel}, 0},
    };
    // The order of the cases matters, since the selected tab carries over from one box to the
    // next: the text case finds the map's tab in front and has to leave it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tpageitem* b = c.box;
        select(b);
        EXPECT_EQ(enabledTabs(), c.enabled);
        if (c.selected) {
            EXPECT_EQ(sp->tabs->selected()->id, c.selected);
        }
        EXPECT_EQ(page->fp, b) << "the panel page is bound to every box";
    }
    // An image box the side menu adds opens on its "Image" tab, whatever tab showed before:
    // the panel's binding after the add keeps it.
    for (Tpageitem* before : {map, text, image}) {
        select(before);
        choose(4, piImage);
        ASSERT_EQ(f->selected()->ftype, piImage);
        EXPECT_EQ(sp->tabs->selected(), sp->imageT) << r_Page::TypeName(before->ftype);
    }
    select(image);
    // One tab serves two types of box and changes its name with the selection: "Caption" for an
    // image, "Text" for a rich text box.
    EXPECT_EQ(sp->rtfT->shownName(), "Caption") << "an image's rich text";
    const int32_t rich = f->root->add(piRichText);
    select(f->root->getItem(rich));
    EXPECT_EQ(sp->rtfT->shownName(), "Text");
    EXPECT_EQ(sp->tabs->selected(), sp->rtfT);
    select(f->root.get());
    EXPECT_FALSE(sp->tabs->visible()) << "the page has no property tabs";
}

TEST_F(TtemplatePanelTest, PagesAreMadeOnTheirFirstClickAndKept) {
    // Selecting a map box selects its "Map" tab, which makes the page.
    EXPECT_EQ(sp->pageOf(TtemplatePanel::tabMap), nullptr);
    select(map);
    TboxPage* mp = sp->pageOf(TtemplatePanel::tabMap);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->fp, map);
    EXPECT_EQ(sp->mapT->page(), mp);
    // A scale bar leaves the map page alive and bound to the map box.
    const int32_t s = f->root->add(piScaleBar);
    select(f->root->getItem(s));
    EXPECT_EQ(sp->pageOf(TtemplatePanel::tabMap), mp);
    // A page whose tab does not apply to the selected box keeps its old binding, so fp of a hidden
    // page may differ from the panel's fp.
    EXPECT_EQ(mp->fp, map);
    sp->doClick(sp->mapT);
    EXPECT_EQ(sp->pageOf(TtemplatePanel::tabMap), mp) << "kept";
    // pageOf returns the base type, so the cast confirms which kind of page the tab made.
    EXPECT_NE(dynamic_cast<TmapPage*>(mp), nullptr);
}

TEST_F(TtemplatePanelTest, AChangeOnAPageRedrawsThePageOnce) {
    tv->drawFurniture(true);
    const int before = texts;
    // Measured on a second drawing, so that work done only the first time does not raise the
    // count.
    tv->drawFurniture(true);
    const int perDraw = texts - before;
    ASSERT_GT(perDraw, 0);
    select(text);
    // Drawing caused by the selection is finished before the count starts, leaving only what the
    // click below draws. No messages are processed after that click, so the drawing has to happen
    // within it.
    app->processMessages();
    const int start = texts;
    page->hbox->setchecked(true);
    page->doClick(page->hbox);
    EXPECT_TRUE(text->centreH);
    EXPECT_EQ(texts - start, perDraw) << "one drawing of the page per change";
}

TEST_F(TtemplatePanelTest, DeleteSelectAndOrderCommands) {
    select(panel);
    // An item without a submenu is chosen with its own id in both places.
    choose(5, 5);
    // The box is gone by now, so its pointer is only compared and never followed.
    EXPECT_EQ(f->root->indexOf(panel), -1);
    EXPECT_EQ(f->root->getCount(), 3) << "the panel went with its child";
    EXPECT_EQ(f->selected(), f->root.get()) << "its parent is selected";
    EXPECT_EQ(sp->fp, f->root.get());

    // Order: map, text, image.
    const struct {
        // Each row starts from the order the row above left, with index 0 at the back. The image
        // goes to the back (image, map, text), to the top (map, text, image), back one (map,
        // image, text) and up one again; then the map goes to the top, giving text, image, map.
        int32_t entry;
        Tpageitem* box;
        int32_t index;
    } orders[] = {{1, image, 0}, {2, image, 2}, {3, image, 1}, {4, image, 2}, {2, map, 2}};
    for (const auto& c : orders) {
        SCOPED_TRACE(c.entry);
        select(c.box);
        choose(14, c.entry);
        EXPECT_EQ(f->root->indexOf(c.box), c.index);
    }
    // The order has changed, so the list is filled again before its first box is chosen; that box
    // is now the text.
    sp->doPopulate(&item(12));
    choose(12, 2);
    EXPECT_EQ(f->selected(), f->root->getItem(0));
}

TEST_F(TtemplatePanelTest, AFreedBoxDropsThePendingEditOfItsPage) {
    select(text);
    page->leftedit->settext("33");
    // Leaves a change waiting for its delay, so the box is deleted while the edit is still due.
    page->leftedit->ForceChange();
    choose(5, 5);
    ASSERT_EQ(f->root->indexOf(text), -1);
    EXPECT_EQ(page->fp, nullptr);
    // The edit's change comes due with nothing to change (ASan catches a freed box).
    wait(1500);
    EXPECT_EQ(page->fp, nullptr);

    // A change of type: the box stays, its old settings go, and the pages are bound again.
    select(map);
    sp->doClick(sp->mapT);
    choose(10, piPanel);
    // The change of type works on the same object, so map remains a valid pointer while its
    // mapData is released and becomes null.
    EXPECT_EQ(map->ftype, piPanel);
    EXPECT_EQ(map->mapData, nullptr);
    EXPECT_EQ(page->fp, map);
    // The map page was made by the click above and still exists; with fp null it can no longer
    // write to a box that has no map settings.
    EXPECT_EQ(sp->pageOf(TtemplatePanel::tabMap)->fp, nullptr) << "let go of the old map";

    // A new design replaces every box.
    select(image);
    page->widedit->settext("12");
    page->widedit->ForceChange();
    choose(11, 22);
    EXPECT_EQ(f->root->getCount(), 0);
    EXPECT_EQ(page->fp, nullptr);
    wait(1500);
    // Reading the selection after the wait checks that it is the page and not the image box that
    // was just replaced.
    EXPECT_EQ(f->selected(), f->root.get());
}

TEST_F(TtemplatePanelTest, TemplateFilesSaveAndLoadTheSameTree) {
    makePanel(true);
    const std::string file = home->path() + "t.template";
    nextPick = file;
    choose(3, 3);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(sp->fname.empty()) << "Save template as keeps fname";
    EXPECT_FALSE(item(2).fenabled);
    // python3 reads it: [page] with the paper size and one section per box.
    const std::string out = home->path() + "py.txt";
    // A reader independent of the program checks the file format. Key case is preserved, repeated
    // entries are accepted and percent signs are taken literally. The first line printed holds the
    // width, the height and the number of boxes.
    const int rc =
        runProgram({"python3", "-c",
                    "import configparser,sys\n"
                    "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                    "c.optionxform=str\n"
                    "c.read_string(open(sys.argv[1],encoding='cp1252').read())\n"
                    "boxes=[s for s in c.sections() if s.startswith('furniture-')]\n"
                    "print(c['page']['paper width'],c['page']['paper height'],len(boxes))\n"
                    "for s in boxes: print(c[s].get('type','?'))\n",
                    file},
                   out);
    ASSERT_EQ(rc, 0) << slurpFile(out);
    std::istringstream py(slurpFile(out));
    double pw = 0, ph = 0;
    int n = 0;
    py >> pw >> ph >> n;
    EXPECT_DOUBLE_EQ(pw, 210);
    EXPECT_DOUBLE_EQ(ph, 297);
    // The subtree includes the page, which has its own section, so one is taken off.
    EXPECT_EQ(n, static_cast<int>(boxes().size()) - 1);

    // Our reader gives the same tree.
    Tfurniture copy;
    // Loaded into a furniture of its own, so that both trees exist side by side for the
    // comparison.
    ASSERT_TRUE(copy.LoadFromFile(file));
    const std::vector<Tpageitem*> a = f->root->subtree();
    const std::vector<Tpageitem*> b = copy.root->subtree();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->ftype, b[i]->ftype) << i;
        EXPECT_DOUBLE_EQ(a[i]->getx(), b[i]->getx()) << i;
        EXPECT_DOUBLE_EQ(a[i]->gety(), b[i]->gety()) << i;
        // Positions on the page do not reveal nesting, so the parents' types are compared as well;
        // -1 stands for the page, which has no parent.
        EXPECT_EQ(a[i]->parent ? a[i]->parent->ftype : -1, b[i]->parent ? b[i]->parent->ftype : -1);
    }

    // New template: "Save template" waits for a file to be opened.
    choose(11, 21);
    EXPECT_EQ(f->root->getCount(), 1);
    EXPECT_FALSE(item(2).fenabled);
    nextPick = home->path() + "other.template";
    choose(3, 3);
    EXPECT_FALSE(item(2).fenabled) << "saving as does not enable it";
    nextPick = file;
    choose(1, 1);
    EXPECT_EQ(sp->fname, file);
    EXPECT_TRUE(item(2).fenabled);
    // The map, text, panel and image; the panel's child is not counted, as getCount covers direct
    // children only.
    EXPECT_EQ(f->root->getCount(), 4) << "the saved page is back";
    // Cancelling the picker changes nothing.
    nextPick.clear();
    choose(1, 1);
    EXPECT_EQ(sp->fname, file);
}

TEST_F(TtemplatePanelTest, SystemDefaultTemplate) {
    makePanel(true);
    const std::string def = TtemplatePanel::defaultTemplate();
    std::filesystem::create_directories(std::filesystem::path(def).parent_path());
    // Removed so that the first opening finds no file. The path is still taken as fname, which is
    // what enables "Save template".
    std::filesystem::remove(def);
    choose(9, 9);
    EXPECT_EQ(sp->fname, def);
    EXPECT_EQ(f->root->getCount(), 0) << "no file: a blank page";
    EXPECT_TRUE(item(2).fenabled);
    viewAt(800, 600, 0.3, 105, 148.5);
    choose(4, piNorth);
    choose(8, 8);
    ASSERT_TRUE(std::filesystem::exists(def));
    // A blank page in between, so that the north point found afterwards can only have come from
    // the file.
    choose(11, 22);
    choose(9, 9);
    ASSERT_EQ(f->root->getCount(), 1);
    EXPECT_EQ(f->root->getItem(0)->ftype, piNorth);
}

TEST_F(TtemplatePanelTest, ATemplateAddedAsABoxIsCentredOnTheView) {
    const struct {
        const char* what;
        const char* w;
        const char* h;
        // A side that is not a positive number becomes 100 mm. "nan" is a case of its own because
        // every comparison with NaN is false, so a plain test for zero or less would let it
        // through.
        double width, height;
    } cases[] = {{"its own size", "40", "30", 40, 30},
                 {"no size", "0", "-5", 100, 100},
                 {"not numbers", "abc", "nan", 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = home->path() + "box.template";
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before the command reads it.
        std::ofstream(file) << "[page]\r\npaper width=" << c.w << "\r\npaper height=" << c.h
                            << "\r\n";
        viewAt(800, 600, 0.3, 100, 150);
        nextPick = file;
        choose(4, 1);
        // One template box, wherever containment put it.
        Tpageitem* b = nullptr;
        int found = 0;
        // The box is looked up by type, since adding a template leaves the page selected and may
        // put the box inside another one.
        for (Tpageitem* it : boxes())
            if (it->ftype == 1) {
                b = it;
                ++found;
            }
        ASSERT_EQ(found, 1);
        EXPECT_DOUBLE_EQ(b->fwidth, c.width);
        EXPECT_DOUBLE_EQ(b->fheight, c.height);
        EXPECT_DOUBLE_EQ(b->getx() + b->fwidth / 2, 100);
        // gety is the upper edge measured from the page's bottom, so half the height is
        // subtracted: a 30 mm box has its edge at 165 and its centre at 150.
        EXPECT_DOUBLE_EQ(b->gety() - b->fheight / 2, 150);
        EXPECT_EQ(f->selected(), f->root.get());
        // The box is removed so that the next case finds exactly one, and the selection is set to
        // the page again.
        b->parent->deleteItem(b);
        f->setsel(f->root.get());
    }
}

TEST_F(TtemplatePanelTest, AFailedTemplateSaveKeepsTheOldFileAndSaysWhy) {
    const std::string dir = home->path() + "locked/";
    std::filesystem::create_directories(dir);
    const std::string file = dir + "t.template";
    std::ofstream(file) << "[page]\r\npaper width=1\r\n";
    const std::string old = slurpFile(file);
    // Permission bits do not hold back root, so the tree is handed to an ordinary user and the
    // save runs as that user.
    giveTreeToUnprivileged(home->path());
    // The directory is locked, not the file: no file can be created, renamed or removed in it.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    // The result comes back as text, with an empty string for success, and is checked only after
    // the permissions are restored.
    const std::string failed = runUnprivileged([&]() -> std::string {
        messages.clear();
        if (sp->writeTemplate(file, ""))
            return "the write was reported as done";
        if (messages.size() != 1 || messages[0].find(file) == std::string::npos)
            return "the user was not told";
        if (slurpFile(file) != old)
            return "the old file changed";
        return {};
    });
    // Restored before the checks, so that the directory can be removed even if one of them fails.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurpFile(file), old);
}

} // namespace
} // namespace qv::test::TtemplatePanel_test
