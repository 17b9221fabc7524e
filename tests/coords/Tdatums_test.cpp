// The datum table: its rows against the EPSG dataset PROJ ships, its shifts against cct, the
// custom files of the configuration folder, and the TOWGS84 transformation.
#include "ProjPeer.h"

#include "coords/Tdatums.h"
#include "coords/TtoWGS84.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tos.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>
#include <sys/stat.h>

namespace qv::test::Tdatums_test {
namespace {

// A quiet NaN, used as the longitude in the test of input that is not finite. NaN compares unequal
// even to itself, so that test checks the other coordinate and the return value instead.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Tdatums::transform takes and returns radians while the points, cct's results and the expected
// values are in degrees. Multiply by this on the way in and divide on the way out. The
// transformdegrees calls need neither.
constexpr double degToRad = std::numbers::pi / 180;

// Regional rows and the EPSG transformation (in Debian's proj.db) of the same datum and region
// that carries the same three shifts from the WGS 84 definition report.
struct TepsgRow {
    // Compared character for character with the names in the datum table, so the odd punctuation
    // such as "(IGN);:" and the order of the regions belong to the key. A tidied spelling would
    // find no row and fail the test.
    const char* key;
    // The code of the EPSG transformation, which goes into the SQL query and then serves as the
    // key of the map of results.
    int code;
};
// Neither column is unique. "INDIAN 1975: Thailand" and "TOKYO: South Korea" each stand here with
// two codes, because several table rows share those keys, and 15804 stands under two spellings of
// Cape Canaveral. Each line asks for one table row with its key and its code's shifts.
constexpr TepsgRow kEpsgRows[] = {
    {"ADINDAN: Burkina Faso", 1101},
    {"ADINDAN: Cameroon", 1102},
    {"ADINDAN: Ethiopia", 1103},
    {"ADINDAN: Mali", 1104},
    {"ADINDAN: MEAN FOR Ethiopia, Sudan", 1100},
    {"ADINDAN: Senegal", 1105},
    {"ADINDAN: Sudan", 1106},
    {"AFGOOYE: Somalia", 1107},
    {"AIN EL ABD 1970: Bahrain Island", 1110},
    {"AIN EL ABD 1970: Saudi Arabia", 1111},
    {"AMERICAN SAMOA 1962: American Samoa Islands", 1577},
    {"ANNA 1 ASTRO 1965: Cocos Islands", 15794},
    {"ANTIGUA ISLAND ASTRO 1943: Antigua, Leeward Islands", 15811},
    {"ARC 1950: Botswana", 1114},
    {"ARC 1950: Burundi", 1115},
    {"ARC 1950: Lesotho", 1116},
    {"ARC 1950: Malawi", 1117},
    {"ARC 1950: MEAN FOR Botswana, Lesotho, Malawi, Swaziland, Zaire, Zambia, Zimbabwe", 1113},
    {"ARC 1950: Swaziland", 1118},
    {"ARC 1950: Zaire", 1119},
    {"ARC 1950: Zambia", 1120},
    {"ARC 1950: Zimbabwe", 1121},
    {"ARC 1960: Kenya", 1284},
    {"ARC 1960: MEAN FOR Kenya, Tanzania", 1122},
    {"ARC 1960: Tanzania", 1285},
    {"ASCENSION ISLAND 1958: Ascension Island", 15797},
    {"ASTRO BEACON E 1945: Iwo Jima", 15796},
    {"ASTRO DOS 71/4: St. Helena Island", 15798},
    {"ASTRO TERN ISLAND (FRIG); 61: Tern Island", 15795},
    {"ASTRONOMICAL STATION 1952: Marcus Island", 15799},
    {"AUSTRALIAN GEODETIC 1966: Australia, Tasmania", 1108},
    {"AUSTRALIAN GEODETIC 1984: Australia, Tasmania", 1109},
    {"AYABELLE LIGHTHOUSE: Djibouti", 15800},
    {"BELLEVUE (IGN);: Efate and Erromango Islands", 15801},
    {"BERMUDA 1957: Bermuda Islands", 1124},
    {"BISSAU: Guinea-Bissau", 1547},
    {"BOGOTA OBSERVATORY: Colombia", 1125},
    {"BUKIT RIMPAH: Bangka and Belitung Islands (Indonesia)", 1126},
    {"CAMP AREA ASTRO: Camp McMurdo Area (Antarctica)", 15802},
    {"CAMPO INCHAUSPE 1969: Argentina", 1127},
    {"CANTON ASTRO 1966: Phoenix Islands", 15803},
    {"CAPE CANAVERAL: Bahamas, Florida", 15804},
    {"CAPE CANAVERAL: Florida, Bahamas", 15804},
    {"CAPE: South Africa", 1128},
    {"CARTHAGE: Tunisia", 1130},
    {"CHATHAM ISLAND ASTRO 1971: Chatham Island (New Zealand)", 1080},
    {"CHUA ASTRO: Paraguay", 1131},
    {"CORREGO ALEGRE: Brazil", 1132},
    {"DABOLA: Guinea", 1518},
    {"DECEPTION ISLAND: Deception Island (Antarctica)", 15812},
    {"DJAKARTA (BATAVIA);: Sumatra (Indonesia)", 8452},
    {"DOS 1968: Gizo Island (New Georgia Islands)", 15805},
    {"EASTER ISLAND 1967: Easter Island", 15806},
    {"EUROPEAN 1950: Cyprus", 1136},
    {"EUROPEAN 1950: Egypt", 1137},
    {"EUROPEAN 1950: England, Ireland, Scotland, Shetland Islands", 1138},
    {"EUROPEAN 1950: Greece", 1140},
    {"EUROPEAN 1950: Iran", 1141},
    {"EUROPEAN 1950: Iraq, Israel, Jordan, Kuwait, Lebanon, Saudi Arabia, Syria", 1135},
    {"EUROPEAN 1950: Malta", 1144},
    {"EUROPEAN 1950: MEAN FOR Austria, Belgium, Denmark, Finland, France, Federal Republic of "
     "Germany (Prior to 1 January 1993);, Gibraltar, Greece, Italy, Luxembourg, Netherlands, "
     "Norway, Portugal, Spain, Sweden, Switzerland",
     1133},
    {"EUROPEAN 1950: MEAN FOR Austria, Denmark, France, Federal Republic of Germany (Prior to 1 "
     "January 1993);, Netherlands, Switzerland",
     1134},
    {"EUROPEAN 1950: Norway, Finland", 1139},
    {"EUROPEAN 1950: Portugal, Spain", 1145},
    {"EUROPEAN 1950: Sardinia (Italy)", 1142},
    {"EUROPEAN 1950: Sicily (Italy)", 1143},
    {"EUROPEAN 1950: Tunisia", 1245},
    {"EUROPEAN 1979: MEAN FOR Austria, Finland, Netherlands, Norway, Spain, Sweden, Switzerland",
     15752},
    {"FORT THOMAS 1955: Nevis, St. Kitts, Leeward Islands", 15750},
    {"GAN 1970: Republic of Maldives", 15713},
    {"GEODETIC DATUM 1949: New Zealand", 1151},
    {"GRACIOSA BASE SW 1948: Faial, Graciosa, Pico, Sao Jorge, Terceira Islands (Azores)", 1886},
    {"GUAM 1963: Guam", 1070},
    {"GUNUNG SEGARA: Kalimantan (Indonesia)", 1897},
    {"GUX l ASTRO: Guadalcanal Island", 15807},
    {"HERAT NORTH: Afghanistan", 1246},
    {"HERMANNSKOGEL: Yugoslavia (Prior to 1990);, Slovenia, Croatia, Bosnia and Herzegovina, "
     "Serbia",
     3962},
    {"HJORSEY 1955: Iceland", 1951},
    {"HONG KONG 1963: Hong Kong", 15842},
    {"HU-TZU-SHAN: Taiwan", 1152},
    {"INDIAN 1954: Thailand", 1153},
    {"INDIAN 1960: Con Son Island (Vietnam)", 1543},
    {"INDIAN 1960: Vietnam (near 16°N)", 1542},
    {"INDIAN 1975: Thailand", 1154},
    {"INDIAN 1975: Thailand", 1304},
    {"INDIAN: Bangladesh", 1155},
    {"INDIAN: India, Nepal", 1156},
    {"INDIAN: Pakistan", 1247},
    {"INDONESIAN 1974: Indonesia", 1248},
    {"IRELAND 1965: Ireland", 1229},
    {"ISTS 061 ASTRO 1968: South Georgia Island", 15813},
    {"ISTS 073 ASTRO 1969: Diego Garcia", 15808},
    {"JOHNSTON ISLAND 1961: Johnston Island", 15809},
    {"KANDAWALA: Sri Lanka", 1157},
    {"KERGUELEN ISLAND 1949: Kerguelen Island", 15850},
    {"KERTAU 1948: West Malaysia, Singapore", 1158},
    {"KOREAN GEODETIC SYSTEM 1995: South Korea", 1558},
    {"KUSAIE ASTRO 1951: Caroline Islands, Federal States of Micronesia", 15810},
    {"L. C. 5 ASTRO 1961: Cayman Brac Island", 15814},
    {"LEIGON: Ghana", 1159},
    {"LIBERIA 1964: Liberia", 1160},
    {"LUZON: Mindanao Island", 1162},
    {"LUZON: Philippines (Excluding Mindanao Island)", 1161},
    {"M'PORALOKO: Gabon", 1163},
    {"MAHE 1971: Mahe Island", 1164},
    {"MASSAWA: Eritrea", 1165},
    {"MERCHICH: Morocco", 1166},
    {"MIDWAY ASTRO 1961: Midway Islands", 15817},
    {"MINNA: Cameroon", 1167},
    {"MINNA: Nigeria", 1168},
    {"MONTSERRAT ISLAND ASTRO 1958: Montserrat, Leeward Islands", 1444},
    {"NAHRWAN: Masirah Island (Oman)", 1189},
    {"NAHRWAN: Saudi Arabia", 1190},
    {"NAHRWAN: United Arab Emirates", 1191},
    {"NAPARIMA, BWI: Trinidad and Tobago", 1192},
    {"NORTH AMERICAN 1927: Alaska (Excluding Aleutian Islands)", 1176},
    {"NORTH AMERICAN 1927: Alberta, British Columbia", 1179},
    {"NORTH AMERICAN 1927: Aleutian Islands (East of 180°W)", 1249},
    {"NORTH AMERICAN 1927: Aleutian Islands (West of 180°W)", 1250},
    {"NORTH AMERICAN 1927: Bahamas (Excluding San Salvador Island)", 1177},
    {"NORTH AMERICAN 1927: Canal Zone", 1184},
    {"NORTH AMERICAN 1927: Cuba", 1185},
    {"NORTH AMERICAN 1927: Greenland (Hayes Peninsula)", 1186},
    {"NORTH AMERICAN 1927: Manitoba, Ontario", 1180},
    {"NORTH AMERICAN 1927: MEAN FOR (CONUS)", 1173},
    {"NORTH AMERICAN 1927: MEAN FOR Alabama, Connecticut, Delaware, District of Columbia, Florida, "
     "Georgia, Illinois, Indiana, Kentucky, Louisiana, Maine, Maryland, Massachusetts, Michigan, "
     "Minnesota, Mississippi, Missouri, New Hampshire, New Jersey, New York, North Carolina, Ohio",
     1174},
    {"NORTH AMERICAN 1927: MEAN FOR Antigua Island, Barbados, Barbuda, Caicos Islands, Cuba, "
     "Dominican Republic, Grand Cayman, Jamaica, Turks Islands",
     1170},
    {"NORTH AMERICAN 1927: MEAN FOR Arizona, Arkansas, California, Colorado, Idaho, Iowa, Kansas, "
     "Montana, Nebraska, Nevada, New Mexico, North Dakota, Oklahoma, Oregon, South Dakota, Texas, "
     "Utah, Washington, Wyoming",
     1175},
    {"NORTH AMERICAN 1927: MEAN FOR Belize, Costa Rica, El Salvador, Guatemala, Honduras, "
     "Nicaragua",
     1171},
    {"NORTH AMERICAN 1927: MEAN FOR Canada (Including Newfoundland)", 1172},
    {"NORTH AMERICAN 1927: MEAN FOR Newfoundland, New Brunswick, Nova Scotia, Quebec", 1181},
    {"NORTH AMERICAN 1927: Mexico", 1187},
    {"NORTH AMERICAN 1927: Northwest Territories, Saskatchewan", 1182},
    {"NORTH AMERICAN 1927: San Salvador Island", 1178},
    {"NORTH AMERICAN 1927: Yukon", 1183},
    {"NORTH AMERICAN 1983: Aleutian Islands", 1251},
    {"NORTH AMERICAN 1983: CONUS", 1188},
    {"NORTH AMERICAN 1983: Hawaii", 1252},
    {"NORTH SAHARA 1959: Algeria", 1253},
    {"OBSERVAT. METEOROLOGICO 1939: Corvo and Flores Islands (Azores)", 1887},
    {"OLD EGYPTIAN 1907: Egypt", 1148},
    {"OLD HAWAIIAN: Hawaii", 15825},
    {"OLD HAWAIIAN: Kauai", 15826},
    {"OLD HAWAIIAN: Maui", 15827},
    {"OLD HAWAIIAN: MEAN FOR Hawaiian Islands", 15824},
    {"OLD HAWAIIAN: Oahu", 15828},
    {"OMAN: Oman", 1256},
    {"ORD SURV OF GREAT BRITAIN 36: England", 1196},
    {"ORD SURV OF GREAT BRITAIN 36: England, Isle of Man, Wales", 1197},
    {"ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, Scotland, Shetland Islands, "
     "Wales",
     1195},
    {"ORD SURV OF GREAT BRITAIN 36: Scotland, Shetland Islands", 1198},
    {"ORD SURV OF GREAT BRITAIN 36: Wales", 1199},
    {"PICO DE LAS NIEVES: Canary Islands", 15815},
    {"PITCAIRN ASTRO 1967: Pitcairn Island", 15819},
    {"POINT 58: Burkina Faso, Niger", 1880},
    {"POINTE NOIRE 1948: Congo", 1200},
    {"PORTO SANTO 1936: Porto Santo, Madeira Islands", 1888},
    {"PROVISIONAL S. AMERICAN 1956: Bolivia", 1202},
    {"PROVISIONAL S. AMERICAN 1956: Colombia", 1205},
    {"PROVISIONAL S. AMERICAN 1956: Ecuador", 1206},
    {"PROVISIONAL S. AMERICAN 1956: Guyana", 1207},
    {"PROVISIONAL S. AMERICAN 1956: MEAN FOR Bolivia, Chile, Colombia, Ecuador, Guyana, Peru, "
     "Venezuela",
     1201},
    {"PROVISIONAL S. AMERICAN 1956: Northern Chile (near 19°S)", 1203},
    {"PROVISIONAL S. AMERICAN 1956: Peru", 1208},
    {"PROVISIONAL S. AMERICAN 1956: Southern Chile (near 43°S)", 1204},
    {"PROVISIONAL S. AMERICAN 1956: Venezuela", 1209},
    {"PROVISIONAL S. CHILEAN 1963: Southern Chile (near 53°S)", 1892},
    {"PUERTO RICO: Puerto Rico, Virgin Islands", 1893},
    {"PULKOVO 1942: Russia", 1254},
    {"QATAR NATIONAL: Qatar", 1561},
    {"QORNOQ: South Greenland", 1797},
    {"REUNION: Mascarene Islands", 15751},
    {"ROME 1940: Sardinia", 1169},
    {"S-42 (PULKOVO 1942);: Albania", 15999},
    {"S-42 (PULKOVO 1942);: Czechoslovakia (Prior to 1 January 1993)", 15998},
    {"S-42 (PULKOVO 1942);: Hungary", 15996},
    {"S-42 (PULKOVO 1942);: Kazakhstan", 1291},
    {"S-42 (PULKOVO 1942);: Latvia", 1290},
    {"S-42 (PULKOVO 1942);: Poland", 15997},
    {"S-42 (PULKOVO 1942);: Romania", 15497},
    {"S-JTSK: Czechoslovakia (Prior to 1 January 1993)", 15965},
    {"SANTO (DOS); 1965: Espirito Santo Island", 15820},
    {"SAO BRAZ: Sao Miguel, Santa Maria Islands (Azores)", 1885},
    {"SAPPER HILL 1943: East Falkland Island", 1225},
    {"SCHWARZECK: Namibia", 1226},
    {"SELVAGEM GRANDE 1938: Salvage Islands", 1965},
    {"SIERRA LEONE 1960: Sierra Leone", 1614},
    {"SIRGAS: South America", 1581},
    {"SOUTH AMERICAN 1969: Argentina", 1865},
    {"SOUTH AMERICAN 1969: Baltra, Galapagos Islands", 1871},
    {"SOUTH AMERICAN 1969: Bolivia", 1866},
    {"SOUTH AMERICAN 1969: Brazil", 1867},
    {"SOUTH AMERICAN 1969: Chile", 1868},
    {"SOUTH AMERICAN 1969: Colombia", 1869},
    {"SOUTH AMERICAN 1969: Ecuador (Excluding Galapagos Islands)", 1870},
    {"SOUTH AMERICAN 1969: Guyana", 1872},
    {"SOUTH AMERICAN 1969: MEAN FOR Argentina, Bolivia, Brazil, Chile, Colombia, Ecuador, Guyana, "
     "Paraguay, Peru, Trinidad and Tobago, Venezuela",
     1864},
    {"SOUTH AMERICAN 1969: Paraguay", 1873},
    {"SOUTH AMERICAN 1969: Peru", 1874},
    {"SOUTH AMERICAN 1969: Trinidad and Tobago", 1875},
    {"SOUTH AMERICAN 1969: Venezuela", 1876},
    {"TANANARIVE OBSERVATORY 1925: Madagascar", 1227},
    {"TIMBALAI 1948: Brunei, East Malaysia (Sarawak and Sabah)", 1228},
    {"TOKYO: Japan", 1231},
    {"TOKYO: MEAN FOR Japan, Okinawa, South Korea", 1230},
    {"TOKYO: Okinawa", 1233},
    {"TOKYO: South Korea", 1232},
    {"TOKYO: South Korea", 1305},
    {"TRISTAN ASTRO 1968: Tristan da Cunha", 15816},
    {"VITI LEVU 1916: Viti Levu Island (Fiji Islands)", 15821},
    {"VOIROL 1874: Tunisia, Algeria", 1294},
    {"WAKE ISLAND ASTRO 1952: Wake Atoll", 15823},
    {"WAKE-ENIWETOK 1960: Marshall Islands", 15822},
    {"YACARE: Uruguay", 1234},
    {"ZANDERIJ: Suriname", 1235},
};

// Every row carrying the key (several rows share a few keys).
std::vector<const Tdatum*> rowsKeyed(const Tdatums& t, const std::string& key) {
    // The pointers refer to rows held by the table, so they are good for no longer than `t` is. A
    // key that no row carries gives an empty vector, which the caller has to check for.
    std::vector<const Tdatum*> out;
    for (int i = 0; i < t.datums.count(); ++i)
        if (t.datums.names(i) == key)
            out.push_back(t.datum(i));
    return out;
}

// A cct pipeline: earth-centred coordinates on `from`, a position-vector Helmert step of the seven
// values (metres, arc-seconds, parts per million) times `sign`, geodetic again on `to`. A
// transformation's reverse is the same step with every sign turned, as EPSG reverses the method.
std::string helmertPipeline(const std::string& from, const std::array<double, 7>& p, double sign,
                            const std::string& to) {
    // Seventeen significant digits carry a double through text without loss. With the stream's
    // default of six, an x shift of 446.448 would survive but a rotation converted from radians
    // would be cut short, and the comparison at 1e-8 degrees would measure the rounding of this
    // text.
    std::ostringstream op;
    op.precision(17);
    // The array's order is x, y, z, rx, ry, rz, scale. With sign -1 a row's 565.4 is written as
    // +x=-565.4, and the rotations and the scale turn with it. The convention has to be named,
    // since the coordinate-frame convention gives the rotations the opposite sign.
    op << "+proj=pipeline +step +proj=cart " << from << " +step +proj=helmert +x=" << sign * p[0]
       << " +y=" << sign * p[1] << " +z=" << sign * p[2] << " +rx=" << sign * p[3]
       << " +ry=" << sign * p[4] << " +rz=" << sign * p[5] << " +s=" << sign * p[6]
       << " +convention=position_vector +step +inv +proj=cart " << to;
    return op.str();
}

// The seven values of a datum row as cct takes them (its rotations were read as arc-seconds /
// 206265, so cct is given the same angles).
std::array<double, 7> helmertOf(const TdatumParam& d) {
    // This is the exact number of arc-seconds in a radian, about 206264.806, not the rounded
    // 206265 the rows are read with. A row's 4 arc-seconds are stored as 4 / 206265 and come out
    // here as about 3.9999962, which is the angle the row truly applies.
    const double arcSeconds = 180 * 3600 / std::numbers::pi;
    // The order must match the indices helmertPipeline uses. The scale needs no conversion: a
    // datum row keeps it in parts per million, as the +s parameter expects.
    return {d.dx, d.dy, d.dz, d.rx * arcSeconds, d.ry * arcSeconds, d.rz * arcSeconds, d.ppm};
}

TEST(Tdatums, TheTableBeginsWithTheGlobalRowsAndReadsEveryRowWithItsOwnEllipsoid) {
    Tdatums t("");
    // An assertion rather than an expectation, because the code below indexes the first rows
    // directly. The same count, 232, is the base to which the custom-file test adds its own rows.
    ASSERT_EQ(t.datums.count(), 232);
    EXPECT_EQ(t.ellipsoids.count(), 27);
    const char* first[] = {"WGS84: Global", "WGS72: Global", "WGS66: Global",
                           "WGS60: Global", "GRS80: Global", "GRS67: Global"};
    // Runs parallel to `first`: entry i is the MapInfo number of row i. GRS80 has 0, the value
    // that stands for no number in this test's count further down.
    const int32_t firstMif[] = {104, 103, 102, 101, 0, 32};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.datums.names(i), first[i]);
        EXPECT_EQ(t.datum(i)->mifcode, firstMif[i]) << first[i];
        EXPECT_EQ(t.datum(i)->param.dx, 0);
        EXPECT_EQ(t.datum(i)->param.dz, 0);
    }
    ASSERT_NE(t.wgs84, nullptr);
    // The pointers themselves are compared: `wgs84` has to be the table's row and not a copy of
    // it, so that a change made through one is seen through the other.
    EXPECT_EQ(t.wgs84, t.datum(0));
    EXPECT_EQ(t.wgs84->param.a, 6378137);
    EXPECT_NEAR(t.wgs84->param.b, 6356752.314245, 1e-6);
    // Equality is exact here, so the semi-minor axis must be worked out by this same expression, a
    // * (1 - 1 / rf). Another arrangement of the arithmetic could differ in the last bit.
    EXPECT_EQ(t.find("GRS80: Global")->param.b, 6378137 * (1 - 1 / 298.257222101));

