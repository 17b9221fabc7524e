#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/Ttabs.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TdataTablePage.h"
#include "project/TeditMaskPage.h"
#include "project/TfilesPage.h"
#include "project/TlabelPage2.h"
#include "project/Tlayer.h"
#include "project/TlayerEdit.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/ToptionsPage.h"
#include "project/TpredefinedPage.h"
#include "project/Tproject.h"
#include "project/TstyleChoice.h"
#include "project/TstylePage2.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "ukdata/TprojectionBase.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

int32_t designPx(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(v);
}

// A page plugged into a tab that records what the editor hands it.
struct Recorder {
    std::vector<Tlayer*> given;
    int32_t reentered = 0;
};

class TlayerEditTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        savedSys = r_microStyle::sysMs;
        r_microStyle::sysMs = ms.get();
        savedProjection = projection;
        proj = std::make_unique<Tproject>(nullptr, nullptr);
        savedProject = project;
        project = proj.get();
        proj->onNeedRedraw = {this, &TlayerEditTest::redrawn};
        form->setBounds(0, 0, 1000, 800);
        editor = new TlayerEdit(form.get());
        editor->setParent(form.get());
        editor->setBounds(60, 40, editor->width(), editor->height());
    }
    void TearDown() override {
        delete editor;
        layers.clear();
        project = savedProject;
        proj.reset();
        // The project made the global projection; the next test starts without it.
        if (projection != savedProjection) {
            delete projection;
            projection = savedProjection;
        }
        r_microStyle::sysMs = savedSys;
        EditorsFixture::TearDown();
    }
    void redrawn(plat::TObject*) { ++redraws; }

    // A layer of a file type made of `files` files (the files need not exist).
    Tlayer& layer(int32_t ftype, int32_t files, int32_t fileClass, int32_t predefined = 0) {
        auto l = std::make_unique<Tlayer>();
        l->styleChoice = std::make_unique<TstyleChoice>();
        l->ftype = ftype;
        l->fileClass = fileClass;
        l->predefined = predefined;
        l->name = "layer " + std::to_string(layers.size());
        for (int32_t i = 0; i < files; ++i)
            l->a.push_back(std::make_unique<TlayerFile>(home->path() + "none" + std::to_string(i)));
        layers.push_back(std::move(l));
        return *layers.back();
    }
    Tlivelayer& live() {
        auto l = std::make_unique<Tlivelayer>();
        if (!l->styleChoice)
            l->styleChoice = std::make_unique<TstyleChoice>();
        auto& r = *l;
        layers.push_back(std::move(l));
        return r;
    }
    [[nodiscard]] std::vector<int32_t> enabledTabs() const {
        std::vector<int32_t> out;
        for (const auto& t : editor->tabs->list)
            if (t->enabled && !t->grayed)
                out.push_back(t->id);
        return out;
    }
    void choose(int32_t id) { editor->tabs->setSel(editor->tab(id)); }
    // The editor shown on the layer's attribute page: its table, or none.
    TdataTable* attributesOf(Tlayer& layer) {
        editor->setlayer(&layer);
        editor->setVisible(true);
        choose(TlayerEdit::kAttributes);
        auto* page = dynamic_cast<TdataTablePage*>(editor->page(TlayerEdit::kAttributes));
        return page ? page->dataPage->table : nullptr;
    }
    static std::string changedFlag() {
        return r_base::settings().readString("settings", "changed", "");
    }

    TmicroStyle* savedSys = nullptr;
    Tproject* savedProject = nullptr;
    TprojectionBase* savedProjection = nullptr;
    std::unique_ptr<Tproject> proj;
    std::vector<std::unique_ptr<Tlayer>> layers;
    TlayerEdit* editor = nullptr;
    int redraws = 0;
};

using E = TlayerEdit;

