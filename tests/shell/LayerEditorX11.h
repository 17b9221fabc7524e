#pragma once

// What the tests that drive the layer properties editor of the built program under Xvfb share:
// the program started on a project, waits for the layout's boxes and texts, clicks, the
// editor's tabs, the attribute table's scroll bar across, and screenshots of the editor.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include "support/Programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// The lines of the layout that carry a text ("key=text"), by key.
inline std::map<std::string, std::string> readTexts(const std::string& file) {
    std::map<std::string, std::string> texts;
    std::istringstream in(plat::readWholeFile(file).value_or(""));
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            texts[line.substr(0, eq)] = line.substr(eq + 1);
    return texts;
}

class LayerEditorX11 : public MainWindowFixture {
protected:
    // Waits until the layout shows the key; its rectangle.
    std::optional<TRect> await(const std::string& key,
                               std::chrono::milliseconds timeout = x11::kWaitLimit) {
        if (std::optional<TRect> found = awaitBox(layoutFile, key, timeout))
            return found;
        (void)x11::screenshot(xvfb->display(), "quorvane_layeredit_missing.png");
        ADD_FAILURE() << "not shown: " << key << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return std::nullopt;
    }
    // Waits until the layout's text line of the key reads the text.
    bool awaitText(const std::string& key, const std::string& text) {
        std::string last;
        if (waitFor(
                [&] {
                    const auto texts = readTexts(layoutFile);
                    const auto it = texts.find(key);
                    last = it == texts.end() ? "(none)" : it->second;
                    return it != texts.end() && it->second == text;
                },
                x11::kWaitLimit))
            return true;
        ADD_FAILURE() << key << " reads " << last << ", not " << text << "\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    static TPoint centre(const TRect& r) {
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    bool clickKey(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt(centre(*r));
    }
    bool openSection(int32_t code) {
        return openSideSection(
            layoutFile, code, [this](const std::string& key) { return clickKey(key); },
            runHome->run);
    }
    // Clicks the scroll bar across the attribute table near its right end, a page a click, as a
    // person does, until the column's first cell shows; false when it never does.
    bool scrollAcrossTo(int32_t col) {
        const std::string first = "layer cell 0," + std::to_string(col);
        for (int32_t page = 0; page < 10; ++page) {
            if (readTexts(layoutFile).count(first + " text"))
                return true;
            const Tlayout now = Tlayout::read(layoutFile);
            const auto bar = now.boxes.find("layer table across");
            if (bar == now.boxes.end())
                break;
            const TRect b = bar->second;
            if (!clickAt({b.right - b.height() - 4, (b.top + b.bottom) / 2}) ||
                !programCaughtUp(runHome->run))
                break;
        }
        ADD_FAILURE() << "column " << col << " never showed\n"
                      << plat::readWholeFile(layoutFile).value_or("");
        return false;
    }
    // Chooses a tab of the editor: true once its page shows.
    bool chooseTab(int32_t id) {
        const std::string page = "layer page " + std::to_string(id);
        return clickKey("layer tab " + std::to_string(id)) && await(page).has_value() &&
               awaitText("layer tab chosen", std::to_string(id));
    }
    // The whole screen under the build folder, and the editor cut out of it by ImageMagick;
    // the screenshot.
    plat::gfx::Bitmap keepShot(const std::string& name) {
        EXPECT_TRUE(programCaughtUp(runHome->run)); // the page's first paint
        const std::optional<TRect> r = await("layer editor");
        plat::gfx::Bitmap shot = x11::screenshot(xvfb->display(), name + ".png");
        EXPECT_GT(shot.width(), 0);
        if (!r)
            return shot;
        const std::string out = x11::testOutputDir().string() + "/";
        const std::string log = home->path() + "crop.log";
        EXPECT_EQ(runProgram({"convert", out + name + ".png", "-crop",
                              std::to_string(r->width()) + "x" + std::to_string(r->height()) + "+" +
                                  std::to_string(r->left) + "+" + std::to_string(r->top),
                              "+repage", out + name + "_editor.png"},
                             log),
                  0)
            << slurp(log);
        return shot;
    }

    // Starts the program on the project file and returns once `ready` says the screen shows
    // it (the project opens after the window shows) and the program has settled.
    void startOn(const std::string& projectFile,
                 const std::function<bool(const Tlayout&, const plat::gfx::Bitmap&)>& ready) {
        runHome = std::make_unique<TrunHome>(home->path());
        layoutFile = runHome->layoutFile;
        program = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{projectFile});
        ASSERT_TRUE(program->started());
        const bool shown = waitFor(
            [&] {
                const Tlayout l = Tlayout::read(layoutFile);
                if (l.mp <= 0 || !l.boxes.count("view") || !l.boxes.count("side 4") ||
                    l.status.rfind(projectFile, 0) != 0)
                    return false;
                return ready(l, x11::screenshot(xvfb->display()));
            },
            x11::kWaitLimit);
        ASSERT_TRUE(shown) << "the project was not seen drawn\n"
                           << plat::readWholeFile(layoutFile).value_or("") << "\n"
                           << stderrText();
        Tlayout settled;
        ASSERT_TRUE(awaitSettled(runHome->run, layoutFile, settled));
    }
    // The editor from a click on the layer row's name.
    void openEditor() {
        ASSERT_TRUE(openSection(4));
        const std::optional<TRect> row = await("row 0");
        ASSERT_TRUE(row);
        ASSERT_TRUE(clickAt({row->left + row->width() / 3, (row->top + row->bottom) / 2}));
        ASSERT_TRUE(await("layer editor"));
        ASSERT_TRUE(awaitText("layer tab chosen", "2"));
    }
    // Types into the focused box and commits with Return.
    static bool typeAndReturn(const std::string& text) {
        return x11::xdotool({"type", "--delay", "30", text}) && x11::xdotool({"key", "Return"});
    }
    // Closes the editor with the cross at its top right.
    void closeEditor() {
        const std::optional<TRect> e = await("layer editor");
        ASSERT_TRUE(e);
        ASSERT_TRUE(clickAt({e->right - 12, e->top + 12}));
        EXPECT_TRUE(
            waitFor([&] { return Tlayout::read(layoutFile).boxes.count("layer editor") == 0; },
                    x11::kWaitLimit))
            << "the editor did not close\n"
            << plat::readWholeFile(layoutFile).value_or("");
    }
    [[nodiscard]] std::string stderrText() const {
        return runHome ? plat::readWholeFile(runHome->run + "stderr.txt").value_or("")
                       : std::string();
    }
    // Starts the program without a project, as a new user does, with `dir` its maps folder, and
    // waits for its map page and the tab of `tabKey`.
    void startNew(const std::string& tabKey) {
        xvfb = &x11::sharedServer();
        ASSERT_TRUE(xvfb->running());
        runHome = std::make_unique<TrunHome>(home->path());
        layoutFile = runHome->layoutFile;
        dir = runHome->run + "Documents/Quorvane/My Maps/";
        std::filesystem::create_directories(dir);
        program = std::make_unique<Program>(runHome->run + "stderr.txt", true);
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(waitFor(
            [&] {
                const Tlayout l = Tlayout::read(layoutFile);
                return l.boxes.count("view") && l.boxes.count(tabKey);
            },
            x11::kWaitLimit))
            << plat::readWholeFile(layoutFile).value_or("") << "\n"
            << stderrText();
    }
    // The first file of that name under the program's home; empty when none.
    std::string findFile(const std::string& name) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(runHome->run))
            if (e.path().filename() == name)
                return e.path().string();
        return {};
    }
    // The Page tab's page saved through "Save as an image" as a PDF of that name (without
    // ".pdf"); its path once the program has written it, empty (the test failed) otherwise.
    std::string savePagePdf(const std::string& name) {
        std::string pdf;
        if (!clickKey("page side 3") || !clickKey("menu page save.33") || !clickKey("pick name") ||
            !typeAndReturn(name))
            return {};
        if (!waitFor([&] { return !(pdf = findFile(name + ".pdf")).empty(); }, x11::kWaitLimit)) {
            ADD_FAILURE() << "no " << name << ".pdf\n" << stderrText();
            return {};
        }
        return programCaughtUp(runHome->run) ? pdf : std::string();
    }
    // Rests the pointer on a side-menu entry, which opens its sub-menu, and clicks the sub-entry.
    bool menu(const std::string& entry, const std::string& sub) {
        const std::optional<TRect> r = await(entry);
        if (!r)
            return false;
        const TPoint at = centre(*r);
        // The hover opens the sub-menu through deferred calls, and a menu ignores clicks while
        // one waits: the click waits until the entry shows and the program has settled.
        if (!x11::xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)}) || !await(sub))
            return false;
        Tlayout settled;
        return (!runHome || awaitSettled(runHome->run, layoutFile, settled)) && clickKey(sub);
    }

    x11::Xvfb* xvfb = nullptr;
    std::string layoutFile;
    std::string dir;
    std::string drawing;
    std::unique_ptr<TrunHome> runHome;
    std::unique_ptr<Program> program;
};

} // namespace qv::test
