// The Resources tab: its side items and the panels behind them, the system style set's menu,
// the colour list, the default live-layer fields, the copyright text and the live-layer options,
// each checked through the files they write and what a new project takes from them.
#include "PanelsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourPick.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TnewField.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "data/TdataControl.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/TpickListPanel.h"
#include "editors/TcopyRightPanel.h"
#include "editors/TstyleSetEdit.h"
#include "editors/resources/TattPanel.h"
#include "editors/resources/TcolourPanel.h"
#include "editors/resources/TcopyPanel.h"
#include "editors/resources/TlegendPanel.h"
#include "editors/resources/ToptionsPanel.h"
#include "editors/resources/TresourcePage.h"
#include "editors/resources/TstylesPage.h"
#include "foundation/r_colour.h"
#include "navigation/TgazPanel.h"
#include "page/Tfurniture.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplatePanel.h"
#include "page/panels/TtemplateView.h"
#include "platform/gfx/Bitmap.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/Programs.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TresourcePage_test {
namespace {

using Lines = std::vector<std::string>;

// The program's resources folder in the source tree.
std::string resourcesDir() {
    // The fallback is relative, so without the variable the tests must run from the folder that
    // holds tests/data. The two steps up from there lead back to that folder, and resources lies
    // beside tests.
    const char* data = std::getenv("QV_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../../resources/";
}

std::string readAll(const std::string& file) {
    // Binary mode keeps the line ends as they are, which the byte for byte comparisons need.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The base of the cases here: a Resources page over a system style set kept in styles.ini, in a
// configuration folder of the case's own. Cases open side items by code and work the panels by
// setting the fields a control would set, then calling the panel's click method. Pickers and
// messages go to recording handlers, so no dialog waits for a user.
class ResourcesTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // A configuration folder of the case's own: test programs run side by side, and the
        // default (beside the test program) is shared by all of them.
        std::filesystem::create_directories(home->path() + "config/");
        // The folder has to be set before the style object is made, because its file name is built
        // from os->fconfig.
        os->setconfig(home->path() + "config/");
        // The global project points at the fixture's own project, which the panels and the cases
        // then share. It is cleared again before the base fixture is torn down.
        project = proj.get();
        // Made before the style object, which makes a colour library of its own when it finds
        // none.
        colourLibrary = new TcolourLibrary();
        // The system style set starts empty, whatever an earlier case left.
        (void)os->deletefile(os->fconfig + "styles.ini");
        // Given a file name, the style object belongs to styles.ini. The cases later check that
        // file to see when the set is written.
        ms = std::make_unique<TmicroStyle>(os->fconfig + "styles.ini");
        form->setBounds(0, 0, 1000, 700);
        page = new TresourcePage(form.get(), ms.get());
        page->setBounds(0, 0, 1000, 700);
        app->processMessages();
    }
    void TearDown() override {
        // Taken down in the reverse of the order of making: the page points at the style object,
        // so it goes first.
        delete page;
        ms.reset();
        delete colourLibrary;
        colourLibrary = nullptr;
        project = nullptr;
        PanelsFixture::TearDown();
    }
    // Runs python3 with the script; its output.
    std::string python(const std::string& script) {
        const std::string out = home->path() + "py.out";
        const std::string err = home->path() + "py.err";
        // A failing script shows its error output in the test's message. The check is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(runProgramSplit({"python3", "-c", script}, out, err), 0) << slurp(err);
        return slurp(out);
    }
    void open(int32_t code) {
        page->fbar->open(code);
        app->processMessages();
    }
    // Opens the Styles item, which makes its page if needed, and puts the recording handlers on
    // it. The picker reads answer when it is called, so a case can change the file between two
    // commands.
    TstylesPage& styles() {
        open(TresourcePage::codeStyles);
        TstylesPage& s = *page->stylesPage;
        s.onPickFile = [this](bool save, const std::vector<int32_t>& types) {
            picks.push_back({save, types});
            return answer;
        };
        s.onMessage = [this](const std::string& m) { messages.push_back(m); };
        s.onDone = [this] { ++dones; };
        return s;
    }
    // Fills in what the side menu would hold after a user's choice, then clicks. For an item
    // without a submenu the sub id stays 0.
    void choose(TstylesPage& s, int32_t top, int32_t sub = 0, const std::string& value = {}) {
        s.sidemenu->ftopid = top;
        s.sidemenu->fid = sub;
        s.sidemenu->fvalue = value;
        s.doClick(s.sidemenu);
    }
    // The id must be one the menu has, since the found item is used without a check.
    [[nodiscard]] bool enabled(TstylesPage& s, int32_t id) const {
        return s.sidemenu->find(id)->fenabled;
    }
    std::unique_ptr<TmicroStyle> ms;
    TresourcePage* page = nullptr;
    std::vector<std::pair<bool, std::vector<int32_t>>> picks;
    // The file name the picker returns; left empty, it stands for a cancelled picker.
    std::string answer;
    Lines messages;
    // Counts the commands reported as finished, so a case can tell a completed action from a
    // cancelled one.
    int dones = 0;
};

// ==== the page ====

TEST_F(ResourcesTest, TheBarListsTheItemsWithCaptionsCodesAndHelpKeys) {
    struct Trow {
        const char* caption;
        int32_t code;
        const char* help;
    };
    // The rows stand in the bar's order, which is not the order of the codes. The last three items
    // have no help key.
    const Trow rows[] = {
        {"Styles", 1, "resource-styles|menu"},
        {"Colours", 5, "resource-colours|menu"},
        {"Legends", 3, "resource-legend|menu"},
        {"Pick lists", 21, "resource-pick|menu"},
        {"Page templates", 31, "resource-template|menu"},
        {"System tokens", 41, "resource-tokens|menu"},
        {"Gazetteers", 61, "resource-gaz|menu"},
        {"Copyright text", 6, ""},
        {"Live layer options", 8, ""},
        {"Default live layer attributes", 7, ""},
    };
    // The count is asserted first because the loop indexes both the bar and the table up to 10.
    ASSERT_EQ(page->fbar->getcount(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        const TsideItem* item = page->fbar->getitem(i);
        EXPECT_EQ(item->caption, rows[i].caption) << i;
        EXPECT_EQ(item->code, rows[i].code) << i;
        EXPECT_EQ(item->helpString, rows[i].help) << i;
    }
    // Every help key names a text of the program's help file.
    TQVini help(resourcesDir() + "help.ini", true);
    for (const Trow& r : rows) {
        const std::string key = r.help;
        if (key.empty())
            continue;
        // A key such as "resource-styles|menu" is cut at the bar into the section
        // "resource-styles" and the entry "menu".
        const std::size_t bar = key.find('|');
        EXPECT_FALSE(help.readString(key.substr(0, bar), key.substr(bar + 1), "").empty())
            << key << " " << help.valid << " " << help.readError;
    }
    // With the UK flag the basemap library comes last.
    if (!projection)
        projection = new TprojectionBase();
    projection->fukenabled = true;
    // The flag is set before this second page is made, since the bar is filled while a page is
    // being built. The page already open keeps its ten items.
    TresourcePage uk(form.get(), ms.get());
    ASSERT_EQ(uk.fbar->getcount(), 11);
    EXPECT_EQ(uk.fbar->getitem(10)->caption, "UK basemap library");
    EXPECT_EQ(uk.fbar->getitem(10)->code, 91);
    // The newest page takes over the global pointer.
    EXPECT_EQ(resourcePage, &uk);
}

TEST_F(ResourcesTest, EachItemMakesItsPanelAndPageOnceAndShowsPagesOnlyWhenTheyHoldSomething) {
    open(TresourcePage::codeColours);
    ASSERT_NE(page->colourPanel, nullptr);
    ASSERT_NE(page->colourPage, nullptr);
    EXPECT_EQ(page->colourPanel->colourpage, page->colourPage);
    EXPECT_TRUE(page->colourPanel->visible());
    EXPECT_FALSE(page->colourPage->visible()) << "the colour page waits for Manage colours";
    open(TresourcePage::codePickLists);
    ASSERT_NE(page->pickPage, nullptr);
    EXPECT_FALSE(page->pickPage->visible()) << "no pick list chosen";
    open(TresourcePage::codeGazetteers);
    ASSERT_NE(page->gazPage, nullptr);
    EXPECT_FALSE(page->gazPage->visible()) << "no gazetteer chosen";
    // Opened again, the same panels and pages serve.
    TcolourPanel* colours = page->colourPanel;
    TcolourPage* colourPage = page->colourPage;
    open(TresourcePage::codeColours);
    EXPECT_EQ(page->colourPanel, colours);
    EXPECT_EQ(page->colourPage, colourPage);
    EXPECT_FALSE(page->colourPage->visible());
    // The Legends item gets its panel linked to its page, once.
    open(TresourcePage::codeLegends);
    // Panel and page are made together: the bar item must know the panel, and the panel its page.
    ASSERT_NE(page->legendPanel, nullptr);
    EXPECT_EQ(page->fbar->find(TresourcePage::codeLegends)->fpanel, page->legendPanel);
    EXPECT_EQ(page->legendPanel->legendpage, page->legendPage);
    TlegendPanel* legends = page->legendPanel;
    open(TresourcePage::codeColours);
    open(TresourcePage::codeLegends);
    EXPECT_EQ(page->legendPanel, legends);
    // The page templates item: the designer's panel in template mode beside the design view of
    // a template of its own, which a new template fills.
    open(TresourcePage::codeTemplates);
    TsideItem* templates = page->fbar->find(TresourcePage::codeTemplates);
    ASSERT_NE(page->templatePanel, nullptr);
    ASSERT_NE(page->templatepage, nullptr);
    EXPECT_EQ(templates->fpanel, page->templatePanel);
    EXPECT_EQ(templates->fpage, page->templatepage);
    EXPECT_TRUE(page->templatePanel->asTemplate);
    Tfurniture* design = page->templatePanel->furniture();
    ASSERT_NE(design, nullptr);
    // Panel and view must work on one and the same furniture object, or a change made in the panel
    // would not show in the view.
    EXPECT_EQ(design, page->templatepage->tv->f);
    // Redrawing may be held back while the view is set up, but it has to be on again once the page
    // shows.
    EXPECT_FALSE(page->templatepage->tv->supressredraw);
    EXPECT_NE(design, project->furniture.get()) << "not the project's page";
    EXPECT_TRUE(page->templatepage->visible());
    page->templatePanel->sidemenu->ftopid = TtemplatePanel::idNew;
    page->templatePanel->sidemenu->fid = 21; // a page with the default map box
    page->templatePanel->doClick(page->templatePanel->sidemenu);
    app->processMessages();
    EXPECT_GT(design->root->getCount(), 0);
    // The attribute table item, which the bar does not list: its panel and its table page,
    // linked; a table chosen in the panel opens in the page.
    TsideItem* data = page->fbar->add("Attribute table", TresourcePage::codeData);
    // An item added by hand gets the page's own handler, through which the panel and page are made
    // when the item opens.
    data->onNeedPanel = page->onNeedPanel;
    open(TresourcePage::codeData);
    ASSERT_NE(page->dataControl, nullptr);
    ASSERT_NE(page->dataPage, nullptr);
    EXPECT_EQ(data->fpanel, page->dataControl);
    EXPECT_EQ(data->fpage, page->dataPage);
    EXPECT_EQ(page->dataControl->dataPage, page->dataPage);
    // The panel and the page share one table, so a file chosen in the panel shows its rows in the
    // page. The file has a heading line and two records, hence the row count of 2 below.
    EXPECT_EQ(page->dataControl->table, page->dataPage->table);
    const std::string csv = home->writeFile("owners.csv", "OWNER,AREA\nAda,12\nBo,7\n");
    ASSERT_TRUE(page->dataControl->chooseDatabase(csv));
    EXPECT_EQ(page->dataPage->table->rowCount(), 2);
    // The legend command opens the Legends item.
    open(TresourcePage::codeStyles);
    // The command number 3 is also the code of the Legends item.
    page->doCommand(3);
    EXPECT_EQ(page->fbar->getSel(), page->fbar->find(TresourcePage::codeLegends));
}

TEST_F(ResourcesTest, ThePageTemplatesItemDesignsAndSavesATemplate) {
    // Taken before the designer opens, to show at the end that adding a box to the template left
    // the project's page alone.
    const int32_t projectBoxes = project->furniture->root->count();
    open(TresourcePage::codeTemplates);
    TtemplatePanel& designer = *page->templatePanel;
    std::vector<std::string> told;
    designer.onMessage = [&](const std::string& t) { told.push_back(t); };
    designer.onDone = [] {};
    const std::string file = home->path() + "north.template";
    // The same path answers any request of the designer, whatever kind of file it asks for.
    designer.onPickFile = [&](bool, int32_t, const std::string&, int32_t, int32_t) { return file; };
    // The top id and the id within it are set as a menu choice would set them. Messages are then
    // processed so that the design view has caught up before the next command.
    auto command = [&](int32_t top, int32_t id) {
        designer.sidemenu->ftopid = top;
        designer.sidemenu->fid = id;
        designer.doClick(designer.sidemenu);
        app->processMessages();
    };
    command(TtemplatePanel::idNew, 22);
    command(TtemplatePanel::idAdd, piNorth);
    Tfurniture& f = *page->templatepage->tv->f;
    // One box after one addition also shows that the new template of id 22 started empty.
    ASSERT_EQ(f.root->count(), 1);
    EXPECT_EQ(f.root->item(0)->itemType(), piNorth);
    command(TtemplatePanel::idSaveAs, 0);
    EXPECT_TRUE(told.empty()) << told.front();
    // Read back from disk: a section for the page and one for the box that was added.
    const TQVini saved(file, true);
    EXPECT_TRUE(saved.sectionExists("page"));
    EXPECT_TRUE(saved.sectionExists("furniture-1"));
    EXPECT_EQ(project->furniture->root->count(), projectBoxes)
        << "the project's page is not touched";
}

TEST_F(ResourcesTest, ClosingAnyItemFreesAnOpenStyleSetEditor) {
    TstylesPage& s = styles();
    choose(s, TstylesPage::idEditSystem);
    ASSERT_NE(page->sse, nullptr);
    // The editor works on the system set itself, not on a copy, so it must not stay open once its
    // item has closed.
    EXPECT_EQ(page->sse->set, ms->microLibrary.get());
    open(TresourcePage::codeCopyright);
    EXPECT_EQ(page->sse, nullptr);
}

// ==== styles ====

TEST_F(ResourcesTest, SaveAsAndExportFollowTheEditor) {
    TstylesPage& s = styles();
    EXPECT_FALSE(enabled(s, TstylesPage::idSaveAs));
    EXPECT_FALSE(enabled(s, TstylesPage::idExportCsv));
    choose(s, TstylesPage::idEditSystem);
    EXPECT_TRUE(enabled(s, TstylesPage::idSaveAs));
    EXPECT_TRUE(enabled(s, TstylesPage::idExportCsv));
    // Passing the editor to doSystem closes the editor of the system set. For a style file's
    // editor, further down, the page's click method does this.
    s.doSystem(page->sse);
    EXPECT_FALSE(enabled(s, TstylesPage::idSaveAs));
    choose(s, TstylesPage::idStyleFile, TstylesPage::subNew);
    EXPECT_TRUE(enabled(s, TstylesPage::idExportCsv));
    ASSERT_NE(page->sse, nullptr);
    s.doClick(page->sse);
    EXPECT_FALSE(enabled(s, TstylesPage::idExportCsv));
    // A cancelled picker disables them again.
    choose(s, TstylesPage::idStyleFile, TstylesPage::subBrowse);
    EXPECT_FALSE(enabled(s, TstylesPage::idSaveAs));
    // Without recent style files the list holds the three fixed entries.
    const TmenuItem3& list = *s.sidemenu->find(TstylesPage::idStyleFile)->menu;
    ASSERT_EQ(list.getcount(), 3);
    // With no recent files below it, the third entry must not end a group, as there is nothing to
    // part it from.
    EXPECT_FALSE(list.getMi(2)->endOfGroup);
    // "Save as" on a new set writes a style file, which then shows among the recent ones.
    choose(s, TstylesPage::idStyleFile, TstylesPage::subNew);
    answer = home->path() + "mine.styles";
    choose(s, TstylesPage::idSaveAs);
    EXPECT_EQ(dones, 1);
    // The file is entered among the recent ones by hand, then the menu is filled again. The
    // reference taken above is read once more, so the refresh has to refill the same menu object.
    r_File::obtainRecent().add("styles", answer);
    s.refreshFileList();
    ASSERT_EQ(list.getcount(), 4);
    EXPECT_TRUE(list.getMi(2)->endOfGroup);
    EXPECT_EQ(list.getMi(3)->caption, answer);
}

TEST_F(ResourcesTest, ClosingTheSystemEditorWritesStylesIniThatConfigparserReads) {
    TstylesPage& s = styles();
    choose(s, TstylesPage::idEditSystem);
    TmicroLibraryItem& e = *ms->microLibrary->getItem(ms->microLibrary->add(6));
    e.name = "Heath";
    // Closing the editor is what writes the file, so the script below can read the new entry.
    s.doSystem(page->sse);
    const std::string file = os->fconfig + "styles.ini";
    // Python's own parser reads the file, so the check does not depend on the program's settings
    // reader. Sections without a name are passed over, and "Heath" must be the one name found.
    EXPECT_EQ(python("import configparser\nc = configparser.ConfigParser(strict=False)\n"
                     "c.read(r'" +
                     file +
                     "')\n"
                     "print(sorted(c[s]['name'] for s in c.sections() if 'name' in c[s]))\n"),
              "['Heath']\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(ResourcesTest, RevertPutsTheProgramsOwnSetBackByteForByte) {
    // The path of the original set is looked up under the resource folder, so this must come
    // before originalStyles is called.
    os->resourcedir = resourcesDir();
    const std::string original = TstylesPage::originalStyles();
    ASSERT_FALSE(original.empty());
    const std::string file = os->fconfig + "styles.ini";
    // The file is given other content first, so that equal bytes at the end can come from nothing
    // but the revert.
    ASSERT_TRUE(os->WriteTextFile(file, "[0]\r\ntype=polygon\r\nuid=5\r\nname=Mine\r\n"));
    TstylesPage& s = styles();
    choose(s, TstylesPage::idRevert);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(readAll(file), readAll(original));
    // The set in memory is loaded again too, not just the file. A find result of 0 or more is an
    // index.
    EXPECT_GE(ms->microLibrary->find("Woodland", 6), 0);
}

TEST_F(ResourcesTest, ReplacingWithAFileThatDoesNotReadKeepsTheSystemSet) {
    // The entry is added in memory and not saved, so it would be lost if the command emptied the
    // set before it had read the new file.
    TmicroLibraryItem& e = *ms->microLibrary->getItem(ms->microLibrary->add(6));
    e.name = "Kept";
    const int32_t before = ms->microLibrary->getcount();
    answer = home->path() + "broken.styles";
    // The length is given explicitly: two control bytes and the seven letters make 9.
    ASSERT_TRUE(os->WriteTextFile(answer, std::string("\x01\x02garbage", 9)));
    ::chmod(answer.c_str(), 0);
    TstylesPage& s = styles();
    choose(s, TstylesPage::idReplace);
    EXPECT_EQ(ms->microLibrary->getcount(), before);
    EXPECT_GE(ms->microLibrary->find("Kept", 6), 0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(page->sse, nullptr) << "no editor on a set that was not replaced";
    ::chmod(answer.c_str(), 0644);
}

TEST_F(ResourcesTest, ACsvFileLockedElsewhereIsRefused) {
    answer = home->path() + "list.csv";
    ASSERT_TRUE(os->WriteTextFile(answer, "name,type\r\na,polygon\r\n"));
    const std::string ready = home->path() + "locked";
    const std::string release = home->path() + "release";
    // The script takes an exclusive lock, and writes "L" to the ready file once it holds it. It
    // keeps the lock until the release file appears or the test's folder is gone, looking every
    // hundredth of a second. The lock is held by another process because such locks do not shut
    // out the process that took them.
    const std::string script = "import fcntl, os, struct, time\n"
                               "f = open(r'" +
                               answer +
                               "', 'r+')\n"
                               "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                               "open(r'" +
                               ready +
                               "', 'w').write('L')\n"
                               "while not os.path.exists(r'" +
                               release + "') and os.path.isdir(r'" + home->path() +
                               "'):\n"
                               "    time.sleep(0.01)\n";
    // The stream is a temporary, so the script is written out and closed at the end of this
    // statement, before it is started.
    std::ofstream(home->path() + "lock.py") << script;
    // In the background with no output of the test's own: a case that ends early takes its folder
    // away, which ends the script too.
    ASSERT_EQ(
        std::system(("python3 '" + home->path() + "lock.py' </dev/null >/dev/null 2>&1 &").c_str()),
        0);
    // Waiting for the text makes sure the lock is held before the import is tried. Without it the
    // import could come first and succeed.
    ASSERT_EQ(awaitFileText(ready), "L");
    TstylesPage& s = styles();
    choose(s, TstylesPage::idStyleFile, TstylesPage::subImportCsv);
    // Given straight after the attempt and before the checks, so the script ends whatever they
    // find.
    std::ofstream(release) << "go";
    EXPECT_EQ(messages, (Lines{"The file is in use elsewhere"}));
    EXPECT_EQ(page->sse, nullptr);
    EXPECT_FALSE(enabled(s, TstylesPage::idSaveAs));
}

TEST_F(ResourcesTest, ReplaceWritesOnlyWhenItsEditorClosesAndExportsReadAsCsvAndSettings) {
    const std::string file = os->fconfig + "styles.ini";
    // Written after the style object was made, so "Old" is in the file but not in the set in
    // memory. That keeps the two apart in the checks below.
    ASSERT_TRUE(os->WriteTextFile(file, "[0]\r\ntype=polygon\r\nuid=5\r\nname=Old\r\n"));
    const std::string before = readAll(file);
    answer = home->path() + "other.styles";
    ASSERT_TRUE(os->WriteTextFile(answer, "[0]\r\ntype=line\r\nuid=1000000007\r\nname=New\r\n"));
    TstylesPage& s = styles();
    choose(s, TstylesPage::idReplace);
    ASSERT_NE(page->sse, nullptr);
    // Type 2 is the line of the replacing file, so the set in memory has changed while the file
    // still holds its old bytes.
    EXPECT_GE(ms->microLibrary->find("New", 2), 0);
    EXPECT_EQ(readAll(file), before) << "nothing written before the editor closes";
    // The open editor's set goes out as a CSV list and as a style file.
    answer = home->path() + "list.csv";
    choose(s, TstylesPage::idExportCsv);
    // The first row holds the headings, and one entry follows. It is "New", so the export takes
    // the set open in the editor, not the file on disk.
    EXPECT_EQ(python("import csv\nrows = list(csv.reader(open(r'" + answer +
                     "', newline='', encoding='latin-1')))\n"
                     "print(rows[0][:2], sorted(r[0] for r in rows[1:]))\n"),
              "['name', 'type'] ['New']\n");
    answer = home->path() + "properties.txt";
    choose(s, TstylesPage::idExportProperties);
    EXPECT_EQ(
        python(
            "import configparser\nc = configparser.ConfigParser(strict=False, allow_no_value=True, "
            "interpolation=None)\nc.read(r'" +
            answer +
            "', encoding='latin-1')\nprint(c['property names']['name'], "
            "len(c['property names']) > 20)\n"),
        "string True\n");
    // One for each export. Replacing the set reported nothing, as its editor was still open.
    EXPECT_EQ(dones, 2);
    s.doSystem(page->sse);
    // Closing the editor writes the replaced set, so the new name is in the file and the old one
    // is gone.
    EXPECT_NE(readAll(file).find("name=New"), std::string::npos);
    EXPECT_EQ(readAll(file).find("name=Old"), std::string::npos);
}

// ==== colours ====

class ColoursTest : public ResourcesTest {
protected:
    // Opens the Colours item and goes on to Manage colours, so that each colour case starts with
    // the colour page showing an empty list. The list is emptied before manage() for the page to
    // pick that up.
    void SetUp() override {
        ResourcesTest::SetUp();
        open(TresourcePage::codeColours);
        panel = page->colourPanel;
        cpage = page->colourPage;
        // The colour settings file may be left from an earlier case.
        colourLibrary->getList().clear();
        manage();
    }
    void manage() {
        // The panel is its own sender: it reads the chosen command from its ftopid field.
        panel->ftopid = TcolourPanel::idManage;
        panel->doClick(panel);
        app->processMessages();
    }
    TcolourPanel* panel = nullptr;
    TcolourPage* cpage = nullptr;
};

TEST_F(ColoursTest, AnEmptyListLeavesEverythingButAddDisabled) {
    EXPECT_TRUE(cpage->visible());
    EXPECT_EQ(cpage->listBox->items().count(), 0);
    for (const TQVbutton* b : {cpage->editBut, cpage->delBut, cpage->upBut, cpage->downBut})
        EXPECT_FALSE(b->enabled());
    EXPECT_TRUE(cpage->nameEdit->gettext().empty());
}

TEST_F(ColoursTest, AddAppendsAnUnnamedYellowAndCancelledEditStoresNothing) {
    colourLibrary->add("red", 255, 100);
    // The library was changed behind the page's back, so the page has to read it again before its
    // rows and buttons are right.
    cpage->reenter();
    std::string start;
    // The handler replaces the picker dialog. Returning true stands for OK and false for Cancel;
    // here it also notes the colour the picker opened with.
    cpage->onRunPicker = [&](TcolourPick& p) {
        start = p.getstr();
        return true;
    };
    cpage->doClick(cpage->addBut);
    EXPECT_EQ(start, "yellow:25");
    ASSERT_EQ(cpage->listBox->items().count(), 2);
    EXPECT_EQ(cpage->listBox->itemIndex(), 1);
    EXPECT_EQ(colourLibrary->getname(1), "unnamed");
    // The list holds whole lines, name and colour joined by an equals sign. The new one is last,
    // so it can move up but not down.
    EXPECT_EQ(colourLibrary->getList()[1], "unnamed=yellow:25");
    EXPECT_TRUE(cpage->upBut->enabled());
    EXPECT_FALSE(cpage->downBut->enabled());
    // The preview follows the picker, Cancel leaves the stored colour.
    const std::string before = colourLibrary->getList()[1];
    cpage->onRunPicker = [&](TcolourPick& p) {
        p.setstr("blue");
        // A picker on screen would report its change while open. The call does so by hand, so the
        // preview has moved to blue before Cancel.
        cpage->doChange(&p);
        return false;
    };
    cpage->doClick(cpage->editBut);
    EXPECT_EQ(colourLibrary->getList()[1], before);
}

TEST_F(ColoursTest, NamesAColourLineCannotCarryAreRefused) {
    colourLibrary->add("red", 255, 100);
    cpage->reenter();
    // (The edit holds one line: a line break never reaches it.)
    for (const char* bad : {"a=b", " lead", "trail ", ""}) {
        // A name is the part of its line before the equals sign, so "a=b" would be read back as
        // the name "a". Spaces at either end and an empty name are refused as well, and the stored
        // name stays "red".
        cpage->nameEdit->settext(bad);
        cpage->doClick(cpage->nameEdit);
        EXPECT_EQ(colourLibrary->getname(0), "red") << bad;
    }
    // A plain name goes through the same path, which shows that the refusals above were due to the
    // names.
    cpage->nameEdit->settext("scarlet");
    cpage->doClick(cpage->nameEdit);
    EXPECT_EQ(colourLibrary->getname(0), "scarlet");
}

TEST_F(ColoursTest, ImportOverwritesAndSortsWholeLines) {
    colourLibrary->add("zebra", 0, 100);
    colourLibrary->add("moss", 255, 100);
    const std::string file = home->path() + "in.colours";
    // "moss" is in both places and takes the file's value, "apple" is new, and "zebra" is in the
    // library alone and stays. Sorted, that makes three lines: apple, moss, zebra.
    ASSERT_TRUE(os->WriteTextFile(file, "[colours]\r\nmoss=65280\r\napple=16711680\r\n"));
    EXPECT_TRUE(TcolourPanel::importColours(file));
    const plat::TStringList& l = colourLibrary->getList();
    ASSERT_EQ(l.count(), 3) << l.text();
    EXPECT_EQ(l[0], "apple=16711680");
    EXPECT_EQ(l[1], "moss=65280");
    EXPECT_EQ(l[2].rfind("zebra=", 0), 0u);
}

TEST_F(ColoursTest, ThePreviewFadesEachBackgroundTowardsTheColour) {
    colourLibrary->add("teal", plat::gfx::RGB(0, 128, 128), 100);
    cpage->reenter();
    const plat::gfx::Bitmap& bm = cpage->bm->bitmap();
    const int32_t x0 = os->gp(40);
    // The preview is a grid of ten by ten cells to the right of a margin. Columns are the
    // backgrounds and rows the strengths of the colour.
    const int32_t w = (bm.width() - x0) / 10;
    const int32_t h = bm.height() / 10;
    const TColor c = colourLibrary->colourI(0);
    const auto channel = [](TColor v, int shift) { return (v >> shift) & 0xFF; };
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j) {
            const TColor back = TcolourPage::backgrounds()[static_cast<std::size_t>(j)];
            // The share of the colour falls from 1.0 in the top band to 0.1 in the last.
            const double p = (100 - 10 * i) / 100.0;
            // The middle of the cell is read, away from the edges, where a neighbour or a rounded
            // cell size could show.
            const TColor got = bm.pixel(x0 + j * w + w / 2, i * h + h / 2);
            for (int shift : {0, 8, 16}) {
                // Each channel moves from the background towards the colour by that share. For a
                // background channel of 255 and a colour channel of 0, band 3 gives 255 + (0 -
                // 255) * 0.7 = 76.5. Working in doubles keeps the difference negative where it
                // should be.
                const double want =
                    channel(back, shift) + (static_cast<double>(channel(c, shift)) -
                                            static_cast<double>(channel(back, shift))) *
                                               p;
                // A difference of one level is allowed for rounding to whole channel values.
                EXPECT_NEAR(static_cast<double>(channel(got, shift)), want, 1.0)
                    << "band " << i << " background " << j;
            }
        }
}

// ==== default live-layer fields ====

class FieldsTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        ini = &r_File::obtainRecent().dataSettings();
        // The section is emptied before the panel opens, so that the panel finds no field lines
        // and acts as on first use.
        ini->EraseSection("live");
        // A line that is not a field. The panel rewrites its own lines in this section and has to
        // leave this one alone.
        ini->writestring("live", "kept", "1");
        open(TresourcePage::codeAttributes);
        panel = page->attPanel;
    }
    TQVini* ini = nullptr;
    TattPanel* panel = nullptr;
};

TEST_F(FieldsTest, FirstUseWritesTheEightSystemFieldsChecked) {
    ASSERT_EQ(panel->defListBox->items().count(), 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(panel->defListBox->selected(i)) << i;
    // A value holds the tick as yes or no, then a comma and a number. Unticking a field changes
    // the first part alone.
    EXPECT_EQ(ini->readString("live", "field:QV:10", ""), "yes,200");
    EXPECT_EQ(ini->readString("live", "field:QV:5", ""), "yes,80");
}

TEST_F(FieldsTest, UserFieldsReachANewProjectAndOtherLinesSurvive) {
    // Untick "area in m2".
    panel->defListBox->setItemIndex(5);
    panel->defListBox->setSelected(5, false);
    panel->doClick(panel->defListBox);
    EXPECT_EQ(ini->readString("live", "field:QV:5", ""), "no,80");
    // The handler fills in the field as a user would in the editor and returns true for OK. What
    // the panel does with the values after that is what is tested.
    const auto add = [&](const std::string& name, int32_t type, bool vis, const std::string& def) {
        panel->onRunEditor = [&](TnewField& e) {
            e.fname = name;
            e.ftype = type;
            e.fvis = vis;
            e.fdefault = def;
            return true;
        };
        panel->doClick(panel->addbut);
    };
    add("Owner", 1, true, "nobody, yet");
    add("Count", 3, false, "7");
    // Both names are refused: "QV:" begins the keys of the system fields, and an equals sign would
    // break the settings line. Two of the four additions remain.
    add("QV:sneaky", 1, true, "");
    add("a=b", 1, true, "");
    ASSERT_EQ(panel->listBox->items().count(), 2);
    // Edit keeps the default with its comma and the line's place.
    panel->listBox->setItemIndex(0);
    std::string seenDefault;
    panel->onRunEditor = [&](TnewField& e) {
        seenDefault = e.fdefault;
        e.fname = "Holder";
        return true;
    };
    panel->doClick(panel->editBut);
    // The default contains a comma, the same sign that parts the values of a line, and must come
    // back whole.
    EXPECT_EQ(seenDefault, "nobody, yet");
    // Row 1 is "Count", so moving it up puts it before "Holder".
    panel->listBox->setItemIndex(1);
    panel->doClick(panel->upBut);
    EXPECT_EQ(panel->listBox->items()[0], "Count");
    EXPECT_EQ(panel->listBox->getID(0), 3);
    EXPECT_EQ(ini->readString("live", "kept", ""), "1");
    // Clearing the project makes it take up the stored defaults as a new one does. The columns
    // follow the order of the panel's list.
    proj->clear();
    const Tcolumns& cols = proj->live->fg->columns();
    ASSERT_EQ(cols.count(), 2);
    EXPECT_EQ(cols.a[0]->name, "Count");
    EXPECT_EQ(cols.a[0]->fttype, 3u);
    // The field was added with its visible flag off, which becomes a hidden column.
    EXPECT_TRUE(cols.a[0]->hidden);
    EXPECT_EQ(cols.a[0]->default_, "7");
    EXPECT_EQ(cols.a[1]->name, "Holder");
    EXPECT_EQ(cols.a[1]->width, Trecent::defaultWidth(1));
    EXPECT_EQ(cols.a[1]->default_, "nobody, yet");
    // The unticked system field arrives as well, under its number and with its stored value.
    EXPECT_GE(proj->live->fieldOptions.indexOf("5=no,80"), 0);
    panel->listBox->setItemIndex(0);
    panel->doClick(panel->delBut);
    // Deleting a field takes its line out of the settings, while the unrelated line stays.
    EXPECT_FALSE(ini->valueExists("live", "field:Count"));
    EXPECT_EQ(ini->readString("live", "kept", ""), "1");
}

// ==== copyright and live-layer options ====

TEST_F(ResourcesTest, CopyrightAndOptionsStartFromDefaultsAndReachANewProject) {
    open(TresourcePage::codeCopyright);
    TcopyPanel& copy = *page->copyPanel;
    EXPECT_TRUE(copy.cp->getBarText().empty());
    EXPECT_EQ(copy.fs->sizeMM(), 2.7);
    open(TresourcePage::codeLiveOptions);
    ToptionsPanel& opt = *page->optPanel;
    EXPECT_FALSE(opt.gridBox->fchecked);
    // The grid step can be chosen only while the grid is shown, and it starts off.
    EXPECT_FALSE(opt.stepBox->fenabled);
    EXPECT_EQ(opt.stepBox->getselId(), 0);
    EXPECT_TRUE(opt.overlapBox->fchecked);
    EXPECT_TRUE(opt.autoBox->fchecked);
    EXPECT_FALSE(opt.centreBox->fchecked);
    // The bar sign parts the two lines of the text, which keeps them in one settings value.
    copy.cp->setBarText("(c) Us|Line two");
    copy.doClick(copy.cp);
    opt.gridBox->setchecked(true);
    opt.doClick(opt.gridBox);
    opt.stepBox->setselid(100);
    opt.doClick(opt.stepBox);
    opt.overlapBox->setchecked(false);
    opt.doClick(opt.overlapBox);
    // Setting a control in code does not store it, so each change is followed by its click. The
    // spaces at both ends of the prefix are there on purpose.
    opt.prefixedit->settext("  A ");
    opt.doClick(opt.prefixedit);
    TQVini& s = r_base::settings();
    EXPECT_EQ(s.readString("preferences", "copyright messages", ""), "(c) Us|Line two");
    EXPECT_EQ(s.readString("live", "show grid", ""), "yes");
    EXPECT_EQ(s.readString("live", "grid step", ""), "100");
    // The value is stored in quotes, so that the two spaces before the letter and the one after it
    // survive reading.
    EXPECT_EQ(s.readString("live", "auto ID prefix", ""), "\"  A \"");
    // Read back by the panel at its next layout.
    opt.doResize(&opt);
    // The layout reads the settings again: the quotes are gone, the spaces are still there, and
    // the step box is enabled now that the grid is on.
    EXPECT_EQ(opt.prefixedit->gettext(), "  A ");
    EXPECT_TRUE(opt.stepBox->fenabled);
    // The new project must take its values from the settings written above, as nothing was set on
    // the project itself.
    proj->clear();
    EXPECT_EQ(proj->layers->copyrightmessages, "(c) Us|Line two");
    EXPECT_TRUE(proj->live->showGrid);
    EXPECT_EQ(proj->live->showgridstep, 100);
    EXPECT_FALSE(proj->live->showOverlaps);
}

} // namespace
} // namespace qv::test::TresourcePage_test