// Which tabs each kind of layer may use, which tab a fresh editor opens on, and its height.
TEST_F(TlayerEditTest, TabsFollowTheKindOfLayer) {
    struct Case {
        const char* what;
        int32_t ftype, files, fileClass, predefined;
        bool isLive, valid;
        std::vector<int32_t> tabs; // in strip order
        int32_t chosen;
        std::string filesCaption;
    };
    const std::vector<Case> cases = {
        {"drawing",
         1,
         1,
         1,
         0,
         false,
         true,
         {E::kStyles, E::kLabels, E::kVisibility, E::kAttributes, E::kLink, E::kClick, E::kFiles},
         E::kStyles,
         "DRA Files"},
        {"drawing of two files",
         1,
         2,
         1,
         0,
         false,
         true,
         {E::kStyles, E::kLabels, E::kVisibility, E::kFiles},
         E::kStyles,
         "DRA Files"},
        {"shapefile",
         6,
         1,
         1,
         0,
         false,
         true,
         {E::kStyles, E::kLabels, E::kVisibility, E::kAttributes, E::kClick, E::kFiles},
         E::kStyles,
         "SHP Files"},
        {"GPX",
         146,
         1,
         1,
         0,
         false,
         true,
         {E::kStyles, E::kLabels, E::kVisibility, E::kAttributes, E::kClick, E::kFiles},
         E::kStyles,
         "GPX Files"},
        {"GeoPackage",
         211,
         1,
         1,
         0,
         false,
         true,
         {E::kStyles, E::kLabels, E::kVisibility, E::kAttributes, E::kClick, E::kFiles},
         E::kStyles,
         "GPKG Files"},
        {"raster",
         5,
         1,
         2,
         0,
         false,
         true,
         {E::kVisibility, E::kFiles},
         E::kVisibility,
         "JPG Files"},
        {"predefined 10",
         0,
         0,
         3,
         10,
         false,
         true,
         {E::kVisibility, E::kDatasetOptions},
         E::kVisibility,
         "Files"},
        {"predefined 12", 0, 0, 3, 12, false, true, {E::kVisibility}, E::kVisibility, "Files"},
        {"predefined 16",
         0,
         0,
         3,
         16,
         false,
         true,
         {E::kVisibility, E::kDatasetOptions},
         E::kVisibility,
         "Files"},
        {"live layer",
         1,
         0,
         1,
         0,
         true,
         true,
         {E::kStyles, E::kLabels, E::kSiteMask, E::kAttributes, E::kLink, E::kReport,
          E::kLiveOptions},
         E::kStyles,
         "Files"},
        {"invalid", 6, 1, 1, 0, false, false, {E::kFiles}, E::kFiles, "Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete editor;
        editor = new TlayerEdit(form.get());
        editor->setParent(form.get());
        Tlayer& l = c.isLive ? live() : layer(c.ftype, c.files, c.fileClass, c.predefined);
        l.valid = c.valid;
        editor->setlayer(&l);
        EXPECT_EQ(enabledTabs(), c.tabs);
        EXPECT_EQ(editor->tabs->selected()->id, c.chosen);
        EXPECT_EQ(editor->lastTab->id, c.chosen);
        EXPECT_EQ(editor->tabs->getname(editor->tabs->IndexOfID(E::kFiles)), c.filesCaption);
        EXPECT_EQ(editor->height(), c.chosen == E::kVisibility ? designPx(340) : designPx(350));
        EXPECT_EQ(editor->width(), editor->minwidth);
        EXPECT_EQ(editor->nameedit->visible(), !c.isLive);
        EXPECT_EQ(editor->showsLive(), c.isLive);
        // On the strip, greyed (an invalid layer offers nothing but its files).
        EXPECT_EQ(editor->tab(E::kFeatures)->enabled, c.valid);
        EXPECT_EQ(editor->tab(E::kFeatures)->grayed, c.valid);
    }
}

// A remembered tab stays chosen while the next layer allows it, else Styles or Visibility;
// Click options and Attributes size the editor their own way.
TEST_F(TlayerEditTest, TheChosenTabCarriesOverAndSizesTheEditor) {
    Tlayer& drawing = layer(1, 1, 1);
    Tlayer& shapes = layer(6, 1, 1);
    Tlayer& two = layer(1, 2, 1);
    Tlayer& raster = layer(5, 1, 2);
    editor->setlayer(&drawing);
    choose(E::kClick);
    EXPECT_EQ(editor->height(), designPx(400));
    editor->setlayer(&shapes);
    EXPECT_EQ(editor->tabs->selected()->id, E::kClick);
    EXPECT_EQ(editor->height(), designPx(400));
    editor->setlayer(&two);
    EXPECT_EQ(editor->tabs->selected()->id, E::kStyles);
    EXPECT_EQ(editor->height(), designPx(350));

    editor->setlayer(&drawing);
    choose(E::kAttributes);
    EXPECT_EQ(editor->width(), form->width() - editor->left() - 8);
    EXPECT_EQ(editor->height(), form->height() - editor->top() - 20);
    choose(E::kStyles);
    EXPECT_EQ(editor->width(), editor->minwidth);
    EXPECT_EQ(editor->height(), editor->minheight);
    editor->setlayer(&raster);
    EXPECT_EQ(editor->tabs->selected()->id, E::kVisibility);
    EXPECT_EQ(editor->height(), designPx(340));
}

// Plugs a maker in for a test and puts back the one it replaced.
class PlugForTest {
public:
    PlugForTest(int32_t tab, TlayerEditPageMaker maker)
        : tab_(tab), saved_(TlayerEdit::pluggedPage(tab)) {
        TlayerEdit::plugPage(tab, std::move(maker));
    }
    ~PlugForTest() { TlayerEdit::plugPage(tab_, std::move(saved_)); }
    PlugForTest(const PlugForTest&) = delete;
    PlugForTest& operator=(const PlugForTest&) = delete;

private:
    int32_t tab_;
    TlayerEditPageMaker saved_;
};

// A plugged page is made once, handed the layer and re-entered; setlayer on the shown layer does
// nothing, reenter refreshes; a tab without a page makes none.
TEST_F(TlayerEditTest, PagesArePluggedMadeOnceAndReentered) {
    auto rec = std::make_shared<Recorder>();
    const PlugForTest fakeFiles(E::kFiles, [rec](TlayerEdit& e) {
        auto* c = new TQVcontrol(&e);
        return TlayerEditPage{c, [rec](Tlayer* l) { rec->given.push_back(l); },
                              [rec] { ++rec->reentered; }};
    });
    const PlugForTest noLabels(E::kLabels, {});
    delete editor;
    editor = new TlayerEdit(form.get());
    editor->setParent(form.get());
    Tlayer& a = layer(1, 1, 1);
    Tlayer& b = layer(6, 1, 1);
    editor->setlayer(&a);
    EXPECT_EQ(editor->page(E::kFiles), nullptr) << "pages are made when their tab is chosen";
    choose(E::kFiles);
    plat::ui::TWinControl* files = editor->page(E::kFiles);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(rec->given, std::vector<Tlayer*>{&a});
    EXPECT_EQ(editor->tab(E::kFiles)->fpage, files);

    editor->setlayer(&a);
    EXPECT_EQ(rec->given.size(), 1U) << "the shown layer again changes nothing";
    EXPECT_EQ(rec->reentered, 0);
    editor->reenter();
    EXPECT_EQ(rec->reentered, 1);
    EXPECT_EQ(editor->page(E::kFiles), files);

    editor->setlayer(&b);
    EXPECT_EQ(rec->given, (std::vector<Tlayer*>{&a, &b}));
    EXPECT_EQ(editor->page(E::kFiles), files) << "pages live as long as the editor";

    // A tab with nothing plugged in makes no page.
    choose(E::kLabels);
    EXPECT_EQ(editor->page(E::kLabels), nullptr);
    EXPECT_EQ(editor->tab(E::kLabels)->fpage, nullptr);
    // The styles page is the real one, and a refresh reads the layer's choice again.
    choose(E::kStyles);
    auto* styles = dynamic_cast<TstylePage2*>(editor->page(E::kStyles));
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->flayer, &b);
}

