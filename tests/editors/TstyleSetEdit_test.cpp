#include "editors/StylePageFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "editors/TmicroPage.h"
#include "editors/TmicroRange.h"
#include "editors/TmicroStyleEdit.h"
#include "editors/TpolyPage.h"
#include "editors/TstyleSetEdit.h"
#include "editors/TsymbolEditPage.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qv::test::TstyleSetEdit_test {
namespace {

class StyleSetEdit : public StylePageFixture {
public:
    void hidden(plat::TObject* sender) { hides.push_back(sender); }
    void refresh(plat::TObject* sender) { refreshes.push_back(sender); }
    void changed(plat::TObject* sender) { changes.push_back(sender); }

protected:
    TstyleSetEdit* make(bool withRefresh) {
        form->setBounds(0, 0, 1000, 700);
        auto* e = new TstyleSetEdit(form.get(), lib, withRefresh);
        e->setParent(form.get());
        e->onHide = {static_cast<StyleSetEdit*>(this), &StyleSetEdit::hidden};
        e->onNeedRefreshMap = {static_cast<StyleSetEdit*>(this), &StyleSetEdit::refresh};
        e->setOnChanged({static_cast<StyleSetEdit*>(this), &StyleSetEdit::changed});
        e->show();
        app->processMessages();
        return e;
    }
    static void choose(TmicroPage& p, std::initializer_list<int32_t> rows) {
        p.listBox->clearSelection();
        p.listBox->setItemIndex(*rows.begin());
        for (int32_t r : rows)
            p.listBox->setSelected(r, true);
        p.doClick(p.listBox);
    }
    void closeAt(TstyleSetEdit& e) {
        const TRect box = e.closeBox();
        clickAt(e, {(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    }
    std::vector<plat::TObject*> hides;
    std::vector<plat::TObject*> refreshes;
    std::vector<plat::TObject*> changes;
};

// The project's set (no caption) has the save button; a captioned file has none. The cross
// hides the editor and tells the owner once; a click elsewhere on the title does nothing.
TEST_F(StyleSetEdit, CaptionSaveButtonAndCloseCross) {
    entry(6, "wood", 1);
    TstyleSetEdit* e = make(false);
    EXPECT_EQ(e->width(), 750);
    EXPECT_EQ(e->refreshBut, nullptr);
    EXPECT_TRUE(e->se->saveBut->visible());
    const plat::gfx::Bitmap shot1 = shot();
    EXPECT_EQ(shot1.pixel(e->left() + 3, e->top() + 3), 0x800000);
    e->setCaption("walks.styles");
    app->processMessages();
    EXPECT_FALSE(e->se->saveBut->visible());
    clickAt(*e, {30, 5});
    EXPECT_TRUE(e->visible());
    EXPECT_TRUE(hides.empty());
    closeAt(*e);
    EXPECT_FALSE(e->visible());
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0], e);
    delete e;
}

// An edit enables "Refresh map" and reaches the host; a click asks for one redraw and disables
// the button. Custom symbols widens the panel and hides the button; Style set brings both back.
TEST_F(StyleSetEdit, RefreshMapAndCustomSymbols) {
    TmicroLibraryItem& wood = entry(6, "wood", 1);
    TstyleSetEdit* e = make(true);
    ASSERT_NE(e->refreshBut, nullptr);
    EXPECT_FALSE(e->refreshBut->enabled());
    e->setMli(&wood);
    EXPECT_EQ(e->fmli, &wood);
    TmicroStyleEdit* mse = e->se->mse;
    ASSERT_EQ(mse->mli, &wood);
    ASSERT_NE(mse->polyPage, nullptr);
    lib->changed = false;
    pick(*mse->polyPage, mse->polyPage->fillType, 7);
    EXPECT_EQ(wood.getvalue(601), 7);
    EXPECT_TRUE(lib->changed);
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(e->refreshBut->enabled());
    clickAt(*e->refreshBut, {5, 5});
    EXPECT_EQ(refreshes.size(), 1u);
    EXPECT_FALSE(e->refreshBut->enabled());

    e->tabs->setSel(e->symbolsT);
    EXPECT_EQ(e->width(), 950);
    EXPECT_FALSE(e->refreshBut->visible());
    ASSERT_NE(e->sye, nullptr);
    e->tabs->setSel(e->setT);
    EXPECT_EQ(e->width(), 750);
    EXPECT_TRUE(e->refreshBut->visible());
    delete e;
}

// Three rows show the range editor; "Import styles" hides it and "Edit selected style" shows it
// again; two rows put both in the one-style editor. A range edit reaches the host and marks the
// set changed.
TEST_F(StyleSetEdit, SelectionChoosesTheEditor) {
    for (int32_t i = 0; i < 4; ++i)
        entry(6, "p" + std::to_string(i), i);
    TstyleSetEdit* e = make(true);
    TstylesEdit& se = *e->se;
    choose(*se.listpage, {0, 1, 2});
    EXPECT_TRUE(se.range->visible());
    EXPECT_FALSE(se.mse->visible());
    EXPECT_EQ(se.range->fma->getcount(), 3);
    se.tabs->setSel(se.importT);
    EXPECT_FALSE(se.range->visible());
    se.tabs->setSel(se.editT);
    EXPECT_TRUE(se.range->visible());
    changes.clear();
    lib->changed = false;
    se.range->tabs->setSel(se.range->lineT);
    se.range->widthMinEdit->setText("0.4");
    EXPECT_EQ(se.listpage->entryAt(2)->getvalue(10001), 40);
    EXPECT_TRUE(lib->changed);
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(e->refreshBut->enabled());

    choose(*se.listpage, {1, 3});
    EXPECT_FALSE(se.range->visible());
    EXPECT_TRUE(se.mse->visible());
    EXPECT_EQ(se.mse->microArray, se.ma);
    EXPECT_EQ(se.ma->getcount(), 2);
    se.mse->tabs->setSel(se.mse->fillT);
    pick(*se.mse->polyPage, se.mse->polyPage->fillType, 1);
    EXPECT_EQ(se.listpage->entryAt(1)->getvalue(601), 1);
    EXPECT_EQ(se.listpage->entryAt(3)->getvalue(601), 1);
    // No selection: the empty page.
    se.listpage->listBox->clearSelection();
    se.listpage->doClick(se.listpage->listBox);
    EXPECT_TRUE(se.emptyPage->visible());
    EXPECT_FALSE(se.mse->visible());
    delete e;
}

// "Save as the system style set" writes "styles.ini" of the configuration folder whole: Python's
// configparser reads it, and the style a new project starts from reads the styles back.
TEST_F(StyleSetEdit, SaveAsTheSystemStyleSet) {
    entry(6, "Heath", 12);
    entry(2, "Footpath", 3);
    TstyleSetEdit* e = make(false);
    int dones = 0;
    e->se->onDone = [&dones] { ++dones; };
    std::filesystem::create_directories(os->fconfig);
    const std::string file = TstylesEdit::systemStylesFile();
    clickAt(*e->se->saveBut, {5, 5});
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(e->visible());
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
                               "c.optionxform=str\n"
                               "c.read(sys.argv[1],encoding='latin-1')\n"
                               "print(sorted(c[s]['name'] for s in c.sections() "
                               "if 'name' in c[s] and c[s]['name'] in ('Heath','Footpath')))\n";
    const std::string out = home->path() + "py.out";
    const std::string err = home->path() + "py.err";
    ASSERT_EQ(runProgramSplit({"python3", "-c", script, file}, out, err), 0) << slurp(err);
    EXPECT_EQ(slurp(out), "['Footpath', 'Heath']\n");
    TmicroStyle next(file);
    ASSERT_TRUE(next.microLibrary->loadError.empty());
    const int32_t heath = next.microLibrary->find("Heath", 6);
    ASSERT_GE(heath, 0);
    EXPECT_EQ(next.microLibrary->getItem(heath)->UserStyleNum, 12);
    delete e;
}

// A configuration folder the user cannot write keeps "styles.ini" as it was, says why, and
// shows no "DONE".
TEST_F(StyleSetEdit, SaveIntoAReadOnlyFolder) {
    entry(6, "Heath", 12);
    TstyleSetEdit* e = make(false);
    int dones = 0;
    e->se->onDone = [&dones] { ++dones; };
    std::filesystem::create_directories(os->fconfig);
    const std::string file = TstylesEdit::systemStylesFile();
    { std::ofstream(file) << "[1]\nname=Old\n"; }
    const std::string before = slurp(file);
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(os->fconfig.c_str(), 0555), 0);
    const std::string failed = runUnprivileged([&]() -> std::string {
        reports.clear();
        if (e->se->saveAsSystem() || dones != 0)
            return "saved, or said done, into a read-only folder";
        if (reports.empty())
            return "the user was not told";
        // The reason, not only the failure.
        return reports.back().find("Permission denied") == std::string::npos
                   ? "the report does not say why: " + reports.back()
                   : std::string();
    });
    ::chmod(os->fconfig.c_str(), 0755);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurp(file), before);
    delete e;
}

