#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TbackUpLive;
struct TdraLayout;
class Tfurniture;
class Tlayers;
class Tlivelayer;
class TmicroStyle;
class TQVini;
struct TprojectSections;
class Tview;
class TviewHistory;

// The one open project: its layers, live layer, page, gazetteer, shortcuts and tokens, its
// identity, projection and start view. It opens and saves project files (".geo"), keeps dated
// backups of the files it overwrites and the instance's working copy, and draws its map into the
// page's map boxes.
class Tproject : public TqvObject {
public:
    QV_CLASS_NAMES(Tproject, "r_project")

    // Builds the project and opens the start project. `view` may be null until the map page
    // exists.
    Tproject(Tview* view, TmicroStyle* systemStyles);
    struct Tscratch {};
    // A project that only reads and writes the files it is given (a conversion's): it opens no
    // start project and never touches the instance's working copies, the settings, the token
    // manager, the backups or the recent list.
    Tproject(Tview* view, TmicroStyle* systemStyles, Tscratch);
    // Saves the working copy unless read-only, writes [preferences] "save live as layer".
    ~Tproject() override;
    Tproject(const Tproject&) = delete;
    Tproject& operator=(const Tproject&) = delete;

    int32_t pin = 0;
    // Made with Tscratch.
    const bool scratch = false;
    std::unique_ptr<TQVini> delayedIni;
    bool initialized = false;
    plat::TNotifyEvent onNeedRedraw;
    plat::TNotifyEvent onNeedRedrawlive;
    plat::TNotifyEvent onOpenProject;
    plat::TNotifyEvent onDrawn;
    uint32_t loadTickCount = 0;
    std::string fname;
    std::string originalFileName;
    bool stylesHaveChanged = false;
    bool readOnly = false;
    bool cleanScreen = false;
    uint32_t currentTool = 1;
    std::string title;
    std::string notes;
    int32_t projectVersion = 5;
    int32_t projType = 0;
    double defaultx = 100000;
    double defaulty = 100000;
    double defaultscale = 10000;
    plat::TStringList gaz;
    plat::TStringList shortcuts;
    plat::TStringList tokens;
    plat::TStringList projectStack;
    std::unique_ptr<Tlayers> layers;
    std::unique_ptr<Tlivelayer> live;
    // The live layer's undo store, set and owned by the drawing manager.
    TbackUpLive* bul = nullptr;
    std::unique_ptr<Tfurniture> furniture;
    uint32_t projectionCode = 0;
    std::string basemap;
    std::string queryLayer = "live";
    double basemapIntensity = 0;
    std::unique_ptr<TviewHistory> viewHistory;
    // The live-objects file of the opened project that could not be read, or empty. The user is
    // told at open; a save never writes over it nor removes it (one with live objects to write
    // sets it aside under a name of its own first).
    std::string unreadLiveFile;

    void clear();
    // Reads the file, then takes it as the project's own file.
    // Opens a project file; a file that is missing or cannot be read is refused with nothing
    // changed (false). A relative name is made absolute first (from the working folder), so
    // that "<root>" in the file names its folder.
    bool Open(const std::string& fileName);
    void OpenNew(const std::string& basemapName = {});
    void LoadFromFile(const std::string& fileName);
    // Reads a project; a start value of -1 takes the file's own.
    void LoadFromFile(const std::string& fileName, bool isNew, double startx, double starty,
                      double startscale);
    // Reopens the previous project of projectStack.
    void reloadLast();
    void LoadStyles(const std::string& fileName);
    // Writes the project file with its style-set and live-objects files; false, with the user
    // told why, when any of them could not be written (the old files then stay as they were).
    // The layer files whose attributes were edited are written too (a failure there is told to
    // the user and keeps the edits marked, but does not fail the project's save).
    bool saveAs(const std::string& fileName);
    void doDelayed(plat::TObject* sender);
    void redraw();
    void doRedraw(plat::TObject* sender);
    void redrawLive();
    void doOpenProject(plat::TObject* sender);
    // The handler of the page's onDrawMap: the sender is the map box.
    void doDrawMap(plat::TObject* sender);
    [[nodiscard]] bool isEmpty() const;

    // The project style set (the layer list's), or null.
    [[nodiscard]] TmicroStyle* projectStyles() const;

private:
    Tview* fview = nullptr;
    TmicroStyle* systemStyles = nullptr;
    // The live-objects file this project read whole or wrote; another one found at a save's
    // target is looked at before it is replaced or removed.
    std::string liveFileRead;
    // Where the last save put each live object in that file, so that the next save copies the
    // objects that did not change.
    std::shared_ptr<TdraLayout> liveLayout;
    // Texts for the user, shown once the message loop runs (a project opened while the main
    // window is being made would show its box before the window).
    std::vector<std::string> notices;
    void setUp();
    void tell(const std::string& text);
    void doTell(plat::TObject* sender);
    void readCopyrightDefaults();
    void makeBackUp(const std::string& fileName);
    [[nodiscard]] bool isreadOnly(const std::string& fileName) const;
    void readProject(TQVini& ini, const std::string& opened, bool isNew, bool byName, double startx,
                     double starty, double startscale);
    // The steps of readProject, in the order it takes them.
    void readStyles(TQVini& ini, const TprojectSections& sec, const std::string& opened, bool isNew,
                    double& startscale);
    void readIdentity(TQVini& ini, const TprojectSections& sec, const std::string& opened,
                      bool byName);
    void readStartView(TQVini& ini, const TprojectSections& sec, double startx, double starty,
                       double startscale);
    void readLayers(TQVini& ini, const TprojectSections& sec);
    void readShortcuts(TQVini& ini);
    void readGazetteer(TQVini& ini, const TprojectSections& sec);
    void readPage(TQVini& ini, const TprojectSections& sec, const std::string& opened);
    void readLiveObjects(TQVini& ini, const TprojectSections& sec, const std::string& opened);
    bool writeProject(const std::string& target, std::string& failure);
    // Writes the layer files whose objects were edited (not the live layer's).
    void writeLayerEdits();
    void attachLiveChange(bool on);
};

// The open project and the project or drawing named on the command line.
extern Tproject* project;
extern std::string startUpProject;

} // namespace qv
