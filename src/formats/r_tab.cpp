/*
 * Reads and writes MapInfo TAB and MIF files through the GDAL library, which is loaded at run time
 * into one table of function pointers shared by the whole unit. TrawTab handles one dataset a
 * feature at a time: open and then getnext until it answers false, or newDataset, writenext for
 * each object and writefinish. TreadMapInfo pulls features from it into a collection.
 * TwriteMapInfo first gathers all values to settle the encoding and field widths, because both are
 * fixed when the dataset is created, and only then writes the rows. The library must have loaded
 * before any dataset call, which the TrawTab constructor sees to.
 */
#include "formats/r_tab.h"

#include "coords/TlatLong.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <dlfcn.h>

namespace qv {

namespace {

// The GDAL C interface as this unit calls it: handles are opaque pointers, enumerations ints.
using H = void*;
// Each member bears the name of the C symbol that load binds to it. dlsym matches by name alone,
// so a signature that differs from the library's compiles without complaint and goes wrong at the
// call. A new function needs a member here and a bind in load.
struct Gdal {
    void (*GDALAllRegister)();
    H(*GDALOpenEx)
    (const char*, unsigned, const char* const*, const char* const*, const char* const*);
    void (*GDALClose)(H);
    H (*GDALGetDriverByName)(const char*);
    H (*GDALCreate)(H, const char*, int, int, int, int, char**);
    H (*GDALDatasetGetLayer)(H, int);
    H (*GDALDatasetCreateLayer)(H, const char*, H, unsigned, char**);
    H (*OGR_L_GetLayerDefn)(H);
    H (*OGR_L_GetSpatialRef)(H);
    long long (*OGR_L_GetFeatureCount)(H, int);
    void (*OGR_L_ResetReading)(H);
    H (*OGR_L_GetNextFeature)(H);
    int (*OGR_L_CreateField)(H, H, int);
    int (*OGR_L_CreateFeature)(H, H);
    int (*OGR_FD_GetFieldCount)(H);
    H (*OGR_FD_GetFieldDefn)(H, int);
    const char* (*OGR_Fld_GetNameRef)(H);
    int (*OGR_Fld_GetType)(H);
    int (*OGR_Fld_GetSubType)(H);
    H (*OGR_Fld_Create)(const char*, int);
    void (*OGR_Fld_SetWidth)(H, int);
    void (*OGR_Fld_SetSubType)(H, int);
    void (*OGR_Fld_Destroy)(H);
    H (*OGR_F_Create)(H);
    void (*OGR_F_Destroy)(H);
    H (*OGR_F_GetGeometryRef)(H);
    int (*OGR_F_SetGeometryDirectly)(H, H);
    const char* (*OGR_F_GetStyleString)(H);
    void (*OGR_F_SetStyleString)(H, const char*);
    const char* (*OGR_F_GetFieldAsString)(H, int);
    int (*OGR_F_IsFieldSetAndNotNull)(H, int);
    void (*OGR_F_SetFieldString)(H, int, const char*);
    void (*OGR_F_SetFieldNull)(H, int);
    unsigned (*OGR_G_GetGeometryType)(H);
    int (*OGR_G_GetGeometryCount)(H);
    H (*OGR_G_GetGeometryRef)(H, int);
    int (*OGR_G_GetPointCount)(H);
    double (*OGR_G_GetX)(H, int);
    double (*OGR_G_GetY)(H, int);
    H (*OGR_G_CreateGeometry)(unsigned);
    int (*OGR_G_AddGeometryDirectly)(H, H);
    void (*OGR_G_AddPoint_2D)(H, double, double);
    void (*OGR_G_DestroyGeometry)(H);
    H (*OSRNewSpatialReference)(const char*);
    int (*OSRImportFromMICoordSys)(H, const char*);
    int (*OSRExportToMICoordSys)(H, char**);
    void (*OSRRelease)(H);
    void (*VSIFree)(void*);
    const char* (*CPLGetLastErrorMsg)();
    int (*CPLGetLastErrorNo)();
    void (*CPLErrorReset)();
    void (*CPLPushErrorHandler)(void (*)(int, int, const char*));
    void (*CPLQuietErrorHandler)(int, int, const char*);
};

// All null until a load succeeds, which is why close and lastError test a pointer before calling
// it.
Gdal gdal{};
void* libHandle = nullptr;
// Held for the whole of MITAB_load, so objects built at the same time on several threads do not
// load the library twice.
std::mutex loading;
std::string triedPath; // the LibPath of the last load

// OGR codes.
constexpr unsigned wkbPoint = 1, wkbLineString = 2, wkbPolygon = 3, wkbMultiPoint = 4,
                   wkbMultiLineString = 5, wkbMultiPolygon = 6, wkbLinearRing = 101;
// These repeat values from GDAL's own headers, which are not included, so they must stay equal to
// them.
constexpr int OFTInteger = 0, OFTReal = 2, OFTString = 4, OFTDate = 9, OFTDateTime = 11,
              OFTInteger64 = 12;
// A subtype: a yes/no field is an OFTInteger field that carries this mark.
constexpr int OFSTBoolean = 1;
// Admits vector drivers only; with no update flag beside it, the dataset is opened read-only.
constexpr unsigned GDAL_OF_VECTOR = 0x04;

unsigned flat(unsigned type) {
    // Z, M and ZM variants: the 0x80000000 flag and the ISO 1000s.
    type &= 0x7FFFFFFFu;
    // 0x80000001 and 1001 both become 1, 3006 becomes 6, and 101 stays 101. The flag has to go
    // first, as the remainder of the unmasked number would be meaningless.
    return type % 1000;
}

template <class F> bool bind(F& fn, const char* name) {
    // On a missing symbol `fn` is left as it was. The address is copied byte by byte because C++
    // does not guarantee a cast from an object pointer to a function pointer; the assertion makes
    // sure both have the same size.
    void* p = dlsym(libHandle, name);
    if (!p)
        return false;
    static_assert(sizeof(F) == sizeof(void*));
    std::memcpy(&fn, &p, sizeof fn);
    return true;
}

// Runs under the lock of MITAB_load and leaves its outcome in MITAB_LoadErr: -2 when the library
// does not open, -3 when a symbol is missing, -4 when its version is too old, 0 when it is ready.
void load() {
    // A library once loaded stays: its functions may still be bound.
    libHandle = dlopen(r_tab::LibPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!libHandle) {
        r_tab::MITAB_LoadErr = -2;
        return;
    }
    // The version is asked before the other symbols are bound, so an old library is reported as
    // too old and not as incomplete. VERSION_NUM counts the major version in millions, so the
    // limit asks for major version 3 or later.
    const char* (*versionInfo)(const char*) = nullptr;
    if (!bind(versionInfo, "GDALVersionInfo")) {
        r_tab::MITAB_LoadErr = -3;
        return;
    }
    const char* version = versionInfo("VERSION_NUM");
    if (!version || std::atol(version) < 3000000) {
        r_tab::MITAB_LoadErr = -4;
        return;
    }
    // Symbols are bound into a local table that replaces the shared one only when all are found,
    // so a half-filled table never comes into use.
    Gdal g{};
    const bool ok =
        bind(g.GDALAllRegister, "GDALAllRegister") && bind(g.GDALOpenEx, "GDALOpenEx") &&
        bind(g.GDALClose, "GDALClose") && bind(g.GDALGetDriverByName, "GDALGetDriverByName") &&
        bind(g.GDALCreate, "GDALCreate") && bind(g.GDALDatasetGetLayer, "GDALDatasetGetLayer") &&
        bind(g.GDALDatasetCreateLayer, "GDALDatasetCreateLayer") &&
        bind(g.OGR_L_GetLayerDefn, "OGR_L_GetLayerDefn") &&
        bind(g.OGR_L_GetSpatialRef, "OGR_L_GetSpatialRef") &&
        bind(g.OGR_L_GetFeatureCount, "OGR_L_GetFeatureCount") &&
        bind(g.OGR_L_ResetReading, "OGR_L_ResetReading") &&
        bind(g.OGR_L_GetNextFeature, "OGR_L_GetNextFeature") &&
        bind(g.OGR_L_CreateField, "OGR_L_CreateField") &&
        bind(g.OGR_L_CreateFeature, "OGR_L_CreateFeature") &&
        bind(g.OGR_FD_GetFieldCount, "OGR_FD_GetFieldCount") &&
        bind(g.OGR_FD_GetFieldDefn, "OGR_FD_GetFieldDefn") &&
        bind(g.OGR_Fld_GetNameRef, "OGR_Fld_GetNameRef") &&
        bind(g.OGR_Fld_GetType, "OGR_Fld_GetType") &&
        bind(g.OGR_Fld_GetSubType, "OGR_Fld_GetSubType") &&
        bind(g.OGR_Fld_Create, "OGR_Fld_Create") && bind(g.OGR_Fld_SetWidth, "OGR_Fld_SetWidth") &&
        bind(g.OGR_Fld_SetSubType, "OGR_Fld_SetSubType") &&
        bind(g.OGR_Fld_Destroy, "OGR_Fld_Destroy") && bind(g.OGR_F_Create, "OGR_F_Create") &&
        bind(g.OGR_F_Destroy, "OGR_F_Destroy") &&
        bind(g.OGR_F_GetGeometryRef, "OGR_F_GetGeometryRef") &&
        bind(g.OGR_F_SetGeometryDirectly, "OGR_F_SetGeometryDirectly") &&
        bind(g.OGR_F_GetStyleString, "OGR_F_GetStyleString") &&
        bind(g.OGR_F_SetStyleString, "OGR_F_SetStyleString") &&
        bind(g.OGR_F_GetFieldAsString, "OGR_F_GetFieldAsString") &&
        bind(g.OGR_F_IsFieldSetAndNotNull, "OGR_F_IsFieldSetAndNotNull") &&
        bind(g.OGR_F_SetFieldString, "OGR_F_SetFieldString") &&
        bind(g.OGR_F_SetFieldNull, "OGR_F_SetFieldNull") &&
        bind(g.OGR_G_GetGeometryType, "OGR_G_GetGeometryType") &&
        bind(g.OGR_G_GetGeometryCount, "OGR_G_GetGeometryCount") &&
        bind(g.OGR_G_GetGeometryRef, "OGR_G_GetGeometryRef") &&
        bind(g.OGR_G_GetPointCount, "OGR_G_GetPointCount") && bind(g.OGR_G_GetX, "OGR_G_GetX") &&
        bind(g.OGR_G_GetY, "OGR_G_GetY") && bind(g.OGR_G_CreateGeometry, "OGR_G_CreateGeometry") &&
        bind(g.OGR_G_AddGeometryDirectly, "OGR_G_AddGeometryDirectly") &&
        bind(g.OGR_G_AddPoint_2D, "OGR_G_AddPoint_2D") &&
        bind(g.OGR_G_DestroyGeometry, "OGR_G_DestroyGeometry") &&
        bind(g.OSRNewSpatialReference, "OSRNewSpatialReference") &&
        bind(g.OSRImportFromMICoordSys, "OSRImportFromMICoordSys") &&
        bind(g.OSRExportToMICoordSys, "OSRExportToMICoordSys") &&
        bind(g.OSRRelease, "OSRRelease") && bind(g.VSIFree, "VSIFree") &&
        bind(g.CPLGetLastErrorMsg, "CPLGetLastErrorMsg") &&
        bind(g.CPLGetLastErrorNo, "CPLGetLastErrorNo") && bind(g.CPLErrorReset, "CPLErrorReset") &&
        bind(g.CPLPushErrorHandler, "CPLPushErrorHandler") &&
        bind(g.CPLQuietErrorHandler, "CPLQuietErrorHandler");
    if (!ok) {
        r_tab::MITAB_LoadErr = -3;
        return;
    }
    gdal = g;
    // Drivers have to be registered before GDAL can open a file or find a driver by name.
    gdal.GDALAllRegister();
    // Errors come back through CPLGetLastErrorMsg; nothing is printed.
    gdal.CPLPushErrorHandler(gdal.CPLQuietErrorHandler);
    r_tab::MITAB_LoadErr = 0;
}

bool isYes(std::string v) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed. "Yes", "T" and "1" count as yes; other texts,
    // such as "no" or "0", do not.
    std::transform(v.begin(), v.end(), v.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return v == "yes" || v == "true" || v == "y" || v == "t" || v == "1";
}

std::string lowerExt(const std::string& name) {
    // The dot is part of the result: "Roads.MIF" gives ".mif", and a name without an extension
    // gives an empty string.
    std::string e = std::filesystem::path(name).extension().string();
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

std::string lastError(const std::string& what) {
    // GDAL keeps its last message until it is reset or replaced, so callers reset it before the
    // work they report on. Without a message the result is `what` alone.
    const char* m = gdal.CPLGetLastErrorMsg ? gdal.CPLGetLastErrorMsg() : nullptr;
    return m && *m ? what + ": " + m : what;
}

// The horizontal justification of a text feature from its LABEL style: the anchor p:1 to p:12
// runs left, centre, right along each row.
int32_t justificationOf(const char* style) {
    if (!style)
        return 0;
    // The anchor may come first in the brackets or after a comma, so it is searched with either
    // character before it. Both patterns are three long, hence the `p + 3` below, and atoi stops
    // at the first character that is no digit.
    const char* p = std::strstr(style, ",p:");
    if (!p)
        p = std::strstr(style, "(p:");
    if (!p)
        return 0;
    const int anchor = std::atoi(p + 3);
    if (anchor < 1 || anchor > 12)
        return 0;
    // Anchor 5 gives (5 - 1) % 3 = 1 and code 6 for centre, 9 gives 2 and code 2 for right, 10
    // gives 0 and code 0 for left.
    const int column = (anchor - 1) % 3;
    return column == 0 ? 0 : column == 1 ? 6 : 2;
}

// Walks down through polygons, multi-geometries and collections (type 7) and appends one part for
// each ring, line or point it reaches. The result is flat: the polygons of a multipolygon are no
// longer told apart. The geometry must not be null; getnext skips features without one before it
// calls this. The handles of the inner geometries are borrowed and are not destroyed here.
void ringsOf(H geometry, TpolyXyValues& parts) {
    const unsigned t = flat(gdal.OGR_G_GetGeometryType(geometry));
    if (t == wkbPolygon || t == wkbMultiPolygon || t == wkbMultiLineString || t == 7) {
        const int n = gdal.OGR_G_GetGeometryCount(geometry);
        for (int k = 0; k < n; ++k)
            ringsOf(gdal.OGR_G_GetGeometryRef(geometry, k), parts);
        return;
    }
    const int n = gdal.OGR_G_GetPointCount(geometry);
    Txyvalues part;
    // A negative count would become an enormous size in the cast, so it is raised to 0 first.
    part.reserve(static_cast<std::size_t>(std::max(0, n)));
    for (int k = 0; k < n; ++k)
        part.push_back({gdal.OGR_G_GetX(geometry, k), gdal.OGR_G_GetY(geometry, k)});
    if (!part.empty())
        parts.push_back(std::move(part));
}

} // namespace

namespace r_tab {

std::string LibPath = "libgdal.so.32";
// -1 means that no load has been tried; the other values are those load sets.
int32_t MITAB_LoadErr = -1;

void MITAB_load() {
    const std::lock_guard lock(loading);
    // A path is tried once, whether it worked or not, so building many objects without the library
    // costs one attempt. Changing LibPath makes the next call try again.
    if (MITAB_LoadErr != -1 && triedPath == LibPath)
        return;
    triedPath = LibPath;
    MITAB_LoadErr = -1;
    load();
}

bool MITAB_LibOK() {
    return MITAB_LoadErr == 0;
}

// Scans the MIF text for object keywords and returns one code per feature in file order, so that
// getnext can look a feature up by its index. Lines up to and including the one that starts with
// "data" are header; after it, lines whose first word is no object keyword, such as coordinates
// and pens, are passed over. A file that cannot be read gives an empty list.
std::vector<int32_t> mifObjectTypes(const std::string& mifName) {
    std::vector<int32_t> types;
    std::ifstream in(mifName, std::ios::binary);
    std::string line;
    bool data = false;
    int32_t collectionParts = 0;
    while (std::getline(in, line)) {
        // Extraction stops at white space, so the carriage return that binary mode leaves on each
        // line of a Windows file does not end up in the word.
        std::istringstream words(line);
        std::string word;
        words >> word;
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!data) {
            data = word == "data";
            continue;
        }
        int32_t type = -1;
        if (word == "none")
            type = tabNone;
        else if (word == "point")
            type = tabPoint;
        else if (word == "line" || word == "pline")
            type = tabPolyline;
        else if (word == "region")
            type = tabRegion;
        else if (word == "arc")
            type = tabArc;
        else if (word == "text")
            type = tabText;
        else if (word == "rect" || word == "roundrect")
            type = tabRect;
        else if (word == "ellipse")
            type = tabEllipse;
        else if (word == "multipoint")
            type = tabMultipoint;
        else if (word == "collection")
            type = tabCollection;
        if (type < 0)
            continue;
        // The parts of a collection are objects of their own kinds inside it.
        if (collectionParts > 0) {
            // A "Collection 2" line followed by a region and a pline yields one entry, not three,
            // which keeps the list in step with GDAL's features.
            --collectionParts;
            continue;
        }
        types.push_back(type);
        if (type == tabCollection) {
            int parts = 0;
            words >> parts;
            // A MapInfo collection holds at most one region, one polyline and one multipoint. The
            // clamp keeps a wrong count from swallowing the objects that follow, and a missing
            // count reads as 0.
            collectionParts = std::clamp(parts, 0, 3);
        }
    }
    return types;
}

} // namespace r_tab

TrawTab::TrawTab() : columns(std::make_unique<Tcolumns>()) {
    r_tab::MITAB_load();
    // Taken once: an object built while the library was absent stays unable to open or create
    // datasets, even if a later load succeeds.
    fpresent = r_tab::MITAB_LibOK();
}

TrawTab::~TrawTab() {
    close();
}

// Destroys a held feature before the dataset, then forgets the layer, which belongs to the dataset
// and has no release of its own. Closing is also what completes a newly written dataset on disk.
// Handles are set to null, so a repeated call does nothing.
void TrawTab::close() {
    if (f && gdal.OGR_F_Destroy)
        gdal.OGR_F_Destroy(f);
    f = nullptr;
    if (w && gdal.GDALClose)
        gdal.GDALClose(w);
    w = nullptr;
    layer = nullptr;
}

// Opens the first layer of a dataset and fills the columns, the coordinate system text and the
// record count, leaving the reader before the first feature. A missing library or file gives false
// without a message; a file GDAL refuses gives false with one.
bool TrawTab::open(const std::string& name) {
    close();
    if (!fpresent || !std::filesystem::is_regular_file(name))
        return false;
    // The list confines GDAL to this one driver, so a file of another format is refused even when
    // GDAL could read it. The null ends the list.
    const char* const drivers[] = {"MapInfo File", nullptr};
    gdal.CPLErrorReset();
    w = gdal.GDALOpenEx(name.c_str(), GDAL_OF_VECTOR, drivers, nullptr, nullptr);
    if (!w) {
        seterr(lastError("cannot open \"" + name + "\""));
        return false;
    }
    layer = gdal.GDALDatasetGetLayer(w, 0);
    if (!layer) {
        close();
        return false;
    }
    // getnext raises this index before using it, so the first feature gets 0. It counts every
    // feature read, whereas `cnt` counts those handed on.
    i = -1;
    cnt = 0;
    coordStr.clear();
    if (H srs = gdal.OGR_L_GetSpatialRef(layer)) {
        // GDAL allocates this text, so it has to go back through GDAL's own VSIFree and not the
        // program's allocator.
        char* text = nullptr;
        if (gdal.OSRExportToMICoordSys(srs, &text) == 0 && text)
            coordStr = text;
        if (text)
            gdal.VSIFree(text);
    }
    columns->clear();
    capcol = -1;
    H defn = gdal.OGR_L_GetLayerDefn(layer);
    const int n = gdal.OGR_FD_GetFieldCount(defn);
    for (int k = 0; k < n; ++k) {
        H fld = gdal.OGR_FD_GetFieldDefn(defn, k);
        const int t = gdal.OGR_Fld_GetType(fld);
        // Type 1, characters, is the fallback. The boolean test precedes the integer test because
        // a boolean field reports OFTInteger as its type too.
        uint32_t type = 1;
        if (t == OFTInteger && gdal.OGR_Fld_GetSubType(fld) == OFSTBoolean)
            type = 5;
        else if (t == OFTInteger || t == OFTInteger64)
            type = 3;
        else if (t == OFTReal)
            type = 6;
        else if (t == OFTDate || t == OFTDateTime)
            type = 11;
        // Columns are added in field order, so column k is field k; getnext relies on that when it
        // reads values.
        columns->Add(type, plat::decode8bit(gdal.OGR_Fld_GetNameRef(fld)));
        // The first true string field supplies captions. The OFTString test is needed because type
        // 1 also takes in field kinds without a code of their own.
        if (type == 1 && t == OFTString && capcol < 0)
            capcol = k;
    }
    // The 1 asks for a count even if GDAL must scan the layer for it; the reset afterwards puts
    // reading back at the first feature.
    records = gdal.OGR_L_GetFeatureCount(layer, 1);
    gdal.OGR_L_ResetReading(layer);
    mifTypes = lowerExt(name) == ".mif" ? r_tab::mifObjectTypes(name) : std::vector<int32_t>{};
    return true;
}

// Moves to the next feature that has an object type and copies its geometry, values and caption
// into the members, replacing those of the one before. At the end it closes the dataset itself, so
// further calls keep answering false.
bool TrawTab::getnext() {
    if (!w || !layer)
        return false;
    while (true) {
        H feature = gdal.OGR_L_GetNextFeature(layer);
        if (!feature) {
            close();
            return false;
        }
        // Raised before any feature is skipped, so the index stays in step with mifTypes.
        ++i;
        // The geometry and the style text belong to the feature and die with it, so whatever is
        // kept must be copied before OGR_F_Destroy.
        H geometry = gdal.OGR_F_GetGeometryRef(feature);
        const unsigned gt = geometry ? flat(gdal.OGR_G_GetGeometryType(geometry)) : 0;
        const char* style = gdal.OGR_F_GetStyleString(feature);
        rawType = r_tab::tabNone;
        if (gt == wkbPoint)
            rawType = style && std::strstr(style, "LABEL(") ? r_tab::tabText : r_tab::tabPoint;
        else if (gt == wkbLineString || gt == wkbMultiLineString)
            rawType = r_tab::tabPolyline;
        else if (gt == wkbPolygon || gt == wkbMultiPolygon)
            rawType = r_tab::tabRegion;
        else if (gt == wkbMultiPoint)
            rawType = r_tab::tabMultipoint;
        else if (gt == 7)
            rawType = r_tab::tabCollection;
        // A MIF file tells the arcs, rectangles and ellipses that GDAL hands on as lines and
        // polygons; features are read in file order.
        const auto at = static_cast<std::size_t>(i);
        // For a TAB file the list is empty and the size test alone ends this.
        if (at < mifTypes.size() &&
            (mifTypes[at] == r_tab::tabArc || mifTypes[at] == r_tab::tabRect ||
             mifTypes[at] == r_tab::tabEllipse))
            rawType = mifTypes[at];
        obType = rawType == r_tab::tabPoint || rawType == r_tab::tabFontPoint ||
                         rawType == r_tab::tabCustomPoint
                     ? obPoint
                 : rawType == r_tab::tabText     ? obText
                 : rawType == r_tab::tabPolyline ? obLine
                 : rawType == r_tab::tabRegion   ? obPolygon
                                                 : 0;
        // Features without a geometry, multipoints and collections end here, and so do the arcs,
        // rectangles and ellipses recognised from a MIF file. The skipped feature must still be
        // destroyed, since each one GDAL returns is owned by the caller.
        if (obType == 0) {
            gdal.OGR_F_Destroy(feature);
            continue;
        }
        xy.clear();
        ringsOf(geometry, xy);
        hJustify = obType == obText ? justificationOf(style) : 0;
        data.clear();
        // One entry goes in for every column, with an empty string for a null field, so `capcol`
        // is always a valid index into `data`.
        for (int32_t k = 0; k < columns->getcount(); ++k)
            data.push_back(gdal.OGR_F_IsFieldSetAndNotNull(feature, k)
                               ? plat::decode8bit(gdal.OGR_F_GetFieldAsString(feature, k))
                               : std::string());
        caption = capcol >= 0 ? data[static_cast<std::size_t>(capcol)] : std::string();
        gdal.OGR_F_Destroy(feature);
        ++cnt;
        return true;
    }
}

// Creates the file, its single table and a field for each entry of `columns`. The caller must have
// set `columns` and `encoding` beforehand, because both are fixed here. On failure the reason is
// left through seterr.
bool TrawTab::newDataset(const std::string& name, const std::string& coordSys, double north,
                         double south, double east, double west) {
    close();
    if (!fpresent) {
        seterr("the MapInfo library is not loaded (" + r_tab::LibPath + ")");
        return false;
    }
    H driver = gdal.GDALGetDriverByName("MapInfo File");
    if (!driver) {
        seterr("the MapInfo driver is missing from " + r_tab::LibPath);
        return false;
    }
    // The driver does not write over a dataset; an old one goes first.
    std::error_code ec;
    // This form does not throw; if the old file cannot be removed, the verdict is left to
    // GDALCreate.
    std::filesystem::remove(name, ec);
    // File type 8 stands for MIF here; without `os` the extension decides.
    const bool mif = os ? os->getFileType(name) == 8 : lowerExt(name) == ".mif";
    // GDAL takes its options as writable char pointers, so they point into local strings that must
    // outlive the call.
    std::string form = mif ? "FORMAT=MIF" : "FORMAT=TAB";
    char* options[] = {form.data(), nullptr};
    gdal.CPLErrorReset();
    w = gdal.GDALCreate(driver, name.c_str(), 0, 0, 0, 0, options);
    if (!w) {
        seterr(lastError("cannot create \"" + name + "\""));
        return false;
    }
    H srs = nullptr;
    if (!coordSys.empty()) {
        srs = gdal.OSRNewSpatialReference(nullptr);
        // A coordinate system text GDAL cannot parse does not stop the export; the table is then
        // created without one.
        if (gdal.OSRImportFromMICoordSys(srs, coordSys.c_str()) != 0) {
            gdal.OSRRelease(srs);
            srs = nullptr;
        }
    }
    char bounds[160];
    // The order is west, south, east, north. MapInfo tables store coordinates as integers scaled
    // to these bounds, so a box close to the data keeps finer detail.
    std::snprintf(bounds, sizeof bounds, "BOUNDS=%.6f,%.6f,%.6f,%.6f", west, south, east, north);
    std::string encodingOption = "ENCODING=" + encoding;
    char* layerOptions[] = {encodingOption.data(), nullptr, nullptr};
    // A box without width or height, such as that of a single point, cannot scale anything, so the
    // option is left out and the driver uses its default.
    if (north > south && east > west)
        layerOptions[1] = bounds;
    const std::string layerName = std::filesystem::path(name).stem().string();
    // Cleared right before the call so that the error number read after it can come only from
    // creating this layer. Geometry type 0 means unknown and lets one table take points, lines and
    // polygons together.
    gdal.CPLErrorReset();
    layer = gdal.GDALDatasetCreateLayer(w, layerName.c_str(), srs, 0, layerOptions);
    // A library without a MapInfo character set for the encoding says so (CPLE_NotSupported)
    // and writes the neutral one, keeping the bytes it is given.
    encodingHeld = layer && gdal.CPLGetLastErrorNo() != 6;
    // Drops this function's own reference, whether or not the layer was made.
    if (srs)
        gdal.OSRRelease(srs);
    if (!layer) {
        seterr(lastError("cannot create the table of \"" + name + "\""));
        close();
        return false;
    }
    for (int32_t k = 0; k < columns->getcount(); ++k) {
        const Tcolumn* c = columns->getitem(k);
        const uint32_t t = c->datatype();
        // A type without a MapInfo field of its own is written as characters.
        const int type = t == 3 ? OFTInteger : t == 6 ? OFTReal : t == 11 ? OFTDate : OFTString;
        // Names and values go to GDAL in UTF-8; the layer's encoding option has it write them in
        // the dataset's encoding.
        H fld = gdal.OGR_Fld_Create(c->name.c_str(), t == 5 ? OFTInteger : type);
        // Yes/no fields become integers with the boolean subtype. Character fields without a given
        // width get 40.
        if (t == 5)
            gdal.OGR_Fld_SetSubType(fld, OFSTBoolean);
        else if (type == OFTString)
            gdal.OGR_Fld_SetWidth(fld, c->dbfwidth > 0 ? c->dbfwidth : 40);
        // The 1 lets the driver adjust a field it cannot hold exactly, for instance its name. The
        // layer makes its own copy, so the definition is destroyed whatever the outcome.
        const int err = gdal.OGR_L_CreateField(layer, fld, 1);
        gdal.OGR_Fld_Destroy(fld);
        if (err != 0) {
            seterr(lastError("cannot add the field \"" + c->name + "\""));
            close();
            return false;
        }
    }
    return true;
}

// Writes one object as a feature. `values` must hold one text per column in column order; with
// another count the feature is written without attributes. An object type that is not written
// answers true and is not counted, so the caller does not take it for a failure.
bool TrawTab::writenext(int32_t type, const TpolyXyValues& parts,
                        const std::vector<std::string>& values) {
    if (!w || !layer)
        return false;
    // Objects without a MapInfo feature type of their own (multi-part and network objects)
    // are not written.
    if (type != obPoint && type != obText && type != obLine && type != obPolygon)
        return true;
    std::vector<char> yesNo;
    for (int32_t k = 0; k < columns->getcount(); ++k)
        yesNo.push_back(columns->getitem(k)->datatype() == 5 ? 1 : 0);
    H feature = gdal.OGR_F_Create(gdal.OGR_L_GetLayerDefn(layer));
    H geometry = nullptr;
    // An empty part fails too, which makes the calls to front() and back() below valid.
    const auto finite = [](const Txyvalues& part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](const xyrec& p) {
            return std::isfinite(p.x) && std::isfinite(p.y);
        });
    };
    // Only the first vertex counts. Without a usable one the geometry stays null and the feature
    // still carries its attributes.
    if ((type == obPoint || type == obText) && !parts.empty() && finite(parts.front())) {
        geometry = gdal.OGR_G_CreateGeometry(wkbPoint);
        gdal.OGR_G_AddPoint_2D(geometry, parts.front().front().x, parts.front().front().y);
        // A text's caption goes to the caption field. The text feature carries it as its own
        // string too: a MIF text without a string does not read back as a text.
        if (type == obText) {
            // Quotes and backslashes are escaped, or a quote in the caption would end the string
            // early: Bar "Noord" becomes LABEL(t:"Bar \"Noord\""). The caption is the first value,
            // as TwriteMapInfo puts it in the first column.
            std::string label = "LABEL(t:\"";
            for (char c : values.empty() ? std::string() : values.front()) {
                if (c == '"' || c == '\\')
                    label += '\\';
                label += c;
            }
            gdal.OGR_F_SetStyleString(feature, (label + "\")").c_str());
        }
    } else if (type == obLine) {
        // A single part is wrapped as well. A part with one non-finite coordinate is left out
        // whole.
        geometry = gdal.OGR_G_CreateGeometry(wkbMultiLineString);
        for (const Txyvalues& part : parts) {
            if (!finite(part))
                continue;
            H line = gdal.OGR_G_CreateGeometry(wkbLineString);
            for (const xyrec& p : part)
                gdal.OGR_G_AddPoint_2D(line, p.x, p.y);
            // Adding directly hands the line to its parent, so it must not be destroyed
            // separately.
            gdal.OGR_G_AddGeometryDirectly(geometry, line);
        }
    } else if (type == obPolygon) {
        // Every ring in one polygon: a MapInfo region keeps its rings as they come.
        geometry = gdal.OGR_G_CreateGeometry(wkbPolygon);
        for (const Txyvalues& part : parts) {
            if (!finite(part))
                continue;
            H ring = gdal.OGR_G_CreateGeometry(wkbLinearRing);
            for (const xyrec& p : part)
                gdal.OGR_G_AddPoint_2D(ring, p.x, p.y);
            // The vertices 0,0 1,0 1,1 get a closing 0,0; a ring that already ends where it began
            // gets nothing.
            if (part.front() != part.back())
                gdal.OGR_G_AddPoint_2D(ring, part.front().x, part.front().y);
            gdal.OGR_G_AddGeometryDirectly(geometry, ring);
        }
    }
    // The feature takes ownership here, so destroying it below frees the geometry as well.
    if (geometry)
        gdal.OGR_F_SetGeometryDirectly(feature, geometry);
    if (static_cast<int32_t>(values.size()) == columns->getcount())
        for (std::size_t k = 0; k < values.size(); ++k) {
            // An empty text is stored as null, which getnext turns back into an empty text.
            if (values[k].empty())
                gdal.OGR_F_SetFieldNull(feature, static_cast<int>(k));
            else
                gdal.OGR_F_SetFieldString(feature, static_cast<int>(k),
                                          yesNo[k] ? (isYes(values[k]) ? "1" : "0")
                                                   : values[k].c_str());
        }
    gdal.CPLErrorReset();
    const int err = gdal.OGR_L_CreateFeature(layer, feature);
    gdal.OGR_F_Destroy(feature);
    if (err != 0) {
        // The number counts features written so far, so objects passed over above are not
        // included.
        seterr(lastError("cannot write feature " + std::to_string(cnt + 1)));
        return false;
    }
    ++cnt;
    return true;
}

