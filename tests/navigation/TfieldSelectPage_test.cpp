/*
 * Builds a page that lists a drawing's fields and the distinct values of the chosen field, and
 * checks the files it saves, one per value. The fixture fills a drawing with four objects. The
 * tests hand it over with setg, which fills the lists, then click a field row, and that choice
 * decides both the values shown and how save groups the objects. Saved drawings are read back and
 * compared by object id. The naming rule is checked on its own through the static fileNameOf, and
 * the last test saves into a folder that refuses writing.
 */
#include "SelectFixture.h"

#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "navigation/TfieldSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qv::test::TfieldSelectPage_test {

namespace {

// Points and a line with a text column; their style numbers, captions and values meet the cases
// of the listing: numbers above 10000, empty captions, letter case, characters no file name
// holds.
class FieldSelect : public SelectFixture {
protected:
    // The column has to exist before the objects are added, because add() writes each object's
    // text into column 0.
    void SetUp() override {
        SelectFixture::SetUp();
        objects.addColumn("kind", "", 1);
        add(obPoint, 10012, "Oak", "P1", "tree");
        add(obPoint, 20012, "", "P2", "a/b");
        add(obLine, 5, "../x", "L1", "a_b");
        add(obPoint, 12, "oak", "P3", "");
        page = new TfieldSelectPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        // Lets pending messages be handled before a test reads the lists or clicks in them.
        app->processMessages();
    }
    // Anything but obLine becomes a point. Its x is the number of objects so far, so no two points
    // coincide: P1 is at 0, P2 at 1 and P3, after the line, at 3.
    void add(int32_t type, int32_t style, const std::string& caption, const std::string& id,
             const std::string& kind) {
        Tgob* gob = type == obLine ? objects.add(obLine, Txyvalues{{0, 0}, {10, 10}})
                                   : objects.addPoint(objects.getcount(), 1);
        gob->styleNumber = style;
        gob->fcaption = caption;
        gob->fid = id;
        gob->setRawValue(0, kind);
    }
    [[nodiscard]] std::vector<std::string> fieldCaptions() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < page->fieldBox->count(); ++i)
            out.push_back(page->fieldBox->items().strings(i));
        return out;
    }
    [[nodiscard]] std::vector<std::string> shownValues() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < page->valueBox->lines().count(); ++i)
            out.push_back(page->valueBox->lines()[i]);
        return out;
    }
    // Clicks the field list's row as the user would.
    void clickField(int32_t row) {
        TlistBox& box = *page->fieldBox;
        const TRect r = box.itemRect(row);
        // The row's rectangle is relative to the list, while the mouse is moved in screen
        // coordinates, so the middle of the row is converted first. The middle keeps the click
        // away from neighbouring rows.
        const TPoint p = box.clientToScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        moveTo(p.x, p.y);
        down();
        up();
    }
    // The ids of the objects in a drawing file, in file order.
    [[nodiscard]] static std::vector<std::string> idsIn(const std::string& file) {
        // A failed read is recorded with the file's name but does not stop the test; the
        // comparison of ids that follows then fails too.
        TgobArray back;
        EXPECT_TRUE(r_Dra::ReadDra(back, file)) << file;
        std::vector<std::string> ids;
        for (int32_t i = 0; i < back.getcount(); ++i)
            ids.push_back(back.item(i)->fid);
        return ids;
    }
    // A set, because a directory is listed in no fixed order.
    [[nodiscard]] std::set<std::string> filesIn(const std::string& dir) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    // Handed to the page by address. After adding an object a test calls setg again to have the
    // lists rebuilt.
    TgobArray objects;
    TfieldSelectPage* page = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(FieldSelect, FieldsAndValues) {
    page->setg(&objects);
    EXPECT_FALSE(page->withText);
    EXPECT_EQ(fieldCaptions(),
              (Strings{"default caption", "default id", "default style number", "kind"}));
    // The style number is chosen first; numbers above 10000 list by their last four digits.
    EXPECT_EQ(page->field(), gobcol::styleNumber);
    // 10012, 20012 and 12 all list as 12, so four objects give two values, in the order in which
    // they first occur.
    EXPECT_EQ(shownValues(), (Strings{"12", "5"}));

    // A click on a field shows its values: exact texts, so "Oak" and "oak" both, and "blank"
    // for none.
    clickField(0);
    EXPECT_EQ(page->field(), gobcol::caption);
    EXPECT_EQ(shownValues(), (Strings{"Oak", "blank", "../x", "oak"}));
    clickField(3);
    // The field of a column is its index, so "kind" in row 3 is field 0; the row and the field
    // number are different things.
    EXPECT_EQ(page->field(), 0);
    EXPECT_EQ(shownValues(), (Strings{"tree", "a/b", "a_b", "blank"}));

    // One text object adds its three fields before the columns.
    Tgob* t = objects.add(obText, Txyvalues{{1, 1}, {5, 1}});
    t->fHjustify = 32;
    t->textheight = 2.5;
    t->textrotation = -90;
    // The first object's 2 lists first, as "right"; the objects left alone follow as "centre" and
    // the text's 32 as "stretch".
    objects.item(0)->fHjustify = 2;
    page->setg(&objects);
    EXPECT_TRUE(page->withText);
    EXPECT_EQ(fieldCaptions(),
              (Strings{"default caption", "default id", "default style number",
                       "text justification", "text height", "text rotation", "kind"}));
    // The last click had chosen "kind"; setg goes back to the style number. The new text adds the
    // 0.
    EXPECT_EQ(shownValues(), (Strings{"12", "5", "0"}));
    struct Case {
        int32_t row;
        Strings values;
    };
    // Rows 3 to 5 are the three text fields. Objects that are not texts count as well, which is
    // where the "0.00" comes from; heights and rotations are shown with two decimals.
    for (const Case& c : {Case{3, {"right", "centre", "stretch"}}, Case{4, {"0.00", "2.50"}},
                          Case{5, {"0.00", "-90.00"}}}) {
        clickField(c.row);
        EXPECT_EQ(shownValues(), c.values) << c.row;
    }
}

