#include "foundation/UiFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "data/TdataEntry.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

// A data-entry panel on a shown form over a collection with the attribute columns NAME (with a
// pick list of kinds), SECRET (hidden) and HEIGHT (read only), its events recorded.
class DataEntryTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Lengths and areas are measured by the geometry services.
        trig = new Ttrig();
        lineman = new TlineMan();
        form = shownForm(400, 400);
        Tcolumns& cols = g.columns();
        cols.Add(1, "NAME");
        cols.Add(1, "SECRET")->hidden = true;
        cols.Add(6, "HEIGHT")->readOnly = true;
        kinds.add("oak");
        kinds.add("ash");
        de = new TdataEntry(form.get());
        de->setParent(form.get());
        de->setBounds(0, 0, 300, 380);
        de->onChanged = {this, &DataEntryTest::changed};
        de->onCaptionChanged = {this, &DataEntryTest::captionChanged};
        de->onWantStyleName = {this, &DataEntryTest::wantStyleName};
    }
    void TearDown() override {
        form.reset();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        UiFixture::TearDown();
    }
    void changed(plat::TObject*) { trail.emplace_back("changed"); }
    void captionChanged(plat::TObject* sender) {
        trail.emplace_back(sender == de->fgob ? "caption of object" : "caption of other");
    }
    // Names the style after the style number, as the layer's style choice would.
    void wantStyleName(plat::TObject* sender) {
        auto* gob = dynamic_cast<Tgob*>(sender);
        ASSERT_NE(gob, nullptr);
        gob->lastStyleName = "style " + std::to_string(gob->styleNumber);
        trail.emplace_back("style name");
    }
    [[nodiscard]] std::vector<int32_t> codes() const {
        std::vector<int32_t> out;
        for (const TdataField* f : de->fields)
            out.push_back(f->columnCode);
        return out;
    }
    Tgob* polygon() { return g.add(6, Txyvalues{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}); }
    // The user clicks into the row's box, goes to its end and types.
    void typeInto(TdataField* f, const std::string& text) {
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->edit, nullptr);
        f->edit->setFocus();
        f->edit->setSelStart(static_cast<int32_t>(f->edit->text().size()));
        hb->typeText(text);
        app->processMessages();
    }

    std::unique_ptr<TForm> form;
    TgobArray g;
    plat::TStringList kinds;
    TdataEntry* de = nullptr;
    std::vector<std::string> trail;
};

TEST_F(DataEntryTest, RowsFollowTheObjectTypeTheFieldOptionsAndTheSettingsGroup) {
    const int32_t name = 0;
    const int32_t height = 2;
    struct Case {
        const char* what;
        int32_t type;
        std::vector<std::string> options;
        std::vector<std::string> groupLines; // written to [data options] first
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"polygon, standard set", 6, {}, {}, {-3, -4, -10, -2, -16, -5, -8, -6, name, height}},
        {"line has a length only", 2, {}, {}, {-3, -4, -10, -2, -16, -6, name, height}},
        {"point has neither", 1, {}, {}, {-3, -4, -10, -2, -16, name, height}},
        {"options name the built-ins, in display order",
         6,
         {"QV:10=yes", "QV:4=yes", "QV:8=no"},
         {},
         {-4, -10, name, height}},
        {"data first", 1, {"QV:10=yes", "QV:datafirst=yes"}, {}, {name, height, -10}},
        {"every built-in refused", 6, {"QV:3=no", "QV:10=no"}, {}, {name, height}},
        {"the group speaks when the options do not", 6, {}, {"QV:3=yes"}, {-3, name, height}},
        {"options win over the group", 6, {"QV:4=yes"}, {"QV:3=yes"}, {-4, name, height}},
    };
    for (const Case& c : cases) {
        r_base::settings().EraseSection("data options");
        for (const std::string& line : c.groupLines) {
            const auto eq = line.find('=');
            r_base::settings().writestring("data options", line.substr(0, eq), line.substr(eq + 1));
        }
        Tgob* gob = c.type == 6   ? polygon()
                    : c.type == 2 ? g.add(2, Txyvalues{{0, 0}, {30, 40}})
                                  : g.addPoint(5, 5);
        de->fieldOptions = c.options;
        de->setGob(gob);
        EXPECT_EQ(codes(), c.expected) << c.what;
    }
}

