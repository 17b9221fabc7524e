#include "objects/r_DraFile.h"

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobPool.h"
#include "objects/TpagesAhead.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "storage/Tcolumns.h"

#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace qv::r_Dra {

namespace {

constexpr int32_t draFileType = 1;
constexpr std::streamoff headerSize = 24;

int32_t i32(const unsigned char* b) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | b[k];
    return static_cast<int32_t>(v);
}

bool isDraName(const std::string& name) {
    return os && os->getFileType(name) == draFileType;
}

// The object type a record code stands for; 0 for records that are no object.
int32_t typeOfRecord(uint8_t code) {
    switch (code) {
    case 1:
    case 21:
    case 24:
        return obLine;
    case 2:
        return obPolygon;
    case 3:
    case 20:
        return obPoint;
    case 4:
        return obText;
    case 54:
        return 54;
    default:
        return 0;
    }
}

// From this many objects on, the pages they will fill are faulted in beside the reading.
constexpr int32_t pagesAheadFrom = 16384;
// The reading thread tells the one faulting pages in where the heap ends once every so many
// objects (some tens of kilobytes of vertices).
constexpr int32_t heapLookEvery = 256;

// The objects' pool blocks made ready for a reading and its heap faulted in beside it; whatever
// was made ready and not used goes back to the pool's lazily kept blocks when the reading ends,
// also when it ends early.
class TroomAhead {
public:
    explicit TroomAhead(int32_t objects) {
        if (objects < pagesAheadFrom)
            return;
        heapForWholeReads();
        // The blocks are mapped before the thread starts: mapping waits for any page being
        // faulted in.
        pool = Tgob::pool();
        try {
            const std::vector<void*> blocks =
                pool ? pool->prepare(static_cast<std::size_t>(objects)) : std::vector<void*>();
            pages.emplace();
            pages->add(blocks, TgobPool::blockSize);
        } catch (const std::exception&) {
            // No thread or no room for the list: the reading faults its own pages in, as
            // without, and the blocks made ready are still used or given back.
            pages.reset();
        }
    }
    ~TroomAhead() {
        pages.reset();
        if (pool)
            pool->settle();
    }
    TroomAhead(const TroomAhead&) = delete;
    TroomAhead& operator=(const TroomAhead&) = delete;

    void at(int32_t i) {
        if (pages && i % heapLookEvery == 0)
            pages->followHeap();
    }

private:
    std::optional<TpagesAhead> pages;
    TgobPool* pool = nullptr;
};

// Hands every object of a reader that is done with its file over to the collection, with the
// schema, settings and box: the objects the reader decoded become the collection's own, so the
// drawing is held once and nothing is copied. The reader's collection is left with empty slots
// and unchanged, so that freeing the reader writes nothing back.
void takeObjects(TreadDra2& reader, TgobArray& collection) {
    TgobArray& source = *reader.g;
    collection.clear();
    if (source.hasColumns())
        collection.getColumns().assign(*source.fcolumns);
    const int32_t n = source.getcount();
    // Every object is decoded in file order, and the records behind it are freed as it goes, so
    // that the reading's peak holds the objects and little of the index; what is left of the
    // index is freed before the collection's slots are made.
    const std::vector<int32_t>& order = reader.records.obList;
    TroomAhead room(n);
    for (int32_t i = 0; i < n; ++i) {
        room.at(i);
        (void)source.getItem(i);
        const std::size_t next = static_cast<std::size_t>(i) + 1;
        if (next < order.size() &&
            source.record(static_cast<int32_t>(next)) == static_cast<int32_t>(next) &&
            order[next] > order[next - 1])
            reader.records.dropBefore(static_cast<std::size_t>(order[next]));
    }
    std::deque<TdraEntry>().swap(reader.records.a);
    reader.records.firstKept = 0;
    std::vector<int32_t>().swap(reader.records.obList);
    // The reader's slots become the collection's: the objects are held once and their slots
    // too, where a list of them and a second array of slots would add to the reading's peak.
    collection.takeSlots(source);
    collection.copySettings(source);
    collection.x1 = source.x1;
    collection.y1 = source.y1;
    collection.x2 = source.x2;
    collection.y2 = source.y2;
    collection.updateBounds();
    source.setChanged(false);
}

} // namespace

bool ReadDra(TgobArray& collection, const std::string& name) {
    plat::FileIdentity identity;
    return ReadDra(collection, name, identity);
}

bool ReadDra(TgobArray& collection, const std::string& name, plat::FileIdentity& identity) {
    return isDraName(name) && ReadDrawing(collection, name, identity);
}