TEST_F(FieldSelect, OneFileOfTheRightObjectsPerValue) {
    page->setg(&objects);
    const std::string dir = home->path() + "out";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_TRUE(page->save(dir, "trees"));
    // A name is the prefix, a hyphen, the value and ".dra". No field was clicked, so the style
    // number chosen by setg does the grouping.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"trees-12.dra", "trees-5.dra"}));
    EXPECT_EQ(idsIn(dir + "/trees-12.dra"), (Strings{"P1", "P2", "P3"}));
    EXPECT_EQ(idsIn(dir + "/trees-5.dra"), (Strings{"L1"}));
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, dir + "/trees-12.dra"));
    ASSERT_EQ(back.columns().getcount(), 1);
    EXPECT_EQ(back.columns().getName(0), "kind");
    EXPECT_EQ(back.item(0)->rawValue(0), "tree");
    // Only the file's name uses the shortened number; the object keeps its full 10012.
    EXPECT_EQ(back.item(0)->styleNumber, 10012);

    // By caption: a value with "/" writes inside the folder, one that differs only in case gets
    // its own file, and objects without caption go to "blank".
    std::filesystem::remove_all(dir);
    // mkdir fails on a folder that exists, so the removal above is needed. It also keeps the
    // earlier files out of the next listing.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    clickField(0);
    // The folder is given with a closing slash here and without one above; both must work.
    ASSERT_TRUE(page->save(dir + "/", "c"));
    EXPECT_EQ(filesIn(dir),
              (std::set<std::string>{"c-Oak.dra", "c-blank.dra", "c-.._x.dra", "c-oak.dra"}));
    EXPECT_EQ(idsIn(dir + "/c-Oak.dra"), (Strings{"P1"}));
    EXPECT_EQ(idsIn(dir + "/c-oak.dra"), (Strings{"P3"}));
    EXPECT_EQ(idsIn(dir + "/c-blank.dra"), (Strings{"P2"}));
    EXPECT_EQ(idsIn(dir + "/c-.._x.dra"), (Strings{"L1"}));
    EXPECT_FALSE(std::filesystem::exists(home->path() + "x.dra"));

    // Two values that come to one name: the second gets " (2)".
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // "a/b" turns into "a_b", which is also the line's own value. P2 comes first in the drawing
    // and takes the plain name, L1 the numbered one.
    clickField(3);
    ASSERT_TRUE(page->save(dir, "k"));
    EXPECT_EQ(filesIn(dir),
              (std::set<std::string>{"k-tree.dra", "k-a_b.dra", "k-a_b (2).dra", "k-blank.dra"}));
    EXPECT_EQ(idsIn(dir + "/k-a_b.dra"), (Strings{"P2"}));
    EXPECT_EQ(idsIn(dir + "/k-a_b (2).dra"), (Strings{"L1"}));
}

