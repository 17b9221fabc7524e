// The action manager's dispatch and its live-layer, inherit, marker and selection actions; the
// vertex actions are in TactionMan_vertex.cpp, the topology actions in TactionMan_topo.cpp.
#include "view/TactionMan.h"

#include "controls/Tpick.h"
#include "foundation/ThitList.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "storage/Tcolumns.h"
#include "topology/TbufferPolys.h"
#include "topology/TpolyNet.h"
#include "topology/TpolyTidy.h"
#include "view/TbackUpLive.h"
#include "view/Tmarkers.h"
#include "view/TpolyAdd.h"

#include <charconv>

namespace qv {

namespace {

// A number as text with "." as the decimal point, as short as it reads back exactly.
std::string numberText(double v) {
    // The shortest text that reads back to the same double has at most 24 characters, so 32 bytes
    // hold any value. std::to_chars ignores the locale, so 0.5 gives "0.5" even where the system
    // writes a decimal comma. It adds no terminating zero, which is why the string is built up to
    // r.ptr.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The file type code of the program's drawing files.
constexpr int32_t kDrawingFile = 1;

} // namespace

// The hit list exists from the start, so a caller can fill it before the first execute.
TactionMan::TactionMan() : hits(std::make_unique<ThitList>()) {
    clear();
}

TactionMan::~TactionMan() {
    clear();
}

// Assigning through the base reference resets just the TpendingFields part. A field added to that
// struct is therefore reset without more code here, while a field added to TactionMan itself
// survives each execute.
void TactionMan::clear() {
    static_cast<TpendingFields&>(*this) = TpendingFields{};
}

std::string TactionMan::getSaveFilename(int32_t fileType) {
    Tpick picker;
    return picker.Save("live", fileType) ? picker.getFname() : std::string();
}

std::string TactionMan::getOpenFilename(int32_t fileType) {
    Tpick picker;
    return picker.Open("live", fileType) ? picker.getFname() : std::string();
}

// A name set by the caller suppresses the dialog. An empty result means the user cancelled, and
// the actions then stop without writing anything.
std::string TactionMan::fileToSave() {
    return pendingFilename.empty() ? getSaveFilename(kDrawingFile) : pendingFilename;
}

std::string TactionMan::fileToOpen() {
    return pendingFilename.empty() ? getOpenFilename(kDrawingFile) : pendingFilename;
}

// The tens digit group picks the handler: 111 / 10 is 11, so 111 goes to the vertex actions
// together with 101 to 109. A std::exception from a handler is logged and ends as false, so the
// pending fields are reset on that path too; what the handler had changed by then is not rolled
// back here.
bool TactionMan::execute(int32_t code) {
    bool result = false;
    try {
        // The handlers use g without testing it, so this test must stay in front of them.
        if (g) {
            switch (code / 10) {
            case 0:
                result = executeLive(code);
                break;
            case 6:
                // Codes 61 to 69 land in the same group and are refused.
                result = code == 60 && executeInherit();
                break;
            case 10:
            case 11:
                result = executeVertex(code);
                break;
            case 12:
            case 13:
                result = executeTopo(code);
                break;
            case 14:
            case 15:
                result = executeMarker(code);
                break;
            case 16:
                result = executeSelection(code);
                break;
            default:
                break;
            }
        }
    } catch (const std::exception& e) {
        log("execute " + std::to_string(code) + ": " + e.what());
        result = false;
    }
    // The handlers read the pending fields, so the reset has to come last. A caller must fill them
    // again, selG included, before the next execute.
    clear();
    return result;
}

// Codes and values are paired by position, so lists of different length are refused before any
// object is touched. True means that the lists were usable, not that some value became different.
bool TactionMan::setAttributes(TgobArray& target, const TiList& codes,
                               const std::vector<std::string>& values) {
    if (target.count() == 0 || codes.empty() || codes.size() != values.size())
        return false;
    for (int32_t i = 0; i < target.count(); ++i)
        if (Tgob* ob = target.getItem(i))
            for (std::size_t k = 0; k < codes.size(); ++k)
                ob->setcol(codes[k], values[k]);
    return true;
}

// An empty collection answers false. Otherwise the change flag is raised once, after the loop,
// whether or not an object had a style to drop.
bool TactionMan::dropOwnStyles(TgobArray& target) {
    if (target.count() == 0)
        return false;
    for (int32_t i = 0; i < target.count(); ++i)
        if (Tgob* ob = target.getItem(i))
            ob->microstyle.clear();
    target.setChanged(true);
    return true;
}

bool TactionMan::executeLive(int32_t code) {
    switch (code) {
    case 1:
        // The cleared layer is an undo step of its own, after any edit still waiting for its
        // snapshot: undo brings the objects back.
        if (bul)
            bul->applyPending();
        g->clearObjects();
        g->setChanged(true);
        if (markers)
            markers->clear();
        if (bul)
            bul->save("clear live layer");
        return true;
    case 2: {
        // With a handler set, neither the picker nor the writer runs, and the action answers true
        // once the handler returns.
        if (onSaveLiveAsLayer) {
            onSaveLiveAsLayer.raise(this);
            return true;
        }
        const std::string name = fileToSave();
        if (name.empty())
            return false;
        pendingFilename = name;
        TwriteDra writer;
        return writer.write(*g, name);
    }
    case 3:
    case 4: {
        const std::string name = fileToOpen();
        if (name.empty())
            return false;
        // Read aside first: a file that cannot be read leaves the live layer as it was.
        TgobArray read;
        TreadDra2 reader;
        if (!reader.Read(read, name))
            return false;
        if (code == 3) {
            // The drawing comes whole, so that saving the live layer again loses nothing of it.
            g->copyWhole(read);
        } else {
            g->append(read, true, false);
        }
        // Both ways of reading bring in new objects, so the bounds are computed again before the
        // layer is marked changed.
        g->updateBounds();
        g->setChanged(true);
        return true;
    }
    case 5:
        return setAttributes(*g, attCodes, attValues);
    case 6:
        return dropOwnStyles(*g);
    default:
        return false;
    }
}

// Gives each live object the properties and values of the first source polygon found to contain
// its seed point. The columns are matched first, so that values can then be copied by column
// number. An object without a seed, or with no polygon around it, is passed over.
bool TactionMan::executeInherit() {
    if (!sourceG)
        return false;
    Tcolumns& to = g->columns();
    Tcolumns& from = sourceG->columns();
    // Target column of each source column, added with the source's type when missing.
    TiList map(static_cast<std::size_t>(from.count()), -1);
    for (int32_t c = 0; c < from.count(); ++c) {
        const Tcolumn* col = from.getitem(c);
        // Columns match by name, and an existing target column keeps its own type. With source
        // columns "a" and "b" and a target holding just "b", "a" is added as column 1 and the map
        // becomes {1, 0}.
        int32_t k = to.indexOf(col->name);
        if (k < 0) {
            to.Add(col->fttype, col->name);
            k = to.count() - 1;
        }
        map[static_cast<std::size_t>(c)] = k;
    }
    std::vector<int32_t> candidates;
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* ob = g->getItem(i);
        if (!ob)
            continue;
        g->getseed(*ob);
        // The x coordinate doubles as the flag for a seed that could not be found.
        if (ob->seedx == seedNotComputed)
            continue;
        const double x = ob->seedx;
        const double y = ob->seedy;
        candidates.clear();
        // The search box is the seed point itself, with no width or height. It merely narrows the
        // choice: a candidate must still be a polygon and pass the exact inPolygon test.
        sourceG->boxCandidates(x, y, x, y, candidates);
        for (int32_t j : candidates) {
            Tgob* poly = sourceG->getItem(j);
            if (!poly || poly->fobtype != obPolygon ||
                !lineman->inPolygon(x, y, poly->xy, poly->x1, poly->y1, poly->x2, poly->y2))
                continue;
            // The polygon's unique id, style, justification and label, without its values.
            ob->inherit(*poly, false);
            for (std::size_t c = 0; c < map.size(); ++c)
                ob->setRawValue(map[c], poly->rawValue(static_cast<int32_t>(c)));
            // The first containing polygon wins, so where source polygons overlap the order of the
            // candidates decides.
            break;
        }
    }
    g->setChanged(true);
    // The layer's attributes are in place; the action reports no acted state of its own.
    return false;
}

bool TactionMan::executeMarker(int32_t code) {
    if (!markers)
        return false;
    // The default index of -1 fails this test, so an action that needs a marker is refused when
    // the caller named none.
    auto valid = [&] { return pendingIndex >= 0 && pendingIndex < markers->count(); };
    switch (code) {
    case 140: {
        Tgob* m = markers->getitem(markers->add(pendingCaption, pendingX, pendingY));
        // Value and colour go to columns 0 and 1. Zero, the default, means not given and leaves
        // the column alone.
        if (m && pendingValue > 0)
            m->setRawValue(0, numberText(pendingValue));
        if (m && pendingColour > 0)
            m->setRawValue(1, std::to_string(pendingColour));
        return true;
    }
    case 141:
        markers->clear();
        return true;
    case 142: {
        const std::string name = fileToSave();
        return !name.empty() && markers->saveAs(name);
    }
    case 143:
        if (!valid())
            return false;
        markers->Delete(pendingIndex);
        return true;
    case 144: {
        const std::string name = fileToOpen();
        return !name.empty() && markers->load(name);
    }
    case 145:
    case 146:
        // The flag is set, yet the answer is false, so a caller cannot take false as proof that
        // nothing happened.
        markers->visible = code == 146;
        return false;
    case 147:
    case 148: {
        // The markers are cleared only once the line or polygon is in the live layer, so a failure
        // on the way leaves them in place.
        Txyvalues points;
        if (!markers->toLine(points, code == 148))
            return false;
        Tgob* ob = g->add(code == 148 ? obPolygon : obLine, points);
        if (!ob)
            return false;
        if (code == 148)
            lineman->closeLoop(ob->xy[0]);
        ob->updateBounds();
        markers->clear();
        return true;
    }
    case 149:
        if (!valid())
            return false;
        // The caption is taken as it is, so an empty one blanks the marker's text; action 150
        // keeps the old text instead.
        markers->getitem(pendingIndex)->fcaption = pendingCaption;
        return true;
    case 150: {
        if (!valid())
            return false;
        Tgob* m = markers->getitem(pendingIndex);
        if (!m->xy.empty() && !m->xy[0].empty()) {
            // A zero coordinate means keep, and each axis is judged alone: pendingX 5 with
            // pendingY 0 moves a marker from (2, 3) to (5, 3).
            if (pendingX != 0)
                m->xy[0][0].x = pendingX;
            if (pendingY != 0)
                m->xy[0][0].y = pendingY;
            m->updateBounds();
        }
        if (!pendingCaption.empty())
            m->fcaption = pendingCaption;
        if (pendingValue > 0)
            m->setRawValue(0, numberText(pendingValue));
        if (pendingColour > 0)
            m->setRawValue(1, std::to_string(pendingColour));
        return true;
    }
    case 151:
        for (int32_t i = 0; i < markers->count(); ++i) {
            Tgob* m = markers->getitem(i);
            if (!m || m->xy.empty() || m->xy[0].empty())
                continue;
            // Each marker with a position becomes a point with the same caption, fid and style
            // number.
            Tgob* p = g->addPoint(m->xy[0][0].x, m->xy[0][0].y);
            p->fcaption = m->fcaption;
            p->fid = m->fid;
            p->styleNumber = m->styleNumber;
            p->updateBounds();
        }
        markers->clear();
        return true;
    default:
        return false;
    }
}

bool TactionMan::executeSelection(int32_t code) {
    if (!selG)
        return false;
    switch (code) {
    case 160: {
        if (selG->count() == 0)
            return false;
        // Mark each selected object's slot, then close the gaps once: a search and a shifting
        // delete per object would be quadratic in a large selection.
        std::vector<char> marked(static_cast<std::size_t>(g->count()), 0);
        for (int32_t i = 0; i < selG->count(); ++i) {
            const Tgob* ob = selG->slot(i);
            if (!ob)
                continue;
            // The stored index is used only if that slot really holds the object; otherwise the
            // slower search finds it. An object that is not in the live layer gets no mark.
            int32_t k = static_cast<int32_t>(ob->index);
            if (g->slot(k) != ob)
                k = g->IndexOf(ob);
            if (k >= 0 && k < g->count())
                marked[static_cast<std::size_t>(k)] = 1;
        }
        // The selection points to the same objects as the live layer, so it is emptied before they
        // are deleted and keeps no pointer to them.
        selG->clearObjects();
        g->DeleteMarked(marked);
        g->updateBounds();
        if (bul)
            bul->save("delete selection");
        return true;
    }
    case 161:
        // The state is reset while the selection can still reach its objects; after clearObjects
        // it no longer can.
        for (int32_t i = 0; i < selG->count(); ++i)
            if (Tgob* ob = selG->slot(i))
                ob->state = 0;
        selG->clearObjects();
        return true;
    case 162: {
        const std::string name = fileToSave();
        if (name.empty())
            return false;
        TwriteDra writer;
        return writer.write(*selG, name);
    }
    case 163:
        return setAttributes(*selG, attCodes, attValues);
    case 164:
        return dropOwnStyles(*selG);
    default:
        return false;
    }
}

TpolyAdd& TactionMan::overlay() {
    if (!polyAdd)
        polyAdd = std::make_unique<TpolyAdd>();
    return *polyAdd;
}

TpolyTidy& TactionMan::tidier() {
    if (!polyTidy)
        polyTidy = std::make_unique<TpolyTidy>();
    // The handler is attached on each call, not just on creation, so the engine handed out reports
    // its progress here.
    polyTidy->onPercent = {this, &TactionMan::doEnginePercent};
    return *polyTidy;
}

TbufferPolys& TactionMan::buffers() {
    if (!bufferPolys)
        bufferPolys = std::make_unique<TbufferPolys>();
    bufferPolys->onPercent = {this, &TactionMan::doEnginePercent};
    return *bufferPolys;
}

// The sender arrives as a general object. One that is not a TqvObject has no percentage to pass on
// and is ignored.
void TactionMan::doEnginePercent(plat::TObject* sender) {
    if (auto* engine = dynamic_cast<TqvObject*>(sender))
        setpercent(engine->percent());
}

TpolyNet& TactionMan::net() {
    if (!polyNet)
        polyNet = std::make_unique<TpolyNet>();
    return *polyNet;
}

} // namespace qv
