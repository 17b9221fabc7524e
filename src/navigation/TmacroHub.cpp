/*
 * Carries out script commands on the project, its layers, the live layer's objects and the view. A
 * record arrives through the os event or a direct call and goes to doMacro, which switches on its
 * command number, lets helpers do the work, then raises onPostMacro and redraws unless told to
 * wait. Object commands share one filter: doSelect fills it, and the modifying, deleting and
 * styling steps act on what it selected. Edits to the live layer end in snapshot, which saves an
 * undo step at once or, between beginBatch and endBatch, leaves one step for the whole batch.
 */
#include "navigation/TmacroHub.h"

#include "data/TdataLinkLite.h"
#include "formats/r_vectors.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "objects/TlatLongConverter.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "objects/r_csv.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tmask.h"
#include "project/Tproject.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "project/r_project.h"
#include "styles/r_fancyStyle.h"
#include "view/TbackUpLive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qv {

namespace {

// Guards scales, distances and resolutions taken from a command: zero, negative values, infinities
// and NaN all fail, so callers can treat them as not given.
bool positive(double v) {
    return std::isfinite(v) && v > 0;
}

// Text cut at ";" (an empty text gives no piece; empty pieces between separators are kept).
std::vector<std::string> pieces(const std::string& text) {
    // For example "a;;b;" gives "a", "", "b" and "": the separator at the end opens one last,
    // empty piece.
    std::vector<std::string> out;
    if (text.empty())
        return out;
    std::size_t i = 0;
    for (;;) {
        const std::size_t semi = text.find(';', i);
        out.push_back(text.substr(i, semi == std::string::npos ? std::string::npos : semi - i));
        if (semi == std::string::npos)
            break;
        // After a trailing separator i equals the text's length, which find and substr both
        // accept, so the next pass adds the empty piece and ends.
        i = semi + 1;
    }
    return out;
}

// A box grown by the boxes of objects.
struct TgrowBox {
    // Tells an empty box from one that lies at the origin: the first object replaces the zeros,
    // where taking a minimum with them would stretch the box to 0,0.
    bool started = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    void add(const Tgob& gob) {
        const double gx1 = gob.x1, gy1 = gob.y1, gx2 = gob.x2, gy2 = gob.y2;
        x1 = started ? std::min(x1, gx1) : gx1;
        y1 = started ? std::min(y1, gy1) : gy1;
        x2 = started ? std::max(x2, gx2) : gx2;
        y2 = started ? std::max(y2, gy2) : gy2;
        started = true;
    }
};

// Points a type needs: a point one, a line two, a polygon ring three distinct ones.
bool enoughPoints(int32_t obType, Txyvalues& ring, std::string& why) {
    if (ring.empty()) {
        why = "no points";
        return false;
    }
    if (obType == obPoint)
        return true;
    if (obType == obLine) {
        if (ring.size() < 2) {
            why = "a line needs two points";
            return false;
        }
        return true;
    }
    // A polygon ring: three distinct points, closed when it was left open.
    std::vector<std::pair<double, double>> distinct;
    // Counts different positions, not entries: A, B, A, B has four points but two distinct ones
    // and is refused. The search stops at the third, which keeps it cheap for long rings.
    for (const xyrec& p : ring) {
        const std::pair<double, double> q{p.x, p.y};
        if (std::find(distinct.begin(), distinct.end(), q) == distinct.end())
            distinct.push_back(q);
        if (distinct.size() >= 3)
            break;
    }
    if (distinct.size() < 3) {
        why = "a polygon ring needs three distinct points";
        return false;
    }
    if (ring.front().x != ring.back().x || ring.front().y != ring.back().y)
        ring.push_back(ring.front());
    return true;
}

} // namespace

// Hooks this hub into the global os, so that a script record raised there reaches doRunScript
// without its sender knowing the hub.
TmacroHub::TmacroHub() {
    if (os)
        os->onRunScript = {this, &TmacroHub::doRunScript};
}

TmacroHub::~TmacroHub() {
    // The hook is cleared only while it still points at this hub; a handler that someone else has
    // set in the meantime stays in place.
    if (os && os->onRunScript == plat::TNotifyEvent(this, &TmacroHub::doRunScript))
        os->onRunScript.clear();
}

void TmacroHub::doRunScript(plat::TObject* sender) {
    // A sender that is null or of another type fails the cast and is ignored. The result of
    // doMacro is dropped here, so whoever raises the event does not learn of an early exit.
    if (auto* rec = dynamic_cast<TmacroRec*>(sender))
        doMacro(*rec);
}

