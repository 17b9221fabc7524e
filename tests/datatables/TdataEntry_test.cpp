/*
 * Drives a data entry panel on a shown form with simulated mouse, keyboard and clock, then checks
 * the rows it builds, the values it writes and the events it raises. The fixture keeps the
 * collection, the panel and a list of event names that the handlers append to. A test sets flags,
 * a selection or a linked table first and calls setGob last, because that call builds the rows the
 * checks look at. Later tests open the display options dialog and check that a choice reaches the
 * panel, the store or a layer's own list.
 */
#include "foundation/UiFixture.h"

#include "controls/TQVscrollBar.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TpickDate.h"
#include "controls/TquickMenu.h"
#include "controls/r_edit.h"
#include "data/TdataEntry.h"
#include "data/TdataLinkLite.h"
#include "data/TdataOptions.h"
#include "datatables/DataFixture.h"
#include "foundation/TQVini.h"
#include "foundation/TdateMan.h"
#include "foundation/r_colour.h"
#include "foundation/r_date.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/TStringList.h"
#include "project/Trecent.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace TdataEntry_test {

using namespace plat::ui;

// An entry panel on a shown form over a collection with the columns NAME, SECRET (hidden) and
// OK (yes/no), with the column layout store of the program and the panel's events recorded.
class DataEntryTest : public UiFixture {
protected:
    // The three columns get the indexes 0 (NAME), 1 (SECRET) and 2 (OK). The tests pass these
    // numbers to fieldOf and getcol, so a column added by a test starts at 3. The hidden column
    // still uses up its index.
    void SetUp() override {
        UiFixture::SetUp();
        trig = new Ttrig();
        lineman = new TlineMan();
        r_File::initialization();
        form = shownForm(400, 400);
        g.columns().Add(1, "NAME");
        g.columns().Add(1, "SECRET")->hidden = true;
        g.columns().Add(5, "OK");
        de = newPanel();
    }
    // Undoes SetUp in reverse. The form goes first, so the panels on it are gone while the column
    // store, lineman and trig still exist. No panel is deleted by name here, because each is
    // constructed with the form and has it as parent.
    void TearDown() override {
        form.reset();
        r_File::finalization();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        UiFixture::TearDown();
    }
    // Leaves de alone, so a test can hold a second panel next to the first. The events of both
    // land in the same trail.
    TdataEntry* newPanel() {
        auto* p = new TdataEntry(form.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 300, 380);
        p->onChanged = {this, &DataEntryTest::changed};
        p->onExtChanged = {this, &DataEntryTest::extChanged};
        p->onCaptionChanged = {this, &DataEntryTest::captionChanged};
        p->onWantStyleName = {this, &DataEntryTest::wantStyleName};
        return p;
    }
    void changed(plat::TObject*) { trail.emplace_back("changed"); }
    void extChanged(plat::TObject*) { trail.emplace_back("linked changed"); }
    void captionChanged(plat::TObject*) { trail.emplace_back("caption"); }
    // The sender is the object whose style name is wanted, not the panel. The answer goes back
    // through lastStyleName: an object with style number 7 gets "style 7".
    void wantStyleName(plat::TObject* sender) {
        auto* gob = dynamic_cast<Tgob*>(sender);
        ASSERT_NE(gob, nullptr);
        gob->lastStyleName = "style " + std::to_string(gob->styleNumber);
    }
    // A 5 x 2.5 m rectangle: 12.5 m², perimeter 15 m.
    Tgob* rectangle() { return g.add(6, Txyvalues{{0, 0}, {5, 0}, {5, 2.5}, {0, 2.5}, {0, 0}}); }
    // Takes the keys in the order of the panel's field list, so comparing the result checks the
    // order of the rows as well as their presence.
    [[nodiscard]] std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const TdataField* f : de->fields)
            out.push_back(f->key);
        return out;
    }
    // The user clicks the middle of a row's value box.
    void clickValue(TdataField* f) {
        // A fatal assertion returns only from this helper. The calling test carries on, and its
        // own checks then fail as well.
        ASSERT_NE(f, nullptr);
        // The box is given in the row's own coordinates and the click needs screen ones. With a
        // box from 80 to 280, x is 180 before the conversion, which is clear of the label.
        const TPoint p = f->clientToScreen({(f->box.left + f->box.right) / 2, f->height() / 2});
        hb->click(p.x, p.y);
        // Lets the queued input reach the panel before the caller checks a result.
        app->processMessages();
    }
    // Clicks a row's value box, goes to the end of the editor that opens and types.
    void typeInto(TdataField* f, const std::string& text) {
        clickValue(f);
        ASSERT_TRUE(de->edit->visible());
        // Puts the caret behind the stored text so that typing appends to it. A "2" typed on a
        // stored "4" gives "42".
        de->edit->setSelStart(static_cast<int32_t>(de->edit->text().size()));
        hb->typeText(text);
        app->processMessages();
    }
    // Moves the simulated clock on and then handles the messages that fell due, so delayed work
    // runs without any real waiting.
    void settle(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }
    [[nodiscard]] plat::gfx::Bitmap shot() const {
        plat::gfx::Bitmap out;
        EXPECT_TRUE(hb->capture(*form, out));
        return out;
    }
    // The bytes of a pixel lie in the order blue, green, red, hence the reversed indexes. With 32
    // bits per pixel, x = 2 starts at byte 8 of the scan line.
    [[nodiscard]] static TColor pixel(const plat::gfx::Bitmap& bm, int32_t x, int32_t y) {
        const uint8_t* p = bm.scanLine(y) + x * (bm.bpp() / 8);
        return plat::gfx::RGB(p[2], p[1], p[0]);
    }

    std::unique_ptr<TForm> form;
    // Keeps the objects the tests make. A selection built from them sets owned to false, since
    // otherwise two collections would claim the same objects.
    TgobArray g;
    TdataEntry* de = nullptr;
    // Names of the events raised so far, oldest first. Tests clear it when only later events
    // matter.
    std::vector<std::string> trail;
};