// The symbol choices: with option 0 the three boxes follow the set's symbol option; a cancelled
// file pick without a file falls back to the system symbols; other options show only the page.
TEST_F(StyleSetEdit, CustomSymbolChoices) {
    struct Case {
        int32_t symbolsOption;
        TcheckBox* TsymbolSetEdit::*ticked;
    };
    for (const Case& c : {Case{0, &TsymbolSetEdit::styleBox}, Case{1, &TsymbolSetEdit::sysBox},
                          Case{2, &TsymbolSetEdit::fileBox}}) {
        SCOPED_TRACE(c.symbolsOption);
        lib->symbolsOption = c.symbolsOption;
        TsymbolSetEdit page(form.get(), 0, ms.get());
        for (TcheckBox* TsymbolSetEdit::*b :
             {&TsymbolSetEdit::sysBox, &TsymbolSetEdit::fileBox, &TsymbolSetEdit::styleBox})
            EXPECT_EQ((page.*b)->checked(), b == c.ticked);
        EXPECT_EQ(page.openBut->enabled(), c.symbolsOption == 2);
    }
    lib->symbolsOption = 0;
    TsymbolSetEdit page(form.get(), 0, ms.get());
    page.setParent(form.get());
    int picks = 0;
    // The picker is cancelled.
    page.pickFile = [&] {
        ++picks;
        page.doAbort(page.openBut);
    };
    page.fileBox->setchecked(true);
    page.doClick(page.fileBox);
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(page.sysBox->checked());
    EXPECT_FALSE(page.fileBox->checked());
    EXPECT_EQ(lib->symbolsOption, 1);
    EXPECT_FALSE(page.sep->tabs->visible());
    page.styleBox->setchecked(true);
    page.doClick(page.styleBox);
    EXPECT_EQ(lib->symbolsOption, 0);
    EXPECT_TRUE(page.sep->tabs->visible());

    TsymbolSetEdit system(form.get(), 1, ms.get());
    system.setParent(form.get());
    system.setBounds(0, 0, 900, 500);
    EXPECT_FALSE(system.sysBox->visible());
    EXPECT_FALSE(system.openBut->visible());
    EXPECT_EQ(system.sep->top(), 4);
}

} // namespace
} // namespace qv::test::TstyleSetEdit_test

