#pragma once

// The page design side panel (sp) beside the design view of DesignViewFixture's page, on a form of
// its own, with the file picker, messages, the "DONE" flash and the status field recorded.

#include "DesignViewFixture.h"

#include "controls/Tsidemenu.h"
#include "page/TPrint.h"
#include "page/panels/TpanelPage.h"
#include "page/panels/TtemplatePanel.h"
#include "project/Trecent.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class TemplatePanelFixture : public DesignViewFixture {
protected:
    void SetUp() override {
        DesignViewFixture::SetUp();
        r_File::initialization();
        TPrint& p = r_print::ensurePrint();
        p.fpaperwidth = 210;
        p.fpaperheight = 297;
        p.flandscape = false;
        panelForm = shownForm(300, 600);
        panelForm->setBounds(760, 0, 300, 600);
        makePanel(false);
    }
    void TearDown() override {
        panelForm.reset();
        r_File::finalization();
        DesignViewFixture::TearDown();
    }
    void makePanel(bool asTemplate) {
        delete sp;
        sp = new TtemplatePanel(panelForm.get(), asTemplate);
        sp->setParent(panelForm.get());
        // A width other than the made one, so that the panel lays itself out.
        sp->setBounds(0, 0, 290, 580);
        sp->onPickFile = [this](bool save, int32_t type, const std::string& group, int32_t,
                                int32_t) {
            picks.push_back((save ? "save " : "open ") + std::to_string(type) + " " + group);
            return nextPick;
        };
        sp->onMessage = [this](const std::string& t) { messages.push_back(t); };
        sp->onDone = [this] { ++dones; };
        sp->onRStatus = [this](const std::string& t) { rstatus = t; };
        sp->setTp(host);
        app->processMessages();
        page = sp->panelPage;
    }
    // A side menu command as the menu reports it.
    void choose(int32_t top, int32_t id, const std::string& hint = {}) {
        sp->sidemenu->ftopid = top;
        sp->sidemenu->fid = id;
        sp->sidemenu->fvalue = hint;
        sp->doClick(sp->sidemenu);
        app->processMessages();
    }
    void select(Tpageitem* box) {
        f->setsel(box);
        app->processMessages();
    }
    void wait(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }
    // The side menu item of an id.
    Tsidemenuitem& item(int32_t id) { return *sp->sidemenu->find(id); }

    std::unique_ptr<plat::ui::TForm> panelForm;
    TtemplatePanel* sp = nullptr;
    TpanelPage* page = nullptr;
    std::string nextPick;
    std::vector<std::string> picks;
    std::vector<std::string> messages;
    int dones = 0;
    std::string rstatus = "unset";
};

} // namespace qv::test