TEST_F(DataEntryTest, RowsFollowTheDisplayFlagsInTheStoresOrder) {
    struct Case {
        const char* what;
        bool hectares;
        bool stylename;
        bool multi;
        std::vector<std::string> labels;
    };
    // The store keeps square metres hidden by default, so the one area row stands where the
    // hectares column stands.
    const std::vector<Case> cases = {
        {"hectares",
         true,
         false,
         false,
         {"object type", "hectares", "length (m)", "caption", "id", "style number", "NAME", "OK"}},
        {"square metres and style name",
         false,
         true,
         false,
         {"object type", "area (m2)", "length (m)", "caption", "id", "style number", "style name",
          "NAME", "OK"}},
        {"multi-line caption",
         true,
         false,
         true,
         {"object type", "hectares", "length (m)", "caption", "id", "style number", "NAME", "OK"}},
    };
    // One object serves the three cases. The flags are plain fields, so each case sets them before
    // calling setGob again. SECRET stands in none of the expected lists because its column is
    // hidden.
    Tgob* r = rectangle();
    for (const Case& c : cases) {
        de->withHectares = c.hectares;
        de->withStylename = c.stylename;
        de->multiLineCaption = c.multi;
        de->setGob(r);
        EXPECT_EQ(labels(), c.labels) << c.what;
        const TdataField* caption = de->fieldOf(gobcol::caption);
        ASSERT_NE(caption, nullptr);
        // With an itemheight of 20, the caption row would be 60 high when multi-line and 20
        // otherwise.
        EXPECT_EQ(caption->height(), (c.multi ? 3 : 1) * de->itemheight) << c.what;
        // Area and hectares share one row, so the square metre row has to be missing exactly when
        // hectares are on.
        EXPECT_EQ(de->fieldOf(gobcol::area) != nullptr, !c.hectares) << c.what;
    }
}