// The editor lets go of a layer as it is freed: its pages go with it, a page still holding an
// earlier layer is freed with that layer, and a layer shown next is never taken for it.
TEST_F(TlayerEditTest, AFreedLayerIsDropped) {
    // The map page plugs the visibility page in.
    const PlugForTest visibility(E::kVisibility, [](TlayerEdit& e) {
        return TlayerEditPage{new TQVcontrol(&e), {}, {}};
    });
    auto owned = std::make_unique<Tlayer>();
    owned->styleChoice = std::make_unique<TstyleChoice>();
    owned->ftype = 1;
    owned->fileClass = 1;
    owned->a.push_back(std::make_unique<TlayerFile>(home->path() + "none"));
    Tlayer& raster = layer(5, 1, 2);
    editor->setlayer(owned.get());
    editor->setVisible(true);
    ASSERT_NE(editor->page(E::kStyles), nullptr);
    // The styles page keeps the drawing while a raster layer is shown.
    editor->setlayer(&raster);
    ASSERT_EQ(dynamic_cast<TstylePage2*>(editor->page(E::kStyles))->flayer, owned.get());
    owned.reset();
    EXPECT_EQ(editor->page(E::kStyles), nullptr);
    EXPECT_EQ(editor->flayer, &raster);
    EXPECT_NE(editor->page(E::kVisibility), nullptr);

    // The shown layer freed: the editor empties and hides.
    auto second = std::make_unique<Tlayer>();
    second->styleChoice = std::make_unique<TstyleChoice>();
    second->ftype = 6;
    second->fileClass = 1;
    editor->setlayer(second.get());
    second.reset();
    EXPECT_EQ(editor->flayer, nullptr);
    EXPECT_FALSE(editor->visible());
    for (int32_t id = 1; id <= E::kMaxTab; ++id)
        EXPECT_EQ(editor->page(id), nullptr) << id;
    // A new layer, wherever it lies, is shown afresh.
    Tlayer& next = layer(6, 1, 1);
    editor->setlayer(&next);
    EXPECT_EQ(editor->flayer, &next);
    choose(E::kStyles);
    auto* styles = dynamic_cast<TstylePage2*>(editor->page(E::kStyles));
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->flayer, &next);
}