namespace qv::test::TstyleSetEdit_test {
namespace {

// Made before it has a parent, as the hosts make it, the editor opens on the first polygon
// style of the set, edited in the one-style editor.
TEST_F(StyleSetEdit, OpensOnTheFirstPolygonStyle) {
    entry(2, "road", 1);
    TmicroLibraryItem& wood = entry(6, "wood", 2);
    entry(6, "water", 3);
    auto* e = new TstyleSetEdit(form.get(), lib, true);
    e->setParent(form.get());
    e->show();
    wait(1000);
    TstylesEdit& se = *e->se;
    EXPECT_EQ(se.listpage->listBox->selCount(), 1);
    EXPECT_EQ(se.listpage->entryAt(se.listpage->listBox->itemIndex()), &wood);
    EXPECT_TRUE(se.mse->visible());
    EXPECT_FALSE(se.emptyPage->visible());
    EXPECT_EQ(se.mse->mli, &wood);
    // The set's default polygon entry is not listed: choosing it keeps the shown style.
    e->setMli(lib->getItem(0));
    EXPECT_EQ(se.mse->mli, &wood);
    EXPECT_EQ(se.listpage->listBox->selCount(), 1);
    delete e;
}

} // namespace
} // namespace qv::test::TstyleSetEdit_test
