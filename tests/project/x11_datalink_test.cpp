/*
 * Shows a data link page for a layer linked to a small CSV file, clicks one row in each of its
 * lists, and waits for the link object to hold the chosen field names.
 */
#include "controls/X11ControlsSession.h"

#include "controls/TlistBox.h"
#include "data/TdataLinkLite.h"
#include "project/TdataLinkPage.h"
#include "project/Tlayer.h"
#include "project/TstyleChoice.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test {
namespace {

using namespace qv::test::x11;

// The data link page in a window on a real X server: the key fields chosen with the pointer on
// both lists.
TEST(DataLinkPageOnX11, ChooseKeyFieldsWithThePointer) {
    ControlsSession session(plat::Bounds(40, 40, 640, 420));
    ASSERT_TRUE(session.ready());
    {
        auto layer = std::make_unique<Tlayer>();
        layer->styleChoice = std::make_unique<TstyleChoice>();
        layer->ftype = 1;
        layer->dataLink = std::make_unique<TdataLinkLite>();
        TdataLinkLite& link = *layer->dataLink;
        link.setfname(session.home.writeFile("census.csv", "code,pop\nA1,10\nB2,20\n"));
        ASSERT_NE(link.data, nullptr);
        link.setSerial(false);
        auto* page = new TdataLinkPage(session.form.get());
        page->setParent(session.form.get());
        page->setBounds(0, 0, 600, 380);
        page->setLayer(layer.get());
        session.form->show();
        session.pump(400);

        // Rows are hit in screen coordinates, 20 pixels in from the left edge and halfway down.
        // Indexes count from zero, so with the header "code,pop" row 1 of the external list is
        // "pop".
        auto row = [](TlistBox& list, int32_t index) {
            const TRect r = list.itemRect(index);
            return list.clientToScreen({r.left + 20, (r.top + r.bottom) / 2});
        };
        ASSERT_TRUE(clickAt(row(*page->intList, 2)));
        EXPECT_TRUE(session.pump(3000, [&] { return link.finternalField == "col_stylenum"; }));
        ASSERT_TRUE(clickAt(row(*page->extList, 1)));
        EXPECT_TRUE(session.pump(3000, [&] { return link.fexternalField == "pop"; }));
        session.pump(300);
        (void)screenshot(session.server.display(), "project_x11_datalink.png");
        // The page was given a raw pointer to the layer, so it goes first; the layer is freed at
        // the end of this block, and the session after both.
        delete page;
    }
}

} // namespace
} // namespace qv::test
