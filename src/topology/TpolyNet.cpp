#include "topology/TpolyNet.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>

namespace qv {

namespace {

using topo::toolbox;

int charClass(char c) {
    if (c >= '0' && c <= '9')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1;
    if (c >= 'a' && c <= 'z')
        return 2;
    return 3;
}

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
            vt.setg(g);
            vt.SaveAsLines(lines);
        }
        lil->MakeFromLines(lines);
    }
    allPolys = &lil->allPolys();
    idList.clear();
    for (int32_t i = 0; i < allPolys->getcount(); ++i) {
        Tgob& face = *allPolys->getItem(i);
        allPolys->getseed(face);
        idList.push_back(g.hitPoly(face.seedx, face.seedy));
    }
}

TgobArray& TpolyNet::allPolygons() {
    return *allPolys;
}

int32_t TpolyNet::sourceOf(int32_t face) const {
    return face < 0 || static_cast<size_t>(face) >= idList.size()
               ? -1
               : idList[static_cast<size_t>(face)];
}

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
    for (TpolyXyValues& p : nested) {
        if (sourceOf(r_nodesLinks::hitInside(*allPolys, p)) >= 0)
            temp->add(obPolygon, p);
    }
    temp->updateBounds();
    for (int32_t i = 0; i < temp->getcount(); ++i)
        toolbox().CheckPolygon(temp->getItem(i)->xy);
    return *temp;
}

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
