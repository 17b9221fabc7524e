#include "shell/TVantorForm.h"

#include "bitmap/r_ColourBase.h"
#include "controls/TPickLatLong.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TquickMenu.h"
#include "controls/TsideBar.h"
#include "drawman/TdrawMan.h"
#include "drawman/TtoolPick.h"
#include "editors/resources/TresourcePage.h"
#include "foundation/AssociationDatabases.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "navigation/Tfkey.h"
#include "navigation/TgazDlg.h"
#include "navigation/Tmacro.h"
#include "navigation/TmacroHub.h"
#include "navigation/TmacroPanel.h"
#include "navigation/TnavMan.h"
#include "navigation/TselPage2.h"
#include "navigation/TshortGroup.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "page/Tfurniture.h"
#include "page/TtokenMan.h"
#include "page/panels/TpagePage.h"
#include "page/panels/TtemplatePanel.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Thread.h"
#include "platform/ui/WinApi.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/r_project.h"
#include "shell/Tautomation.h"
#include "shell/TcloseBox.h"
#include "shell/Tinstances.h"
#include "shell/TmapPage2.h"
#include "shell/TscalePanel.h"
#include "shell/TsidePanel.h"
#include "shell/TstartList.h"
#include "shell/Tsystem.h"
#include "shell/TutilityPage.h"
#include "shell/r_calibration.h"
#include "shell/r_testLayout.h"
#include "styles/TmicroStyle.h"
#include "ukdata/TprojectionBase.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

namespace qv {

namespace {

using plat::gfx::RGB;

// The tabs in their order: id, caption (word group "general"), the colour of the selected tab,
// whether the tab is a lower one, and the extra pixels after it.
struct TmainTab {
    int32_t id;
    const char* caption;
    TColor selcolour;
    bool isShort;
    int32_t spacer;
};
constexpr TmainTab kMainTabs[] = {
    {1, "Map", RGB(128, 0, 0), false, 0},        {2, "Page", RGB(50, 100, 150), false, 1},
    {5, "Resources", RGB(120, 30, 70), true, 0}, {6, "Utilities", RGB(0, 85, 0), true, 0},
    {8, "Help", RGB(0, 85, 0), true, 0},
};

bool endsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

std::string nowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
    return buf;
}

// A page of a tab that cannot work without something it lacks (the Page tab without a project):
// the tab's pale colour and a line naming what it needs.
class TneedsProjectPage final : public TQVcontrol {
public:
    QV_CLASS_NAMES(TneedsProjectPage, "VantorMain")
    TneedsProjectPage(plat::ui::TWinControl* owner, std::string what)
        : TQVcontrol(owner), missing(std::move(what)) {
        setParent(owner);
        withBackground = true;
    }
    std::string missing;

protected:
    void paint() override {
        TQVcontrol::paint();
        canvas().font().setColor(RGB(90, 90, 90));
        canvas().textOut(os ? os->gp(300) : 300, os ? os->gp(40) : 40, missing);
    }
};

} // namespace

TVantorForm::TVantorForm(Tlog& startLog, shell::Tinstances* aregistry)
    : TtabForm(nullptr), log2(startLog), registry(aregistry) {}

TVantorForm::~TVantorForm() {
    // The file types are registered whole before the window goes: begun here when the first map
    // never came, and their databases' rebuilding waited for.
    MakeAssociations();
    if (associationsRebuild_)
        (void)associationsRebuild_->waitFor();
    associationsRebuild_.reset();
    // The channel's reader hands messages to this window: it stops first.
    channel.reset();
    if (os && os->onMousePress == TNotifyEvent(this, &TVantorForm::FormMouseActivate))
        os->onMousePress.clear();
}

void TVantorForm::step(const std::string& text) {
    log2.log(text);
    log(text);
}

