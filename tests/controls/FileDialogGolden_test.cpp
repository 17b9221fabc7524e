/*
 * Takes pictures of the file dialog and the rich text editor and compares them with stored ones.
 * The dialog runs modally, so a script queued beforehand captures it, notes the rectangles that
 * differ between runs and cancels it. The test then paints those rectangles white and compares the
 * rest.
 */
#include "ControlsFixture.h"

#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/TdirView.h"
#include "controls/TfilePicker.h"
#include "controls/r_RtfEdit.h"
#include "controls/r_network2.h"
#include "platform/ui/RichEdit.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace qv::test::FileDialogGolden_test {
namespace {

class GoldenTest : public ControlsFixture {
protected:
    // The dialog test replaces process-wide state: the network object, the source of the mount
    // list and the choice of picker. All of it is put back here so that later tests do not inherit
    // it, even when an ASSERT ended the test early.
    void TearDown() override {
        delete netman;
        netman = nullptr;
        r_network2::resetSources();
        UseWindowsFilePicker = true;
        ControlsFixture::TearDown();
    }
};

// The own dialog on a scratch folder, with the date columns (which hold this run's times) and
// the scratch folder's name (the test's own temporary folder) left out of the comparison.
TEST_F(GoldenTest, OwnDialogOnAScratchFolder) {
    const std::string drive = home->path() + "golden";
    const std::string root = drive + "/";
    std::filesystem::create_directories(root + "maps/Siân's ŵ folder");
    std::filesystem::create_directories(root + "maps/survey");
    for (const auto& [file, size] :
         {std::pair{"maps/coast.dra", 1023}, {"maps/roads.dra", 2048}, {"maps/rivers.shp", 5}}) {
        std::ofstream(root + file) << std::string(static_cast<std::size_t>(size), 'x');
    }
    UseWindowsFilePicker = false;
    // Captured by value: the source stays installed until TearDown, when the test's locals are
    // already gone.
    r_network2::mountsSource = [drive] { return "/dev/sdz1 " + drive + " ext4 rw 0 0\n"; };
    delete netman;
    netman = nullptr;
    TfilePicker p(form.get());
    std::bitset<256> t;
    t.set(static_cast<std::size_t>(os->getFileType("a.dra")));
    t.set(static_cast<std::size_t>(os->getFileType("a.shp")));
    p.setF(t);
    p.setDef(os->getFileType("a.dra"));
    p.defaultPath = root + "maps";
    plat::gfx::Bitmap out;
    std::vector<TRect> varying;
    // The references stay valid because the script runs inside p.open below, while these locals
    // still exist.
    hb->script([&] {
        app->processMessages();
        EXPECT_TRUE(hb->capture(*p.dlg, out));
        // In the dialog's coordinates: a control's rectangle.
        auto inDialog = [&](const plat::ui::TControl& c, const TRect& r) {
            const TPoint d = p.dlg->screenToClient(c.clientToScreen({r.left, r.top}));
            return TRect{d.x, d.y, d.x + r.width(), d.y + r.height()};
        };
        varying.push_back(inDialog(*p.dl, {230, 0, p.dl->width(), p.dl->height()}));
        // The path bar from its first segment, and the drive's row of the tree.
        if (!p.boxes.empty())
            varying.push_back(inDialog(p, {p.boxes.front().left, 0, p.width(), 24}));
        // The selected node is the maps folder, so its parent is the drive's row.
        if (const plat::ui::TTreeNode* maps = p.dv->selected(); maps && maps->parent()) {
            const TRect row = p.dv->displayRect(maps->parent(), true);
            varying.push_back(inDialog(*p.dv, {row.left, row.top, p.dv->width(), row.bottom}));
        }
        p.dlg->setModalResult(plat::ui::mrCancel);
    });
    EXPECT_FALSE(p.open("maps"));
    ASSERT_FALSE(out.empty());
    // Two of the rectangles are added only under a condition. If one is missing the test stops
    // here, before run-dependent pixels reach the comparison.
    ASSERT_EQ(varying.size(), 3u);
    for (const TRect& r : varying)
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, out.height()); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, out.width()); ++x)
                out.setPixel(x, y, 0xFFFFFF);
    expectMatchesGolden(out, "controls_own_file_dialog_golden.png", 40, 10);
}

TEST_F(GoldenTest, RichTextEditorWithMixedStyles) {
    auto* ed = new TRtfEdit(form.get());
    ed->setParent(form.get());
    ed->ftokens = {"Tokens", "<date>"};
    ed->setBounds(0, 0, 400, 300);
    ed->layout();
    // Sizes are in half points: \fs24 is 12 pt and \fs32 is 16 pt.
    ed->settext("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red200\\green0\\blue0;}"
                "\\f0\\fs24 Plain, {\\b bold}, {\\i italic}, {\\ul underlined} and "
                "{\\cf1\\fs32 red large}\\par\\qc Centred line\\par}");
    ed->rtfedit->setSelStart(0);
    app->processMessages();
    expectMatchesGolden(shot(), "controls_rtf_editor_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test::FileDialogGolden_test
