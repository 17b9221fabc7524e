#pragma once

#include "controls/ControlsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "navigation/TgazDlg.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "platform/ui/Screen.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "storage/Tcolumns.h"
#include "ukdata/TprojectionBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A converter over a plain linear grid: 100 km to a degree of longitude from 2 degrees west and
// to a degree of latitude from 49 north. It refuses points west of 20 degrees west.
struct LinearConverter : TlatLongConverter {
    void setProj(int32_t) override {}
    void setEpsg(int32_t) override {}
    bool getLL(double& lon, double& lat, double x, double y) override {
        lon = x / 100000 - 2;
        lat = y / 100000 + 49;
        return lon > -20;
    }
    bool getXY(double lon, double lat, double& x, double& y) override {
        x = (lon + 2) * 100000;
        y = (lat - 49) * 100000;
        return lon > -20;
    }
};

// The headless screen with a view at (250000, 500000) and 1:10000, the project's coordinate base
// on the British National Grid over the linear converter, and helpers to drive the go-to dialog
// and the pick lists from a script.
class NavFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        app->setMainForm(form.get());
        os->decimalseparator = ".";
        os->thousandseparator = ",";
        delete projection;
        projection = new TprojectionBase();
        projection->fLL = std::make_unique<LinearConverter>();
        projection->setSystem(0, 27700);
        view.centrex = 250000;
        view.centrey = 500000;
        view.setscale(10000);
    }
    void TearDown() override {
        delete projection;
        projection = nullptr;
        app->setMainForm(nullptr);
        ControlsFixture::TearDown();
    }

    // The shown form of the class, none when there is none.
    template <class T> [[nodiscard]] static T* shown() {
        const plat::ui::TScreen& s = plat::ui::screen();
        for (int i = s.formCount() - 1; i >= 0; --i)
            if (auto* f = dynamic_cast<T*>(s.forms(i)); f && f->visible())
                return f;
        return nullptr;
    }
    // Runs `step` on the go-to dialog once it is shown and its deferred fill has run.
    void onDialog(std::function<void(TgazDlg&)> step) {
        hb->script(
            [step] {
                TgazDlg* d = shown<TgazDlg>();
                ASSERT_NE(d, nullptr) << "no go-to dialog is shown";
                step(*d);
            },
            40);
    }
    void click(const plat::ui::TControl& c) {
        const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
        hb->click(p.x, p.y);
    }
    void clickRow(const TlistBox& lb, int32_t row) {
        const TRect r = lb.itemRect(row);
        const TPoint p = lb.clientToScreen({r.left + r.width() / 2, r.top + r.height() / 2});
        hb->click(p.x, p.y);
    }
    // The row of a list whose text is `text`, -1 for none.
    static int32_t rowOf(const TlistBox& lb, const std::string& text) {
        for (int32_t i = 0; i < lb.count(); ++i)
            if (lb.items()[i] == text)
                return i;
        return -1;
    }
    // Chooses the fields of a search by their texts.
    static void chooseFields(TgazDlg& d, const std::vector<std::string>& texts) {
        d.listBox->clearSelection();
        for (const std::string& t : texts) {
            const int32_t i = rowOf(*d.listBox, t);
            ASSERT_GE(i, 0) << t;
            d.listBox->setSelected(i, true);
        }
        d.doFieldClick(d.listBox);
    }
    // A point object with a caption and attribute values, at (x, y).
    static Tgob* point(TgobArray& g, const std::string& caption, double x, double y,
                       const std::vector<std::string>& values = {}) {
        Tgob* ob = g.add(1, Txyvalues{{x, y}});
        ob->fcaption = caption;
        for (std::size_t i = 0; i < values.size(); ++i)
            ob->setRawValue(static_cast<int32_t>(i), values[i]);
        ob->updateBounds();
        return ob;
    }
    // A searchable drawing layer over a collection of the test's own.
    Tlayer& addLayer(Tlayers& layers, const std::string& name, TgobArray& g) {
        auto layer = std::make_unique<Tlayer>();
        layer->name = name;
        layer->ftype = 1;
        layer->a.push_back(TlayerFile::createAsLive(home->path() + "/" + name + ".dra", g));
        layer->layers = &layers;
        layers.a.push_back(std::move(layer));
        return *layers.a.back();
    }

    Tview view;
};

} // namespace qv::test