// A page's change offers the refresh, marks the project changed, and on the live layer asks
// for one minor undo snapshot 10 seconds after the last change; closing redraws once only when
// a change waits.
TEST_F(TlayerEditTest, ChangesOfferARefreshAndASnapshot) {
    Tlivelayer& l = live();
    TgobArray objects;
    TbackUpLive bul(home->path() + "undo.db");
    bul.fg = &objects;
    bul.clear();
    // The live objects differ from the store's last state: a snapshot that changes nothing is
    // no undo step of its own.
    objects.addPoint(1, 2);
    proj->bul = &bul;
    editor->setlayer(&l);
    editor->setVisible(true);
    r_base::clearChanged();
    EXPECT_FALSE(editor->refreshBut->enabled());
    editor->doChanged(editor->page(E::kStyles));
    EXPECT_TRUE(editor->refreshBut->enabled());
    EXPECT_EQ(changedFlag(), "yes");
    wait(6000);
    editor->doChanged(editor->page(E::kStyles));
    wait(6000);
    EXPECT_EQ(bul.count(), 0) << "the snapshot waits 10 s after the last change";
    wait(5000);
    EXPECT_EQ(bul.count(), 1);
    EXPECT_EQ(redraws, 0);

    editor->doClick(editor);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(editor->visible());
    EXPECT_FALSE(editor->refreshBut->enabled());
    editor->setVisible(true);
    editor->doClick(editor);
    EXPECT_EQ(redraws, 1) << "nothing pending, nothing redrawn";

    // Another layer's change takes no snapshot.
    Tlayer& d = layer(1, 1, 1);
    editor->setlayer(&d);
    editor->doChanged(editor->page(E::kStyles));
    wait(11000);
    EXPECT_EQ(bul.count(), 1);
    proj->bul = nullptr;
}

