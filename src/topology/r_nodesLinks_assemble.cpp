// Polygon assembly from the node/link network: faces traced with the face on the right-hand
// side, islands nested as holes, and the links and polygons written out as map objects.

#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TboxGrid.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>

namespace qv {

namespace {

using topo::toolbox;

// Appends the vertices, leaving out the first when it repeats the ring's last exactly.
void appendTo(Txyvalues& ring, const Txyvalues& xy, bool forwards) {
    if (forwards) {
        auto from = xy.begin();
        if (!ring.empty() && from != xy.end() && ring.back() == *from)
            ++from;
        ring.insert(ring.end(), from, xy.end());
    } else {
        auto from = xy.rbegin();
        if (!ring.empty() && from != xy.rend() && ring.back() == *from)
            ++from;
        ring.insert(ring.end(), from, xy.rend());
    }
}

struct Step {
    int32_t link = 0;
    bool forwards = true;
};

void record(Tgob& gob, int32_t position, const std::vector<Step>& steps,
            std::vector<std::unique_ptr<TlinkLite>>& links) {
    plat::TStringList& data = gob.getDataList();
    for (const Step& s : steps) {
        TlinkLite& l = *links[static_cast<size_t>(s.link)];
        if (s.forwards)
            l.rightIndex = position;
        else
            l.leftIndex = position;
        data.add((s.forwards ? "+" : "-") + std::to_string(s.link));
    }
}

} // namespace

TgobArray& TlinksLite::collectionFor(int32_t level) {
    if (level < 0)
        return *outer;
    while (polys.size() <= static_cast<size_t>(level))
        polys.push_back(std::make_unique<TgobArray>());
    return *polys[static_cast<size_t>(level)];
}

void TlinksLite::trace(TlinkLite& first, bool rightSide, int32_t level, TgobArray& result,
                       TgobArray& islands) {
    TlinkLite* link = &first;
    bool forwards = rightSide;
    if (rightSide)
        first.rightUsed = true;
    else
        first.leftUsed = true;
    const int32_t source = rightSide ? first.rightid : first.leftid;
    Txyvalues ring;
    std::vector<Step> steps;
    // Every side is taken at most once, so a trace is never longer than twice the links.
    const size_t limit = 2 * links.size() + 2;
    for (size_t guard = 0; guard < limit; ++guard) {
        appendTo(ring, link->xy, forwards);
        steps.push_back({link->index, forwards});
        TnodeLite* node = forwards ? link->finish : link->start;
        if (!node || node->spokes.empty())
            break;
        // The spoke through which the trace arrives, then the previous spoke in bearing order:
        // the sharpest turn to the right.
        const auto n = static_cast<int32_t>(node->spokes.size());
        int32_t k = n - 1;
        for (int32_t s = 0; s < n; ++s)
            if (node->spokes[static_cast<size_t>(s)].link == link &&
                node->spokes[static_cast<size_t>(s)].goingForward != forwards) {
                k = s;
                break;
            }
        const TspokeLite* next = nullptr;
        for (int32_t tries = 0; tries < n; ++tries) {
            k = k == 0 ? n - 1 : k - 1;
            const TspokeLite& s = node->spokes[static_cast<size_t>(k)];
            if (s.link->enabled && s.link->level <= level) {
                next = &s;
                break;
            }
        }
        if (!next)
            break;
        link = next->link;
        forwards = next->goingForward;
        bool& used = forwards ? link->rightUsed : link->leftUsed;
        if (link == &first && forwards == rightSide)
            break;
        if (used)
            break;
        used = true;
    }
    const double a = toolbox().area(ring);
    if (a > 0) {
        Tgob* gob = result.add(obPolygon, TpolyXyValues{ring});
        gob->dataid = static_cast<uint32_t>(source);
        record(*gob, result.getcount() - 1, steps, links);
    } else if (a < 0) {
        std::reverse(ring.begin(), ring.end());
        Tgob* gob = islands.add(obPolygon, TpolyXyValues{ring});
        gob->dataid = static_cast<uint32_t>(source);
        record(*gob, islands.getcount() - 1, steps, links);
    }
}

void TlinksLite::makepolys(int32_t level) {
    if (level >= 0) {
        for (auto& l : links) {
            l->rightUsed = level < l->level;
            l->leftUsed = l->leftid < 0 || level < l->level;
        }
    } else if (level == -2) {
        level = 0;
    } else {
        for (auto& l : links)
            l->leftUsed = l->rightUsed = false;
    }
    for (size_t i = 0; i < links.size(); ++i) {
        links[i]->rightIndex = -1;
        links[i]->leftIndex = -1;
        links[i]->index = static_cast<int32_t>(i);
    }
    TgobArray& result = collectionFor(level);
    result.clear();
    TgobArray islands;
    const auto count = static_cast<double>(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        TlinkLite& l = *links[i];
        if (!l.enabled)
            continue;
        setpercent(static_cast<int32_t>(std::nearbyint(100.0 * static_cast<double>(i) / count)));
        if (!l.rightUsed)
            trace(l, true, level, result, islands);
        if (!l.leftUsed)
            trace(l, false, level, result, islands);
    }

    // Outer outlines: the islands that lie inside no other island.
    outer->clear();
    // Both searches below go through grids of boxes, so that many islands and faces cost about
    // the same each.
    const double grow = trig->equality;
    std::vector<TboxGrid::Box> islandBoxes;
    islandBoxes.reserve(static_cast<size_t>(islands.getcount()));
    for (int32_t h = 0; h < islands.getcount(); ++h) {
        TboxGrid::Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const Txyvalues& ring : islands.getItem(h)->xy)
            for (const xyrec& v : ring) {
                b.x1 = std::min(b.x1, v.x - grow);
                b.y1 = std::min(b.y1, v.y - grow);
                b.x2 = std::max(b.x2, v.x + grow);
                b.y2 = std::max(b.y2, v.y + grow);
            }
        islandBoxes.push_back(b);
    }
    const TboxGrid islandGrid(islandBoxes);
    std::vector<int32_t> near;
    for (int32_t h = 0; h < islands.getcount(); ++h) {
        Tgob& hole = *islands.getItem(h);
        islands.getseed(hole);
        islandGrid.query(hole.seedx, hole.seedy, near);
        bool inside = false;
        for (size_t k = 0; k < near.size() && !inside; ++k) {
            const int32_t o = near[k];
            if (o != h && toolbox().inPolygon(hole.seedx, hole.seedy, islands.getItem(o)->xy))
                inside = true;
        }
        if (!inside)
            outer->add(obPolygon, TpolyXyValues{hole.xy[0]});
    }
    if (level < 0)
        return;

