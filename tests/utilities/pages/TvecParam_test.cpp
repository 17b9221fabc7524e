// The parameter panel of the vector operations on the headless backend with the engine: the
// controls of each group, the edits and buttons that drive the engine, and every save read back.

#include "controls/ControlsFixture.h"
#include "support/AsUser.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TquickMenu.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "storage/Tcolumns.h"
#include "topology/r_nodesLinks.h"
#include "utilities/pages/TvecParam.h"
#include "utilities/r_utilityVec.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

Txyvalues box(double x, double y, double w, double h) {
    return {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
}

class VecParamTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        ownTrig = !trig;
        if (ownTrig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
        installVecParam();
        engine = std::make_unique<TutilityVec>(form.get());
        panel = dynamic_cast<TvecParam*>(engine->paramPanel());
        ASSERT_NE(panel, nullptr);
        panel->setParent(form.get());
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++dones; };
        panel->onPickFile = [this](bool, const TpickTypes&, const std::string&) {
            return nextPick;
        };
        engine->onNeedRedraw = {this, &VecParamTest::redrawn};
    }
    void TearDown() override {
        engine.reset();
        r_utilityVec::installPanelFactory(nullptr);
        r_Geom::finalization();
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        ControlsFixture::TearDown();
    }
    void redrawn(plat::TObject*) { ++redraws; }

    [[nodiscard]] std::string file(const std::string& name) const {
        return home->path() + "/" + name;
    }
    std::string write(TgobArray& g, const std::string& name) {
        g.updateBounds();
        TwriteDra w;
        EXPECT_TRUE(w.write(g, file(name))) << w.err;
        return file(name);
    }
    static std::unique_ptr<TgobArray> readBack(const std::string& path) {
        auto g = std::make_unique<TgobArray>();
        TreadDra2 reader;
        EXPECT_TRUE(reader.Read(*g, path)) << path;
        g->updateBounds();
        return g;
    }
    static Tgob& put(TgobArray& g, int32_t type, const Txyvalues& ring,
                     const std::string& caption = "") {
        Tgob* gob = g.add(type, TpolyXyValues{ring});
        gob->fcaption = caption;
        gob->updateBounds();
        return *gob;
    }
    // Runs the engine's step 1 as the page does, on a drawing made from g.
    void open(int32_t top, int32_t op, TgobArray& g, const std::string& name = "src.dra") {
        ASSERT_TRUE(engine->step1(top, op, source, write(g, name)));
        app->processMessages();
    }
    // A save through the save button, as the button reports a chosen file.
    void saveAs(const std::string& path) {
        panel->saveBut->fname = path;
        panel->doClick(panel->saveBut);
    }
    void type(Tedit* edit, const std::string& text) {
        edit->settext(text);
        panel->doClick(edit);
    }
    [[nodiscard]] static std::vector<int32_t> ids(const TlistBox& l) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < l.count(); ++i)
            out.push_back(l.getID(i));
        return out;
    }
    [[nodiscard]] static bool exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // Two polygons with a column "name", a line and a point.
    static void mixed(TgobArray& g) {
        g.addColumn("name", "", 1U);
        put(g, obPolygon, box(0, 0, 100, 100), "A1").setcol(0, "north");
        put(g, obPolygon, box(100, 0, 100, 100), "A2").setcol(0, "south");
        put(g, obLine, {{0, 200}, {200, 200}}, "road");
        put(g, obPoint, {{50, 300}}, "well");
    }

    bool ownTrig = false;
    std::unique_ptr<TutilityVec> engine;
    std::unique_ptr<TgobArray> source;
    TvecParam* panel = nullptr;
    std::vector<std::string> messages;
    int dones = 0;
    int redraws = 0;
    std::string nextPick;
};

