#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class Tcolumns;
class TlatLong;

// MapInfo TAB and MIF files through the MapInfo driver of the system's GDAL library, which is
// loaded when first needed and bound by the names of its C functions.
namespace r_tab {

// The library file; a full path or a name the dynamic loader finds.
extern std::string LibPath;
// -1 not loaded yet, -2 the library could not be loaded, -3 it has no version entry, -4 it is
// older than 3.0, 0 bound.
extern int32_t MITAB_LoadErr;
// Loads and binds the library at LibPath once; later calls do nothing.
void MITAB_load();
[[nodiscard]] bool MITAB_LibOK();

// MapInfo feature types.
inline constexpr int32_t tabNone = 0, tabPoint = 1, tabFontPoint = 2, tabCustomPoint = 3,
                         tabText = 4, tabPolyline = 5, tabArc = 6, tabRegion = 7, tabRect = 8,
                         tabEllipse = 9, tabMultipoint = 10, tabCollection = 11;

// The MapInfo types of the objects of a MIF file's data section, in file order (what GDAL does
// not tell: an arc, a rectangle or an ellipse comes from it as a line or a polygon).
[[nodiscard]] std::vector<int32_t> mifObjectTypes(const std::string& mifName);

} // namespace r_tab

// One MapInfo dataset opened for reading or created for writing, with the current feature in
// the program's parts-of-vertices form.
class TrawTab : public TqvObject {
public:
    QV_CLASS_NAMES(TrawTab, "r_tab")

    TrawTab();
    ~TrawTab() override;

    void* w = nullptr;     // the dataset
    void* layer = nullptr; // its one layer
    void* f = nullptr;     // the feature being written
    int64_t records = 0;
    int64_t i = -1; // the number of the current feature (from 1), -1 before the first
    int32_t cnt = 0;
    int32_t capcol = -1; // the first character field, whose value is the caption
    bool fpresent = false;
    TpolyXyValues xy;
    int32_t obType = 0;
    int32_t rawType = 0;
    std::unique_ptr<Tcolumns> columns;
    std::vector<std::string> data;
    std::string coordStr;
    std::string caption;
    int32_t hJustify = 0;

    // Opens a dataset for reading; false when the library or the file is missing or the file is
    // no MapInfo dataset.
    bool open(const std::string& name);
    // The next feature of a type the program has; false after the last (the dataset is closed).
    bool getnext();
    // The encoding names and values are written in (a name GDAL's iconv knows), set before
    // newDataset; whether the library has a MapInfo character set for it is `encodingHeld`
    // afterwards (without one it writes the neutral set and the bytes as given).
    std::string encoding = "CP1252";
    bool encodingHeld = true;
    // Creates a dataset ("mif" form for a .mif name, else "tab") with the CoordSys clause and
    // bounds, and one field per column of `columns`. False, with the reason in ferr, when it
    // could not be created.
    bool newDataset(const std::string& name, const std::string& coordSys, double north,
                    double south, double east, double west);
    // Writes one feature of an object type (1 point, 2 line, 6 polygon, 20 text) with its values
    // (set only when there is one per column; an empty value is written as none). False, with
    // the reason in ferr, when it could not be written.
    bool writenext(int32_t type, const TpolyXyValues& parts,
                   const std::vector<std::string>& values);
    // Closes the dataset, which finishes the files of a dataset being written.
    void writefinish();

private:
    std::vector<int32_t> mifTypes;
    void close();
};

// Reads a MapInfo dataset into an object collection with its coordinate system.
class TreadMapInfo : public TqvObject {
public:
    QV_CLASS_NAMES(TreadMapInfo, "r_tab")

    TreadMapInfo();
    ~TreadMapInfo() override;

    TrawTab raw;
    std::unique_ptr<TlatLong> latlong;
    int32_t obCnt = 0;

    // Replaces what the collection held; true when it holds objects afterwards.
    bool read(TgobArray& collection, const std::string& name);
};

// Writes an object collection into a new MapInfo dataset: the fields "caption" and "style
// number", then the collection's columns.
//
// Text is written in Windows-1252 when every name and value fits it, else in UTF-8 (under
// MapInfo's neutral character set where the library has no UTF-8 one, which `warning` then
// tells, with the characters that needed it). Character fields are as wide as their longest
// value (at least the column's width, 40 when it has none), up to MapInfo's 254; a longer value
// is cut in whole characters and counted in `warning`. A warning is also reported.
class TwriteMapInfo : public TqvObject {
public:
    QV_CLASS_NAMES(TwriteMapInfo, "r_tab")

    TrawTab raw;
    // What the person should know of the last write; empty when nothing.
    std::string warning;

    // False, with the reason in ferr, when the dataset could not be created or a feature could
    // not be written.
    bool write(TgobArray& collection, const std::string& name, const std::string& coordSys);
};

} // namespace qv
