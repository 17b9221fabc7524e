#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {

class TgobArray;
class TlineMan;

// The lines of one contour height, grown segment by segment. A segment joins the first line (in
// order) one of whose ends it meets, two coordinates meeting when they differ by less than 0.01:
// its first end at the line's first point, its second end there, its first end at the line's
// last point, its second end there, in that order of rules. Line ends are found through a hash
// of their coordinates in 0.01 m cells, so adding stays linear however many lines there are.
class TcontourRec : public plat::TObject {
public:
    QV_CLASS_NAMES(TcontourRec, "r_osTer")

    explicit TcontourRec(double height = 0) : z(height) {}

    double z = 0;
    bool changed = false;
    TpolyXyValues lines;

    void add(double x1, double y1, double x2, double y2);
    // Appends a whole line; `changed` stays as it was.
    void addLine(Txyvalues line);
    // Joins lines whose ends lie within 0.1 m of each other (twice) when segments came since the
    // last tidy.
    void tidy(TlineMan& lm);
    // Hands the lines over, leaving none.
    TpolyXyValues takeLines();

private:
    using CellKey = uint64_t;
    // The line ends in each hash cell: line index × 2, plus 1 for the last point.
    std::unordered_map<CellKey, std::vector<uint32_t>> ends_;
    void indexEnd(uint32_t line, bool last);
    void unindexEnd(uint32_t line, bool last, const xyrec& p);
    void rebuildIndex();
    // The first line (lowest index) one of whose ends meets p; INT64_MAX for none.
    [[nodiscard]] int64_t firstLineAt(const xyrec& p) const;
};

// Collects contour segments by height, one record per height, and saves them as line objects.
class Tcontours : public plat::TObject {
public:
    QV_CLASS_NAMES(Tcontours, "r_osTer")

    Tcontours();
    ~Tcontours() override;
    Tcontours(const Tcontours&) = delete;
    Tcontours& operator=(const Tcontours&) = delete;

    // One entry per height in ascending order: x the index into a, y the height.
    Txyvalues zList;
    std::vector<std::unique_ptr<TcontourRec>> a;

    // The record of exactly this height, made when absent.
    TcontourRec& find(double height);
    // Drops a segment whose two ends are the same point.
    void add(double x1, double y1, double x2, double y2, double height);
    // Adds a whole line to the record of the height as it is, without marking the record
    // changed: a tidy does not stitch it to the others.
    void addLine(double height, Txyvalues line);
    void tidy();
    // Clears the collection and adds one line object per line, heights ascending, each with its
    // height as z and as caption (at most two decimals). The objects take the lines' points
    // over: the records are left without lines.
    void save(TgobArray& objects);

private:
    std::unique_ptr<TlineMan> ownLineMan_;
    TlineMan& lineMan();
};

} // namespace qv
