#pragma once

#include "platform/sys/TStringList.h"
#include "project/Tlayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

namespace plat::ui {
class TTimer;
}
class TgobArray;
class TmetaClip;
class TQVini;
class Tview;

// One row of the live layer's report: objects counted, by type, and the polygons' area and the
// lines' length.
struct TreportItem {
    int32_t cnt = 0;
    int32_t polycnt = 0;
    int32_t linecnt = 0;
    int32_t pointcnt = 0;
    int32_t textcnt = 0;
    double area = 0;
    double linelength = 0;
};

// The project's one editable layer: its single file is the live object collection. It is filled
// from files and from other layers, keeps its display options in the settings file and the
// project file, keeps the previous run's live drawing, and reports its objects by style or column.
class Tlivelayer : public Tlayer {
public:
    QV_CLASS_NAMES(Tlivelayer, "r_project")

    // Moves the instance folder's "live layer.dra" to "prior live layer.dra", reads [settings]
    // "append to live" and makes the map mask.
    Tlivelayer();
    // A live layer of a scratch project: it leaves the instance's live layer file and the
    // settings alone.
    explicit Tlivelayer(bool scratchProject);
    // Writes [settings] "append to live".
    ~Tlivelayer() override;
    Tlivelayer(const Tlivelayer&) = delete;
    Tlivelayer& operator=(const Tlivelayer&) = delete;

    // Held for the drawing side, which sets it up; freed with the live layer.
    std::unique_ptr<plat::ui::TTimer> timer;
    Tview* view = nullptr; // the map view (not owned)
    int32_t hit = 0;
    bool appendToLive = false;
    const bool scratch = false;
    // The report rows: keys in the order first met; row 0 is "total".
    std::vector<std::string> reportKeys;
    std::vector<TreportItem> report;
    std::unique_ptr<TmetaClip> metaclip;
    // Field options of the live data link's default attribute lines.
    plat::TStringList fieldOptions;

    // Replaces the objects with those of a drawing file (a GeoPackage through its reader). A
    // file that cannot be read leaves the objects as they were and answers false.
    bool load(const std::string& fileName);
    // Replaces the objects with those of a drawing or shapefile layer.
    void load(Tlayer& layer);
    // Replaces the objects with a whole copy of the collection (TgobArray::copyWhole).
    void load(TgobArray& collection);
    // Adds the objects of a file; on an empty live layer the same as load. A file that cannot
    // be read shows its name in double quotes and " not found" and adds nothing.
    bool append(const std::string& fileName);
    void append(Tlayer& layer);
    // Adds copies of the collection's objects, taking over its new columns.
    void append(TgobArray& collection);
    void doload(Tlayer& layer, bool appendTo);

    void savetoIni(const std::string& group, TQVini& ini) const;
    void loadFromIni(const std::string& group, const TQVini& ini);
    void defaultOptions();
    [[nodiscard]] bool empty() const;

    void clearReport();
    // Rows by style name for column -16, else by the objects' text for the column; keys compared
    // ignoring letter case.
    void generateReport(int32_t column);

private:
    // Centres the view on the collection when the project has no layers.
    void centreWhenAlone();
};

} // namespace qv
