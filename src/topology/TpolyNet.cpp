/*
 * Builds a link network from a polygon collection, ties each face to the source polygon at its
 * seed point and answers questions from that tie. Loading fills lil, and idList then holds one
 * source index per face in the order of allPolys, so a deletion has to be made in both. Results
 * come from comparing the sources on the two sides of each link. Switching a link off before the
 * faces are rebuilt merges the faces beside it, which is how slivers are removed and equal
 * neighbours joined. Results kept in temp last until the next call that clears it.
 */
#include "topology/TpolyNet.h"

#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "storage/Tcolumns.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qv {

namespace {

using topo::toolbox;

// Compares plain character ranges, so the locale plays no part; an accented letter falls into
// class 3 with the punctuation.
int charClass(char c) {
    if (c >= '0' && c <= '9')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1;
    if (c >= 'a' && c <= 'z')
        return 2;
    return 3;
}

// Cuts a code wherever the character class changes and drops a single separator between two runs.
// "AB12-c" gives AB, 12 and c: the 1 pushes AB, the dash pushes 12 and leaves current empty, and
// the c finds nothing to push and starts the last token.
void tokens(const std::string& code, std::vector<std::string>& out) {
    out.clear();
    if (code.empty())
        return;
    std::string current;
    int before = charClass(code[0]);
    for (size_t i = 0; i < code.size(); ++i) {
        const int c = charClass(code[i]);
        if (i == 0 || c == before) {
            current += code[i];
        } else {
            if (!current.empty())
                out.push_back(current);
            current = c == 3 ? std::string() : std::string(1, code[i]);
        }
        before = c;
    }
    out.push_back(current);
}

} // namespace

TpolyNet::TpolyNet() : lil(std::make_unique<TlinksLite>()), temp(std::make_unique<TgobArray>()) {}

TpolyNet::~TpolyNet() = default;

void TpolyNet::load(TgobArray& g, bool wellFormed) {
    source = &g;
    if (wellFormed) {
        lil->MakeFromPolys2(g);
    } else {
        TpolyXyValues lines;
        {
            TvertexTidy vt;
            vt.snap = snap;
            vt.setg(g);
            vt.SaveAsLines(lines);
        }
        lil->MakeFromLines(lines);
    }
    allPolys = &lil->allPolys();
    tieFacesToSource();
}

// Asks the source which polygon covers a seed point taken inside each face. A face over no
// polygon, such as a hole, gets an index below 0.
void TpolyNet::tieFacesToSource() {
    idList.clear();
    for (int32_t i = 0; i < allPolys->getcount(); ++i) {
        Tgob& face = *allPolys->getItem(i);
        allPolys->getseed(face);
        idList.push_back(source->hitPoly(face.seedx, face.seedy));
    }
}

// Marks the slivers, switches links off, then rebuilds the faces and ties them again, so a merged
// face takes the source under its new seed point. The links are chosen for all slivers before one
// is switched off; two slivers with the same longest link therefore give up just that one.
void TpolyNet::EliminateSlivers(double minSize, double maxSize, double narrowness) {
    if (!allPolys || !source)
        return;
    const int32_t faces = allPolys->getcount();
    std::vector<bool> sliver(static_cast<size_t>(faces), false);
    for (int32_t f = 0; f < faces; ++f) {
        Tgob& face = *allPolys->getItem(f);
        // The narrowness has no unit: a square gives 4 at any size, a strip of 1 by 100 gives 202
        // / 10 = 20.2.
        const double area = std::fabs(face.getarea());
        // A face of no area is as narrow as can be.
        const double narrow =
            area > 0 ? face.getlength() / std::sqrt(area) : std::numeric_limits<double>::infinity();
        sliver[static_cast<size_t>(f)] = area < minSize || (area < maxSize && narrow >= narrowness);
    }
    for (auto& l : lil->links)
        l->enabled = true;
    // The longest link on each sliver's border, the first of equal lengths.
    std::vector<TlinkLite*> longest(static_cast<size_t>(faces), nullptr);
    std::vector<double> length(static_cast<size_t>(faces), 0);
    for (auto& l : lil->links) {
        const double len = toolbox().linelength(l->xy);
        // A link may border two slivers, so both sides are tried; an index below 0 means no face
        // there. Lengths start at 0, so a link without length is not chosen.
        for (const int32_t f : {l->leftIndex, l->rightIndex}) {
            if (f < 0 || f >= faces || !sliver[static_cast<size_t>(f)])
                continue;
            if (len > length[static_cast<size_t>(f)]) {
                length[static_cast<size_t>(f)] = len;
                longest[static_cast<size_t>(f)] = l.get();
            }
        }
    }
    for (TlinkLite* l : longest)
        if (l)
            l->enabled = false;
    allPolys = &lil->allPolys();
    tieFacesToSource();
    const bool withColumns = source->hasColumns();
    if (withColumns)
        allPolys->columns().assign(source->columns());
    // Runs backwards because a deletion shifts the later faces; idList loses the same slot, which
    // keeps sourceOf right for the faces still to come.
    for (int32_t i = allPolys->getcount() - 1; i >= 0; --i) {
        const int32_t s = sourceOf(i);
        if (s < 0) {
            allPolys->Delete(i);
            idList.erase(idList.begin() + i);
        } else if (withColumns) {
            allPolys->getItem(i)->inherit(*source->getItem(s));
        }
    }
}

