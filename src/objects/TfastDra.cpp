/*
 * Scans a drawing file object by object, decoding into an object the caller supplies instead of
 * building a collection. Open indexes the records and loads the embedded settings; the getNext
 * forms then share the cursor cnt, test entries of the record table and hand a chosen record
 * number to getgob. Record numbers index records.a directly, which holds because this code never
 * calls dropBefore. Once the stream rests, nothing is decoded until returnToStart takes it up.
 */
#include "objects/TfastDra.h"

#include "foundation/Streams.h"
#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

TfastDra::TfastDra() : fcolumns(std::make_unique<Tcolumns>()) {}

// Defined here because the header only forward-declares the types its unique_ptr members must
// destroy.
TfastDra::~TfastDra() = default;

// State from an earlier file is dropped first, so one reader can open several files in turn. False
// means either that indexing threw or that the file holds no objects; in the second case its box
// and settings are loaded all the same.
bool TfastDra::Open(const std::string& name) {
    mem.reset();
    fini.reset();
    fcolumns = std::make_unique<Tcolumns>();
    cnt = 0;
    HaDecPlaces = areadecplaces = linearDecplaces = 2;
    records.clearIndex();
    try {
        mem = std::make_unique<Treadstream>(name);
        records.index(*mem, false, 0, 0, 0, 0);
    } catch (const std::exception&) {
        return false;
    }
    x1 = records.x1;
    y1 = records.y1;
    x2 = records.x2;
    y2 = records.y2;
    if (records.ini) {
        // Ownership moves to fini, so records.ini is null from here on.
        fini = std::move(records.ini);
        fcolumns->loadFromIni(*fini);
        fcolumns->setname = name;
        dra::mergeSymbols(*fini);
        HaDecPlaces = fini->readInteger("settings", "hectare dec places", 2);
        areadecplaces = fini->readInteger("settings", "area dec places", 2);
        linearDecplaces = fini->readInteger("settings", "linear dec places", 2);
    }
    return !records.obList.empty();
}

bool TfastDra::resting() const {
    return !mem || mem->resting();
}

void TfastDra::returnToStart() {
    cnt = 0;
    if (mem && mem->resting()) {
        try {
            mem->setrest(false);
        } catch (const std::exception&) {
            // The next read fails and the scan ends.
        }
    }
}

// Boxes that merely touch count as meeting. A stored x2 of 1234 is 12.34 and widens to 12.35, so a
// view starting at 12.345 still meets it, while one starting at 12.36 does not.
bool TfastDra::meets(const TdraEntry& e, double bx1, double by1, double bx2, double by2) const {
    const double m = dra::boxMargin;
    return !(e.box.x2() + m < bx1 || e.box.x1() - m > bx2 || e.box.y2() + m < by1 ||
             e.box.y1() - m > by2);
}

bool TfastDra::getgob(Tgob& gob, int32_t r) {
    if (!mem || mem->resting())
        return false;
    return records.getgob(*mem, gob, r, TdraFlavour::fast);
}

bool TfastDra::getAttribute(Tgob& gob, int32_t r) {
    if (!mem || mem->resting())
        return false;
    return records.getAttribute(*mem, gob, r, TdraFlavour::fast);
}

bool TfastDra::getNext(Tgob& gob) {
    if (cnt >= records.obList.size())
        return false;
    const int32_t r = records.obList[cnt++];
    getgob(gob, r);
    return true;
}

bool TfastDra::getNext(Tgob& gob, double bx1, double by1, double bx2, double by2) {
    while (cnt < records.obList.size()) {
        const int32_t r = records.obList[cnt++];
        if (meets(records.a[static_cast<std::size_t>(r)], bx1, by1, bx2, by2)) {
            getgob(gob, r);
            return true;
        }
    }
    if (mem && !mem->resting())
        mem->setrest(true);
    return false;
}

bool TfastDra::getNext(Tgob& gob, int32_t type, double bx1, double by1, double bx2, double by2,
                       const std::vector<int32_t>& dataids, const std::vector<int32_t>& styles) {
    while (cnt < records.obList.size()) {
        const auto r = static_cast<std::size_t>(records.obList[cnt++]);
        const TdraEntry& e = records.a[r];
        if (type != 0 && e.type != type)
            continue;
        if (!meets(e, bx1, by1, bx2, by2))
            continue;
        // The table entry keeps the box and the attribute numbers in one union, so the type must
        // be checked before attr is read. An object with no attribute record right after it passes
        // both lists.
        if (r + 1 < records.a.size() && records.a[r + 1].type == dra::code::attributes) {
            const TdraAttr& at = records.a[r + 1].attr;
            if (!styles.empty() &&
                std::find(styles.begin(), styles.end(), at.styleNumber) == styles.end())
                continue;
            if (!dataids.empty() &&
                std::find(dataids.begin(), dataids.end(), at.dataid) == dataids.end())
                continue;
        }
        getgob(gob, static_cast<int32_t>(r));
        return true;
    }
    return false;
}

// Works only while seedx holds the sentinel. A polygon for which seedPoint finds nothing keeps the
// sentinel, so the next call tries again.
void TfastDra::getseed(Tgob& gob) {
    if (gob.seedx != seedNotComputed || gob.xy.empty() || gob.xy[0].empty())
        return;
    switch (gob.fobtype) {
    case obPoint:
    case obText:
        gob.seedx = gob.xy[0][0].x;
        gob.seedy = gob.xy[0][0].y;
        break;
    case obLine:
    case obMultiline: {
        if (!lineman)
            lineman = new TlineMan();
        double x = 0, y = 0;
        lineman->LinePercentPoint(x, y, gob.xy[0], gob.tipx);
        gob.seedx = x;
        gob.seedy = y;
        break;
    }
    case obPolygon: {
        if (!lineman)
            lineman = new TlineMan();
        double x = 0, y = 0;
        if (lineman->seedPoint(x, y, gob.xy)) {
            gob.seedx = x;
            gob.seedy = y;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace qv