// Finds the layer a command means: the object pointer wins over the name, and -1 stands for no
// project, no layer list or nothing named. An index of 0 or more therefore also proves that
// project and project->layers exist, which callers rely on when they use them unchecked.
int32_t TmacroHub::layerIndex(const TmacroRec& mr) const {
    if (!project || !project->layers)
        return -1;
    if (mr.ob)
        return project->layers->indexOf(mr.ob);
    if (mr.layername.empty())
        return -1;
    return project->layers->indexOf(mr.layername);
}

TgobArray* TmacroHub::liveObjects() const {
    return project && project->live ? project->live->fg : nullptr;
}

bool TmacroHub::searchedLive() const {
    // The middle test matters: with no filter target and no live layer both sides would be null
    // and compare as equal.
    return gobFilter && gobFilter->fg && gobFilter->fg == liveObjects();
}

void TmacroHub::snapshot(int32_t command) {
    snapshot(Tmacro::getMacroName(command));
}

// Records an undo step under the given clue. Inside a batch nothing is saved yet: the clue is only
// remembered and endBatch does the saving. snapshotTaken is set in both cases, but not when there
// is no backup object.
void TmacroHub::snapshot(const std::string& clue) {
    if (!project || !project->bul)
        return;
    snapshotTaken = true;
    if (batchDepth > 0) {
        // The batch keeps a clue as long as all its edits share it; the first different one turns
        // it into "script". Clues A, A leave A, while A, B, B leave "script", since the last B is
        // compared with "script" and not with the B before it.
        batchClue = batchSnapshots++ == 0 || batchClue == clue ? clue : std::string("script");
        return;
    }
    project->bul->save(clue);
}

// Batches may nest: just the outermost call resets the counter and clue, and the matching
// outermost endBatch saves.
void TmacroHub::beginBatch() {
    if (batchDepth++ > 0)
        return;
    batchSnapshots = 0;
    batchClue.clear();
    // An edit still waiting for its snapshot keeps a step of its own, before the batch's.
    if (project && project->bul)
        project->bul->applyPending();
}

void TmacroHub::endBatch() {
    // A call without a matching beginBatch is ignored, so the depth cannot drop below zero. An
    // inner call lowers the depth and leaves the saving to the outer one.
    if (batchDepth == 0 || --batchDepth > 0)
        return;
    // A batch that recorded no edit adds no undo step.
    if (batchSnapshots > 0 && project && project->bul)
        project->bul->save(batchClue);
    batchSnapshots = 0;
}

void TmacroHub::setScale(double scale) {
    if (view && positive(scale))
        view->setscale(scale);
}

void TmacroHub::setMp(double mp) {
    if (view && positive(mp))
        view->setmp(mp);
}

// Works out the scale at which a box fits the view. With a view of 1000 by 500 pixels at 4 pixels
// per millimetre the window is 0.25 by 0.125 m; a box of 500 by 500 m needs 2000 across and 4000
// down, so 4000 goes to NeatScale. The larger one is taken so that both sides fit.
double TmacroHub::fitScale(double x1, double y1, double x2, double y2) const {
    // A box with no extent either way, or with NaN corners, has no fitting scale and gets 10000. A
    // box that is flat in one direction only is still fitted by the other.
    if (!(x1 < x2) && !(y1 < y2))
        return 10000;
    if (!view || view->width() <= 0 || view->height() <= 0)
        return 10000;
    const double ppmm = os ? os->screenPPMM() : view->ppmm();
    const double wm = view->width() / (ppmm * 1000);
    const double hm = view->height() / (ppmm * 1000);
    const double s = std::max((y2 - y1) / hm, (x2 - x1) / wm);
    return positive(s) ? Tunits::NeatScale(s) : 10000;
}