// Numbers the groups in order of first appearance, then loads each one alone as a network and
// appends its outline to target. Since target is cleared before from is read, the two must be
// different collections.
void TpolyNet::JoinOnAttributes(TgobArray& from, TgobArray& target, const TiList& columns) {
    r_wait2::wait(1);
    target.clear();
    // Each chosen column's place in the target; a source column that does not exist maps to
    // nothing.
    constexpr int32_t unmapped = std::numeric_limits<int32_t>::min();
    TiList mapped;
    for (const int32_t c : columns) {
        if (c < 0) {
            // A number below 0 is no place in the column table, so it goes to setcol unchanged.
            mapped.push_back(c);
            continue;
        }
        const Tcolumn* col = from.hasColumns() ? from.columns().getitem(c) : nullptr;
        if (!col) {
            mapped.push_back(unmapped);
            continue;
        }
        int32_t at = target.columns().indexOf(col->name);
        if (at < 0)
            at = target.addColumn(col->name, "", col->datatype());
        mapped.push_back(at);
    }
    std::vector<std::string> keys;
    std::unordered_map<std::string, int32_t> groupOf;
    for (int32_t i = 0; i < from.getcount(); ++i) {
        Tgob* gob = from.getItem(i);
        if (!gob)
            continue;
        std::string groupKey;
        for (size_t k = 0; k < columns.size(); ++k) {
            if (k > 0)
                groupKey += '|';
            groupKey += gob->getcol(columns[k]);
        }
        // A key seen before keeps its number, a new one gets the next. Values A and 7 make the key
        // "A|7", and transitoryIndex carries the group number to the loop below.
        const auto [it, isNew] = groupOf.emplace(groupKey, static_cast<int32_t>(keys.size()));
        if (isNew)
            keys.push_back(groupKey);
        gob->transitoryIndex = it->second;
    }
    const auto n = static_cast<int32_t>(keys.size());
    for (int32_t q = 0; q < n; ++q) {
        // Dividing by n + 1 keeps the figure below 100 while groups remain: three groups show 25,
        // 50 and 75.
        r_wait2::wait((q + 1) * 100 / (n + 1));
        TgobArray working;
        for (int32_t i = 0; i < from.getcount(); ++i) {
            Tgob* gob = from.getItem(i);
            if (gob && gob->transitoryIndex == q)
                working.add()->assign(*gob);
        }
        working.updateBounds();
        load(working, true);
        const int32_t before = target.getcount();
        target.append(OutsideEdge(), false, false);
        for (int32_t i = before; i < target.getcount(); ++i) {
            std::string rest = keys[static_cast<size_t>(q)];
            Tgob* gob = target.getItem(i);
            for (const int32_t c : mapped) {
                // The value is taken off the key even for an unmapped column; otherwise the later
                // columns would get their neighbour's value.
                const std::string value = Tos::GetnextEx(rest, '|');
                if (c != unmapped)
                    gob->setcol(c, value);
            }
        }
    }
    // The network was last loaded from a working collection that is gone.
    source = nullptr;
    allPolys = nullptr;
    idList.clear();
    temp->clear();
    target.updateBounds();
    r_wait2::wait(std::string());
}

// Needs a loaded network: allPolys is null before the first load and after a join into a target.
TgobArray& TpolyNet::allPolygons() {
    return *allPolys;
}

int32_t TpolyNet::sourceOf(int32_t face) const {
    return face < 0 || static_cast<size_t>(face) >= idList.size()
               ? -1
               : idList[static_cast<size_t>(face)];
}

