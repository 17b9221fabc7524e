// The design view's own text tokens and the refresh of the page's text boxes.

#include "DesignViewFixture.h"

#include "foundation/Tunits.h"
#include "navigation/TnavMan.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::TtemplateViewTokens_test {
namespace {

// Checks how text tokens are replaced, both by calling scanTokens for a given box and by drawing
// the page, after which the fixture's list of resolved texts is searched. The expected centre
// texts come from the token manager itself, asked through a temporary view. Several tests point
// shared state (the manager's view, the project view, navman) at objects on the stack, so each
// puts the old pointer back before its local goes away.
class TemplateTokensTest : public DesignViewFixture {
protected:
    // What the token manager answers for a token with a view of that centre and scale.
    std::string answerFor(const std::string& name, double cx, double cy, double scale) {
        Tview v;
        v.centrex = cx;
        v.centrey = cy;
        v.setscale(scale);
        // The manager holds a bare pointer to the local view, so the old one goes back before
        // returning. This also lets a test check afterwards which view scanTokens left there.
        Tview* kept = tokenman->view;
        tokenman->view = &v;
        const std::string s = tokenman->getToken(name);
        tokenman->view = kept;
        return s;
    }
    // A map smaller than the first, which stays the main map, added after everything.
    Tpageitem& secondMap() {
        Tpageitem& second = add(*f->root, piMap, 20, 240, 60, 40);
        Tmapdata& md = *second.mapData;
        // Centre and scale are the map's own and differ from the first map's, so a result shows
        // which map it was taken from.
        md.specifyCentre = true;
        md.specifyScale = true;
        md.centrex = 123456;
        md.centrey = 654321;
        md.scale = 5000;
        return second;
    }
};

TEST_F(TemplateTokensTest, ScanningTexts) {
    // A doubled "<" gives one literal "<" and a lone ">" passes through. A "<" that is not closed
    // drops what follows, so "end <road" keeps only "end ".
    const struct {
        std::string text;
        std::string result;
    } cases[] = {
        {"", ""},
        {"a << b", "a < b"},
        {"x > y", "x > y"},
        {"end <road", "end "},
        {"<abc<x", "<x"},
        {"1<scale>", "1" + units->scalestr(25000)},
        {"<projection>|", "OSGB|"},
    };
    Tview project;
    project.projection = "OSGB";
    f->projectView = &project;
    // The project view would give the maps its centre and scale: they keep their own here.
    for (const auto& c : cases)
        EXPECT_EQ(tv->scanTokens(c.text, text), c.result) << c.text;
    f->projectView = nullptr;
}

TEST_F(TemplateTokensTest, ScaleWithoutAMapOrWithAMapOfScaleZero) {
    map->mapData->scale = 0;
    // Braces mark a map that has no usable scale; square brackets, below, mark a page with no map
    // left.
    EXPECT_EQ(tv->scanTokens("<scale>", text), "{scale}");
    f->root->deleteItem(map);
    map = nullptr;
    EXPECT_EQ(tv->scanTokens("<scale>", text), "[scale]");
}

TEST_F(TemplateTokensTest, CentresComeFromTheTextsMapAndScaleFromTheMainMap) {
    Tpageitem& second = secondMap();
    Tview project;
    project.projection = "Irish Grid";
    f->projectView = &project;
    TmapBox drawer;
    // The box being drawn decides the map for the centre tokens, here the second one, while the
    // scale still comes from the main map.
    drawer.p = &second;
    EXPECT_EQ(tv->scanTokens("<centre x>", &drawer), answerFor("centre x", 123456, 654321, 5000));
    EXPECT_EQ(tv->scanTokens("<centre y>", &drawer), answerFor("centre y", 123456, 654321, 5000));
    EXPECT_EQ(tv->scanTokens("<scale>", &drawer), units->scalestr(25000));
    EXPECT_EQ(tv->scanTokens("<projection>", &drawer), "Irish Grid");
    EXPECT_EQ(tv->scanTokens("<centre x>", text), answerFor("centre x", 400000, 300000, 25000));
    EXPECT_EQ(tokenman->view, tv->tokenView.get()) << "left pointing at the token view";
    f->projectView = nullptr;
}

TEST_F(TemplateTokensTest, DetokenRunsTheTokenManagerAfterThePagesTokens) {
    tokenman->list.add("road=A1");
    plat::TNotifyEvent kept = tokenman->onNeedLocation;
    // The text mixes a token of the manager's list, a page token and an escaped "<", so both scans
    // have work to do on one string.
    text->textData->text = "<road> at <scale>, a << b";
    resolved.clear();
    tv->drawFurniture(true);
    bool found = false;
    for (const std::string& s : resolved)
        found = found || s == "A1 at " + units->scalestr(25000) + ", a < b";
    EXPECT_TRUE(found) << "a literal \"<\" survives the token manager's second scan";
    EXPECT_EQ(tokenman->onNeedLocation, kept) << "the location handler is put back";
}

TEST_F(TemplateTokensTest, PlaceNamesFollowTheWalk) {
    // map, A, second map, B in the page's order.
    Tpageitem& a = add(*f->root, piText, 150, 230, 40, 10);
    a.textData->text = "A=<gazetteer location>";
    (void)secondMap();
    Tpageitem& b = add(*f->root, piText, 150, 250, 40, 10);
    b.textData->text = "B=<gazetteer location>";
    TnavMan nav;
    plat::TStringList gaz;
    // Each place sits exactly on the centre and scale of one map, so the name found tells which
    // map was current when the text was resolved.
    gaz.add(TnavMan::viewLine("Ashby", 400000, 300000, 25000));
    gaz.add(TnavMan::viewLine("Bourne", 123456, 654321, 5000));
    nav.projectGaz = &gaz;
    TnavMan* keptNav = navman;
    navman = &nav;
    resolved.clear();
    tv->updateTextBoxes();
    navman = keptNav;
    std::vector<std::string> named;
    // Only the two texts of this test have "=" as their second character, which filters out the
    // fixture's other texts while keeping the drawing order.
    for (const std::string& s : resolved)
        if (s.size() > 2 && s[1] == '=')
            named.push_back(s);
    EXPECT_EQ(named, (std::vector<std::string>{"A=Ashby", "B=Bourne"}));
}

} // namespace
} // namespace qv::test::TtemplateViewTokens_test