TEST_F(DataEntryTest, ShowsTheObjectsValuesAndTypingWritesThemAtOnce) {
    Tgob* gob = polygon();
    gob->fcaption = "Wood";
    gob->fid = "W1";
    gob->setcol(0, "oak");
    gob->setcol(2, "12.5");
    de->multiLineCaption = false;
    de->setGob(gob);
    EXPECT_EQ(de->fieldOf(-10)->getval(), "Wood");
    EXPECT_EQ(de->fieldOf(-4)->getval(), "W1");
    EXPECT_EQ(de->fieldOf(-5)->getval(), gob->getcol(-5));
    EXPECT_EQ(de->fieldOf(-16)->getval(), "style 0");
    EXPECT_EQ(de->fieldOf(1), nullptr) << "a hidden column has no row";
    EXPECT_TRUE(trail == std::vector<std::string>{"style name"}) << "filling reports no change";
    trail.clear();

    typeInto(de->fieldOf(-4), "x");
    EXPECT_EQ(gob->fid, "W1x");
    EXPECT_EQ(de->changedField, de->fieldOf(-4));
    EXPECT_EQ(trail, (std::vector<std::string>{"changed"}));
    trail.clear();

    typeInto(de->fieldOf(-10), "s");
    EXPECT_EQ(gob->fcaption, "Woods");
    EXPECT_EQ(trail, (std::vector<std::string>{"changed", "caption of object"}));
    trail.clear();

    // Read-only values take no typing and report nothing.
    for (int32_t code : {-5, -3, 2}) {
        TdataField* f = de->fieldOf(code);
        ASSERT_NE(f, nullptr) << code;
        const std::string before = gob->getcol(code);
        typeInto(f, "9");
        EXPECT_EQ(gob->getcol(code), before) << code;
    }
    EXPECT_TRUE(trail.empty());

    // A multi-line caption box shows the caption's lines.
    gob->fcaption = "Two|lines";
    de->multiLineCaption = true;
    de->setGob(gob);
    ASSERT_NE(de->fieldOf(-10)->memo, nullptr);
    plat::TStringList lines;
    de->fieldOf(-10)->memo->getLines(lines);
    EXPECT_EQ(lines.count(), 2);
    EXPECT_EQ(de->fieldOf(-10)->getval(), "Two|lines");
}

TEST_F(DataEntryTest, AStyleFieldOrStyleNumberEditAsksForTheStyleNameAgain) {
    Tgob* gob = polygon();
    gob->styleNumber = 4;
    de->fieldid = 0;
    de->setGob(gob);
    ASSERT_NE(de->styleNameField, nullptr);
    EXPECT_TRUE(de->fieldOf(0)->isStyleLink);
    EXPECT_FALSE(de->fieldOf(-10)->isStyleLink);
    EXPECT_EQ(de->styleNameField->getval(), "style 4");
    trail.clear();

    typeInto(de->fieldOf(-2), "2");
    EXPECT_EQ(gob->styleNumber, 42);
    EXPECT_EQ(de->styleNameField->getval(), "style 42");
    EXPECT_EQ(trail, (std::vector<std::string>{"style name", "changed"}));

    // No style field: nothing stands out.
    de->fieldid = -99;
    de->setGob(gob);
    for (const TdataField* f : de->fields)
        EXPECT_FALSE(f->isStyleLink) << f->columnCode;
}

TEST_F(DataEntryTest, RowsAreKeptForTheSameLayoutAndRebuiltForAnother) {
    Tgob* a = polygon();
    Tgob* b = polygon();
    b->fcaption = "Second";
    de->setGob(a);
    const std::vector<TdataField*> first = de->fields;
    de->setGob(b);
    EXPECT_EQ(de->fields, first) << "same type, same columns: the rows stay";
    EXPECT_EQ(de->fieldOf(-10)->getval(), "Second");

    g.addColumn("EXTRA", "", 1);
    de->setGob(b);
    EXPECT_NE(de->fieldOf(3), nullptr) << "a new column shows";
    de->setGob(g.addPoint(1, 1));
    EXPECT_EQ(de->fieldOf(-5), nullptr);
    EXPECT_EQ(de->lastObType, 1);
}

TEST_F(DataEntryTest, APickListOffersItsValuesAndKeepsAnUnlistedOne) {
    g.columns().getitem(0)->pickList = &kinds;
    Tgob* gob = polygon();
    gob->setcol(0, "elm");
    de->setGob(gob);
    TdataField* f = de->fieldOf(0);
    ASSERT_NE(f->pick, nullptr);
    EXPECT_FALSE(f->edit->visible());
    EXPECT_EQ(f->pick->getbartext(), "oak|ash|elm");
    EXPECT_EQ(f->getval(), "elm");
    trail.clear();
    f->pick->setIndex(1);
    f->doChange(f->pick);
    EXPECT_EQ(gob->getcol(0), "ash");
    EXPECT_EQ(trail, (std::vector<std::string>{"changed"}));
}

