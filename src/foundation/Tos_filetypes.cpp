// File-type codes: the one table behind the codes that name kinds of files everywhere in the
// program (0 unknown, 254 folder, 255 any file), with the extensions that lead to each code, its
// canonical extension, its file-dialog caption and its file class.
#include "foundation/Tos.h"

#include "platform/base/Utf8.h"

#include <array>
#include <fstream>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace {

// Translates between file names and numeric type codes, in both directions, from one constant
// table. Going in, a name is reduced to a lower-case key, and a hash map built from the table
// turns that key into a code; a name that stays unrecognised may have its first bytes read as a
// last resort. Going out, a linear scan finds the row of a code and yields its extension, caption
// or class, with a fallback when no row has that code. The two directions are not inverses,
// because several codes share one extension. The map is filled on first use and only read
// afterwards, so these lookups need no setup call.
struct TfileTypeRow {
    // Unique in the table, but not the row's position: 134 and 151 have no row, so code 135 sits
    // at index 134 and code 152 at index 150. Rows must therefore be found by comparing codes,
    // never by indexing with one.
    int32_t code;
    // The extensions that lead to the code, lower case, joined by ",".
    std::string_view extensions;
    // The canonical extension, with its own capitals.
    std::string_view ext;
    // Empty: the caption is built from the canonical extension.
    std::string_view caption;
    // Runs from 0 to 6 in the table. Only 1, 2 and 4 have a name in fileclassName, and 0 is also
    // what FileClass answers for a code without a row.
    int32_t fileClass;
};

