/*
 * Reads, converts and writes vector files, choosing the reader by the file type number that `os`
 * reports. A shapefile is first read into a temporary collection, whose objects takeOver then
 * moves into the caller's. The DXF conversion imports into a local collection and hands it to
 * saveConverted. Results come back as a bool, with the reason for a failure in the shared
 * `lasterror`, which later calls overwrite, so it has to be read right after the call that failed.
 */
#include "formats/r_vectors.h"

#include "formats/TReadDxf.h"
#include "formats/TReadShp.h"
#include "formats/TwriteGpkg.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TpagesAhead.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

namespace r_formats {

std::string lasterror;
std::string lastwarning;

void heapForWholeReads() {
    // The qualifier is needed: without it the name would find this function itself and recurse
    // without end.
    qv::heapForWholeReads();
}

namespace {
constexpr int32_t kDrawing = 1;
constexpr int32_t kShapefile = 6;
constexpr int32_t kGeoPackage = 211;
} // namespace

// Nothing is copied: the objects change hands.
void takeOver(TgobArray& from, TgobArray& to) {
    // The target is emptied before anything is taken, so `from` and `to` must be different
    // collections.
    to.clear();
    to.HaDecPlaces = from.HaDecPlaces;
    to.areaDecPlaces = from.areaDecPlaces;
    to.linearDecPlaces = from.linearDecPlaces;
    // The larger number wins: with 40 left in the target and 12 in the source, it stays 40.
    to.highestDataId = std::max(to.highestDataId, from.highestDataId);
    to.projectionDef = from.projectionDef;
    if (from.hasColumns())
        to.getColumns().assign(from.getColumns());
    const int32_t n = from.getcount();
    to.setlengthOfArray(n);
    for (int32_t i = 0; i < n; ++i) {
        Tgob* gob = from.slot(i);
        // Empty slots are carried over as null, so slot numbers stay the same. An object must
        // point to its new collection, as the old one may be a local about to be destroyed.
        if (gob)
            gob->g = &to;
        to.putSlot(i, gob);
    }
    // Cutting the slots frees nothing: the objects are the target's now.
    from.setlengthOfArray(0);
    to.updateBounds();
    to.setChanged(true);
}

namespace {

bool readShapefile(TgobArray& collection, const std::string& name) {
    TgobArray fresh;
    TReadShp reader;
    reader.report = false;
    if (!reader.Read(fresh, name)) {
        lasterror = "the shapefile cannot be read whole: " + name +
                    (reader.error.empty() ? std::string() : " (" + reader.error + ")");
        return false;
    }
    takeOver(fresh, collection);
    return true;
}

} // namespace

bool GetVectors(TgobArray& collection, const std::string& name) {
    // Without `os` the type is 0, which matches no reader and ends in the "not a vector file"
    // failure.
    const int32_t type = os ? os->getFileType(name) : 0;
    if (type == kShapefile) {
        if (!readShapefile(collection, name))
            return false;
        lasterror.clear();
        return true;
    }
    if (type == kGeoPackage)
        return getGpkg(collection, name);
    if (type != kDrawing) {
        lasterror = "not a vector file that can be read: " + name;
        return false;
    }
    if (!r_Dra::ReadDra(collection, name)) {
        lasterror = "the drawing file cannot be read whole: " + name;
        return false;
    }
    lasterror.clear();
    return true;
}

std::unique_ptr<TgobArray> GetVectorFile(const std::string& name) {
    auto collection = std::make_unique<TgobArray>();
    if (!GetVectors(*collection, name))
        return nullptr;
    return collection;
}

bool GetShpBounds(const std::string& name, double& x1, double& y1, double& x2, double& y2) {
    TReadShp reader;
    return reader.getbounds(name, x1, y1, x2, y2);
}

bool writeGpkg(TgobArray& collection, int32_t epsg, const std::string& name, bool flag) {
    TwriteGpkg writer;
    lastwarning.clear();
    // With 0 or a negative code the writer keeps its own default.
    if (epsg > 0)
        writer.epsgCode = epsg;
    if (!writer.write(&collection, name, flag)) {
        lasterror = writer.error;
        return false;
    }
    lasterror.clear();
    // Copied only after a success; a failed write leaves the warning empty, as it was cleared
    // above.
    lastwarning = writer.warning;
    return true;
}

} // namespace r_formats

} // namespace qv

namespace qv::r_vecUtil {

bool convertFile(const std::string& dxfName, const std::string& draName) {
    // Only a DXF file is converted; anything else writes nothing.
    if (!os || os->getFileType(dxfName) != 7) {
        r_formats::lasterror = "not a DXF file: " + dxfName;
        return false;
    }
    TgobArray collection;
    // The reader is tied to the collection here and needs its file name before doImport.
    TReadDxf reader(collection);
    reader.fname = dxfName;
    if (!reader.doImport()) {
        r_formats::lasterror = reader.ferr;
        return false;
    }
    return saveConverted(collection, draName);
}

bool saveConverted(TgobArray& collection, const std::string& draName) {
    TwriteDra writer;
    if (!writer.write(collection, draName)) {
        r_formats::lasterror =
            writer.err.empty() ? "the drawing could not be written: " + draName : writer.err;
        return false;
    }
    r_formats::lasterror.clear();
    return true;
}

} // namespace qv::r_vecUtil