// Faces over no source polygon are left out, so an index in this result need not match one in
// allPolys.
TgobArray& TpolyNet::allValidPolygons() {
    temp->clear();
    if (!allPolys)
        return *temp;
    for (int32_t i = 0; i < allPolys->getcount(); ++i) {
        const int32_t s = sourceOf(i);
        if (s < 0)
            continue;
        Tgob* gob = temp->add(obPolygon, allPolys->getItem(i)->xy);
        gob->inherit(*source->getItem(s));
    }
    temp->updateBounds();
    return *temp;
}

TgobArray& TpolyNet::JoinOnAttributes(const TiList& columns) {
    cols = columns;
    return getResult(2);
}

TgobArray& TpolyNet::getResult(int32_t code) {
    temp->clear();
    if (!allPolys)
        return *temp;
    // An earlier join or sliver removal may have left links off.
    for (auto& l : lil->links)
        l->enabled = true;
    TpolyXyValues working;
    for (auto& l : lil->links) {
        const int32_t r = l->leftIndex < 0 ? -1 : sourceOf(l->leftIndex);
        const int32_t s = l->rightIndex < 0 ? -1 : sourceOf(l->rightIndex);
        switch (code) {
        case 0:
            if ((r == -1) != (s == -1))
                working.push_back(l->xy);
            break;
        case 1:
        case 7:
            if (code == 7 || (r >= 0 && s >= 0)) {
                Tgob* gob = temp->add(obLine, l->xy);
                gob->fcaption = std::to_string(r) + "|" + std::to_string(s);
            }
            break;
        case 2:
            // A link between equal values goes off and its faces merge: 5 beside 5 joins, 5 beside
            // 6 keeps the border. With no columns nothing differs, so borders between two sources
            // all go. A link with a source on one side alone stays on as the outer edge.
            if (r == -1 && s == -1) {
                l->enabled = false;
            } else if (r >= 0 && s >= 0) {
                bool differ = false;
                for (const int32_t c : cols)
                    if (source->getItem(r)->getcol(c) != source->getItem(s)->getcol(c)) {
                        differ = true;
                        break;
                    }
                l->enabled = differ;
            }
            break;
        default:
            break;
        }
    }
    if (code == 1 || code == 7) {
        temp->updateBounds();
        return *temp;
    }
    if (code == 2) {
        TgobArray& joined = lil->allPolys();
        allPolys = &joined;
        for (int32_t i = 0; i < joined.getcount(); ++i) {
            Tgob& face = *joined.getItem(i);
            // A merged face may cover several source polygons; they agree in the chosen columns,
            // so any one of them supplies those values.
            const int32_t s = r_nodesLinks::hitInside(*source, face.xy);
            if (s < 0)
                continue;
            Tgob& from = *source->getItem(s);
            face.inherit(from);
            if (cols.size() == 1)
                face.fcaption = from.getcol(cols[0]);
        }
        return joined;
    }
    toolbox().StitchLines(working, trig->equality);
    TpolyPolyXYvalues nested;
    toolbox().ParentPolys(working, nested);
    // The stitched rings can also enclose a hole of the collection; its face has no source, so it
    // is not added as a polygon.
    for (TpolyXyValues& p : nested) {
        if (sourceOf(r_nodesLinks::hitInside(*allPolys, p)) >= 0)
            temp->add(obPolygon, p);
    }
    temp->updateBounds();
    for (int32_t i = 0; i < temp->getcount(); ++i)
        toolbox().CheckPolygon(temp->getItem(i)->xy);
    return *temp;
}

// Answers 0 when both codes are empty, 1 when one is, and otherwise the index of the first
// differing token plus 2. "E05A" and "E05B" share E and 05 and differ at index 2, giving 4. When
// the shorter code runs out without a difference, its token count plus 2 is the answer.
int32_t TpolyNet::borderLevel(const std::string& idA, const std::string& idB) {
    tokens(idA, Alist);
    tokens(idB, Blist);
    if (Alist.empty() && Blist.empty())
        return 0;
    if (Alist.empty() || Blist.empty())
        return 1;
    const size_t n = std::min(Alist.size(), Blist.size());
    for (size_t i = 0; i < n; ++i)
        if (Alist[i] != Blist[i])
            return static_cast<int32_t>(i) + 2;
    return static_cast<int32_t>(n) + 2;
}

} // namespace qv