// Recognition walks every row in this order and the last match wins, so "asc" (44, then 154)
// gives 154 and "db" (143, then 222) gives 222. The key "/" stands for a folder.
constexpr std::array<TfileTypeRow, 226> kFileTypes{{
    {0, "", "*", "Any file (*.*)", 0},
    {1, "dra,dr$", "dra", "Quorvane Drawing file (*.dra)", 1},
    {2, "loc", "loc", "Location file (*.loc)", 1},
    {3, "bmp", "bmp", "Windows bitmap (*.bmp)", 2},
    {4, "tif,tiff", "tif", "TIFF image (*.tif)", 2},
    {5, "jpg,jpeg", "jpg", "JPEG image (*.jpg)", 2},
    {6, "shp", "shp", "ArcView Shape file (*.shp)", 1},
    {7, "dxf", "dxf", "AutoCAD Data Exchange File (*.dxf)", 1},
    {8, "mif", "mif", "MapInfo Interchage file (*.mif)", 1},
    {9, "ntf", "ntf", "Ordnance Survey (*.ntf)", 1},
    {10, "htm", "htm", "Web page (*.htm)", 5},
    {11, "ter", "ter", "Quorvane 3 Terrain (*.ter)", 4},
    {12, "rst", "rst", "Raster image (*.rst)", 2},
    {13, "doq", "doq", "Digital orthophoto quadrangle (*.doq)", 2},
    {14, "ecw,ncm", "ecw", "Enhanced Compression Wavelet (*.ecw)", 2},
    {15, "dbf", "dbf", "dBase/FoxPro data file (*.dbf)", 3},
    {16, "mdb", "mdb", "Access database (*.mdb)", 3},
    {17, "geo", "geo", "Quorvane project file (*.geo)", 0},
    {18, "emf", "emf", "Enhanced metafile (*.emf)", 0},
    {19, "rtf", "rtf", "Rich text document (*.rtf)", 0},
    {20, "txt", "txt", "Text file (*.txt)", 0},
    {21, "mpk", "*", "", 0},
    {22, "xy", "xy", "XY coordinates (*.xy)", 0},
    {23, "stl", "stl", "Stereolithography model (*.stl)", 0},
    {24, "xls", "xls", "Excel spreadsheet (*.xls)", 3},
    {25, "zip", "zip", "Zip archive (*.zip)", 0},
    {26, "pmf", "pmf", "Published map file (*.pmf)", 0},
    {27, "csv", "csv", "Comma separated variables (*.csv)", 3},
    {28, "ntf_ll", "ntf", "Ordnance Survey Land-Line (*.ntf)", 1},
    {29, "ntf_contours", "ntf", "Ordnance Survey Contours (*.ntf)", 0},
    {30, "ntf_dtm", "ntf", "Ordnance Survey DTM (*.ntf)", 4},
    {31, "adf,arcinfo", "adf", "ArcInfo coverage (*.adf, arc.*)", 0},
    {32, "doc", "doc", "Word document (*.doc)", 0},
    {33, "pdf", "pdf", "Portable Document Format (*.pdf)", 0},
    {34, "wpt", "wpt", "", 0},
    {35, "dll", "dll", "Program library (*.dll)", 0},
    {36, "elk", "elk", "ELK file (*.elk)", 0},
    {37, "clp", "clp", "Clipboard file (*.clp)", 0},
    {38, "rub", "rub", "Rubber sheet file (*.rub)", 0},
    {39, "syb", "syb", "Symbol library (*.syb)", 0},
    {40, "qvs", "qvs", "Quorvane symbols (*.qvs)", 0},
    {41, "ntf_oscar", "ntf", "Ordnance Survey Oscar (*.ntf)", 0},
    {42, "log", "log", "Log file (*.log)", 0},
    {43, "mtx", "mtx", "Matrix file (*.mtx)", 0},
    {44, "grd,asc", "grd", "Arc Grid (*.grd)", 4},
    {45, "srf", "srf", "Surface grid (*.srf)", 0},
    {46, "ap_csv", "csv", "Address point (*.csv)", 0},
    {47, "exe", "exe", "", 0},
    {48, "e00", "e00", "Arc export file (*.e00)", 1},
    {49, "dlg", "dlg", "Digital line graph (*.dlg)", 1},
    {50, "grs", "grs", "GRS file (*.grs)", 1},
    {51, "ini", "ini", "Settings file (*.ini)", 0},
    {52, "rt1", "rt1", "TIGER/Line file (*.rt1)", 1},
    {53, "vxp", "vxp", "VXP file (*.vxp)", 1},
    {54, "qve", "qve", "Quorvane export file (*.qve)", 0},
    {55, "gwb", "gwb", "GWB file (*.gwb)", 0},
    {56, "trk", "trk", "GPS track (*.trk)", 0},
    {57, "mst", "mst", "MST file (*.mst)", 0},
    {58, "mtk", "mtk", "MTK file (*.mtk)", 0},
    {59, "tra", "tra", "TRA file (*.tra)", 0},
    {60, "mas", "mas", "MAS file (*.mas)", 0},
    {61, "xyz", "xyz", "XYZ points (*.xyz)", 4},
    {62, "dem", "*", "USGS DEM (*.*)", 4},
    {63, "ddf", "ddf", "Spatial Data Transfer file (*.ddf)", 0},
    {64, "tri", "tri", "Triangulation (*.tri)", 0},
    {65, "smp", "smp", "SMP file (*.smp)", 0},
    {66, "lin", "lin", "Line file (*.lin)", 0},
    {67, "map", "map", "Map file (*.map)", 0},
    {68, "nes", "nes", "NES file (*.nes)", 0},
    {69, "ses", "ses", "SES file (*.ses)", 0},
    {70, "sws", "sws", "SWS file (*.sws)", 0},
    {71, "nws", "nws", "NWS file (*.nws)", 0},
    {72, "gpl", "gpl", "", 0},
    {73, "gml", "gml", "Geography Markup Language (*.gml)", 1},
    {74, "svg", "svg", "Scalable Vector Graphics (*.svg)", 0},
    {75, "bna", "bna", "Boundary file (*.bna)", 1},
    {76, "dat", "dat", "Data file (*.dat)", 0},
    {77, "apr", "apr", "APR project (*.apr)", 0},
    {78, "img", "img", "Raster image (*.img)", 0},
    {79, "hgt", "hgt", "SRTM height file (*.hgt)", 4},
    {80, "ptp", "ptp", "PTP file (*.ptp)", 0},
    {81, "mat", "mat", "MAT file (*.mat)", 0},
    {82, "act", "act", "Colour table (*.act)", 0},
    {83, "sfb", "sfb", "SFB file (*.sfb)", 0},
    {84, "", "asc", "EDX DEM (*.asc)", 0},
    {85, "xml", "xml", "XML file (*.xml)", 0},
    {86, "pit", "pit", "Quorvane Zu Script (*.pit)", 0},
    {87, "pig", "pig", "Quorvane Zu drawing (*.pig)", 0},
    {88, "pid", "pid", "Quorvane Zu data (*.pid)", 0},
    {89, "sdf", "sdf", "SDF file (*.sdf)", 0},
    {90, "mlb", "mlb", "MLB file (*.mlb)", 1},
    {91, "omp", "omp", "OMP file (*.omp)", 0},
    {92, "mlk", "mlk", "MLK file (*.mlk)", 0},
    {93, "mla", "mla", "MLA file (*.mla)", 0},
    {94, "mlp", "mlp", "MLP file (*.mlp)", 0},
    {95, "mln", "mln", "MLN file (*.mln)", 0},
    {96, "mls", "*", "MLS file (*.mls)", 0},
    {97, "mbk", "mbk", "MBK file (*.mbk)", 0},
    {98, "mpp", "mpp", "MPP file (*.mpp)", 0},
    {99, "pil", "pil", "Quorvane Zu styles (*.pil)", 0},
    {100, "jp2", "jp2", "JPEG 2000 image (*.jp2)", 2},
    {101, "qvdra", "QVdra", "Quorvane 4 Drawing file (*.QVdra)", 1},
    {102, "mlt", "mlt", "MLT terrain (*.mlt)", 4},
    {103, "mltp", "mltp", "MLTP file (*.mltp)", 0},
    {104, "styles", "styles", "Quorvane styles (*.styles)", 0},
    {105, "projection", "projection", "Projection (*.projection)", 0},
    {106, "textpanel", "textpanel", "Text panel (*.textpanel)", 0},
    {107, "scalebar", "scalebar", "Scale bar (*.scalebar)", 0},
    {108, "north", "north", "North arrow (*.north)", 0},
    {109, "title", "title", "Title (*.title)", 0},
    {110, "legend", "legend", "Legend (*.legend)", 0},
    {111, "word", "word", "Word list (*.word)", 0},
    {112, "image", "image", "Image settings (*.image)", 0},
    {113, "page", "page", "Page (*.page)", 0},
    {114, "ps", "ps", "PostScript (*.ps)", 1},
    {115, "eps", "eps", "Encapsulated PostScript (*.eps)", 1},
    {116, "vector", "vector", "Vector file (*.vector)", 1},
    {117, "layers", "layers", "Layers (*.layers)", 0},
    {118, "mapproject", "mapproject", "Map project (*.mapproject)", 0},
    {119, "multi", "multi", "Multiple files (*.multi)", 0},
    {120, "surface", "surface", "Surface (*.surface)", 4},
    {121, "palette", "palette", "Palette (*.palette)", 0},
    {122, "dsn", "dsn", "Data source name (*.dsn)", 0},
    {123, "datalink", "datalink", "Data link (*.datalink)", 0},
    {124, "picklist", "picklist", "Pick list (*.picklist)", 0},
    {125, "kml", "kml", "Google Earth (*.kml)", 1},
    {126, "kmz", "kmz", "Google Earth compressed (*.kmz)", 1},
    {127, "featurelist", "featurelist", "Feature list (*.featurelist)", 0},
    {128, "symbol", "symbol", "Symbol (*.symbol)", 0},
    {129, "symbols", "symbols", "Symbols (*.symbols)", 0},
    {130, "qvcolour", "QVcolour", "Quorvane colours (*.QVcolour)", 0},
    {131, "sid", "sid", "MrSID image (*.sid)", 2},
    {132, "html", "html", "Web page (*.html)", 0},
    {133, "view", "view", "View (*.view)", 0},
    {135, "topo", "topo", "Topology (*.topo)", 0},
    {136, "qvxml", "qvxml", "Quorvane XML (*.qvxml)", 0},
    {137, "mdf", "mdf", "MS SQL Server", 3},
    {138, "myd", "myd", "MYSQL Server", 3},
    {139, "oracle", "oracle", "Oracle database", 3},
    {140, "png", "png", "PNG image (*.png)", 2},
    {141, "time", "time", "Time settings (*.time)", 0},
    {142, "avi", "avi", "Video (*.avi)", 5},
    {143, "db3,db", "db", "SQLite database (*.db)", 3},
    {144, "ado", "ado", "ADO data connection", 0},
    {145, "qvform", "QVform", "Quorvane form (*.QVform)", 0},
    {146, "gpx", "gpx", "GPS Exchange format (*.gpx)", 1},
    {147, "qvbits", "QVbits", "Quorvane bitmap (*.QVbits)", 2},
    {148, "qvter", "QVter", "Quorvane terrain (*.QVter)", 4},
    {149, "qvstyle", "QVstyle", "Quorvane style (*.QVstyle)", 0},
    {150, "qvtemplate", "QVtemplate", "Quorvane template (*.QVtemplate)", 0},
    {152, "qvlayer", "QVlayer", "Quorvane layer settings (*.QVlayer)", 5},
    {153, "qvsymbol", "QVsymbol", "Quorvane symbol (*.QVsymbol)", 0},
    {154, "asc", "asc", "Arc Grid (*.asc)", 4},
    {155, "qvrange", "QVrange", "Quorvane range (*.QVrange)", 0},
    {156, "qvnotes", "QVnotes", "Quorvane notes (*.QVnotes)", 0},
    {157, "qvdatum", "QVdatum", "Quorvane datum (*.QVdatum)", 0},
    {158, "qvproj", "QVproj", "Quorvane projection (*.QVproj)", 0},
    {159, "qvlist", "QVlist", "Quorvane list (*.QVlist)", 0},
    {160, "docx", "docx", "Word document (*.docx)", 0},
    {161, "gif", "gif", "GIF image (*.gif)", 0},
    {162, "xlsx", "xlsx", "Excel workbook (*.xlsx)", 0},
    {163, "accdb", "accdb", "Access database (*.accdb)", 0},
    {164, "qvproject", "QVproject", "Quorvane project (*.QVproject)", 0},
    {165, "vml", "vml", "Vector Markup Language (*.vml)", 1},
    {166, "wms", "wms", "Web Map Service (*.wms)", 2},
    {167, "mp3", "mp3", "MP3 sound (*.mp3)", 5},
    {168, "mov", "mov", "Movie (*.mov)", 5},
    {169, "qt", "qt", "Movie (*.qt)", 5},
    {170, "qvtokens", "QVtokens", "Quorvane tokens (*.QVtokens)", 5},
    {171, "qvlingua", "QVlingua", "Language (*.QVlingua)", 5},
    {172, "qvwebmap", "QVwebmap", "Quorvane web map (*.QVwebmap)", 5},
    {173, "qvprojection", "QVprojection", "Quorvane projection (*.QVprojection)", 5},
    {174, "qvsight", "QVsight", "Quorvane sight lines (*.QVsight)", 5},
    {175, "qvbands", "QVbands", "Quorvane bands (*.QVbands)", 5},
    {176, "qvcontext", "QVcontext", "Quorvane context (*.QVcontext)", 5},
    {177, "qvnet", "QVnet", "Quorvane network (*.QVnet)", 5},
    {178, "qvnal", "QVnal", "Quorvane network analysis (*.QVnal)", 5},
    {179, "qvwms", "QVwms", "Quorvane WMS layer (*.QVwms)", 2},
    {180, "swf", "swf", "Flash movie (*.swf)", 5},
    {181, "qvstyles", "QVstyles", "Quorvane Pro 4 styles (*.QVstyles)", 0},
    {182, "osm", "osm", "OpenStreetMap data (*.osm)", 1},
    {183, "qvlegend", "qvlegend", "Quorvane legend (*.qvlegend)", 5},
    {184, "qvcollar", "qvcollar", "Quorvane collar (*.qvcollar)", 5},
    {185, "qvpage", "qvpage", "Quorvane page (*.qvpage)", 5},
    {186, "qvweb", "QVweb", "Web-based file (*.QVweb)", 6},
    {187, "tab", "tab", "MapInfo TAB file (*.tab)", 1},
    {188, "qvscript", "qvscript", "Quorvane script (*.qvscript)", 5},
    {189, "qvtri", "QVtri", "Quorvane triangulation (*.QVtri)", 4},
    {190, "wmf", "wmf", "Windows metafile (*.wmf)", 0},
    {191, "qvtree", "QVtree", "Quorvane tree (*.QVtree)", 5},
    {192, "brindlow", "Brindlow", "Quorvane Brindlow (*.Brindlow)", 5},
    {193, "views", "Views", "Quorvane views (*.Views)", 5},
    {194, "qvroad", "QVroad", "Quorvane roads (*.QVroad)", 5},
    {195, "pz", "pz", "Quorvane Brindlow zipped project(*.pz)", 5},
    {196, "camera", "camera", "Camera (*.camera)", 5},
    {197, "ukbase", "ukbase", "UK base map (*.ukbase)", 5},
    {198, "landform", "landform", "Landform (*.landform)", 5},
    {199, "template", "template", "Template (*.template)", 5},
    {200, "tokens", "tokens", "Tokens (*.tokens)", 5},
    {201, "prj", "prj", "Projection file (*.prj)", 5},
    {202, "basemap", "basemap", "Base map (*.basemap)", 5},
    {203, "gaz", "gaz", "Gazetteer (*.gaz)", 5},
    {204, "obj", "obj", "Wavefront object (*.obj)", 4},
    {205, "script", "script", "Script (*.script)", 5},
    {206, "colours", "colours", "Colours (*.colours)", 5},
    {207, "shortcuts", "shortcuts", "Shortcuts (*.shortcuts)", 5},
    {208, "criteria", "criteria", "Quorvane selection criteria", 5},
    {209, "gz", "gz", "Gzip archive (*.gz)", 5},
    {210, "j2k", "j2k", "JPEG 2000 codestream (*.j2k)", 2},
    {211, "gpkg", "gpkg", "GeoPackage (*.gpkg)", 1},
    {212, "analysis", "analysis", "Analysis (*.analysis)", 5},
    {213, "terstyle", "terstyle", "Terrain style (*.terstyle)", 5},
    {214, "geojson", "geojson", "GeoJSON (*.geojson)", 1},
    {215, "revurav", "REvurav", "Quorvane raster tileset (*.REvurav)", 2},
    {216, "locations", "locations", "Locations (*.locations)", 5},
    {217, "wmts", "wmts", "Web Map Tile Service (*.wmts)", 5},
    {218, "wkt", "wkt", "Well-known text (*.wkt)", 5},
    {219, "trees", "trees", "Trees (*.trees)", 1},
    {220, "brindlowdb", "brindlowdb", "Quorvane Brindlow (*.brindlowdb)", 5},
    {221, "terdb", "terdb", "Terrain database (*.terdb)", 4},
    {222, "db", "db", "SQLite database (*.db)", 3},
    {223, "fmp", "fmp", "Quillet Project (*.fmp)", 5},
    {224, "fields", "fields", "Fields (*.fields)", 5},
    {225, "dradb", "dradb", "Quorvane Drawing 2 (*.draDb)", 0},
    {254, "/", "", "directory", 0},
    {255, "*", "*", "Any file (*.*)", 0},
}};

