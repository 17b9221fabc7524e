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
    TgobValues& data = gob.getDataList();
    for (const Step& s : steps) {
        TlinkLite& l = *links[static_cast<size_t>(s.link)];
        if (s.forwards)
            l.rightIndex = position;
        else
            l.leftIndex = position;
        data.add((s.forwards ? "+" : "-") + std::to_string(s.link));
    }
}

// The node a step leaves from and the node it reaches.
TnodeLite* fromNode(const Step& s, const std::vector<std::unique_ptr<TlinkLite>>& links) {
    const TlinkLite& l = *links[static_cast<size_t>(s.link)];
    return s.forwards ? l.start : l.finish;
}
TnodeLite* toNode(const Step& s, const std::vector<std::unique_ptr<TlinkLite>>& links) {
    const TlinkLite& l = *links[static_cast<size_t>(s.link)];
    return s.forwards ? l.finish : l.start;
}

// Cuts a closed walk into simple loops at the nodes it passes more than once: each time the walk
// comes back to a node it has passed, the steps since then are one loop. A walk that passes
// every node once is one loop.
std::vector<std::vector<Step>> simpleLoops(const std::vector<Step>& walk,
                                           const std::vector<std::unique_ptr<TlinkLite>>& links) {
    std::vector<std::vector<Step>> loops;
    std::vector<Step> open;
    // Where each node of the open part starts in it.
    std::vector<std::pair<const TnodeLite*, size_t>> at;
    if (!walk.empty())
        at.push_back({fromNode(walk.front(), links), 0});
    for (const Step& s : walk) {
        open.push_back(s);
        const TnodeLite* node = toNode(s, links);
        auto seen =
            std::find_if(at.begin(), at.end(), [&](const auto& e) { return e.first == node; });
        if (seen == at.end()) {
            at.push_back({node, open.size()});
            continue;
        }
        const size_t from = seen->second;
        loops.emplace_back(open.begin() + static_cast<std::ptrdiff_t>(from), open.end());
        open.resize(from);
        at.erase(seen + 1, at.end());
    }
    if (!open.empty())
        loops.push_back(std::move(open));
    return loops;
}

Txyvalues ringOf(const std::vector<Step>& loop,
                 const std::vector<std::unique_ptr<TlinkLite>>& links) {
    Txyvalues ring;
    for (const Step& s : loop)
        appendTo(ring, links[static_cast<size_t>(s.link)]->xy, s.forwards);
    return ring;
}

