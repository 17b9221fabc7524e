/*
 * Turns library codes into display names, settings keys and folders through one constant table,
 * and answers whether a dataset is on disk. The lookups by code go through libraryOf, so a code
 * absent from the table gives an empty answer. Paths come from the "libraries" section of the
 * shared settings first and from the documents folder second. The only writer of those settings
 * here is setUKdataDir, and UKdataDir reads the same keys back at each call, so a change takes
 * effect at once.
 */
#include "ukdata/r_basemap2.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace qv::r_basemap2 {

bool terLiteFound = false;

namespace {

// A library: its code, display name, settings key under "libraries" and default folder under
// "Quorvane/UK tiles/" (empty key: nothing on disk; empty folder with a key: a dataset of one
// file).
struct Tlibrary {
    int32_t code;
    const char* name;
    const char* key;
    const char* folder;
};
// Key and folder together choose the storage: both empty means a web service, a key alone a single
// file, and both a folder. The lookups take the first match, so a code must appear once.
constexpr std::array<Tlibrary, 17> kLibraries{{
    {10, "Open Map", "open map", "OpenMap Local/"},
    {11, "Vector Map Local", "vector map local", "VectorMap Local/"},
    {12, "MasterMap", "mastermap", "MasterMap/"},
    {13, "Terrain 50", "terrain50", "terrain50/"},
    {14, "Open Map extras", "open map extras", "OpenMap extras/"},
    {15, "Water bodies", "water bodies", "water bodies/"},
    {16, "Ordnance Survey online basemap", "", ""},
    {17, "Ordnance Survey ZoomStack", "zoomstack", ""},
    {20, "Land Registry", "land registry", "Land Registry/"},
    {21, "National Forest Estate", "forestry", ""},
    {22, "Forest roads", "forest roads", ""},
    {23, "Northern Ireland basemap", "northern ireland", "Northern Ireland/"},
    {24, "Northern Ireland terrain 50", "northern ireland terrain50",
     "Northern Ireland terrain 50/"},
    {30, "Imagery", "", ""},
    {31, "Open Street Map", "", ""},
    {32, "Open Topo Map", "", ""},
    {33, "Web Map Tile Service (XYZ)", "", ""},
}};

// The names that earlier versions of this program wrote for the same codes; read, never written.
struct TolderName {
    const char* name;
    int32_t code;
};
constexpr std::array<TolderName, 10> kOlderNames{{
    {"vectormap local", 11},
    {"raster zoomstack", 16},
    {"zoomstack", 17},
    {"forestry", 21},
    {"osni", 23},
    {"osni large scale", 24},
    {"world imagery", 30},
    {"openstreetmap", 31},
    {"opentopomap", 32},
    {"xyz tiles", 33},
}};

const Tlibrary* libraryOf(int32_t code) {
    for (const Tlibrary& l : kLibraries)
        if (l.code == code)
            return &l;
    return nullptr;
}

// True for 17, 21 and 22, whose settings value is a file name and not a folder.
bool isFileDataset(const Tlibrary& l) {
    return l.key[0] != '\0' && l.folder[0] == '\0';
}

// A folder holding no plain file: sub-folders and hidden files do not count.
bool isDirEmpty(const std::string& folder) {
    // A folder that cannot be opened counts as empty, so a missing dataset reads as not installed
    // and raises no exception here.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return true;
    for (const std::filesystem::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        if (!name.empty() && name[0] != '.' && e.is_regular_file(ec))
            return false;
    }
    return true;
}

// The documents path is joined as it stands, so it must end in a separator. Without os the result
// is a relative path.
std::string tilesRoot() {
    return (os ? os->documents : std::string()) + "Quorvane/UK tiles/";
}

} // namespace

std::string libraryName(int32_t code) {
    const Tlibrary* l = libraryOf(code);
    return l ? l->name : std::string();
}

int32_t libraryCode(const std::string& name) {
    // Most layers name no library.
    if (name.empty())
        return 0;
    // Current display names are tried before the older ones. "Zoomstack" equals no current name,
    // since that is "Ordnance Survey ZoomStack", so it falls through to the older list and gives
    // 17.
    for (const Tlibrary& l : kLibraries)
        if (plat::sameTextAscii(l.name, name))
            return l.code;
    // The older names are written in lower case.
    for (const TolderName& o : kOlderNames)
        if (plat::sameTextAscii(o.name, name))
            return o.code;
    return 0;
}

std::string libraryKey(int32_t code) {
    const Tlibrary* l = libraryOf(code);
    return l ? l->key : std::string();
}

std::string UKdataDir(int32_t code) {
    const Tlibrary* l = libraryOf(code);
    if (!l || l->folder[0] == '\0')
        return {};
    // A stored "D:/maps" comes back as "D:/maps/", because callers append file names directly.
    // Only the default path already ends in a slash by construction.
    std::string dir = r_base::settings().readFilename("libraries", l->key, "");
    if (dir.empty())
        dir = tilesRoot() + l->folder;
    else if (dir.back() != '/')
        dir += '/';
    // Asking for the path creates the folder, so even the presence test in UKdataPresent can leave
    // a new empty folder behind.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec) && os)
        (void)os->MakeDirectory(dir);
    return dir;
}

void setUKdataDir(int32_t code, const std::string& dir) {
    const Tlibrary* l = libraryOf(code);
    if (!l || l->key[0] == '\0')
        return;
    TQVini& ini = r_base::settings();
    // With the key gone, UKdataDir falls back to the default folder.
    if (dir.empty()) {
        ini.EraseValue("libraries", l->key);
        return;
    }
    std::string stored = dir;
    for (char& c : stored)
        if (c == '\\')
            c = '/';
    ini.writestring("libraries", l->key, stored);
}

bool UKdataPresent(int32_t code) {
    const Tlibrary* l = libraryOf(code);
    if (!l || l->key[0] == '\0')
        return false;
    // Single-file datasets must be settled before the folder test, because UKdataDir answers empty
    // for them.
    if (isFileDataset(*l)) {
        const std::string file = r_base::settings().readFilename("libraries", l->key, "");
        std::error_code ec;
        return !file.empty() && std::filesystem::is_regular_file(file, ec);
    }
    std::error_code ec;
    // Testing the database first also means that no terrain folder is created when the database
    // alone is installed.
    if (code == 13 && std::filesystem::is_regular_file(terrainDatabase(), ec))
        return true;
    const std::string dir = UKdataDir(code);
    return !dir.empty() && std::filesystem::is_directory(dir, ec) && !isDirEmpty(dir);
}

bool withImagery() {
    std::error_code ec;
    return os && std::filesystem::is_regular_file(os->fbasedir + "worldimagery.txt", ec);
}

bool ukEnabled() {
    return (os && os->isUK()) || r_base::settings().readString("settings", "is uk", "no") == "yes";
}

std::string terrainDatabase() {
    return tilesRoot() + "GBterrain.db";
}

} // namespace qv::r_basemap2
