#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TBitOps;
class TbmSmooth;
class Tbm24;
class Tgob;
class TgobArray;
class TgobArrays;
class ThitList;
class Tlayer;
class TlayerReport;
class TmicroStyle;
class TpolyClip;
class TQVini;
class Tview;
class Twebman;

// The project's layers in drawing order: index 0 is the bottom layer. The list adds layers of
// every kind, moves and removes them, draws them bottom-up into the view's bitmap with an abort
// on Esc, then the grid and the copyright block; it gives back image resources of layers out of
// view, collects the object collections the snapper uses and hit-tests the vector layers from
// the top. The live layer is not one of `a`.
class Tlayers : public TqvObject {
public:
    QV_CLASS_NAMES(Tlayers, "r_layers")

    Tlayers();
    ~Tlayers() override;
    Tlayers(const Tlayers&) = delete;
    Tlayers& operator=(const Tlayers&) = delete;

    // The view of the last draw (not owned).
    Tview* fview = nullptr;
    std::vector<std::unique_ptr<Tlayer>> a;
    std::unique_ptr<TpolyClip> pc;
    std::unique_ptr<Tbm24> tempBm;
    std::unique_ptr<Twebman> webMan;
    bool fabort = false;
    bool fIsLl = false;
    std::unique_ptr<TBitOps> bo;
    int32_t osZoomLevel = 0;
    double osZoomFactor = 1.0;
    plat::TNotifyEvent onOpenProject;
    plat::TNotifyEvent onOpenProject2;
    // Section names of layers whose files wait, each with its layer as object.
    plat::TStringList delayed;
    bool saveAsLayer = false;
    // While set, no grid and no centre mark are drawn; nothing sets it yet.
    bool printing = false;
    std::unique_ptr<ThitList> hitList;
    int32_t epsgCode = 27700;
    uint32_t gridcolour = 0;
    // The line work: a copy of every line and polygon ring in the view, for the brush to clip
    // to. It costs a copy of every drawn ring on each draw, so it is kept only from the first
    // time a tool asks for it (doNeedLines); until then a draw leaves it empty.
    std::unique_ptr<TgobArray> allLines;
    bool keepLineWork = false;
    // While set, a redraw draws no layer (the window's layout before its first view).
    bool holdLayers = false;
    // Whether the line work holds what the last draw drew.
    bool lineWorkHeld = false;
    std::unique_ptr<TgobArrays> snapLayers;
    std::unique_ptr<TlayerReport> liveReport;
    Tlayer* livelayer = nullptr;
    TmicroStyle* systemStyles = nullptr;
    std::unique_ptr<TmicroStyle> projectStyles;
    TRect innerbox{};
    bool usingArcGIS = false;
    std::string copyrightmessages;
    std::string copyrightFont = "Arial";
    double copyrightFontSizeMM = 2.6;
    // The smoothed drawer that blends masked layers back (made on first use).
    std::unique_ptr<TbmSmooth> smooth;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    // The layer at an index; null out of range.
    [[nodiscard]] Tlayer* getLayer(int32_t index) const;
    // What the last draw left out of the layers' files that the person was not told yet (see
    // TlayerFile::takeLeftOutNote), one sentence a line; empty when there is nothing new.
    [[nodiscard]] std::string takeLeftOutNotes();
    void clear();
    [[nodiscard]] int32_t indexOf(const Tlayer* layer) const;
    // Compared without regard to letter case.
    [[nodiscard]] int32_t indexOf(const std::string& name) const;
    int32_t add();
    int32_t addAsBottom();
    // A layer for one file ("file[table]" names a GeoPackage table); -1 (reason in
    // r_layers::lasterror or the log) when refused.
    int32_t add(const std::string& filename);
    // A predefined basemap of the library code.
    int32_t add(int32_t libraryCode);
    // One layer for the files of a folder named by "|"-separated names.
    int32_t add(const std::string& folder, const std::string& names);
    int32_t addEx(const std::string& filename, const std::string& tablename);
    int32_t add(const std::string& folder, const std::string& names, const std::string& tablename);
    int32_t add(const std::string& folder, int32_t fileType, bool withSubDirs);
    int32_t add(const std::string& section, const TQVini& ini, int32_t version);
    int32_t add(const std::string& section, const TQVini& ini);
    // Writes the live layer's objects to a file and adds it as a layer with the live layer's
    // style and click choices; -1 (the reason in r_layers::lasterror) when it cannot. Drawing
    // files and GeoPackages are written; other types are refused.
    int32_t SaveLiveAsLayer(const std::string& filename);
    // Index out of range: nothing happens.
    void Delete(int32_t index);
    void exchange(int32_t i, int32_t j);
    void moveLayer(int32_t from, int32_t to);

    [[nodiscard]] bool getabort();
    void setabort(bool value = false);
    [[nodiscard]] bool containsSearchableVectors() const;
    // Whether objects of the layer can be searched: one drawing, shapefile, GPX file or
    // GeoPackage table.
    [[nodiscard]] static bool isSearchable(const Tlayer& layer);
    // The hit test: select type 0 point, 1 box, 2 circle, 3 polygon and 4 line (`line` the
    // vertex list of the last two). Hits of every layer, top layer first.
    bool hit(Tlayer* layer, int32_t selectType, const Txyvalues& line, double snap, double radius,
             double x1, double y1, double x2, double y2);
    void refreshSnapLayers();
    void updateIsLL();
    void Draw(Tview& view);
    void doDraw(plat::TObject* sender);
    // A tool needs the line work of the view (the sender): from now on every draw keeps it, and
    // when the last draw kept none the layers are drawn once more, off the screen, to make it.
    void doNeedLines(plat::TObject* sender);
    void DrawCopyright(Tview& view);
    // The notes of layers that could not draw, one line each, at the top-left of the view.
    void DrawNotes(Tview& view, const std::vector<std::string>& notes);
    void DrawGrid(Tview& view);
    void doNeedQueryLayers(plat::TObject* sender);
    void doNeedQueryLayer(plat::TObject* sender);
    void saveVectorExtract(Tview& view, TgobArray& g);
    void doMaskPixel(plat::TObject* sender);

    // The web manager, made on first need.
    Twebman& getWebMan();
    // The style object vector layers are drawn with: the project's, else the system's.
    TmicroStyle& drawStyles();

private:
    std::unique_ptr<TmicroStyle> fallbackStyles;
    void wire(Tlayer& layer);
    void drawLayer(Tlayer& layer, Tview& view);
    void drawGridLines(Tview& view, double step);
    void drawGridLabels(Tview& view);
    void gridLabel(Tview& view, int32_t px, int32_t py, double value, bool turned);
};

} // namespace qv