// The signed area of a ring, its heights measured from its first point so that large coordinates
// keep their precision; positive for a clockwise ring.
double ringArea(const Txyvalues& ring) {
    if (ring.empty())
        return 0;
    const double y0 = ring[0].y;
    double sum = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        sum += (ring[i + 1].x - ring[i].x) * ((ring[i + 1].y - y0) + (ring[i].y - y0));
    return sum / 2;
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
    // A walk that passes a node twice is cut there into simple rings, so that no ring touches
    // itself: a face's walk into its outer ring and the holes that touch it, an island's walk
    // into the islands that touch one another. Only a walk that does not cut that way (one outer
    // ring, or islands alone) is kept whole.
    const std::vector<std::vector<Step>> loops = simpleLoops(steps, links);
    std::vector<Txyvalues> rings;
    int32_t positive = 0;
    int32_t negative = 0;
    for (const auto& loop : loops) {
        rings.push_back(ringOf(loop, links));
        const double la = ringArea(rings.back());
        positive += la > 0 ? 1 : 0;
        negative += la < 0 ? 1 : 0;
    }
    // Spikes of dangles (loops without area) alone do not cut the walk: a face keeps them.
    const bool cut = a > 0 ? positive == 1 && negative > 0 : positive == 0 && negative > 1;
    if (a > 0) {
        // The outer ring first, then the holes.
        TpolyXyValues face;
        if (cut) {
            for (const int sign : {1, -1})
                for (const Txyvalues& r : rings)
                    if (ringArea(r) * sign > 0)
                        face.push_back(r);
        } else {
            face.push_back(ring);
        }
        Tgob* gob = result.add(obPolygon, face);
        gob->dataid = static_cast<uint32_t>(source);
        record(*gob, result.getcount() - 1, steps, links);
    } else if (a < 0) {
        if (!cut) {
            std::reverse(ring.begin(), ring.end());
            Tgob* gob = islands.add(obPolygon, TpolyXyValues{ring});
            gob->dataid = static_cast<uint32_t>(source);
            record(*gob, islands.getcount() - 1, steps, links);
            return;
        }
        // Spikes (loops without area) go with the first island; they lie in the same face.
        int32_t firstIsland = -1;
        std::vector<Step> spikes;
        for (size_t k = 0; k < loops.size(); ++k) {
            if (!(ringArea(rings[k]) < 0)) {
                spikes.insert(spikes.end(), loops[k].begin(), loops[k].end());
                continue;
            }
            Txyvalues island = rings[k];
            std::reverse(island.begin(), island.end());
            Tgob* gob = islands.add(obPolygon, TpolyXyValues{island});
            gob->dataid = static_cast<uint32_t>(source);
            record(*gob, islands.getcount() - 1, loops[k], links);
            if (firstIsland < 0)
                firstIsland = islands.getcount() - 1;
        }
        record(*islands.getItem(firstIsland), firstIsland, spikes, links);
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
            // No upper limit: a county, a national park or a whole country takes the islands it
            // encloses however large it is.
            double best = HUGE_VAL;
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
        const TgobValues& data = hole.getDataList();
        for (int32_t k = 0; k < data.count(); ++k) {
            const std::string_view text = data[k];
            if (text.empty())
                continue;
            const int32_t i = Tos::StrToInt(text.substr(1));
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

void TlinksLite::regionPolys(const std::function<bool(int32_t)>& inRegion, TpolyPolyXYvalues& out) {
    out.clear();
    // The region's faces joined into parts across the links between them: faces that meet only
    // at points are parts apart, and each part is traced on its own.
    int32_t faces = 0;
    for (const auto& l : links)
        faces = std::max({faces, l->rightIndex + 1, l->leftIndex + 1});
    std::vector<int32_t> part(static_cast<size_t>(faces), -1);
    for (int32_t f = 0; f < faces; ++f)
        if (inRegion(f))
            part[static_cast<size_t>(f)] = f;
    const auto root = [&](int32_t f) {
        while (part[static_cast<size_t>(f)] != f)
            f = part[static_cast<size_t>(f)] =
                part[static_cast<size_t>(part[static_cast<size_t>(f)])];
        return f;
    };
    const auto partOf = [&](int32_t face) {
        return face >= 0 && part[static_cast<size_t>(face)] >= 0 ? root(face) : -1;
    };
    for (const auto& l : links) {
        const int32_t r = partOf(l->rightIndex), s = partOf(l->leftIndex);
        if (l->enabled && r >= 0 && s >= 0 && r != s)
            part[static_cast<size_t>(r)] = s;
    }
    // The direction in which a link has its part of the region on the right (1 forwards, -1
    // backwards, 0 when it bounds no part) and that part.
    std::vector<int8_t> side(links.size(), 0);
    std::vector<int32_t> owner(links.size(), -1);
    for (size_t i = 0; i < links.size(); ++i) {
        TlinkLite& l = *links[i];
        l.index = static_cast<int32_t>(i);
        if (!l.enabled || !l.start || !l.finish)
            continue;
        const int32_t r = partOf(l.rightIndex), s = partOf(l.leftIndex);
        if (r == s)
            continue;
        side[i] = static_cast<int8_t>(r >= 0 ? 1 : -1);
        owner[i] = r >= 0 ? r : s;
    }
    std::vector<bool> used(links.size(), false);
    TpolyXyValues shells, holes;
    std::vector<int32_t> shellPart, holePart;
    for (size_t i = 0; i < links.size(); ++i) {
        if (side[i] == 0 || used[i])
            continue;
        std::vector<Step> walk;
        Step step{static_cast<int32_t>(i), side[i] > 0};
        for (size_t guard = 0; guard <= links.size(); ++guard) {
            used[static_cast<size_t>(step.link)] = true;
            walk.push_back(step);
            const TlinkLite& l = *links[static_cast<size_t>(step.link)];
            const TnodeLite* node = step.forwards ? l.finish : l.start;
            const auto n = static_cast<int32_t>(node->spokes.size());
            int32_t k = -1;
            for (int32_t t = 0; t < n && k < 0; ++t) {
                const TspokeLite& sp = node->spokes[static_cast<size_t>(t)];
                if (sp.link == &l && sp.goingForward != step.forwards)
                    k = t;
            }
            // From the spoke it arrives by, the next bounding spoke clockwise: the turn that
            // keeps the parts outside the region apart, so that a hole touching the outline at a
            // point stays a hole of its own.
            const TspokeLite* next = nullptr;
            for (int32_t t = 1; t < n && k >= 0 && !next; ++t) {
                const TspokeLite& sp = node->spokes[static_cast<size_t>((k + t) % n)];
                const auto j = static_cast<size_t>(sp.link->index);
                if (side[j] != 0 && (side[j] > 0) == sp.goingForward && owner[j] == owner[i])
                    next = &sp;
            }
            if (!next)
                break;
            step = {next->link->index, next->goingForward};
            if (step.link == walk.front().link && step.forwards == walk.front().forwards)
                break;
            if (used[static_cast<size_t>(step.link)])
                break;
        }
        for (const auto& loop : simpleLoops(walk, links)) {
            Txyvalues ring = ringOf(loop, links);
            if (ring.size() < 4 || ring.front() != ring.back())
                continue;
            const double a = ringArea(ring);
            if (a > 0) {
                shells.push_back(std::move(ring));
                shellPart.push_back(owner[i]);
            } else if (a < 0) {
                holes.push_back(std::move(ring));
                holePart.push_back(owner[i]);
            }
        }
    }
    // Each hole goes into the smallest outer ring of its part that holds a point inside it.
    std::vector<double> areas;
    for (const Txyvalues& r : shells) {
        out.push_back({r});
        areas.push_back(ringArea(r));
    }
    for (size_t h = 0; h < holes.size(); ++h) {
        double x = 0, y = 0;
        if (!toolbox().seedPoint(x, y, holes[h]))
            continue;
        int32_t best = -1;
        for (size_t k = 0; k < shells.size(); ++k)
            if (shellPart[k] == holePart[h] &&
                (best < 0 || areas[k] < areas[static_cast<size_t>(best)]) &&
                toolbox().inLoop(x, y, shells[k]))
                best = static_cast<int32_t>(k);
        if (best >= 0)
            out[static_cast<size_t>(best)].push_back(std::move(holes[h]));
    }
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
