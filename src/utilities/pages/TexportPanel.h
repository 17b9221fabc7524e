#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TcheckBox;
class TcomboBox;
class TepsgPanel;
class TgobArray;
class TsaveFileButton;
class TsidePopOut;

// The option panel of "Export vector file" on the vector page: the objects of a drawing written
// to a shapefile, DXF, MapInfo, CSV, KML, GPX, OSM or GeoPackage file, with the options the
// target needs. The source projection names the coordinate system of the drawing for every
// target that records or converts one; with "undefined XY" those that must convert or record it
// (MapInfo, KML, GPX, OSM, GeoPackage) are refused with a message. "DONE" shows only when the
// file was written, and the route then ends.
class TexportPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TexportPanel, "r_exportPanel")

    // Target file types.
    static constexpr int32_t kShape = 6;
    static constexpr int32_t kDxf = 7;
    static constexpr int32_t kMif = 8;
    static constexpr int32_t kDbf = 15;
    static constexpr int32_t kCsv = 27;
    static constexpr int32_t kKml = 125;
    static constexpr int32_t kGpx = 146;
    static constexpr int32_t kOsm = 182;
    static constexpr int32_t kTab = 187;
    static constexpr int32_t kGpkg = 211;
    // Projection list entries.
    static constexpr int32_t kEpsgEntry = 10000;
    static constexpr int32_t kUndefinedXY = 99;

    explicit TexportPanel(plat::ui::TComponent* aowner);
    ~TexportPanel() override;

    int32_t fftype = 0;
    int32_t obType = 0;
    // The drawing's objects (owned by the page).
    TgobArray* fg = nullptr;
    int32_t featCol = -99;
    int32_t descCol = -99;
    int32_t zCol = -99;
    // Counted by the page.
    int32_t polycnt = 0;
    int32_t linecnt = 0;
    int32_t pointcnt = 0;
    int32_t textcnt = 0;
    // The fly-out panel that hosts the panel; set through setPopOut, which hears when it is freed.
    TsidePopOut* sidePopOut = nullptr;
    TsaveFileButton* saveBut = nullptr;
    TcomboBox* typeBox = nullptr;
    TcomboBox* featBox = nullptr;
    TcomboBox* descBox = nullptr;
    TcomboBox* zBox = nullptr;
    TcomboBox* projBox = nullptr;
    TcheckBox* lowerBox = nullptr;
    TepsgPanel* epsgBox = nullptr;
    std::string fname;
    // The drawing's name without folder and extension (set by the page).
    std::string sourcePrefix;
    int32_t projType = -1;
    int32_t epsgcode = 0;
    // Shows a message; the program's information box when not set.
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" notice; the program's badge when not set.
    std::function<void()> onDone;

    void setPopOut(TsidePopOut* popOut);
    void setG(TgobArray* objects);
    void setType(int32_t target);
    [[nodiscard]] bool isW3w() const;
    void doClick(plat::TObject* sender);
    // Writes the objects to fname; true when the file was written.
    bool doExport();
    // Stores the source projection as the settings' export projection.
    void updateProj();
    void doResize();
    // The EPSG code of the chosen source projection, -1 for none.
    [[nodiscard]] int32_t sourceEpsg() const;

protected:
    void paint() override;
    void resize() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    [[nodiscard]] bool withProjection() const;
    void message(const std::string& text);
    bool write(std::string& why);
};

} // namespace qv