TEST_F(DataEntryTest, PseudoFieldValuesAreWorkedOutWithTheCollectionsDecimals) {
    Tgob* r = rectangle();
    Tgob* line = g.add(2, Txyvalues{{0, 0}, {30, 40}});
    r->fcaption = "Wood";
    r->fid = "W1";
    r->styleNumber = 7;
    // 12.5 square metres are 0.00125 hectares. Fewer than five decimals would round away the
    // digits checked below.
    g.HaDecPlaces = 5;
    de->withHectares = false;
    de->withStylename = true;
    de->setGob(r);
    EXPECT_EQ(de->fieldOf(gobcol::area)->getval(), "12.50");
    EXPECT_EQ(de->fieldOf(gobcol::length)->getval(), "15.00");
    EXPECT_EQ(de->fieldOf(gobcol::caption)->getval(), "Wood");
    EXPECT_EQ(de->fieldOf(gobcol::id)->getval(), "W1");
    EXPECT_EQ(de->fieldOf(gobcol::styleNumber)->getval(), "7");
    // The code -16 is the style name row. Its text comes from the fixture's wantStyleName handler,
    // so this also shows that the panel asked for it.
    EXPECT_EQ(de->fieldOf(-16)->getval(), "style 7");
    de->withHectares = true;
    de->setGob(r);
    EXPECT_EQ(de->fieldOf(gobcol::hectares)->getval(), "0.00125");
    // The line from (0, 0) to (30, 40) is the root of 900 + 1600, or 50 m long, and one decimal
    // makes that "50.0". The setting is read when the object is loaded, so it comes before setGob.
    g.linearDecPlaces = 1;
    de->setGob(line);
    EXPECT_EQ(de->fieldOf(gobcol::length)->getval(), "50.0");
    EXPECT_FALSE(de->fieldOf(gobcol::objectType)->getval().empty());
    EXPECT_TRUE(trail.empty()) << "loading reports nothing";
}

TEST_F(DataEntryTest, DifferingCaptionsShowVariousAndOneCaptionTypedGoesToAll) {
    TgobArray sel;
    // The objects stay with g. The selection only refers to them and must not free them when it
    // goes out of scope.
    sel.owned = false;
    sel.inheritColumns(g);
    for (const char* caption : {"Ash", "Oak", "Ash"}) {
        Tgob* r = rectangle();
        r->fcaption = caption;
        r->fid = "same";
        (void)sel.addKeeping(r);
    }
    de->fg = &sel;
    de->multiLineCaption = false;
    // With no single object given, the panel shows the collection set in fg, so fg has to be set
    // first.
    de->setGob(nullptr);
    TdataField* caption = de->fieldOf(gobcol::caption);
    EXPECT_TRUE(caption->showsVarious());
    // The three ids are equal, so the row shows the common value. One differing id would be enough
    // for Various.
    EXPECT_FALSE(de->fieldOf(gobcol::id)->showsVarious());
    EXPECT_EQ(de->fieldOf(gobcol::id)->getval(), "same");
    // Computed measures are not compared.
    EXPECT_EQ(de->fieldOf(gobcol::length)->getval(), "");
    EXPECT_EQ(caption->valueBackground(), varColour);

    clickValue(caption);
    EXPECT_EQ(de->edit->text(), "") << "a Various row opens empty";
    // The letters are written as they come. After the "E" the three captions already agree, and
    // the next two letters extend the common text.
    hb->typeText("Elm");
    app->processMessages();
    for (int32_t i = 0; i < sel.count(); ++i)
        EXPECT_EQ(sel.getItem(i)->fcaption, "Elm") << i;
    EXPECT_FALSE(caption->showsVarious());
    EXPECT_EQ(caption->getval(), "Elm");
    // The edit went through the selection, yet the collection that holds the objects must also
    // count as changed.
    EXPECT_TRUE(g.changed());
    // Each typed letter writes: three caption events and one change per letter.
    EXPECT_EQ(std::count(trail.begin(), trail.end(), "caption"), 9);
    EXPECT_EQ(std::count(trail.begin(), trail.end(), "changed"), 3);
}