void TVantorForm::FormCreate() {
    r_log::init();
    log2.log("TvantorForm start " + plat::folders().programFile);
    logging = false;
    if (!os)
        os = new Tos();
    log2.log("os created " + nowText());
    os->epsgDir = os->fconfig + "epsg/prj/";
    r_base::initSettings(os->fconfig + "settings.ini");
    log2.log("initsettings");
    TQVini& ini = r_base::settings();
    // The monitor of the last run; one that is no longer attached gives the first.
    const std::string monitorName = ini.readString("settings", "monitor", "");
    if (os->monitors) {
        const int32_t index = os->monitors->findFromFullName(monitorName);
        os->monitors->setIndex(index < 0 ? 0 : index);
    }
    (void)ini.readString("preferences", "logging", "yes");
    logging = true;
    // The calibration as the system page stored it; a damaged value counts as none.
    os->setcorrect(100 / r_calibration::accuracy(ini, monitorName));
    os->userFontMagnification = r_calibration::magnification(ini, monitorName) / 100;
    os->setfontname("Open Sans");
    startStatus = ini.readString("settings", "changed", "no");

    // A start script runs its lines inside the creation; its name never becomes a project.
    if (!paramstring.empty() && endsWith(paramstring, ".script")) {
        if (os->FileExists(paramstring)) {
            std::ifstream in(paramstring);
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                startScript.push_back(line);
            }
        }
        paramstring.clear();
    }

    log2.log("about to start");
    os->commonDataDir = plat::folders().commonData;
    os->MakeDirectory(os->commonDataDir);
    // The program-wide resources: the system style set, the function keys, and the start-up
    // project from the command line.
    sys = new Tsystem();

    start();
    // The default box of the monitor only when no placement was remembered: placing the form
    // there after start would throw the remembered one away.
    if (!hasLastBox)
        setMonitor(os->monitors ? os->monitors->currentIndex() : 0);
    log2.log("started");
    setTitle("QUORVANE 5");
    setCaption(appTitle);
    hide();

    maxid = 0;
    log2.log("setInstanceId");
    setInstanceID();
    log2.log("special");
    log2.log("system create");

    minXdivide = 290;
    setx(ini.readInteger("preferences", "side panel width", 290));
    // "Start maximised" when the user chose it; without a choice the window comes back as it was
    // closed, and maximised on the very first start.
    const std::string startMaximized = ini.readString("preferences", "maximized", "");
    if (startMaximized == "yes" || (startMaximized.empty() && (!hasLastBox || lastMaximized)))
        setMaximized(true);

    log2.log("recent create");
    recent = &r_File::obtainRecent();
    recent->defaultdir = plat::folders().myMaps;
    os->MakeDirectory(recent->defaultdir);
    log2.log("project create");
    project = new Tproject(nullptr, sys->ms.get());
    log2.log("project created");
    if (tokenman)
        tokenman->projectTokens = &project->tokens;
    // Loading the start project clears the live layer, which counts as a change: a close before
    // the deferred start step would then ask about changes nobody made. What the last run left
    // stands from here on.
    ini.writestring("settings", "changed", startStatus);
    // A layer's click choice may open another project.
    project->layers->onOpenProject2 = {this, &TVantorForm::doOpenProject2};
    for (int32_t i = 0; i < project->layers->getcount(); ++i)
        if (Tlayer* layer = project->layers->getLayer(i); layer && layer->clickChoice)
            layer->clickChoice->onOpenProject = project->layers->onOpenProject2;

    macroHub = std::make_unique<TmacroHub>();
    setOnmenu({this, &TVantorForm::doMenu});
    onNeedpage = {this, &TVantorForm::doNeedpage};
    onSelect = {this, &TVantorForm::doSelect};
    onClose = {this, &TVantorForm::FormClose};
    keyPreview = true;
    os->onMousePress = {this, &TVantorForm::FormMouseActivate};
    onKeyDown = {this, &TVantorForm::FormKeyDown};
    onKeyUp = {this, &TVantorForm::FormKeyUp};

    log2.log("tabs start");
    for (const TmainTab& t : kMainTabs) {
        TformTab* tab = add(os->wd("general", t.caption), t.id);
        tab->selcolour = t.selcolour;
        tab->colour = r_ColourBase::colouri(r_ColourBase::FadeColour(
            r_ColourBase::bgr(t.selcolour), r_ColourBase::bgr(0xFFFFFF), 90));
        if (t.isShort)
            tab->setshort(true);
        tab->spacer = os->gp(t.spacer);
    }
    onButton = {this, &TVantorForm::doButton};
    doNeedpage(getTab(0));
    redrawtabs();
    log2.log("tabs end");

    macroHub->onPostMacro = {mapPage, &TmapPage2::doPostMacro};
    macroHub->view = mapPage->view;
    macroHub->onClose = {this, &TVantorForm::doHubClose};
    macro = std::make_unique<Tmacro>();
    if (!startScript.empty()) {
        doMacros(startScript);
        startScript.clear();
    }

    setRStatus("");
    log2.log("about to show");
    show();
    log2.log("shown");
    if (mapPage) {
        project->onDrawn = {mapPage, &TmapPage2::doDrawFinished};
        mapPage->onFirstMap = {this, &TVantorForm::doFirstMap};
        os->delay(10, {this, &TVantorForm::doFirstView});
    }
    os->delay(200, {this, &TVantorForm::doNeedpage});
    onSizeChanged = {this, &TVantorForm::doSizeChanged};
}

void TVantorForm::doFirstView(TObject* sender) {
    if (!mapPage)
        return;
    mapPage->doNavigate(sender);
    // A live layer recovered from a run that did not end normally is unsaved work, also after
    // the deferred start step puts back what the last run left.
    if (mapPage->recoveredLive) {
        startStatus = "yes";
        r_base::setChanged();
    }
}

void TVantorForm::doFirstMap(TObject*) {
    // Deferred: the map's picture is presented first.
    if (os)
        os->delay(0, {this, &TVantorForm::doAssociations});
}

void TVantorForm::doAssociations(TObject*) {
    MakeAssociations();
}

void TVantorForm::setInstanceID() {
    // The number is the largest of the running windows plus one; it is taken, and this window's
    // channel bound, under the registry's lock. Without a registry the window is the only one.
    shell::Tinstances::Tslot slot;
    if (registry) {
        std::string error;
        slot = registry->take(&error);
        if (!slot.channel)
            log2.log("no automation channel: " + error);
    }
    if (slot.number <= 0)
        slot.number = 1;
    maxid = slot.number - 1;
    shell::setInstanceFolders(slot.number, slot.alone);
    // The resources are the program folder's: its "resources" folder when it has one.
    os->setBaseDir(os->fbasedir);
    channel = std::move(slot.channel);
    if (channel)
        channel->start([this](shell::TmessageKind kind, const std::string& text) {
            doMessage(static_cast<int>(kind), text);
        });
}

void TVantorForm::doMessage(int kind, const std::string& text) {
    if (kind == static_cast<int>(shell::TmessageKind::Restore)) {
        if (windowState() == plat::ui::TWindowState::wsMinimized)
            setWindowState(plat::ui::TWindowState::wsNormal);
        show();
        bringToFront();
        return;
    }
    // Another program's message may change the live layer: undo must find it as it was opened.
    TbackUpLive::takeEveryPending();
    if (macro)
        shell::runCopyData(*macro, text, *this);
    // A test that drives the program reads afterwards, through the layout, what is still to come.
    writeTestLayout(this);
}

