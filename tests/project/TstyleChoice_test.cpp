/*
 * Checks how a style choice turns an object's number, name or type into an entry of a style set,
 * and how it makes label texts, loads, saves and copies itself. The usual path is to set fields on
 * the fixture's choice, or load them from ini text or a definition string, call prepare() to put a
 * set in force, and then ask chooseStyle() or labelTexts() about a polygon and a point. Entries
 * are mostly compared by address, so a result must be the very entry of that set. The last test
 * measures how the cost of choosing grows with the set.
 */
#include "foundation/FoundationFixture.h"

#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "support/TimeRatio.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Members are destroyed in reverse order, so the choice goes before the objects whose columns it
// points to and before the set whose entries it looked up.
class TstyleChoiceTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        set = std::make_unique<TmicroLibrary>();
        // Polygon number 0 gets an entry of its own, so that a lookup of 0 can be told from a fall
        // back to the type's default, which a new set already holds.
        zero = entry(6, 0, "Zero");
        wood = entry(6, 3, "Wood");
        road = entry(2, 5, "Road");
        well = entry(1, 7, "Well");
        // The order matters: "kind" is column 0 and "code" column 1. These indexes serve as field
        // ids, and as label ids once 100 is added.
        g.addColumn("kind", "", 1);
        g.addColumn("code", "", 1);
        // A closed ring of 100 by 100, so the area labels have round values to show.
        poly = g.add(6, TpolyXyValues{{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}});
        poly->styleNumber = 3;
        poly->fcaption = "Oak|Wood";
        poly->fid = "P1";
        poly->setdata("kind", "Wood");
        poly->setdata("code", "3");
        // The fractions make cutting and rounding differ: the easting gives 412345 when cut and
        // 412346 when rounded.
        point = g.addPoint(412345.6, 287654.3);
        point->styleNumber = 7;
        point->fid = "W1";
        choice.columns = &g.columns();
    }
    // The set owns the entry. The tests keep the bare pointer while more entries are added, so
    // they rely on adding not to move earlier ones.
    TmicroLibraryItem* entry(int32_t type, int32_t number, const std::string& name) const {
        TmicroLibraryItem* e = set->getItem(set->add(type));
        e->UserStyleNum = number;
        e->name = name;
        return e;
    }
    // The file name is fixed, so a second call in one test overwrites the first text; put all
    // sections into one call.
    [[nodiscard]] std::unique_ptr<TQVini> ini(const std::string& text) const {
        return std::make_unique<TQVini>(home->writeFile("p.geo", text));
    }

    std::unique_ptr<TmicroLibrary> set;
    TmicroLibraryItem* zero = nullptr;
    TmicroLibraryItem* wood = nullptr;
    TmicroLibraryItem* road = nullptr;
    TmicroLibraryItem* well = nullptr;
    TgobArray g;
    Tgob* poly = nullptr;
    Tgob* point = nullptr;
    TstyleChoice choice;
};

