// The main window's automation text: file or comma-separated lines, blocks, and the routing of
// each command by its code.
#include "shell/TmacroCommands.h"

#include "foundation/FoundationFixture.h"
#include "navigation/Tmacro.h"

#include <gtest/gtest.h>

namespace qv::shell::TmacroCommands_test {
namespace {

// The main window's actions, recorded.
class FakeWindow : public TmacroTarget {
public:
    std::vector<std::string> calls;
    bool hubRedrew = false;
    void toHub(TmacroRec& r) override { record("hub", r); }
    void toDrawMan(TmacroRec& r) override { record("markers", r); }
    void saveImage(TmacroRec& r) override { record("image", r); }
    void toPage(TmacroRec& r) override { record("page", r); }
    void scheduleExit() override { calls.emplace_back("exit"); }
    void layerAdded() override { calls.emplace_back("caption"); }
    void projectChanged() override { calls.emplace_back("project changed"); }
    bool redrawIfNeeded() override {
        if (recordBatches)
            calls.emplace_back("redraw if needed");
        return hubRedrew;
    }
    void redrawLive() override { calls.emplace_back("redraw live"); }
    bool recordBatches = false;
    void beginBatch() override {
        if (recordBatches)
            calls.emplace_back("begin batch");
    }
    void endBatch() override {
        if (recordBatches)
            calls.emplace_back("end batch");
    }

private:
    void record(const char* to, const TmacroRec& r) {
        std::string c = std::string(to) + " " + std::to_string(r.command);
        if (!r.filename.empty())
            c += " " + r.filename;
        calls.push_back(c);
    }
};

class MacroCommandsTest : public test::FoundationFixture {
protected:
    std::vector<std::string> run(const std::string& text) {
        FakeWindow w;
        runCopyData(macro, text, w);
        return w.calls;
    }
    Tmacro macro;
};

using Calls = std::vector<std::string>;

TEST_F(MacroCommandsTest, CommandsGoWhereTheirCodesSay) {
    const std::string geo = home->writeFile("p.geo", "[Project]\r\n");
    const std::string script =
        home->writeFile("open.script", "command=load project\r\nfilename=" + geo + "\r\n");
    struct Case {
        std::string text;
        Calls calls;
    };
    const Case cases[] = {
        {"command=redraw", {"hub 11"}},
        {"command=load project,filename=" + geo, {"hub 62 " + geo, "project changed"}},
        // The same two lines in a file whose name is sent.
        {script, {"hub 62 " + geo, "project changed"}},
        {"command=exit", {"exit"}},
        {"command=new project", {"project changed"}},
        // Markers touch the live layer, repainted when the hub did not redraw.
        {"command=add marker,x=1,y=2,name=A", {"markers 20", "redraw live"}},
        {"command=save screen,filename=/tmp/a.png", {"image 100 /tmp/a.png"}},
        {"command=print,command=load template,filename=" + geo, {"page 101", "page 102 " + geo}},
        // A quoted field keeps its comma.
        {"command=add layer,\"filename=/maps/a,b.dra\"", {"hub 45 /maps/a,b.dra", "caption"}},
        // Routed whatever its validation says; codes without a row run nothing.
        {"command=save markers", {"markers 24", "redraw live"}},
        {"command=goto id,command=new map,command=tool", {"hub 60"}},
        {"command=redraw,,command=exit", {"hub 11", "exit"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.text), c.calls) << c.text;
}

TEST_F(MacroCommandsTest, MalformedTextRunsNothing) {
    const std::string cases[] = {
        "",
        "garbage",
        "command=no such command,x=1",
        "=,,,=",
        home->path() + "missing.script",
        "x=1,y=2,command=nonsense",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(run(text), Calls{}) << text;
    // Lines before the first command form a block of their own, named by its first value; the
    // command name is read in any case.
    EXPECT_EQ(run("foo=load project,filename=x,command=redraw"),
              (Calls{"hub 62 x", "project changed", "hub 11"}));
    EXPECT_EQ(run("Command=Redraw"), Calls{"hub 11"});
    // A one-line command is named by its line's name, with or without a value.
    EXPECT_EQ(run("redraw"), Calls{"hub 11"});
    // Two lines are no one-line command: the group is named by its first value, "1".
    EXPECT_EQ(run("redraw=1,exit"), Calls{});
}

TEST_F(MacroCommandsTest, TheHubsRedrawSparesTheLiveRepaint) {
    FakeWindow w;
    w.hubRedrew = true;
    doMacros(macro, copyDataLines("command=add marker,x=1,y=2,name=A"), w);
    EXPECT_EQ(w.calls, Calls{"markers 20"});
}

// Each text runs as one batch around all its commands (the hub's one undo snapshot), and the
// redraw comes after it.
TEST_F(MacroCommandsTest, EachTextRunsAsOneBatch) {
    FakeWindow w;
    w.recordBatches = true;
    runCopyData(macro, "command=add layer,filename=/a.dra,command=redraw,garbage", w);
    EXPECT_EQ(w.calls, (Calls{"begin batch", "hub 45 /a.dra", "caption", "hub 11", "end batch",
                              "redraw if needed"}));
    w.calls.clear();
    runCopyData(macro, "", w);
    EXPECT_EQ(w.calls, Calls{});
}

} // namespace
} // namespace qv::shell::TmacroCommands_test
