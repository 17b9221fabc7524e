#include "web/panels/TwmsPanel.h"

#include "WebPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TmenuItem3.h"
#include "controls/TrecentLink.h"
#include "web/Twms2.h"
#include "web/TwmsLayer2.h"
#include "web/panels/TrestCtrl.h"
#include "web/panels/TwmsEdit.h"
#include "web/panels/TwmtsImageCtrl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// The recent-files object as the menu sees it: its groups of files.
class TrecentFiles : public TrecentLink {
public:
    // Tests fill this directly; the panel's menus show a change only after refreshMenus().
    std::map<std::string, std::vector<std::string>> groups;
    std::string getrecent(const std::string&) override { return "/"; }
    void setRecent(const std::string&, const std::string&) override {}
    [[nodiscard]] const std::string& MyDocuments() const override { return docs; }
    [[nodiscard]] std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string& group, const std::string& file) override {
        groups[group].push_back(file);
    }
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string& group) override {
        // Asking for an unknown group inserts an empty one, so there is always an object to refer
        // to. References into a std::map stay valid when other groups are added.
        return groups[group];
    }

private:
    std::string docs = "/";
};

class WmsUtilities : public WebPanelsFixture {
protected:
    void SetUp() override {
        WebPanelsFixture::SetUp();
        // The installed lambdas capture nothing and reach the fixture's object through this static
        // pointer. It is set before the panel is built, so a lookup during construction already
        // finds the object.
        recentNow = &recent;
        r_recentLink::install({[]() -> TrecentLink* { return recentNow; },
                               []() -> TrecentLink* { return recentNow; }});
        panel = new TwmsPanel(form.get());
        panel->setParent(form.get());
        panel->setBounds(0, 0, 200, panel->height());
        // Stands in for the file dialog: it records the group and types asked for and returns the
        // prepared path. An empty "picked" therefore proves that no dialog was requested.
        panel->onPickFile = [this](bool save, const TpickTypes& types, const std::string& group) {
            picked.push_back(group);
            lastTypes = types;
            return save ? saveAs : openAs;
        };
        app->processMessages();
    }
    void TearDown() override {
        // The order matters: the panel goes while the recent-files link and the form it was built
        // on still exist, then the link is removed, and only then is the pointer behind it
        // cleared.
        delete panel;
        panel = nullptr;
        r_recentLink::install({});
        recentNow = nullptr;
        WebPanelsFixture::TearDown();
    }
    // Chooses a menu entry, or one of its sub-entries, as the menu reports a click.
    void choose(int32_t top, int32_t sub = -1) {
        // These fields carry the choice into doClick. A null fsel means the top entry itself was
        // clicked, so it is reset before a sub-entry is looked for.
        panel->ftopid = top;
        panel->fid = top;
        panel->fsel = nullptr;
        if (sub >= 0) {
            Tsidemenuitem* e = panel->find(top);
            ASSERT_NE(e, nullptr);
            // "sub" is matched against the entry's id, not its position in the menu. The assertion
            // after the loop leaves only this helper, so the calling test carries on after a
            // failure.
            for (int32_t i = 0; i < e->menu->getcount(); ++i)
                if (e->menu->getMi(i)->id == sub)
                    panel->fsel = e->menu->getMi(i);
            ASSERT_NE(panel->fsel, nullptr) << "no sub-entry " << sub;
        }
        panel->doClick(panel);
        settle();
    }
    // Lets the tools that were closed be freed.
    void settle() {
        app->processMessages();
        // The clock is moved between two passes over the messages, so work that falls due with
        // time is handled as well as what was already waiting.
        hb->advance(10);
        app->processMessages();
    }
    [[nodiscard]] std::vector<std::string> subEntries(int32_t top) const {
        std::vector<std::string> out;
        Tsidemenuitem* e = panel->find(top);
        // An unknown top entry gives an empty list instead of a null dereference.
        for (int32_t i = 0; e && i < e->menu->getcount(); ++i)
            out.push_back(e->menu->getMi(i)->caption);
        return out;
    }
    // Types a server address and presses Enter.
    void typeAddress(const std::string& text) {
        panel->edit->urlEdit->setFocus();
        panel->edit->urlEdit->setText(text);
        // The typed text is processed before Enter (0x0D) is pressed, so the key acts on the new
        // address.
        app->processMessages();
        hb->pressKey(0x0D);
        app->processMessages();
    }
    void chooseLayer(const std::string& name) {
        Twms2& wms = *panel->wms;
        // The layer's index in the server object is used as the row in the box, so both must keep
        // the same order. The panel must already have a server object.
        const int32_t i = wms.indexOfName(name);
        ASSERT_GE(i, 0) << name;
        panel->edit->layerBox->setItemIndex(i);
        panel->edit->doClick(panel->edit->layerBox);
    }
    void editMap(const std::string& from, const std::string& to) const {
        std::string map = slurp(work + "/fixture.map");
        // Only the first occurrence is replaced, so "from" has to be specific enough to hit the
        // right line. If it is absent, the helper returns before the mapfile is touched.
        const std::size_t at = map.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        map.replace(at, from.size(), to);
        std::ofstream(work + "/fixture.map") << map;
    }
    // The [wms] keys of a server file as python's configparser reads them.
    [[nodiscard]] std::string serverFile(const std::string& file) const {
        // The path is pasted between single quotes in the script, so it must not contain a quote
        // or a backslash. The address and the layer are printed on separate lines, and a missing
        // key raises an error instead of printing an empty line.
        return python("import configparser\n"
                      "c = configparser.RawConfigParser()\n"
                      "c.read('" +
                      file +
                      "', encoding='utf-8')\n"
                      "print(c['wms']['url'])\n"
                      "print(c['wms']['layer'])\n");
    }