void TrawTab::writefinish() {
    close();
}

TreadMapInfo::TreadMapInfo() : latlong(std::make_unique<TlatLong>()) {}

TreadMapInfo::~TreadMapInfo() = default;

// Replaces the collection's contents, columns and projection with those of the file. The
// collection is emptied before the file is tested, so it is empty after a failed open. True means
// at least one object was read.
bool TreadMapInfo::read(TgobArray& collection, const std::string& name) {
    collection.clear();
    if (os)
        os->setabort(false);
    obCnt = 0;
    if (!std::filesystem::is_regular_file(name) || !raw.open(name))
        return false;
    latlong->setMIF(raw.coordStr);
    collection.projectionDef = latlong->getdef();
    Tcolumns& cols = collection.columns();
    cols.clear();
    for (int32_t k = 0; k < raw.columns->getcount(); ++k)
        cols.Add(raw.columns->getitem(k)->datatype(), raw.columns->getName(k));
    while (raw.getnext()) {
        Tgob* gob = collection.add(-1, raw.obType, raw.xy);
        ++obCnt;
        // The columns were copied in the raw reader's order, so the same index serves for both.
        for (std::size_t k = 0; k < raw.data.size(); ++k)
            gob->setRawValue(static_cast<int32_t>(k), raw.data[k]);
        gob->fcaption = raw.caption;
        if (raw.obType == obText)
            gob->setHjustify(raw.hJustify);
        // An abort ends reading but keeps the objects already added, and the bounds are still
        // computed for them.
        if (os && os->getabort())
            break;
    }
    collection.updateBounds();
    return collection.getcount() > 0;
}