// Runs one command and returns whether it was carried through. An early exit skips onPostMacro and
// the redraw and leaves the record's fields as they are, but the command stays counted in
// redrawcnt, so a later command or RedrawIfNeeded may still redraw for it.
bool TmacroHub::doMacro(TmacroRec& mr) {
    setproc("doMacro");
    // Keeps a bounded list of the latest commands by dropping the oldest before adding; it is
    // filled before the switch, so commands that fail are listed too.
    if (received.size() >= kReceivedKept)
        received.erase(received.begin());
    received.push_back({mr.command, mr.filename, mr.append});
    snapshotTaken = false;
    ++redrawcnt;
    lastCommand = mr.command;
    lastLay = nullptr;
    Tlayers* layers = project ? project->layers.get() : nullptr;
    auto exitEarly = [&] {
        setproc("");
        return false;
    };
    switch (mr.command) {
    case 1:
        if (!gotoPosition(mr))
            return exitEarly();
        break;
    case 3:
        if (view && positive(mr.factor))
            setScale(Tunits::NeatScale(view->scale() / mr.factor));
        break;
    case 4:
        if (view && std::isfinite(mr.pan))
            view->centrex += mr.pan / 100 * view->width() * view->mp();
        break;
    case 5:
        if (view && std::isfinite(mr.pan))
            view->centrey += mr.pan / 100 * view->height() * view->mp();
        break;
    case 11:
        mr.donotredraw = false;
        break;
    case 12:
        if (project)
            project->redrawLive();
        break;
    case 20:
        if (mr.colour == 0)
            mr.colour = 14483455;
        break;
    case 40: {
        const int32_t i = layerIndex(mr);
        // The last layer has no neighbour above its index: of three layers, index 2 is refused.
        // The test for a negative index comes first and also covers a null layers pointer.
        if (i < 0 || i >= layers->getcount() - 1)
            return exitEarly();
        // Taken before the swap, because afterwards index i holds the neighbour instead.
        lastLay = layers->getLayer(i);
        layers->exchange(i, i + 1);
        break;
    }
    case 41: {
        const int32_t i = layerIndex(mr);
        if (i < 1)
            return exitEarly();
        lastLay = layers->getLayer(i);
        layers->exchange(i, i - 1);
        break;
    }
    case 42: {
        const int32_t i = layerIndex(mr);
        if (i < 0)
            return exitEarly();
        lastLay = layers->getLayer(i);
        lastLay->fhidden = !lastLay->fhidden;
        break;
    }
    case 43: {
        const int32_t i = layerIndex(mr);
        // Showing a layer that is already visible counts as nothing done, unlike command 42, which
        // flips the state either way.
        if (i < 0 || !layers->getLayer(i)->fhidden)
            return exitEarly();
        lastLay = layers->getLayer(i);
        lastLay->fhidden = false;
        break;
    }
    case 44:
        if (!layers)
            return exitEarly();
        // A layer that was named but not found must exit here; falling through to the other branch
        // would clear the whole list. Just a command that names no layer at all empties it.
        if (mr.ob || !mr.layername.empty()) {
            const int32_t i = layerIndex(mr);
            if (i < 0)
                return exitEarly();
            layers->Delete(i);
        } else {
            layers->clear();
        }
        break;
    case 45:
        if (!addLayer(mr))
            return exitEarly();
        break;
    case 46: {
        const int32_t i = layerIndex(mr);
        if (i < 0)
            return exitEarly();
        lastLay = layers->getLayer(i);
        setLayerProperties(*lastLay, mr);
        break;
    }
    case 47:
    case 48:
        if (!moveToLive(mr))
            return exitEarly();
        break;
    case 50:
        if (!loadLive(mr))
            return exitEarly();
        break;
    case 51:
        saveLive(mr);
        // Saving changes nothing on screen, so the count added above is taken back. Redraws still
        // owed to earlier commands stay in the counter.
        --redrawcnt;
        break;
    case 52: {
        log("macrohub clear a");
        TgobArray* live = liveObjects();
        if (!live || live->getcount() == 0)
            return exitEarly();
        log("macrohub clear b");
        // An edit still waiting for its snapshot gets it first, so that undo after the clear
        // brings back the layer as it was, that edit included.
        if (project->bul)
            project->bul->applyPending();
        live->clear();
        log("macrohub clear c");
        snapshot(52);
        break;
    }
    case 53:
        if (!addObject(mr))
            return exitEarly();
        break;
    case 54:
        // The result is not looked at: a selection that finds nothing still runs on to onPostMacro
        // and the redraw, as with the deletion below.
        modifyObjects(mr);
        break;
    case 55:
        deleteObjects(mr);
        break;
    case 61:
        if (doSelect(mr))
            gobFilter->SelectSelection();
        break;
    case 62: {
        if (!project)
            return exitEarly();
        // An empty name means a new project, and the text "reload last" is a reserved word rather
        // than a file name. Neither of these two branches can lead to the early exit.
        if (mr.filename.empty())
            project->clear();
        else if (mr.filename == "reload last")
            project->reloadLast();
        else if (!project->Open(mr.filename))
            // A file that cannot be read leaves the open project as it was.
            return exitEarly();
        // A project just opened has nothing unsaved.
        r_base::clearChanged();
        break;
    }
    case 63: {
        if (!project)
            return exitEarly();
        // Without a file name the project is saved under the name it already has.
        const std::string target = mr.filename.empty() ? project->fname : mr.filename;
        if (!savableAsProject(target))
            break;
        if (project->saveAs(target)) {
            // The project takes the new name only once the save has succeeded, so a failed one
            // leaves both the name and the unsaved state alone.
            project->fname = target;
            --redrawcnt;
            r_base::clearChanged();
        }
        break;
    }
    case 180:
        if (project)
            project->clear();
        // Nor has a new one.
        r_base::clearChanged();
        break;
    case 199:
        onClose.raise(this);
        break;
    case 286:
        // The order of the tests is the order of the work: select, then restyle, then ask whether
        // it was the live layer, since undo steps are taken for that layer and not for others.
        if (doSelect(mr) && doModifystyle(mr) && searchedLive())
            snapshot(286);
        break;
    default:
        // Recognised names that nothing carries out: only counted for the redraw.
        break;
    }
    // Handlers run before the redraw, so what they change is still drawn by it, and lastCommand
    // and lastLay are already set for them.
    onPostMacro.raise(this);
    if (!mr.donotredraw) {
        // Command 11 asks for a redraw only if something is owed: alone it makes the count 1 and
        // draws nothing. After two commands with donotredraw the count is 2, command 11 makes it
        // 3, and one redraw serves them all.
        if ((redrawcnt > 1 || (redrawcnt > 0 && mr.command != 11)) && project)
            project->redraw();
        redrawcnt = 0;
    }
    // The caller's record is emptied after a completed command, so anything needed from it
    // afterwards has to be copied first.
    mr.clear();
    setproc("");
    return true;
}

