#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class Twms2;

// One coordinate reference system a WMS server offers: the number after the key's first ":"
// (0 when there is none) and the box given for it (all 0 until a BoundingBox is read).
struct TwmsProj {
    int32_t code = 0;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    void assign(const TwmsProj& other) { *this = other; }
};

// One node of a WMS server's layer tree. The root has no name or title; its children are the
// top-level Layer elements. Every CRS of every layer gathers in the root's list (keys as
// written, compared ignoring letter case, looked up through a hash); the other nodes keep no
// list of their own, since every lookup goes to the root.
class TwmsLayer2 {
public:
    TwmsLayer2() = default;
    TwmsLayer2(const TwmsLayer2&) = delete;
    TwmsLayer2& operator=(const TwmsLayer2&) = delete;
    // A moved node takes its children along; they are re-parented to it.
    TwmsLayer2(TwmsLayer2&& other) noexcept;
    TwmsLayer2& operator=(TwmsLayer2&&) = delete;

    Twms2* wms = nullptr;
    TwmsLayer2* fparent = nullptr;
    std::vector<std::unique_ptr<TwmsLayer2>> items;
    std::string name;
    std::string title;
    std::string description;
    bool queryable = false;
    int32_t level = 0;
    // The smallest scale denominator at which the layer is drawn, and the one from which it is
    // no longer drawn.
    double dropIn = 0;
    double dropOut = 1000000000;
    double minLat = 0;
    double minLong = 0;
    double maxLat = 0;
    double maxLong = 0;
    // The root's CRS keys in document order.
    std::vector<std::pair<std::string, TwmsProj>> projections;
    // The layer's own BoundingBox elements, the first for each CRS code, as written.
    std::vector<TwmsProj> ownBoxes;

    [[nodiscard]] int32_t childCount() const { return static_cast<int32_t>(items.size()); }
    [[nodiscard]] TwmsLayer2* getChild(int32_t index) const;
    // The titles of the layer's ancestors below the root, outermost first, and its own, joined
    // with "|".
    [[nodiscard]] std::string fullTitle() const;
    [[nodiscard]] const TwmsLayer2& rootLayer() const;

    // A new child, appended, one level down, with this layer's scale range.
    TwmsLayer2& addChild();
    // The root's entry for a CRS key (letter case ignored); null when the key is not listed.
    [[nodiscard]] const TwmsProj* findProjection(const std::string& key) const;
    [[nodiscard]] TwmsProj* findProjection(const std::string& key);
    // Adds a key to this (root) layer's list when it is not there yet; the code is the whole
    // number after the first ":", else 0.
    void addProjection(const std::string& key);
    // The key of the first root entry with the code; null when none has it.
    [[nodiscard]] const std::string* keyOfCode(int32_t code) const;
    // The box of a CRS of the root's list; false when the key is not listed.
    bool bounds(const std::string& key, double& minx, double& miny, double& maxx,
                double& maxy) const;

    // The layer a WMS link file names. Until the server's capabilities are read, the range is
    // the one the file keeps in its [WMS] section ("drop in", "drop out"); a value that is
    // missing, not a number, not finite or negative keeps its default, and a drop-out not above
    // the drop-in keeps both defaults. False (both defaults) when the file is not a WMS link file.
    bool loadFromLinkFile(const std::string& filename);

private:
    std::unordered_map<std::string, std::size_t> projIndex; // upper-cased key -> index
    std::unordered_map<int32_t, std::size_t> codeIndex;     // code -> first index
};

} // namespace qv