    // The regional rows follow in sorted order; each da is WGS 84's axis minus its ellipsoid's,
    // each df the difference of the flattenings (NTF is given its own values).
    int withMif = 0;
    // One pass checks what holds for the whole table, then what holds for the regional rows alone.
    // Untouched rows are three-parameter ones (transform 0) with a scale factor of 0.9996.
    for (int i = 0; i < t.datums.count(); ++i) {
        const std::string key = t.datums.names(i);
        const Tdatum* d = t.datum(i);
        ASSERT_NE(d, nullptr) << key;
        EXPECT_EQ(d->param.transform, 0) << key;
        EXPECT_EQ(d->sfactor, 0.9996) << key;
        withMif += d->mifcode != 0 ? 1 : 0;
        // The six global rows stand in a fixed order, not a sorted one, and have their own checks
        // above, so they take no part in the order and difference checks below.
        if (i < 6)
            continue;
        // Row 6 is the first regional row, and its predecessor is a global one outside the sorted
        // run. The test is "not greater" instead of "less" because neighbouring rows may share a
        // key, and it uses the table's own comparison, which need not agree with plain string
        // order.
        if (i > 6) {
            EXPECT_LE(t.datums.compare(t.datums.names(i - 1), key), 0) << key;
        }
        // The sign matters: it is WGS 84 minus the local ellipsoid. An axis of 6377563.396 gives
        // 573.604, while the larger 6378249.2 of NTF gives -112.2.
        EXPECT_NEAR(d->param.da, 6378137 - d->param.a, 1e-6) << key;
        if (key != "NTF: France") {
            // Flattening differences are written in units of 1e-4 with up to six decimals, so the
            // last digit is worth 1e-10 and rounding can be off by half of that, the 5e-11 allowed
            // here. For 6377563.396 the exact difference is about 0.1196002 units against the
            // 0.1196 in the table.
            EXPECT_NEAR(d->param.df, 1 / 298.257223563 - (d->param.a - d->param.b) / d->param.a,
                        5e-11)
                << key;
        }
    }
    // Rows whose number is 0 are not counted, so GRS80 is left out although it is a global row. A
    // row that gains or loses its MapInfo number changes this total.
    EXPECT_EQ(withMif, 105);

