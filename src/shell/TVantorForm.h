#pragma once

#include "shell/TmacroCommands.h"
#include "shell/TtabForm.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::ui {
class TThread;
}
class Tlog;
class TmacroHub;
class TmapPage2;
class TmicroStyle;
class TQVini;
class Tmacro;
class TstartList;
namespace shell {
class Tautomation;
class Tinstances;
} // namespace shell

// The program's main window: a tabbed form whose Map tab holds the map page. FormCreate builds
// the application in its order (settings, monitor, instance folders, recent files, project,
// tabs, the start script, the window shown, the first view and the deferred start step);
// FormClose takes it down in its order. The other tabs' pages are made on their first selection.
class TVantorForm final : public TtabForm, public shell::TmacroTarget {
public:
    QV_CLASS_NAMES(TVantorForm, "VantorMain")

    // The start-up log (written whatever `logging` holds) and the registry of running windows
    // (locked by the program's start; none in tests, where the window is instance 1 alone). The
    // command line is `paramstring`.
    TVantorForm(Tlog& startLog, shell::Tinstances* registry);
    ~TVantorForm() override;
    TVantorForm(const TVantorForm&) = delete;
    TVantorForm& operator=(const TVantorForm&) = delete;

    std::string startStatus;
    TmapPage2* mapPage = nullptr;
    plat::ui::TWinControl* pagepage = nullptr;
    plat::ui::TWinControl* resourcePage = nullptr;
    plat::ui::TWinControl* utilityPage = nullptr;
    plat::ui::TWinControl* helpPage2 = nullptr;
    std::unique_ptr<TmacroHub> macroHub;
    std::unique_ptr<Tmacro> macro;
    // The automation channel of this window: "restore" from a second start, macro text.
    std::unique_ptr<shell::Tautomation> channel;
    // The largest instance number of the other running main windows.
    int32_t maxid = 0;
    // The lines of a start script, run before the window is first shown.
    std::vector<std::string> startScript;
    // The exit dialog's answer at the last close (7 keep, 5 discard).
    int32_t exitChoice = 0;
    // The list of recent projects and layers while it exists (a click outside it frees it).
    TstartList* startList = nullptr;

    void FormCreate();
    void FormClose(TObject* sender, plat::ui::TCloseAction& action);
    void setInstanceID();
    // Registers the program's file types with the desktop (their icons and MIME types, the open
    // command). Asked for once the first map is drawn (or by the window's end when it never
    // was), so that it holds up neither the project nor its first map: the files are written
    // here, and the desktop's databases are rebuilt on a thread of their own when anything was
    // written or they are stale. The start-up log marks its beginning ("makeAssociations") and
    // its end ("associations made"); nothing after the first call.
    void MakeAssociations();
    // The registration has ended: the databases' rebuilding too.
    [[nodiscard]] bool associationsMade() const { return associationsMade_; }
    void doNeedpage(TObject* sender);
    // A close asked for while a page is being made (its making lets messages run) waits until the
    // page is made: the close frees every page, the one being made among them.
    int32_t makingPage_ = 0;
    bool closeWaiting_ = false;
    void doWaitingClose(TObject* sender);
    void doSelect(TObject* sender);
    void doSizeChanged(TObject* sender);
    void doMenu(TObject* sender);
    void doButton(TObject* sender);
    // The status line for the sender: with the settings file, the project's file name followed
    // by "   [not saved]" while it has unsaved changes ("New project" for a project without a
    // file of its own); with the project, its file name; with none, empty.
    void doCaption(TObject* sender);
    // The page designer's go-to-legend event: opens the Resources tab's legend editor on the
    // legend of the sender, a legend box's property page (its key names the legend file).
    void doGoToLegend(TObject* sender);
    // Opens the project named by the sender's key (a layer list or a layer's click choice).
    void doOpenProject2(TObject* sender);
    // Opens a project by file name; false (with a message) when it cannot be opened. Unsaved
    // changes of the open project are asked about first (leaveProject).
    bool openProjectFile(const std::string& file);
    // Before another project takes the open one's place: while it holds unsaved changes, the
    // exit dialog asks whether to save the project, save the live layer or discard them; false
    // when the user stays with the open project.
    bool leaveProject();
    // Tells where the copy of a project of an older version will go when it is changed.
    void showVersionNotice(const std::string& file);
    // What a project change resets on the map page.
    void ProjectChanged();
    // Shows a message; the program's message box unless a test sets it.
    std::function<void(const std::string&)> onMessage;
    // The keys of the window, seen before the focused control: the map view's keys while the Map
    // tab is selected and no text is being edited.
    void FormKeyDown(TObject* sender, uint16_t& key, plat::ui::TShiftState shift);
    void FormKeyUp(TObject* sender, uint16_t& key, plat::ui::TShiftState shift);
    // A press of a mouse button in the program: one outside the start list frees it.
    void FormMouseActivate(TObject* sender);
    // A change of the screens (added, removed, resized): the monitors are listed again and the
    // window goes back to its plain box on the first monitor. A failure ends it silently.
    void wm_displayChange();
    void wndProc(plat::ui::TMessage& message) override;
    // Runs macro lines in their order.
    void doMacros(const std::vector<std::string>& lines);
    // The Utilities tab's scripts menu runs the script of its editor (the sender) as macros.
    void doScript(TObject* sender);
    // The W key: a marker at the map position under the mouse, captioned with that point's
    // three-word address, and the live layer drawn again.
    void placeAddressMarker();

    // What the macro commands act on.
    void toHub(TmacroRec& rec) override;
    void toDrawMan(TmacroRec& rec) override;
    void saveImage(TmacroRec& rec) override;
    void toPage(TmacroRec& rec) override;
    void scheduleExit() override;
    // The macro hub's "exit" (a script shortcut's commands go straight to the hub).
    void doHubClose(TObject* sender);
    void layerAdded() override;
    void projectChanged() override;
    bool redrawIfNeeded() override;
    void redrawLive() override;
    void beginBatch() override;
    void endBatch() override;

private:
    Tlog& log2;
    shell::Tinstances* registry = nullptr;
    // A message of the automation channel, on the main thread.
    void doMessage(int kind, const std::string& text);
    // Writes the screen boxes of the palette's buttons, its current tool, its shown option
    // controls by field name, its hot zones (diameter strip 991, brush preview 994, metres/pixels
    // switch 998) and its "?" box, the view and the caption's buttons, the view's centre and
    // metres per pixel, the caption bar's status text and the count of deferred calls still to
    // fire, to the file named by QUORVANE_TEST_LAYOUT when it is set: after each layout, each
    // rebuild of the palette's options, each full redraw, each change of the status text and each
    // message of the automation channel; with the exit dialog as sender (when it shows) also its
    // buttons.
    void writeTestLayout(TObject* sender);
    void step(const std::string& text);
    void doFirstView(TObject* sender);
    // The map page's first map: the file types are registered after it has reached the screen.
    void doFirstMap(TObject* sender);
    void doAssociations(TObject* sender);
    // The databases' rebuilding has ended (on the main thread): its failures are logged.
    void doAssociationsRebuilt(TObject* sender);
    bool associationsBegun_ = false;
    bool associationsMade_ = false;
    std::unique_ptr<plat::ui::TThread> associationsRebuild_;
};

} // namespace qv