TEST_F(FieldSelect, FileNames) {
    const std::string euro = "\xe2\x82\xac"; // three bytes
    struct Case {
        const char* name;
        std::string value;
        int32_t copy;
        std::string expected;
    };
    // "p-" and ".dra" take 6 of the 255 bytes, leaving 249 for the value. After 247 letters two
    // bytes remain, fewer than the three of a euro sign, so both signs are dropped whole rather
    // than split.
    const std::string longEuro = std::string(247, 'x') + euro + euro;
    for (const Case& c : {
             // Copy 1 adds no number. Each control character and slash becomes one underscore, the
             // zero byte included, which is appended as a char because a literal would end there.
             // For copy 12 the suffix " (12)" takes 5 bytes more, so 244 letters remain.
             Case{.name = "plain", .value = "oak", .copy = 1, .expected = "p-oak.dra"},
             Case{.name = "copy", .value = "oak", .copy = 3, .expected = "p-oak (3).dra"},
             Case{.name = "controls",
             .value = std::string("a\tb\r\nc") + '\0' + "d\x7f/e",
             .copy = 1,
             .expected = "p-a_b__c_d__e.dra"},
             Case{.name = "dots", .value = "..", .copy = 1, .expected = "p-...dra"},
             // 2 + 247 bytes leave room for one euro sign before ".dra" (255 bytes in all).
             Case{.name = "cut at a character",
             .value = longEuro,
             .copy = 1,
             .expected = "p-" + std::string(247, 'x') + ".dra"},
             Case{.name = "cut for a copy",
             .value = std::string(300, 'y'),
             .copy = 12,
             .expected = "p-" + std::string(244, 'y') + " (12).dra"},
         }) {
        const std::string name = TfieldSelectPage::fileNameOf("p", c.value, c.copy);
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_LE(name.size(), 255U) << c.name;
    }
    // Within the limit exactly: a value of 249 bytes fits whole.
    EXPECT_EQ(TfieldSelectPage::fileNameOf("p", std::string(249, 'z')).size(), 255U);
}

TEST_F(FieldSelect, FailedFilesAreReported) {
    page->setg(&objects);
    const std::string dir = home->path() + "locked";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // The tree changes hands first, since only the owner of the folder may chmod it below. The
    // save runs unprivileged because root could write into a folder of mode 0555.
    giveTreeToUnprivileged(home->path());
    const std::string failure = runUnprivileged([&]() -> std::string {
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod";
        reports.clear();
        if (page->save(dir, "t"))
            return "save claimed success";
        // One report must name both files, so the save has to go on to the second value after the
        // first has failed.
        if (reports.size() != 1 || reports[0].find(dir + "/t-12.dra") == std::string::npos ||
            reports[0].find(dir + "/t-5.dra") == std::string::npos)
            return "not reported: " + (reports.empty() ? std::string() : reports[0]);
        return std::string();
    });
    EXPECT_EQ(failure, "");
}

} // namespace

} // namespace qv::test::TfieldSelectPage_test