    static inline TrecentLink* recentNow = nullptr;
    TrecentFiles recent;
    TwmsPanel* panel = nullptr;
    std::string openAs;
    std::string saveAs;
    std::vector<std::string> picked;
    TpickTypes lastTypes;
};

TEST_F(WmsUtilities, NewThreeTimesOpensClosesAndOpensTheEditor) {
    choose(TwmsPanel::cmdNew);
    ASSERT_NE(panel->edit, nullptr);
    EXPECT_EQ(panel->edit->parent(), form.get()) << "tools open on the page";
    // The editor works on the panel's own server object, not on a copy; later tests rely on this
    // when they read panel->wms after editing.
    EXPECT_EQ(panel->edit->fwms, panel->wms.get());
    EXPECT_EQ(panel->edit->urlEdit->gettext(), "");
    // The same command toggles: with the editor open it closes it, and the next call opens one
    // again.
    choose(TwmsPanel::cmdNew);
    EXPECT_EQ(panel->edit, nullptr);
    choose(TwmsPanel::cmdNew);
    EXPECT_NE(panel->edit, nullptr);
}

TEST_F(WmsUtilities, TheEditMenuListsRecentFilesOnlyWhenThereAreSome) {
    EXPECT_TRUE(subEntries(TwmsPanel::cmdEdit).empty());
    recent.groups["wms"] = {"/maps/one.wms", "/maps/two.wms"};
    // The two files become entries 1 and 2, because "browse" takes position 0 and ends its group
    // ahead of them.
    panel->refreshMenus();
    EXPECT_EQ(subEntries(TwmsPanel::cmdEdit),
              (std::vector<std::string>{"browse", "/maps/one.wms", "/maps/two.wms"}));
    Tsidemenuitem* e = panel->find(TwmsPanel::cmdEdit);
    EXPECT_TRUE(e->menu->getMi(0)->endOfGroup);
    EXPECT_EQ(e->menu->getMi(2)->hint, "/maps/two.wms");

    // A recent file opens without the picker, with its stored layer chosen.
    const std::string file = wmsFile("Parcels");
    recent.groups["wms"] = {file};
    panel->refreshMenus();
    choose(TwmsPanel::cmdEdit, TwmsPanel::subRecent);
    EXPECT_TRUE(picked.empty());
    ASSERT_NE(panel->edit, nullptr);
    EXPECT_EQ(panel->fname, file);
    ASSERT_NE(panel->edit->flay, nullptr);
    // The file stores the title "Parcels"; the editor has to find the layer of that title, whose
    // name is "parcels".
    EXPECT_EQ(panel->edit->flay->name, "parcels");
    EXPECT_EQ(panel->edit->memo->text(), "Farm parcels (range 1:1000 - 1:50000)");
}

TEST_F(WmsUtilities, ANewServerIsTypedChosenAndSavedWithItsAddressAndTitle) {
    choose(TwmsPanel::cmdNew);
    ASSERT_NE(panel->edit, nullptr);
    typeAddress(address);
    ASSERT_EQ(panel->edit->layerBox->count(), 3) << "Enter fetched the capabilities";
    // Rows read "name - title", so the two spellings of parcels are the layer's name followed by
    // its title.
    EXPECT_EQ(panel->edit->layerBox->items()[2], "parcels - Parcels");
    chooseLayer("parcels");
    // "Save" on a server that has no file yet asks where, as "Save as" does, and keeps the
    // editor open with what was typed.
    saveAs = work + "/typed.wms";
    panel->edit->doClick(panel->edit->saveBut);
    settle();
    ASSERT_NE(panel->edit, nullptr);
    EXPECT_TRUE(lastTypes.test(166));
    // What is saved is the title, "Parcels", and not the name that was used to choose the layer.
    EXPECT_EQ(serverFile(saveAs), panel->wms->serverURL() + "\nParcels\n");
    EXPECT_NE(panel->wms->serverURL().find("map=" + work + "/fixture.map"), std::string::npos)
        << "the server's own parameter is kept";

    // "Save as" writes another file and keeps the editor open.
    chooseLayer("relief");
    saveAs = work + "/other.wms";
    panel->edit->doClick(panel->edit->saveAsBut);
    settle();
    ASSERT_NE(panel->edit, nullptr);
    EXPECT_EQ(serverFile(saveAs), panel->wms->serverURL() + "\nRelief & hills\n");

    // Now the server has a file: "Save" writes there and closes the editor.
    chooseLayer("parcels");
    // The picker can no longer supply other.wms, so finding Parcels there, where Relief & hills
    // was saved before, shows that the editor wrote to the path it kept from "Save as".
    saveAs.clear();
    panel->edit->doClick(panel->edit->saveBut);
    settle();
    EXPECT_EQ(panel->edit, nullptr);
    EXPECT_EQ(serverFile(work + "/other.wms"), panel->wms->serverURL() + "\nParcels\n");
}