    // Chosen rows with their values spelled out. `df` is in the units of the definition text,
    // 1e-4, so 0.1196 means a flattening difference of 0.00001196; the lengths are in metres. The
    // mean row of a datum and a regional row of the same datum can differ in both shifts and
    // number, as the first two entries show.
    const struct {
        const char* key;
        double a, df, dx, dy, dz, da;
        int32_t mif;
    } telling[] = {
        {"ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, Scotland, Shetland "
         "Islands, Wales",
         6377563.396, 0.1196, 375, -111, 431, 573.604, 79},
        {"ORD SURV OF GREAT BRITAIN 36: England", 6377563.396, 0.1196, 371, -112, 434, 573.604, 0},
        {"IRELAND 1965: Ireland", 6377340.189, 0.1196, 506, -122, 611, 796.811, 42},
        {"NORTH AMERICAN 1927: MEAN FOR (CONUS)", 6378206.4, -0.372646, -8, 160, 176, -69.4, 62},
        {"NORTH AMERICAN 1983: CONUS", 6378137, 0, 0, 0, 0, 0, 74},
        {"TOKYO: MEAN FOR Japan, Okinawa, South Korea", 6377397.155, 0.100375, -148, 507, 685,
         739.845, 97},
        {"ADINDAN: MEAN FOR Ethiopia, Sudan", 6378249.145, -0.547507, -166, -15, 204, -112.145, 1},
        {"NTF: France", 6378249.2, -0.547507, -168, -60, 320, -112.2, 0},
        {"RGF93: France", 6378137, 0, 0, 0, 0, 0, 0},
        {"AUSTRALIAN GEODETIC DATUM: Australia", 6378137, 0, -117.783, -51.510, 139.061, 0, 33},
        {"KOREAN GEODETIC SYSTEM 1995: South Korea", 6378137, 0, 0, 0, 0, 0, 0},
        {"TIMBALAI 1948: Brunei, East Malaysia (Sarawak and Sabah)", 6377298.556, 0.283614, -679,
         669, -48, 838.444, 96},
    };
    for (const auto& c : telling) {
        const Tdatum* d = t.find(c.key);
        ASSERT_NE(d, nullptr) << c.key;
        EXPECT_NEAR(d->param.a, c.a, 1e-9) << c.key;
        // The row stores the plain difference, so it is scaled up to the units of the list before
        // comparing. The tolerance of 1e-9 then amounts to 1e-13 in the flattening itself.
        EXPECT_NEAR(d->param.df * 1e4, c.df, 1e-9) << c.key;
        EXPECT_EQ(d->param.dx, c.dx) << c.key;
        EXPECT_EQ(d->param.dy, c.dy) << c.key;
        EXPECT_EQ(d->param.dz, c.dz) << c.key;
        EXPECT_NEAR(d->param.da, c.da, 1e-9) << c.key;
        EXPECT_EQ(d->mifcode, c.mif) << c.key;
    }
    // The lookup by number must land on the mean row of the datum. The row for England alone has
    // number 0, so 79 cannot lead there.
    EXPECT_EQ(t.findMif(79), t.find(telling[0].key));
    // keyOf is the way back from a row to its name, the reverse of find.
    EXPECT_EQ(t.keyOf(t.wgs84), "WGS84: Global");
}

