#pragma once

#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class Tlayer;
class TmicroLibraryItem;
class TmicroStyle;
class TstyleChoice;

// A CSV field in double quotes, quotes inside doubled.
[[nodiscard]] std::string csvQuoted(const std::string& s);

// One row of the layer report: the objects of one style name and object type.
struct TlegendItemRec {
    std::string name;
    int32_t obType = 0;
    int32_t cnt = 0;
    double area = 0;
    double linelength = 0;
    // The style entry of the row's first object (not owned).
    TmicroLibraryItem* mli = nullptr;
    // Free for the panels that show the rows.
    void* ms = nullptr;
    void* qr = nullptr;
    intptr_t tag = 0;
    void clear();
};

// Counts the objects of a vector layer by style name and object type, with their total area and
// length, and writes the result as a CSV file. Each row is a legend item.
class TlayerReport {
public:
    TlayerReport();
    ~TlayerReport();
    TlayerReport(const TlayerReport&) = delete;
    TlayerReport& operator=(const TlayerReport&) = delete;

    std::vector<std::unique_ptr<TlegendItemRec>> a;
    // The rows' names per type (polygon, line, point, text), each naming its row's index.
    std::unordered_map<std::string, int32_t> polys, lines, points, textObs;
    TmicroStyle* fms = nullptr;
    Tlayer* fLastLayer = nullptr;
    bool active = false;
    plat::TNotifyEvent onUpdate;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] TlegendItemRec* getItem(int32_t index) const;
    // 0 empty; 6, 2, 1 or 20 when every row is of that type; 999 for rows of several types.
    [[nodiscard]] int32_t getObType() const;
    int32_t add(const std::string& name, int32_t obType);
    void process(Tlayer* layer);
    void process(TgobArray& g, TstyleChoice& choice);
    void refresh();
    // Writes the CSV file through a temporary file; false (the old file kept) when it cannot.
    bool saveAs(const std::string& filename) const;
    void clear();

private:
    void doProcess(TgobArray& g, TstyleChoice& choice);
    std::unordered_map<std::string, int32_t>* listOf(int32_t obType);
    // Rows of types outside the four lists, looked up by type and name.
    std::unordered_map<std::string, int32_t> others;
};

} // namespace qv