TEST_F(DataEntryTest, AnObjectThatLeftItsCollectionIsNeverWritten) {
    Tgob* gob = polygon();
    de->setGob(gob);
    TdataField* f = de->fieldOf(-4);
    trail.clear();
    ASSERT_TRUE(g.Delete(g.IndexOf(gob)));
    typeInto(f, "z");
    EXPECT_EQ(de->fgob, nullptr);
    EXPECT_TRUE(trail.empty());
}

TEST_F(DataEntryTest, LinkedColumnsReadAndWriteTheObjectsRow) {
    const std::string file = home->path() + "owners.csv";
    std::ofstream(file) << "REF,OWNER\r\nA1,Ann\r\nB2,Bob\r\n";
    TdataLinkLite link;
    link.setfname(file);
    ASSERT_TRUE(link.hasTable());
    polygon();
    Tgob* second = polygon();
    de->fieldOptions = {"QV:10=yes"};
    de->dataLink = &link;
    de->setGob(second);
    EXPECT_EQ(codes(), (std::vector<int32_t>{-10, 0, 2, 1000, 1001}));
    EXPECT_EQ(de->fieldOf(1001)->getval(), "Bob");
    typeInto(de->fieldOf(1001), "by");
    EXPECT_EQ(link.getValue(1, 1), "Bobby");
    EXPECT_EQ(link.getValue(0, 1), "Ann");
}

// The options dialog, run with scripted input.
class DataOptionsTest : public DataEntryTest {
protected:
    int32_t run(TdataOptions& d, const std::function<void()>& act, bool ok) {
        hb->script([&] {
            act();
            d.setModalResult(ok ? mrOk : mrCancel);
        });
        return d.execute(20, 20);
    }
    static TcheckBox* boxOf(const std::vector<TcheckBox*>& boxes, intptr_t tag) {
        for (TcheckBox* b : boxes)
            if (b->tag == tag)
                return b;
        return nullptr;
    }
};

TEST_F(DataOptionsTest, OkWritesTheChoiceAndCancelChangesNothing) {
    struct Case {
        const char* what;
        bool withOptions;
        bool ok;
    };
    for (const Case& c : {Case{"group, cancel", false, false}, Case{"group, OK", false, true},
                          Case{"field options, OK", true, true}}) {
        r_base::settings().EraseSection("data options");
        g.columns().getitem(0)->hidden = false;
        g.columns().getitem(1)->hidden = true;
        std::vector<std::string> options = {"QV:datafirst=yes"};
        TdataOptions d(nullptr, &g.columns(), "data options", c.withOptions ? &options : nullptr);
        ASSERT_EQ(d.columnBoxes.size(), 3u);
        EXPECT_TRUE(boxOf(d.builtInBoxes, -3)->checked()) << "the standard set at first";
        EXPECT_FALSE(boxOf(d.columnBoxes, 1)->checked()) << "SECRET is hidden";
        const int32_t result = run(
            d,
            [&] {
                boxOf(d.builtInBoxes, -3)->setchecked(false);
                boxOf(d.columnBoxes, 0)->setchecked(false);
                boxOf(d.columnBoxes, 1)->setchecked(true);
            },
            c.ok);
        EXPECT_EQ(result, c.ok ? 1 : 2) << c.what;
        EXPECT_EQ(g.columns().getitem(0)->hidden, c.ok) << c.what;
        EXPECT_EQ(g.columns().getitem(1)->hidden, !c.ok) << c.what;
        const std::vector<std::string> group = {
            r_base::settings().readString("data options", "QV:3", ""),
            r_base::settings().readString("data options", "QV:10", "")};
        const bool toGroup = c.ok && !c.withOptions;
        EXPECT_EQ(group, (std::vector<std::string>{toGroup ? "no" : "", toGroup ? "yes" : ""}))
            << c.what;
        // The panel then shows what was chosen.
        de->fieldOptions = options;
        de->setGob(polygon());
        std::vector<int32_t> shown = codes();
        const bool objectType = std::find(shown.begin(), shown.end(), -3) != shown.end();
        EXPECT_EQ(objectType, !c.ok) << c.what;
        if (c.withOptions) {
            EXPECT_EQ(options.front(), "QV:datafirst=yes") << "other options stay";
            EXPECT_EQ(shown.front(), 1) << "data first, SECRET now shown";
        }
    }
}

} // namespace
} // namespace qv::test