void TVantorForm::wndProc(plat::ui::TMessage& message) {
    if (message.msg == plat::ui::WM_DISPLAYCHANGE) {
        wm_displayChange();
        return;
    }
    TtabForm::wndProc(message);
}

void TVantorForm::wm_displayChange() {
    try {
        log("display change a");
        log("display change " + std::to_string(os && os->monitors ? os->monitors->count() : 0));
        if (os && os->monitors)
            os->monitors->refresh();
        log("display change c");
        ResetMonitor();
        log("display change d");
        log("display change e");
    } catch (const std::exception&) {
        // The screens are asked again at the next change.
    }
}

namespace {

// Rebuilds the desktop's databases of this user's file types away from the main thread (the
// desktop's tools take a few hundred milliseconds on a busy machine).
class TassociationRebuild final : public plat::ui::TThread {
public:
    std::string failures;

protected:
    void execute() override { failures = rebuildAssociationDatabases(); }
};

} // namespace

void TVantorForm::MakeAssociations() {
    if (associationsBegun_ || !os)
        return;
    associationsBegun_ = true;
    log2.log("makeAssociations");
    bool changed = false;
    changed |= os->AssociateIcon(11, os->resourcedir + "orange.ico", "Quorvane 3D terrain file");
    changed |= os->AssociateIcon(1, os->resourcedir + "black.ico", "Quorvane drawing file");
    changed |= os->AssociateIcon(199, os->resourcedir + "blue.ico", "Quorvane page template");
    changed |= os->AssociateIcon(17, os->resourcedir + "red.ico", "Quorvane project");
    changed |= os->AssociateOpenCommand({17, 1}, plat::folders().programFile);
    if (!changed && !associationDatabasesStale()) {
        doAssociationsRebuilt(nullptr);
        return;
    }
    auto rebuild = std::make_unique<TassociationRebuild>();
    rebuild->onTerminate = {this, &TVantorForm::doAssociationsRebuilt};
    associationsRebuild_ = std::move(rebuild);
    associationsRebuild_->start();
}

void TVantorForm::doAssociationsRebuilt(TObject* sender) {
    if (auto* rebuild = dynamic_cast<TassociationRebuild*>(sender);
        rebuild && !rebuild->failures.empty())
        log(rebuild->failures);
    associationsMade_ = true;
    log2.log("associations made");
}

void TVantorForm::doWaitingClose(TObject*) {
    close();
}

void TVantorForm::doNeedpage(TObject* sender) {
    log(std::string("TvantorForm.doNeedPage ") + (sender ? sender->ClassName() : "NIL"));
    ++makingPage_;
    struct Made {
        TVantorForm& form;
        ~Made() {
            if (--form.makingPage_ == 0 && form.closeWaiting_) {
                form.closeWaiting_ = false;
                if (os)
                    os->delay(0, {&form, &TVantorForm::doWaitingClose});
            }
        }
    } made{*this};
    auto* tab = dynamic_cast<TformTab*>(sender);
    if (!tab) {
        // The deferred start step.
        try {
            std::string startProject = startUpProject;
            TQVini& ini = r_base::settings();
            if (startProject.empty())
                startProject = ini.readString("preferences", "start project", "none");
            if (startProject == "none") {
                // The project panel offers a new or a recent project once the side panel exists.
                setRStatus("");
            } else if (mapPage) {
                if (mapPage->sidepanel)
                    mapPage->sidepanel->doProjectChanged(nullptr);
                mapPage->viewpanel->refresh();
                mapPage->viewpanel->forcerefresh = false;
            }
            ini.writestring("settings", "changed", startStatus);
            onChangedChanged = {this, &TVantorForm::doCaption};
            doCaption(this);
        } catch (const std::exception& e) {
            log(std::string("deferred start ended: ") + e.what());
        }
        return;
    }
    log("TvantorForm.doNeedPage a " + std::to_string(tab->id));
    TQVcontrol* page = nullptr;
    switch (tab->id) {
    case 1: {
        mapPage = new TmapPage2(this, project->projectStyles());
        // Made while the window is being made: the first view follows once it shows.
        mapPage->awaitingFirstView = !visible();
        mapPage->macroHub = macroHub.get();
        mapPage->onOpenProject = [this](const std::string& file) { (void)openProjectFile(file); };
        mapPage->onLeaveProject = [this] { return leaveProject(); };
        mapPage->sidepanel->onCaption = [this](const std::string& text) { setStatus(text); };
        mapPage->sidepanel->onTabStatus = [this](int32_t index, const std::string& text) {
            if (index >= 0 && index < tabCount())
                getTab(index)->currentStatusStr = text;
        };
        page = mapPage;
        if (project->live)
            project->live->view = mapPage->view;
        project->onNeedRedraw = mapPage->drawman->toolMan->navOps->onNeedRedraw;
        project->onNeedRedrawlive = mapPage->drawman->toolMan->navOps->onNeedRedrawLiveLayer;
        mapPage->onLayout = {this, &TVantorForm::writeTestLayout};
        mapPage->onDrawFinished = {this, &TVantorForm::writeTestLayout};
        mapPage->toolPick->onLayout = {this, &TVantorForm::writeTestLayout};
        if (const char* layout = std::getenv("QUORVANE_TEST_LAYOUT"); layout && *layout)
            r_testLayout::startTicker(
                this,
                [this] {
                    std::ostringstream probe;
                    if (mapPage) {
                        r_testLayout::writePanels(probe, *mapPage);
                        r_testLayout::writeEditor(probe, *mapPage);
                    }
                    r_testLayout::writeTabs(probe, *this);
                    r_testLayout::writeResources(probe, dynamic_cast<TresourcePage*>(resourcePage));
                    r_testLayout::writePicker(probe);
                    r_testLayout::writeMessages(probe);
                    r_testLayout::writeImageSize(probe);
                    r_testLayout::writeDataDialogs(probe);
                    r_testLayout::writeUtilities(probe,
                                                 dynamic_cast<const TutilityPage*>(utilityPage));
                    r_testLayout::writePage(probe, dynamic_cast<const TpagePage*>(pagepage));
                    r_testLayout::writeHelp(probe, dynamic_cast<const ThelpPage2*>(helpPage2));
                    return probe.str();
                },
                [this] { writeTestLayout(this); });
        tab->currentStatusStr = os->wd("general", "New project");
        break;
    }
    case 2:
        if (project && project->furniture) {
            auto* pages = new TpagePage(this, sys ? sys->ms.get() : nullptr, *project);
            pages->templatePanel->onRStatus = [this](const std::string& text) { setRStatus(text); };
            pages->onGoTolegend = {this, &TVantorForm::doGoToLegend};
            pagepage = page = pages;
        } else {
            pagepage = page =
                new TneedsProjectPage(this, "The page designer needs an open project.");
        }
        break;
    case 5: {
        auto* resources = new TresourcePage(this, sys ? sys->ms.get() : nullptr);
        resources->setOnCaption({this, &TVantorForm::doCaption});
        resourcePage = page = resources;
        break;
    }
    case 6: {
        auto* utility = new TutilityPage(this, sys ? sys->ms.get() : nullptr);
        utility->onCaption = {this, &TVantorForm::doCaption};
        utility->onMacro = {this, &TVantorForm::doScript};
        utilityPage = page = utility;
        break;
    }
    case 8:
        helpPage2 = page = new ThelpPage2(this);
        break;
    default:
        return;
    }
    if (page != mapPage && !dynamic_cast<TsidePage*>(page))
        page->colour = tab->colour;
    page->setBoundsRect(fclient);
    tab->page = page;
    log("TvantorForm.doNeedPage end " + std::to_string(tab->id));
}

