/*
 * Clicks a style picker on a real X server, lets a timed step click a row in the list that pops
 * up, and checks where the list stood and which style was picked. The step runs while the test
 * pumps events, so it records what it sees of the open list in local variables, and the checks
 * follow once the picker has reported a result.
 */
#include "controls/X11ControlsSession.h"

#include "controls/TlistBox.h"
#include "editors/TstylePick2.h"
#include "editors/TstylePickList.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/ui/Screen.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::x11_stylepick_test {
namespace {

using namespace qv::test::x11;

// Finds the open list by walking the screen's forms, since the test has no pointer to it; a hidden
// list does not count, and the result is null when none is showing.
TstylePickList* shownList() {
    for (int i = 0; i < plat::ui::screen().formCount(); ++i)
        if (auto* l = dynamic_cast<TstylePickList*>(plat::ui::screen().forms(i)); l && l->visible())
            return l;
    return nullptr;
}

// The picker at the bottom of a window on a real X server: a click opens its list upwards,
// beside it and ending at its bottom, as a pop-up the window manager never sees; a click on a row
// picks that style and closes the list.
TEST(StylePickOnX11, ThePopUpListOpensUpwardsAndPicks) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(40, 40, 560, 480));
    ASSERT_TRUE(session.ready());
    {
        auto ms = std::make_unique<TmicroStyle>();
        TmicroLibrary& lib = *ms->microLibrary;
        // Colours are 0xBBGGRR.
        const TColor fills[] = {0x80D0A0, 0xC07030, 0x80C0E0, 0x3040B0, 0xA0A0A0, 0x50C080};
        const char* names[] = {"Heath", "Water", "Sand", "Brick", "Rock", "Meadow"};
        for (int i = 0; i < 6; ++i) {
            TmicroLibraryItem& e = *lib.getItem(lib.add(6));
            e.name = names[i];
            e.UserStyleNum = 10 + i;
            e.codes = {{601, 1}, {603, static_cast<int32_t>(fills[i])}};
        }
        auto& form = session.form;
        auto* picker = new TstylePick2(form.get());
        picker->setBounds(10, 380, 240, 40);
        // The picker gets a plain pointer to the library that ms owns, so it is deleted below
        // before ms goes.
        picker->ml = &lib;
        picker->setselected(lib.getItem(5));
        int results = 0;
        // An event handler is an object paired with one of its methods, so counting the results
        // takes a small TObject rather than a lambda.
        struct Counter : plat::TObject {
            int* n = nullptr;
            void count(plat::TObject*) { ++*n; }
        } counter;
        counter.n = &results;
        picker->onResult = {&counter, &Counter::count};
        form->show();
        session.pump(400);

        // These are filled by the step and read after the list has closed, when its window can no
        // longer be asked.
        std::string overrideRedirect;
        TRect listAt;
        Steps steps;
        steps.steps.push_back([&] {
            TstylePickList* list = shownList();
            // A failure here leaves only the lambda; no row is clicked then, and the wait for a
            // result below fails as well.
            ASSERT_NE(list, nullptr);
            listAt = list->boundsRect();
            overrideRedirect = windowInfo(list->nativeWindow(), "Override Redirect State");
            (void)screenshot(session.server.display(), "editors_x11_stylepick_open.png");
            // The fourth row: "Sand" (the set's default polygon entry comes first).
            const TRect r = list->listBox->itemRect(3);
            // Rows count from 0: the default entry is 0, Heath 1, Water 2 and Sand 3.
            EXPECT_TRUE(clickAt(list->listBox->clientToScreen({r.left + 40, r.top + 8})));
        });
        (void)os->delay(700, {&steps, &Steps::run});
        ASSERT_TRUE(clickAt(picker->clientToScreen({30, 20})));
        EXPECT_TRUE(session.pump(8000, [&] { return results == 1; }));
        EXPECT_EQ(overrideRedirect, "yes");
        // This is the picker's bottom right corner on the screen: the list's left edge must touch
        // its x and the list's bottom its y.
        const TPoint pickerRight = picker->clientToScreen({picker->width(), picker->height()});
        EXPECT_EQ(listAt.left, pickerRight.x);
        EXPECT_EQ(listAt.bottom, pickerRight.y) << "opened upwards, ending at the picker's bottom";
        ASSERT_NE(picker->fselected, nullptr);
        EXPECT_EQ(picker->fselected->name, "Sand");
        EXPECT_FALSE(picker->isOpen());
        session.pump(300);
        (void)screenshot(session.server.display(), "editors_x11_stylepick_picked.png");
        delete picker;
    }
    delete lineman;
    lineman = nullptr;
    r_colour::finalization();
}

} // namespace
} // namespace qv::test::x11_stylepick_test
