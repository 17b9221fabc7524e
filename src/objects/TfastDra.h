#pragma once

#include "objects/TdraRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TQVini;
class Tcolumns;
class Treadstream;

// A one-pass reader of a drawing file that keeps no objects: the caller hands its own object to
// getNext, which decodes the next matching object into it. Filters on type, box, style number
// and data id are applied from the index before any record is read. The file is never reopened
// by the reader itself: a scan starts with returnToStart.
class TfastDra {
public:
    TfastDra();
    ~TfastDra();
    TfastDra(const TfastDra&) = delete;
    TfastDra& operator=(const TfastDra&) = delete;

    TdraRecords records;
    std::unique_ptr<TQVini> fini;
    std::unique_ptr<Tcolumns> fcolumns;
    std::unique_ptr<Treadstream> mem;
    uint32_t cnt = 0; // the next object index to examine
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t HaDecPlaces = 2;
    int32_t areadecplaces = 2;
    int32_t linearDecplaces = 2;

    // Indexes the file; true when it holds at least one object.
    bool Open(const std::string& name);
    // Back to the first object; takes the file up again when it was put to rest.
    void returnToStart();
    bool getNext(Tgob& gob);
    // The next object whose indexed box (widened by 0.01) meets the box; when none is left the
    // file is put to rest.
    bool getNext(Tgob& gob, double bx1, double by1, double bx2, double by2);
    // As above, of one type (0 any) and, for objects with an attribute record, of the listed
    // data ids and style numbers (an empty list passes all). The file is not put to rest.
    bool getNext(Tgob& gob, int32_t type, double bx1, double by1, double bx2, double by2,
                 const std::vector<int32_t>& dataids, const std::vector<int32_t>& styles);
    void getseed(Tgob& gob);
    bool getgob(Tgob& gob, int32_t r);
    bool getAttribute(Tgob& gob, int32_t r);

    [[nodiscard]] uint32_t fcount() const { return static_cast<uint32_t>(records.a.size()); }
    [[nodiscard]] uint32_t fObCount() const { return static_cast<uint32_t>(records.obList.size()); }
    [[nodiscard]] int32_t draVersion() const { return records.draVersion; }
    [[nodiscard]] bool resting() const;

private:
    [[nodiscard]] bool meets(const TdraEntry& e, double bx1, double by1, double bx2,
                             double by2) const;
};

} // namespace qv