bool TmacroHub::savableAsProject(const std::string& target) {
    // A script may name any file: only a name of the project type is written, and never over a
    // file that holds something else.
    if (target.empty())
        return false;
    if (!os || os->getFileType(target) != 17) {
        log("save project: \"" + target + "\" is not the name of a project file; nothing saved");
        return false;
    }
    if (!r_project::isProjectFile(target)) {
        log("save project: \"" + target + "\" holds something other than a project; nothing saved");
        return false;
    }
    return true;
}

// Pays off redraws still owed by commands that put theirs off or exited early. However many are
// counted, the project is redrawn once.
bool TmacroHub::RedrawIfNeeded() {
    if (redrawcnt <= 0)
        return false;
    if (project)
        project->redraw();
    redrawcnt = 0;
    return true;
}

// Moves the view to a coordinate, to found objects or to a layer, depending on gotomode. Modes 2
// to 4 fail the command when find does; mode 6 ignores the result of gotoLayer, so a scale given
// with it is applied even when the layer is not found.
bool TmacroHub::gotoPosition(TmacroRec& mr) {
    switch (mr.gotomode) {
    case 1:
        // Latitude and longitude win over x and y when either is not zero; both at zero means they
        // were not given. The converted position is written back into the record and used from
        // there.
        if (mr.lat != 0 || mr.Long != 0) {
            auto converter = TlatLongConverter::create();
            double x = 0;
            double y = 0;
            if (!converter || !converter->getXY(mr.Long, mr.lat, x, y) || !std::isfinite(x) ||
                !std::isfinite(y)) {
                log("goto: the latitude and longitude could not be converted");
                return false;
            }
            mr.x = x;
            mr.y = y;
        }
        if (view && std::isfinite(mr.x) && std::isfinite(mr.y)) {
            view->centrex = mr.x;
            view->centrey = mr.y;
        }
        break;
    case 2:
    case 3:
    case 4:
        if (!find(mr))
            return false;
        break;
    case 6:
        gotoLayer(mr);
        break;
    default:
        break;
    }
    // A command with a minscale leaves the scale to find, which works it out from the objects'
    // extent; setting it here as well would override that.
    if (mr.scale != 0 && mr.minscale == 0)
        setScale(mr.scale);
    return true;
}

bool TmacroHub::gotoLayer(TmacroRec& mr) {
    const int32_t i = layerIndex(mr);
    if (i < 0 || !view)
        return false;
    Tlayer& layer = *project->layers->getLayer(i);
    // The bounds are brought up to date first, since both the centre and the resolution below are
    // computed from them.
    layer.UpdateBounds();
    view->centrex = (layer.fx1 + layer.fx2) / 2;
    view->centrey = (layer.fy1 + layer.fy2) / 2;
    if (Tlayer::isVectorType(layer.ftype)) {
        const double w = layer.fx2 - layer.fx1;
        const double h = layer.fy2 - layer.fy1;
        if ((!(w > 0) && !(h > 0)) || view->width() <= 0 || view->height() <= 0)
            setScale(10000);
        else
            setMp(1.05 * std::max(w / view->width(), h / view->height()));
    } else {
        // A layer's own metres per pixel of 0 or less (or not a number) sets nothing.
        setMp(layer.fmp);
    }
    return true;
}