// Rows whose datum and region the EPSG dataset holds with the same shifts: the three values
// agree with proj.db (read with sqlite3).
TEST(Tdatums, RegionalShiftsAgreeWithTheEpsgTransformationsOfTheSameDatumAndRegion) {
    TestHome home;
    std::string codes;
    // Joins the codes with commas for the "in" list, giving "1101,1102,...". The separator is put
    // before each code but the first. A code that appears twice does no harm, as the query still
    // returns its record once.
    for (const TepsgRow& r : kEpsgRows)
        codes += (codes.empty() ? "" : ",") + std::to_string(r.code);
    const std::string out = home.path() + "epsg.txt";
    // The space as separator lets the output be read back with plain stream extraction. The output
    // file is shown when the program fails, since nothing after this point has meaning without it.
    ASSERT_EQ(runProgram({"sqlite3", "-separator", " ", "/usr/share/proj/proj.db",
                          "select code, tx, ty, tz from helmert_transformation_table where "
                          "auth_name = 'EPSG' and code in (" +
                              codes + ")"},
                         out),
              0)
        << slurp(out);
    std::map<int, std::array<double, 3>> epsg;
    std::istringstream in(slurp(out));
    // The loop condition reads the code and the body its three shifts. At the end of the text no
    // further code can be read, which ends the loop. The records may come in any order, as the map
    // is keyed by code.
    for (int code = 0; in >> code;)
        in >> epsg[code][0] >> epsg[code][1] >> epsg[code][2];
    Tdatums t("");
    for (const TepsgRow& r : kEpsgRows) {
        SCOPED_TRACE(r.key);
        // This must come before the lookups below: operator[] on a missing code would insert three
        // zeros, which could pass for a real transformation of a datum with no shift, such as
        // NORTH AMERICAN 1983.
        ASSERT_EQ(epsg.count(r.code), 1u) << r.code;
        const std::vector<const Tdatum*> rows = rowsKeyed(t, r.key);
        ASSERT_FALSE(rows.empty());
        bool same = false;
        // One matching row is enough. The two codes of "TOKYO: South Korea" are each satisfied by
        // a different row with that key, so demanding that every row agree would fail for both.
        // The equality is exact, since both sides come from short decimal texts.
        for (const Tdatum* d : rows)
            same = same || (d->param.dx == epsg[r.code][0] && d->param.dy == epsg[r.code][1] &&
                            d->param.dz == epsg[r.code][2]);
        EXPECT_TRUE(same) << "EPSG " << r.code << ": " << epsg[r.code][0] << " " << epsg[r.code][1]
                          << " " << epsg[r.code][2];
    }
}

