// The scripts menu and the script editor of the Utilities tab: a script typed, saved, opened and
// run; a script naming no command is refused; a failed save or open keeps what there was.
#include "NavFixture.h"

#include "controls/Tmemo.h"
#include "navigation/TmacroPanel.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TmacroPanel_test {
namespace {

using Lines = std::vector<std::string>;

class MacroPanelTest : public NavFixture {
protected:
    void SetUp() override {
        NavFixture::SetUp();
        panel = new TmacroPanel(form.get());
        panel->setParent(form.get());
        edit = new TmacroEdit(form.get());
        edit->setParent(form.get());
        edit->setBounds(300, 0, 500, 400);
        panel->setEdit(edit);
        panel->onMessage = [this](const std::string& text) { messages.push_back(text); };
        panel->onConfirm = [this](const std::string&) {
            ++questions;
            return answer;
        };
        panel->onPickFile = [this](bool save) { return save ? saveName : openName; };
        panel->onMacro = {this, &MacroPanelTest::ran};
    }
    void ran(plat::TObject* sender) {
        auto* from = dynamic_cast<TmacroPanel*>(sender);
        ASSERT_EQ(from, panel);
        runs.push_back(from->script());
    }
    // A menu entry clicked, as the side menu reports it.
    void click(int32_t id) {
        panel->ftopid = id;
        panel->fid = id;
        panel->doClick(panel);
    }
    void type(const std::string& text) { edit->memo->setText(text); }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    TmacroPanel* panel = nullptr;
    TmacroEdit* edit = nullptr;
    std::vector<std::string> messages;
    std::vector<Lines> runs;
    int questions = 0;
    bool answer = false;
    std::string saveName;
    std::string openName;
};

TEST_F(MacroPanelTest, AScriptIsTypedSavedOpenedAgainAndRun) {
    const std::string script = "command=load live layer\nfilename=/data/a.dra\ncommand=redraw";
    type(script);
    EXPECT_TRUE(edit->changed);
    // "Save script" of a new script asks for a name, as "Save script as" does.
    saveName = path("walk.script");
    click(TmacroPanel::cmdSave);
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(slurp(saveName),
              "command=load live layer\r\nfilename=/data/a.dra\r\ncommand=redraw\r\n");
    EXPECT_EQ(edit->fileName, saveName);
    EXPECT_FALSE(edit->changed);

    // A new script empties the editor; opening the saved one brings its lines back.
    click(TmacroPanel::cmdNew);
    EXPECT_EQ(edit->memo->text(), "");
    EXPECT_EQ(edit->fileName, "");
    openName = saveName;
    click(TmacroPanel::cmdOpen);
    EXPECT_EQ(edit->fileName, saveName);
    EXPECT_FALSE(edit->changed);
    EXPECT_EQ(panel->script(),
              (Lines{"command=load live layer", "filename=/data/a.dra", "command=redraw"}));
    EXPECT_EQ(questions, 0) << "nothing was edited, so nothing was asked";

    // Run hands the panel to onMacro, whose handler takes the editor's lines.
    click(TmacroPanel::cmdRun);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], panel->script());

    // An edit saved again under the name it has.
    type(script + "\ncommand=exit");
    click(TmacroPanel::cmdSave);
    EXPECT_EQ(slurp(saveName), "command=load live layer\r\nfilename=/data/a.dra\r\ncommand="
                               "redraw\r\ncommand=exit\r\n");
}

TEST_F(MacroPanelTest, AScriptNamingNoCommandIsNotRun) {
    struct Case {
        const char* name;
        std::string text;
        std::string unknown;
    } const cases[] = {
        {"every group a command", "command=redraw\ncommand=zoom\nfactor=2", ""},
        {"a misspelt command", "command=redraw\ncommand=redarw\n", "command=redarw"},
        {"lines before the first command", "filename=a.dra\ncommand=redraw", "filename=a.dra"},
        {"nothing but blank lines", "\n\n", "the script holds no command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        runs.clear();
        type(c.text);
        EXPECT_EQ(TmacroPanel::firstUnknown(panel->script()), c.unknown);
        EXPECT_EQ(panel->runScript(), c.unknown.empty());
        EXPECT_EQ(runs.size(), c.unknown.empty() ? 1u : 0u);
        if (!c.unknown.empty()) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(c.unknown), std::string::npos) << messages[0];
        }
    }
    // Without a handler nothing can run, and the user is told.
    panel->onMacro = {};
    messages.clear();
    type("command=redraw");
    EXPECT_FALSE(panel->runScript());
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MacroPanelTest, AnEditedScriptIsKeptUnlessTheUserLetsItGo) {
    const std::string other = home->writeFile("other.script", "command=redraw\r\n");
    type("command=exit");
    // Declined: neither a new script nor an opened one replaces the edits.
    answer = false;
    click(TmacroPanel::cmdNew);
    openName = other;
    click(TmacroPanel::cmdOpen);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(edit->memo->text(), "command=exit");
    EXPECT_TRUE(edit->changed);
    // A file that cannot be read keeps the edits, and says so once the user has agreed.
    answer = true;
    openName = path("missing.script");
    click(TmacroPanel::cmdOpen);
    EXPECT_EQ(edit->memo->text(), "command=exit");
    EXPECT_TRUE(edit->changed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing.script"), std::string::npos);
    // Agreed: the other file replaces them.
    openName = other;
    click(TmacroPanel::cmdOpen);
    EXPECT_EQ(panel->script(), Lines{"command=redraw"});
}

TEST_F(MacroPanelTest, AFailedSaveKeepsTheOldFileAndTheEdits) {
    const std::string folder = path("locked/");
    std::filesystem::create_directories(folder);
    const std::string target = home->writeFile("locked/keep.script", "command=redraw\r\n");
    type("command=exit");
    saveName = target;
    test::giveTreeToUnprivileged(home->path());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    // Run as a user who is not root, to whom the folder is read-only.
    const std::string failed = test::runUnprivileged([&]() -> std::string {
        click(TmacroPanel::cmdSaveAs);
        if (slurp(target) != "command=redraw\r\n")
            return "the old file changed";
        if (!edit->changed || !edit->fileName.empty())
            return "the editor took the failed save for a saved script";
        if (messages.size() != 1 || messages[0].find("not saved") == std::string::npos)
            return "the failure was not told";
        return {};
    });
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(failed, "");
}

} // namespace
} // namespace qv::test::TmacroPanel_test