// Collects the indices of the objects sought by caption, by column value or by criteria, then
// centres the view on the box around all of them. It returns false, with the view unmoved, when
// nothing was found.
bool TmacroHub::find(TmacroRec& mr) {
    TgobArray* objects = nullptr;
    if (!mr.layername.empty()) {
        const int32_t i = layerIndex(mr);
        if (i < 0 || project->layers->getcount() != 1)
            return false;
        Tlayer& layer = *project->layers->getLayer(i);
        if (!Tlayer::isVectorType(layer.ftype) || layer.getcount() == 0 || !layer.getItem(0))
            return false;
        objects = layer.getItem(0)->getg();
    } else {
        objects = liveObjects();
    }
    if (!objects)
        return false;
    std::vector<int32_t> found;
    auto lookup = [&](int32_t column, const std::vector<std::string>& sought) {
        // One pass over the objects: each value sought takes the first object that holds it.
        std::unordered_map<std::string, int32_t> first;
        for (const std::string& s : sought)
            first.emplace(s, -1);
        // Counts the different values still without an object, so the pass can stop once each has
        // one. A value sought twice shares one map entry and adds its object twice, which does not
        // alter the box.
        std::size_t open = first.size();
        for (int32_t k = 0; k < objects->getcount() && open > 0; ++k) {
            const Tgob* gob = objects->getItem(k);
            if (!gob)
                continue;
            std::string held;
            if (column == gobcol::caption)
                held = gob->fcaption;
            else if (column == gobcol::id)
                held = gob->fid;
            else if (column == gobcol::styleNumber)
                held = std::to_string(gob->styleNumber);
            else if (column >= 0 && gob->fdataList && column < gob->fdataList->count())
                held = (*gob->fdataList)[column];
            else
                continue;
            const auto it = first.find(held);
            // Just the first object holding a value is kept; later ones with the same value no
            // longer find a negative entry.
            if (it != first.end() && it->second < 0) {
                it->second = k;
                --open;
            }
        }
        for (const std::string& s : sought)
            if (const int32_t k = first[s]; k >= 0)
                found.push_back(k);
    };
    if (mr.gotomode == 2) {
        lookup(gobcol::caption, pieces(mr.name));
    } else if (mr.gotomode == 3) {
        std::string values = mr.datastr;
        // The text has the form column:value;value and is cut at the first colon, so the values
        // themselves may contain colons.
        const std::size_t colon = values.find(':');
        if (colon == std::string::npos)
            return false;
        const int32_t column = r_Dra::gobColIndex(objects, values.substr(0, colon));
        lookup(column, pieces(values.substr(colon + 1)));
    } else if (mr.gotomode == 4) {
        if (!doSelect(mr))
            return false;
        found.assign(gobFilter->selected.begin(), gobFilter->selected.end());
        // The indices belong to the array that doSelect searched, so objects is switched to that
        // one before they are used.
        objects = gobFilter->fg;
    }
    TgrowBox box;
    for (const int32_t k : found)
        if (const Tgob* gob = objects->getItem(k))
            box.add(*gob);
    if (!box.started)
        return false;
    const double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
    if (view) {
        view->centrex = (x1 + x2) / 2;
        view->centrey = (y1 + y2) / 2;
        if (positive(mr.minscale) && view->width() > 0 && view->height() > 0) {
            const double m = std::max((x2 - x1) / view->width(), (y2 - y1) / view->height());
            const double ppmm = os ? os->screenPPMM() : view->ppmm();
            // minscale is a lower limit. A box 2000 units wide on 1000 pixels gives m = 2, at 4
            // pixels per millimetre 4 * 2 * 1000 = 8000; with a minscale of 10000 the view gets
            // 10000. A single point gives m = 0 and so lands on the limit as well.
            setScale(std::max(ppmm * m * 1000, mr.minscale));
        }
    }
    return true;
}

// Points the filter at one set of objects and runs the criteria over it. An existing file comes
// first, then the layer the command means, then the live objects. True means that gobFilter->fg is
// set and the search has run, though it may have selected nothing, so callers must still check
// selected.
bool TmacroHub::doSelect(TmacroRec& mr) {
    if (!gobFilter)
        gobFilter = std::make_unique<TgobFilter>(nullptr);
    fileObjects.reset();
    TgobArray* objects = nullptr;
    const bool fromFile = !mr.filename.empty() && (os ? os->FileExists(mr.filename) : false);
    if (fromFile) {
        fileObjects = std::make_unique<TgobArray>();
        TreadDra2 reader;
        if (!reader.Read(*fileObjects, mr.filename)) {
            log("doSelect: \"" + mr.filename + "\" could not be read");
            fileObjects.reset();
            gobFilter->setG(nullptr);
            return false;
        }
        objects = fileObjects.get();
    } else if (const int32_t i = layerIndex(mr); i >= 0) {
        Tlayer& layer = *project->layers->getLayer(i);
        if (!Tlayer::isVectorType(layer.ftype) || layer.getcount() == 0 || !layer.getItem(0)) {
            gobFilter->setG(nullptr);
            return false;
        }
        objects = layer.getItem(0)->getg();
    } else {
        objects = liveObjects();
    }
    gobFilter->setG(objects);
    if (!objects || mr.criteria.empty())
        return false;
    filterList.clear();
    for (const std::string& line : pieces(mr.criteria))
        filterList.add(line);
    gobFilter->setFilter(filterList);
    gobFilter->search();
    if (!fromFile)
        return true;
    // Objects read from a file are written to the target when it names a drawing file, then
    // freed: what follows acts on nothing.
    if (!mr.target.empty() && os && os->ValidFilename(mr.target, false) &&
        os->getFileType(mr.target) == 1) {
        TwriteDra writer;
        if (!writer.write(*fileObjects, mr.target))
            log("doSelect: \"" + mr.target + "\" could not be written");
    } else if (!mr.target.empty()) {
        log("doSelect: \"" + mr.target + "\" is not a drawing file; nothing written");
    }
    // The filter lets go of the array before it is freed on the next line; otherwise it would keep
    // a dangling pointer for the next command.
    gobFilter->setG(nullptr);
    fileObjects.reset();
    return false;
}

