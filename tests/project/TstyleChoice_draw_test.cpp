#include "bitmap/Tbm24.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "project/TstyleChoice.h"
#include "render/TvecDraw.h"
#include "styles/StylesFixture.h"
#include "styles/TgroupLabels.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// The renderer with the style object's drawing replaced by a record of the first style code
// value each object (by caption) was drawn with; -1 for the object's own style.
class RecordingVecDraw : public TvecDraw {
public:
    std::map<std::string, int32_t> drawnWith;

protected:
    bool styleDraw(Tview&, Tgob& gob, const Tpoints* pairs, int32_t) override {
        drawnWith[gob.caption()] = pairs && !pairs->empty() ? pairs->front().y : -1;
        return true;
    }
};

// Passes the caption callback on to the style choice and keeps what it answered.
struct CaptionRecorder {
    TstyleChoice* choice = nullptr;
    int32_t vetoAsks = 0;
    std::map<std::string, Lines> lines;
    std::map<std::string, bool> labelCodes;
    void hook(plat::TObject* sender) {
        choice->doWantCaptions(sender);
        auto* r = dynamic_cast<TvecDraw*>(sender);
        if (!r->pendingGob) {
            ++vetoAsks;
            return;
        }
        Lines got;
        for (int32_t k = 0; k < r->pendingCaptions.count(); ++k)
            got.push_back(r->pendingCaptions.strings(k));
        lines[r->pendingGob->caption()] = got;
        labelCodes[r->pendingGob->caption()] = r->pendingStyles == &choice->labelCodes;
    }
};

class StyleChoiceDrawTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        bm.setsize(200, 200);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, 200, 200};
        view.setppmm(4);
        view.setscale(1000);
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        view.fbm = bm.getBitmap();
        ms = std::make_unique<TmicroStyle>();
        vd.ms = ms.get();
        vd.wantLabels = true;

        auto set = std::make_unique<TmicroLibrary>();
        entry(*set, 6, 3, "Wood", 333);
        entry(*set, 6, 8, "Heath", 888);
        entry(*set, 2, 3, "Track", 233);
        g.addColumn("code", "", 1);
        polygon("wood", "3", -10);
        polygon("heath", "8", 0);
        polygon("odd", "x", 10);
        Tgob* track = g.add(2, Txyvalues{{-15, -15}, {15, -12}});
        track->fcaption = "track";
        track->setdata("code", "3");
        track->updateBounds();

        choice.externalStyles = std::move(set);
        choice.columns = &g.columns();
        choice.option = 2;
        choice.field = "code";
        choice.fieldid = 0;
        vd.onWantStyle = {&choice, &TstyleChoice::doWantStyle};
        recorder.choice = &choice;
        vd.onWantCaption = {&recorder, &CaptionRecorder::hook};
    }
    void TearDown() override {
        ms.reset();
        canvas.reset();
        StylesFixture::TearDown();
    }
    static void entry(TmicroLibrary& set, int32_t type, int32_t number, const std::string& name,
                      int32_t mark) {
        TmicroLibraryItem* e = set.getItem(set.add(type));
        e->UserStyleNum = number;
        e->name = name;
        e->codes = {TPoint{1, mark}};
    }
    void polygon(const std::string& name, const std::string& code, double x) {
        Tgob* gob = g.add(
            6, TpolyXyValues{{{x - 3, -3}, {x + 3, -3}, {x + 3, 3}, {x - 3, 3}, {x - 3, -3}}});
        gob->fcaption = name;
        gob->setdata("code", code);
        gob->updateBounds();
    }
    void draw() {
        choice.doWantStyle(nullptr);
        vd.Draw(view, g);
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
    RecordingVecDraw vd;
    TgobArray g;
    TstyleChoice choice;
    CaptionRecorder recorder;
};

TEST_F(StyleChoiceDrawTest, TheRendererDrawsEachObjectWithTheStyleItsFieldNames) {
    draw();
    // By type and number: the line with number 3 gets the line entry, not the polygon one; a
    // value that is no number looks up number 0, which the set lacks: the object's own style.
    const std::map<std::string, int32_t> expected{
        {"wood", 333}, {"heath", 888}, {"odd", -1}, {"track", 233}};
    EXPECT_EQ(vd.drawnWith, expected);

    // The same field read as a name.
    for (auto [name, value] : {std::pair{"wood", "Wood"}, {"heath", "heath"}}) {
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->caption() == name)
                g.getItem(i)->setdata("code", value);
    }
    choice.option = 3;
    vd.drawnWith.clear();
    draw();
    EXPECT_EQ(vd.drawnWith["wood"], 333);
    EXPECT_EQ(vd.drawnWith["heath"], -1); // names match exactly
}

TEST_F(StyleChoiceDrawTest, CaptionsFollowTheLabelOptionsAndTheScaleRange) {
    // No label option: the drawing's labels are vetoed before any object is asked.
    draw();
    EXPECT_EQ(recorder.vetoAsks, 1);
    EXPECT_TRUE(recorder.lines.empty());

    choice.labelOptions = {{"default caption", 1}, {"style number", 8}};
    for (int32_t i = 0; i < g.getcount(); ++i)
        g.getItem(i)->fcaption += "|two";
    choice.labelOffsetX = 1.5;
    draw();
    ASSERT_EQ(recorder.lines.size(), 4u);
    EXPECT_EQ(recorder.lines["wood|two"], (Lines{"wood", "two", "0"}));
    EXPECT_DOUBLE_EQ(vd.pendingOffsetX, 1.5);
    EXPECT_FALSE(recorder.labelCodes["wood|two"]);

    // Background 4 hands the defined label codes to the renderer.
    choice.labelBackground = 4;
    choice.labelCodes = {TPoint{1210, 300}};
    recorder.lines.clear();
    draw();
    EXPECT_TRUE(recorder.labelCodes["wood|two"]);

    // The scale 1000 is the drop-out boundary: no object is asked any more.
    choice.labelDropOut = 1000;
    recorder.lines.clear();
    draw();
    EXPECT_TRUE(recorder.lines.empty());
    choice.labelDropOut = 1000.5;
    draw();
    EXPECT_EQ(recorder.lines.size(), 4u);
}

