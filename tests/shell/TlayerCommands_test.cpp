// The commands of a layer row's menu in the main window on the headless screen, on the real
// project, macro hub and navigation manager: remove, show and hide, order, the moves to the live
// layer, extracts, the layer settings export, snapping and the style file's editor.
#include "MainWindowFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/Ttabs.h"
#include "drawman/TdrawMan.h"
#include "editors/TmicroPage.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/Tview.h"
#include "navigation/TnavMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TlabelPage2.h"
#include "project/Tlayer.h"
#include "project/TlayerEdit.h"
#include "project/TlayerFile.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/TvisPage.h"
#include "project/r_layers.h"
#include "raster/r_BitBase.h"
#include "shell/TmapPage2.h"
#include "shell/TsidePanel.h"
#include "styles/TmicroLibrary.h"
#include "support/Programs.h"
#include "view/TbackUpLive.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::test::TlayerCommands_test {
namespace {

class LayerCommands : public MainWindowFixture {
protected:
    TlayerPanel& panel() {
        if (!fpanel) {
            if (!form)
                open();
            TsidePanel& side = *form->mapPage->sidepanel;
            side.open(4);
            fpanel = dynamic_cast<TlayerPanel*>(side.layerPanel);
            EXPECT_NE(fpanel, nullptr);
            fpanel->onPickSave = [this](const std::vector<int32_t>& types,
                                        const std::string& group) {
                asked.push_back({types, group});
                return picked;
            };
            form->mapPage->showDone = false;
        }
        return *fpanel;
    }
    Tlayers& layers() { return *project->layers; }
    TgobArray& live() { return *project->live->fg; }
    Tview& view() { return *form->mapPage->view; }
    // A drawing of points at x = 1000 i, y = 100.
    std::string drawing(const std::string& name, int32_t points) {
        TgobArray g;
        for (int32_t i = 0; i < points; ++i)
            g.add(1, Txyvalues{{1000.0 * i, 100}})->updateBounds();
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    Tlayer* addLayer(const std::string& file, const std::string& name) {
        TlayerPanel& p = panel();
        const int32_t i = layers().add(file);
        EXPECT_GE(i, 0) << file << ": " << r_layers::lasterror;
        Tlayer* l = layers().getLayer(i);
        l->name = name;
        p.update();
        return l;
    }
    TlayerItem* rowOf(const Tlayer* layer) {
        for (TlayerItem* r : panel().a)
            if (r->flayer == layer)
                return r;
        return nullptr;
    }
    static TmenuItem3* findEntry(TmenuItem3& m, int32_t id) {
        for (int32_t i = 0; i < m.getcount(); ++i) {
            TmenuItem3* e = m.getMi(i);
            if (e->id == id)
                return e;
            if (TmenuItem3* sub = findEntry(*e, id))
                return sub;
        }
        return nullptr;
    }
    // The entry as the row's menu offers it, or none.
    TmenuItem3* entryOf(TlayerItem& row, int32_t id) {
        row.buildMenu();
        return findEntry(*row.root, id);
    }
    // Chooses the entry of the row's menu as its quick menu reports it; false when not offered.
    bool choose(TlayerItem& row, int32_t id) {
        TmenuItem3* e = entryOf(row, id);
        if (!e)
            return false;
        // The press that opens the menu lets the undo store take the layer as it was opened.
        TbackUpLive::takeEveryPending();
        panel().doMenu(e);
        app->processMessages();
        return true;
    }
    bool choose(const Tlayer* layer, int32_t id) {
        TlayerItem* row = rowOf(layer);
        EXPECT_NE(row, nullptr);
        return row && choose(*row, id);
    }
    // The layer names from the bottom.
    std::string order() {
        std::string out;
        for (int32_t i = 0; i < layers().getcount(); ++i)
            out += (i ? " " : "") + layers().getLayer(i)->name;
        return out;
    }
    int32_t undoCount() { return form->mapPage->drawman->bul->count(); }
    // The view centred on (2500, 100) and 2400 m wide: the points 2000 and 3000 lie inside.
    void viewOnTwoPoints() {
        view().centrex = 2500;
        view().centrey = 100;
        view().setmp(2400.0 / view().width());
    }

    struct Asked {
        std::vector<int32_t> types;
        std::string group;
        bool operator==(const Asked&) const = default;
    };
    TlayerPanel* fpanel = nullptr;
    std::vector<Asked> asked;
    std::string picked;
};

TEST_F(LayerCommands, RemoveHideAndOrderActOnTheRowsLayer) {
    Tlayer* a = addLayer(drawing("a.dra", 2), "A");
    Tlayer* b = addLayer(drawing("b.dra", 2), "B");
    Tlayer* c = addLayer(drawing("c.dra", 2), "C");
    ASSERT_EQ(order(), "A B C");
    r_base::clearChanged();

    ASSERT_TRUE(choose(b, 2));
    EXPECT_TRUE(b->fhidden);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
    ASSERT_TRUE(choose(b, 2));
    EXPECT_FALSE(b->fhidden);

    // The ends offer no move past them.
    EXPECT_EQ(entryOf(*rowOf(c), 4), nullptr);
    EXPECT_EQ(entryOf(*rowOf(a), 5), nullptr);
    ASSERT_TRUE(choose(a, 4));
    EXPECT_EQ(order(), "B A C");
    ASSERT_TRUE(choose(c, 5));
    EXPECT_EQ(order(), "B C A");
    // The rows follow the list, top layer first.
    ASSERT_EQ(panel().a.size(), 3u);
    EXPECT_EQ(panel().a[2]->flayer, a);

    // A row whose layer moved after its menu opened still acts on its own layer.
    TlayerItem* rowC = rowOf(c);
    TmenuItem3* remove = entryOf(*rowC, 1);
    ASSERT_NE(remove, nullptr);
    layers().exchange(0, 1);
    ASSERT_EQ(order(), "C B A");
    panel().doMenu(remove);
    app->processMessages();
    EXPECT_EQ(order(), "B A");
    EXPECT_EQ(panel().a.size(), 2u);
    EXPECT_EQ(form->mapPage->sidepanel->find(4)->fsubcaption, "2 layers");

    // A row whose layer left the list meanwhile runs nothing: no exchange past the end, no other
    // layer lost.
    TlayerItem* rowB = rowOf(b);
    TmenuItem3* up = entryOf(*rowB, 4);
    ASSERT_NE(up, nullptr);
    layers().Delete(layers().indexOf(b));
    ASSERT_EQ(order(), "A");
    panel().doMenu(up);
    EXPECT_EQ(order(), "A");
    panel().update();
    // A choice still on its way when the rows are rebuilt reaches nothing.
    TmenuItem3* late = entryOf(*rowOf(a), 1);
    ASSERT_NE(late, nullptr);
    (void)os->delay(50, {&panel(), &TlayerPanel::doMenu}, late);
    panel().update();
    runFor(100);
    EXPECT_EQ(order(), "A");
}

// The layer editor open on a layer whose row the panel makes anew (a move up or down rebuilds
// every row) keeps to its layer: its pages show the same layer, and the change of a page marks
// the layer's new row, never the freed one.
TEST_F(LayerCommands, TheLayerEditorFollowsItsLayerWhenTheRowsAreMadeAnew) {
    Tlayer* a = addLayer(drawing("a.dra", 2), "A");
    Tlayer* b = addLayer(drawing("b.dra", 2), "B");
    TmapPage2& page = *form->mapPage;
    page.doEditLayerRow(rowOf(a));
    ASSERT_NE(page.layerEdit, nullptr);
    TlayerEdit& e = *page.layerEdit;
    ASSERT_EQ(e.flayer, a);
    EXPECT_EQ(e.layerItem, rowOf(a));

    ASSERT_TRUE(choose(a, 4));
    ASSERT_EQ(order(), "B A");
    EXPECT_EQ(e.flayer, a);
    EXPECT_EQ(e.layerItem, rowOf(a)) << "the editor holds the layer's new row";

    e.tabs->setSel(e.tab(TlayerEdit::kLabels));
    auto* labels = dynamic_cast<TlabelPage2*>(e.page(TlayerEdit::kLabels));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->flayer, a);
    ASSERT_GT(labels->listBox->items().count(), 0);
    const std::size_t chosenBefore = a->styleChoice->labelOptions.size();
    labels->listBox->setItemIndex(0);
    labels->doClick(labels->listBox);
    EXPECT_EQ(a->styleChoice->labelOptions.size(), chosenBefore + 1);
    EXPECT_TRUE(e.refreshBut->enabled());