void TVantorForm::doGoToLegend(TObject* sender) {
    for (int32_t i = 0; i < tabCount(); ++i)
        if (getTab(i)->id == 5) {
            selectTab(i);
            break;
        }
    if (auto* resources = dynamic_cast<TresourcePage*>(resourcePage)) {
        resources->setLegendControl(dynamic_cast<TQVcontrol*>(sender));
        resources->doCommand(3);
    }
}

void TVantorForm::doSelect(TObject* sender) {
    auto* tab = dynamic_cast<TformTab*>(sender);
    if (!tab) {
        // A deferred select closes the window (the close command of the automation).
        close();
        return;
    }
    if (priorTab && priorTab != tab && priorTab->id == 5)
        if (auto* resources = dynamic_cast<TresourcePage*>(resourcePage))
            resources->leave();
    setRStatus("");
    RefreshButtons();
    if (tab->id != 1 && mapPage)
        mapPage->leave();
    log("TvantorForm.doSelect " + std::to_string(tab->id));
    if (tab->id == 1 && mapPage && mapPage->view && mapPage->view->changed) {
        mapPage->doRedraw(this);
        mapPage->view->changed = false;
    }
    if (tab->id == 5) {
        if (auto* resources = dynamic_cast<TresourcePage*>(resourcePage)) {
            resources->fbar->setWidth(os->gp(fx));
            resources->doResize(resources);
            resources->reenter();
        }
    }
    if (tab->id == 6) {
        if (auto* utility = dynamic_cast<TutilityPage*>(utilityPage)) {
            utility->fbar->setWidth(os->gp(fx));
            utility->doResize(utility);
            utility->reenter();
        }
    }
    if (tab->id == 8) {
        if (auto* help = dynamic_cast<ThelpPage2*>(helpPage2))
            help->reenter();
    }
    if (tab->id == 2) {
        if (auto* pages = dynamic_cast<TpagePage*>(pagepage)) {
            pages->doResize(pages);
            const Tview* v = mapPage ? mapPage->view : nullptr;
            pages->reenter(v ? v->centrex : 0, v ? v->centrey : 0, v ? v->fscale : 0);
        }
    }
}

void TVantorForm::doSizeChanged(TObject* sender) {
    if (TformTab* tab = selected(); tab && tab->page)
        tab->page->setBoundsRect(fclient);
    if (dynamic_cast<TDelayedEvent*>(sender)) {
        log("dosizechanged a");
        if (mapPage)
            mapPage->doRedraw(this);
        log("dosizechanged c");
        return;
    }
    if (mapPage && mapPage->visible())
        os->delay(50, {this, &TVantorForm::doSizeChanged});
}

void TVantorForm::doMenu(TObject*) {
    TpopUpMenu3 menu(this);
    menu.absorbAfterClick = true;
    if (maximized())
        menu.add(os->wd("general", "restore"), 997);
    else
        menu.add(os->wd("general", "maximize"), 999);
    menu.add(os->wd("general", "minimize"), 998);
    menu.add("-", 0);
    TmenuItem3* exitItem = menu.add(os->wd("general", "exit"), 996);
    exitItem->backcolour = RGB(255, 255, 255);
    exitItem->fontcolour = RGB(128, 0, 0);
    if (menu.PopUp(menuXY.x, menuXY.y) && menu.fsel && menu.fsel->id > 900)
        doCommand(menu.fsel->id - 1000);
}

void TVantorForm::doButton(TObject*) {
    if (mapPage)
        mapPage->doResize(this);
}

