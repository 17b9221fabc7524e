#pragma once

#include "controls/ControlsFixture.h"
#include "controls/TcomboBox.h"
#include "controls/TrecentLink.h"
#include "coords/Tepsg2.h"
#include "platform/base/Messages.h"
#include "support/Programs.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Counts the events it is given.
struct Tcounter {
    int n = 0;
    void hit(plat::TObject*) { ++n; }
};

// The recent-files object as the projection panels see it: its EPSG list only.
class TrecentEpsg : public TrecentLink {
public:
    std::vector<std::string> codes;
    std::vector<int32_t> added;
    std::string getrecent(const std::string&) override { return "/"; }
    void setRecent(const std::string&, const std::string&) override {}
    [[nodiscard]] const std::string& MyDocuments() const override { return docs; }
    [[nodiscard]] std::vector<std::string> recentFonts() const override { return {}; }
    void addfont(const std::string&) override {}
    void add(const std::string&, const std::string&) override {}
    void addMultifile(const std::string&, const std::string&) override {}
    const std::vector<std::string>& getGroup(const std::string&) override { return none; }
    const std::vector<std::string>& recentEPSG(int32_t count) override {
        shown.assign(codes.begin(),
                     codes.begin() + std::min<std::ptrdiff_t>(count, std::ssize(codes)));
        return shown;
    }
    void addEPSG(int32_t code) override { added.push_back(code); }

private:
    std::string docs = "/";
    std::vector<std::string> none;
    std::vector<std::string> shown;
};

// The controls on the headless backend, the EPSG table the build makes, and a recent-files
// object reachable through the controls' hooks.
class CoordsPanelsFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        epsg = std::make_unique<Tepsg2>(qv::test::buildFile(QV_EPSG_DB));
        recentNow = &recent;
        r_recentLink::install({[]() -> TrecentLink* { return recentNow; },
                               []() -> TrecentLink* { return recentNow; }});
    }
    void TearDown() override {
        r_recentLink::install({});
        recentNow = nullptr;
        epsg.reset();
        ControlsFixture::TearDown();
    }
    // Chooses a row of a drop-down list as the user does: the face clicked, the list scrolled to
    // the row, the row clicked.
    void pick(TcomboBox* combo, int32_t row) {
        const TPoint face = combo->clientToScreen({10, combo->height() / 2});
        hb->click(face.x, face.y);
        app->processMessages();
        ASSERT_TRUE(combo->droppedDown());
        combo->setTopIndex(row);
        app->processMessages();
        const int32_t shown = row - combo->topIndex();
        const TPoint at = combo->clientToScreen(
            {20, combo->height() + 1 + shown * combo->itemHeight() + combo->itemHeight() / 2});
        hb->click(at.x, at.y);
        app->processMessages();
    }
    [[nodiscard]] static std::vector<int32_t> ids(const TcomboBox& combo) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < combo.count(); ++i)
            out.push_back(combo.getID(i));
        return out;
    }

    static inline TrecentLink* recentNow = nullptr;
    TrecentEpsg recent;
    std::unique_ptr<Tepsg2> epsg;
};

} // namespace qv::test
