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

namespace qv::test {
namespace {

class GoldenTest : public ControlsFixture {
protected:
    void TearDown() override {
        delete netman;
        netman = nullptr;
        r_network2::resetSources();
        UseWindowsFilePicker = true;
        std::filesystem::remove_all(kFixed);
        ControlsFixture::TearDown();
    }
    // A fixed folder, so that the path bar and the tree read the same in every run.
    static constexpr const char* kFixed = "/tmp/qv-golden-dialog";
};

// The own dialog on a scratch folder, with the date columns (which hold this run's times) left
// out of the comparison.
TEST_F(GoldenTest, OwnDialogOnAScratchFolder) {
    std::filesystem::remove_all(kFixed);
    const std::string root = std::string(kFixed) + "/";
    std::filesystem::create_directories(root + "maps/Siân's ŵ folder");
    std::filesystem::create_directories(root + "maps/survey");
    for (const auto& [file, size] :
         {std::pair{"maps/coast.dra", 1023}, {"maps/roads.dra", 2048}, {"maps/rivers.shp", 5}}) {
        std::ofstream(root + file) << std::string(static_cast<std::size_t>(size), 'x');
    }
    UseWindowsFilePicker = false;
    r_network2::mountsSource = [] { return std::string("/dev/sdz1 ") + kFixed + " ext4 rw 0 0\n"; };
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
    TRect dates;
    hb->script([&] {
        app->processMessages();
        EXPECT_TRUE(hb->capture(*p.dlg, out));
        const TPoint a = p.dl->clientToScreen({0, 0});
        const TPoint d = p.dlg->screenToClient(a);
        dates = TRect{d.x + 230, d.y, d.x + p.dl->width(), d.y + p.dl->height()};
        p.dlg->setModalResult(plat::ui::mrCancel);
    });
    EXPECT_FALSE(p.open("maps"));
    ASSERT_FALSE(out.empty());
    for (int32_t y = std::max(dates.top, 0); y < std::min(dates.bottom, out.height()); ++y)
        for (int32_t x = std::max(dates.left, 0); x < std::min(dates.right, out.width()); ++x)
            out.setPixel(x, y, 0xFFFFFF);
    expectMatchesGolden(out, "controls_own_file_dialog_golden.png", 40, 10);
}

TEST_F(GoldenTest, RichTextEditorWithMixedStyles) {
    auto* ed = new TRtfEdit(form.get());
    ed->setParent(form.get());
    ed->ftokens = {"Tokens", "<date>"};
    ed->setBounds(0, 0, 400, 300);
    ed->layout();
    ed->settext("{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red200\\green0\\blue0;}"
                "\\f0\\fs24 Plain, {\\b bold}, {\\i italic}, {\\ul underlined} and "
                "{\\cf1\\fs32 red large}\\par\\qc Centred line\\par}");
    ed->rtfedit->setSelStart(0);
    app->processMessages();
    expectMatchesGolden(shot(), "controls_rtf_editor_golden.png", 40, 10);
}

} // namespace
} // namespace qv::test