// Gives each test an empty configuration folder of its own and a runner for cct. A test writes its
// custom files first and constructs Tdatums afterwards, so that the table finds them.
class TdatumsPeer : public FoundationFixture {
protected:
    void SetUp() override {
        // The base class goes first, because `home` and `os`, used just below, come from it.
        FoundationFixture::SetUp();
        config = home->path() + "config/";
        // mkdir also fails when the folder already exists, so this asserts a fresh home as well. A
        // fatal failure in SetUp keeps the test body from running with `peer` still null.
        ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
        os->setconfig(config);
        peer = std::make_unique<TprojPeer>(home->path());
    }
    // Ends in a slash, so a file name can be appended directly.
    std::string config;
    // Held by pointer because it needs the path of the home, which is known only once SetUp has
    // run.
    std::unique_ptr<TprojPeer> peer;
};

// A lattice of the globe (its poles left out: the shifts divide by cos(latitude)).
std::vector<TpeerPoint> globe() {
    // Points hold longitude in `a` and latitude in `b`, in degrees. Eleven latitudes by thirteen
    // longitudes give 143 points, with -180 and 180 both included, so results can fall on either
    // side of the date line.
    std::vector<TpeerPoint> out;
    for (int lat = -80; lat <= 80; lat += 16)
        for (int lon = -180; lon <= 180; lon += 30)
            out.push_back({static_cast<double>(lon), static_cast<double>(lat), 0});
    out.push_back({-2, 52, 0});
    // Half a degree from the pole and with a height, this is the hardest point for the formulas.
    // It has to stay last, because the seven-parameter comparison leaves out the last point.
    out.push_back({0.5, 89.5, 120});
    return out;
}

