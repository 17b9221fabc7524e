#pragma once

#include "formats/r_fileSystem.h"
#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TclickChoice;
class Tcolumns;
class TdataLinkLite;
class TgobArray;
class TimageDir;
struct TtileLite;
class TlayerFile;
class TmicroStyle;
class Tlayers;
class Tmask;
class TpolyNet;
class TpredefinedOptions;
class TlatLong2;
class TWebTiles;
class TQVini;
class TstyleChoice;
class TvecDraw;
class Tview;

// One layer of the project: the files of one file type, a folder of such files, or a predefined
// basemap of the data library, drawn read-only under the live layer. It owns its files, the
// style choice and click choice and data link of a vector layer, the mask, and keeps its scale
// range, visibility and bounds. The live layer is a Tlayer too (LoadAsLive).
//
// Kinds drawn here: drawing files (a DXF through its drawing) and folders of drawings through
// the vector renderer. Shapefiles, GPX files, GeoPackage tables, raster images, WMS servers and
// predefined basemaps are kept and written back with every key but draw nothing until their
// readers exist; PNG files are accepted and never drawn.
class Tlayer : public TqvObject {
public:
    QV_CLASS_NAMES(Tlayer, "r_layers")

    Tlayer();
    ~Tlayer() override;
    Tlayer(const Tlayer&) = delete;
    Tlayer& operator=(const Tlayer&) = delete;

    std::vector<std::unique_ptr<TlayerFile>> a;
    // Inside test of the mask polygons for the raster smoother; set by the layer list.
    plat::TNotifyEvent onMaskPixel;
    // The polygon network of the first file's objects, built when a border field first asks
    // for borders, the copy of those objects it was built from (the network tidies its source),
    // and its border lines, each captioned with the indexes of the polygons on its left and
    // right ("-1" for none).
    std::unique_ptr<TpolyNet> polyNet;
    std::unique_ptr<TgobArray> borderSource;
    std::unique_ptr<TgobArray> borders;
    // The line collector handed to the renderer (not owned).
    TgobArray* allLines = nullptr;
    int32_t ftype = 0;
    bool boundsInitialized = false;
    bool fhidden = false;
    bool fvisible = true;
    bool fIsLive = false;
    bool fShowLabelsWhenHidden = false;
    bool fMonochrome = false;
    TgobArray* fg = nullptr;
    std::unique_ptr<TgobArray> fLiveG;
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    double fmp = 0;
    Tlayers* layers = nullptr;
    std::unique_ptr<TimageDir> imageDir;
    // A folder layer takes the files of the folder's sub-folders too ("sub folders" of its
    // section).
    bool withSubFolders = false;
    std::unique_ptr<Tmask> mask;
    std::unique_ptr<TvecDraw> vecDraw;
    // Full names of the files a definition named that could not be loaded (absent, or of a kind
    // whose reader is not built); saving writes them back after the present files.
    std::vector<std::string> missingFiles;
    // Watchers told of each layer as it is freed, so that nothing keeps a freed layer: a
    // watcher adds itself under a key of its own and removes itself before it goes.
    using TfreeWatch = std::function<void(Tlayer*)>;
    static void watchFree(const void* key, TfreeWatch watch);
    static void unwatchFree(const void* key);

    std::unique_ptr<TstyleChoice> styleChoice;
    std::unique_ptr<TdataLinkLite> dataLink;
    std::unique_ptr<TclickChoice> clickChoice;
    std::unique_ptr<TpredefinedOptions> preDefinedOptions;
    // The tile service of a web-tile layer (library code 33) and the project's grid it is
    // warped into, both made at the layer's first drawing.
    std::unique_ptr<TWebTiles> webTiles;
    std::unique_ptr<TlatLong2> webTarget;
    // Why the last drawing of the layer left the view empty (a web map that the view's corners
    // cannot place); empty when it drew. The layer list shows it on the map.
    std::string drawNote;
    double dropIn = 0;
    double dropOut = 1000000000;
    int32_t fileClass = 0;
    int32_t projectVersion = 5;
    int32_t predefined = 0;
    std::string name;
    bool hitable = false;
    bool snapAble = true;
    bool readOnly = false;
    bool isWebFile = false;
    double showgridstep = 0;
    bool valid = true;
    bool showGrid = false;
    bool showGridNum = false;
    bool showCentre = false;
    bool showOverlaps = false;
    bool autoId = true;
    std::string autoIDprefix;
    int32_t autoIDnext = 1;

    void clear();
    [[nodiscard]] int32_t getcount() const;
    [[nodiscard]] TlayerFile* getItem(int32_t index) const;
    [[nodiscard]] Tcolumns* getcols() const;

