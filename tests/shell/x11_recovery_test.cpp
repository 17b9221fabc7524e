// The built program under Xvfb keeping a person's work through crashes and damaged files: a line
// drawn survives a kill, comes back marked unsaved, survives a second kill straight after, and
// the close then asks; a live-objects file that cannot be read is named to the user and is the
// same byte for byte after a save and a close.
#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_recovery_test {
namespace {

class RecoveryX11 : public MainWindowFixture {
protected:
    // The text of the message box the program shows, as its layout dump says; empty when none.
    static std::string messageText(const std::string& layoutFile) {
        const std::string text = plat::readWholeFile(layoutFile).value_or("");
        const auto at = text.find("message text=");
        if (at == std::string::npos)
            return {};
        return text.substr(at + 13, text.find('\n', at) - at - 13);
    }
    // Waits for a message box whose text holds `part`, keeps a screenshot of it and closes it
    // with its button; the whole text, or empty when none showed.
    std::string answerMessage(x11::Xvfb& xvfb, const std::string& layoutFile,
                              const std::string& part, const std::string& shot) {
        std::string text;
        Tlayout layout;
        if (!waitFor(
                [&] {
                    text = messageText(layoutFile);
                    layout = Tlayout::read(layoutFile);
                    return text.find(part) != std::string::npos && layout.boxes.count("message ok");
                },
                x11::kWaitLimit))
            return {};
        // The box paints after it is laid out.
        (void)settledScreenshot(xvfb.display(), {}, shot);
        EXPECT_TRUE(clickAt(layout.centreOf("message ok")));
        EXPECT_TRUE(waitFor([&] { return messageText(layoutFile).empty(); }, x11::kWaitLimit))
            << "the message box stayed";
        return text;
    }
    // Waits until the program shows the project: the status reads as given, the palette is there
    // and the first view is centred where the project was saved (or, after a recovery, on the
    // line drawn across that centre, a few metres off as the pointer placed it).
    static Tlayout awaitProject(const std::string& layoutFile, const std::string& geo,
                                const std::string& status) {
        Tlayout layout;
        EXPECT_TRUE(waitFor(
            [&] {
                layout = Tlayout::read(layoutFile);
                return layout.mp > 0 && layout.boxes.count("tool 7") &&
                       std::abs(layout.cx - 10000) < 10 && std::abs(layout.cy - 12500) < 10 &&
                       layout.status == status;
            },
            x11::kWaitLimit))
            << "the project " << geo << " was not shown with the status \"" << status << "\"\n"
            << plat::readWholeFile(layoutFile).value_or("");
        return layout;
    }
    // Pixels that are not white around a map point (9 by 9 screen pixels).
    static int32_t inkAround(x11::Xvfb& xvfb, const Tlayout& layout, double x, double y) {
        const plat::gfx::Bitmap shot = x11::screenshot(xvfb.display());
        const TPoint p = layout.screen(x, y);
        int32_t n = 0;
        for (int32_t dy = -4; dy <= 4; ++dy)
            for (int32_t dx = -4; dx <= 4; ++dx)
                n += isWhite(shot.pixel(p.x + dx, p.y + dy)) ? 0 : 1;
        return n;
    }
    // The rows of the undo store as another reader sees them (-1 when it cannot be read).
    static int32_t storeRows(const std::string& db) {
        const x11::RunResult r =
            x11::run({"sqlite3", "-readonly", db, "SELECT count(*) FROM live"});
        return r.status == 0 && !r.out.empty() ? std::atoi(r.out.c_str()) : -1;
    }
    static void kill9(std::unique_ptr<Program>& program) {
        ::kill(program->pid(), SIGKILL);
        (void)program->awaitExit(10s);
        program.reset();
    }
};

TEST_F(RecoveryX11, ALineSurvivesTwoKillsComesBackUnsavedAndTheCloseAsks) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    const std::string geo = dir + "p.geo";
    {
        Tproject p(nullptr, nullptr);
        ASSERT_TRUE(saveInView(p, geo));
    }
    const TrunHome runHome(home->path());
    const std::string& layoutFile = runHome.layoutFile;
    const std::string store = runHome.run + ".config/quorvane/instance 1/backUpLive.db";
    const std::string unsaved = geo + "   [not saved]";

    // A line drawn with the palette, its snapshot in the undo store, then the program killed.
    auto program =
        std::make_unique<Program>(runHome.run + "stderr1.txt", true, std::vector<std::string>{geo});
    ASSERT_TRUE(program->started());
    Tlayout layout = awaitProject(layoutFile, geo, geo);
    ASSERT_TRUE(clickAt(layout.centreOf("tool 7")));
    ASSERT_TRUE(clickAt(layout.screen(9000, 12500)));
    ASSERT_TRUE(clickAt(layout.screen(11000, 12500)));
    ASSERT_TRUE(clickAt(layout.screen(11000, 12500), 3));
    ASSERT_TRUE(waitFor([&] { return storeRows(store) >= 1; }, x11::kWaitLimit))
        << "no snapshot of the line in " << store;
    EXPECT_GT(inkAround(xvfb, layout, 10000, 12500), 0) << "the line is not drawn";
    (void)x11::screenshot(xvfb.display(), "quorvane_recovery_drawn.png");
    kill9(program);