// The styles page's style-choice event reaches the owner for the live layer only.
TEST_F(TlayerEditTest, OnlyTheLiveLayersStyleChoiceReachesThePalette) {
    int reselected = 0;
    editor->onLiveStyleChoice = [&reselected] { ++reselected; };
    Tlivelayer& l = live();
    Tlayer& d = layer(1, 1, 1);
    editor->setlayer(&l);
    auto* styles = dynamic_cast<TstylePage2*>(editor->page(E::kStyles));
    ASSERT_NE(styles, nullptr);
    ASSERT_TRUE(styles->onStyleChoice);
    styles->onStyleChoice(styles);
    EXPECT_EQ(reselected, 1);
    editor->setlayer(&d);
    EXPECT_FALSE(styles->onStyleChoice);
    editor->doStyleChoice(styles);
    EXPECT_EQ(reselected, 2) << "the handler itself passes it on";
}

// The dataset, files, labels, live-options and site-mask tabs open their pages; a change the live
// options page shows on the map at once redraws without waiting.
TEST_F(TlayerEditTest, TheOptionLabelFileAndMaskPagesArePluggedIn) {
    Tlayer& dataset = layer(0, 0, 3, 10);
    editor->setlayer(&dataset);
    choose(E::kDatasetOptions);
    EXPECT_NE(dynamic_cast<r_layers::TpredefinedPage*>(editor->page(E::kDatasetOptions)), nullptr);
    Tlayer& drawing = layer(1, 1, 1);
    editor->setlayer(&drawing);
    choose(E::kFiles);
    auto* files = dynamic_cast<TfilesPage*>(editor->page(E::kFiles));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->flayer, &drawing);
    Tlivelayer& l = live();
    editor->setlayer(&l);
    choose(E::kSiteMask);
    EXPECT_NE(dynamic_cast<TeditMaskPage*>(editor->page(E::kSiteMask)), nullptr);
    choose(E::kLabels);
    auto* labels = dynamic_cast<TlabelPage2*>(editor->page(E::kLabels));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->flayer, &l);
    choose(E::kLiveOptions);
    auto* options = dynamic_cast<ToptionsPage*>(editor->page(E::kLiveOptions));
    ASSERT_NE(options, nullptr);
    editor->doChanged(options);
    EXPECT_EQ(redraws, 0);
    EXPECT_TRUE(editor->refreshBut->enabled());
    editor->doChanged(options->stepBox);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(editor->refreshBut->enabled());
}

// Only a change of the grid (reported by the options page's spacing list) redraws at once; a
// change of any other page, the options page included, waits for the refresh button while the
// options page exists. A change of the options page itself sizes the overlap counter, and only
// while the live layer highlights overlaps.
TEST_F(TlayerEditTest, OnlyTheGridRedrawsAtOnceAndOverlapsSizeTheCounter) {
    int sized = 0;
    editor->onSizeOverlaps = [&sized] { ++sized; };
    Tlivelayer& l = live();
    editor->setlayer(&l);
    for (int32_t id : {E::kLiveOptions, E::kStyles, E::kLabels, E::kSiteMask})
        choose(id);
    auto* options = dynamic_cast<ToptionsPage*>(editor->page(E::kLiveOptions));
    ASSERT_NE(options, nullptr);
    struct Row {
        const char* name;
        plat::TObject* sender;
        bool overlaps;
        bool redrawn;
        bool sizes;
    };
    const Row rows[] = {
        {"styles page", editor->page(E::kStyles), true, false, false},
        {"labels page", editor->page(E::kLabels), true, false, false},
        {"site mask page", editor->page(E::kSiteMask), true, false, false},
        {"options page, overlaps shown", options, true, false, true},
        {"options page, overlaps not shown", options, false, false, false},
        {"spacing list", options->stepBox, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.sender, nullptr);
        l.showOverlaps = r.overlaps;
        redraws = 0;
        sized = 0;
        editor->refreshBut->setEnabled(false);
        editor->doChanged(r.sender);
        EXPECT_EQ(redraws, r.redrawn ? 1 : 0);
        EXPECT_EQ(editor->refreshBut->enabled(), !r.redrawn);
        EXPECT_EQ(sized, r.sizes ? 1 : 0);
    }
    // The page's own controls report through the same path: the overlap box's click sizes the
    // counter and waits for the refresh; the grid numbers box redraws at once.
    l.showOverlaps = false;
    redraws = 0;
    sized = 0;
    options->overlapBox->setchecked(true);
    options->doClick(options->overlapBox);
    EXPECT_TRUE(l.showOverlaps);
    EXPECT_EQ(sized, 1);
    EXPECT_EQ(redraws, 0);
    options->gridNumBox->setchecked(true);
    options->doClick(options->gridNumBox);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(sized, 1);
}

