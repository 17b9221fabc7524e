#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;
class Tcolumns;

namespace r_formats {

// Why the last read or write of an exchange format failed; empty after a success.
extern std::string lasterror;

inline constexpr const char* kGpxRefused = "GPX reading is not built yet";
inline constexpr const char* kGpkgRefused = "GeoPackage reading is not built yet";

// Reads a vector file into the collection by its file type: a drawing file (type 1) or a
// shapefile set (type 6). The file is read into a new collection that replaces the collection's
// objects, columns and bounds only when the whole file was read, so a damaged or unreadable file
// (a shapefile without its .dbf or .shx, with a bad header or a damaged record) leaves it as it
// was. False with the reason in `lasterror` then, and for every other type.
bool GetVectors(TgobArray& collection, const std::string& name);
// The same into a new collection; nullptr on failure.
[[nodiscard]] std::unique_ptr<TgobArray> GetVectorFile(const std::string& name);
// The box of a shapefile's header in metres (a .prj beside it naming feet converts); false, the
// outputs left alone, when the file is missing or not a shapefile.
bool GetShpBounds(const std::string& name, double& x1, double& y1, double& x2, double& y2);

// GeoPackage reading is not built yet: it refuses with the reason in `lasterror`.
bool getGpkg(TgobArray& collection, const std::string& name);
// Writes the collection (only its selected objects when `flag` is set) as a new GeoPackage in
// the EPSG code when it is above 0 (see TwriteGpkg); an existing file is replaced only by a
// complete one. False with the reason in `lasterror`.
bool writeGpkg(TgobArray& collection, int32_t epsg, const std::string& name, bool flag);

} // namespace r_formats

// The GPX reader. Not built yet: `create` refuses with the reason in r_formats::lasterror and
// leaves the collection as it was.
class Tgpx {
public:
    bool create(TgobArray& collection, const std::string& name);
};

// The direct reader of one GeoPackage table. Not built yet: opening refuses (the reader holds no
// objects, its bounds stay unset) with the reason in r_formats::lasterror.
class TGpkgLayerDirect {
public:
    TGpkgLayerDirect();
    ~TGpkgLayerDirect();
    TGpkgLayerDirect(const TGpkgLayerDirect&) = delete;
    TGpkgLayerDirect& operator=(const TGpkgLayerDirect&) = delete;

    bool open(const std::string& name, const std::string& table);
    // Fills the collection with the table's objects meeting the box; false while nothing is held.
    bool read(TgobArray& collection, int32_t most, double x1, double y1, double x2, double y2);

    std::unique_ptr<Tcolumns> columns;
    int32_t obtype = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

} // namespace qv

namespace qv::r_vecUtil {

// Reads a DXF file and saves its objects as a drawing file. DXF reading is not built yet: this
// answers false, writes nothing and puts the reason in r_formats::lasterror.
bool convertFile(const std::string& dxfName, const std::string& draName);

} // namespace qv::r_vecUtil