// Three-parameter rows by the Molodensky formulas, both ways, against cct's molodensky with the
// row's ellipsoid and dx, dy, dz, da, df; a seven-parameter custom row against a cct pipeline of
// earth-centred coordinates and a position-vector Helmert step. Heights come from one pass of
// Bowring's formula: 1 mm.
TEST_F(TdatumsPeer, ShiftsAgreeWithCctBothWays) {
    // After the ellipsoid name come df, dx, dy, dz and da, then the scale and the three rotations.
    // The scale thus stands before the rotations: 4.07 is parts per million and -0.4, 0.34 and
    // -1.88 are arc-seconds. A TOWGS84 text has the scale at the end instead.
    home->writeFile("config/custom datums.txt",
                    "SEVEN: Test=Bessel 1841,0.100375,565.4,50.3,465.6,739.845,4.07,-0.4,0.34,"
                    "-1.88\n");
    Tdatums t;
    // The ellipsoid is written out for cct independently of the table, so a wrong axis in a row
    // shows up as a difference instead of reaching both sides. The shifts and the differences da
    // and df are taken from the row.
    const struct {
        const char* key;
        const char* ellipsoid;
    } rows[] = {
        {"ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, Scotland, Shetland "
         "Islands, Wales",
         "+a=6377563.396 +rf=299.3249646"},
        {"EUROPEAN 1950: MEAN FOR Austria, Belgium, Denmark, Finland, France, Federal Republic of "
         "Germany (Prior to 1 January 1993);, Gibraltar, Greece, Italy, Luxembourg, Netherlands, "
         "Norway, Portugal, Spain, Sweden, Switzerland",
         "+ellps=intl"},
        {"NORTH AMERICAN 1927: MEAN FOR (CONUS)", "+a=6378206.4 +rf=294.9786982"},
        {"TOKYO: Japan", "+a=6377397.155 +rf=299.1528128"},
        {"AUSTRALIAN GEODETIC DATUM: Australia", "+ellps=GRS80"},
    };
    const std::vector<TpeerPoint> points = globe();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        const Tdatum* d = t.find(r.key);
        ASSERT_NE(d, nullptr);
        // Transform 0 selects the three-parameter formulas. Were the row read as a seven-parameter
        // one, comparing it with cct's molodensky would compare two different methods.
        ASSERT_EQ(d->param.transform, 0);
        std::ostringstream op;
        op.precision(17);
        // The full formulas are asked for, as +abridged is not given. They work from the row's
        // ellipsoid and reach WGS 84 through da and df, so no second ellipsoid is named.
        op << "+proj=molodensky " << r.ellipsoid << " +dx=" << d->param.dx << " +dy=" << d->param.dy
           << " +dz=" << d->param.dz << " +da=" << d->param.da << " +df=" << d->param.df;
        for (const bool toWgs : {true, false}) {
            // One operation serves both directions: for the way from WGS 84 cct is told to run it
            // backwards. The operation itself still names the row's ellipsoid.
            const std::vector<TpeerPoint> want = peer->cct(projWords(op.str()), points, !toWgs);
            // The sizes must agree before results are matched to points by index. A cct that
            // failed gives its message here instead of a read past the end of `want`.
            ASSERT_EQ(want.size(), points.size()) << peer->error();
            for (size_t i = 0; i < points.size(); ++i) {
                // Fresh copies for each call, since transform overwrites its arguments and the
                // same points are used again for the other direction and the next row.
                double lon = points[i].a * degToRad, lat = points[i].b * degToRad, h = points[i].h;
                ASSERT_TRUE(toWgs ? t.transform(*d, *t.wgs84, lon, lat, h)
                                  : t.transform(*t.wgs84, *d, lon, lat, h));
                // The remainder removes whole turns: -179.9999999 against 180.0000001 differs by
                // -360, which becomes 0. The tolerance of 1e-8 degrees is about a millimetre on
                // the ground along a meridian.
                EXPECT_NEAR(std::remainder(lon / degToRad - want[i].a, 360.0), 0, 1e-8)
                    << i << (toWgs ? " to" : " from");
                EXPECT_NEAR(lat / degToRad, want[i].b, 1e-8) << i << (toWgs ? " to" : " from");
                EXPECT_NEAR(h, want[i].h, 0.001) << i << (toWgs ? " to" : " from");
            }
        }
    }

    const Tdatum* seven = t.find("SEVEN: Test");
    ASSERT_NE(seven, nullptr);
    // The positive scale of 4.07 is what makes the reader take the row as a seven-parameter one.
    ASSERT_EQ(seven->param.transform, 1);
    const std::string datumEllipsoid = "+a=6377397.155 +rf=299.1528128";
    for (const bool toWgs : {true, false}) {
        // For the way back the ellipsoids change places and the signs turn, and cct runs this new
        // pipeline forwards. Running the first one backwards would give the exact inverse of the
        // Helmert step, which differs slightly from the step with its signs turned.
        const std::string op =
            toWgs ? helmertPipeline(datumEllipsoid, helmertOf(seven->param), 1, "+ellps=WGS84")
                  : helmertPipeline("+ellps=WGS84", helmertOf(seven->param), -1, datumEllipsoid);
        const std::vector<TpeerPoint> want = peer->cct(projWords(op), points);
        ASSERT_EQ(want.size(), points.size()) << peer->error();
        // Stops one short, leaving out the point near the pole with its height of 120. The
        // remaining points have height 0, which is why `h` can start from 0 here.
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            double lon = points[i].a * degToRad, lat = points[i].b * degToRad, h = 0;
            ASSERT_TRUE(toWgs ? t.transform(*seven, *t.wgs84, lon, lat, h)
                              : t.transform(*t.wgs84, *seven, lon, lat, h));
            EXPECT_NEAR(std::remainder(lon / degToRad - want[i].a, 360.0), 0, 1e-8)
                << i << (toWgs ? " to" : " from");
            EXPECT_NEAR(lat / degToRad, want[i].b, 1e-8) << i << (toWgs ? " to" : " from");
            EXPECT_NEAR(h, want[i].h, 0.001) << i << (toWgs ? " to" : " from");
        }
    }
}

