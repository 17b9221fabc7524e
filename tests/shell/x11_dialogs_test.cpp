// The built program under Xvfb, driven as a person would: the object menu of a live-layer line
// opens the cut and buffer dialogs, which cut the polygon the line crosses and buffer the line;
// the marker editor opens on a click on a marker, renames it and deletes it. The answers given
// are remembered in the tool options file and the results saved with the project.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlayers.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_dialogs_test {
namespace {

// The program's windows besides its main form and the map (menus and dialogs), by their
// screen boxes.
std::vector<TRect> popups() {
    std::vector<TRect> out;
    const std::string tree = x11::run({"xwininfo", "-root", "-children"}).out;
    const std::regex row(
        R"re(0x[0-9a-f]+ \(has no name\): \("quorvane" "Quorvane"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
    for (std::sregex_iterator it(tree.begin(), tree.end(), row), end; it != end; ++it) {
        const int32_t w = std::stoi((*it)[1]);
        const int32_t h = std::stoi((*it)[2]);
        const int32_t x = std::stoi((*it)[3]);
        const int32_t y = std::stoi((*it)[4]);
        if (w > 1 && h > 1)
            out.push_back({x, y, x + w, y + h});
    }
    return out;
}

// The one pop-up shown, once it is there.
std::optional<TRect> waitForPopup() {
    std::optional<TRect> found;
    (void)waitFor(
        [&] {
            const std::vector<TRect> p = popups();
            if (p.size() == 1)
                found = p.front();
            return found.has_value();
        },
        x11::kWaitLimit);
    return found;
}

bool waitForNoPopup() {
    return waitFor([] { return popups().empty(); }, x11::kWaitLimit);
}

// The navy heading rows of a menu on the screen, top to bottom.
std::vector<std::pair<int32_t, int32_t>> headings(const plat::gfx::Bitmap& shot,
                                                  const TRect& menu) {
    std::vector<std::pair<int32_t, int32_t>> bands;
    const int32_t x = menu.left + 3;
    bool in = false;
    for (int32_t y = menu.top; y < menu.bottom && y < shot.height(); ++y) {
        const int32_t p = shot.pixel(x, y);
        const bool navy =
            plat::gfx::getR(p) < 40 && plat::gfx::getG(p) < 40 && plat::gfx::getB(p) > 100;
        if (navy && !in)
            bands.emplace_back(y, y);
        if (navy)
            bands.back().second = y;
        in = navy;
    }
    return bands;
}

// Clicks into a text box at (x, y) of the dialog and replaces its text.
bool retype(const TRect& dlg, int32_t x, int32_t y, const std::string& text) {
    if (!clickAt({dlg.left + x, dlg.top + y}))
        return false;
    std::vector<std::string> keys{"key", "End"};
    for (int i = 0; i < 16; ++i)
        keys.push_back("BackSpace");
    return x11::xdotool(keys) && x11::xdotool({"type", text});
}

// The dialogs' OK button, bottom right.
TPoint okOf(const TRect& dlg) {
    return {dlg.right - 17, dlg.bottom - 14};
}

class DialogsX11 : public MainWindowFixture {};

TEST_F(DialogsX11, CutBufferAndMarkerDialogsThroughTheProgram) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());

    // A square field and a line that crosses it from west to east, in view at 1:25000.
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    {
        Tproject p(nullptr, nullptr);
        p.live->fg
            ->add(6,
                  Txyvalues{
                      {9500, 12000}, {10500, 12000}, {10500, 13000}, {9500, 13000}, {9500, 12000}})
            ->updateBounds();
        p.live->fg->add(2, Txyvalues{{8000, 12500}, {12000, 12500}})->updateBounds();
        ASSERT_TRUE(saveInView(p, dir + "p.geo"));
    }
    TrunHome runHome(home->path());
    Program program(runHome.run + "stderr.txt", true, {dir + "p.geo"});
    ASSERT_TRUE(program.started());
    // The program ready for the pointer: its project open, the start settled (no pop-up) and
    // the field drawn where the layout it wrote last puts it.
    Tlayout layout;
    const bool ready = waitFor(
        [&] {
            layout = Tlayout::read(runHome.layoutFile);
            if (layout.mp <= 0 || !layout.boxes.count("view") || !layout.boxes.count("tool 12") ||
                layout.status == "New project" || !popups().empty())
                return false;
            const TPoint fieldCorner = layout.screen(9600, 12900);
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            return fieldCorner.x < shot.width() && fieldCorner.y < shot.height() &&
                   (shot.pixel(fieldCorner.x, fieldCorner.y) & 0xFFFFFF) != 0xFFFFFF;
        },
        x11::kWaitLimit);
    if (!ready) {
        (void)x11::screenshot(xvfb.display(), "quorvane_dialogs_not_ready.png");
        FAIL() << "the live layer was not seen drawn\n"
               << plat::readWholeFile(runHome.layoutFile).value_or("") << "\n"
               << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");
    }
    // Settled: the layout is read once more when the program has nothing more to do.
    ASSERT_TRUE(awaitSettled(runHome.run, runHome.layoutFile, layout));
    ASSERT_TRUE(clickAt(layout.centreOf("tool 12")));