// A change of the site-mask page goes to the mask's extent only when a mask file is set, the
// project has no layers and the live layer is empty.
TEST_F(TlayerEditTest, ANewMaskOnAnEmptyProjectZoomsToIt) {
    std::vector<std::array<double, 4>> boxes;
    editor->onZoomTo = [&boxes](double x1, double y1, double x2, double y2) {
        boxes.push_back({x1, y1, x2, y2});
    };
    TgobArray mask;
    mask.add(obPolygon,
             TpolyXyValues{{{1000, 2000}, {1000, 2600}, {1800, 2600}, {1800, 2000}, {1000, 2000}}});
    mask.add(obPolygon,
             TpolyXyValues{{{3000, 2100}, {3000, 2200}, {3100, 2200}, {3100, 2100}, {3000, 2100}}});
    const std::string file = home->path() + "mask.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(mask, file));
    Tlivelayer& l = live();
    TgobArray liveObjects;
    l.a.push_back(std::make_unique<TlayerFile>(home->path() + "live.dra"));
    l.fg = &liveObjects;
    ASSERT_TRUE(l.empty());
    editor->setlayer(&l);
    choose(E::kSiteMask);
    auto* page = dynamic_cast<TeditMaskPage*>(editor->page(E::kSiteMask));
    ASSERT_NE(page, nullptr);
    auto chooseMask = [page](const std::string& name) {
        page->openBut->fname = name;
        page->doClick(page->openBut);
    };
    chooseMask(file);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::array<double, 4>{1000, 2000, 3100, 2600}));

    // A cleared mask, a layer in the project, objects in the live layer: nowhere to go.
    chooseMask("");
    EXPECT_EQ(boxes.size(), 1u);
    chooseMask(file);
    EXPECT_EQ(boxes.size(), 2u);
    ASSERT_NE(proj->layers, nullptr);
    const int32_t added = proj->layers->add();
    ASSERT_GE(added, 0);
    chooseMask(file);
    proj->layers->Delete(added);
    EXPECT_EQ(boxes.size(), 2u);
    chooseMask(file);
    EXPECT_EQ(boxes.size(), 3u);
    liveObjects.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}});
    chooseMask(file);
    EXPECT_EQ(boxes.size(), 3u);
    // Other pages' changes never zoom.
    liveObjects.clear();
    editor->doChanged(editor->page(E::kStyles));
    EXPECT_EQ(boxes.size(), 3u);
    l.fg = nullptr;
}

// The name edit renames the layer.
TEST_F(TlayerEditTest, TheNameEditRenamesTheLayer) {
    Tlayer& d = layer(1, 1, 1);
    editor->setlayer(&d);
    EXPECT_EQ(editor->nameedit->gettext(), d.name);
    editor->nameedit->setText("roads");
    editor->doClick(editor->nameedit);
    EXPECT_EQ(d.name, "roads");
}