TEST_F(TdatumsPeer, CustomFilesExtendTheTables) {
    // The row gives the name, the semi-major axis and the inverse flattening. The Windows line
    // ends and the blank line must add nothing: the count below grows by just one.
    home->writeFile("config/custom ellipsoids.txt", "Test Sphere-ish=6371000,300\r\n\r\n");
    // Six rows, of which five are taken. Each covers another case: four further values with a
    // positive scale, a scale of zero, a negative scale, a bracketed number, an unknown ellipsoid,
    // and text without a name. The first row also uses the custom ellipsoid, so ellipsoids have to
    // be loaded before datums.
    home->writeFile("config/custom datums.txt",
                    "MINE: Scale=Test Sphere-ish,0,10,20,30,7137,1,2,3,4\n"
                    "THREE: Flat scale=Airy 1830,0.1196,375,-111,431,573.604,0,9,9,9\n"
                    "THREE: Negative scale=Airy 1830,0.1196,375,-111,431,573.604,-1,9,9,9\n"
                    "(55)NUMBERED: Row=GRS 80,0,1,2,3,0\n"
                    "LOST: Row=No Such Ellipsoid,0,1,2,3,0\n"
                    "Airy 1830,0.1196,1,2,3,573.604\n");
    Tdatums t;
    EXPECT_EQ(t.ellipsoids.count(), 28);
    // The five are MINE, the two THREE rows, NUMBERED and the row without "=". LOST is not
    // counted.
    EXPECT_EQ(t.datums.count(), 232 + 5);

    // Four further values: seven parameters, scale 1 ppm, rotations 2, 3 and 4 arc-seconds.
    const Tdatum* mine = t.find("MINE: Scale");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->param.a, 6371000);
    EXPECT_EQ(mine->param.transform, 1);
    EXPECT_EQ(mine->param.ppm, 1);
    // Equality is exact, so the rotation must be divided by the rounded 206265. Using the exact
    // number of arc-seconds in a radian would give another double and fail here.
    EXPECT_EQ(mine->param.rx, 2 / 206265.0);
    EXPECT_EQ(mine->param.ry, 3 / 206265.0);
    EXPECT_EQ(mine->param.rz, 4 / 206265.0);
    EXPECT_EQ(mine->mifcode, 0);
    EXPECT_EQ(mine->sfactor, 0.9996);
    // A first further value of 0 or below keeps three parameters; the rotations are not read.
    for (const char* key : {"THREE: Flat scale", "THREE: Negative scale"}) {
        const Tdatum* d = t.find(key);
        ASSERT_NE(d, nullptr) << key;
        EXPECT_EQ(d->param.transform, 0) << key;
        // The file gives 9 for these rotations, so a 0 proves they were skipped and not merely
        // left unused.
        EXPECT_EQ(d->param.rx, 0) << key;
        EXPECT_EQ(d->param.rz, 0) << key;
    }
    // A custom row's bracketed number stays in its key and gives no MapInfo number.
    const Tdatum* numbered = t.find("(55)NUMBERED: Row");
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->mifcode, 0);
    EXPECT_EQ(numbered->param.dy, 2);
    // A row naming an ellipsoid the table lacks has no axes: it is left out and logged.
    EXPECT_EQ(t.find("LOST: Row"), nullptr);
    EXPECT_TRUE(logged("LOST: Row=No Such Ellipsoid")) << "the skipped row is logged";
    // A row without "=" is read from its start: the whole text is its key.
    const Tdatum* bare = t.datum(t.datums.count() - 1);
    // Custom rows follow the built-in ones in the order of the file, so its last line is the
    // table's last row. They are not sorted in among the regional rows.
    ASSERT_NE(bare, nullptr);
    // The first value, "Airy 1830", has served as the ellipsoid name although it also begins the
    // key.
    EXPECT_EQ(bare->param.a, 6377563.396);
    EXPECT_EQ(bare->param.dz, 3);

    // The seven-parameter row's shift, to WGS84 and back, against cct.
    const std::vector<TpeerPoint> points{{-2, 52, 0}, {100, -30, 0}};
    // Inverse flattening 300 repeats the value of the custom ellipsoid file, so this checks the
    // flattening as well as the axis, which alone is tested above.
    const std::vector<TpeerPoint> want = peer->cct(
        projWords(helmertPipeline("+a=6371000 +rf=300", helmertOf(mine->param), 1, "+ellps=WGS84")),
        points);
    ASSERT_EQ(want.size(), points.size()) << peer->error();
    for (size_t i = 0; i < points.size(); ++i) {
        double lon = points[i].a, lat = points[i].b;
        // This form takes degrees and no height, so longitude and latitude are compared and the
        // height cct returns is ignored.
        ASSERT_TRUE(t.transformdegrees(*mine, *t.wgs84, lon, lat));
        EXPECT_NEAR(lon, want[i].a, 1e-8);
        EXPECT_NEAR(lat, want[i].b, 1e-8);
    }
}

TEST(Tdatums, EdgeCasesOfTheShift) {
    Tdatums t("");
    // WGS84 to itself moves nothing.
    double lon = -2.5 * degToRad, lat = 53.1 * degToRad, h = 12;
    ASSERT_TRUE(t.transform(*t.wgs84, *t.wgs84, lon, lat, h));
    // Exact equality, where the round trips below allow a tolerance: with WGS 84 on both sides not
    // even a rounding error may creep in.
    EXPECT_EQ(lon, -2.5 * degToRad);
    EXPECT_EQ(lat, 53.1 * degToRad);
    EXPECT_EQ(h, 12);

    // The mean Ordnance Survey 1936 row: the worked point, and back.
    const Tdatum* os36 = t.find("ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, "
                                "Scotland, Shetland Islands, Wales");
    ASSERT_NE(os36, nullptr);
    lon = -2 * degToRad;
    lat = 52 * degToRad;
    h = 0;
    // The point moves by about 0.00039 degrees north and 0.0014 degrees west, and the height gains
    // 47.639 m. The values are changed in place, and the call after these checks starts from the
    // moved point, height included.
    ASSERT_TRUE(t.transform(*os36, *t.wgs84, lon, lat, h));
    EXPECT_NEAR(lat / degToRad, 52.0003856, 5e-8);
    EXPECT_NEAR(lon / degToRad, -2.0014248, 5e-8);
    EXPECT_NEAR(h, 47.639, 0.0005);
    ASSERT_TRUE(t.transform(*t.wgs84, *os36, lon, lat, h));
    // Looser than the forward check, because the reverse shift is evaluated at the moved point and
    // does not undo the first one exactly. 2e-7 degrees is about 2 cm.
    EXPECT_NEAR(lat / degToRad, 52, 2e-7);
    EXPECT_NEAR(lon / degToRad, -2, 2e-7);

    // The same row as source and target goes to WGS84 and back, in the row's region.
    const struct {
        const char* key;
        double lon, lat;
    } regions[] = {{"ORD SURV OF GREAT BRITAIN 36: England", -1, 52},
                   {"ARC 1950: Zambia", 28, -15},
                   {"NORTH AMERICAN 1927: MEAN FOR (CONUS)", -98, 39}};
    for (const auto& r : regions) {
        const Tdatum* d = t.find(r.key);
        ASSERT_NE(d, nullptr) << r.key;
        lon = r.lon * degToRad;
        lat = r.lat * degToRad;
        h = 0;
        // Source and target are the same row, yet the point is still taken through WGS 84, so it
        // returns close to its start and not bit for bit. The tolerance of 1e-6 degrees is about
        // 11 cm.
        ASSERT_TRUE(t.transform(*d, *d, lon, lat, h)) << r.key;
        EXPECT_NEAR(lon / degToRad, r.lon, 1e-6) << r.key;
        EXPECT_NEAR(lat / degToRad, r.lat, 1e-6) << r.key;
        EXPECT_NEAR(h, 0, 0.01) << r.key;
    }

    // Input that is not finite fails and leaves the point.
    double dlon = nan, dlat = 50;
    // `dlat` keeps its 50: the input is checked before anything is written, so a caller may go on
    // using the point after a failure.
    EXPECT_FALSE(t.transformdegrees(*os36, *t.wgs84, dlon, dlat));
    EXPECT_EQ(dlat, 50);
    dlon = 1;
    dlat = std::numeric_limits<double>::infinity();
    // The other coordinate and the other direction: an infinite latitude is refused as NaN is, and
    // the longitude stays.
    EXPECT_FALSE(t.transformdegrees(*t.wgs84, *os36, dlon, dlat));
    EXPECT_EQ(dlon, 1);
}