TEST_F(TstyleChoiceTest, EachOptionChoosesItsEntry) {
    // 4 (and 0 and 5, which become 4): the object's own number, else the type's default.
    for (const int32_t option : {0, 4, 5}) {
        choice.option = option;
        choice.prepare(*set);
        EXPECT_EQ(choice.chooseStyle(*poly), wood) << option;
        EXPECT_EQ(choice.option, 4);
    }
    // No prepare() follows, because the number is read from the object at each call. The set has
    // no polygon 99, so item 0, the default for polygons, answers.
    poly->styleNumber = 99;
    EXPECT_EQ(choice.chooseStyle(*poly), set->getItem(0));
    EXPECT_EQ(choice.styleName(*poly), set->getItem(0)->name);
    poly->styleNumber = 3;

    // 2: a field read as a number; a value that is no integer looks up number 0.
    choice.option = 2;
    choice.fieldid = 1; // "code"
    choice.prepare(*set);
    EXPECT_EQ(choice.chooseStyle(*poly), wood);
    EXPECT_EQ(choice.styleName(*poly), "Wood");
    // "3.5" and "3x" must not be read as far as their 3, which would give Wood. A single space
    // still counts as a value and leads to number 0, unlike the empty string below.
    for (const char* v : {"x3", "3.5", "3x", " "}) {
        poly->setdata("code", v);
        EXPECT_EQ(choice.chooseStyle(*poly), zero) << v;
    }
    poly->setdata("code", "");
    EXPECT_EQ(choice.chooseStyle(*poly), nullptr) << "an empty value chooses nothing";
    choice.fieldid = TstyleChoice::kFieldStyleNumber;
    EXPECT_EQ(choice.chooseStyle(*poly), wood);

    // 3: a field read as a name.
    choice.option = 3;
    choice.fieldid = 0; // "kind"
    EXPECT_EQ(choice.chooseStyle(*poly), wood);
    // An unknown name has no fallback, whereas an unknown number under option 4 gives the type's
    // default.
    poly->setdata("kind", "Nope");
    EXPECT_EQ(choice.chooseStyle(*poly), nullptr);
    choice.fieldid = TstyleChoice::kFieldCaption;
    poly->fcaption = "Wood";
    EXPECT_EQ(choice.chooseStyle(*poly), wood);

    // 1: one style per type; an id the set lacks is found again by name and taken over.
    choice.option = 1;
    // No entry has id 12345, so prepare() goes by the name and writes Wood's uid into onePoly. The
    // point's id, 2000000777, is missing as well but has no name beside it, which leaves the
    // default.
    choice.onePoly = 12345;
    choice.onePolyName = "Wood";
    choice.onePoint = 2000000000u + 777;
    choice.prepare(*set);
    EXPECT_EQ(choice.chooseStyle(*poly), wood);
    EXPECT_EQ(choice.onePoly, wood->uid);
    EXPECT_EQ(choice.chooseStyle(*point), set->getItem(2)) << "no id, no name: the default";
    EXPECT_EQ(choice.styleName(*point), set->getItem(2)->name);
    // Type 30 has no style under option 1, so callers must be ready for null.
    Tgob* other = g.add();
    other->setType(30);
    EXPECT_EQ(choice.chooseStyle(*other), nullptr);
}

// Numbers asked again and again, in turn and in runs, are each answered with their own entry
// of the set in force, also after another set has been put in force.
TEST_F(TstyleChoiceTest, RepeatedNumbersFollowTheSetInForce) {
    choice.option = 4;
    choice.prepare(*set);
    // Number 3 is asked twice, then 7, then 3 again: an answer remembered from the previous call
    // is tried both where it may be reused and where it must not be.
    const std::vector<std::pair<Tgob*, TmicroLibraryItem*>> asked = {
        {poly, wood}, {poly, wood}, {point, well}, {poly, wood}, {point, well}, {point, well}};
    for (const auto& [gob, want] : asked)
        EXPECT_EQ(choice.chooseStyle(*gob), want) << gob->styleNumber;
    TmicroLibrary other;
    TmicroLibraryItem* pine = other.getItem(other.add(6));
    pine->UserStyleNum = 3;
    pine->name = "Pine";
    // The number asked last before is asked first after.
    choice.prepare(other);
    // Number 7 was the last one asked under the old set, so an answer kept across prepare() would
    // show up here as Well.
    EXPECT_NE(choice.chooseStyle(*point), well);
    EXPECT_EQ(choice.chooseStyle(*poly), pine);
    // This also takes the local set out of force before it is destroyed, since the choice outlives
    // it.
    choice.prepare(*set);
    EXPECT_EQ(choice.chooseStyle(*poly), wood);
    EXPECT_EQ(choice.chooseStyle(*point), well);
}

