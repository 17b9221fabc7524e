/*
 * Tests small controls of the library: scroll bar, splitter, control manager, dead panel, tool
 * strip and information panel, and the start-up values of their units. A test makes its control on
 * the fixture's form, drives it with simulated pointer moves and clicks or direct calls, then
 * reads fields, recorded callbacks or pixels from a screen shot. Painting and input go through the
 * application's message queue, so processMessages comes before a shot and before a gesture.
 * Expected sizes are built from the same scaling and metric calls the controls work with. The
 * start-up test alone overwrites shared globals, and it runs the finalizers again on its way out.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVscrollBar.h"
#include "controls/TVsplit.h"
#include "controls/TcontrolMan.h"
#include "controls/TdeadPanel.h"
#include "controls/Tedit.h"
#include "controls/TinfoPanel.h"
#include "controls/TminiToolStrip.h"
#include "controls/TwaitWin.h"
#include "controls/TwordWrapLite.h"
#include "controls/r_PopUpList.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/SystemMetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qv::test::SmallPanels_test {
namespace {

using plat::TObject;
using namespace plat::ui;

using SmallPanelsTest = ControlsFixture;

// Puts a wrong value in the globals first, so a check at the end passes only if one of the three
// initialization calls really wrote the start value. Leaving them untouched would let a forgotten
// assignment go unnoticed, because the start value could still be there from before.
TEST_F(SmallPanelsTest, StartUpSetsEveryLibraryValue) {
    // Values a previous run of the pages left behind.
    varColour = 1;
    menucolour = 2;
    defaultTabColour = 3;
    UseWindowsFilePicker = false;
    showDocumentsFolder = true;
    editdebug = true;
    modalControlCount = 5;
    dlgColour = 7;
    r_wait2::forceShowPercent = true;
    askYesNo = nullptr;
    // The old object is freed before its pointer is cleared, as the initialization below makes a
    // new one and the old would leak. The null also gives the later ASSERT_NE its meaning: a
    // pointer that is set again must come from these initializers.
    delete cm;
    cm = nullptr;
    r_edit::initialization();
    r_wait2::initialization();
    r_PopUpList::initialization();
    // A destructor does the clean-up because ASSERT_NE returns from the test body at once when it
    // fails; plain calls at the end would then be skipped. The two units are finalized in the
    // reverse of their initialization order.
    struct Restore {
        ~Restore() {
            r_PopUpList::finalization();
            r_wait2::finalization();
        }
    } restore;
    EXPECT_EQ(varColour, 0xA0C8FF);
    EXPECT_EQ(menucolour, 0xFCF5F5);
    EXPECT_EQ(defaultTabColour, 0xFFFAF5);
    EXPECT_TRUE(UseWindowsFilePicker);
    EXPECT_FALSE(showDocumentsFolder);
    EXPECT_FALSE(editdebug);
    EXPECT_EQ(modalControlCount, 0);
    EXPECT_TRUE(dlgs.empty());
    EXPECT_EQ(fwaitman, nullptr);
    EXPECT_EQ(dlgColour, r_colour::FadeColour(0xEAC8AC, 0xFFFFFF, 70));
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(r_wait2::ww, nullptr);
    EXPECT_FALSE(r_wait2::forceShowPercent);
    // The list is reached through a reference to its base, so the cast tests which concrete class
    // the initialization installed.
    EXPECT_NE(dynamic_cast<TPopupListEx*>(&popupList()), nullptr);
    EXPECT_EQ(askYesNo, &askYesNoQuestion);
}

// Covers the scroll bar in three steps: how setRange limits position and enabled state, which
// callback a real thumb drag uses, and what direct doScroll calls report.
TEST_F(SmallPanelsTest, ScrollBarRangeAndReports) {
    auto* bar = new TQVscrollBar(form.get());
    EXPECT_EQ(bar->parent(), form.get());
    EXPECT_EQ(bar->kind(), TScrollBarKind::sbVertical);
    EXPECT_EQ(bar->min(), 0);
    EXPECT_EQ(bar->max(), 100);
    EXPECT_EQ(bar->pageSize(), 10);
    struct Case {
        const char* name;
        int32_t start, min, max, page;
        int32_t position;
        bool enabled;
    };
    // The highest reachable position is max - page, not max: with 0 to 100 and a page of 10, a
    // start of 95 comes back to 90. A page of 100 leaves 100 - 100 = 0, so there is nowhere to
    // scroll and the bar is disabled. The same holds when min equals max, where the position is
    // that single value, 50.
    const Case cases[] = {
        {"a page as large as the range", 40, 0, 100, 100, 0, false},
        {"a position past max - page comes back", 95, 0, 100, 10, 90, true},
        {"a position inside stays", 30, 0, 100, 10, 30, true},
        {"min not below max", 30, 50, 50, 1, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same wide range, so its start position does not depend on the
        // limits the previous case left. The first case, for one, ends with no travel at all, and
        // the second needs to start at 95.
        bar->setRange(0, 200, 1);
        bar->setPosition(c.start);
        bar->setRange(c.min, c.max, c.page);
        EXPECT_EQ(bar->position(), c.position);
        EXPECT_EQ(bar->enabled(), c.enabled);
    }
    // A real thumb drag reports through onTrack only while it moves.
    bar->setRange(0, 100, 10);
    bar->setPosition(0);
    bar->setBounds(100, 20, getSystemMetrics(SM_CXVSCROLL), 200);
    app->processMessages();
    std::vector<std::string> trail;
    // The handlers write down ftracking as it is during the call, which a check after the drag
    // could not see. An entry thus tells both which callback ran and in which state, as in "track
    // 1".
    struct Host {
        std::vector<std::string>* t;
        TQVscrollBar* b;
        void scrolled(TObject*) { t->push_back("scroll " + std::to_string(b->ftracking)); }
        void tracked(TObject*) { t->push_back("track " + std::to_string(b->ftracking)); }
    } host{&trail, bar};
    bar->onScroll = {&host, &Host::scrolled};
    bar->onTrack = {&host, &Host::tracked};
    const int32_t x = 100 + bar->width() / 2;
    // At position 0 the thumb lies directly below the top arrow. The bar's top at 20 plus one
    // arrow height plus 3 pixels is therefore a point inside the thumb, so the press starts a drag
    // and not a line or page step.
    const int32_t thumbY = 20 + getSystemMetrics(SM_CYVSCROLL) + 3;
    moveTo(x, thumbY);
    down();
    moveTo(x, thumbY + 20);
    moveTo(x, thumbY + 40);
    // Stops an empty trail from passing, since the loop after it would then check nothing.
    ASSERT_FALSE(trail.empty());
    for (const auto& t : trail)
        EXPECT_EQ(t, "track 1");
    EXPECT_GT(bar->position(), 0);
    trail.clear();
    up();
    // The release ends the drag: any report now is not a track, and the end says nothing.
    for (const auto& t : trail)
        EXPECT_EQ(t, "scroll 0");
    EXPECT_FALSE(bar->ftracking);
    trail.clear();
    // Called directly, without the mouse, to separate the codes: the end of a scroll is silent,
    // while a line step reports once through onScroll with tracking off.
    bar->doScroll(bar, TScrollCode::scEndScroll, 0);
    EXPECT_TRUE(trail.empty());
    bar->doScroll(bar, TScrollCode::scLineDown, 0);
    EXPECT_EQ(trail, std::vector<std::string>{"scroll 0"});
    bar->setHoriz(true);
    EXPECT_EQ(bar->kind(), TScrollBarKind::sbHorizontal);
}

// Runs the same 30 pixel drag twice, first with the splitter disabled and then enabled, and
// afterwards checks the painted face by single pixels.
TEST_F(SmallPanelsTest, SplitterDragsOnlyWhenEnabled) {
    auto* split = new TVsplit(form.get());
    EXPECT_EQ(split->parent(), form.get());
    EXPECT_EQ(split->width(), os->gp(4));
    EXPECT_EQ(split->height(), form->clientHeight());
    EXPECT_EQ(split->colour, 0xFFFFFF);
    split->setBounds(200, 0, 6, 300);
    // The splitter is given the address of this rectangle, so it has to outlive the drags. Its x
    // range of 150 to 250 holds both ends of the gesture, 203 and 173, so the confinement does not
    // cut the drag short.
    TRect range{150, 0, 250, 300};
    split->range = &range;
    std::vector<std::string> trail;
    struct Host {
        std::vector<std::string>* t;
        TVsplit* s;
        void drag(TObject*) { t->push_back("drag " + std::to_string(s->fdx)); }
        void dragged(TObject*) { t->push_back("dragged " + std::to_string(s->fdx)); }
    } host{&trail, split};
    split->onDrag = {&host, &Host::drag};
    split->onDragged = {&host, &Host::dragged};
    app->processMessages();

    split->setEnabled(false);
    moveTo(203, 100);
    down();
    moveTo(173, 100);
    up();
    // A disabled splitter must neither move its offset nor announce a finished drag. Only
    // "dragged" entries are counted, so the test leaves open whether plain "drag" reports arrive.
    EXPECT_EQ(split->fdx, 0);
    EXPECT_FALSE(split->fdragging);
    EXPECT_EQ(std::count_if(trail.begin(), trail.end(),
                            [](const std::string& t) { return t.rfind("dragged", 0) == 0; }),
              0);

    // Entries from the disabled pass would otherwise stand in front of the exact list compared
    // below.
    trail.clear();
    split->setEnabled(true);
    moveTo(203, 100);
    down();
    EXPECT_TRUE(split->fdragging);
    EXPECT_EQ(app->captureControl(), split);
    moveTo(173, 100);
    // The pointer is confined only during the drag, so this has to be read before the button goes
    // up; after the release both capture and confinement must be gone.
    EXPECT_EQ(hb->confinement(), std::optional<TRect>(range));
    up();
    EXPECT_EQ(split->fdx, -30);
    EXPECT_FALSE(split->fdragging);
    EXPECT_EQ(app->captureControl(), nullptr);
    EXPECT_FALSE(hb->confinement().has_value());
    // The offset is the pointer's x less the x of the press, 173 - 203 = -30. The exact list fixes
    // order and number: a first report at offset 0, and a single "dragged" as the last one.
    EXPECT_EQ(trail, (std::vector<std::string>{"drag 0", "drag -30", "drag -30", "dragged -30"}));
    // Its face: the grey fill and the dark shade down its right edge and along its bottom.
    const plat::gfx::Bitmap b = shot();
    // The splitter covers x 200 to 205, so these are a middle column, the last and the first one.
    // The mask drops the top byte and leaves the colour alone.
    EXPECT_EQ(b.pixel(202, 50) & 0xFFFFFF, 0xDCDCDC);
    EXPECT_EQ(b.pixel(205, 50) & 0xFFFFFF, r_colour::FadeColour(0xDCDCDC, 0, 25));
    EXPECT_EQ(b.pixel(200, 50) & 0xFFFFFF, r_colour::FadeColour(0xDCDCDC, 0xFFFFFF, 70));
}

// Checks the replacement of unit words in captions, then the room a control's left caption takes.
TEST_F(SmallPanelsTest, CaptionPainterNamesTheCurrentUnits) {
    ASSERT_NE(cm, nullptr);
    ASSERT_NE(units, nullptr);
    // The units are set before any name is read, because LinearUnitStr takes no argument and
    // answers for the current setting.
    units->AreaUnits = 102;
    units->LinearUnits = 2;
    units->PaperUnits = 4;
    const std::string areaShort = units->shortUnitName(102);
    const std::string areaLong = units->LongUnitName(102);
    const std::string paperShort = units->shortUnitName(4);
    const std::string paperLong = units->LongUnitName(4);
    struct Case {
        std::string caption;
        std::string shown;
    };
    // The singular gives the short name and the plural the long one. The caption with both forms
    // guards the order of replacement: putting in the short name for "paper unit" everywhere would
    // turn "paper units" into the short name with a stray "s".
    const Case cases[] = {
        {"in area unit", "in " + areaShort},
        {"area units", areaLong},
        {"per linear unit", "per " + units->LinearUnitStr()},
        {"linear units", units->LongUnitsName(2)},
        {"paper unit, paper units", paperShort + ", " + paperLong},
        {"no unit here", "no unit here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TcontrolMan::unitCaption(c.caption), c.shown) << c.caption;

    auto* plain = new Tedit(form.get());
    auto* captioned = new Tedit(form.get());
    captioned->leftCaption = "Width";
    // Without a caption, or without a control, only one gap of gp(4) is left. A caption adds its
    // text width in the current font and a second gap.
    EXPECT_EQ(cm->left(plain), os->gp(4));
    EXPECT_EQ(cm->left(nullptr), os->gp(4));
    EXPECT_EQ(cm->left(captioned),
              os->gp(4) + fontman->TextWidth(os->fontname(), os->fontsize(), "Width") + os->gp(4));
}

TEST_F(SmallPanelsTest, DeadPanelShowsItsTextOnWhite) {
    auto* p = new TdeadPanel(form.get());
    p->setBounds(10, 10, 120, 20);
    app->processMessages();
    // The empty panel is checked first to be white all over, so that dark pixels found later can
    // only come from the text.
    plat::gfx::Bitmap b = shot();
    int dark = 0;
    for (int32_t y = 10; y < 30; ++y)
        for (int32_t x = 10; x < 130; ++x) {
            EXPECT_EQ(b.pixel(x, y) & 0xFFFFFF, 0xFFFFFF);
        }
    p->setCaption(" 12.5");
    p->invalidate();
    app->processMessages();
    b = shot();
    // A pixel counts as dark when its low byte is under 100, which passes over the paler edges of
    // smoothed letters. More than 10 are asked for, so a few stray pixels are not taken for text.
    for (int32_t y = 10; y < 30; ++y)
        for (int32_t x = 10; x < 130; ++x)
            dark += (b.pixel(x, y) & 0xFF) < 100 ? 1 : 0;
    EXPECT_GT(dark, 10);
}

TEST_F(SmallPanelsTest, ToolStripPlacesRightAlignedAndSelectsTools) {
    auto* strip = new TminiToolStrip(form.get());
    EXPECT_EQ(strip->height(), os->gp(40));
    EXPECT_FALSE(strip->visible());
    strip->setBounds(0, 0, 300, strip->height());
    // The order of adding sets the places: code 3 becomes a[0] and sits rightmost, code 12 becomes
    // a[2] and sits leftmost.
    for (int32_t code : {3, 7, 12})
        strip->add(code);
    // The tools' cursors are their icons.
    for (Tbutton* b : strip->a)
        EXPECT_NE(b->toolicon, nullptr);
    EXPECT_TRUE(strip->visible());
    ASSERT_EQ(strip->a.size(), 3u);
    // The first at the right edge, each next one ending where the one before starts.
    EXPECT_EQ(strip->a[0]->left() + strip->a[0]->width(), 299);
    EXPECT_EQ(strip->a[1]->left() + strip->a[1]->width(), strip->a[0]->left());
    EXPECT_EQ(strip->a[2]->left() + strip->a[2]->width(), strip->a[1]->left());
    // Tools grow towards the left, so fwidth is the left edge of the last one added, not the sum
    // of the tool widths.
    EXPECT_EQ(strip->fwidth, strip->a[2]->left());
    for (Tbutton* b : strip->a) {
        EXPECT_EQ(b->top(), 1);
        EXPECT_EQ(b->height(), strip->height() - 2);
        EXPECT_EQ(b->hint(), Tos::toolname(static_cast<int32_t>(b->tag)));
        EXPECT_TRUE(b->isStateBut);
    }
    // A wider strip moves them along its new right edge.
    strip->setBounds(0, 0, 400, strip->height());
    // One pixel stays free at the right edge, 400 - 1 = 399, just as the width of 300 gave 299.
    // Resizing alone places the tools again; no tool is added in between.
    EXPECT_EQ(strip->a[0]->left() + strip->a[0]->width(), 399);

    struct Host {
        int tools = 0;
        void tool(TObject*) { ++tools; }
    } host;
    strip->onTool = {&host, &Host::tool};
    app->processMessages();
    Tbutton* second = strip->a[1];
    hb->click(second->left() + second->width() / 2, second->top() + 10);
    app->processMessages();
    EXPECT_EQ(host.tools, 1);
    // The second tool was added with code 7, so the click has to put 7 in both ftool and tag,
    // press that button and leave its neighbour released.
    EXPECT_EQ(strip->ftool, 7);
    EXPECT_EQ(strip->tag, 7);
    EXPECT_EQ(strip->a[1]->state(), TQVbutton::kPressed);
    EXPECT_EQ(strip->a[0]->state(), TQVbutton::kReleased);
    // No tool has code 99. The selection falls back to 0 and the button pressed before comes up,
    // so a wrong code does not leave the old tool selected.
    strip->setTool(99);
    EXPECT_EQ(strip->ftool, 0);
    for (Tbutton* b : strip->a)
        EXPECT_EQ(b->state(), TQVbutton::kReleased);
    strip->clear();
    EXPECT_TRUE(strip->a.empty());
    EXPECT_FALSE(strip->visible());
}

// The panel sets its own height from the laid-out text; an empty text hides it, and a new text
// shows it again.
TEST_F(SmallPanelsTest, InfoPanelFollowsItsText) {
    auto* info = new TinfoPanel(form.get());
    info->setBounds(10, 10, 200, 50);
    EXPECT_EQ(info->fsize, os->fontsize());
    info->setText("");
    EXPECT_FALSE(info->visible());
    const std::string text = "The layer holds lines and areas.||Double-click a row to edit it.";
    info->setText(text);
    EXPECT_TRUE(info->visible());
    const int32_t plain = info->height();
    EXPECT_EQ(plain, info->ww->fheight + 4);
    EXPECT_GT(info->ww->fheight, 20);
    info->ftitle = "Layer";
    // ftitle is a plain field and assigning it measures nothing, so the text is set again to bring
    // the title into the height. The title adds 16 pixels.
    info->setText(text);
    EXPECT_EQ(info->height(), plain + 16);
    // A narrower panel lays the text out again, in more lines.
    info->ftitle.clear();
    // The title is emptied first, so its 16 pixels cannot explain the larger height below. A width
    // of 90 leaves 90 - 4 = 86 for the text, which then needs more lines.
    info->setBounds(10, 10, 90, info->height());
    EXPECT_EQ(info->ww->fwidth, 86);
    EXPECT_GT(info->height(), plain);
    info->setText("");
    EXPECT_FALSE(info->visible());
}

TEST_F(SmallPanelsTest, GoldenInformationPanel) {
    auto* info = new TinfoPanel(form.get());
    info->setBounds(10, 10, 220, 40);
    info->ftitle = "Layer";
    info->setText("Roads and paths of the survey.||Double-click a row to edit it.");
    auto* plain = new TinfoPanel(form.get());
    plain->setBounds(10, 120, 220, 40);
    plain->setText("No title: the text starts at the top.");
    app->processMessages();
    const plat::gfx::Bitmap full = shot();
    // Only the corner with the two panels is compared, so the rest of the form cannot change the
    // result. Its 240 by 180 pixels take in both left edges at 10 and the 220 pixel widths.
    plat::gfx::Bitmap part(240, 180, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 180; ++y)
        for (int32_t x = 0; x < 240; ++x)
            part.setPixel(x, y, full.pixel(x, y));
    // Antialiased text: a per-pixel tolerance and a small share of differing pixels.
    expectMatchesGolden(part, "controls_info_panel_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test::SmallPanels_test