// Returns a pointer into the constant table, so it stays valid for the whole run and the caller
// must not free it. The result is null for a code without a row, such as 134, 151, 226 to 253 or a
// negative number, so each caller tests it before use.
const TfileTypeRow* findRow(int32_t code) {
    // The scan stops at the first match, while recognition by extension keeps the last. The
    // difference does not show as long as every code has a single row; a second row with the same
    // code would never be reached from here.
    for (const TfileTypeRow& r : kFileTypes)
        if (r.code == code)
            return &r;
    // There is no substitute row for an unlisted code. Each caller picks its own fallback: getEXT
    // gives "*", fileDescription builds a caption from that, and FileClass gives 0.
    return nullptr;
}

// Every extension of the table with the code recognition gives it: that of the last row naming
// it.
const std::unordered_map<std::string_view, int32_t>& codesByExtension() {
    // The initialiser runs once, on the first call, and the language makes other threads wait
    // until it has finished, so no caller sees a half-filled map.
    static const auto* const codes = [] {
        // The map is never deleted, so the returned reference holds until the process ends, even
        // in destructors of static objects. Its keys are views into the table's string literals,
        // which live just as long; a key taken from a temporary string would dangle.
        auto* made = new std::unordered_map<std::string_view, int32_t>();
        for (const TfileTypeRow& r : kFileTypes) {
            // Splits the list at its commas. For "db3,db" the first pass has start 0 and comma 3
            // and stores "db3"; the second has start 4, finds no comma, takes the length 6 as the
            // end and stores "db"; start then becomes 7, which is beyond 6, and the loop ends.
            for (std::size_t start = 0; start <= r.extensions.size();) {
                std::size_t comma = r.extensions.find(',', start);
                // The last or only extension has no comma after it, so the end of the list closes
                // it. Without this, the addition below would wrap npos round to 0 and the loop
                // would never end.
                if (comma == std::string_view::npos)
                    comma = r.extensions.size();
                // Skips empty pieces, so rows 0 and 84, whose lists are empty, add no key. A name
                // that ends in a point gives the key "" and thus finds nothing. The assignment
                // overwrites an earlier entry, which is what lets a later row win; an insert that
                // keeps existing keys would leave "db" at 143 instead of 222.
                if (comma > start)
                    (*made)[r.extensions.substr(start, comma - start)] = r.code;
                // Steps over the comma. After the last piece this gives the length plus one, which
                // fails the loop test.
                start = comma + 1;
            }
        }
        return made;
    }();
    return *codes;
}