    // Moved back by the layer list alone, the rows rebuilt with the editor hidden: the editor
    // lets go of the freed row.
    e.setVisible(false);
    layers().exchange(0, 1);
    panel().update();
    EXPECT_EQ(e.layerItem, nullptr);
    labels->listBox->setItemIndex(0);
    labels->doClick(labels->listBox);
    EXPECT_EQ(a->styleChoice->labelOptions.size(), chosenBefore + 2);
    EXPECT_EQ(rowOf(b)->flayer, b);
}

TEST_F(LayerCommands, CopyReplaceAndAppendGoThroughTheHub) {
    const std::string first = drawing("first.dra", 3);
    Tlayer* l = addLayer(first, "first");
    l->styleChoice->option = 3;
    TlayerItem* row = rowOf(l);
    ASSERT_NE(row, nullptr);
    // An empty live layer is offered a copy, no replace or append.
    ASSERT_NE(entryOf(*row, 6), nullptr);
    EXPECT_EQ(entryOf(*row, 6)->caption, "copy this layer to the live layer");
    EXPECT_EQ(entryOf(*row, 7), nullptr);
    ASSERT_TRUE(choose(*row, 6));
    EXPECT_EQ(live().getcount(), 3);
    EXPECT_EQ(layers().getcount(), 0);
    EXPECT_EQ(project->live->styleChoice->option, 3);
    EXPECT_EQ(recent->lastLiveLayer, first);
    EXPECT_TRUE(panel().a.empty());
    ASSERT_NE(form->mapPage->sidepanel->fselected, nullptr);
    EXPECT_EQ(form->mapPage->sidepanel->fselected, form->mapPage->sidepanel->find(3));

    // With live objects: append adds to them, replace takes their place.
    Tlayer* more = addLayer(drawing("more.dra", 2), "more");
    EXPECT_EQ(entryOf(*rowOf(more), 6)->caption, "replace the live layer with this layer");
    const int32_t snapshots = undoCount();
    ASSERT_TRUE(choose(more, 7));
    EXPECT_EQ(live().getcount(), 5);
    EXPECT_EQ(layers().getcount(), 0);
    // The map page's handler after the macro rebuilt the rows.
    EXPECT_TRUE(panel().a.empty());
    EXPECT_GT(undoCount(), snapshots);
    Tlayer* other = addLayer(drawing("other.dra", 4), "other");
    ASSERT_TRUE(choose(other, 6));
    EXPECT_EQ(live().getcount(), 4);
    EXPECT_EQ(layers().getcount(), 0);
}

// The layer editor's visibility page copies its layer into the live layer through the hub.
TEST_F(LayerCommands, TheVisibilityPageCopiesItsLayerToTheLiveLayer) {
    Tlayer* l = addLayer(drawing("copied.dra", 3), "copied");
    TlayerEdit& editor = form->mapPage->makeLayerEdit();
    editor.setlayer(l);
    editor.tabs->setSel(editor.tab(TlayerEdit::kVisibility));
    auto* page = dynamic_cast<TvisPage*>(editor.page(TlayerEdit::kVisibility));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->layers, project->layers.get());
    // The copy frees the page with its layer: it runs after the click.
    page->doClick(page->copyBut);
    EXPECT_EQ(live().getcount(), 0);
    runFor(20);
    EXPECT_EQ(live().getcount(), 3);
    EXPECT_EQ(layers().getcount(), 0);
}

