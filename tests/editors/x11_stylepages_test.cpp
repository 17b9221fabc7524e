/*
 * Sets style pages side by side in one window, edits them with real pointer clicks and checks that
 * the edits reach the style entries. An entry's codes are filled first, setmli hands the entry to
 * its page, and a click on a control is then proved by reading the changed code back from the
 * entry. Two sets of four pages take turns in the same window and share one TmicroStyle, which has
 * to outlive them.
 */
#include "controls/X11ControlsSession.h"

#include "controls/TcheckBox.h"
#include "editors/TlabelPage.h"
#include "editors/TpolyPage.h"
#include "editors/TsimpleLinePage.h"
#include "editors/TsymbolPage.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "support/Golden.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qv::test::x11_stylepages_test {
namespace {

using namespace qv::test::x11;

// The fill, line, symbol and label pages side by side in a window on a real X server: each
// draws its controls and its preview, and the pointer edits a style through them.
TEST(StylePagesOnX11, PagesDrawAndTakeThePointer) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(10, 10, 1250, 470));
    ASSERT_TRUE(session.ready());
    {
        // The inner block ends the life of ms and its library before lineman and r_colour are
        // cleaned up below.
        auto ms = std::make_unique<TmicroStyle>();
        ms->fsymbols = std::make_unique<TmicroSymbols>(
            (std::filesystem::path(goldenFolder()).parent_path().parent_path() / "resources" /
             "symbols.ini")
                .string());
        TmicroLibrary& lib = *ms->microLibrary;
        // The returned references stay in use while further entries are added, so an entry must
        // keep its address as the library grows.
        auto add = [&lib](int32_t type, const char* name) -> TmicroLibraryItem& {
            TmicroLibraryItem& e = *lib.getItem(lib.add(type));
            e.name = name;
            return e;
        };
        TmicroLibraryItem& field = add(6, "Field");
        field.codes = {{601, 1}, {602, 100}, {603, 0x0000FF}};
        TmicroLibraryItem& road = add(2, "Road");
        road.codes = {{10000, 21}, {10001, 80}, {10007, 0x004080}};
        TmicroLibraryItem& church = add(1, "Church");
        church.codes = {{8101, 5}, {8102, 500}, {8105, 0x800000}};

        plat::ui::TForm& form = *session.form;
        auto* fill = new TpolyPage(&form);
        // The second argument selects the group of codes a page edits: 10000 matches the road's
        // codes and 8101 the church's.
        auto* line = new TsimpleLinePage(&form, 10000);
        auto* symbol = new TsymbolPage(&form, 8101);
        auto* label = new TlabelPage(&form, 1201);
        int32_t x = 0;
        for (TstylePropertyPage* p :
             std::initializer_list<TstylePropertyPage*>{fill, line, symbol, label}) {
            p->setParent(&form);
            p->ms = ms.get();
            // With a width of 305 and a step of 310 the pages start at 0, 310, 620 and 930, so the
            // last one ends at 1235.
            p->setBounds(x, 0, 305, 460);
            x += 310;
        }
        fill->setmli(&field);
        line->setmli(&road);
        symbol->setmli(&church);
        // The symbol and label pages edit the same entry, so both clicks below are checked on
        // church.
        label->setmli(&church);
        form.show();
        session.pump(600);
        const plat::gfx::Bitmap shot =
            steadyScreenshot(session.server.display(), "editors_x11_stylepages.png");

        // The fill's preview shows its red in the middle of the left half of its box.
        const TRect box = fill->previewBox;
        ASSERT_GT(box.width(), 0);
        // The box is in the page's client coordinates but the screenshot is indexed by screen
        // pixels, hence the conversion.
        const TPoint red =
            fill->clientToScreen({box.left + box.width() / 4, box.top + box.height() / 2});
        EXPECT_EQ(shot.pixel(red.x, red.y), 0x0000FF);

        // A click on "bold" and one in the right part of the insertion control.
        ASSERT_TRUE(clickAt(label->boldBox->clientToScreen({6, label->boldBox->height() / 2})));
        // The click travels through the X server, so the code changes only once its event has been
        // pumped; reading it straight after the click would be too early.
        EXPECT_TRUE(session.pump(8000, [&] { return church.getvalue(1202) == 1; }));
        TinsertionControl& c = *symbol->insertionControl;
        // Three quarters across and half way down is right of the centre and level with it, so
        // 8114 becomes positive while 8115 stays 0. In a control of 120 by 120 this is the point
        // 90, 60, which gives 60 and 0.
        ASSERT_TRUE(clickAt(c.clientToScreen({c.width() * 3 / 4, c.height() / 2})));
        EXPECT_TRUE(session.pump(8000, [&] { return church.getvalue(8114) > 0; }));
        EXPECT_EQ(church.getvalue(8115), 0);
        session.pump(300);
        (void)screenshot(session.server.display(), "editors_x11_stylepages_edited.png");
        // The first set goes before field gets its new codes and before the next pages take the
        // same places in the window.
        delete label;
        delete symbol;
        delete line;
        delete fill;

        // The other pages: dots, a hatch line, a fill symbol and the text page.
        field.codes = {{601, 10},  {605, 0x008000},  {606, 80},
                       {2000, 20}, {2007, 0x800080}, {4101, 1}};
        // Three of the new pages edit field, which is why its codes now span three groups; the
        // text page gets this entry to itself.
        TmicroLibraryItem& note = add(20, "Note");
        auto* dots = new TdotPage(&form);
        auto* hatch = new TsimpleLinePage(&form, 2000);
        auto* fillSymbol = new TsymbolPage(&form, 4101);
        auto* text = new TlabelPage(&form, 7201);
        x = 0;
        for (TstylePropertyPage* p :
             std::initializer_list<TstylePropertyPage*>{dots, hatch, fillSymbol, text}) {
            p->setParent(&form);
            p->ms = ms.get();
            p->setBounds(x, 0, 305, 460);
            x += 310;
        }
        dots->setmli(&field);
        hatch->setmli(&field);
        fillSymbol->setmli(&field);
        text->setmli(&note);
        session.pump(400);
        ASSERT_TRUE(
            clickAt(dots->polygonalBox->clientToScreen({6, dots->polygonalBox->height() / 2})));
        EXPECT_TRUE(session.pump(8000, [&] { return field.getvalue(622) == 1; }));
        ASSERT_TRUE(clickAt(text->outlineBox->clientToScreen({6, text->outlineBox->height() / 2})));
        EXPECT_TRUE(session.pump(8000, [&] { return note.getvalue(7204) == 1; }));
        session.pump(300);
        (void)steadyScreenshot(session.server.display(), "editors_x11_stylepages_more.png");
        // The pages hold a plain pointer to ms, which is destroyed at the end of this block, so
        // they must be deleted first.
        delete text;
        delete fillSymbol;
        delete hatch;
        delete dots;
    }
    // lineman outlives the test as a global, so it is cleared after the delete to leave no
    // dangling pointer for a later test in the same process.
    delete lineman;
    lineman = nullptr;
    r_colour::finalization();
}

} // namespace
} // namespace qv::test::x11_stylepages_test