TEST_F(TstyleChoiceTest, LabelTextsAndTheDropOutBoundary) {
    // Three entries give four lines because the bar splits the caption in two. Ids 3 and 26 show
    // the same area: 10000 square metres is 1.00 ha.
    choice.labelOptions = {{"default caption", 1}, {"area", 3}, {"area in hectares", 26}};
    EXPECT_EQ(choice.labelTexts(*poly, 1000),
              (Lines{"Oak", "Wood", "10000.00m\xC2\xB2", "1.00 ha"}));
    EXPECT_TRUE(choice.fLabelActive);
    choice.labelBackground = 2;
    EXPECT_EQ(choice.labelTexts(*poly, 1000).front(), "[circle]Oak");
    choice.labelBackground = 1;
    // Hiding the labels also makes the call clear fLabelActive, so the flag tells the outcome of
    // the latest call.
    choice.labelVisible = false;
    EXPECT_TRUE(choice.labelTexts(*poly, 1000).empty());
    EXPECT_FALSE(choice.fLabelActive);
    choice.labelVisible = true;

    const double x = 412345.6;
    const double y = 287654.3;
    struct Case {
        int32_t id;
        bool gap;
        std::string expected;
    };
    // The gap flag picks another grid format for the same label id: 11 is compared with format 83
    // without it and with 87 when it is set.
    const std::vector<Case> cases = {
        {11, false, Tunits::OrdnanceSurveyStr(x, y, 83)},
        {12, false, Tunits::OrdnanceSurveyStr(x, y, 82)},
        {13, false, Tunits::OrdnanceSurveyStr(x, y, 81)},
        {11, true, Tunits::OrdnanceSurveyStr(x, y, 87)},
        {13, true, Tunits::OrdnanceSurveyStr(x, y, 85)},
        {14, true, Tunits::OrdnanceSurveyStr(x, y, 80)},
        {20, false, "W1"},
        {8, false, "7"},
        {9, false, "Well"},
        {10, false, "412345.60m, 287654.30m"},
    };
    // The table takes its grid texts from the formatter itself, so one is pinned to a literal.
    // Square SP starts at 400000, 200000, which leaves 12345.6 and 87654.3, both cut and not
    // rounded.
    EXPECT_EQ(Tunits::OrdnanceSurveyStr(x, y, 83), "SP1234587654") << "the metre that holds it";
    // Label 9 is the name of the chosen style, so a set must be in force before the loop.
    choice.prepare(*set);
    for (const Case& c : cases) {
        choice.labelOptions = {{"", c.id}};
        choice.labelOSgap = c.gap;
        EXPECT_EQ(choice.labelTexts(*point, 1000), Lines{c.expected}) << c.id;
    }
    choice.labelOptions = {{"coordinate", 10}};
    // At scale 1251 the decimals shown at 1000 are gone, and the value is rounded, unlike the grid
    // reference: 412345.6 becomes 412346.
    EXPECT_EQ(choice.labelTexts(*point, 1251), Lines{"412346m, 287654m"});

    choice.labelDropIn = 100;
    choice.labelDropOut = 5000;
    // The drop-in scale belongs to the range and the drop-out scale does not, so of two ranges
    // that meet at 5000 just one shows there.
    EXPECT_FALSE(choice.labelsAtScale(99.99));
    EXPECT_TRUE(choice.labelsAtScale(100));
    EXPECT_TRUE(choice.labelsAtScale(4999.99));
    EXPECT_FALSE(choice.labelsAtScale(5000));
    choice.labelOptions.clear();
    EXPECT_FALSE(choice.labelsAtScale(1000));
}