    // Nesting: each island becomes a hole of the smallest face around it.
    std::vector<int32_t> parents(static_cast<size_t>(islands.getcount()), -1);
    std::vector<double> areas(static_cast<size_t>(result.getcount()));
    std::vector<TboxGrid::Box> faceBoxes;
    faceBoxes.reserve(areas.size());
    for (int32_t p = 0; p < result.getcount(); ++p) {
        const Tgob& face = *result.getItem(p);
        areas[static_cast<size_t>(p)] = toolbox().area(face.xy);
        faceBoxes.push_back({face.x1 - grow, face.y1 - grow, face.x2 + grow, face.y2 + grow});
    }
    const TboxGrid faceGrid(faceBoxes);
    for (int32_t h = 0; h < islands.getcount(); ++h) {
        try {
            Tgob& hole = *islands.getItem(h);
            const double ha = toolbox().area(hole.xy[0]);
            if (!(ha > 0))
                continue;
            double x = 0, y = 0;
            if (!toolbox().seedPoint(x, y, hole.xy[0]))
                continue;
            double best = 2147483647.0;
            faceGrid.query(x, y, near);
            for (const int32_t p : near) {
                Tgob& face = *result.getItem(p);
                const double fa = areas[static_cast<size_t>(p)];
                if (face.obType() != obPolygon || !(fa > std::fabs(ha) * 1.000001) || !(fa < best))
                    continue;
                if (trig->inBox(x, y, face.x1, face.y1, face.x2, face.y2) &&
                    toolbox().inPolygon(x, y, face.xy)) {
                    best = fa;
                    parents[static_cast<size_t>(h)] = p;
                }
            }
        } catch (const std::exception&) {
            parents[static_cast<size_t>(h)] = -1;
        }
    }
    for (int32_t h = 0; h < islands.getcount(); ++h) {
        Tgob& hole = *islands.getItem(h);
        const int32_t p = parents[static_cast<size_t>(h)];
        if (p >= 0) {
            Tgob& face = *result.getItem(p);
            Txyvalues ring = hole.xy[0];
            std::reverse(ring.begin(), ring.end());
            face.xy.push_back(std::move(ring));
        }
        const plat::TStringList& data = hole.getDataList();
        for (int32_t k = 0; k < data.count(); ++k) {
            const std::string& text = data[k];
            const int32_t i = Tos::StrToInt(std::string_view(text).substr(1));
            if (i < 0 || static_cast<size_t>(i) >= links.size())
                continue;
            if (text[0] == '+')
                links[static_cast<size_t>(i)]->rightIndex = p;
            else
                links[static_cast<size_t>(i)]->leftIndex = p;
        }
    }
}

