#pragma once

#include "bitmap/TosDraw.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "navigation/TmacroHub.h"
#include "objects/TgobArray.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "shell/TVantorForm.h"
#include "shell/TcloseBox.h"
#include "shell/Tinstances.h"
#include "shell/TmapPage2.h"
#include "shell/Tsystem.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// The main window on the headless backend as the program makes it: the services object on the
// home's configuration folder, the start-up log in memory, the window made by FormCreate from a
// command line; the timers run by advancing the clock.
class MainWindowFixture : public UiFixture {
protected:
    void SetUp() override {
        registerBitmapServices();
        registerGeometryServices();
        UiFixture::SetUp();
        os->setconfig(plat::folders().config);
        startLog = std::make_unique<Tlog>(home->path() + "startlog/");
        r_File::initialization();
    }
    void TearDown() override {
        if (form) {
            closeWindow();
            form.reset();
        }
        r_File::finalization();
        Tsystem::finalization();
        startUpProject.clear();
        paramstring.clear();
        startLog.reset();
        r_Geom::finalization();
        UiFixture::TearDown();
        logging = true;
    }

    // settings.ini of the configuration folder, written before the window starts.
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(plat::folders().config);
        std::ofstream(plat::folders().config + "settings.ini") << text;
    }
    [[nodiscard]] static std::string settingsText() {
        return plat::readWholeFile(plat::folders().config + "settings.ini").value_or("");
    }
    TVantorForm& open(const std::string& commandLine = {}) {
        paramstring = commandLine;
        form = std::make_unique<TVantorForm>(*startLog, nullptr);
        app->setMainForm(form.get());
        form->FormCreate();
        app->processMessages();
        return *form;
    }
    // An empty project saved by our writer under the name; its file name. The settings file is
    // opened first where the program keeps it (it then stays open for the process).
    // The unsaved-changes flag stays as it was: making the project here is no change of the
    // user's.
    std::string savedProject(const std::string& name) {
        r_base::initSettings(plat::folders().config + "settings.ini");
        const std::string changed = r_base::settings().readString("settings", "changed", "no");
        const std::string file = home->path() + name;
        {
            Tproject p(nullptr, nullptr);
            EXPECT_TRUE(p.saveAs(file));
        }
        r_base::settings().writestring("settings", "changed", changed);
        return file;
    }
    void runFor(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 5) {
            hb->advance(5);
            app->processMessages();
        }
    }
    // The shown form of the class, none when there is none.
    template <class T> [[nodiscard]] static T* shownForm() {
        const plat::ui::TScreen& s = plat::ui::screen();
        for (int i = s.formCount() - 1; i >= 0; --i)
            if (auto* f = dynamic_cast<T*>(s.forms(i)); f && f->visible())
                return f;
        return nullptr;
    }
    // Closes the window; when it asks about unsaved changes the exit dialog gets the answer. Once
    // a window of the test has closed, the application is ending and a dialog could not run:
    // a later window of the same test then closes as one without unsaved changes.
    void closeWindow(int32_t answer = TcloseBox::kKeep) {
        if (form && form->mapPage) {
            if (app->terminated())
                r_base::settings().writestring("settings", "changed", "no");
            else if (r_base::settings().readString("settings", "changed", "no") == "yes")
                hb->script([answer] {
                    if (TcloseBox* box = shownForm<TcloseBox>())
                        box->setModalResult(answer);
                });
            form->close();
            app->processMessages();
        }
    }
    // The start-up log's lines without their time stamps.
    [[nodiscard]] std::vector<std::string> startLines() const {
        std::vector<std::string> lines;
        for (int i = 0; startLog->list && i < startLog->list->count(); ++i) {
            const std::string& l = (*startLog->list)[i];
            const auto blank = l.find(' ');
            lines.push_back(blank == std::string::npos ? l : l.substr(blank + 1));
        }
        return lines;
    }
    // The index of the first line starting with the text at or after `from`, -1 when none.
    [[nodiscard]] int indexOf(const std::string& text, int from = 0) const {
        const std::vector<std::string> lines = startLines();
        for (int i = from; i < static_cast<int>(lines.size()); ++i)
            if (lines[static_cast<std::size_t>(i)].rfind(text, 0) == 0)
                return i;
        return -1;
    }

    std::unique_ptr<Tlog> startLog;
    std::unique_ptr<TVantorForm> form;
};

} // namespace qv::test
