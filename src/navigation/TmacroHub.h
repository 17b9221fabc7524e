#pragma once

#include "foundation/TqvObject.h"
#include "navigation/Tmacro.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TgobFilter;
class Tlayer;
class Tview;

// The macro hub: carries out command records against the open project (its view, layers and
// live layer). The main window hands it the project, view, layer and object commands of batches
// from other programs; a script shortcut hands it every command of its script; panels fill a
// record themselves and hand it here.
//
// A command that cannot act (a layer not found, nothing found by a search, an empty live layer
// to clear) ends early: no post-macro event, no redraw, the record left as it was, and its
// count towards the next redraw kept.
class TmacroHub : public TqvObject {
public:
    QV_CLASS_NAMES(TmacroHub, "r_macro")

    // Sets itself as the services object's run-script handler.
    TmacroHub();
    ~TmacroHub() override;
    TmacroHub(const TmacroHub&) = delete;
    TmacroHub& operator=(const TmacroHub&) = delete;

    // The last commands received, carried out or not, oldest first (at most kReceivedKept): what
    // error reports and tests look at.
    struct Treceived {
        int32_t command = 0;
        std::string filename;
        bool append = false;
    };
    static constexpr std::size_t kReceivedKept = 64;
    std::vector<Treceived> received;
    // The object filter of the searches and its criterion lines, made on first use.
    std::unique_ptr<TgobFilter> gobFilter;
    plat::TStringList filterList;
    // Commands received since the last redraw.
    int32_t redrawcnt = 0;
    int32_t lastCommand = -1;
    // The layer a layer command acted on, or none.
    Tlayer* lastLay = nullptr;
    // Whether the last command stored an undo snapshot of the live layer.
    bool snapshotTaken = false;
    // The project's view; set by the main window.
    Tview* view = nullptr;
    // Raised after each command that was carried out.
    plat::TNotifyEvent onPostMacro;
    // Raised by "exit": the owner closes the main window.
    plat::TNotifyEvent onClose;

    // Carries out one command; the record is cleared after a command that was carried out.
    // False when the command ended early (the record then stays as it was).
    bool doMacro(TmacroRec& mr);
    // Commands run between beginBatch and endBatch (pairs nest; the outermost counts) store one
    // undo snapshot of the live layer at the end for everything they changed: one undo takes a
    // whole script back, and a script of many commands costs one snapshot, not one a command.
    void beginBatch();
    void endBatch();
    // A batch for the life of the object.
    class Tbatch {
    public:
        explicit Tbatch(TmacroHub& hub) : fhub(hub) { fhub.beginBatch(); }
        ~Tbatch() { fhub.endBatch(); }
        Tbatch(const Tbatch&) = delete;
        Tbatch& operator=(const Tbatch&) = delete;

    private:
        TmacroHub& fhub;
    };

    // Redraws the project when commands left a redraw pending; answers whether it did.
    bool RedrawIfNeeded();

    // The search of select, modify object, delete object, modify style and goto by criteria:
    // true when the criteria ran over the chosen objects (the filter then holds the matches).
    // A search over a drawing file writes the objects read to `target` when that names a
    // drawing file, frees them and answers false: nothing after it may touch them.
    bool doSelect(TmacroRec& mr);
    // Sets the style pairs of `styleStr` on the objects the last search found; false when it
    // found none or there are no pairs.
    bool doModifystyle(TmacroRec& mr);
    // The goto search (modes 2, 3 and 4): centres the view on the objects found and, with a
    // minimum scale, fits it to them. False when nothing was found.
    bool find(TmacroRec& mr);

private:
    // The index of the layer the record names (its layer object, else its layer name); -1.
    [[nodiscard]] int32_t layerIndex(const TmacroRec& mr) const;
    // The live layer's objects, or null.
    [[nodiscard]] TgobArray* liveObjects() const;
    // Whether the last search ran over the live layer's objects.
    [[nodiscard]] bool searchedLive() const;
    bool addLayer(TmacroRec& mr);
    void setLayerProperties(Tlayer& layer, const TmacroRec& mr);
    bool moveToLive(TmacroRec& mr);
    bool loadLive(TmacroRec& mr);
    bool saveLive(const TmacroRec& mr);
    bool addObject(TmacroRec& mr);
    bool modifyObjects(TmacroRec& mr);
    bool deleteObjects(TmacroRec& mr);
    bool gotoPosition(TmacroRec& mr);
    bool gotoLayer(TmacroRec& mr);
    // Applies attribute lines ("column=value") to an object.
    static void applyAttributes(Tgob& gob, TgobArray* collection,
                                const std::vector<std::string>& lines);
    // An undo snapshot of the live layer after a command changed it, its name as the clue
    // (inside a batch, one snapshot when the batch ends).
    void snapshot(int32_t command);
    void snapshot(const std::string& clue);
    // Whether "save project" may write the file: a name of the project type, and no file there
    // or a project (logged when not).
    bool savableAsProject(const std::string& target);
    // The view's scale, when the value is a finite number above 0.
    void setScale(double scale);
    // The view's metres per pixel, when the value is a finite number above 0.
    void setMp(double mp);
    // The neat scale that fits a box into the view (10000 for a box without extent).
    [[nodiscard]] double fitScale(double x1, double y1, double x2, double y2) const;
    void doRunScript(plat::TObject* sender);

    // The objects read from a drawing file by the last search, freed once it is written.
    std::unique_ptr<TgobArray> fileObjects;
    // The open batches, the snapshots their commands asked for and the clue of them all (the
    // command's name when one kind of command changed the layer, else "script").
    int32_t batchDepth = 0;
    int32_t batchSnapshots = 0;
    std::string batchClue;
};

} // namespace qv
