#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;
class Tcolumns;
namespace plat {
class TStringList;
}

namespace r_formats {

// Why the last read or write of an exchange format failed; empty after a success.
extern std::string lasterror;
// What a read or write that succeeded asks the user to know (a GeoPackage written without a
// definition of its coordinate system, the rows of a GeoPackage left out as they could not be
// read); empty otherwise.
extern std::string lastwarning;

// Reads a vector file into the collection by its file type: a drawing file (type 1), a
// shapefile set (type 6) or a GeoPackage (type 211, every feature table). The file is read into a
// new collection that replaces the collection's objects, columns and bounds only when the whole
// file was read, so a damaged or unreadable file (a shapefile without its .dbf or .shx, with a bad
// header or a damaged record) leaves it as it was. False with the reason in `lasterror` then, and
// for every other type.
bool GetVectors(TgobArray& collection, const std::string& name);
// The same into a new collection; nullptr on failure.
[[nodiscard]] std::unique_ptr<TgobArray> GetVectorFile(const std::string& name);
// The box of a shapefile's header in metres (a .prj beside it naming feet converts); false, the
// outputs left alone, when the file is missing or not a shapefile.
bool GetShpBounds(const std::string& name, double& x1, double& y1, double& x2, double& y2);

// Reads every feature table of a GeoPackage into the collection (see TreadGpKg), replacing its
// objects, columns and bounds only when the file was accepted; false, with the reason in
// `lasterror`, otherwise. Rows left out (without geometry, or with one that cannot be read) are
// told in `lastwarning`.
bool getGpkg(TgobArray& collection, const std::string& name);
// The same giving the first table's EPSG code. With a list: an empty list reads every table and
// is filled with the table names (each with its object kind as the item's tag); a list of names
// reads the tables of those names.
bool getGpkg(TgobArray& collection, int32_t& epsg, const std::string& name,
             plat::TStringList* list);
// Moves every object, the columns and the settings of `from` into `to`, which loses what it
// held; `from` is left without objects.
void takeOver(TgobArray& from, TgobArray& to);
// Writes the collection (only its selected objects when `flag` is set) as a new GeoPackage in
// the EPSG code when it is above 0 (see TwriteGpkg); an existing file is replaced only by a
// complete one. False with the reason in `lasterror`.
bool writeGpkg(TgobArray& collection, int32_t epsg, const std::string& name, bool flag);

// Sets the process's heap for collections read whole (qv::heapForWholeReads); the readers call
// it before they make their objects.
void heapForWholeReads();

} // namespace r_formats

} // namespace qv

namespace qv::r_vecUtil {

// Reads a DXF file and saves its objects, with their layer as the "feature" column, as a drawing
// file. False, with the reason in r_formats::lasterror and nothing written, for a name that is
// not a DXF file and when the DXF cannot be read; false too when the drawing cannot be written
// (an existing drawing is then left as it was). The drawing is written whole or not at all.
bool convertFile(const std::string& dxfName, const std::string& draName);
// Saves a converted collection as a drawing file; false, with the reason in
// r_formats::lasterror, when it could not be written (an existing drawing is then left as it
// was).
bool saveConverted(TgobArray& collection, const std::string& draName);

} // namespace qv::r_vecUtil