TEST_F(TstyleChoiceTest, OlderDefinitionsRead) {
    const auto file = ini("[v3a]\r\nstyle choice=57\r\nlabel=Display label\r\n"
                          "[v3b]\r\nlabel=No label\r\n"
                          "[v4a]\r\nstyle option=one style:1000000057:5:6:7\r\n"
                          "label style=circle,12\r\n"
                          "[v4b]\r\nlabel option=multiple:default caption|area\r\n"
                          "[v5a]\r\nstyle option=one style:0:1000000005:0:3000000009\r\n"
                          "[v5b]\r\nstyle option=number by data:qvstylenum\r\n"
                          "[v5c]\r\nstyle option=name by data:code\r\n"
                          "label option=multiple:style name|data:kind|Quorvane 3 object ID\r\n"
                          "label background=split circle\r\n");
    // The ids of polygons, lines, points and texts start at 0, 1000000000, 2000000000 and
    // 3000000000; this is style 57 in each band.
    const std::vector<uint32_t> band57 = {57, 1000000057u, 2000000057u, 3000000057u};
    auto ids = [&] {
        return std::vector<uint32_t>{choice.onePoly, choice.oneLine, choice.onePoint,
                                     choice.oneText};
    };
    auto labels = [&] {
        std::vector<int32_t> out;
        for (const auto& o : choice.labelOptions)
            out.push_back(o.id);
        return out;
    };
    // The version must be set before loading, as it decides how the same keys are read.
    choice.projectVersion = 3;
    choice.loadFromIni("v3a", *file, &g.columns());
    EXPECT_EQ(choice.option, 1);
    EXPECT_EQ(ids(), band57);
    EXPECT_EQ(labels(), std::vector<int32_t>{1});
    choice.loadFromIni("v3b", *file, &g.columns());
    EXPECT_EQ(choice.option, 4);
    EXPECT_EQ(labels(), std::vector<int32_t>{0});

    choice.projectVersion = 4;
    // The first number loses its band, 1000000057 becoming 57, and is spread over all four types;
    // 5:6:7 is ignored. The old "circle" gives the same background, 3, as "split circle" does in
    // version 5.
    choice.loadFromIni("v4a", *file, &g.columns());
    EXPECT_EQ(ids(), band57);
    EXPECT_EQ(labels(), std::vector<int32_t>{20});
    EXPECT_EQ(choice.labelBackground, 3);
    choice.loadFromIni("v4b", *file, &g.columns());
    EXPECT_EQ(labels(), (std::vector<int32_t>{1, 26})) << "version 4 \"area\" is hectares";

    choice.projectVersion = 5;
    choice.loadFromIni("v5a", *file, &g.columns());
    // In version 5 each number counts for its own type, and a 0 becomes the start of that type's
    // band, here 2000000000 for points.
    EXPECT_EQ(ids(), (std::vector<uint32_t>{0, 1000000005u, 2000000000u, 3000000009u}));
    EXPECT_EQ(labels(), std::vector<int32_t>{0}) << "no label outside the live layer";
    // The file has no such section: the name "live" alone brings the label and legend defaults.
    choice.loadFromIni("live", *file, &g.columns());
    EXPECT_EQ(labels(), std::vector<int32_t>{1});
    EXPECT_TRUE(choice.inLegend);
    choice.loadFromIni("v5b", *file, &g.columns());
    EXPECT_EQ(choice.option, 4);
    // The legend flag, on since the "live" load, must go off again, so loading resets what a
    // section leaves out. Label 100 is 100 plus column 0, "kind".
    choice.loadFromIni("v5c", *file, &g.columns());
    EXPECT_EQ(choice.option, 3);
    EXPECT_EQ(choice.field, "code");
    EXPECT_EQ(choice.fieldid, 1);
    EXPECT_EQ(labels(), (std::vector<int32_t>{9, 100, 20}));
    EXPECT_EQ(choice.labelBackground, 3);
    EXPECT_FALSE(choice.inLegend);
}

TEST_F(TstyleChoiceTest, SavingWritesOnlyWhatDiffersAndReadsBack) {
    auto out = TQVini::createEmpty();
    TstyleChoice plain;
    plain.SaveToIni("layer", *out);
    EXPECT_EQ(out->valueCount("layer"), 0);

    choice.option = 2;
    // Only the index is set, not the field's name, so saving has to find "code" through the
    // columns.
    choice.fieldid = 1;
    choice.labelOptions = {{"default caption", 1}, {"data: kind", 100}};
    choice.labelDropOut = 25000;
    choice.labelCircleDia = 6.5;
    choice.labelOSgap = true;
    choice.labelArrow = 2;
    choice.labelCodes = {{1301, 4}, {10, 255}};
    choice.showBoundaries = false;
    choice.SaveToIni("layer", *out);
    plat::TStringList lines;
    out->ReadSectionWithValues("layer", lines);
    EXPECT_EQ(lines.text("\n"), "style option=number by data:code\n"
                                "label option=multiple:default caption|data:kind\n"
                                "show boundaries=no\n"
                                "label drop out=25000\n"
                                "default arrow=2\n"
                                "circle dia=6.5\n"
                                "os gap=yes\n"
                                "label codes=1301,4 10,255\n");
    TstyleChoice back;
    back.loadFromIni("layer", *out, &g.columns());
    EXPECT_EQ(back.option, 2);
    EXPECT_EQ(back.fieldid, 1);
    EXPECT_EQ(back.labelOptions.size(), 2u);
    EXPECT_EQ(back.labelOptions[1].id, 100);
    EXPECT_EQ(back.labelDropOut, 25000);
    EXPECT_EQ(back.labelCircleDia, 6.5);
    EXPECT_TRUE(back.labelOSgap);
    EXPECT_EQ(back.labelArrow, 2);
    EXPECT_EQ(back.labelCodes, choice.labelCodes);
    EXPECT_FALSE(back.showBoundaries);

    // The live layer's own defaults: labels and legend on.
    auto live = TQVini::createEmpty();
    TstyleChoice off;
    // A plain choice writes nothing for an ordinary layer, but here its "off" values differ from
    // the live defaults. Were they not written, reading back would turn label and legend on.
    off.SaveToIni("live", *live);
    TstyleChoice again;
    again.loadFromIni("live", *live, &g.columns());
    ASSERT_EQ(again.labelOptions.size(), 1u);
    EXPECT_EQ(again.labelOptions[0].id, 0);
    EXPECT_FALSE(again.inLegend);
}