    // Each start after a kill recovers the line, says so, and shows it unsaved; the second kill
    // comes straight after the first recovery, before any edit.
    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        program = std::make_unique<Program>(runHome.run + "stderr-" + run + ".txt", true,
                                            std::vector<std::string>{geo});
        ASSERT_TRUE(program->started());
        const std::string said =
            answerMessage(xvfb, layoutFile, "recovered",
                          std::string("quorvane_recovered_message_") + run + ".png");
        EXPECT_EQ(said, "The previous session's live layer has been recovered")
            << plat::readWholeFile(layoutFile).value_or("");
        layout = awaitProject(layoutFile, geo, unsaved);
        EXPECT_GT(inkAround(xvfb, layout, 10000, 12500), 0) << "the recovered line is not drawn";
        (void)x11::screenshot(xvfb.display(),
                              std::string("quorvane_recovered_unsaved_") + run + ".png");
        EXPECT_GE(storeRows(store), 1) << "the recovered line is no snapshot of its own";
        if (std::string(run) == "first")
            kill9(program);
    }

    // The close asks; saving the project keeps the line in its file.
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<TRect> save = awaitBox(layoutFile, "exit projBut");
    ASSERT_TRUE(save.has_value()) << "the exit dialog did not show\n"
                                  << plat::readWholeFile(layoutFile).value_or("");
    // The dialog paints after it is laid out.
    (void)settledScreenshot(xvfb.display(), runHome.run, "quorvane_recovered_exit_dialog.png");
    ASSERT_TRUE(clickAt({(save->left + save->right) / 2, (save->top + save->bottom) / 2}));
    const std::optional<int> status = program->awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after saving";
    EXPECT_EQ(*status, 0) << slurp(runHome.run + "stderr-second.txt");
    std::filesystem::copy_file(dir + "p.livelayer", home->path() + "saved.dra");
    TgobArray saved;
    ASSERT_TRUE(r_Dra::ReadDra(saved, home->path() + "saved.dra"));
    ASSERT_EQ(saved.getcount(), 1);
    EXPECT_EQ(saved.getItem(0)->fobtype, 2);
}

TEST_F(RecoveryX11, ADamagedLiveObjectsFileIsNamedAndStaysByteForByte) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    const std::string dir = home->path() + "maps/";
    std::filesystem::create_directories(dir);
    const std::string geo = dir + "p.geo";
    const std::string live = dir + "p.livelayer";
    {
        Tproject p(nullptr, nullptr);
        for (int i = 0; i < 3; ++i)
            p.live->fg->add(2, Txyvalues{{9000.0, 12000.0 + 300 * i}, {11000.0, 12000.0 + 300 * i}})
                ->updateBounds();
        ASSERT_TRUE(saveInView(p, geo));
    }
    // Cut short, as a full disk or a copy broken off leaves it.
    std::string damaged = slurp(live);
    ASSERT_GT(damaged.size(), 100U);
    damaged.resize(damaged.size() * 2 / 3);
    ASSERT_TRUE(plat::writeFileAtomic(live, damaged));

    const TrunHome runHome(home->path());
    const std::string& layoutFile = runHome.layoutFile;
    Program program(runHome.run + "stderr.txt", true, {geo});
    ASSERT_TRUE(program.started());
    const std::string said =
        answerMessage(xvfb, layoutFile, live, "quorvane_damaged_live_message.png");
    EXPECT_NE(said.find(live), std::string::npos) << plat::readWholeFile(layoutFile).value_or("");
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
    Tlayout layout = awaitProject(layoutFile, geo, geo);

    // F1 saves the project to its own file; the close then has nothing to ask.
    const auto before = std::filesystem::last_write_time(geo);
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(layout.centreOf("view").x),
                              std::to_string(layout.centreOf("view").y)}));
    ASSERT_TRUE(x11::xdotool({"key", "F1"}));
    ASSERT_TRUE(
        waitFor([&] { return std::filesystem::last_write_time(geo) != before; }, x11::kWaitLimit))
        << "F1 did not save the project";
    EXPECT_EQ(slurp(live), damaged);
    ASSERT_TRUE(clickAt(layout.centreOf("close")));
    const std::optional<int> status = program.awaitExit();
    ASSERT_TRUE(status.has_value()) << "the program did not end\n"
                                    << plat::readWholeFile(layoutFile).value_or("");
    EXPECT_EQ(*status, 0) << slurp(runHome.run + "stderr.txt");
    EXPECT_EQ(slurp(live), damaged);
    EXPECT_FALSE(std::filesystem::exists(live + ".unread"));
}

} // namespace
} // namespace qv::test::x11_recovery_test