bool ReadDrawing(TgobArray& collection, const std::string& name, plat::FileIdentity& identity) {
    TreadDra2 reader;
    if (!reader.Open(name) || reader.damaged())
        return false;
    takeObjects(reader, collection);
    identity = reader.openedAs();
    return true;
}

bool ReadDraFile(TgobArray*& collection, const std::string& name) {
    if (!isDraName(name))
        return false;
    auto fresh = std::make_unique<TgobArray>();
    if (!ReadDra(*fresh, name))
        return false;
    collection = fresh.release();
    return true;
}

bool SaveDraFile(TgobArray& collection, const std::string& name) {
    TwriteDra writer;
    return writer.write(collection, name);
}

bool replacedSince(const std::string& name, const plat::FileIdentity& readAs) {
    return plat::fileIdentity(name) != readAs;
}

std::string saveEditsBeside(TgobArray& collection, const std::string& name) {
    const std::filesystem::path original(name);
    const std::string stem = (original.parent_path() / original.stem()).string();
    const std::string ext = original.extension().string();
    std::string beside;
    std::error_code ec;
    for (int n = 1; n < 10000; ++n) {
        beside = stem + (n == 1 ? " (edits)" : " (edits " + std::to_string(n) + ")") + ext;
        if (!std::filesystem::exists(beside, ec) && !ec)
            break;
        beside.clear();
    }
    const std::string changed = "The drawing " + name +
                                " was changed by another program after it was read, so it was " +
                                "left as that program wrote it.";
    if (beside.empty() || !SaveDraFile(collection, beside)) {
        plat::report(plat::ReportKind::Error,
                     changed + " Your edits could not be saved beside it either" +
                         (beside.empty() ? "." : " (" + beside + ")."));
        return {};
    }
    plat::report(plat::ReportKind::Warning, changed + " Your edits were saved to " + beside + ".");
    return beside;
}

bool DraBounds(const std::string& name, double& x1, double& y1, double& x2, double& y2) {
    std::ifstream in(name, std::ios::binary);
    unsigned char h[22];
    if (!in || !in.read(reinterpret_cast<char*>(h), sizeof h))
        return false;
    x1 = i32(h + 6) / 100.0;
    y1 = i32(h + 10) / 100.0;
    x2 = i32(h + 14) / 100.0;
    y2 = i32(h + 18) / 100.0;
    return x1 <= x2 && y1 <= y2;
}

bool DRAcontains(const std::string& name, const std::bitset<256>& types) {
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    std::streamoff pos = headerSize;
    unsigned char h[6];
    while (pos + 6 <= size) {
        in.seekg(pos);
        if (!in.read(reinterpret_cast<char*>(h), sizeof h))
            return false;
        const int32_t length = i32(h + 2);
        if (length < 6 || length > size - pos)
            return false;
        if (types.test(static_cast<std::size_t>(typeOfRecord(h[1]))))
            return true;
        pos += length;
    }
    return false;
}

void quickDraw(Tview& view, TgobArray& collection) {
    quickDraw(view, collection, std::bitset<256>());
}

void quickDraw(Tview& view, TgobArray& collection, const std::bitset<256>& states) {
    if (!view.canvas)
        return;
    plat::gfx::Canvas& canvas = *view.canvas;
    const int32_t brushColour = canvas.brush().color();
    canvas.brush().setColor(0xFFFFFF);
    canvas.fillRect(view.box);
    canvas.brush().setColor(brushColour);
    canvas.pen().setWidth(1);
    const int32_t r = os ? os->gp(4) : 4;
    Tpoints pts;
    TiList rings;
    for (int32_t i = 0; i < collection.getcount(); ++i) {
        Tgob* gob = collection.getItem(i);
        if (!gob || gob->xy.empty())
            continue;
        if (states.any() && (gob->state < 0 || gob->state > 255 ||
                             !states.test(static_cast<std::size_t>(gob->state))))
            continue;
        switch (gob->obType()) {
        case obPoint: {
            if (gob->xy[0].empty())
                break;
            int32_t x = 0, y = 0;
            view.screenXY(gob->xy[0][0].x, gob->xy[0][0].y, x, y);
            canvas.ellipse(x - r, y - r, x + r, y + r);
            break;
        }
        case obLine: {
            pts.clear();
            for (const Txyvalues& part : gob->xy)
                for (const xyrec& v : part) {
                    TPoint p{};
                    view.screenXY(v.x, v.y, p.x, p.y);
                    pts.push_back(p);
                }
            if (pts.size() > 1)
                canvas.polyline(pts);
            break;
        }
        case obPolygon:
            pts.clear();
            rings.clear();
            if (view.screenXY(gob->xy, pts, rings))
                TosDraw::polygon(canvas, pts, rings);
            break;
        default:
            break;
        }
    }
}

} // namespace qv::r_Dra