// Digital orthophoto quadrangles carry their kind in the first bytes whatever they are named.
bool isDoqFile(const std::string& name) {
    // The view leaves out the literal's closing zero, so its size is the 21 characters that must
    // be read and compared.
    static constexpr std::string_view kHeader = "BEGIN_USGS_DOQ_HEADER";
    // Binary mode keeps the bytes as stored; text mode on Windows may translate line ends and so
    // change what is counted and compared.
    std::ifstream f(name, std::ios::binary);
    // A file that cannot be opened counts as not being of this kind, so the caller keeps its
    // result and no error is raised.
    if (!f)
        return false;
    std::array<char, kHeader.size()> buf{};
    // A file shorter than the header sets the stream's fail state but throws nothing by default,
    // so the byte count has to be checked afterwards.
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The count is tested first: a file of 10 bytes fails here, before the zero-filled rest of the
    // buffer is compared. The text must stand at the very start of the file and match in case.
    return f.gcount() == static_cast<std::streamsize>(buf.size()) &&
           std::string_view(buf.data(), buf.size()) == kHeader;
}

} // namespace

// The default of 0 does two things: an unrecognised name gives 0, and the header check in
// getFileTypeEx stays active, since that runs only when the result is 0.
int32_t Tos::getFileType(const std::string& name) const {
    return getFileTypeEx(name, 0);
}

