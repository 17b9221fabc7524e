#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/TQVini.h"
#include "project/Tlayer.h"
#include "project/TsetPanel.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

std::size_t filesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(folder))
        ++n;
    return n;
}

std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names of a style-set file's entries as read back.
std::vector<std::string> namesIn(const std::string& file) {
    TmicroLibrary read;
    EXPECT_TRUE(read.loadfromfile(file)) << read.loadError;
    std::vector<std::string> out;
    for (int32_t i = read.firstStyle(); i < read.getcount(); ++i)
        out.push_back(read.getItem(i)->name);
    return out;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class TsetPanelMenuTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        savedSys = r_microStyle::sysMs;
        r_microStyle::sysMs = ms.get();
        entry(6, "Grass", 0);
        entry(6, "Heath", 1);
        marsh = &entry(6, "Marsh", 3);
        entry(2, "Footpath", 21);
        ini = TQVini::createEmpty();
        live = std::make_unique<Tlayer>();
        live->styleChoice = std::make_unique<TstyleChoice>();
        sc = live->styleChoice.get();
    }
    void TearDown() override {
        delete panel;
        panel = nullptr;
        live.reset();
        r_microStyle::sysMs = savedSys;
        EditorsFixture::TearDown();
    }
    TsetPanel& make() {
        // Room for the editors beside the panel.
        form->setBounds(0, 0, 800, 600);
        panel = new TsetPanel(form.get(), ini.get());
        panel->setParent(form.get());
        panel->setBounds(0, 0, 290, 290);
        panel->editorHost = form.get();
        panel->liveLayer = [this] { return live.get(); };
        panel->projectSet = [this] { return projectSet; };
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onLoadProjectStyles = [this](const std::string& f) { loaded.push_back(f); };
        panel->onPick = [this](bool save, TPoint) { return save ? saveAs : openAs; };
        panel->onTakeLiveSet = [this] { ++taken; };
        panel->onStylesChanged = {this, &TsetPanelMenuTest::stylesChanged};
        panel->reenter();
        app->processMessages();
        return *panel;
    }
    void stylesChanged(plat::TObject*) { ++changes; }
    // A style-set file holding the named polygon styles.
    std::string styleFile(const std::string& relative, const std::vector<std::string>& names) {
        TmicroLibrary own;
        int32_t n = 40;
        for (const std::string& name : names) {
            TmicroLibraryItem& e = *own.getItem(own.add(6));
            e.name = name;
            e.UserStyleNum = n++;
        }
        const std::string file = home->path() + relative;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        EXPECT_TRUE(own.savetofile(file));
        return file;
    }
    // A command as the side menu reports it: the item, the chosen entry's id and hint.
    void command(int32_t top, int32_t id, const std::string& hint = {}) {
        panel->sidemenu->ftopid = top;
        panel->sidemenu->fid = id;
        panel->sidemenu->fvalue = hint;
        panel->sidemenu->fsel = nullptr;
        panel->doClick(panel->sidemenu);
        app->processMessages();
    }
    [[nodiscard]] Tsidemenuitem& item(int32_t id) const { return *panel->sidemenu->find(id); }
    // The entries of an item's pop-out as filled before it opens: id and caption.
    std::vector<std::pair<int32_t, std::string>> popOut(int32_t id) {
        Tsidemenuitem& e = item(id);
        e.onPopulate(&e);
        std::vector<std::pair<int32_t, std::string>> out;
        for (int32_t i = 0; i < e.menu->getcount(); ++i)
            out.emplace_back(e.menu->getMi(i)->id, e.menu->getMi(i)->caption);
        return out;
    }
    void selectRow(const std::string& name) {
        for (int32_t i = 0; i < panel->listBox->count(); ++i)
            if (panel->listBox->items()[i] == name)
                panel->listBox->setItemIndex(i);
    }
    [[nodiscard]] TmicroLibraryItem* selected() const {
        const int32_t row = panel->listBox->itemIndex();
        return row < 0 ? nullptr
                       : dynamic_cast<TmicroLibraryItem*>(panel->listBox->items().objects(row));
    }
    void closeEditor(TstyleSetEdit& e) {
        const TRect box = e.closeBox();
        clickAt(e, {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        wait(30);
    }

    TmicroStyle* savedSys = nullptr;
    TmicroLibraryItem* marsh = nullptr;
    std::unique_ptr<TQVini> ini;
    std::unique_ptr<Tlayer> live;
    TstyleChoice* sc = nullptr;
    TsetPanel* panel = nullptr;
    TmicroLibrary* projectSet = nullptr;
    std::string saveAs;
    std::string openAs;
    std::vector<std::string> messages;
    std::vector<std::string> loaded;
    int32_t taken = 0;
    int32_t changes = 0;
};

// Items 2 and 5 need a set of the project's own (5 also a style file on the live layer); item 7
// is off in one-style mode; the others are always on.
TEST_F(TsetPanelMenuTest, ItemsFollowTheProjectSetTheLiveFileAndTheOption) {
    const std::string own = styleFile("sets/own.styles", {"Moor"});
    struct Case {
        bool projectOwn;
        bool liveFile;
        int32_t option;
        bool edit;
        bool editLive;
        bool create;
    };
    const Case cases[] = {
        {false, false, 4, false, false, true},
        {true, false, 4, true, false, true},
        {true, true, 2, true, true, true},
        {false, true, 1, false, false, false},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.projectOwn) + std::to_string(c.liveFile) +
                     std::to_string(c.option));
        projectSet = c.projectOwn ? lib : nullptr;
        sc->setFile(c.liveFile ? own : "");
        sc->option = c.option;
        panel->reenter();
        EXPECT_EQ(item(2).fenabled, c.edit);
        EXPECT_EQ(item(5).fenabled, c.editLive);
        EXPECT_EQ(item(7).fenabled, c.create);
        for (const int32_t id : {3, 4, 6})
            EXPECT_TRUE(item(id).fenabled) << id;
    }
    // The six items in order.
    std::vector<int32_t> ids;
    for (const Tsidemenuitem* e : panel->sidemenu->a)
        ids.push_back(e->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 6, 5, 7}));
}