TEST_F(LayerCommands, ExtractsTheViewToADrawingOrToTheLiveLayer) {
    Tlayer* l = addLayer(drawing("ten.dra", 10), "ten");
    viewOnTwoPoints();
    picked = home->path() + "extract.dra";
    ASSERT_TRUE(choose(l, 8));
    ASSERT_EQ(asked, (std::vector<Asked>{{{1}, "dra"}}));
    TgobArray read;
    ASSERT_TRUE(r_Dra::ReadDra(read, picked));
    ASSERT_EQ(read.getcount(), 2);
    for (int32_t i = 0; i < read.getcount(); ++i) {
        read.getItem(i)->updateBounds();
        const double x = read.getItem(i)->x1;
        EXPECT_TRUE(x == 2000 || x == 3000) << x;
    }
    // A cancelled picker writes nothing.
    std::filesystem::remove(picked);
    const std::string chosen = picked;
    picked.clear();
    ASSERT_TRUE(choose(l, 8));
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(layers().getcount(), 1);

    // To the live layer: the objects inside the view, one undo step, the layer gone.
    const int32_t snapshots = undoCount();
    ASSERT_TRUE(choose(l, 81));
    EXPECT_EQ(live().getcount(), 2);
    EXPECT_EQ(layers().getcount(), 0);
    EXPECT_EQ(undoCount(), snapshots + 1);
    EXPECT_EQ(form->mapPage->sidepanel->fselected, form->mapPage->sidepanel->find(3));
    ASSERT_TRUE(form->mapPage->drawman->bul->undo());
    EXPECT_EQ(live().getcount(), 0);
}

