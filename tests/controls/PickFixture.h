/*
 * The fixture owns the recent-files object and publishes its address through a static pointer; the
 * installed link functions read that pointer at each call. Group "g" starts at the scratch folder,
 * so a picker opened for it finds the test's files.
 */
#pragma once

// The file picker's tests: a recent-files stand-in that records what the picker stores, a
// scratch folder of real files, and the clicks that drive a running picker.

#include "ControlsFixture.h"

#include "controls/TQVdlg.h"
#include "controls/Tpick.h"
#include "controls/TrecentLink.h"
#include "platform/ui/ShellControls.h"
#include "support/Programs.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// Folders set with setRecent are stored as well as logged, so a later getrecent returns them;
// files and lists are only logged. An unknown group gives "/nowhere/".
class PickRecent final : public TrecentLink {
public:
    std::map<std::string, std::string> groups;
    // "folder GROUP FOLDER", "file GROUP FILE" and "files GROUP LIST", in order.
    std::vector<std::string> events;
    std::string docs = "/";
    std::string getrecent(const std::string& group) override {
        const auto it = groups.find(group);
        return it == groups.end() ? "/nowhere/" : it->second;
    }
    void setRecent(const std::string& group, const std::string& folder) override {
        events.push_back("folder " + group + " " + folder);
        groups[group] = folder;
    }
    const std::string& MyDocuments() const override { return docs; }
    std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string& group, const std::string& file) override {
        events.push_back("file " + group + " " + file);
    }
    void addMultifile(const std::string& group, const std::string& list) override {
        events.push_back("files " + group + " " + list);
    }
    const std::vector<std::string>& getGroup(const std::string&) override { return none; }
    std::vector<std::string> none;
};

// The static in an inline function is one object for the whole program, and returning a reference
// lets the fixture assign it.
inline PickRecent*& currentPickRecent() {
    static PickRecent* current = nullptr;
    return current;
}
inline TrecentLink* currentPickLink() {
    return currentPickRecent();
}

class PickFixture : public ControlsFixture {
protected:
    // The scratch folder's name below the home folder.
    virtual std::string folderName() const { return "maps/"; }
    // The base goes first because it provides the home folder. folderName is called here and not
    // in a constructor, so a derived fixture's override takes effect.
    void SetUp() override {
        ControlsFixture::SetUp();
        currentPickRecent() = &links;
        r_recentLink::install({&currentPickLink, &currentPickLink});
        dir = home->path() + folderName();
        std::filesystem::create_directories(dir);
        links.groups["g"] = dir;
        toolLog = home->path() + "tools.log";
    }
    // The static pointer must be cleared, since links dies with this fixture and the pointer would
    // dangle.
    void TearDown() override {
        r_recentLink::install({});
        currentPickRecent() = nullptr;
        ControlsFixture::TearDown();
    }
    // The temporary stream closes at the end of its statement, so the file is complete before its
    // path is returned.
    std::string file(const std::string& name, const std::string& bytes = "x") {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void tool(const std::vector<std::string>& argv) {
        ASSERT_EQ(runProgram(argv, toolLog), 0) << argv.front() << ": " << slurp(toolLog);
    }
    void clickOn(const plat::ui::TControl* c) {
        const TPoint p = c->clientToScreen({c->width() / 2, c->height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // The row is scrolled into view before its rectangle is read, as scrolling moves it.
    void clickRow(const Tpick& p, const std::string& name) {
        const int32_t row = p.fileList->indexOfName(name);
        ASSERT_GE(row, 0) << name;
        p.fileList->makeVisible(row);
        const TRect r = p.fileList->itemRect(row);
        const TPoint q = p.fileList->clientToScreen({r.left + 20, (r.top + r.bottom) / 2});
        hb->click(q.x, q.y);
        app->processMessages();
    }
    // Runs `step` once the picker is on screen and its deferred set-up has run.
    void whenShown(std::function<void()> step) { hb->script(std::move(step), 400); }

    PickRecent links;
    std::string dir;
    std::string toolLog;
};

} // namespace qv::test