TEST_F(TstyleChoiceTest, DefinitionString) {
    // No columns are passed, so the data names are resolved through the pointer set in SetUp:
    // "code" gives 101.
    choice.loadfromStr("file=default; option=name by data:kind; label=multiple:data:code|style "
                       "name|id");
    EXPECT_EQ(choice.option, 3);
    EXPECT_EQ(choice.fstylefile, "");
    EXPECT_EQ(choice.fieldid, 0);
    ASSERT_EQ(choice.labelOptions.size(), 3u);
    EXPECT_EQ(choice.labelOptions[0].id, 101);
    EXPECT_EQ(choice.labelOptions[1].id, 9);
    EXPECT_EQ(choice.labelOptions[2].id, 20);
    choice.prepare(*set);
    EXPECT_EQ(choice.chooseStyle(*poly), wood);
    EXPECT_EQ(choice.labelTexts(*poly, 1), (Lines{"3", "Wood", "P1"}));

    choice.loadfromStr("option=one style:0:0:0:0");
    EXPECT_EQ(choice.option, 1);
    EXPECT_EQ(choice.oneLine, 1000000000u);
    EXPECT_TRUE(choice.labelOptions.empty());
    // Without an option the string gives 5, not the 4 that an ini section without one gives.
    choice.loadfromStr("label=default caption");
    EXPECT_EQ(choice.option, 5);
    EXPECT_TRUE(choice.isDefaultCaption());
}

TEST_F(TstyleChoiceTest, AnOutsideStyleFileIsTheSetInForceWhileItExists) {
    const std::string file = home->path() + "own.styles";
    {
        // The writing set is gone after this block, so the choice can get the entry from the file
        // alone.
        TmicroLibrary own;
        TmicroLibraryItem* e = own.getItem(own.add(6));
        e->UserStyleNum = 3;
        e->name = "Own wood";
        ASSERT_TRUE(own.savetofile(file));
    }
    // This is the set getms() falls back to when the layer has no style file of its own.
    r_microLibrary::projectStyles = set.get();
    const auto layer = ini("[layer]\r\nstyles=" + file + "\r\n[gone]\r\nstyles=" + home->path() +
                           "none.styles\r\n");
    choice.loadFromIni("layer", *layer, &g.columns());
    ASSERT_TRUE(choice.externalStyles);
    EXPECT_EQ(choice.getms(), choice.externalStyles.get());
    // Called without a set, prepare() uses the one from getms(). Both sets have a polygon 3, so
    // the name tells which was in force.
    choice.prepare();
    ASSERT_NE(choice.chooseStyle(*poly), nullptr);
    EXPECT_EQ(choice.chooseStyle(*poly)->name, "Own wood");
    auto out = TQVini::createEmpty();
    choice.SaveToIni("x", *out);
    EXPECT_EQ(out->readString("x", "styles", ""), file);

    // A missing file drops the earlier outside set and clears its path, but the project set is not
    // in force until prepare() runs.
    choice.loadFromIni("gone", *layer, &g.columns());
    EXPECT_FALSE(choice.externalStyles);
    EXPECT_EQ(choice.fstylefile, "");
    EXPECT_EQ(choice.getms(), set.get());
    EXPECT_EQ(choice.chooseStyle(*poly), nullptr) << "nothing is chosen from a freed set";
    choice.prepare();
    EXPECT_EQ(choice.chooseStyle(*poly), wood);
    r_microLibrary::projectStyles = nullptr;
}

