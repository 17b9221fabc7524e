#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/FileIO.h"
#include "project/TclickChoice.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class Tgob;
class TgobArray;
class Tcolumns;
class TreadShp2;
class TGpkgLayerDirect;
class Twms2;
class Tlayer;
class TimageOb;
namespace plat {
class TStringList;
}

// One data source of a layer: a drawing file read whole, a shapefile read whole into its direct
// reader (`shp`, whose objects the renderer walks by box), or the live layer's drawing file over
// the live collection. It keeps the objects, the attribute columns (with the column layout the
// recent-files object remembers for the file applied) and the bounds, notes the file's time so
// that a newer file on disk is read again, and writes an edited drawing back.
//
// A GeoPackage table is drawn directly (`gpkg`): each view reads the objects of its box into the
// file's collection (viewG); the bounds are the table's. A GPX file is read whole and put in the
// project's grid. A shapefile that cannot be read whole is refused with the reason in
// `lasterror`, and so are a GeoPackage without the table and a GPX file that cannot be read or
// placed: such a file is not valid, so the layer refuses it rather than showing it half-opened.
// A raster image (BMP, TIFF, JPEG, PNG, JPEG 2000, tile sets) is registered with the image
// manager, and refused when the manager cannot read or place it. DXF and GML files are read
// through the drawing file of the same name beside them, made from them on first use; one that
// cannot be converted is refused.
//
// Reading never empties the objects on failure: a drawing that cannot be read whole leaves the
// collection as it was. Writing goes through a temporary file renamed over the target, so a
// failed write leaves the old file, keeps `changed` set and is logged and answered.
//
// The layer's click choice reads the file's columns and the layer's data link through it.
class TlayerFile : public TqvObject, public TclickLayer {
public:
    QV_CLASS_NAMES(TlayerFile, "r_layers")

    // Opens a source. `asFastDra` (the indexed drawing reader) is not used by the layers and is
    // read whole like any drawing.
    explicit TlayerFile(const std::string& filename, bool asFastDra = false,
                        const std::string& tablename = "");
    // The live layer's file over its collection `liveG`, which stays the live layer's: it is
    // emptied and, when the file exists, filled from it; it is never freed here.
    [[nodiscard]] static std::unique_ptr<TlayerFile> createAsLive(const std::string& filename,
                                                                  TgobArray& liveG);
    // Writes the objects back when `changed` (a failure is logged), then frees what it owns.
    ~TlayerFile() override;
    TlayerFile(const TlayerFile&) = delete;
    TlayerFile& operator=(const TlayerFile&) = delete;

    bool fvalid = false;   // the file existed and could be opened (always true for the live file)
    bool fallPolys = true; // every object is a polygon (true for no object)
    int32_t ftype = 0;     // file-type code; 1 for a DXF read through its drawing
    std::string fname;     // the file as given (a DXF's own name)
    std::string ftable;
    bool flargeFile = false;
    bool isLive = false;
    bool changed = false;         // the objects were edited and must be written back
    Tcolumns* fcolumns = nullptr; // the collection's columns (not owned)
    std::unique_ptr<plat::TStringList> ffeatures;
    std::unique_ptr<TreadShp2> shp;
    // The image of a raster file in imageMan (not owned); its entry is deleted with the file.
    TimageOb* image = nullptr;
    // The direct reader of a GeoPackage table.
    std::unique_ptr<TGpkgLayerDirect> gpkg;
    // The server of a WMS server file, with its chosen layer.
    std::unique_ptr<Twms2> wms;
    TgobArray* fg = nullptr; // the objects (owned unless live)
    // The last-change time of the file read when it was read.
    std::filesystem::file_time_type datewhenloaded{};
    // The identity of the drawing file the objects stand for (as read, or as last written); none
    // while there is no such file. A file whose identity changed since was replaced by another
    // program and is not written over.
    std::optional<plat::FileIdentity> readAs;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Why the file was refused or the last read or write failed; empty otherwise.
    std::string lasterror;
    // An attribute column of that name (letter case ignored, as column lookups do).
    [[nodiscard]] bool hasColumn(const std::string& name) const override;
    // A column of the outside table linked to the holding layer (letter case ignored); none
    // while the file has no layer or the layer's link has no table.
    [[nodiscard]] bool hasDataColumn(const std::string& name) const override;
    // The object's value in that column of its linked row; empty when it has none.
    [[nodiscard]] std::string dataValue(Tgob& ob, const std::string& column) override;
    // The layer that holds the file (not owned), set by the layer: its data link is read at each
    // use, as the layer may replace it.
    Tlayer* holder = nullptr;

    [[nodiscard]] int32_t count() const;
    // The collection that holds the objects; also points `fcolumns` at its columns.
    TgobArray* getg();
    // The objects to draw for a view box: a GeoPackage table reads the box's objects first.
    TgobArray* viewG(double bx1, double by1, double bx2, double by2);
    // The first time a read of a GeoPackage table left rows out (their geometry could not be
    // read, or they have none), the sentence that says so; empty otherwise and once it was
    // taken, so that the person is told once per file.
    [[nodiscard]] std::string takeLeftOutNote();
    // Reads another drawing file into this file's objects; `fname` is kept. A file that is missing
    // or cannot be read whole changes nothing and answers false (the reason in `lasterror`).
    // With anyName the file is read as a drawing whatever its name's extension (a project's live
    // objects file).
    bool replace(const std::string& draFile, bool anyName = false);
    // Reads the source again; false (the objects kept) when it cannot be read.
    bool UpdateFromFile();
    // Whether the file on disk changed after it was read; drawing files only.
    [[nodiscard]] bool newerOnDisk() const;
    // Before a draw: reads the file again when it is newer on disk. True when it was read again.
    bool refreshIfNewer();
    // Writes the objects back to the drawing file. False, with `changed` kept and the failure
    // logged and in `lasterror`, when the file cannot be written or is not a drawing of its own.
    // A drawing (other than the live layer's) that another program replaced after it was read is
    // not written over: the objects
    // go to a file beside it, the user is told, and the result is false (`changed` cleared once
    // the edits are saved there).
    bool updatefile();
    // Why edits of the objects' attributes would not be kept, as a sentence for the person about
    // to edit them: a file of another kind than a drawing (shapefiles, GeoPackages and GPX files
    // are read, never written back), or a drawing that could not be read whole. Empty when the
    // file takes edits (the live layer's, a drawing's, the drawing made beside a DXF or GML file).
    [[nodiscard]] std::string editsNotKept() const;
    void updateBounds();

private:
    TlayerFile() = default;
    std::unique_ptr<TgobArray> ownG;
    std::string readName; // the file the objects were read from (a DXF's drawing)
    // The file could not be read whole when opened: it is not written over until a read succeeds.
    bool readFailed = false;
    std::string leftOutNote;
    bool leftOutTold = false;
    void takeFromCollection(const std::string& layoutName);
    void noteDate();
    // Reads the GPX file into `fg` in the project's grid; false with `lasterror` when it cannot.
    bool readGpx();
    void refuse(const std::string& why);
};

} // namespace qv