    // Adds a file at the end; its index, or -1 when refused (the layer unchanged).
    int32_t add(const std::string& filename, const std::string& tablename = "");
    // Creates the file in slot `index` (which must exist).
    void add(const std::string& filename, const std::string& tablename, int32_t index);
    // A folder layer of every file of the type (sub-folders when asked, which the layer then
    // remembers); false when none. The walk looks at no more than maxFolderEntries entries and
    // goes no deeper than maxFolderDepth: a layer on a large tree takes what it met by then.
    bool addDirectory(const std::string& dir, int32_t fileType, bool withSubDirs);
    static constexpr int64_t maxFolderEntries = 100000;
    static constexpr int maxFolderDepth = 16;
    // A folder layer from prepared lines "file=x1,y1,x2,y2".
    bool addDirectory(const std::string& rootdir, const std::vector<std::string>& list);
    // Makes the files equal to the list of full names, keeping those already loaded.
    void changeFiles(const std::vector<std::string>& list);
    // Bounds: do nothing and answer false for an index out of range.
    bool Delete(int32_t index);
    bool moveUp(int32_t index);
    bool moveDown(int32_t index);
    void UpdateBounds();
    // Why "zoom to extent" cannot go anywhere, as a sentence for the person who asked (a web
    // map server's or basemap's layer has no extent of its own, a layer may hold nothing or
    // have no usable box); empty when the bounds last worked out are a place to go.
    [[nodiscard]] std::string noExtentReason() const;
    // 0 not drawn, 1 drawn, 2 only the labels.
    [[nodiscard]] int32_t visible(const Tview& view);
    void Draw(Tview& view);
    // A web-tile layer draws its tile service warped into the project's grid.
    void drawWebTiles(Tview& view);
    // What of this layer cannot be drawn yet, as a sentence for the person who added it; empty
    // when the layer draws.
    [[nodiscard]] std::string notDrawnYet() const;
    // The coordinate system the layer's first file names (a shapefile's projection file, a
    // GeoPackage table's spatial reference); unknown for the other kinds.
    [[nodiscard]] r_fileSystem::TfileSystem fileSystem() const;
    // What to tell the person who added the layer when its file names another coordinate system
    // than the project's (a projection code and its EPSG code): the system's name and the
    // conversion that puts the file in the project's grid. Empty when the systems agree or
    // cannot be compared.
    [[nodiscard]] std::string foreignSystemNotice(int32_t projType, int32_t epsg) const;
    // A border line as sender: its style number becomes the network's border level of the
    // border field's values of the polygons on its two sides. Any other sender: the same for the
    // network's pending sides, into its pending style.
    void doBorder(plat::TObject* sender);
    // Builds the polygon network of the first file's objects and keeps all its borders.
    void getborders();
    // Frees the reader of a tile of a vector folder layer.
    void doFreeTile(TtileLite& tile);
    // Copies the objects inside the view box into `g` (which does not own them when they come
    // straight from a reader, and owns copies otherwise).
    void saveExtract(Tview& view, TgobArray& g);
    // Writes the part inside the view to a file; false (logged) when it cannot. Vector layers
    // write a drawing file. Image layers other than tile sets write an image of the name's type
    // (BMP, TIFF or JPEG) with its world file: north up, of the view's centre and extent, at the
    // first image's pixel size but never more than three pixels a view pixel along each axis.
    bool saveExtract(Tview& view, const std::string& filename);
    // Whether the type is one of the image kinds (3, 4, 5, 14, 100, 140, 210, 215).
    [[nodiscard]] static bool isImageType(int32_t type);

    // Definitions in settings files.
    bool LoadFromIni(const std::string& group, const TQVini& ini);
    bool loadfiles(const std::string& group, const TQVini& ini);
    void LoadAsLive(const std::string& filename, const std::string& group, const TQVini* ini);
    void savetoIni(const std::string& group, TQVini& ini) const;
    bool loadfromfile(const std::string& filename);
    // Writes a layer file; false when it cannot be written (the old file kept).
    bool savetofile(const std::string& filename);

    // Whether the type is one of the vector kinds (1, 6, 146, 211).
    [[nodiscard]] static bool isVectorType(int32_t type);

private:
    bool saveRasterExtract(Tview& view, const std::string& filename);
    // The section of a layer whose files wait (not visible at the start scale), kept whole so
    // that saving before they are loaded loses none of its files and keys.
    std::vector<std::string> pendingLines;
    // The folder the definition's file lines were relative to ("directory" as read): lines
    // naming files in its sub-folders are written back relative to it.
    std::string filesFolder;
    void prepareVector();
    void readAutoId();
    void drawVectorSetup(Tview& view, int32_t vis);
    void drawFolder(Tview& view, int32_t vis);
    // Gives the image manager this layer's drawing state (from the mask settings).
    void setImageState() const;
    void drawFiles(Tview& view, int32_t vis);
    [[nodiscard]] bool aborted() const;
    void extractOne(TgobArray& from, TgobArray& g, double x1, double y1, double x2, double y2);
    // The border level between the first file's polygons at the two indexes (below 0: none).
    [[nodiscard]] int32_t borderLevelOf(int32_t left, int32_t right);
    void drawBorders(Tview& view, TmicroStyle& ms);
};

} // namespace qv