TEST_F(VecParamTest, EachGroupBuildsItsControlsWithTheirDefaults) {
    struct Row {
        const char* name;
        int32_t top, op;
        int32_t height; // design pixels, 0 where the panel takes its controls' height
        std::vector<int32_t> listIds;
        bool saveEnabled;
    };
    const Row rows[] = {
        {.name = "slivers", .top = 5, .op = 501, .height = 200, .listIds = {}, .saveEnabled = true},
        {.name = "hierarchy",
         .top = 5,
         .op = 502,
         .height = 350,
         .listIds = {-10, -4, 0},
         .saveEnabled = true},
        {.name = "merge",
         .top = 5,
         .op = 504,
         .height = 350,
         .listIds = {-10, -4, -2, 0},
         .saveEnabled = true},
        {.name = "outline", .top = 5, .op = 505, .height = 90, .listIds = {}, .saveEnabled = true},
        {.name = "clip box",
         .top = 6,
         .op = 601,
         .height = 190,
         .listIds = {},
         .saveEnabled = true},
        {.name = "clip file",
         .top = 6,
         .op = 602,
         .height = 116,
         .listIds = {},
         .saveEnabled = true},
        {.name = "intersect",
         .top = 7,
         .op = 7,
         .height = 296,
         .listIds = {},
         .saveEnabled = false},
        {.name = "inherit",
         .top = 8,
         .op = 801,
         .height = 220,
         .listIds = {},
         .saveEnabled = false},
        {.name = "buffer",
         .top = 9,
         .op = 902,
         .height = 0,
         .listIds = {-99, -10, -4, 0},
         .saveEnabled = false},
        {.name = "duplicates",
         .top = 12,
         .op = 12,
         .height = 0,
         .listIds = {-10, -4, 0},
         .saveEnabled = false},
        {.name = "merge files",
         .top = 13,
         .op = 13,
         .height = 296,
         .listIds = {-10, -4, 0},
         .saveEnabled = false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TgobArray g;
        mixed(g);
        open(r.top, r.op, g);
        EXPECT_EQ(panel->topid, r.top);
        EXPECT_EQ(panel->id, r.op);
        EXPECT_EQ(panel->step(), 1);
        ASSERT_NE(panel->openBut, nullptr);
        if (r.height > 0) {
            EXPECT_GE(panel->height(), os->gp(r.height));
        }
        TlistBox* list = panel->fieldBox ? panel->fieldBox : panel->fieldBox2;
        if (r.listIds.empty()) {
            EXPECT_TRUE(list == nullptr || r.top == 8);
        } else {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(ids(*list), r.listIds);
        }
        if (r.op == 502) {
            ASSERT_NE(panel->quickBut, nullptr);
            EXPECT_TRUE(panel->fieldBox->selected(0));
            EXPECT_TRUE(engine->colList.empty());
        } else {
            ASSERT_NE(panel->saveBut, nullptr);
            EXPECT_EQ(panel->saveBut->enabled(), r.saveEnabled);
        }
    }

    // Defaults that the engine's fields or the table give.
    TgobArray g;
    mixed(g);
    open(5, 501, g);
    EXPECT_EQ(panel->snapEdit->gettext(), "2");
    EXPECT_EQ(panel->minEdit->gettext(), "50");
    EXPECT_EQ(panel->maxEdit->gettext(), "500");
    EXPECT_EQ(panel->narrowEdit->gettext(), "7");
    open(6, 601, g);
    EXPECT_EQ(panel->xedit->gettext(), "0.00");
    EXPECT_EQ(panel->y2edit->gettext(), "300.00");
    open(7, 7, g);
    for (TcheckBox* b : {panel->allbox, panel->bothBox, panel->Abox, panel->Bbox, panel->notAbox,
                         panel->notBbox, panel->inheritAbox, panel->inheritBbox})
        EXPECT_FALSE(b->fenabled);
    EXPECT_TRUE(panel->allbox->checked());
    EXPECT_TRUE(panel->allbox->asRadio);
    EXPECT_FALSE(panel->inheritAbox->asRadio);
    open(9, 902, g);
    EXPECT_TRUE(panel->residualBox->checked());
    EXPECT_FALSE(panel->refreshBut->enabled()); // no width yet
    open(12, 12, g);
    EXPECT_FALSE(panel->firstBox->checked());
    EXPECT_TRUE(panel->lastBox->checked());
    open(13, 13, g);
    ASSERT_NE(panel->duplicateBox, nullptr);
    EXPECT_EQ(panel->duplicateBox->getselId(), 1);
    EXPECT_FALSE(panel->fieldBox2->enabled());
}

} // namespace
} // namespace qv::test