    // The object menu of the line, a quarter along it, away from its label and the field.
    const TPoint onLine = layout.screen(8500, 12500);
    auto lineMenu = [&]() -> std::optional<TRect> {
        // A busy machine may swallow the first try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            (void)x11::xdotool(
                {"mousemove", std::to_string(onLine.x - 2), std::to_string(onLine.y)});
            std::this_thread::sleep_for(300ms);
            (void)clickAt(onLine, 3);
            if (std::optional<TRect> menu = waitForPopup())
                return menu;
        }
        return std::nullopt;
    };
    // The n-th entry (from 0) under the menu's second heading ("LINE"), whose first heading
    // ("LINE SEGMENT") has two entries.
    // The menu's window can be on the screen before its rows are painted (a busy machine): the
    // headings are waited for.
    auto entry = [&](const TRect& menu, int n) -> std::optional<TPoint> {
        std::vector<std::pair<int32_t, int32_t>> bands;
        if (!waitFor(
                [&] {
                    bands = headings(x11::screenshot(xvfb.display()), menu);
                    return bands.size() >= 2;
                },
                x11::kWaitLimit))
            return std::nullopt;
        const double row = (bands[1].first - bands[0].second - 1) / 2.0;
        return TPoint{menu.left + 40,
                      bands[1].second + 1 + static_cast<int32_t>(std::lround(row * (n + 0.5)))};
    };

    // Cut: 25 metres, the strip deleted.
    std::optional<TRect> menu = lineMenu();
    ASSERT_TRUE(menu.has_value()) << "no object menu\n"
                                  << x11::run({"xwininfo", "-root", "-children"}).out;
    (void)x11::screenshot(xvfb.display(), "quorvane_line_menu.png");
    std::optional<TPoint> cut = entry(*menu, 2);
    ASSERT_TRUE(cut.has_value()) << "the menu's headings were not seen";
    ASSERT_TRUE(clickAt(*cut));
    std::optional<TRect> dlg = waitForPopup();
    ASSERT_TRUE(dlg.has_value()) << "no cut dialog";
    EXPECT_EQ(dlg->width(), 300);
    EXPECT_EQ(dlg->height(), 120);
    EXPECT_LE(std::abs(dlg->left - onLine.x), 2);
    ASSERT_TRUE(retype(*dlg, 150, 18, "25"));
    ASSERT_TRUE(clickAt({dlg->left + 180, dlg->top + 34 + 1 + 18 + 9})); // "Delete ..."
    (void)x11::screenshot(xvfb.display(), "quorvane_cut_dialog.png");
    ASSERT_TRUE(clickAt(okOf(*dlg)));
    ASSERT_TRUE(waitForNoPopup());
    // The strip along the line inside the field is cut out: the field's fill gone there.
    const TPoint inStrip = layout.screen(10250, 12500);
    const TPoint inField = layout.screen(10250, 12800);
    plat::gfx::Bitmap afterCut;
    EXPECT_TRUE(waitFor(
        [&] {
            afterCut = x11::screenshot(xvfb.display());
            return afterCut.pixel(inStrip.x, inStrip.y + 2) != afterCut.pixel(inField.x, inField.y);
        },
        x11::kWaitLimit))
        << "the cut was not seen";
    (void)x11::screenshot(xvfb.display(), "quorvane_after_cut.png");

    // Buffer: 150 metres all around the line.
    menu = lineMenu();
    ASSERT_TRUE(menu.has_value());
    std::optional<TPoint> buffer = entry(*menu, 3);
    ASSERT_TRUE(buffer.has_value());
    ASSERT_TRUE(clickAt(*buffer));
    dlg = waitForPopup();
    ASSERT_TRUE(dlg.has_value()) << "no buffer dialog";
    EXPECT_EQ(dlg->width(), 300);
    ASSERT_TRUE(retype(*dlg, 150, 18, "150"));
    (void)x11::screenshot(xvfb.display(), "quorvane_buffer_dialog.png");
    ASSERT_TRUE(clickAt(okOf(*dlg)));
    ASSERT_TRUE(waitForNoPopup());
    const TPoint nearLine = layout.screen(8500, 12600);
    const int32_t white = 0xFFFFFF;
    EXPECT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
            return (shot.pixel(nearLine.x, nearLine.y) & 0xFFFFFF) != white;
        },
        x11::kWaitLimit))
        << "the buffer was not seen";
    (void)x11::screenshot(xvfb.display(), "quorvane_after_buffer.png");

    // A marker placed with F4 under the pointer, then clicked: the marker editor opens there.
    const TPoint spot = layout.screen(11500, 13500);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(spot.x), std::to_string(spot.y)}));
    std::this_thread::sleep_for(200ms);
    const plat::gfx::Bitmap noMarker = x11::screenshot(xvfb.display());
    ASSERT_TRUE(x11::xdotool({"key", "F4"}));
    // Pixels around the spot that the marker changed.
    auto markerInk = [&](const plat::gfx::Bitmap& shot) {
        int32_t changed = 0;
        for (int32_t dy = -30; dy <= 4; ++dy)
            for (int32_t dx = -10; dx <= 10; ++dx)
                changed += shot.pixel(spot.x + dx, spot.y + dy) !=
                           noMarker.pixel(spot.x + dx, spot.y + dy);
        return changed;
    };
    ASSERT_TRUE(
        waitFor([&] { return markerInk(x11::screenshot(xvfb.display())) > 20; }, x11::kWaitLimit))
        << "no marker was placed";
    auto openMarker = [&]() -> std::optional<TRect> {
        (void)x11::xdotool({"mousemove", std::to_string(spot.x - 2), std::to_string(spot.y)});
        std::this_thread::sleep_for(200ms);
        (void)clickAt(spot);
        return waitForPopup();
    };
    dlg = openMarker();
    ASSERT_TRUE(dlg.has_value()) << "no marker editor";
    // At the marker: its top left there, or its top right when the screen ends too soon.
    EXPECT_TRUE(std::abs(dlg->left - spot.x) <= 2 || std::abs(dlg->right - spot.x) <= 2)
        << dlg->left << " " << dlg->right << " " << spot.x;
    EXPECT_LE(std::abs(dlg->top - spot.y), 2);
    ASSERT_TRUE(retype(*dlg, 195, 64, "Well"));
    (void)x11::screenshot(xvfb.display(), "quorvane_marker_editor.png");
    ASSERT_TRUE(clickAt({dlg->right - 18, dlg->bottom - 14}));
    ASSERT_TRUE(waitForNoPopup());
    (void)x11::screenshot(xvfb.display(), "quorvane_marker_renamed.png");
    // Opened again, Delete takes the marker away.
    dlg = openMarker();
    ASSERT_TRUE(dlg.has_value()) << "no marker editor the second time";
    ASSERT_TRUE(clickAt({dlg->left + 22, dlg->bottom - 14}));
    ASSERT_TRUE(waitForNoPopup());
    (void)x11::xdotool({"mousemove", "5", "400"});
    EXPECT_TRUE(
        waitFor([&] { return markerInk(x11::screenshot(xvfb.display())) == 0; }, x11::kWaitLimit))
        << "the deleted marker is still shown";

    // Saved and closed: the answers are remembered and the live layer holds the results.
    const auto geoTime = std::filesystem::last_write_time(dir + "p.geo");
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    EXPECT_TRUE(waitFor([&] { return std::filesystem::last_write_time(dir + "p.geo") != geoTime; },
                        x11::kWaitLimit))
        << "F1 did not save the project";
    // The done badge holds the program after the save.
    ASSERT_TRUE(programCaughtUp(runHome.run));
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its close button";
    EXPECT_EQ(*status, 0) << plat::readWholeFile(runHome.run + "stderr.txt").value_or("");

    TQVini options(runHome.run + ".config/quorvane/tool options.ini", true);
    EXPECT_DOUBLE_EQ(options.readFloatUK("options", "temp cutter width", 0), 25);
    EXPECT_EQ(options.readString("options", "temp cutter option", ""), "1");
    EXPECT_DOUBLE_EQ(options.readFloatUK("options", "buffer width", 0), 150);
    EXPECT_EQ(options.readString("options", "buffer option", ""), "10");

    TgobArray live;
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "live.dra");
    ASSERT_TRUE(r_Dra::ReadDra(live, home->path() + "live.dra"));
    int32_t polygons = 0;
    int32_t lines = 0;
    bool bufferFound = false;
    for (int32_t i = 0; i < live.count(); ++i) {
        Tgob& g = *live.getItem(i);
        lines += g.obType() == 2;
        if (g.obType() != 6)
            continue;
        ++polygons;
        // The buffer reaches 150 m beyond the line's ends.
        bufferFound = bufferFound ||
                      (std::abs(g.x1.value() - 7850) < 5 && std::abs(g.x2.value() - 12150) < 5);
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(polygons, 3) << "two halves of the field and the buffer";
    EXPECT_TRUE(bufferFound);
}

} // namespace
} // namespace qv::test::x11_dialogs_test