namespace {

// The widest character field of a MapInfo table, in bytes.
constexpr std::size_t kMaxCharField = 254;

// A field's length in the dataset's encoding: characters in Windows-1252, bytes in UTF-8.
std::size_t encodedLength(const std::string& text, bool utf8) {
    // The same accented letter can count as one here in Windows-1252 and as two in UTF-8, so the
    // limit has to be measured in the encoding chosen.
    return utf8 ? text.size() : plat::cpLength(text);
}

// The text cut to the widest field, in whole characters.
std::string cutToField(const std::string& text, bool utf8) {
    if (!utf8)
        return plat::cpSubstr(text, 0, kMaxCharField);
    // Steps back while the first byte cut off is a continuation byte. A character on bytes 253 and
    // 254 moves the end to 253 and is left out whole. The text must be longer than the limit,
    // which the caller has tested.
    std::size_t end = kMaxCharField;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

// Works in passes: build the schema, collect all values, choose the encoding, settle the widths,
// then create the dataset and write. The earlier passes must be complete before newDataset, which
// fixes encoding and widths. Cuts are made in the collected copies, so the objects keep their full
// text.
bool TwriteMapInfo::write(TgobArray& collection, const std::string& name,
                          const std::string& coordSys) {
    warning.clear();
    Tcolumns& schema = *raw.columns;
    schema.clear();
    // These two columns must stay in the order in which the rows below are filled, and the caption
    // must come first because writenext takes the first value as a text's label.
    schema.Add(1, "caption");
    schema.Add(3, "style number");
    Tcolumns& own = collection.columns();
    for (int32_t k = 0; k < own.getcount(); ++k) {
        Tcolumn* c = schema.Add(own.getitem(k)->datatype(), own.getName(k));
        c->dbfwidth = own.getitem(k)->dbfwidth;
    }
    const int32_t n = collection.getcount();
    // Every value as it will be written, row by row in the schema's order.
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, n)));
    for (int32_t k = 0; k < n; ++k) {
        Tgob* gob = collection.getItem(k);
        std::vector<std::string> values;
        // A null entry still gets an empty row, so row k always belongs to object k.
        if (gob) {
            values = {gob->caption(), std::to_string(gob->styleNumber)};
            for (int32_t c = 0; c < own.getcount(); ++c)
                values.push_back(gob->rawValue(c));
        }
        rows.push_back(std::move(values));
    }
    // The encoding that holds every name and value: Windows-1252 when each character has a place
    // in it, else UTF-8. Characters without one are noted for the person.
    std::string beyond;
    auto check = [&](const std::string& text) {
        // The whole text is tried first, and only a failure leads to the search by character. Each
        // offending character is noted once, up to 20 for the message; a single one is enough to
        // choose UTF-8.
        if (plat::fromUtf8(text, plat::CodePage::Cp1252))
            return;
        for (const char32_t ch : plat::toUtf32(text)) {
            std::string one;
            plat::appendUtf8(one, ch);
            if (!plat::fromUtf8(one, plat::CodePage::Cp1252) &&
                beyond.find(one) == std::string::npos && plat::cpLength(beyond) < 20)
                beyond += one;
        }
    };
    // Column names count as well, since they are written in the same encoding as the values.
    for (int32_t c = 0; c < schema.getcount(); ++c)
        check(schema.getName(c));
    for (const auto& values : rows)
        for (const std::string& v : values)
            check(v);
    const bool utf8 = !beyond.empty();
    raw.encoding = utf8 ? "UTF-8" : "CP1252";
    // Character fields as wide as their longest value, up to the widest MapInfo holds; longer
    // values are cut in whole characters and counted.
    std::string cut;
    for (int32_t c = 0; c < schema.getcount(); ++c) {
        Tcolumn* column = schema.getitem(c);
        const uint32_t t = column->datatype();
        // These types have MapInfo fields of their own. The list has to agree with newDataset,
        // which makes a character field of every other type.
        if (t == 3 || t == 5 || t == 6 || t == 11)
            continue;
        std::size_t longest = 0;
        int64_t over = 0;
        for (auto& values : rows) {
            if (static_cast<std::size_t>(c) >= values.size())
                continue;
            std::string& v = values[static_cast<std::size_t>(c)];
            const std::size_t length = encodedLength(v, utf8);
            if (length > kMaxCharField) {
                ++over;
                v = cutToField(v, utf8);
            }
            // A value of 300 counts as 254, the length it has at most after the cut.
            longest = std::max(longest, std::min(length, kMaxCharField));
        }
        const int32_t width = column->dbfwidth > 0 ? column->dbfwidth : 40;
        // The column's own width, or 40 without one, is the minimum: a longest value of 12 keeps
        // 40, one of 60 makes it 60.
        column->dbfwidth = std::max(width, static_cast<int32_t>(longest));
        if (over > 0)
            cut += std::string(cut.empty() ? "" : "; ") + schema.getName(c) + ": " +
                   std::to_string(over) + (over == 1 ? " value" : " values");
    }
    // The bounds must be current here, because newDataset passes them on as the table's extent.
    collection.updateBounds();
    if (!raw.newDataset(name, coordSys, collection.y2, collection.y1, collection.x2,
                        collection.x1)) {
        seterr(raw.ferr);
        return false;
    }
    // Known only now, since newDataset finds out whether the library has a character set for the
    // encoding.
    if (utf8 && !raw.encodingHeld)
        warning = "\"" + name +
                  "\" holds characters that no Windows character set of MapInfo has (" + beyond +
                  "): the text is kept in UTF-8 under MapInfo's neutral character set, which "
                  "programs that read it in a Windows character set show wrongly";
    if (!cut.empty())
        warning += std::string(warning.empty() ? "" : "; ") +
                   "text longer than a MapInfo field can hold (" + std::to_string(kMaxCharField) +
                   (utf8 ? " bytes" : " characters") + ") is cut: " + cut;
    bool ok = true;
    for (int32_t k = 0; k < n; ++k) {
        Tgob* gob = collection.getItem(k);
        if (!gob)
            continue;
        // writenext stands before `&& ok`, so the remaining objects are still written after a
        // failure, while only the first error is kept.
        if (!raw.writenext(gob->obType(), gob->xy, rows[static_cast<std::size_t>(k)]) && ok) {
            ok = false;
            seterr(raw.ferr);
        }
        setpercent(static_cast<int32_t>(std::nearbyint(100.0 * (k + 1) / n)));
    }
    // The dataset is closed even after a failed object, so the features that were written are
    // completed on disk.
    raw.writefinish();
    setpercent(100);
    if (!warning.empty()) {
        log(warning);
        plat::report(plat::ReportKind::Warning, warning);
    }
    return ok;
}

} // namespace qv
