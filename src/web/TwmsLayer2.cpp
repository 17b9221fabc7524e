/*
 * Builds and searches the layer tree of a WMS server. Each node owns its children and points back
 * at its parent, and addChild extends the tree one level down. The coordinate systems are looked
 * up in the top node alone: findProjection, keyOfCode and bounds climb there first. addProjection
 * writes to the very node it is called on, so it has to be called on the root for the lookups to
 * see the key.
 */
#include "web/TwmsLayer2.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"

#include <cmath>

namespace qv {

namespace {

constexpr const char* kSection = "WMS";

// A refused text returns def and not v, since v may have been overwritten by then. Zero passes, so
// loadFromLinkFile still has to compare the two limits.
double readScale(const TQVini& ini, const char* key, double def) {
    double v = def;
    if (!Tos::StrToDoubleUK(ini.readString(kSection, key, ""), v) || !std::isfinite(v) || v < 0)
        return def;
    return v;
}

std::string upper(const std::string& s) {
    return plat::asciiUpper(s);
}

} // namespace

TwmsLayer2::TwmsLayer2(TwmsLayer2&& other) noexcept
    : wms(other.wms), fparent(other.fparent), items(std::move(other.items)),
      name(std::move(other.name)), title(std::move(other.title)),
      description(std::move(other.description)), queryable(other.queryable), level(other.level),
      dropIn(other.dropIn), dropOut(other.dropOut), minLat(other.minLat), minLong(other.minLong),
      maxLat(other.maxLat), maxLong(other.maxLong), projections(std::move(other.projections)),
      projIndex(std::move(other.projIndex)), codeIndex(std::move(other.codeIndex)) {
    // Children hold a raw pointer to their parent, which would otherwise still name the moved-from
    // node.
    for (auto& child : items)
        child->fparent = this;
}

TwmsLayer2* TwmsLayer2::getChild(int32_t index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

std::string TwmsLayer2::fullTitle() const {
    std::vector<const TwmsLayer2*> chain;
    // Stops before the node without a parent, so the root adds nothing: root, "Europe", "Roads"
    // gives "Europe|Roads", and the root itself gives an empty text.
    for (const TwmsLayer2* l = this; l && l->fparent; l = l->fparent)
        chain.push_back(l);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty())
            out += '|';
        out += (*it)->title;
    }
    return out;
}

const TwmsLayer2& TwmsLayer2::rootLayer() const {
    const TwmsLayer2* l = this;
    while (l->fparent)
        l = l->fparent;
    return *l;
}

TwmsLayer2& TwmsLayer2::addChild() {
    // The node lives on the heap, so the returned reference survives later growth of `items`. The
    // scale range is copied once; later changes to this layer do not reach the child.
    auto child = std::make_unique<TwmsLayer2>();
    child->fparent = this;
    child->wms = wms;
    child->level = level + 1;
    child->dropIn = dropIn;
    child->dropOut = dropOut;
    items.push_back(std::move(child));
    return *items.back();
}

const TwmsProj* TwmsLayer2::findProjection(const std::string& key) const {
    const TwmsLayer2& root = rootLayer();
    const auto it = root.projIndex.find(upper(key));
    // Points into the root's vector, so a later addProjection that makes it grow leaves the
    // pointer dangling.
    return it == root.projIndex.end() ? nullptr : &root.projections[it->second].second;
}

TwmsProj* TwmsLayer2::findProjection(const std::string& key) {
    return const_cast<TwmsProj*>(std::as_const(*this).findProjection(key));
}

void TwmsLayer2::addProjection(const std::string& key) {
    const std::string k = upper(key);
    if (projIndex.count(k))
        return;
    TwmsProj p;
    const std::size_t colon = key.find(':');
    if (colon != std::string::npos) {
        int32_t v = 0;
        if (Tos::StrToInt(key.substr(colon + 1), v))
            p.code = v;
    }
    projIndex.emplace(k, projections.size());
    // emplace keeps an entry that is already there, so two keys ending in ":4326" both get listed
    // but the code leads to the earlier one.
    codeIndex.emplace(p.code, projections.size());
    projections.emplace_back(key, p);
}

const std::string* TwmsLayer2::keyOfCode(int32_t code) const {
    const TwmsLayer2& root = rootLayer();
    const auto it = root.codeIndex.find(code);
    return it == root.codeIndex.end() ? nullptr : &root.projections[it->second].first;
}

bool TwmsLayer2::bounds(const std::string& key, double& minx, double& miny, double& maxx,
                        double& maxy) const {
    const TwmsProj* p = findProjection(key);
    if (!p)
        return false;
    minx = p->minx;
    miny = p->miny;
    maxx = p->maxx;
    maxy = p->maxy;
    return true;
}

bool TwmsLayer2::loadFromLinkFile(const std::string& filename) {
    dropIn = 0;
    dropOut = 1000000000;
    const TQVini ini(filename, true);
    if (!ini.valid || !ini.sectionExists(kSection))
        return false;
    dropIn = readScale(ini, "drop in", 0);
    dropOut = readScale(ini, "drop out", 1000000000);
    // A range such as 5000 to 1000 would contain no scale at all, so neither limit is kept.
    if (dropOut <= dropIn) {
        dropIn = 0;
        dropOut = 1000000000;
    }
    return true;
}

} // namespace qv
