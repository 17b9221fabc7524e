/*
 * Drives a labels page with real clicks and keystrokes and checks the layer's style choice after
 * each one. Input reaches the page as X events, so each result is waited for while the session
 * pumps events, not read straight after the click. The steps build on one another: the options are
 * chosen first, then the scale is typed, and hiding comes last because it disables the list.
 */
#include "controls/X11ControlsSession.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "project/TlabelPage2.h"
#include "project/Tlayer.h"
#include "project/TstyleChoice.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

using namespace qv::test::x11;

// The labels page in a window on a real X server, driven with the pointer and keyboard: two
// options chosen (the second lands on top), a drop-in scale typed, and labels hidden.
TEST(LabelPageOnX11, ChooseTypeAndHide) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(40, 40, 800, 400));
    ASSERT_TRUE(session.ready());
    {
        auto layer = std::make_unique<Tlayer>();
        layer->styleChoice = std::make_unique<TstyleChoice>();
        TstyleChoice& sc = *layer->styleChoice;
        auto* page = new TlabelPage2(session.form.get());
        page->setParent(session.form.get());
        page->setBounds(0, 0, 760, 360);
        page->isUK = true;
        page->setLayer(layer.get());
        session.form->show();
        session.pump(400);

        // Looks a row up by its option id, so the test does not depend on where the page lists it.
        auto row = [&](int32_t id) {
            for (int32_t i = 0; i < page->listBox->count(); ++i)
                if (page->listBox->getID(i) == id) {
                    const TRect r = page->listBox->itemRect(i);
                    return page->listBox->clientToScreen({r.left + 20, (r.top + r.bottom) / 2});
                }
            ADD_FAILURE() << "no row " << id;
            return TPoint{};
        };
        ASSERT_TRUE(clickAt(row(3)));
        EXPECT_TRUE(session.pump(3000, [&] { return sc.labelOptions.size() == 1; }));
        ASSERT_TRUE(clickAt(row(12)));
        EXPECT_TRUE(session.pump(3000, [&] { return sc.labelOptions.size() == 2; }));
        // The wait above only records a failure, so the size is asserted before the two elements
        // are indexed.
        ASSERT_EQ(sc.labelOptions.size(), 2u);
        EXPECT_EQ(sc.labelOptions[0].id, 12);
        EXPECT_EQ(sc.labelOptions[1].id, 3);
        session.pump(300);
        EXPECT_TRUE(page->OSgapBox->visible());

        Tedit& dropIn = *page->dropInEdit;
        ASSERT_TRUE(clickAt(dropIn.clientToScreen({dropIn.width() - 4, dropIn.height() / 2})));
        session.pump(200);
        // Clears the field first, so that the typed digits do not join text already there.
        ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "60", "2500"}));
        // Waits for the full number, since the edit passes through 2, 25 and 250 while the keys
        // arrive.
        EXPECT_TRUE(session.pump(3000, [&] { return sc.labelDropIn == 2500; }));
        (void)screenshot(session.server.display(), "project_x11_labelpage_chosen.png");

        TcheckBox& hide = *page->HideBox;
        ASSERT_TRUE(clickAt(hide.clientToScreen({6, hide.height() / 2})));
        EXPECT_TRUE(session.pump(3000, [&] { return !sc.labelVisible; }));
        session.pump(300);
        EXPECT_FALSE(page->listBox->enabled());
        (void)screenshot(session.server.display(), "project_x11_labelpage_hidden.png");
        delete page;
    }
    // These globals outlive the block, so they are released once the page and layer are gone.
    delete lineman;
    lineman = nullptr;
    r_colour::finalization();
}

} // namespace
} // namespace qv::test