TEST_F(DataEntryTest, YesNoTogglesFromACrossToNoThenYes) {
    Tgob* r = rectangle();
    de->setGob(r);
    TdataField* ok = de->fieldOf(2);
    ASSERT_TRUE(ok->isYesNo());
    // The cell has never been set, so it is neither yes nor no. The first click therefore writes
    // "no", and only the second one writes "yes".
    EXPECT_EQ(ok->getval(), "");
    clickValue(ok);
    EXPECT_EQ(r->getcol(2), "no");
    EXPECT_FALSE(de->edit->visible()) << "no editor for yes/no";
    clickValue(ok);
    EXPECT_EQ(r->getcol(2), "yes");
    EXPECT_EQ(ok->getval(), "yes");
    EXPECT_EQ(trail, (std::vector<std::string>{"changed", "changed"}));
}

TEST_F(DataEntryTest, APickListRowWritesTheChoiceToEveryObjectShown) {
    plat::TStringList kinds;
    kinds.add("oak");
    kinds.add("ash");
    // The column keeps a pointer to this local list, not a copy, so the count checked at the end
    // is that of the list the panel really used.
    g.columns().getitem(0)->pickList = &kinds;
    TgobArray sel;
    sel.owned = false;
    sel.inheritColumns(g);
    (void)sel.addKeeping(rectangle());
    (void)sel.addKeeping(rectangle());
    // Only the first object gets a value. "oak" against an empty cell is already a difference, so
    // the row shows Various.
    sel.getItem(0)->setcol(0, "oak");
    de->fg = &sel;
    de->setGob(nullptr);
    TdataField* name = de->fieldOf(0);
    ASSERT_TRUE(name->haspickList);
    ASSERT_NE(name->ql, nullptr);
    EXPECT_TRUE(name->showsVarious());

    // Entering the row opens its list beside it.
    const TPoint p = name->clientToScreen({name->width() / 2, name->height() / 2});
    hb->mouseMove(p.x, p.y);
    app->processMessages();
    EXPECT_TRUE(name->ql->visible());
    // Drops whatever was recorded before, so that the last check counts the events of the choice
    // alone.
    trail.clear();
    // Stands for the user's choice: the menu's result is filled in and its event raised by hand,
    // as a click in the menu would need its layout.
    name->ql->result = "ash";
    name->ql->onSelect.raise(name->ql);
    app->processMessages();
    EXPECT_EQ(sel.getItem(0)->getcol(0), "ash");
    EXPECT_EQ(sel.getItem(1)->getcol(0), "ash");
    EXPECT_EQ(name->getval(), "ash");
    EXPECT_FALSE(name->showsVarious());
    EXPECT_FALSE(de->edit->visible()) << "a pick list opens no text editor";
    EXPECT_EQ(kinds.count(), 2) << "the list gains nothing";
    // One choice gives one change event, although two objects were written.
    EXPECT_EQ(trail, (std::vector<std::string>{"changed"}));
}

TEST_F(DataEntryTest, ANewDateIsWrittenAsAnSqlDateWithoutChangeEvents) {
    g.columns().Add(11, "WHEN");
    Tgob* r = rectangle();
    r->setcol(3, "2023-01-02 10:11:12");
    de->setGob(r);
    TdataField* when = de->fieldOf(3);
    ASSERT_NE(when->dateBox, nullptr);
    // The tolerance is a millionth of a day, about 0.09 seconds, so the hours, minutes and seconds
    // of the stored text must have been read too.
    EXPECT_NEAR(when->dateBox->dt, dateman->EncodeDateTime(2023, 1, 2, 10, 11, 12), 1e-6);
    // Setting the date and raising onChange stands for a pick in the date box. The stored text had
    // a time of day, and the new one is the date alone.
    when->dateBox->dt = dateman->EncodeDateTime(2024, 3, 5, 0.0);
    when->dateBox->onChange.raise(when->dateBox);
    EXPECT_EQ(r->getcol(3), "2024-03-05");
    EXPECT_EQ(when->getval(), "2024-03-05");
    EXPECT_TRUE(trail.empty());
}