// Reduces the name to one key and looks it up; def is the answer when the key is not in the table.
// The order of the tests matters. A closing slash wins over everything, so even a web address
// ending in "/" gives 254. A name without a point is looked up whole, so "dra" gives 1. A name
// with a point that begins with "http" gives 10 whatever its ending. Otherwise the text after the
// last point decides, so "Roads.DRA" gives 1.
int32_t Tos::getFileTypeEx(const std::string& name, int32_t def) const {
    // An empty name gives 0 even when def is something else. The test must come first, because
    // back() on an empty string is undefined.
    if (name.empty())
        return 0;
    // Only A-Z are folded, so the separators and points of the name stay where they are.
    std::string wanted;
    // A folder name ends with "/", or with a backslash when Windows stored it.
    if (name.back() == '/' || name.back() == '\\')
        wanted = "/";
    else if (name.find('.') == std::string::npos)
        wanted = plat::asciiLower(name); // a bare extension or a keyword such as "arcinfo"
    else if (plat::sameTextAscii(std::string_view(name).substr(0, 4), "http"))
        wanted = "htm";
    else
        wanted = plat::asciiLower(std::string_view(name).substr(name.rfind('.') + 1));

    const auto& codes = codesByExtension();
    const auto found = codes.find(wanted);
    // The table maps no extension to 0, so a result of 0 means that the key was not found and def
    // was 0.
    const int32_t result = found == codes.end() ? def : found->second;
    // Opens the file only when the name told nothing, so recognised names cost no disk access
    // here. A caller that passes a def other than 0 gets def back and the header is never read. A
    // bare extension has no point and is not taken for a file to open.
    if (result == 0 && name.find('.') != std::string::npos && FileExists(name) && isDoqFile(name))
        return 13;
    return result;
}