// An edit in a layer's attribute table reaches its drawing file when the editor closes, and the
// next one when the project is saved, both while the program runs on.
TEST_F(TlayerEditTest, AttributeEditsReachTheFileOnClosingAndOnSaving) {
    TgobArray g;
    g.addColumn("name", "", 1);
    g.add(obPolygon, {{0, 0}, {0, 10}, {10, 10}, {0, 0}})->setRawValue(0, "first");
    const std::string file = home->path() + "fields.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    Tlayer& d = *proj->layers->getLayer(proj->layers->add(file));
    TdataTable* shown = attributesOf(d);
    ASSERT_NE(shown, nullptr);
    TdataTable& table = *shown;
    const auto& codes = table.columnCodes();
    const auto column =
        static_cast<int32_t>(std::find(codes.begin(), codes.end(), 0) - codes.begin());
    auto onDisk = [&file] {
        TgobArray back;
        EXPECT_TRUE(r_Dra::ReadDra(back, file));
        return back.count() == 1 ? back.getItem(0)->rawValue(0) : std::string("?");
    };

    ASSERT_TRUE(table.setCell(0, column, "second"));
    EXPECT_EQ(onDisk(), "first");
    editor->doClick(editor);
    EXPECT_FALSE(editor->visible());
    EXPECT_EQ(onDisk(), "second");

    ASSERT_TRUE(table.setCell(0, column, "third"));
    ASSERT_TRUE(proj->saveAs(home->path() + "p.geo"));
    EXPECT_EQ(onDisk(), "third");
    EXPECT_FALSE(d.getItem(0)->changed);
}

// An edit of a linked cell reaches the linked dBase file when the editor closes; the other
// rows and the layer's own file stay as they were.
TEST_F(TlayerEditTest, LinkedCellEditsReachTheLinkedTableOnClosing) {
    TgobArray g;
    g.add(obPolygon, {{0, 0}, {0, 10}, {10, 10}, {0, 0}})->fid = "K2";
    const std::string file = home->path() + "keyed.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, file));
    const std::string dbf = home->path() + "owners.dbf";
    {
        TdbfMake make;
        make.add("KEY", "C", 10, 0);
        make.add("OWNER", "C", 20, 0);
        ASSERT_TRUE(make.save(dbf));
        Tdbf t;
        t.setfname(dbf);
        for (const auto& [key, owner] : {std::pair{"K1", "Ann"}, std::pair{"K2", "Bob"}}) {
            const int32_t row = t.addrow();
            t.setStringValue(0, row, key);
            t.setStringValue(1, row, owner);
        }
    }
    Tlayer& d = *proj->layers->getLayer(proj->layers->add(file));
    d.dataLink = std::make_unique<TdataLinkLite>();
    d.dataLink->loadFromStr("file=" + dbf + ",ext field=KEY,field=col_id");
    ASSERT_TRUE(d.dataLink->hasTable());
    TdataTable* shown = attributesOf(d);
    ASSERT_NE(shown, nullptr);
    TdataTable& table = *shown;
    const auto titles = table.columnTitles();
    const auto owner =
        static_cast<int32_t>(std::find(titles.begin(), titles.end(), "OWNER") - titles.begin());
    ASSERT_LT(owner, static_cast<int32_t>(titles.size()));
    auto onDisk = [&dbf] {
        Tdbf t;
        t.setfname(dbf);
        std::string out;
        for (int32_t r = 0; r < t.records(); ++r)
            out += (r ? "," : "") + t.getString(1, r);
        return out;
    };

    ASSERT_TRUE(table.setCell(0, owner, "Robert"));
    EXPECT_EQ(onDisk(), "Ann,Bob");
    editor->doClick(editor);
    EXPECT_FALSE(editor->visible());
    EXPECT_EQ(onDisk(), "Ann,Robert");
    EXPECT_FALSE(d.dataLink->data->fchanged);
}

} // namespace
} // namespace qv::test