TEST_F(DataEntryTest, AStyleNumberThatIsNoIntegerIsRefused) {
    Tgob* r = rectangle();
    r->styleNumber = 4;
    de->setGob(r);
    TdataField* style = de->fieldOf(gobcol::styleNumber);
    // The editor opens on "4", so the text becomes "4x". That is no integer, and the object keeps
    // 4 without any event.
    typeInto(style, "x");
    EXPECT_EQ(r->styleNumber, 4);
    EXPECT_EQ(style->getval(), "4");
    EXPECT_TRUE(trail.empty());
    // Return closes the editor; the next click opens it on the stored value.
    hb->keyDown(plat::ui::VK_RETURN);
    hb->keyUp(plat::ui::VK_RETURN);
    app->processMessages();
    EXPECT_FALSE(de->edit->visible());
    // The refused "4x" must not come back: the editor opens on the stored 4, and the added "2"
    // makes 42.
    typeInto(style, "2");
    EXPECT_EQ(r->styleNumber, 42);
}

TEST_F(DataEntryTest, AnObjectThatLeftItsCollectionIsNeverWritten) {
    TgobArray sel;
    sel.owned = false;
    sel.inheritColumns(g);
    Tgob* kept = rectangle();
    // This object goes into the selection ahead of the one that stays, so the panel has to step
    // past a freed object to reach the remaining one.
    Tgob* gone = rectangle();
    (void)sel.addKeeping(gone);
    (void)sel.addKeeping(kept);
    de->fg = &sel;
    de->setGob(nullptr);
    TdataField* id = de->fieldOf(gobcol::id);
    // Opens the editor before the deletion, so the letter typed later goes through an editor whose
    // targets have changed meanwhile.
    clickValue(id);
    // The object is deleted (and freed) while the panel shows it.
    ASSERT_TRUE(g.Delete(g.IndexOf(gone)));
    hb->typeText("k");
    app->processMessages();
    EXPECT_EQ(kept->fid, "k");

    // Back to a single object: fg is cleared so that setGob shows the object passed to it and not
    // the selection.
    de->fg = nullptr;
    de->setGob(kept);
    clickValue(de->fieldOf(gobcol::id));
    ASSERT_TRUE(g.Delete(g.IndexOf(kept)));
    // The first half of the test left events here, and the check below needs an empty start.
    trail.clear();
    hb->typeText("z");
    app->processMessages();
    // The object is freed, so its id can no longer be read. The missing events are the only sign
    // that nothing was written.
    EXPECT_TRUE(trail.empty()) << "nothing left to write";
}

