#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TmapCore;
class TmicroStyle;
class TQVini;
class Tview;

// A box of the page. Only what the project needs is kept: the project file that a map box
// names (empty when it shows the open project).
class Tpageitem : public TqvObject {
public:
    QV_CLASS_NAMES(Tpageitem, "r_furniture")
    std::string filename;
    std::vector<std::unique_ptr<Tpageitem>> children;
    [[nodiscard]] int32_t getCount() const { return static_cast<int32_t>(children.size()); }
};

// A map box of the page, the sender of the furniture's onDrawMap: its page item, the map core of
// a box that shows a project of its own, and the view it is to be drawn with.
class TmapBox : public TqvObject {
public:
    QV_CLASS_NAMES(TmapBox, "r_furniture")
    Tpageitem* item = nullptr;
    TmapCore* mapCore = nullptr; // not owned
    Tview* pendingView = nullptr;
    plat::TRect pendingBox{};
    plat::TRect pendingInnerBox{};
    double pendingCentreX = 0;
    double pendingCentreY = 0;
    double pendingMp = 1;
};

// The page of a project. The page designer is not built yet: the page's sections ([page] and
// every section whose name begins "furniture") are kept as they were read and written back
// unchanged, and map boxes are drawn only through drawMapBox.
class Tfurniture : public TqvObject {
public:
    QV_CLASS_NAMES(Tfurniture, "r_furniture")

    Tfurniture();
    ~Tfurniture() override;
    Tfurniture(const Tfurniture&) = delete;
    Tfurniture& operator=(const Tfurniture&) = delete;

    TmicroStyle* systemMs = nullptr;
    Tview* projectView = nullptr;
    TmicroStyle* projectStyles = nullptr;
    plat::TNotifyEvent onDrawMap; // sender: the map box
    Tpageitem root;

    // The page of a version 3 or 4 project file. Not read yet: logs and leaves the page empty.
    void LoadFromV3(const std::string& fileName);
    void LoadFromV4(const std::string& fileName);
    // Keeps [page] and the "furniture" sections of the settings object, in their order.
    void LoadFromIni(const TQVini& ini);
    // Writes the kept sections back, each line as it was read.
    void saveToIni(TQVini& ini) const;
    void clear();
    // The names of the kept sections, in order.
    [[nodiscard]] std::vector<std::string> sectionNames() const;
    // Raises onDrawMap for the box.
    void drawMapBox(TmapBox& box);

    // Whether a section belongs to the page.
    [[nodiscard]] static bool isPageSection(const std::string& name);

private:
    struct Tkept {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<Tkept> kept;
};

// The print settings as far as the project uses them. Printing is not built yet: the paper is
// A4 portrait (210 x 297 mm) and there is no printer.
class TPrint : public TqvObject {
public:
    QV_CLASS_NAMES(TPrint, "r_print")
    int32_t fdpi = 300;
    bool flandscape = false;
    [[nodiscard]] std::string getPrinterName() const { return {}; }
    [[nodiscard]] double getpaperwidth() const { return flandscape ? 297 : 210; }
    [[nodiscard]] double getpaperheight() const { return flandscape ? 210 : 297; }
};

// The print settings; may be absent (callers then take A4 portrait).
extern TPrint* print;

} // namespace qv