TEST(Tdatums, ScaleFactorsAndTheDefaultDatum) {
    Tdatums t("");
    Tdatum* w = t.wgs84;
    // The table's rows start with a factor of 0.9996, and 6378137 * 0.9996 = 6375585.7452.
    EXPECT_NEAR(w->scaled.a, 6375585.7452, 1e-9);
    // Scaling both axes by one factor keeps the shape of the ellipsoid, so the eccentricity must
    // not move.
    EXPECT_NEAR(w->scaled.e2, w->param.e2, 1e-15);
    // The same factor again changes nothing, though `scaled` was altered by hand.
    w->scaled.a = 1;
    w->setfactor(0.9996);
    // The 1 put there by hand is still present, which shows that a call with the current factor
    // returns without recomputing. Code that changes `scaled` or `param` itself therefore cannot
    // use such a call to refresh the values.
    EXPECT_EQ(w->scaled.a, 1);
    w->setfactor(1);
    // A different factor does recompute from `param`, which replaces the altered value. With a
    // factor of 1 the scaled axis equals the plain one.
    EXPECT_EQ(w->scaled.a, 6378137);

    // Takes the semi-major axis and the inverse flattening, not the semi-minor axis.
    t.setDefault(6378388, 297);
    EXPECT_EQ(t.fdefault->param.a, 6378388);
    EXPECT_EQ(t.fdefault->param.b, 6378388 * (1 - 1 / 297.0));
    // Unlike the table's rows, which carry 0.9996, the default datum begins unscaled.
    EXPECT_EQ(t.fdefault->sfactor, 1);
    // The default datum is kept apart from the table, so it has no key and the search for one ends
    // with an empty string, not a failure.
    EXPECT_EQ(t.keyOf(t.fdefault.get()), "");
}

// The TOWGS84 clause: what each form of text loads, and the Helmert form against cct.
TEST(TtoWGS84, WhatEachTextLoads) {
    // The text decides two things: whether there is a transformation at all, and whether it is a
    // plain shift. Three values, or seven with the last four zero, are a shift; seven with a
    // rotation or scale are the full form. Zeros throughout and an incomplete set of six count as
    // no transformation.
    const struct {
        const char* name;
        const char* text;
        bool valid;
        bool param3;
    } cases[] = {
        {"empty", "", false, false},
        {"all zero", "0,0,0,0,0,0,0", false, false},
        {"three values", "446.448,-125.157,542.06", true, true},
        {"three and four zeros", "446.448,-125.157,542.06,0,0,0,0", true, true},
        {"seven values", "446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", true, false},
        {"six values", "446.448,-125.157,542.06,0.15,0.247,0.842", false, false},
    };
    for (const auto& c : cases) {
        TtoWGS84 t;
        t.loadTowgs(c.text, 6377563.396, 299.3249646);
        EXPECT_EQ(t.valid, c.valid) << c.name;
        // Without a valid transformation `param3` has no say in the result, so it is left
        // unchecked for those texts.
        if (c.valid) {
            EXPECT_EQ(t.param3, c.param3) << c.name;
        }
        // Without a transformation the point stays.
        if (!c.valid) {
            double lon = -1, lat = 51;
            // Having no transformation is not an error: the call reports success and the point
            // passes through unchanged, so callers need not test `valid` first.
            EXPECT_TRUE(t.transformDegrees(lon, lat)) << c.name;
            EXPECT_EQ(lon, -1) << c.name;
            EXPECT_EQ(lat, 51) << c.name;
        }
    }
    TtoWGS84 seven;
    seven.loadTowgs("446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", 6377563.396, 299.3249646);
    // Here the exact conversion is used: 0.15 arc-seconds are about 7.272e-7 radians. Datum rows
    // divide by 206265 instead, so the two classes give slightly different angles for the same
    // text.
    EXPECT_NEAR(seven.p.rx, 0.15 / 3600 * degToRad, 1e-18);
    // Despite its name the field holds a plain fraction, -20.489e-6, whereas the field of the same
    // name in a datum row holds the number of parts per million. Values cannot be moved between
    // the two without a factor of a million.
    EXPECT_NEAR(seven.p.ppm, -20.489e-6, 1e-18);
    // A value that is not a number reads as 0.
    TtoWGS84 odd;
    odd.loadTowgs("1,x,3", 6378137, 298.257223563);
    // The unreadable value does not spoil the rest: the text still counts as three values, and the
    // third is read in its own place.
    EXPECT_TRUE(odd.valid);
    EXPECT_EQ(odd.p.dy, 0);
    EXPECT_EQ(odd.p.dz, 3);
}

TEST_F(TdatumsPeer, TowgsTransformationsAgreeWithCct) {
    const std::vector<TpeerPoint> points{{-5, 50, 0}, {-2, 53.5, 0}, {1.7, 58.6, 0}, {5, 52, 0}};
    // The ellipsoid is given twice, as words for cct and as numbers for loadTowgs. The two must be
    // kept in step when a case is added.
    const struct {
        const char* towgs;
        const char* ellipsoid;
        double a, rf;
    } cases[] = {
        {"446.448,-125.157,542.06,0.15,0.247,0.842,-20.489", "+a=6377563.396 +rf=299.3249646",
         6377563.396, 299.3249646},
        {"565.417,50.3319,465.552,-0.398957,0.343988,-1.8774,4.0725",
         "+a=6377397.155 +rf=299.1528128", 6377397.155, 299.1528128},
        {"-87,-98,-121", "+ellps=intl", 6378388, 297},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.towgs);
        TtoWGS84 t;
        t.loadTowgs(c.towgs, c.a, c.rf);
        // The text's own order is x, y, z, the three rotations and the scale, which is the order
        // helmertPipeline expects, so the values go over as they are, already in arc-seconds and
        // parts per million.
        std::array<double, 7> values{};
        // A copy, because getnext takes each value off the front of the string it is given.
        std::string towgs = c.towgs;
        for (double& v : values)
            v = Tos::StrToDoubleUK(Tos::getnext(towgs));
        for (const bool toWgs : {true, false}) {
            // As with the datum rows, the way back is a pipeline of its own with the ellipsoids
            // exchanged and the signs turned, matching what reverseTransformDegrees is held to.
            const std::string op = toWgs ? helmertPipeline(c.ellipsoid, values, 1, "+ellps=WGS84")
                                         : helmertPipeline("+ellps=WGS84", values, -1, c.ellipsoid);
            const std::vector<TpeerPoint> want = peer->cct(projWords(op), points);
            ASSERT_EQ(want.size(), points.size()) << peer->error();
            for (size_t i = 0; i < points.size(); ++i) {
                double lon = points[i].a, lat = points[i].b;
                ASSERT_TRUE(toWgs ? t.transformDegrees(lon, lat)
                                  : t.reverseTransformDegrees(lon, lat));
                // The longitudes lie between -5 and 5 degrees, far from the date line, so a plain
                // difference will do where the global lattice needed the remainder.
                EXPECT_NEAR(lon, want[i].a, 1e-8) << i << (toWgs ? " to" : " from");
                EXPECT_NEAR(lat, want[i].b, 1e-8) << i << (toWgs ? " to" : " from");
            }
        }
    }
}

} // namespace
} // namespace qv::test::Tdatums_test