TEST_F(LayerCommands, ExtractsARasterLayerAsAnImageWithItsWorldFile) {
    // A TIFF layer without files (so with no pixel size of its own): its extract is the view's
    // area at the view's pixels, placed by its world file.
    TlayerPanel& p = panel();
    Tlayer* l = layers().getLayer(layers().add());
    l->name = "photo";
    l->ftype = 4;
    l->fileClass = 2;
    p.update();
    view().centrex = 1300;
    view().centrey = 1200;
    view().setmp(5);
    view().rotation = 0;
    TlayerItem* row = rowOf(l);
    ASSERT_NE(row, nullptr);
    // A raster layer's extract has no sub-entries.
    TmenuItem3* extract = entryOf(*row, 8);
    ASSERT_NE(extract, nullptr);
    EXPECT_EQ(extract->getcount(), 0);
    picked = home->path() + "part.tif";
    ASSERT_TRUE(choose(*row, 8));
    ASSERT_EQ(asked, (std::vector<Asked>{{{3, 4, 5}, "raster"}}));
    const std::string log = home->path() + "identify.log";
    ASSERT_EQ(runProgram({"identify", "-format", "%m %w %h", picked}, log), 0) << slurp(log);
    EXPECT_EQ(slurp(log),
              "TIFF " + std::to_string(view().width()) + " " + std::to_string(view().height()));
    // The world file places the image where the view was.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getCalibration(picked, x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(mp, 5);
    EXPECT_NEAR((x1 + x2) / 2, 1300, 5);
    EXPECT_NEAR((y1 + y2) / 2, 1200, 5);
    // A name that cannot be written is reported, not flashed as done.
    picked = home->path() + "no/such/folder/part.jpg";
    reports.clear();
    ASSERT_TRUE(choose(*rowOf(l), 8));
    EXPECT_FALSE(std::filesystem::exists(picked));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "The extract could not be written to \"" + picked + "\"");
}

