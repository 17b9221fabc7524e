/*
 * Drives a file picker with mouse clicks on an X server and checks where it navigates, what it
 * previews and which file it returns. Open does not return until the dialog closes, so the clicks
 * are listed as steps and scheduled beforehand, then run from inside it. The steps copy the
 * picker's state into locals of the test, which are compared once Open is back. The start folder
 * comes from a stub link, reached through a namespace-level pointer that must be set before the
 * picker asks for it.
 */
#include "X11ControlsSession.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/Tpick.h"
#include "controls/TpickPath.h"
#include "controls/TrecentLink.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/ui/ShellControls.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::test::x11_pick_test {
namespace {

using namespace qv::test::x11;

// Gives the same folder whatever key is asked for and drops every write, so nothing the picker
// stores changes what the test set up.
class FolderOnly final : public TrecentLink {
public:
    std::string folder;
    // A member, as is the empty list below, because the getters return references that must
    // outlive the call.
    std::string docs = "/";
    std::vector<std::string> none;
    std::string getrecent(const std::string&) override { return folder; }
    void setRecent(const std::string&, const std::string&) override {}
    const std::string& MyDocuments() const override { return docs; }
    std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string&, const std::string&) override {}
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string&) override { return none; }
};
// Not owned: it points at a local of the test and is valid only while that local lives.
FolderOnly* link = nullptr;
TrecentLink* theLink() {
    return link;
}

// The picker on a real display: opened on a scratch folder, a folder entered by a double click
// in the tree, the path bar used to come back, a drawing previewed and the picker made wider.
TEST(PickerOnX11, BrowseEnterPreviewAndWiden) {
    ControlsSession session(plat::Bounds(0, 0, 200, 100));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    session.form->show();
    session.pump(200);

    const std::string maps = session.home.path() + "Documents/maps/";
    std::filesystem::create_directories(maps + "sub folder");
    {
        TgobArray g;
        g.add(6, Txyvalues{{0, 0}, {800, 100}, {600, 500}, {100, 400}});
        g.add(2, Txyvalues{{0, 500}, {800, 0}});
        g.addPoint(400, 250);
        TwriteDra w;
        ASSERT_TRUE(w.write(g, maps + "plan.dra"));
        TwriteDra w2;
        ASSERT_TRUE(w2.write(g, maps + "sub folder/inner.dra"));
    }
    FolderOnly recent;
    recent.folder = maps;
    link = &recent;
    r_recentLink::install({&theLink, &theLink});

    Tpick p;
    Steps steps;
    // The node is scrolled into view before its rectangle is read, or the point could lie outside
    // the visible tree. ASSERT macros cannot be used in a lambda that returns a value, hence
    // ADD_FAILURE and a dummy point.
    auto nodePoint = [&](const std::string& text) -> TPoint {
        for (plat::ui::TTreeNode* n : p.stv->allNodes())
            if (n->text() == text) {
                p.stv->makeVisible(n);
                const TRect r = p.stv->displayRect(n, true);
                return p.stv->clientToScreen({r.left + 6, (r.top + r.bottom) / 2});
            }
        ADD_FAILURE() << "no tree node " << text;
        return {0, 0};
    };
    std::string entered;
    std::string back;
    std::string previewed;
    int32_t narrow = 0;
    int32_t wide = 0;
    plat::gfx::Bitmap previewShot;
    TRect previewRect;
    // A failed ASSERT in a step leaves only that step's lambda, not the test.
    steps.steps = {
        [&] {
            (void)screenshot(server.display(), "controls_x11_pick_open.png");
            // A double click on the current folder's node opens it.
            ASSERT_TRUE(clickAt(nodePoint("maps"), 2));
        },
        [&] { ASSERT_TRUE(clickAt(nodePoint("sub folder"), 2)); },
        [&] {
            entered = p.fpath;
            (void)screenshot(server.display(), "controls_x11_pick_entered.png");
            // The last box stands for the folder just entered, so the one before it leads back to
            // its parent.
            const TRect b = p.pickPath->box[p.pickPath->box.size() - 2];
            ASSERT_TRUE(clickAt(p.pickPath->clientToScreen({(b.left + b.right) / 2, 4})));
        },
        [&] {
            back = p.fpath;
            const int32_t row = p.fileList->indexOfName("plan.dra");
            ASSERT_GE(row, 0);
            const TRect r = p.fileList->itemRect(row);
            ASSERT_TRUE(clickAt(p.fileList->clientToScreen({r.left + 30, (r.top + r.bottom) / 2})));
        },
        [&] {
            previewed = p.pp->fname;
            const TPoint a = p.pp->clientToScreen({0, 0});
            // In screen coordinates, because the screenshot is indexed by them.
            previewRect = TRect{a.x, a.y, a.x + p.pp->width(), a.y + p.pp->height()};
            previewShot = screenshot(server.display(), "controls_x11_pick_preview.png");
            narrow = p.dlg->width();
            ASSERT_TRUE(clickAt(p.clientToScreen({p.extraBox.left + 4, p.extraBox.top + 4})));
        },
        [&] {
            wide = p.dlg->width();
            (void)screenshot(server.display(), "controls_x11_pick_wide.png");
            ASSERT_TRUE(clickAt(p.dlg->okbut->clientToScreen({10, 8})));
        },
        [&] {
            // Still open after a failed step: close it so that the test ends.
            if (p.dlg)
                p.dlg->setModalResult(plat::ui::mrCancel);
        },
    };
    (void)os->delay(1200, {&steps, &Steps::run});
    EXPECT_TRUE(p.Open(-1, -1, 1, "maps"));
    EXPECT_EQ(entered, maps + "sub folder/");
    EXPECT_EQ(back, maps);
    EXPECT_EQ(previewed, maps + "plan.dra");
    EXPECT_EQ(p.getFname(), maps + "plan.dra");
    EXPECT_EQ(wide - narrow, 250);
    // The polygon's fill is on the screen inside the preview pane.
    int32_t fill = 0;
    // An empty screenshot ends the loop at once, so fill stays 0 and the check below fails without
    // a pixel being read. The mask drops the top byte before the colour is compared.
    for (int32_t y = previewRect.top; y < previewRect.bottom && !previewShot.empty(); ++y)
        for (int32_t x = previewRect.left; x < previewRect.right; ++x)
            if ((previewShot.pixel(x, y) & 0xFFFFFF) == 14474460)
                ++fill;
    EXPECT_GT(fill, 500);
    // The functions are uninstalled before the pointer is cleared, so no call through them gets
    // null.
    r_recentLink::install({});
    link = nullptr;
}

} // namespace
} // namespace qv::test::x11_pick_test