TEST_F(TstyleChoiceTest, AssignCopiesAllButTheFileAndTheDrawingFlags) {
    choice.option = 3;
    choice.field = "kind";
    choice.fieldid = 0;
    choice.labelOptions = {{"style name", 9}};
    choice.labelDropIn = 50;
    choice.labelBackground = 4;
    choice.labelCodes = {{1, 2}};
    choice.inLegend = true;
    choice.showVertices = true;
    choice.borderField = "kind";
    TstyleChoice copy;
    copy.assign(choice, false);
    auto a = TQVini::createEmpty();
    auto b = TQVini::createEmpty();
    // These two are not copied, so the source is put back to their defaults before the saved texts
    // are compared.
    choice.showVertices = false;
    choice.borderField.clear();
    // Both choices need the same columns, because saving looks up field names in them.
    copy.columns = choice.columns;
    choice.SaveToIni("x", *a);
    copy.SaveToIni("x", *b);
    EXPECT_EQ(a->asText(), b->asText());
    EXPECT_FALSE(copy.showVertices);
    EXPECT_EQ(copy.borderField, "");
}

TEST_F(TstyleChoiceTest, AnAttributeLabelFollowsItsColumnByName) {
    const auto file = ini("[layer]\r\nlabel option=data:code\r\n");
    choice.loadFromIni("layer", *file, &g.columns());
    ASSERT_EQ(choice.labelOptions.size(), 1u);
    EXPECT_EQ(choice.labelOptions[0].id, 101);
    // The columns go from kind, code to first, kind, code and then first, code, kind. "code" is
    // back at index 1, so its label id stays 101.
    g.insertColumn(0, "first", 0, 1, "");
    g.swapColumns(1, 2); // kind, code -> code, kind after "first"
    ASSERT_EQ(g.columns().indexOf("code"), 1);
    choice.prepare(*set);
    ASSERT_EQ(choice.labelOptions.size(), 1u);
    EXPECT_EQ(choice.labelOptions[0].id, 101);
    EXPECT_EQ(choice.labelTexts(*poly, 1), Lines{"3"});
    // Now "code" is at index 2, and prepare() must move the id to 102; an id left at 101 would
    // read "kind".
    g.swapColumns(1, 2);
    choice.prepare(*set);
    EXPECT_EQ(choice.labelOptions[0].id, 102);
    EXPECT_EQ(choice.labelTexts(*poly, 1), Lines{"3"});
    g.DeleteColumn(2);
    choice.prepare(*set);
    EXPECT_TRUE(choice.labelOptions.empty()) << "a gone column drops its entry";
}

TEST_F(TstyleChoiceTest, ChoosingCostsTheSameWhateverTheSizeOfTheSet) {
    auto build = [](int32_t styles) {
        auto s = std::make_unique<TmicroLibrary>();
        for (int32_t i = 0; i < styles; ++i) {
            TmicroLibraryItem* e = s->getItem(s->add(1));
            e->UserStyleNum = i;
            e->name = "s" + std::to_string(i);
        }
        return s;
    };
    auto objects = [](int32_t count, int32_t styles) {
        auto a = std::make_unique<TgobArray>();
        for (int32_t i = 0; i < count; ++i) {
            Tgob* o = a->addPoint(i, i);
            // Numbers count down from the last entry added: with 200 styles, object 0 asks for
            // 199, object 199 for 0 and object 200 for 199 again. The captions match, so option 3
            // finds the same entries by name.
            o->styleNumber = styles - 1 - i % styles;
            o->fcaption = "s" + std::to_string(styles - 1 - i % styles);
        }
        return a;
    };
    const auto smallSet = build(200);
    const auto largeSet = build(2000);
    const auto few = objects(10000, 200);
    const auto many = objects(100000, 2000);
    // A new choice is prepared on each run, so the cost of building any lookup is part of the
    // measured time.
    auto draw = [](TmicroLibrary& s, TgobArray& a, int32_t option) {
        TstyleChoice c;
        c.option = option;
        c.fieldid = TstyleChoice::kFieldCaption;
        c.prepare(s);
        int64_t found = 0;
        for (int32_t i = 0; i < a.count(); ++i)
            found += c.chooseStyle(*a.item(i)) != nullptr;
        EXPECT_EQ(found, a.count());
    };
    // The limit of 30 lies between the 10 of a constant-cost lookup and the 100 of a scan through
    // the whole set, and leaves room for timing noise.
    for (const int32_t option : {4, 3}) {
        // Ten times the objects over ten times the styles: ten times the work, not a hundred.
        expectTimeRatioBelow([&] { draw(*smallSet, *few, option); },
                             [&] { draw(*largeSet, *many, option); }, 30.0, 3,
                             "option " + std::to_string(option));
    }
}

} // namespace
} // namespace qv::test