TEST_F(DataEntryTest, LinkedRowsReadEachObjectsOwnRowAndAnInvalidRowAddsRows) {
    ASSERT_EQ(runPython(home->path(), kTablesScript, "'" + home->path() + "'"), "");
    TdataLinkLite link;
    link.setfname(home->path() + "parcels.dbf");
    ASSERT_TRUE(link.hasTable());
    // The object's id is matched with the PARCEL field of the table, so the link finds a row by
    // the id of each object.
    link.setInternal("col_id");
    link.setExternal("PARCEL");
    TgobArray sel;
    sel.owned = false;
    sel.inheritColumns(g);
    for (const char* id : {"P1", "p2"}) {
        Tgob* r = rectangle();
        r->fid = id;
        (void)sel.addKeeping(r);
    }
    de->dataLink = &link;
    de->fg = &sel;
    de->setGob(nullptr);
    // Linked fields are numbered from 1000, so 1001 is field 1 of the table, the same field that
    // getValue reads with the index 1 below.
    TdataField* owner = de->fieldOf(1001);
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(owner->showsVarious()) << "Ann and Bob";
    EXPECT_TRUE(de->fieldOf(1000)->isLink) << "the external field";
    EXPECT_TRUE(de->fieldOf(gobcol::id)->isLink) << "the internal field";
    EXPECT_EQ(owner->labelColour(), plat::gfx::RGB(0, 0, 255));
    clickValue(owner);
    hb->typeText("Cy");
    app->processMessages();
    // The explicit std::string asks for the row by its id. An integer in the same place, as in the
    // check for "Dup", is a row number counted from 0.
    EXPECT_EQ(link.getValue(std::string("P1"), 1), "Cy");
    EXPECT_EQ(link.getValue(std::string("p2"), 1), "Cy");
    EXPECT_EQ(link.getValue(2, 1), "Dup") << "the second P1 row is not the object's";
    // Two letters give two events, one per letter. Counting per object as well would give four.
    EXPECT_EQ(std::count(trail.begin(), trail.end(), "linked changed"), 2);

    // An object without a row: grey, "no data", and a click adds its row.
    Tgob* lone = rectangle();
    lone->fid = "Q7";
    de->fg = nullptr;
    de->setGob(lone);
    // Looked up again because setGob has loaded another object, and the pointer from before is not
    // relied on.
    owner = de->fieldOf(1001);
    EXPECT_FALSE(owner->valid);
    EXPECT_EQ(owner->getval(), "no data");
    EXPECT_EQ(owner->labelColour(), plat::gfx::RGB(128, 128, 128));
    EXPECT_EQ(owner->valueBackground(), owner->labelBackground());
    // The row turns valid in place, so the same pointer serves for the checks after the click. The
    // new table row already carries the id "Q7" in its external field, which is what ties it to
    // the object.
    clickValue(owner);
    EXPECT_TRUE(owner->valid);
    EXPECT_EQ(owner->getval(), "");
    EXPECT_EQ(de->fieldOf(1000)->getval(), "Q7");
    EXPECT_EQ(link.getValue(std::string("Q7"), 0), "Q7");
}

TEST_F(DataEntryTest, TheDeferredPassShowsTheFirstRowAndDiesWithThePanel) {
    for (int32_t i = 0; i < 20; ++i)
        g.columns().Add(1, "C" + std::to_string(i));
    Tgob* r = rectangle();
    // A height of 90 is far too little for the 22 visible columns and the other rows, so the
    // scroll bar has to appear.
    de->setBounds(0, 0, 300, 90);
    de->setGob(r);
    ASSERT_TRUE(de->scroll->visible());
    EXPECT_LT(de->fields.front()->top(), 0) << "before the deferred pass";
    // Time must pass for the deferred pass to run. Until then the first row lies above the visible
    // area.
    settle(100);
    EXPECT_TRUE(de->first);
    EXPECT_EQ(de->fields.front()->top(), 0);
    EXPECT_EQ(de->fields.front()->width(), 300 - 16 - 3);

    // The wheel moves one row; a panel freed before its deferred pass never gets it.
    hb->mouseMove(100, 40);
    hb->wheel(1);
    app->processMessages();
    EXPECT_EQ(de->fields.front()->top(), -de->itemheight);
    // Starts a fresh deferred pass and leaves it pending while the panel is deleted.
    de->setGob(r);
    delete de;
    de = nullptr;
    // Long enough for the pending pass to fall due. If the panel had not cancelled it, the call
    // would reach freed memory here.
    settle(200);
}