// Writes name=value pairs from styleStr into the own style of each selected object. It works on
// the selection left by doSelect, so that has to succeed first. The text is parsed once into codes
// and numbers, which are then applied to the objects.
bool TmacroHub::doModifystyle(TmacroRec& mr) {
    if (!gobFilter || gobFilter->selected.empty() || mr.styleStr.empty() || !gobFilter->fg)
        return false;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    bool anyPair = false;
    for (const std::string& piece : pieces(mr.styleStr)) {
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos)
            continue;
        anyPair = true;
        const std::string name = Tos::Trim(piece.substr(0, eq));
        const std::string value = Tos::Trim(piece.substr(eq + 1));
        const int32_t code = r_fancyStyle::strToCode(name);
        const int32_t type = r_fancyStyle::codeType(code);
        // A style's name and its object type are no properties of an object's own style.
        if (code == 0 || type == r_fancyStyle::typeString || type == r_fancyStyle::enumObjectType) {
            log("modify style: \"" + name + "\" sets nothing");
            continue;
        }
        int32_t v = 0;
        if (type == r_fancyStyle::typeBoolean) {
            std::string lowered = value;
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Only "yes", in upper or lower case, switches a property on; other text, "true" and
            // "1" included, gives 0.
            v = lowered == "yes" ? 1 : 0;
        } else if (type == r_fancyStyle::typeReal) {
            // Real values are kept as whole hundredths: "1.25" becomes 125. The range is tested
            // before rounding because the result must fit in 32 bits.
            const double d = Tos::StrToDoubleUK(value) * 100;
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<int32_t>::max())
                continue;
            v = static_cast<int32_t>(std::lround(d));
        } else if (type == r_fancyStyle::typeFont) {
            v = fontman ? fontman->fontID(value) : r_fancyStyle::textToValue(code, value);
        } else if (type >= r_fancyStyle::enumObjectType) {
            v = r_fancyStyle::EnumerationStrToCode(type, value);
        } else {
            v = Tos::StrToInt(value);
        }
        pairs.emplace_back(code, v);
    }
    TgobArray& g = *gobFilter->fg;
    for (const int32_t k : gobFilter->selected) {
        Tgob* gob = g.getItem(k);
        if (!gob)
            continue;
        for (const auto& pair : pairs) {
            const int32_t code = pair.first;
            // Each entry holds a code in x and its value in y. Replacing an entry that is already
            // there keeps repeated commands from piling up several values for one code.
            auto it = std::find_if(gob->microstyle.begin(), gob->microstyle.end(),
                                   [code](const TPoint& p) { return p.x == code; });
            if (it != gob->microstyle.end())
                it->y = pair.second;
            else
                gob->microstyle.push_back({code, pair.second});
        }
    }
    if (!pairs.empty())
        g.setChanged(true);
    return anyPair;
}

// Sets columns of one object from name=value lines. The cut is at the first equals sign, so
// "note=a=b" sets note to "a=b". Lines without the sign and names that match no column are
// skipped, and the rest still apply.
void TmacroHub::applyAttributes(Tgob& gob, TgobArray* collection,
                                const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = Tos::Trim(line.substr(0, eq));
        const int32_t column = r_Dra::gobColIndex(collection, name);
        if (column == gobcol::none)
            continue;
        gob.setcol(column, Tos::Trim(line.substr(eq + 1)));
    }
}

