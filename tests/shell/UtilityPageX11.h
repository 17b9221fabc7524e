#pragma once

// The fixture of the tests that drive the Utilities tab's pages in the real program: the program
// on a fresh home, and the steps a person takes on a page, found by their layout keys.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv::test {

class UtilityPageX11 : public MainWindowFixture {
protected:
    // `missingShot` names the screenshot taken when a key the test waits for never shows.
    explicit UtilityPageX11(std::string missingShot) : missingShot_(std::move(missingShot)) {}

    void TearDown() override {
        closeProgram(running, runHome);
        MainWindowFixture::TearDown();
    }
    std::optional<TRect> await(const std::string& key) {
        if (std::optional<TRect> found = awaitBox(lf, key))
            return found;
        (void)x11::screenshot(x11::sharedServer().display(), missingShot_);
        ADD_FAILURE() << "not shown: " << key << "\n" << programOutput(*runHome);
        return std::nullopt;
    }
    // Where the key's box is once the program has settled: a page shown may be laid out again
    // after its first showing, and a person clicks what the screen shows then. (Not for a modal
    // dialog's controls: the program answers whether it has settled only from its main loop.)
    std::optional<TRect> awaitSettledBox(const std::string& key) {
        std::optional<TRect> r = await(key);
        Tlayout layout;
        if (r && awaitSettled(runHome->run, lf, layout) && layout.boxes.count(key))
            r = layout.boxes.at(key);
        return r;
    }
    bool click(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    // Rests the pointer on a menu entry, so that its sub-entries open.
    bool hover(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && x11::xdotool({"mousemove", std::to_string((r->left + r->right) / 2),
                                  std::to_string((r->top + r->bottom) / 2)});
    }
    // Replaces an edit's text as a person does: the edit clicked, everything chosen, the text
    // typed.
    bool typeInto(const std::string& key, const std::string& text) {
        return click(key) && x11::xdotool({"key", "ctrl+a"}) && x11::xdotool({"type", "--", text});
    }
    // The program's file picker: a file chosen from its list, or a name typed to save as.
    bool pickFile(const std::string& name) {
        return click("pick file " + name) && click("pick ok");
    }
    bool saveAs(const std::string& name) {
        return typeInto("pick name", name) && x11::xdotool({"key", "Return"});
    }
    // A value of the layout once the program has settled; -1 when it has none.
    double settledValue(const std::string& key) {
        Tlayout layout;
        if (!awaitSettled(runHome->run, lf, layout))
            return -1;
        const auto it = layout.values.find(key);
        return it == layout.values.end() ? -1 : it->second;
    }
    bool awaitFile(const std::string& file) {
        return waitFor([&] { return std::filesystem::exists(file); }, x11::kWaitLimit);
    }
    [[nodiscard]] std::string maps() const { return runHome->run + "Documents/Quorvane/My Maps/"; }

    std::unique_ptr<TrunHome> runHome;
    std::unique_ptr<Program> running;
    std::string lf;

private:
    std::string missingShot_;
};

} // namespace qv::test