// Gives the extension with the capitals of the table, so 101 gives "QVdra". Feeding the result
// back to getFileType need not return the same code: 30 gives "ntf", which is recognised as 9, and
// 143 gives "db", which is recognised as 222.
std::string Tos::getEXT(int32_t code) {
    const TfileTypeRow* r = findRow(code);
    // "*" is the answer for a code without a row, but also for listed codes such as 0, 21 and 255,
    // so it does not prove that the code is unknown. The folder code 254 gives an empty string.
    return r ? std::string(r->ext) : "*";
}

// Takes the caption of the row, or builds one when the row has none or does not exist, and passes
// it through wd before returning it.
std::string Tos::fileDescription(int32_t code) {
    const TfileTypeRow* r = findRow(code);
    std::string caption;
    if (r && !r->caption.empty()) {
        caption = r->caption;
    } else {
        // Reached for a row with an empty caption and for a code without a row. getEXT covers
        // both, so r is not used again and may be null here.
        const std::string ext = getEXT(code);
        // Code 47 has the extension "exe" and becomes "EXE file (*.exe)". A code without a row,
        // such as 134, becomes "* file (*.*)".
        caption = plat::asciiUpper(ext) + " file (*." + ext + ")";
    }
    // Table captions and built ones both go through wd under the same "file types" heading, so
    // rewording a caption in the table also changes the text that wd is given.
    return wd("file types", caption);
}

// Reads the class straight from the row, so 1 gives 1, 13 gives 2 and 154 gives 4. An answer of 0
// is ambiguous: the row may say 0, as for 20, or the code may have no row.
int32_t Tos::FileClass(int32_t code) {
    const TfileTypeRow* r = findRow(code);
    return r ? r->fileClass : 0;
}

// Takes a class as returned by FileClass, not a type code. Code 154 has to go through FileClass
// first, which gives 4 and so "terrain"; passing 154 itself gives an empty string.
std::string Tos::fileclassName(int32_t fileClass) {
    switch (fileClass) {
    case 1:
        return "vector";
    case 2:
        return "bitmap";
    case 4:
        return "terrain";
    // Classes 0, 3, 5 and 6 occur in the table but end here, as does a number outside it, so
    // callers must be ready for an empty name.
    default:
        return {};
    }
}

} // namespace qv