TEST_F(WmsUtilities, RefreshKeepsTheLayerWhoseTitleIsStillOffered) {
    openAs = wmsFile("Relief & hills");
    choose(TwmsPanel::cmdEdit);
    ASSERT_NE(panel->edit, nullptr);
    EXPECT_EQ(picked, (std::vector<std::string>{"wms"}));
    ASSERT_NE(panel->edit->flay, nullptr);
    EXPECT_EQ(panel->edit->flay->name, "relief");

    // First the name changes while the title stays, and the selection follows to "hills". Further
    // down the title changes while the name stays, and the selection is lost. Together they show
    // that a refresh matches by title alone.
    editMap("NAME \"relief\"", "NAME \"hills\"");
    panel->edit->doClick(panel->edit->refreshBut);
    ASSERT_NE(panel->edit->flay, nullptr) << "the same title under a new name";
    EXPECT_EQ(panel->edit->flay->name, "hills");
    EXPECT_EQ(panel->edit->layerBox->items()[panel->edit->layerBox->itemIndex()],
              "hills - Relief & hills");

    editMap("\"wms_title\" \"Relief & hills\"", "\"wms_title\" \"Hills\"");
    panel->edit->doClick(panel->edit->refreshBut);
    EXPECT_EQ(panel->edit->flay, nullptr) << "the title is no longer offered";
    EXPECT_EQ(panel->edit->layerBox->itemIndex(), -1);
}

TEST_F(WmsUtilities, ExportsAndTileServiceToolsOpenOneOfAKind) {
    openAs = wmsFile("Relief & hills");
    choose(TwmsPanel::cmdExport);
    ASSERT_NE(panel->tileCtrl, nullptr);
    EXPECT_FALSE(panel->tileCtrl->asSingleImage()) << "the top entry exports a tile set";
    EXPECT_EQ(panel->tileCtrl->wmsFile(), openAs);
    // Kept only to compare addresses; it must not be dereferenced after the next choose(), which
    // lets the older tool be freed.
    const TwmsTileCtrl* first = panel->tileCtrl;
    choose(TwmsPanel::cmdExport, 1);
    ASSERT_NE(panel->tileCtrl, nullptr);
    EXPECT_NE(panel->tileCtrl, first);
    EXPECT_TRUE(panel->tileCtrl->asSingleImage());
    // The form's children are counted, each match adding 1, because a new value in panel->tileCtrl
    // alone would not show that the older tool had left the form.
    int32_t exports = 0;
    for (int i = 0; i < form->controlCount(); ++i)
        exports += dynamic_cast<TwmsTileCtrl*>(form->controls(i)) != nullptr;
    EXPECT_EQ(exports, 1) << "the older export was closed and freed";

    choose(TwmsPanel::cmdServices);
    ASSERT_NE(panel->rc, nullptr);
    EXPECT_EQ(panel->rc->height(), 400);
    const std::vector<std::string> services = subEntries(TwmsPanel::cmdTileImage);
    ASSERT_EQ(services.size(), 3u) << "the defaults, written when the menu was made";
    // Id 1 opens the service at index 1, so in this menu ids run from 0 in step with the list of
    // names.
    choose(TwmsPanel::cmdTileImage, 1);
    ASSERT_NE(panel->wmtsCtrl, nullptr);
    EXPECT_EQ(panel->wmtsCtrl->fname, services[1]);

    // Closing one tool closes them all.
    panel->doClose(panel->wmtsCtrl);
    // Closed tools are freed while messages are handled, so the pointers are checked only after
    // settling.
    settle();
    EXPECT_EQ(panel->wmtsCtrl, nullptr);
    EXPECT_EQ(panel->rc, nullptr);
    EXPECT_EQ(panel->tileCtrl, nullptr);
}

} // namespace
} // namespace qv::test