TEST_F(DataEntryTest, LabelsAndValuesAreDrawnInTheirColoursAndLongLabelsAreCut) {
    g.columns().Add(1, "A VERY LONG ATTRIBUTE NAME INDEED");
    Tgob* r = rectangle();
    // Makes column 0, NAME, the row that is linked to the styles. The last two colour cases depend
    // on it.
    de->fieldid = 0;
    de->setBounds(0, 0, 240, 380);
    de->setGob(r);
    // The picture is taken only after the deferred pass, when the rows have their final places.
    settle(100);
    EXPECT_EQ(de->xdivide, 80) << "a third of the panel";
    struct Case {
        const char* what;
        int32_t code;
        bool label;
        TColor colour;
    };
    const TColor white = plat::gfx::RGB(255, 255, 255);
    const std::vector<Case> cases = {
        {"pseudo label", gobcol::caption, true, plat::gfx::RGB(200, 220, 200)},
        {"pseudo value", gobcol::caption, false, white},
        {"read-only value", gobcol::objectType, false, white},
        {"attribute label", 2, true, plat::gfx::RGB(240, 245, 250)},
        {"style-linked label", 0, true, r_colour::FadeColour(plat::gfx::RGB(255, 0, 0), white, 80)},
        {"style-linked value", 0, false,
         r_colour::FadeColour(plat::gfx::RGB(255, 0, 0), white, 95)},
    };
    const plat::gfx::Bitmap picture = shot();
    for (const Case& c : cases) {
        const TdataField* f = de->fieldOf(c.code);
        ASSERT_NE(f, nullptr) << c.what;
        // The label is sampled at its left edge and the value 8 pixels inside its right end. With
        // the divide at 80 and a box 160 wide, that is x = 232.
        const int32_t x = c.label ? 2 : de->xdivide + f->box.width() - 8;
        EXPECT_EQ(pixel(picture, x, f->top() + 1), c.colour) << c.what;
    }
    // The long label ends 4 pixels left of the divide and is cut at the row's left edge: ink
    // reaches both ends of the label area.
    const TdataField* longRow = de->fieldOf(3);
    ASSERT_NE(longRow, nullptr);
    // The start values lie outside what the checks accept: if no ink is found, last stays -1 and
    // first stays 80, and the test fails.
    int32_t first = de->xdivide;
    int32_t last = -1;
    for (int32_t x = 0; x < de->xdivide; ++x)
        for (int32_t y = longRow->top() + 2; y < longRow->top() + de->itemheight - 2; ++y)
            if (pixel(picture, x, y) != plat::gfx::RGB(240, 245, 250)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // With the divide at 80, the rightmost ink has to lie between 72 and 76.
    EXPECT_LE(last, de->xdivide - 4);
    EXPECT_GE(last, de->xdivide - 8);
    EXPECT_LE(first, 3) << "cut at the left edge";
}

// ---- display options

class DataOptionsTest : public DataEntryTest {
protected:
    // Returns an empty text when the option was never stored, so a comparison with "" shows that
    // nothing was written.
    [[nodiscard]] static std::string liveOption(const std::string& key) {
        return recent->dataSettings().readString("live field options", key, "");
    }
};

TEST_F(DataOptionsTest, LiveLayerOptionsTakeEffectAtOnceAndAreStoredForTheNextPanel) {
    Tgob* r = rectangle();
    de->setGob(r);
    ASSERT_NE(de->fieldOf(gobcol::styleNumber), nullptr);
    // The empty name and the null list select the live layer, whose options go to the store and to
    // the panel passed in.
    TdataOptions d(de, &g.columns(), "", nullptr);
    EXPECT_EQ(d.fgroup, "data options");
    ASSERT_NE(d.multiBox, nullptr);
    ASSERT_NE(d.haBox, nullptr);
    EXPECT_EQ(d.beforeBox, nullptr);
    EXPECT_EQ(d.height(), 300);
    ASSERT_NE(d.listBox, nullptr);
    // The state is set first and the click raised by hand afterwards, because the handler acts on
    // the state the box has at that moment.
    d.styleBox->setchecked(false);
    d.styleBox->onClick.raise(d.styleBox);
    EXPECT_FALSE(de->withStyle);
    EXPECT_EQ(liveOption("QV:style"), "no");
    EXPECT_NE(fileText(Trecent::columnsFileName()).find("QV:style=no"), std::string::npos)
        << "the store's file is written at once";
    // Nothing is set on this panel. It can lack the style number row only because it read the
    // stored option.
    TdataEntry* next = newPanel();
    next->setGob(r);
    EXPECT_EQ(next->fieldOf(gobcol::styleNumber), nullptr);

    // Without "Show polygon area" "as hectares" is disabled and keeps its state.
    d.areaBox->setchecked(false);
    d.areaBox->onClick.raise(d.areaBox);
    EXPECT_FALSE(d.haBox->enabled());
    EXPECT_TRUE(d.haBox->checked());
    EXPECT_EQ(liveOption("QV:hectares"), "");
}

TEST_F(DataOptionsTest, ADataTablePageGetsFieldsFirstAndNoPanelOptions) {
    Tcolumns none;
    // Without a panel there is nothing for the multi-line and hectares boxes to act on, so they
    // are not created and the page is 180 high, not 300.
    TdataOptions d(nullptr, &none, "roads.dra", nullptr);
    ASSERT_NE(d.beforeBox, nullptr);
    EXPECT_EQ(d.multiBox, nullptr);
    EXPECT_EQ(d.haBox, nullptr);
    EXPECT_EQ(d.listBox, nullptr);
    EXPECT_EQ(d.height(), 180);
    EXPECT_FALSE(d.beforeBox->checked()) << "the store's default";
    EXPECT_FALSE(d.stylenameBox->checked());
}

TEST_F(DataOptionsTest, ALayersOptionsGoToItsListOrElseTheStoreAndANewPanelReadsThem) {
    Tgob* r = rectangle();
    std::vector<std::string> layerOptions = {"QV:datafirst=yes,200"};
    // Runs the same steps twice, first with the layer's own list and then with none, where the
    // store has to take the option.
    for (std::vector<std::string>* list :
         {&layerOptions, static_cast<std::vector<std::string>*>(nullptr)}) {
        TdataOptions d(nullptr, nullptr, "roads.dra", list);
        d.idBox->setchecked(false);
        d.idBox->onClick.raise(d.idBox);
        TdataEntry* next = newPanel();
        // The list and the group name tell the panel where its options are, so both are set before
        // setGob builds the rows.
        next->fieldOptions = list;
        next->setGroup("roads.dra");
        next->setGob(r);
        EXPECT_FALSE(next->withId) << (list ? "list" : "store");
        EXPECT_EQ(next->fieldOf(gobcol::id), nullptr);
    }
    EXPECT_EQ(layerOptions.size(), 2u);
    // The new entry is added behind the existing one, which stays. It holds the visibility and a
    // width, here no and 80.
    EXPECT_EQ(layerOptions[1], "QV:id=no,80");
    EXPECT_FALSE(recent->ColVisible("roads.dra", "QV:id"));
}

TEST_F(DataOptionsTest, AStoreThatCannotBeWrittenIsReportedAndKeepsTheOption) {
    // A folder where the store's file should be: it can be neither read nor replaced.
    r_File::finalization();
    std::filesystem::create_directories(Trecent::columnsFileName());
    // Starts the store again with the folder already in place, so reading as well as writing meets
    // the obstacle.
    r_File::initialization();
    de->setGob(rectangle());
    TdataOptions d(de, nullptr, "", nullptr);
    d.idBox->setchecked(false);
    d.idBox->onClick.raise(d.idBox);
    // Has to be a fatal check, since back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("QV:id"), std::string::npos);
    EXPECT_EQ(liveOption("QV:id"), "no") << "kept for the next write";
}

} // namespace TdataEntry_test
} // namespace qv::test