void TVantorForm::doCaption(TObject* sender) {
    if (!sender) {
        setStatus("");
        return;
    }
    log("docaption " + sender->ClassName());
    TQVini& ini = r_base::settings();
    if (sender == &ini || sender == this) {
        const std::string file = project ? project->originalFileName : std::string();
        std::string text;
        // A project that lives in the instance's working copy has no name of its own.
        if (file.empty() || file.rfind(os->fconfig, 0) == 0) {
            text = os->wd("general", "New project");
        } else {
            text = file;
            if (ini.readString("settings", "changed", "no") == "yes")
                text += "   [" + os->wd("general", "not saved") + "]";
        }
        setStatus(text);
        if (tabCount() > 1)
            getTab(1)->currentStatusStr = text;
        writeTestLayout(this);
        return;
    }
    if (auto* p = dynamic_cast<Tproject*>(sender)) {
        setStatus(p->fname);
        if (tabCount() > 1)
            getTab(1)->currentStatusStr = p->fname;
        p->redraw();
    }
}

void TVantorForm::doOpenProject2(TObject* sender) {
    std::string file;
    if (auto* c = dynamic_cast<TQVcontrol*>(sender))
        file = c->key;
    else if (auto* o = dynamic_cast<TqvObject*>(sender))
        file = o->key;
    if (!file.empty())
        (void)openProjectFile(file);
}

bool TVantorForm::leaveProject() {
    TQVini& ini = r_base::settings();
    if (ini.readString("settings", "changed", "no") != "yes")
        return true;
    step("leave project dialog");
    TcloseBox box;
    // Keeping the changes for the next start is a choice at exit only: the working copies will
    // hold the next project.
    box.uselastProject = false;
    box.onShow = {this, &TVantorForm::writeTestLayout};
    const bool leave = box.execute();
    step(leave ? "leave project " + std::to_string(box.fresult) : "leave project cancelled");
    return leave;
}

bool TVantorForm::openProjectFile(const std::string& file) {
    if (file.empty() || !project)
        return false;
    // A name that is no file changes nothing, so it asks nothing either.
    if (r_project::isFile(file) && !leaveProject())
        return false;
    if (!project->Open(file)) {
        const std::string text = os->wd("project", "Cannot open the project") + " " + file;
        if (onMessage)
            onMessage(text);
        else
            r_base::yo(text);
        return false;
    }
    // Opening has set the shared coordinate converter to the project's projection.
    // Only a name that opened joins the recent projects.
    if (recent) {
        recent->add("project", file);
        recent->lastLiveLayer.clear();
    }
    r_base::settings().writestring("settings", "last project", file);
    r_base::clearChanged();
    ProjectChanged();
    if (project->projectVersion < 5) {
        showVersionNotice(file);
        project->doDelayed(this);
    }
    if (mapPage && mapPage->drawman && mapPage->drawman->toolMan && project->live) {
        mapPage->drawman->toolMan->g = project->live->fg;
        mapPage->drawman->toolMan->dataLink = project->live->dataLink.get();
    }
    doCaption(&r_base::settings());
    if (mapPage) {
        mapPage->doRedraw(this);
        if (mapPage->sidepanel)
            mapPage->sidepanel->doProjectChanged(this);
    }
    return true;
}