// Labels and the style field may name columns of the layer's linked table: the renderer gets
// the linked row's values, and a table that is away keeps the entries for saving.
TEST_F(StyleChoiceDrawTest, LabelsAndStyleFieldsTakeTheLinkedTable) {
    std::ofstream(path("table.csv")) << "name,num,pop\nwood,8,120\nheath,3,45\ntrack,3,7\n";
    TdataLinkLite link;
    link.setfname(path("table.csv"));
    link.setInternal("col_caption");
    link.setExternal("name");
    ASSERT_TRUE(link.hasTable());
    choice.dataLink = &link;
    TQVini ini(path("layer.ini"));
    ini.writestring("layer", "style option", "number by data:external:num");
    ini.writestring("layer", "label option", "multiple:default caption|external data:pop");
    // Reading names no outside style file: the fixture's set is put back afterwards.
    std::unique_ptr<TmicroLibrary> set = std::move(choice.externalStyles);
    choice.loadFromIni("layer", ini, &g.columns());
    choice.externalStyles = std::move(set);
    draw();
    // The linked numbers swap wood and heath; "odd" has no row: no number, its own style.
    const std::map<std::string, int32_t> expected{
        {"wood", 888}, {"heath", 333}, {"odd", -1}, {"track", 233}};
    EXPECT_EQ(vd.drawnWith, expected);
    EXPECT_EQ(recorder.lines["wood"], (Lines{"wood", "120"}));
    EXPECT_EQ(recorder.lines["heath"], (Lines{"heath", "45"}));
    EXPECT_EQ(recorder.lines["odd"], (Lines{"odd"}));

    // Written back as read, also while the table is away.
    choice.SaveToIni("out", ini);
    EXPECT_EQ(ini.readString("out", "label option", ""),
              "multiple:default caption|external data:pop");
    EXPECT_EQ(ini.readString("out", "style option", ""), "number by data:external:num");
    link.setfname(path("gone.csv"));
    recorder.lines.clear();
    draw();
    EXPECT_EQ(recorder.lines["wood"], (Lines{"wood"}));
    choice.SaveToIni("away", ini);
    EXPECT_EQ(ini.readString("away", "label option", ""),
              "multiple:default caption|external data:pop");
}

TEST_F(StyleChoiceDrawTest, PolygonsSharingALabelGetOneCircleLabel) {
    choice.objects = &g;
    choice.labelOptions = {{"data: code", 100}};
    choice.labelBackground = 2;
    choice.labelCircleDia = 12;
    g.getItem(1)->setdata("code", "3"); // the heath now shares the wood's label
    draw();
    ASSERT_NE(choice.grouplabels, nullptr);
    EXPECT_EQ(choice.grouplabels->captions, (Lines{"3", "x"}));
    EXPECT_EQ(choice.grouplabels->labels[0]->a.size(), 2u);
    EXPECT_EQ(choice.grouplabels->labelType, 2);
    EXPECT_DOUBLE_EQ(choice.grouplabels->fontMM, 3);
    // The renderer drew the group labels instead of asking each object for its captions.
    EXPECT_EQ(vd.groupLabels, choice.grouplabels.get());
    EXPECT_TRUE(recorder.lines.empty());

    // Without a shared label the renderer labels each object itself.
    g.getItem(1)->setdata("code", "8");
    draw();
    EXPECT_EQ(vd.groupLabels, nullptr);
    EXPECT_EQ(recorder.lines.size(), 4u);

    // Style names come from the choice itself; a value that is no style number names nothing.
    choice.labelOptions = {{"style name", 9}};
    draw();
    ASSERT_NE(choice.grouplabels, nullptr);
    EXPECT_EQ(choice.grouplabels->captions, (Lines{"Wood", "Heath"}));

    // Another background frees them.
    choice.labelBackground = 1;
    draw();
    EXPECT_EQ(choice.grouplabels, nullptr);
    EXPECT_EQ(vd.groupLabels, nullptr);
}

TEST_F(StyleChoiceDrawTest, ApplyStylesGivesObjectsTheirChosenCodes) {
    choice.prepare(*choice.externalStyles);
    choice.applyStyles(g);
    EXPECT_EQ(g.getItem(0)->microstyle, (Tpoints{TPoint{1, 333}}));
    EXPECT_EQ(g.getItem(1)->microstyle, (Tpoints{TPoint{1, 888}}));
    EXPECT_TRUE(g.getItem(2)->microstyle.empty()); // no entry: its own style kept
    EXPECT_EQ(g.getItem(3)->microstyle, (Tpoints{TPoint{1, 233}}));

    // Option 4 is the objects' own numbers already: nothing is written.
    g.getItem(0)->microstyle.clear();
    choice.option = 4;
    choice.prepare(*choice.externalStyles);
    choice.applyStyles(g);
    EXPECT_TRUE(g.getItem(0)->microstyle.empty());
}

} // namespace
} // namespace qv::test
