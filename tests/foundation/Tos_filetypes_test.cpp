/*
 * Checks the mapping between file names, numeric file-type codes, canonical extensions, captions
 * and broad classes that Tos provides. One compact string holds the code table; parseCodes turns
 * it into rows, and both the extension test and the caption test walk those rows, so a change to
 * the string moves both. The remaining expectations are literal tables inside each test. Name
 * lookups and captions go through the fixture's os object, while getEXT, FileClass and
 * fileclassName are called statically. The header test also writes real files through the
 * fixture's home folder, because there the content decides the code.
 */
#include "FoundationFixture.h"

#include "platform/base/Utf8.h"

#include <map>
#include <set>
#include <sstream>

namespace qv::test::Tos_filetypes_test {
namespace {

using TosFileTypesTest = FoundationFixture;

// Every code with the extensions that lead to it: "code:ext,ext" and ">canonical" where the
// canonical extension is not the first one.
const char* const kCodes =
    "1:dra,dr$ 2:loc 3:bmp 4:tif,tiff 5:jpg,jpeg 6:shp 7:dxf 8:mif 9:ntf 10:htm 11:ter 12:rst "
    "13:doq 14:ecw,ncm 15:dbf 16:mdb 17:geo 18:emf 19:rtf 20:txt 21:mpk>* 22:xy 23:stl 24:xls "
    "25:zip 26:pmf 27:csv 28:ntf_ll>ntf 29:ntf_contours>ntf 30:ntf_dtm>ntf 31:adf,arcinfo "
    "32:doc 33:pdf 34:wpt 35:dll 36:elk 37:clp 38:rub 39:syb 40:qvs 41:ntf_oscar>ntf 42:log "
    "43:mtx 44:grd 45:srf 46:ap_csv>csv 47:exe 48:e00 49:dlg 50:grs 51:ini 52:rt1 53:vxp "
    "54:qve 55:gwb 56:trk 57:mst 58:mtk 59:tra 60:mas 61:xyz 62:dem>* 63:ddf 64:tri 65:smp "
    "66:lin 67:map 68:nes 69:ses 70:sws 71:nws 72:gpl 73:gml 74:svg 75:bna 76:dat 77:apr "
    "78:img 79:hgt 80:ptp 81:mat 82:act 83:sfb 84:>asc 85:xml 86:pit 87:pig 88:pid 89:sdf "
    "90:mlb 91:omp 92:mlk 93:mla 94:mlp 95:mln 96:mls>* 97:mbk 98:mpp 99:pil 100:jp2 "
    "101:QVdra 102:mlt 103:mltp 104:styles 105:projection 106:textpanel 107:scalebar "
    "108:north 109:title 110:legend 111:word 112:image 113:page 114:ps 115:eps 116:vector "
    "117:layers 118:mapproject 119:multi 120:surface 121:palette 122:dsn 123:datalink "
    "124:picklist 125:kml 126:kmz 127:featurelist 128:symbol 129:symbols 130:QVcolour 131:sid "
    "132:html 133:view 135:topo 136:qvxml 137:mdf 138:myd 139:oracle 140:png 141:time 142:avi "
    "143:db3>db 144:ado 145:QVform 146:gpx 147:QVbits 148:QVter 149:QVstyle 150:QVtemplate "
    "152:QVlayer 153:QVsymbol 154:asc 155:QVrange 156:QVnotes 157:QVdatum 158:QVproj "
    "159:QVlist 160:docx 161:gif 162:xlsx 163:accdb 164:QVproject 165:vml 166:wms 167:mp3 "
    "168:mov 169:qt 170:QVtokens 171:QVlingua 172:QVwebmap 173:QVprojection 174:QVsight "
    "175:QVbands 176:QVcontext 177:QVnet 178:QVnal 179:QVwms 180:swf 181:QVstyles 182:osm "
    "183:qvlegend 184:qvcollar 185:qvpage 186:QVweb 187:tab 188:qvscript 189:QVtri 190:wmf "
    "191:QVtree 192:Brindlow 193:Views 194:QVroad 195:pz 196:camera 197:ukbase 198:landform "
    "199:template 200:tokens 201:prj 202:basemap 203:gaz 204:obj 205:script 206:colours "
    "207:shortcuts 208:criteria 209:gz 210:j2k 211:gpkg 212:analysis 213:terstyle 214:geojson "
    "215:REvurav 216:locations 217:wmts 218:wkt 219:trees 220:brindlowdb 221:terdb 222:db "
    "223:fmp 224:fields 225:dradb";

// One parsed entry of the table. The two fields answer opposite questions: extensions lead from a
// name to the code, canonical leads from the code back to an extension.
struct CodeRow {
    // May be empty: code 84 has no extension of its own, because "asc" resolves to 154.
    std::vector<std::string> extensions;
    // Need not occur in extensions. Code 143 is reached by "db3" yet reports "db", and "db" itself
    // leads to 222.
    std::string canonical;
};

// Splits the table at white space, then each item at its colon and optional '>'. Neither separator
// may therefore appear inside an extension, and an item must not contain a blank.
std::map<int32_t, CodeRow> parseCodes() {
    std::map<int32_t, CodeRow> rows;
    std::istringstream in(kCodes);
    for (std::string item; in >> item;) {
        const std::size_t colon = item.find(':');
        const std::size_t gt = item.find('>');
        CodeRow row;
        // For "143:db3>db" the colon is at 3 and '>' at 7, so 7 - 3 - 1 = 3 characters give "db3".
        // Without '>' the count is npos, which takes everything to the end of the item.
        std::string exts = item.substr(colon + 1, gt == std::string::npos ? gt : gt - colon - 1);
        // The loop ends only when exts is empty, so it relies on GetnextEx removing each piece it
        // returns from exts. For "84:>asc" exts starts empty and the body never runs.
        for (std::string e; !exts.empty();)
            if (!(e = Tos::GetnextEx(exts, ',')).empty())
                row.extensions.push_back(e);
        // An item with neither an extension nor '>' makes at(0) throw instead of yielding a blank
        // canonical extension.
        row.canonical = gt != std::string::npos ? item.substr(gt + 1) : row.extensions.at(0);
        // A repeated code overwrites the earlier row silently; the size check in the first test is
        // what reveals it.
        rows[std::stoi(item.substr(0, colon))] = row;
    }
    return rows;
}

// Tests both directions for each row: code to canonical extension, and each listed extension back
// to its code. That round trip needs every extension to belong to one code only, which is why
// shared ones such as "ntf" and "csv" appear after '>' in the other rows.
TEST_F(TosFileTypesTest, EveryCodeWithItsExtensions) {
    const auto rows = parseCodes();
    // Codes run from 1 to 225 with 134 and 151 unused, which leaves 223. ASSERT stops here, since
    // a badly parsed table would make the later failures meaningless.
    ASSERT_EQ(rows.size(), 223u);
    for (const auto& [code, row] : rows) {
        EXPECT_EQ(Tos::getEXT(code), row.canonical) << code;
        for (const std::string& e : row.extensions) {
            // Recognised in any letter case, as a bare extension and in a path.
            EXPECT_EQ(os->getFileType(e), code) << e;
            EXPECT_EQ(os->getFileType("/data/Map." + plat::asciiUpper(e)), code) << e;
        }
    }
    // Gaps in the numbering, values beyond the table and a negative code all fall back to "*".
    for (int32_t code : {0, 134, 151, 226, 253, 255, 256, -1})
        EXPECT_EQ(Tos::getEXT(code), "*") << code;
    // 254 is the code for a folder, which has no extension, so the result is empty and not the "*"
    // fallback.
    EXPECT_EQ(Tos::getEXT(254), "");
}

// Fixes the precedence of the name rules. A web address containing a dot gives 10 even when it
// ends in ".shp", a trailing slash or backslash gives 254, and an empty name gives 0 whatever the
// default.
TEST_F(TosFileTypesTest, NamesToCodes) {
    struct Row {
        const char* name;
        std::string file;
        // Fallback passed to getFileTypeEx: "a.zzz" with 7 returns 7, but an empty name with 5
        // still returns 0.
        int32_t def;
        int32_t code;
    } rows[] = {
        {.name = "path", .file = "/data/maps/Roads.SHP", .def = 0, .code = 6},
        {.name = "bare extension", .file = "shp", .def = 0, .code = 6},
        {.name = "keyword", .file = "ArcInfo", .def = 0, .code = 31},
        {.name = "folder", .file = "/data/maps/", .def = 0, .code = 254},
        {.name = "stored Windows folder", .file = "C:\\maps\\", .def = 0, .code = 254},
        {.name = "any file", .file = "*", .def = 0, .code = 255},
        {.name = "empty", .file = "", .def = 0, .code = 0},
        {.name = "empty ignores default", .file = "", .def = 5, .code = 0},
        {.name = "asc later entry", .file = "dem.asc", .def = 0, .code = 154},
        {.name = "db later entry", .file = "x.DB", .def = 0, .code = 222},
        {.name = "db3", .file = "x.db3", .def = 0, .code = 143},
        {.name = "tiff", .file = "tiff", .def = 0, .code = 4},
        {.name = "canonical capitals", .file = "plan.qVdRa", .def = 0, .code = 101},
        {.name = "web address with dot",
         .file = "http://example.org/tiles?x=1.shp",
         .def = 0,
         .code = 10},
        {.name = "secure web address", .file = "https://a.b/c", .def = 0, .code = 10},
        {.name = "web address without dot", .file = "http://localhost/shp", .def = 0, .code = 0},
        {.name = "unknown keyword", .file = "README", .def = 0, .code = 0},
        {.name = "unknown extension default", .file = "a.zzz", .def = 7, .code = 7},
        {.name = "name ending in a dot", .file = "odd.", .def = 0, .code = 0},
        {.name = "dot in the folder only", .file = "/a.b/file", .def = 0, .code = 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(os->getFileTypeEx(r.file, r.def), r.code) << r.name;
}

// The extension "xyzzy" is in no table row, so the name alone decides nothing and the code can
// only come from the first bytes of the file.
TEST_F(TosFileTypesTest, OrthophotoHeader) {
    const std::string doq = home->writeFile("scan.xyzzy", "BEGIN_USGS_DOQ_HEADER rest");
    const std::string shortFile = home->writeFile("short.xyzzy", "BEGIN_USGS_DOQ");
    EXPECT_EQ(os->getFileType(doq), 13);
    EXPECT_EQ(os->getFileTypeEx(doq, 3), 3); // a default other than 0 stays
    // The file holds just the first 14 of the marker's 21 characters, so a partial match must not
    // count.
    EXPECT_EQ(os->getFileType(shortFile), 0);
    EXPECT_EQ(os->getFileType(home->path() + "missing.xyzzy"), 0);
    // Without a dot in the name nothing is opened.
    const std::string noDot = home->writeFile("nodotdoq", "BEGIN_USGS_DOQ_HEADER");
    // The returned name includes the folder, and a dot anywhere in it would defeat the premise of
    // this case, so the check is skipped then.
    if (noDot.find('.') == std::string::npos) {
        EXPECT_EQ(os->getFileType(noDot), 0);
    }
}

// Literal captions come first, then a general pattern check over the parsed table for the codes
// not spelled out here.
TEST_F(TosFileTypesTest, Captions) {
    struct Row {
        int32_t code;
        const char* caption;
    } rows[] = {
        {0, "Any file (*.*)"},
        {255, "Any file (*.*)"},
        {1, "Quorvane Drawing file (*.dra)"},
        {6, "ArcView Shape file (*.shp)"},
        {7, "AutoCAD Data Exchange File (*.dxf)"},
        {8, "MapInfo Interchage file (*.mif)"},
        {9, "Ordnance Survey (*.ntf)"},
        {11, "Quorvane 3 Terrain (*.ter)"},
        {14, "Enhanced Compression Wavelet (*.ecw)"},
        {15, "dBase/FoxPro data file (*.dbf)"},
        {17, "Quorvane project file (*.geo)"},
        {27, "Comma separated variables (*.csv)"},
        {31, "ArcInfo coverage (*.adf, arc.*)"},
        {44, "Arc Grid (*.grd)"},
        {46, "Address point (*.csv)"},
        {62, "USGS DEM (*.*)"},
        {84, "EDX DEM (*.asc)"},
        {86, "Quorvane Zu Script (*.pit)"},
        {101, "Quorvane 4 Drawing file (*.QVdra)"},
        {104, "Quorvane styles (*.styles)"},
        {125, "Google Earth (*.kml)"},
        {126, "Google Earth compressed (*.kmz)"},
        {137, "MS SQL Server"},
        {138, "MYSQL Server"},
        {139, "Oracle database"},
        {143, "SQLite database (*.db)"},
        {222, "SQLite database (*.db)"},
        {144, "ADO data connection"},
        {146, "GPS Exchange format (*.gpx)"},
        {152, "Quorvane layer settings (*.QVlayer)"},
        {154, "Arc Grid (*.asc)"},
        {166, "Web Map Service (*.wms)"},
        {171, "Language (*.QVlingua)"},
        {181, "Quorvane Pro 4 styles (*.QVstyles)"},
        {186, "Web-based file (*.QVweb)"},
        {187, "MapInfo TAB file (*.tab)"},
        {192, "Quorvane Brindlow (*.Brindlow)"},
        {195, "Quorvane Brindlow zipped project(*.pz)"},
        {208, "Quorvane selection criteria"},
        {211, "GeoPackage (*.gpkg)"},
        {214, "GeoJSON (*.geojson)"},
        {215, "Quorvane raster tileset (*.REvurav)"},
        {220, "Quorvane Brindlow (*.brindlowdb)"},
        {223, "Quillet Project (*.fmp)"},
        {225, "Quorvane Drawing 2 (*.draDb)"},
        {254, "directory"},
        // Built from the canonical extension.
        {21, "* file (*.*)"},
        {34, "WPT file (*.wpt)"},
        {47, "EXE file (*.exe)"},
        {72, "GPL file (*.gpl)"},
        {134, "* file (*.*)"},
        {240, "* file (*.*)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(os->fileDescription(r.code), r.caption) << r.code;

    // Every other caption names its canonical extension's pattern.
    const auto codes = parseCodes();
    for (const auto& [code, row] : codes) {
        // These captions don't follow the pattern: 31 shows two patterns in one bracket, 225
        // spells its extension "draDb" against the canonical "dradb", and 137 to 139, 144 and 208
        // show none. The search below is case-sensitive, so 225 would fail it.
        if (row.canonical == "*" || code == 31 || code == 225 || (code >= 137 && code <= 139) ||
            code == 144 || code == 208)
            continue;
        const std::string caption = os->fileDescription(code);
        // The search text starts at the bracket, so "zipped project(*.pz)" passes although it has
        // no space before it.
        EXPECT_NE(caption.find("(*." + row.canonical + ")"), std::string::npos)
            << code << " " << caption;
    }
}

// Word list entries have the form key="text", where the key is "file types." followed by the
// English caption. A changed caption therefore changes its key too, and existing translations no
// longer match.
TEST_F(TosFileTypesTest, CaptionsPassThroughTheWordList) {
    os->setLanguage(home->path() + "none.QVlingua");
    (*os->flingua).add("file types.GeoPackage (*.gpkg)=\"GeoPaket (*.gpkg)\"");
    EXPECT_EQ(os->fileDescription(211), "GeoPaket (*.gpkg)");
    (void)os->fileDescription(6);
    // The previous call's result is dropped because only its effect matters: afterwards the list
    // holds the untranslated caption as an entry whose text equals the English.
    EXPECT_GE(os->flingua->indexOf("file types.ArcView Shape file (*.shp)=\"ArcView Shape file "
                                   "(*.shp)\""),
              0);
}

TEST_F(TosFileTypesTest, Classes) {
    // Keyed by class, which is easier to read, then inverted below. A code entered under two
    // classes would silently keep the higher one, as the map is walked in ascending order.
    const std::map<int32_t, std::vector<int32_t>> classes = {
        {1, {1,  2,   6,   7,   8,   9,   28,  48,  49,  50,  52,  53,  73,  75,
             90, 101, 114, 115, 116, 125, 126, 146, 165, 182, 187, 211, 214, 219}},
        {2, {3, 4, 5, 12, 13, 14, 100, 131, 140, 147, 166, 179, 210, 215}},
        {3, {15, 16, 24, 27, 137, 138, 139, 143, 222}},
        {4, {11, 30, 44, 61, 62, 79, 102, 120, 148, 154, 189, 204, 221}},
        {5, {10,  142, 152, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180,
             183, 184, 185, 188, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202,
             203, 205, 206, 207, 208, 209, 212, 213, 216, 217, 218, 220, 223, 224}},
        {6, {186}},
    };
    std::map<int32_t, int32_t> classOf;
    for (const auto& [cls, codes] : classes)
        for (int32_t c : codes)
            classOf[c] = cls;
    // Runs one step past both ends of the byte range, so -1 and 256 are covered. Codes in no
    // class, such as 21, 254 and 255, must give 0.
    for (int32_t code = -1; code <= 256; ++code) {
        const auto it = classOf.find(code);
        EXPECT_EQ(Tos::FileClass(code), it == classOf.end() ? 0 : it->second) << code;
    }
    // Indexed by class number, so it needs an entry for each value up to 7. Only 1, 2 and 4 have
    // names; classes 3, 5 and 6 are in use but nameless, and 7 is beyond the last class.
    const char* names[] = {"", "vector", "bitmap", "", "terrain", "", "", ""};
    for (int32_t cls = 0; cls <= 7; ++cls)
        EXPECT_EQ(Tos::fileclassName(cls), names[cls]) << cls;
}

} // namespace
} // namespace qv::test::Tos_filetypes_test