TEST_F(LayerCommands, ExportsSettingsZoomsAndTogglesSnapping) {
    const std::string file = drawing("roads.dra", 3);
    Tlayer* l = addLayer(file, "roads");
    picked = home->path() + "roads.QVlayer";
    ASSERT_TRUE(choose(l, 13));
    ASSERT_EQ(asked, (std::vector<Asked>{{{152}, "qvlayer"}}));
    Tlayer back;
    ASSERT_TRUE(back.loadfromfile(picked));
    EXPECT_EQ(back.name, "roads");
    ASSERT_EQ(back.getcount(), 1);
    EXPECT_EQ(back.getItem(0)->fname, file);
    // A settings file that cannot be written is reported; nothing is left behind.
    picked = home->path() + "no/such/folder/roads.QVlayer";
    reports.clear();
    ASSERT_TRUE(choose(l, 13));
    EXPECT_FALSE(std::filesystem::exists(picked));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "The layer settings could not be written to \"" + picked + "\"");

    ASSERT_TRUE(choose(l, 9));
    EXPECT_EQ(navman->lastCommand, 300);

    // The view over the layer: its objects can be snapped to.
    view().centrex = 1000;
    view().centrey = 100;
    view().setmp(5);
    TlayerItem* row = rowOf(l);
    ASSERT_TRUE(l->snapAble);
    ASSERT_EQ(entryOf(*row, 15)->caption, "layer can be snapped to");
    TmenuItem3* snap = entryOf(*row, 15);
    panel().doMenu(snap);
    EXPECT_FALSE(l->snapAble);
    EXPECT_EQ(snap->caption, "layer can not be snapped to");
    EXPECT_EQ(layers().snapLayers->getcount(), 0);
    ASSERT_TRUE(choose(l, 15));
    EXPECT_TRUE(l->snapAble);
    EXPECT_EQ(layers().snapLayers->getcount(), 1);
}

TEST_F(LayerCommands, StyleFileEditorSavesOnceWhenHiddenAndGoesHalfASecondLater) {
    const std::string styles = home->path() + "walks.styles";
    {
        TmicroLibrary set;
        TmicroLibraryItem& e = *set.getItem(set.add(1));
        e.name = "footpath";
        ASSERT_TRUE(set.savetofile(styles));
    }
    Tlayer* l = addLayer(drawing("walks.dra", 2), "walks");
    l->styleChoice->setFile(styles);
    ASSERT_NE(l->styleChoice->externalStyles, nullptr);
    TlayerItem* row = rowOf(l);
    TmenuItem3* edit = entryOf(*row, 14);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->caption, "edit style file|walks.styles");
    navman->screenx = 100;
    navman->screeny = 100000;
    panel().doMenu(edit);
    TstyleSetEdit* e = panel().sse;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(panel().styleLayer, l);
    EXPECT_TRUE(e->visible());
    EXPECT_EQ(e->fcaption, "walks.styles");
    // The editor lists the set's one point style on its point tab.
    e->se->listpage->tabs->setSel(e->se->listpage->tabs->getIDtab(1));
    EXPECT_EQ(e->listBox->count(), 1);
    ASSERT_NE(e->refreshBut, nullptr);
    // A menu point below the page keeps the editor 4 pixels above its bottom edge.
    EXPECT_EQ(e->top() + e->height(), form->mapPage->clientHeight() - 4);

    std::filesystem::remove(styles);
    // A click on the close cross.
    const TRect box = e->closeBox();
    const TPoint cross =
        e->clientToScreen({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    hb->click(cross.x, cross.y);
    app->processMessages();
    EXPECT_FALSE(e->visible());
    ASSERT_TRUE(std::filesystem::exists(styles));
    TmicroLibrary back(styles);
    EXPECT_TRUE(back.loadError.empty());
    EXPECT_NE(back.find("footpath", 1), -1);
    std::filesystem::remove(styles);
    runFor(400);
    EXPECT_EQ(panel().sse, e);
    runFor(200);
    EXPECT_EQ(panel().sse, nullptr);
    EXPECT_EQ(panel().styleLayer, nullptr);
    // Saved once: freeing it wrote nothing more.
    EXPECT_FALSE(std::filesystem::exists(styles));
}

} // namespace
} // namespace qv::test::TlayerCommands_test