void TVantorForm::showVersionNotice(const std::string& file) {
    if (!project)
        return;
    const std::string v = std::to_string(project->projectVersion);
    const std::string text =
        os->wd("project", "This project was created in") + " Quorvane " + v + "\n" +
        os->wd("project", "If you make any changes to this project a copy") + "\n" +
        os->wd("project", "of the original will be placed in the same location") + "\n" +
        os->wd("project", "with the name") + " \"" + os->ExtractFilePrefix(file) + "_QV" + v +
        ".geo\"";
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TVantorForm::ProjectChanged() {
    if (mapPage)
        mapPage->followProject();
}

namespace {

// Whether the focused control takes typed text.
bool editingText(const plat::ui::TCustomForm& form) {
    return dynamic_cast<const plat::ui::TCustomEdit*>(form.activeControl()) != nullptr;
}

} // namespace

void TVantorForm::FormKeyDown(TObject*, uint16_t& key, plat::ui::TShiftState shift) {
    // A key may change the live layer: undo must find it as it was opened.
    TbackUpLive::takeEveryPending();
    if (!mapPage || editingText(*this) || !selected() || selected()->id != 1)
        return;
    if (key == plat::ui::VK_ESCAPE && mapPage->sidepanel && mapPage->sidepanel->escapeSelection()) {
        key = 0;
        return;
    }
    // Ctrl+Z and Ctrl+Y step through the live layer's undo store as the tool box's arrows do; a
    // held key repeats the step.
    const bool ctrlOnly =
        (shift & (plat::ui::ssCtrl | plat::ui::ssShift | plat::ui::ssAlt)) == plat::ui::ssCtrl;
    if (ctrlOnly && (key == 'Z' || key == 'Y') && mapPage->toolPick) {
        (void)mapPage->toolPick->undoStep(key == 'Z');
        key = 0;
        return;
    }
    // The map view takes its own keys while it has the focus.
    if (activeControl() != mapPage->viewpanel)
        mapPage->viewpanel->doKeyDown(this, key, shift);
}

void TVantorForm::FormKeyUp(TObject*, uint16_t& key, plat::ui::TShiftState shift) {
    TbackUpLive::takeEveryPending();
    if (!mapPage || !mapPage->drawman || editingText(*this))
        return;
    TnavOps* nav = mapPage->drawman->toolMan->navOps.get();
    const bool onMap = selected() && selected()->id == 1;
    const bool viewFocused = activeControl() == mapPage->viewpanel;
    if (key == plat::ui::VK_HOME || isZoomKey(key)) {
        if (!viewFocused || !onMap)
            nav->doKeyUp(this, key, shift);
        return;
    }
    // Delete with the select tool takes the selected live objects away, as the selection's
    // "permanently delete selection" does; a selection line or polygon being drawn keeps the
    // key for its last point.
    if (key == plat::ui::VK_DELETE && onMap && mapPage->sidepanel &&
        mapPage->sidepanel->deleteSelection()) {
        key = 0;
        return;
    }
    switch (key) {
    case 37:
    case 38:
    case 39:
    case 40:
        if (selected() && selected()->id == 2) {
            if (auto* pages = dynamic_cast<TpagePage*>(pagepage))
                pages->doKeyUp(key, shift);
            return;
        }
        if (project && project->currentTool == 12 && mapPage->drawman->toolMan->snapper &&
            mapPage->drawman->toolMan->snapper->snapType == 10)
            return;
        if (onMap && !viewFocused)
            nav->doKeyUp(this, key, shift);
        return;
    default:
        break;
    }
    if (key >= 112 && key <= 123) {
        const int32_t code = fkeys ? fkeys->getkey(key - 111) : 0;
        const bool onPage = selected() && selected()->id == 2;
        if ((onMap || (onPage && code == 1)) && mapPage->sidepanel)
            mapPage->sidepanel->doFkey(code);
        return;
    }
    if (!onMap)
        return;
    if (key == 77 && !viewFocused) {
        const TPoint p = mapPage->viewpanel->screenToClient(plat::ui::getCursorPos());
        if (mapPage->viewpanel->clientRect().contains(p))
            nav->doKeyUp(this, key, shift);
    } else if (key == 82 && (shift & plat::ui::ssCtrl) != 0 && project &&
               project->currentTool != 1 && project->currentTool != 2) {
        uint16_t r = 82;
        nav->doKeyUp(this, r, plat::ui::ssCtrl);
    } else if (key == 87 && !r_base::settings().readString("settings", "w3w key", "").empty()) {
        // W places a marker named by the three-word address of the point under the mouse, whether
        // or not the map has the focus (the map's own keys know no W).
        const TPoint p = mapPage->viewpanel->screenToClient(plat::ui::getCursorPos());
        if (mapPage->viewpanel->clientRect().contains(p))
            placeAddressMarker();
    }
}

void TVantorForm::placeAddressMarker() {
    if (!mapPage || !mapPage->view || !mapPage->drawman)
        return;
    const Tview& v = *mapPage->view;
    Tmarkers& markers = mapPage->drawman->toolMan->liveMan->markers();
    const int32_t index = markers.add(v.worldx, v.worldy);
    // The marker keeps its number when the point has no address (no converter for the project's
    // system, no service, or no answer from it).
    double lon = 0;
    double lat = 0;
    TlatLongConverter* ll = projection ? projection->fLL.get() : nullptr;
    std::unique_ptr<Twhat3words> service = Twhat3words::create();
    std::string words;
    try {
        if (ll && service && ll->getLL(lon, lat, v.worldx, v.worldy) && std::isfinite(lon) &&
            std::isfinite(lat))
            words = service->getThreeWords(lon, lat);
    } catch (const std::exception& e) {
        log(std::string("W: ") + e.what());
    }
    if (Tgob* marker = markers.getitem(index); marker && !words.empty())
        marker->fcaption = words;
    else
        log("W: no three-word address for the marker at " + std::to_string(v.worldx) + ", " +
            std::to_string(v.worldy));
    mapPage->doRedrawLiveLayer(this);
}

void TVantorForm::FormMouseActivate(TObject* sender) {
    // A press (on any of the program's windows) may change the live layer: undo must find it as
    // it was opened.
    TbackUpLive::takeEveryPending();
    // Only presses on this window count: not those on a pop-up over it (the start list's own
    // file picker among them), and not while the list carries out a choice.
    auto* target = dynamic_cast<plat::ui::TControl*>(sender);
    if (!startList || startList->busy || !target || plat::ui::getParentForm(target) != this)
        return;
    const TPoint p = startList->screenToClient(os->pressPos);
    if (!startList->clientRect().contains(p)) {
        delete startList;
        startList = nullptr;
    }
}

void TVantorForm::doMacros(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        log2.log("macro " + line);
    // A script may change the live layer: undo must find it as it was opened.
    TbackUpLive::takeEveryPending();
    if (macro)
        shell::doMacros(*macro, lines, *this);
}

void TVantorForm::doScript(TObject* sender) {
    if (const auto* panel = dynamic_cast<const TmacroPanel*>(sender))
        doMacros(panel->script());
}

void TVantorForm::toHub(TmacroRec& rec) {
    macroHub->doMacro(rec);
}

void TVantorForm::toDrawMan(TmacroRec& rec) {
    if (mapPage && mapPage->drawman)
        mapPage->drawman->doMacro(rec);
}

void TVantorForm::saveImage(TmacroRec& rec) {
    if (mapPage)
        mapPage->saveImage(rec.filename, rec.width, rec.height, rec.x, rec.y, rec.scale, rec.ppmm);
}

void TVantorForm::toPage(TmacroRec& rec) {
    if (!project || !project->furniture)
        return;
    TpageMacro m;
    m.command = rec.command;
    m.width = rec.width;
    m.ppmm = rec.ppmm;
    m.filename = rec.filename;
    m.target = rec.target;
    if (!project->furniture->doMacro(m) && !project->furniture->lasterror.empty())
        log("page command: " + project->furniture->lasterror);
    rec.width = m.width;
    rec.ppmm = m.ppmm;
}

void TVantorForm::doHubClose(TObject*) {
    // The script that asked runs to its end first.
    scheduleExit();
}

void TVantorForm::scheduleExit() {
    os->delay(10, {this, &TVantorForm::doSelect});
}

void TVantorForm::layerAdded() {
    if (status().empty())
        doCaption(&r_base::settings());
}

void TVantorForm::projectChanged() {
    // The cutter starts every project without a buffer.
    if (mapPage && mapPage->toolPick)
        mapPage->toolPick->projectChanged();
    if (mapPage && mapPage->sidepanel)
        mapPage->sidepanel->doProjectChanged(nullptr);
    doCaption(&r_base::settings());
}

void TVantorForm::beginBatch() {
    if (macroHub)
        macroHub->beginBatch();
}

void TVantorForm::endBatch() {
    if (macroHub)
        macroHub->endBatch();
}

bool TVantorForm::redrawIfNeeded() {
    return macroHub->RedrawIfNeeded();
}

void TVantorForm::redrawLive() {
    if (mapPage)
        mapPage->doRedrawLiveLayer(this);
}

void TVantorForm::FormClose(TObject*, plat::ui::TCloseAction& action) {
    if (makingPage_ > 0) {
        step("close waits for the page being made");
        closeWaiting_ = true;
        action = plat::ui::TCloseAction::caNone;
        return;
    }
    step("close a1");
    TQVini& ini = r_base::settings();
    const std::string startProject = ini.readString("preferences", "start project", "");
    const std::string changed = ini.readString("settings", "changed", "no");
    // The exit choice comes before the map page closes its editors, so that a cancelled exit
    // finds the page whole.
    int32_t choice = TcloseBox::kKeep;
    if (changed == "yes") {
        step("exit dialog");
        TcloseBox box;
        box.uselastProject = startProject == "last";
        box.onShow = {this, &TVantorForm::writeTestLayout};
        if (!box.execute()) {
            step("exit cancelled");
            action = plat::ui::TCloseAction::caNone;
            return;
        }
        choice = box.fresult;
    }
    exitChoice = choice;
    // The start list works on the map page and the project, which go below.
    delete startList;
    startList = nullptr;
    if (os && os->onMousePress == TNotifyEvent(this, &TVantorForm::FormMouseActivate))
        os->onMousePress.clear();
    if (mapPage) {
        step("map page close down");
        mapPage->closeDown();
    }
    step("close b1");
    hide();
    closing = true;
    closedown();
    delete navman;
    navman = nullptr;
    delete resourcePage;
    resourcePage = nullptr;
    delete utilityPage;
    utilityPage = nullptr;
    // The Page tab designs the project's page: it goes before the project.
    delete pagepage;
    pagepage = nullptr;
    step("close b2 project");
    // The map page's tools work on the project's live layer: they go first.
    if (mapPage)
        mapPage->releaseLive();
    delete project;
    project = nullptr;
    step("close b3 project");
    if (choice == TcloseBox::kDiscard) {
        const std::string folder = os->fconfig + "instance " + std::to_string(instanceID) + "/";
        os->deletefile(folder + "current.geo");
        os->deletefile(folder + "current.livelayer");
        ini.writestring("settings", "changed", "no");
    }
    step("close a");
    delete mapPage;
    mapPage = nullptr;
    step("close a1");
    delete pagepage;
    pagepage = nullptr;
    delete helpPage2;
    helpPage2 = nullptr;
    step("close b");
    onChangedChanged.clear();
    ini.writestring("settings", "changed", "no");
    ini.writestring("preferences", "logging", logging ? "yes" : "no");
    if (!ini.save())
        step("settings not saved");
    delete sys;
    sys = nullptr;
    step("close c");
    step("close d");
    macro.reset();
    macroHub.reset();
    step("close e");
}

void TVantorForm::writeTestLayout(TObject* sender) {
    const char* file = std::getenv("QUORVANE_TEST_LAYOUT");
    if (!file || !*file || !mapPage || !mapPage->toolPick)
        return;
    // What the dump lists as shown must be on the screen when a test reads it and clicks: a
    // menu whose window is still in the request queue would let the click fall on what lies
    // under it.
    plat::ui::application().backend().sync();
    std::ostringstream out;
    auto box = [&](const std::string& key, const plat::ui::TControl& c, const TRect& r) {
        const plat::TPoint at = c.clientToScreen({r.left, r.top});
        out << key << "=" << at.x << "," << at.y << "," << at.x + r.width() << ","
            << at.y + r.height() << "\n";
    };
    const TtoolPick& pick = *mapPage->toolPick;
    for (std::size_t i = 0; i < pick.list.size() && i < pick.box.size(); ++i)
        box("tool " + std::to_string(pick.list[i].id), pick, pick.box[i]);
    box("undo", pick, pick.undoRect);
    box("redo", pick, pick.redoRect);
    // The current tool, its shown option controls by field name and the hot zones in use.
    out << "current tool=" << pick.ftool << "\n";
    for (const auto& [field, control] : pick.optionControls())
        if (control && control->visible())
            box("option " + field, *control, control->clientRect());
    const std::pair<int32_t, TRect> zones[] = {{TtoolPick::kHitDiameter, pick.diaRect},
                                               {TtoolPick::kHitBrush, pick.brushRect},
                                               {TtoolPick::kHitPixels, pick.pixelBox}};
    for (const auto& [code, r] : zones)
        if (!r.isEmpty())
            box("zone " + std::to_string(code), pick, r);
    if (!pick.tipBox.isEmpty())
        box("hint box", pick, pick.tipBox);
    box("view", *mapPage->viewpanel, mapPage->viewpanel->clientRect());
    // The shortcut bar's buttons, from 1.
    if (const TshortGroup* bar = mapPage->shortGroup; bar && bar->visible() && bar->fshortcuts)
        for (int32_t i = 0; i < bar->fshortcuts->count(); ++i)
            box("shortcut " + std::to_string(i + 1), *bar,
                {0, bar->capH + i * bar->h, bar->width(), bar->capH + (i + 1) * bar->h});
    // The scale strip, the go-to entries of its menu while it is open (by command code, those of
    // its open sub-menus too) and the fields of a shown go-to dialog.
    if (const TscalePanel* strip = mapPage->scalePanel) {
        box("scale", *strip, strip->clientRect());
        std::function<void(const TquickMenu*)> entries = [&](const TquickMenu* m) {
            if (!m || !m->visible())
                return;
            for (const Tquickmenuitem* e : m->a) {
                if (e->mi && e->mi->id >= TscalePanel::goToBase)
                    box("goto " + std::to_string(e->mi->id - TscalePanel::goToBase), *e,
                        e->clientRect());
                entries(e->qm);
            }
        };
        entries(strip->qm);
    }
    for (int i = 0; i < plat::ui::screen().formCount(); ++i)
        if (const auto* d = dynamic_cast<const TgazDlg*>(plat::ui::screen().forms(i));
            d && d->visible()) {
            const std::pair<const char*, const plat::ui::TControl*> fields[] = {
                {"xedit", d->xedit},      {"yedit", d->yedit}, {"NGedit", d->NGedit},
                {"edit", d->edit},        {"okBut", d->okBut}, {"latEdit", d->latEdit},
                {"longEdit", d->longEdit}};
            for (const auto& [field, c] : fields)
                if (c && c->visible())
                    box(std::string("gazdlg ") + field, *c, c->clientRect());
            for (const auto& [field, e] :
                 {std::pair{"xedit", d->xedit}, std::pair{"yedit", d->yedit},
                  std::pair{"NGedit", d->NGedit}})
                if (e && e->visible())
                    out << "gazdlg " << field << " text=" << e->gettext() << "\n";
            // The dialog takes clicks and keys (its buttons are drawn greyed while it does not).
            out << "gazdlg enabled=" << (d->enabled() ? 1 : 0) << "\n";
        }
    // The expanded latitude or longitude picker's dialog: its degrees, minus box, OK and angle.
    for (int i = 0; i < plat::ui::screen().formCount(); ++i)
        if (const auto* d = dynamic_cast<const TQVdlg*>(plat::ui::screen().forms(i));
            d && d->visible())
            if (const auto* picker = dynamic_cast<const TPickLatLong*>(d->owner()); picker) {
                const std::pair<const char*, const plat::ui::TControl*> fields[] = {
                    {"degEdit", picker->degEdit},
                    {"minusBox", picker->minusBox},
                    {"okbut", d->okbut}};
                for (const auto& [field, c] : fields)
                    if (c && c->visible())
                        box(std::string("pickdlg ") + field, *c, c->clientRect());
                // The angle the picker holds, once the degrees edit has reported what was typed.
                out << "pickdlg angle=" << picker->fdecdegrees << "\n";
            }
    // The side bar's items by code: their caption rows.
    if (mapPage->sidepanel)
        for (const TsideItem* item : mapPage->sidepanel->a)
            box("side " + std::to_string(item->code), *item, {0, 0, item->width(), item->capHt});
    r_testLayout::writePanels(out, *mapPage);
    r_testLayout::writeTabs(out, *this);
    r_testLayout::writeResources(out, dynamic_cast<TresourcePage*>(resourcePage));
    r_testLayout::writeQueryLayers(out, *mapPage);
    r_testLayout::writeEditor(out, *mapPage);
    r_testLayout::writePicker(out);
    r_testLayout::writeMessages(out);
    r_testLayout::writeImageSize(out);
    r_testLayout::writeDataDialogs(out);
    r_testLayout::writeUtilities(out, dynamic_cast<const TutilityPage*>(utilityPage));
    r_testLayout::writePage(out, dynamic_cast<const TpagePage*>(pagepage));
    r_testLayout::writeHelp(out, dynamic_cast<const ThelpPage2*>(helpPage2));
    // Where the map is: the centre and the metres per pixel of the view.
    if (const Tview* v = mapPage->view) {
        char map[96];
        std::snprintf(map, sizeof map, "map=%.3f,%.3f,%.6f\n", v->centrex, v->centrey, v->mp());
        out << map;
    }
    const int32_t w = width();
    box("minimize", *this, {w - 3 * capH, 0, w - 2 * capH, capH});
    box("maximize", *this, {w - 2 * capH, 0, w - capH, capH});
    box("close", *this, {w - capH, 0, w, capH});
    out << "status=" << status() << "\n";
    // Deferred calls still to fire: none once the program has settled.
    out << "pending delays=" << TDelayedEvent::pendingCount() << "\n";
    // The exit dialog's buttons while it is shown (whoever asks for the layout), by the names of
    // their fields.
    auto* exitBox = dynamic_cast<TcloseBox*>(sender);
    auto& screen = plat::ui::application().screen();
    for (int f = 0; !exitBox && f < screen.formCount(); ++f)
        if (auto* shown = dynamic_cast<TcloseBox*>(screen.forms(f)); shown && shown->visible())
            exitBox = shown;
    if (exitBox) {
        const std::pair<const char*, const TQVbutton*> buttons[] = {
            {"projBut", exitBox->projBut},
            {"yesbut", exitBox->yesbut},
            {"tempBut", exitBox->tempBut},
            {"noBut", exitBox->noBut},
            {"cancelBut", exitBox->cancelBut}};
        for (const auto& [key, button] : buttons)
            if (button->visible())
                box(std::string("exit ") + key, *button, button->clientRect());
    }
    const std::string path = file;
    const std::string temp = path + ".tmp";
    {
        std::ofstream f(temp, std::ios::trunc);
        f << out.str();
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
}

} // namespace qv