// Item 6 names the live layer's style file without folder and extension, cut after 22
// characters (letters beyond ASCII count as one).
TEST_F(TsetPanelMenuTest, LiveFileTextIsCutAfterTwentyTwoCharacters) {
    make();
    EXPECT_EQ(item(6).leftText, "Uses project styles");
    const std::pair<std::string, std::string> cases[] = {
        {"Upland survey", "Upland survey"},
        {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuv"},
        {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuv..."},
        {"\xc3\xa9tude des landes de Bretagne", "\xc3\xa9tude des landes de Br..."},
    };
    for (const auto& [stem, shown] : cases) {
        sc->setFile(styleFile(stem + ".styles", {"Moor"}));
        panel->reenter();
        EXPECT_EQ(item(6).leftText, shown);
    }
}

TEST_F(TsetPanelMenuTest, PopOutsOfferWhatApplies) {
    make();
    // No row selected: only the new default style of the listed type.
    panel->listBox->setItemIndex(-1);
    EXPECT_EQ(popOut(7), (std::vector<std::pair<int32_t, std::string>>{
                             {6, "Create new style based on global default polygon style"}}));
    selectRow("Marsh");
    EXPECT_EQ(popOut(7), (std::vector<std::pair<int32_t, std::string>>{
                             {6, "Create new style based on global default polygon style"},
                             {100, "Create new polygon style based on \"Marsh\""}}));
    // The type comes from the selected tab.
    panel->tabs->setSel(panel->lineT);
    panel->reenter();
    EXPECT_EQ(popOut(7).front().first, 2);

    // "Use the project style set" only while the live layer has a file of its own.
    popOut(6);
    EXPECT_FALSE(item(6).menu->getMi(0)->enabled);
    sc->setFile(styleFile("own.styles", {"Moor"}));
    popOut(6);
    EXPECT_TRUE(item(6).menu->getMi(0)->enabled);
    EXPECT_EQ(popOut(6).at(1).first, 0);

    const auto imports = popOut(3);
    EXPECT_EQ(imports.front(), (std::pair<int32_t, std::string>{0, "Browse for file (*.styles)"}));
    EXPECT_EQ(imports.back().first, 2);
}

// A new style takes the lowest number free in its type; a new default style counts with 0, a
// copy with its source's number. The new style becomes its type's current style and the
// project editor opens at it.
TEST_F(TsetPanelMenuTest, NewStylesTakeTheLowestFreeNumber) {
    make();
    struct Case {
        int32_t id;
        std::string name;
    };
    const Case cases[] = {{6, "Copy of default style"}, {100, "Copy of Marsh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectRow("Marsh");
        const int32_t before = lib->getcount();
        command(7, c.id);
        ASSERT_EQ(lib->getcount(), before + 1);
        TmicroLibraryItem* added = lib->getItem(before);
        EXPECT_EQ(added->name, c.name);
        EXPECT_EQ(added->UserStyleNum, 2);
        EXPECT_EQ(added->obtype, 6);
        EXPECT_NE(added->uid, marsh->uid);
        EXPECT_EQ(ini->readCardinal("options", "polygon uid", 0), added->uid);
        EXPECT_EQ(selected(), added);
        ASSERT_NE(panel->projectEditor(), nullptr);
        EXPECT_TRUE(panel->projectEditor()->visible());
        EXPECT_EQ(panel->projectEditor()->fmli, added);
        lib->Delete(added);
        panel->reenter();
    }
    // A copy keeps its source's codes.
    marsh->codes = {{5, 255}};
    selectRow("Marsh");
    command(7, 100);
    EXPECT_EQ(lib->getItem(lib->getcount() - 1)->codes, marsh->codes);
}

TEST_F(TsetPanelMenuTest, CopyOfALineStyleIsALineStyle) {
    make();
    panel->tabs->setSel(panel->lineT);
    panel->reenter();
    selectRow("Footpath");
    command(7, 100);
    const TmicroLibraryItem* added = lib->getItem(lib->getcount() - 1);
    EXPECT_EQ(added->obtype, 2);
    EXPECT_GE(added->uid, TstyleChoice::kLineDefault);
    EXPECT_LT(added->uid, TstyleChoice::kPointDefault);
    EXPECT_EQ(ini->readCardinal("options", "line uid", 0), added->uid);
    EXPECT_EQ(ini->readCardinal("options", "polygon uid", 7), 7u);
}

// Export writes the set the live layer draws with: its own when it has a file, else the
// project's; a cancelled picker writes nothing.
TEST_F(TsetPanelMenuTest, ExportWritesTheSetTheLiveLayerUses) {
    make();
    saveAs.clear();
    const std::size_t files = filesIn(home->path());
    command(4, 4);
    EXPECT_EQ(filesIn(home->path()), files);

    saveAs = home->path() + "project.styles";
    command(4, 4);
    EXPECT_TRUE(holds(namesIn(saveAs), "Marsh"));

    sc->setFile(styleFile("own.styles", {"Blanket bog"}));
    saveAs = home->path() + "live.styles";
    command(4, 4);
    const std::vector<std::string> names = namesIn(saveAs);
    EXPECT_TRUE(holds(names, "Blanket bog"));
    EXPECT_FALSE(holds(names, "Marsh"));
}

TEST_F(TsetPanelMenuTest, ImportLoadsTheProjectSetOrSaysTheFileIsMissing) {
    make();
    panel->configFolder = home->path() + "config/";
    const std::string there = styleFile("recent.styles", {"Moor"});
    const std::string gone = home->path() + "gone.styles";
    openAs = styleFile("picked.styles", {"Moor"});
    struct Case {
        int32_t id;
        std::string hint;
        std::string loads;
    };
    const Case cases[] = {
        {0, there, there},
        {0, gone, ""},
        {2, "", home->path() + "config/styles.ini"},
        {0, "", openAs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint + " " + std::to_string(c.id));
        loaded.clear();
        messages.clear();
        const int32_t before = changes;
        command(3, c.id, c.hint);
        if (c.loads.empty()) {
            EXPECT_TRUE(loaded.empty());
            EXPECT_EQ(changes, before);
            EXPECT_EQ(messages, (std::vector<std::string>{"file not found: \"" + gone + "\""}));
        } else {
            EXPECT_EQ(loaded, (std::vector<std::string>{c.loads}));
            EXPECT_EQ(changes, before + 1);
            EXPECT_TRUE(messages.empty());
        }
    }
    // An unknown command says so and changes nothing.
    messages.clear();
    command(9, 42);
    EXPECT_EQ(messages, (std::vector<std::string>{"TsetPanel\n42"}));
}

TEST_F(TsetPanelMenuTest, ChangingTheLiveSetTakesAFileOrTheProjectSet) {
    make();
    const std::string own = styleFile("own.styles", {"Moor"});
    command(6, 0, own);
    EXPECT_EQ(sc->fstylefile, own);
    EXPECT_EQ(panel->liveSet(), sc->externalStyles.get());
    EXPECT_EQ(changes, 1);
    command(6, 0, home->path() + "gone.styles");
    EXPECT_EQ(sc->fstylefile, own);
    EXPECT_EQ(messages.size(), 1u);
    command(6, 1);
    EXPECT_TRUE(sc->fstylefile.empty());
    EXPECT_EQ(panel->liveSet(), lib);
    EXPECT_EQ(changes, 2);
}

// The live layer's editor writes its set to the style file as it closes; the project editor
// only hides.
TEST_F(TsetPanelMenuTest, EditorsCloseAsTheirKindDoes) {
    projectSet = lib;
    const std::string own = styleFile("own.styles", {"Moor"});
    sc->setFile(own);
    make();
    clickAt(item(5), {10, 5});
    wait(60);
    ASSERT_NE(panel->sse, nullptr);
    EXPECT_EQ(panel->sse->fcaption, own);
    EXPECT_EQ(panel->sse->set, sc->externalStyles.get());
    sc->externalStyles->getItem(sc->externalStyles->add(6))->name = "Raised bog";
    closeEditor(*panel->sse);
    EXPECT_EQ(panel->sse, nullptr);
    EXPECT_TRUE(holds(namesIn(own), "Raised bog"));
    EXPECT_EQ(taken, 1);

    command(2, 2);
    TstyleSetEdit* pe = panel->projectEditor();
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->set, lib);
    EXPECT_TRUE(pe->refreshBut->visible());
    EXPECT_TRUE(item(2).fhighlit);
    closeEditor(*pe);
    EXPECT_EQ(panel->projectEditor(), pe);
    EXPECT_FALSE(pe->visible());
    EXPECT_FALSE(pe->refreshBut->visible());
    EXPECT_FALSE(item(2).fhighlit);
}

// An editor opens with its top left where the menu was used, moved back inside the page so that
// its caption and close cross can be reached.
TEST_F(TsetPanelMenuTest, EditorsArePlacedWholeInsideThePage) {
    make();
    TstyleSetEdit& e = *new TstyleSetEdit(form.get(), lib, true);
    e.setParent(form.get());
    e.setBounds(0, 0, 300, 200);
    const int32_t right = form->clientWidth() - 300;
    const int32_t bottom = form->clientHeight() - 200 - 4;
    struct Case {
        TPoint at, expected;
    };
    const Case cases[] = {
        {{100, 50}, {100, 50}},
        {{700, 50}, {right, 50}},
        {{100, 550}, {100, bottom}},
        {{-40, -30}, {0, 0}},
    };
    for (const Case& c : cases) {
        TsetPanel::placeEditor(e, form->clientToScreen(c.at));
        EXPECT_EQ(e.left(), c.expected.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(e.top(), c.expected.y) << c.at.x << "," << c.at.y;
    }
}

// A right click on a row opens the editor of the set the row belongs to at that row.
TEST_F(TsetPanelMenuTest, RightClickOpensTheEditorAtTheRow) {
    make();
    for (int32_t i = 0; i < panel->listBox->count(); ++i)
        if (panel->listBox->items()[i] == "Marsh") {
            const TRect r = panel->listBox->itemRect(i);
            const TPoint s = panel->listBox->clientToScreen({r.left + 20, r.top + 4});
            hb->click(s.x, s.y, PointerButton::Right);
            app->processMessages();
        }
    ASSERT_NE(panel->projectEditor(), nullptr);
    EXPECT_EQ(panel->projectEditor()->fmli, marsh);
    EXPECT_EQ(panel->sse, nullptr);
}

// A menu command while the live layer's editor is open keeps the edits: the set is written to
// its file before the editor goes.
TEST_F(TsetPanelMenuTest, AMenuCommandKeepsTheLiveEditorsEdits) {
    const std::string own = styleFile("own.styles", {"Moor"});
    sc->setFile(own);
    make();
    for (const int32_t top : {4, 7}) {
        SCOPED_TRACE(top);
        command(5, 5);
        ASSERT_NE(panel->sse, nullptr);
        const std::string name = "Fen " + std::to_string(top);
        sc->externalStyles->getItem(sc->externalStyles->add(6))->name = name;
        command(top, top == 7 ? 6 : 4);
        EXPECT_TRUE(holds(namesIn(own), name));
    }
    // "Create new style" with a live file opens the live editor at the new style.
    ASSERT_NE(panel->sse, nullptr);
    EXPECT_EQ(panel->sse->fmli->name, "Copy of default style");
}

// A style file that cannot be replaced keeps its old contents, and the failure is reported.
TEST_F(TsetPanelMenuTest, AFailedSaveKeepsTheOldFile) {
    const std::string own = styleFile("locked/own.styles", {"Moor"});
    const std::string before = slurp(own);
    sc->setFile(own);
    make();
    command(5, 5);
    ASSERT_NE(panel->sse, nullptr);
    sc->externalStyles->getItem(sc->externalStyles->add(6))->name = "Fen";
    giveTreeToUnprivileged(home->path());
    ::chmod((home->path() + "locked").c_str(), 0555);
    const std::string failed = runUnprivileged([&]() -> std::string {
        reports.clear();
        panel->doEdit(panel);
        if (slurp(own) != before)
            return "the style file changed";
        if (reports.empty())
            return "nothing reported";
        return {};
    });
    ::chmod((home->path() + "locked").c_str(), 0755);
    EXPECT_EQ(failed, "");
}

} // namespace
} // namespace qv::test