bool TmacroHub::addObject(TmacroRec& mr) {
    TgobArray* live = liveObjects();
    if (!live)
        return false;
    std::string why;
    if (mr.obType != obPoint && mr.obType != obLine && mr.obType != obPolygon)
        why = "no object type";
    else if (mr.xy.empty())
        why = "no points";
    else
        for (Txyvalues& part : mr.xy)
            if (!enoughPoints(mr.obType, part, why))
                break;
    if (!why.empty()) {
        log("add object: nothing added: " + why);
        return false;
    }
    TpolyXyValues parts = mr.xy;
    // Points and lines are made from the first part alone; further parts are kept for polygons.
    if (mr.obType != obPolygon)
        parts.resize(1);
    Tgob* gob = live->add(mr.obType, parts);
    if (!gob)
        return false;
    applyAttributes(*gob, live, mr.files);
    gob->updateBounds();
    // The collection's box grows by the new object's (a whole recount per object would make a
    // long script of additions quadratic).
    TgrowBox box;
    // The new object is already counted, so more than one means the collection's box held
    // something before. For the first object the old box is left out, as its corners would
    // describe no object.
    if (live->getcount() > 1) {
        box.started = true;
        box.x1 = live->x1;
        box.y1 = live->y1;
        box.x2 = live->x2;
        box.y2 = live->y2;
    }
    box.add(*gob);
    live->x1 = box.x1;
    live->y1 = box.y1;
    live->x2 = box.x2;
    live->y2 = box.y2;
    snapshot(53);
    return true;
}

bool TmacroHub::modifyObjects(TmacroRec& mr) {
    // Without attribute lines there is nothing to set, so the search is not run at all. Objects of
    // a file never get this far, because doSelect returns false for them.
    if (mr.files.empty() || !doSelect(mr) || gobFilter->selected.empty())
        return false;
    TgobArray& g = *gobFilter->fg;
    for (const int32_t k : gobFilter->selected)
        if (Tgob* gob = g.getItem(k))
            applyAttributes(*gob, &g, mr.files);
    if (searchedLive())
        snapshot(54);
    return true;
}

bool TmacroHub::deleteObjects(TmacroRec& mr) {
    if (!doSelect(mr) || gobFilter->selected.empty())
        return false;
    TgobArray& g = *gobFilter->fg;
    // Asked now because the answer depends on the filter's target, which is dropped before the
    // deletion.
    const bool live = searchedLive();
    // Mark, then close the gaps in one pass.
    std::vector<char> marked(static_cast<std::size_t>(g.getcount()), 0);
    for (const int32_t k : gobFilter->selected)
        if (k >= 0 && k < g.getcount())
            marked[static_cast<std::size_t>(k)] = 1;
    // The selection holds indices that go stale once the gaps are closed, so the filter is
    // detached first; g still refers to the array itself.
    gobFilter->setG(nullptr);
    g.DeleteMarked(marked);
    g.updateBounds();
    if (live)
        snapshot(55);
    return true;
}

// Applies a command's settings to a new or existing layer. Opacity, name, drop distances and mask
// file count as not given when zero, negative or empty and then keep the layer's values, while
// visibility and colour are written each time.
void TmacroHub::setLayerProperties(Tlayer& layer, const TmacroRec& mr) {
    if (!layer.mask)
        layer.mask = std::make_unique<Tmask>(&layer);
    // Zero stands for not given, so this command cannot set an opacity of 0; values above 100 are
    // held at 100.
    if (mr.opacity > 0)
        layer.mask->m.opacity = std::min(mr.opacity, 100);
    if (!mr.name.empty())
        layer.name = mr.name;
    layer.fhidden = !mr.visible;
    if (positive(mr.dropin))
        layer.dropIn = mr.dropin;
    if (positive(mr.dropout))
        layer.dropOut = mr.dropout;
    layer.mask->m.monoColour = static_cast<int32_t>(mr.colour);
    if (!mr.maskfile.empty()) {
        layer.mask->setName(mr.maskfile);
        layer.mask->m.grey = mr.maskInsideGrey;
        layer.mask->m.outergrey = mr.maskOutsideGrey;
        layer.mask->m.outerOpacity = std::clamp(mr.maskOutside, 0, 100);
    }
    if (Tlayer::isVectorType(layer.ftype)) {
        // A command that gives no link or style choice keeps the layer's own.
        if (!mr.datastr.empty()) {
            if (!layer.dataLink)
                layer.dataLink = std::make_unique<TdataLinkLite>();
            layer.dataLink->loadFromStr(mr.datastr);
        }
        if (!mr.styleStr.empty()) {
            if (!layer.styleChoice)
                layer.styleChoice = std::make_unique<TstyleChoice>();
            layer.styleChoice->loadfromStr(mr.styleStr);
        }
    }
}