TgobArray& TlinksLite::allPolys(bool withDangles) {
    if (polys.empty())
        polys.push_back(std::make_unique<TgobArray>());
    maxLevel = 0;
    for (auto& l : links) {
        l->level = 0;
        l->leftUsed = l->rightUsed = false;
    }
    if (!withDangles) {
        bool changed = true;
        while (changed && !nodes.empty()) {
            changed = false;
            for (size_t i = nodes.size(); i-- > 0;) {
                TlinkLite* only = nullptr;
                int32_t n = 0;
                for (const TspokeLite& s : nodes[i]->spokes)
                    if (s.link->level == 0) {
                        ++n;
                        only = s.link;
                    }
                if (n == 1) {
                    only->level = 1;
                    only->leftUsed = only->rightUsed = true;
                    changed = true;
                }
            }
        }
    }
    makepolys(-2);
    if (!withDangles)
        for (auto& l : links)
            if (l->rightIndex < 0 && l->leftIndex < 0)
                l->level = -1;
    return *polys[0];
}

TgobArray& TlinksLite::makePolys() {
    for (auto& l : links)
        l->level = 0;
    makepolys(0);
    return collectionFor(0);
}

void TlinksLite::SaveAsLines(TgobArray& g, int32_t level) {
    g.clear();
    for (auto& l : links) {
        if (l->level > level)
            continue;
        Tgob* gob = g.add(obLine, l->xy);
        gob->styleNumber = 10001 + l->level;
        gob->fcaption = std::to_string(l->rightIndex) + "|" + std::to_string(l->leftIndex);
    }
}

void TlinksLite::SaveExternalPolys(TgobArray& g) {
    g.clear();
    maxLevel = 0;
    for (auto& l : links)
        l->level = -1;
    makepolys(-1);
    for (auto& l : links)
        l->level = 0;
    g.copy(*outer);
}

void TlinksLite::stitchLevel(TgobArray& g, const std::function<bool(const TlinkLite&)>& take,
                             const std::string& caption, const std::vector<std::string>* fields) {
    TpolyXyValues pieces;
    for (auto& l : links)
        if (take(*l))
            pieces.push_back(l->xy);
    toolbox().StitchLines(pieces, trig->equality);
    TpolyPolyXYvalues nested;
    toolbox().ParentPolys(pieces, nested, false);
    for (const TpolyXyValues& p : nested) {
        Tgob* gob = g.add(obPolygon, p);
        gob->fcaption = caption;
        if (fields)
            for (size_t k = 0; k < fields->size(); ++k)
                gob->setRawValue(static_cast<int32_t>(k), (*fields)[k]);
    }
}

void TlinksLite::SavePolys(TgobArray& g, int32_t level) {
    g.clear();
    if (level == 0) {
        stitchLevel(
            g, [](const TlinkLite& l) { return l.level == 0; }, "", nullptr);
        return;
    }
    if (level < 0 || levelNames.empty())
        return;
    if (level > 1)
        for (int32_t k = 1; k <= level; ++k)
            g.addColumn("level " + std::to_string(k), "", 1U);
    std::vector<std::string> names;
    for (size_t i = 0; i < levelNames.size(); ++i) {
        std::string n = levelName(static_cast<int32_t>(i), level);
        if (std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(std::move(n));
    }
    for (const std::string& name : names) {
        std::string caption;
        for (const char c : name)
            if (c != '|')
                caption += c;
        std::vector<std::string> fields;
        if (level > 1) {
            std::string rest = name;
            for (int32_t k = 0; k < level; ++k)
                fields.push_back(Tos::GetnextEx(rest, '|'));
        }
        stitchLevel(
            g,
            [&](const TlinkLite& l) {
                return l.level <= level &&
                       (levelName(l.rightid, level) == name || levelName(l.leftid, level) == name);
            },
            caption, level > 1 ? &fields : nullptr);
    }
}

} // namespace qv