// Adds either one file or a set of files from a directory, then applies the command's properties.
// If the list refuses them it returns false and logs the reason left in r_layers::lasterror.
bool TmacroHub::addLayer(TmacroRec& mr) {
    if (!project || !project->layers)
        return false;
    Tlayers& layers = *project->layers;
    int32_t i = -1;
    if (!mr.filename.empty()) {
        i = layers.add(mr.filename);
        if (i < 0) {
            log("add layer: \"" + mr.filename + "\" not added: " + r_layers::lasterror);
            return false;
        }
        Tlayer& layer = *layers.getLayer(i);
        // The view follows only the first layer of a project; later ones leave it where the user
        // has it. Layers of file class 2 bring their own resolution, others are fitted by their
        // bounds.
        if (layers.getcount() == 1 && view) {
            layer.UpdateBounds();
            if (layer.fileClass == 2)
                setMp(layer.fmp);
            else
                setScale(fitScale(layer.fx1, layer.fy1, layer.fx2, layer.fy2));
            view->centrex = (layer.fx1 + layer.fx2) / 2;
            view->centrey = (layer.fy1 + layer.fy2) / 2;
        }
    } else {
        std::string names;
        for (const std::string& f : mr.files)
            names += (names.empty() ? "" : "|") + f;
        i = layers.add(mr.dir, names);
        if (i < 0) {
            log("add layer: the files of \"" + mr.dir + "\" not added: " + r_layers::lasterror);
            return false;
        }
        lastLay = layers.getLayer(i);
    }
    setLayerProperties(*layers.getLayer(i), mr);
    return true;
}

bool TmacroHub::moveToLive(TmacroRec& mr) {
    const int32_t i = layerIndex(mr);
    if (i < 0 || !project->live)
        return false;
    Tlayer& layer = *project->layers->getLayer(i);
    Tlivelayer& live = *project->live;
    if (Tlayer::isVectorType(layer.ftype)) {
        // Command 48 adds the layer's objects to those already live, and 47 replaces them.
        if (mr.command == 48)
            live.append(layer);
        else
            live.load(layer);
        if (layer.styleChoice) {
            if (!live.styleChoice)
                live.styleChoice = std::make_unique<TstyleChoice>();
            live.styleChoice->assign(*layer.styleChoice, false);
            if (!live.styleChoice->labelOptions.empty())
                live.styleChoice->labelVisible = true;
        }
        snapshot(mr.command);
    }
    // Comes last because layer refers to an entry of this very list and must not be used once the
    // entry is gone.
    project->layers->Delete(i);
    redrawcnt = 0;
    return true;
}

bool TmacroHub::loadLive(TmacroRec& mr) {
    if (!project || !project->live)
        return false;
    Tlivelayer& live = *project->live;
    // Appending to an empty live layer is treated as loading, so it can also set the scale below.
    const bool appending = mr.append && !live.empty();
    const bool read = appending ? live.append(mr.filename) : live.load(mr.filename);
    if (!read) {
        log("load live layer: \"" + mr.filename + "\" not read");
        return false;
    }
    snapshot("load file");
    // The scale is fitted only when the objects were loaded rather than appended and the project
    // has no other layers whose view would be disturbed.
    if (!appending && project->layers && project->layers->getcount() == 0 && live.fg) {
        live.fg->updateBounds();
        setScale(fitScale(live.fg->x1, live.fg->y1, live.fg->x2, live.fg->y2));
    }
    return true;
}

// Writes the live objects in the format that the file name's type calls for. The result covers the
// write itself, but doMacro does not look at it, so a failed save shows up in the log alone.
bool TmacroHub::saveLive(const TmacroRec& mr) {
    TgobArray* live = liveObjects();
    if (!live || !os)
        return false;
    bool ok = false;
    switch (os->getFileType(mr.filename)) {
    case 1: {
        TwriteDra writer;
        ok = mr.onlySelected ? writer.writeState(*live, mr.filename, 4)
                             : writer.write(*live, mr.filename);
        break;
    }
    case 2:
    case 27: {
        Tcsv csv;
        ok = csv.write(*live, mr.filename);
        break;
    }
    case 211: {
        TgobArray selected;
        TgobArray* source = live;
        if (mr.onlySelected) {
            // The selected objects go into a local collection that lives until the end of this
            // case, long enough for the writer to use it through source.
            selected.copy(*live, true);
            source = &selected;
        }
        // Without a layer list to supply a coordinate system the file is marked as British
        // National Grid, EPSG 27700.
        const int32_t epsg = project && project->layers ? project->layers->epsgCode : 27700;
        ok = r_formats::writeGpkg(*source, epsg, mr.filename, false);
        if (!ok)
            log("save live layer: " + r_formats::lasterror);
        else if (!r_formats::lastwarning.empty())
            log("save live layer: " + r_formats::lastwarning);
        break;
    }
    default:
        log("save live layer: \"" + mr.filename + "\" is of no type the live layer is saved as");
        return false;
    }
    if (!ok)
        log("save live layer: \"" + mr.filename + "\" not written");
    return ok;
}

} // namespace qv
