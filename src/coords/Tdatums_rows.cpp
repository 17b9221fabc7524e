/*
 * Supplies the static texts from which the datum table is filled; nothing is parsed or checked
 * here. The two arrays are private to this code and leave it only as spans, which Tdatums::build
 * walks once, copying each row into its lists. The arrays are tied together by name: the text
 * between the first "=" and the next comma of a datum row has to match the key of an ellipsoid
 * row. A datum row whose ellipsoid is not found is logged and dropped from the list, so renaming
 * an ellipsoid silently costs no build error but loses the datums that use it.
 */
#include "coords/Tdatums_p.h"

// The built-in ellipsoids and regional datums of the datum table, as row texts.
//
// The regional rows carry the local datums with the mean and regional three-parameter shifts to
// WGS 84 that the WGS 84 definition report (DMA / NIMA TR 8350.2) publishes: dx, dy, dz in metres,
// with df x 10^4 and da of the ellipsoid named (WGS 84 minus that ellipsoid). A leading "(n)" is
// the row's MapInfo datum number. The NTF and RGF93 rows of France and the Australian Geodetic
// Datum row are not from that report; the last carries four further values whose first (the
// scale) is not positive, so it converts by the three-parameter formulas.

namespace qv {

namespace {

constexpr const char* kEllipsoids[] = {
    "Airy 1830=6377563.396,299.3249646",
    "Australian National=6378160,298.25",
    "Bessel 1841=6377397.155,299.1528128",
    "Bessel 1841 (Namibia)=6377483.865,299.1528128",
    "Clarke 1866=6378206.4,294.9786982",
    "Clarke 1880=6378249.145,293.465",
    "Clarke 1880 IGN=6378249.200,293.4660213",
    "Everest=6377298.556,300.8017",
    "Everest 1830=6377276.345,300.8017",
    "Everest 1956 (India and Nepal)=6377301.243,300.8017",
    "Everest (Pakistan)=6377309.613,300.8017",
    "Everest 1948 (W. Malaysia and Singapore)=6377304.063,300.8017",
    "Everest 1969 (W. Malaysia)=6377295.664,300.8017",
    "GRS 67=6378160,298.247167427",
    "GRS 80=6378137,298.257222101",
    "Helmert 1906=6378200,298.3",
    "Hough 1960=6378270,297",
    "Indonesian 1974=6378160,298.247",
    "International 1924=6378388,297",
    "Krassovsky 1940=6378245,298.3",
    "Modified Airy=6377340.189,299.3249646",
    "Modified Fischer 1960=6378155,298.3",
    "South American 1969=6378160,298.25",
    "WGS 1960=6378165,298.3",
    "WGS 1966=6378145,298.25",
    "WGS 1972=6378135,298.26",
    "WGS 1984=6378137,298.257223563",
};

// For "(79)ORD SURV ...=Airy 1830,0.1196,375,-111,431,573.604" the number 79 is stripped, df
// becomes 0.00001196, the shift is 375, -111, 431, and da is 6378137 - 6377563.396 = 573.604. Keys
// hold commas, so the key is cut at the first "=" before the fields are split, and must not
// contain "=" itself. Long rows are adjacent literals joined with nothing between them: the space
// ending "Clarke " is part of the ellipsoid name, and a comma left out between two rows would fuse
// them. Rows with five zeros, such as RGF93, leave a point unchanged.
constexpr const char* kDatums[] = {
    "ADINDAN: Burkina Faso=Clarke 1880,-0.547507,-118,-14,218,-112.145",
    "ADINDAN: Cameroon=Clarke 1880,-0.547507,-134,-2,210,-112.145",
    "ADINDAN: Ethiopia=Clarke 1880,-0.547507,-165,-11,206,-112.145",
    "ADINDAN: Mali=Clarke 1880,-0.547507,-123,-20,220,-112.145",
    "(1)ADINDAN: MEAN FOR Ethiopia, Sudan=Clarke 1880,-0.547507,-166,-15,204,-112.145",
    "ADINDAN: Senegal=Clarke 1880,-0.547507,-128,-18,224,-112.145",
    "ADINDAN: Sudan=Clarke 1880,-0.547507,-161,-14,205,-112.145",
    "(2)AFGOOYE: Somalia=Krassovsky 1940,0.004808,-43,-163,45,-108",
    "(3)AIN EL ABD 1970: Bahrain Island=International 1924,-0.141927,-150,-250,-1,-251",
    "AIN EL ABD 1970: Saudi Arabia=International 1924,-0.141927,-143,-236,7,-251",
    "AMERICAN SAMOA 1962: American Samoa Islands=Clarke 1866,-0.372646,-115,118,426,-69.4",
    "(4)ANNA 1 ASTRO 1965: Cocos Islands=Australian National,-0.000812,-491,-22,435,-23",
    "ANTIGUA ISLAND ASTRO 1943: Antigua, Leeward Islands=Clarke 1880,-0.547507,-270,13,62,-112.145",
    "ARC 1950: Botswana=Clarke 1880,-0.547507,-138,-105,-289,-112.145",
    "ARC 1950: Burundi=Clarke 1880,-0.547507,-153,-5,-292,-112.145",
    "ARC 1950: Lesotho=Clarke 1880,-0.547507,-125,-108,-295,-112.145",
    "ARC 1950: Malawi=Clarke 1880,-0.547507,-161,-73,-317,-112.145",
    "(5)ARC 1950: MEAN FOR Botswana, Lesotho, Malawi, Swaziland, Zaire, Zambia, Zimbabwe=Clarke "
    "1880,-0.547507,-143,-90,-294,-112.145",
    "ARC 1950: Swaziland=Clarke 1880,-0.547507,-134,-105,-295,-112.145",
    "ARC 1950: Zaire=Clarke 1880,-0.547507,-169,-19,-278,-112.145",
    "ARC 1950: Zambia=Clarke 1880,-0.547507,-147,-74,-283,-112.145",
    "ARC 1950: Zimbabwe=Clarke 1880,-0.547507,-142,-96,-293,-112.145",
    "ARC 1960: Kenya=Clarke 1880,-0.547507,-157,-2,-299,-112.145",
    "(6)ARC 1960: MEAN FOR Kenya, Tanzania=Clarke 1880,-0.547507,-160,-6,-302,-112.145",
    "ARC 1960: Tanzania=Clarke 1880,-0.547507,-175,-23,-303,-112.145",
    "(7)ASCENSION ISLAND 1958: Ascension Island=International 1924,-0.141927,-205,107,53,-251",
    "(8)ASTRO BEACON E 1945: Iwo Jima=International 1924,-0.141927,145,75,-272,-251",
    "(10)ASTRO DOS 71/4: St. Helena Island=International 1924,-0.141927,-320,550,-494,-251",
    "(9)ASTRO TERN ISLAND (FRIG); 61: Tern Island=International 1924,-0.141927,114,-116,-333,-251",
    "(11)ASTRONOMICAL STATION 1952: Marcus Island=International 1924,-0.141927,124,-234,-25,-251",
    "(12)AUSTRALIAN GEODETIC 1966: Australia, Tasmania=Australian "
    "National,-0.000812,-133,-48,148,-23",
    "(13)AUSTRALIAN GEODETIC 1984: Australia, Tasmania=Australian "
    "National,-0.000812,-134,-48,149,-23",
    "(33)AUSTRALIAN GEODETIC DATUM: Australia=GRS "
    "80,0,-117.783,-51.510,139.061,0,-0.191,0.292,0.443,0.277",
    "AYABELLE LIGHTHOUSE: Djibouti=Clarke 1880,-0.547507,-79,-129,145,-112.145",
    "(14)BELLEVUE (IGN);: Efate and Erromango Islands=International "
    "1924,-0.141927,-127,-769,472,-251",
    "(15)BERMUDA 1957: Bermuda Islands=Clarke 1866,-0.372646,-73,213,296,-69.4",
    "BISSAU: Guinea-Bissau=International 1924,-0.141927,-173,253,27,-251",
    "(16)BOGOTA OBSERVATORY: Colombia=International 1924,-0.141927,307,304,-318,-251",
    "BUKIT RIMPAH: Bangka and Belitung Islands (Indonesia)=Bessel "
    "1841,0.100375,-384,664,-48,739.845",
    "CAMP AREA ASTRO: Camp McMurdo Area (Antarctica)=International "
    "1924,-0.141927,-104,-129,239,-251",
    "(17)CAMPO INCHAUSPE 1969: Argentina=International 1924,-0.141927,-148,136,90,-251",
    "(18)CANTON ASTRO 1966: Phoenix Islands=International 1924,-0.141927,298,-304,-375,-251",
    "CAPE CANAVERAL: Bahamas, Florida=Clarke 1866,-0.372646,-2,151,181,-69.4",
    "(20)CAPE CANAVERAL: Florida, Bahamas=Clarke 1866,-0.372646,-2,151,181,-69.4",
    "(19)CAPE: South Africa=Clarke 1880,-0.547507,-136,-108,-292,-112.145",
    "(21)CARTHAGE: Tunisia=Clarke 1880,-0.547507,-263,6,431,-112.145",
    "(22)CHATHAM ISLAND ASTRO 1971: Chatham Island (New Zealand)=International "
    "1924,-0.141927,175,-38,113,-251",
    "(23)CHUA ASTRO: Paraguay=International 1924,-0.141927,-134,229,-29,-251",
    "COORD SYSTEM 1937 OF ESTONIA: Estonia=Bessel 1841,0.100375,374,150,588,739.845",
    "(24)CORREGO ALEGRE: Brazil=International 1924,-0.141927,-206,172,-6,-251",
    "DABOLA: Guinea=Clarke 1880,-0.547507,-83,37,124,-112.145",
    "DECEPTION ISLAND: Deception Island (Antarctica)=Clarke 1880,-0.547507,260,12,-147,-112.145",
    "(25)DJAKARTA (BATAVIA);: Sumatra (Indonesia)=Bessel 1841,0.100375,-377,681,-50,739.845",
    "(26)DOS 1968: Gizo Island (New Georgia Islands)=International "
    "1924,-0.141927,230,-199,-752,-251",
    "(27)EASTER ISLAND 1967: Easter Island=International 1924,-0.141927,211,147,111,-251",
    "EUROPEAN 1950: Cyprus=International 1924,-0.141927,-104,-101,-140,-251",
    "EUROPEAN 1950: Egypt=International 1924,-0.141927,-130,-117,-151,-251",
    "EUROPEAN 1950: England, Channel Islands, Scotland, Shetland Islands=International "
    "1924,-0.141927,-86,-96,-120,-251",
    "EUROPEAN 1950: England, Ireland, Scotland, Shetland Islands=International "
    "1924,-0.141927,-86,-96,-120,-251",
    "EUROPEAN 1950: Greece=International 1924,-0.141927,-84,-95,-130,-251",
    "EUROPEAN 1950: Iran=International 1924,-0.141927,-117,-132,-164,-251",
    "EUROPEAN 1950: Iraq, Israel, Jordan, Kuwait, Lebanon, Saudi Arabia, Syria=International "
    "1924,-0.141927,-103,-106,-141,-251",
    "EUROPEAN 1950: Malta=International 1924,-0.141927,-107,-88,-149,-251",
    "(28)EUROPEAN 1950: MEAN FOR Austria, Belgium, Denmark, Finland, France, Federal Republic of "
    "Germany (Prior to 1 January 1993);, Gibraltar, Greece, Italy, Luxembourg, Netherlands, "
    "Norway, Portugal, Spain, Sweden, Switzerland=International 1924,-0.141927,-87,-98,-121,-251",
    "EUROPEAN 1950: MEAN FOR Austria, Denmark, France, Federal Republic of Germany (Prior to 1 "
    "January 1993);, Netherlands, Switzerland=International 1924,-0.141927,-87,-96,-120,-251",
    "EUROPEAN 1950: Norway, Finland=International 1924,-0.141927,-87,-95,-120,-251",
    "EUROPEAN 1950: Portugal, Spain=International 1924,-0.141927,-84,-107,-120,-251",
    "EUROPEAN 1950: Sardinia (Italy)=International 1924,-0.141927,-97,-103,-120,-251",
    "EUROPEAN 1950: Sicily (Italy)=International 1924,-0.141927,-97,-88,-135,-251",
    "EUROPEAN 1950: Tunisia=International 1924,-0.141927,-112,-77,-145,-251",
    "(29)EUROPEAN 1979: MEAN FOR Austria, Finland, Netherlands, Norway, Spain, Sweden, "
    "Switzerland=International 1924,-0.141927,-86,-98,-119,-251",
    "FORT THOMAS 1955: Nevis, St. Kitts, Leeward Islands=Clarke 1880,-0.547507,-7,215,225,-112.145",
    "(30)GAN 1970: Republic of Maldives=International 1924,-0.141927,-133,-321,50,-251",
    "(31)GEODETIC DATUM 1949: New Zealand=International 1924,-0.141927,84,-22,209,-251",
    "(95)GRACIOSA BASE SW 1948: Faial, Graciosa, Pico, Sao Jorge, Terceira Islands "
    "(Azores)=International 1924,-0.141927,-104,167,-38,-251",
    "(34)GUAM 1963: Guam=Clarke 1866,-0.372646,-100,-248,259,-69.4",
    "GUNUNG SEGARA: Kalimantan (Indonesia)=Bessel 1841,0.100375,-403,684,41,739.845",
    "GUX l ASTRO: Guadalcanal Island=International 1924,-0.141927,252,-209,-751,-251",
    "HERAT NORTH: Afghanistan=International 1924,-0.141927,-333,-222,114,-251",
    "HERMANNSKOGEL: Yugoslavia (Prior to 1990);, Slovenia, Croatia, Bosnia and Herzegovina, "
    "Serbia=Bessel 1841,0.100375,682,-203,480,739.845",
    "(37)HJORSEY 1955: Iceland=International 1924,-0.141927,-73,46,-86,-251",
    "(38)HONG KONG 1963: Hong Kong=International 1924,-0.141927,-156,-271,-189,-251",
    "(39)HU-TZU-SHAN: Taiwan=International 1924,-0.141927,-637,-549,-203,-251",
    "(40)INDIAN 1954: Thailand=Everest 1830,0.283614,217,823,299,860.655",
    "INDIAN 1960: Con Son Island (Vietnam)=Everest 1830,0.283614,182,915,344,860.655",
    "INDIAN 1960: Vietnam (near 16°N)=Everest 1830,0.283614,198,881,317,860.655",
    "INDIAN 1975: Thailand=Everest 1830,0.283614,209,818,290,860.655",
    "INDIAN 1975: Thailand=Everest 1830,0.283614,210,814,289,860.655",
    "(41)INDIAN: Bangladesh=Everest 1830,0.283614,282,726,254,860.655",
    "INDIAN: India, Nepal=Everest 1956 (India and Nepal),0.283614,295,736,257,835.757",
    "INDIAN: Pakistan=Everest,0.283614,283,682,231,838.444",
    "INDONESIAN 1974: Indonesia=Indonesian 1974,-0.001149,-24,-15,5,-23",
    "INDONESIAN 1974: Indonesia=Indonesian 1974,-0.001149,-24,-15,5,-23",
    "(42)IRELAND 1965: Ireland=Modified Airy,0.1196,506,-122,611,796.811",
    "ISTS 061 ASTRO 1968: South Georgia Island=International 1924,-0.141927,-794,119,-298,-251",
    "(43)ISTS 073 ASTRO 1969: Diego Garcia=International 1924,-0.141927,208,-435,-229,-251",
    "(43)JOHNSTON ISLAND 1961: Johnston Island=International 1924,-0.141927,189,-79,-202,-251",
    "(45)KANDAWALA: Sri Lanka=Everest 1830,0.283614,-97,787,86,860.655",
    "(46)KERGUELEN ISLAND 1949: Kerguelen Island=International 1924,-0.141927,145,-187,103,-251",
    "(47)KERTAU 1948: West Malaysia, Singapore=Everest 1948 (W. Malaysia and "
    "Singapore),0.283614,-11,851,5,832.937",
    "KOREAN GEODETIC SYSTEM 1995: South Korea=WGS 1984,0,0,0,0,0",
    "KUSAIE ASTRO 1951: Caroline Islands, Federal States of Micronesia=International "
    "1924,-0.141927,647,1777,-1124,-251",
    "(48)L. C. 5 ASTRO 1961: Cayman Brac Island=Clarke 1866,-0.372646,42,124,147,-69.4",
    "LEIGON: Ghana=Clarke 1880,-0.547507,-130,29,364,-112.145",
    "(49)LIBERIA 1964: Liberia=Clarke 1880,-0.547507,-90,40,88,-112.145",
    "(51)LUZON: Mindanao Island=Clarke 1866,-0.372646,-133,-79,-72,-69.4",
    "(50)LUZON: Philippines (Excluding Mindanao Island)=Clarke 1866,-0.372646,-133,-77,-51,-69.4",
    "M'PORALOKO: Gabon=Clarke 1880,-0.547507,-74,-130,42,-112.145",
    "(52)MAHE 1971: Mahe Island=Clarke 1880,-0.547507,41,-220,-134,-112.145",
    "(54)MASSAWA: Eritrea=Bessel 1841,0.100375,639,405,60,739.845",
    "(55)MERCHICH: Morocco=Clarke 1880,-0.547507,31,146,47,-112.145",
    "(56)MIDWAY ASTRO 1961: Midway Islands=International 1924,-0.141927,912,-58,1227,-251",
    "MINNA: Cameroon=Clarke 1880,-0.547507,-81,-84,115,-112.145",
    "(57)MINNA: Nigeria=Clarke 1880,-0.547507,-92,-93,122,-112.145",
    "MONTSERRAT ISLAND ASTRO 1958: Montserrat, Leeward Islands=Clarke "
    "1880,-0.547507,174,359,365,-112.145",
    "(58)NAHRWAN: Masirah Island (Oman)=Clarke 1880,-0.547507,-247,-148,369,-112.145",
    "(60)NAHRWAN: Saudi Arabia=Clarke 1880,-0.547507,-243,-192,477,-112.145",
    "(59)NAHRWAN: United Arab Emirates=Clarke 1880,-0.547507,-249,-156,381,-112.145",
    "(61)NAPARIMA, BWI: Trinidad and Tobago=International 1924,-0.141927,-10,375,165,-251",
    "(63)NORTH AMERICAN 1927: Alaska (Excluding Aleutian Islands)=Clarke "
    "1866,-0.372646,-5,135,172,-69.4",
    "NORTH AMERICAN 1927: Alberta, British Columbia=Clarke 1866,-0.372646,-7,162,188,-69.4",
    "NORTH AMERICAN 1927: Aleutian Islands (East of 180°W)=Clarke 1866,-0.372646,-2,152,149,-69.4",
    "NORTH AMERICAN 1927: Aleutian Islands (West of 180°W)=Clarke 1866,-0.372646,2,204,105,-69.4",
    "(64)NORTH AMERICAN 1927: Bahamas (Excluding San Salvador Island)=Clarke "
    "1866,-0.372646,-4,154,178,-69.4",
    "(67)NORTH AMERICAN 1927: Canal Zone=Clarke 1866,-0.372646,0,125,201,-69.4",
    "(70)NORTH AMERICAN 1927: Cuba=Clarke 1866,-0.372646,-9,152,178,-69.4",
    "(71)NORTH AMERICAN 1927: Greenland (Hayes Peninsula)=Clarke 1866,-0.372646,11,114,195,-69.4",
    "NORTH AMERICAN 1927: Manitoba, Ontario=Clarke 1866,-0.372646,-9,157,184,-69.4",
    "(62)NORTH AMERICAN 1927: MEAN FOR (CONUS)=Clarke 1866,-0.372646,-8,160,176,-69.4",
    "(73)NORTH AMERICAN 1927: MEAN FOR Alabama, Connecticut, Delaware, District of Columbia, "
    "Florida, Georgia, Illinois, Indiana, Kentucky, Louisiana, Maine, Maryland, Massachusetts, "
    "Michigan, Minnesota, Mississippi, Missouri, New Hampshire, New Jersey, New York, North "
    "Carolina, Ohio=Clarke 1866,-0.372646,-9,161,179,-69.4",
    "(68)NORTH AMERICAN 1927: MEAN FOR Antigua Island, Barbados, Barbuda, Caicos Islands, Cuba, "
    "Dominican Republic, Grand Cayman, Jamaica, Turks Islands=Clarke "
    "1866,-0.372646,-3,142,183,-69.4",
    "NORTH AMERICAN 1927: MEAN FOR Arizona, Arkansas, California, Colorado, Idaho, Iowa, Kansas, "
    "Montana, Nebraska, Nevada, New Mexico, North Dakota, Oklahoma, Oregon, South Dakota, Texas, "
    "Utah, Washington, Wyoming=Clarke 1866,-0.372646,-8,159,175,-69.4",
    "(69)NORTH AMERICAN 1927: MEAN FOR Belize, Costa Rica, El Salvador, Guatemala, Honduras, "
    "Nicaragua=Clarke 1866,-0.372646,0,125,194,-69.4",
    "(66)NORTH AMERICAN 1927: MEAN FOR Canada (Including Newfoundland)=Clarke "
    "1866,-0.372646,-10,158,187,-69.4",
    "NORTH AMERICAN 1927: MEAN FOR Newfoundland, New Brunswick, Nova Scotia, Quebec=Clarke "
    "1866,-0.372646,-22,160,190,-69.4",
    "(72)NORTH AMERICAN 1927: Mexico=Clarke 1866,-0.372646,-12,130,190,-69.4",
    "NORTH AMERICAN 1927: Northwest Territories, Saskatchewan=Clarke "
    "1866,-0.372646,4,159,188,-69.4",
    "(65)NORTH AMERICAN 1927: San Salvador Island=Clarke 1866,-0.372646,1,140,165,-69.4",
    "NORTH AMERICAN 1927: Yukon=Clarke 1866,-0.372646,-7,139,181,-69.4",
    "NORTH AMERICAN 1983: Alaska (Excluding Aleutian Islands)=GRS 80,0,0,0,0,0",
    "NORTH AMERICAN 1983: Aleutian Islands=GRS 80,0,-2,0,4,0",
    "NORTH AMERICAN 1983: Canada=GRS 80,0,0,0,0,0",
    "(74)NORTH AMERICAN 1983: CONUS=GRS 80,0,0,0,0,0",
    "NORTH AMERICAN 1983: Hawaii=GRS 80,0,1,1,-1,0",
    "NORTH AMERICAN 1983: Mexico, Central America=GRS 80,0,0,0,0,0",
    "NORTH SAHARA 1959: Algeria=Clarke 1880,-0.547507,-186,-93,310,-112.145",
    "NTF: France=Clarke 1880 IGN,-0.547507,-168,-60,320,-112.2",
    "(75)OBSERVAT. METEOROLOGICO 1939: Corvo and Flores Islands (Azores)=International "
    "1924,-0.141927,-425,-169,81,-251",
    "(76)OLD EGYPTIAN 1907: Egypt=Helmert 1906,0.004808,-130,110,-13,-63",
    "OLD HAWAIIAN: Hawaii=Clarke 1866,-0.372646,89,-279,-183,-69.4",
    "OLD HAWAIIAN: Kauai=Clarke 1866,-0.372646,45,-290,-172,-69.4",
    "OLD HAWAIIAN: Maui=Clarke 1866,-0.372646,65,-290,-190,-69.4",
    "(77)OLD HAWAIIAN: MEAN FOR Hawaiian Islands=Clarke 1866,-0.372646,61,-285,-181,-69.4",
    "OLD HAWAIIAN: Oahu=Clarke 1866,-0.372646,58,-283,-182,-69.4",
    "(78)OMAN: Oman=Clarke 1880,-0.547507,-346,-1,224,-112.145",
    "ORD SURV OF GREAT BRITAIN 36: England=Airy 1830,0.1196,371,-112,434,573.604",
    "ORD SURV OF GREAT BRITAIN 36: England, Isle of Man, Wales=Airy "
    "1830,0.1196,371,-111,434,573.604",
    "(79)ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, Scotland, Shetland Islands, "
    "Wales=Airy 1830,0.1196,375,-111,431,573.604",
    "ORD SURV OF GREAT BRITAIN 36: Scotland, Shetland Islands=Airy "
    "1830,0.1196,384,-111,425,573.604",
    "ORD SURV OF GREAT BRITAIN 36: Wales=Airy 1830,0.1196,370,-108,434,573.604",
    "(80)PICO DE LAS NIEVES: Canary Islands=International 1924,-0.141927,-307,-92,127,-251",
    "(81)PITCAIRN ASTRO 1967: Pitcairn Island=International 1924,-0.141927,185,165,42,-251",
    "POINT 58: Burkina Faso, Niger=Clarke 1880,-0.547507,-106,-129,165,-112.145",
    "POINTE NOIRE 1948: Congo=Clarke 1880,-0.547507,-148,51,-291,-112.145",
    "(94)PORTO SANTO 1936: Porto Santo, Madeira Islands=International "
    "1924,-0.141927,-499,-249,314,-251",
    "PROVISIONAL S. AMERICAN 1956: Bolivia=International 1924,-0.141927,-270,188,-388,-251",
    "PROVISIONAL S. AMERICAN 1956: Colombia=International 1924,-0.141927,-282,169,-371,-251",
    "PROVISIONAL S. AMERICAN 1956: Ecuador=International 1924,-0.141927,-278,171,-367,-251",
    "PROVISIONAL S. AMERICAN 1956: Guyana=International 1924,-0.141927,-298,159,-369,-251",
    "(82)PROVISIONAL S. AMERICAN 1956: MEAN FOR Bolivia, Chile, Colombia, Ecuador, Guyana, Peru, "
    "Venezuela=International 1924,-0.141927,-288,175,-376,-251",
    "PROVISIONAL S. AMERICAN 1956: Northern Chile (near 19°S)=International "
    "1924,-0.141927,-270,183,-390,-251",
    "PROVISIONAL S. AMERICAN 1956: Peru=International 1924,-0.141927,-279,175,-379,-251",
    "PROVISIONAL S. AMERICAN 1956: Southern Chile (near 43°S)=International "
    "1924,-0.141927,-305,243,-442,-251",
    "PROVISIONAL S. AMERICAN 1956: Venezuela=International 1924,-0.141927,-295,173,-371,-251",
    "(36)PROVISIONAL S. CHILEAN 1963: Southern Chile (near 53°S)=International "
    "1924,-0.141927,16,196,93,-251",
    "(83)PUERTO RICO: Puerto Rico, Virgin Islands=Clarke 1866,-0.372646,11,72,-101,-69.4",
    "PULKOVO 1942: Russia=Krassovsky 1940,0.004808,28,-130,-95,-108",
    "(84)QATAR NATIONAL: Qatar=International 1924,-0.141927,-128,-283,22,-251",
    "(85)QORNOQ: South Greenland=International 1924,-0.141927,164,138,-189,-251",
    "(86)REUNION: Mascarene Islands=International 1924,-0.141927,94,-948,-1262,-251",
    "RGF93: France=GRS 80,0,0,0,0,0",
    "(87)ROME 1940: Sardinia=International 1924,-0.141927,-225,-65,9,-251",
    "S-42 (PULKOVO 1942);: Albania=Krassovsky 1940,0.004808,24,-130,-92,-108",
    "S-42 (PULKOVO 1942);: Czechoslovakia (Prior to 1 January 1993)=Krassovsky "
    "1940,0.004808,26,-121,-78,-108",
    "S-42 (PULKOVO 1942);: Hungary=Krassovsky 1940,0.004808,28,-121,-77,-108",
    "S-42 (PULKOVO 1942);: Kazakhstan=Krassovsky 1940,0.004808,15,-130,-84,-108",
    "S-42 (PULKOVO 1942);: Latvia=Krassovsky 1940,0.004808,24,-124,-82,-108",
    "S-42 (PULKOVO 1942);: Poland=Krassovsky 1940,0.004808,23,-124,-82,-108",
    "S-42 (PULKOVO 1942);: Romania=Krassovsky 1940,0.004808,28,-121,-77,-108",
    "S-JTSK: Czechoslovakia (Prior to 1 January 1993)=Bessel 1841,0.100375,589,76,480,739.845",
    "(88)SANTO (DOS); 1965: Espirito Santo Island=International 1924,-0.141927,170,42,84,-251",
    "(89)SAO BRAZ: Sao Miguel, Santa Maria Islands (Azores)=International "
    "1924,-0.141927,-203,141,53,-251",
    "(90)SAPPER HILL 1943: East Falkland Island=International 1924,-0.141927,-355,21,72,-251",
    "(91)SCHWARZECK: Namibia=Bessel 1841 (Namibia),0.100375,616,97,-251,653.135",
    "(53)SELVAGEM GRANDE 1938: Salvage Islands=International 1924,-0.141927,-289,-124,60,-251",
    "SIERRA LEONE 1960: Sierra Leone=Clarke 1880,-0.547507,-88,4,101,-112.145",
    "SIRGAS: South America=GRS 80,0,0,0,0,0",
    "SOUTH AMERICAN 1969: Argentina=South American 1969,-0.000812,-62,-1,-37,-23",
    "SOUTH AMERICAN 1969: Baltra, Galapagos Islands=South American 1969,-0.000812,-47,26,-42,-23",
    "SOUTH AMERICAN 1969: Bolivia=South American 1969,-0.000812,-61,2,-48,-23",
    "SOUTH AMERICAN 1969: Brazil=South American 1969,-0.000812,-60,-2,-41,-23",
    "SOUTH AMERICAN 1969: Chile=South American 1969,-0.000812,-75,-1,-44,-23",
    "SOUTH AMERICAN 1969: Colombia=South American 1969,-0.000812,-44,6,-36,-23",
    "SOUTH AMERICAN 1969: Ecuador (Excluding Galapagos Islands)=South American "
    "1969,-0.000812,-48,3,-44,-23",
    "SOUTH AMERICAN 1969: Guyana=South American 1969,-0.000812,-53,3,-47,-23",
    "(92)SOUTH AMERICAN 1969: MEAN FOR Argentina, Bolivia, Brazil, Chile, Colombia, Ecuador, "
    "Guyana, Paraguay, Peru, Trinidad and Tobago, Venezuela=South American "
    "1969,-0.000812,-57,1,-41,-23",
    "SOUTH AMERICAN 1969: Paraguay=South American 1969,-0.000812,-61,2,-33,-23",
    "SOUTH AMERICAN 1969: Peru=South American 1969,-0.000812,-58,0,-44,-23",
    "SOUTH AMERICAN 1969: Trinidad and Tobago=South American 1969,-0.000812,-45,12,-33,-23",
    "SOUTH AMERICAN 1969: Venezuela=South American 1969,-0.000812,-45,8,-33,-23",
    "(93)SOUTH ASIA: Singapore=Modified Fischer 1960,0.004808,7,-10,-26,-18",
    "TANANARIVE OBSERVATORY 1925: Madagascar=International 1924,-0.141927,-189,-242,-91,-251",
    "(96)TIMBALAI 1948: Brunei, East Malaysia (Sarawak and "
    "Sabah)=Everest,0.283614,-679,669,-48,838.444",
    "TOKYO: Japan=Bessel 1841,0.100375,-148,507,685,739.845",
    "(97)TOKYO: MEAN FOR Japan, Okinawa, South Korea=Bessel 1841,0.100375,-148,507,685,739.845",
    "TOKYO: Okinawa=Bessel 1841,0.100375,-158,507,676,739.845",
    "TOKYO: South Korea=Bessel 1841,0.100375,-146,507,687,739.845",
    "TOKYO: South Korea=Bessel 1841,0.100375,-147,506,687,739.845",
    "(98)TRISTAN ASTRO 1968: Tristan da Cunha=International 1924,-0.141927,-632,438,-609,-251",
    "(99)VITI LEVU 1916: Viti Levu Island (Fiji Islands)=Clarke 1880,-0.547507,51,391,-36,-112.145",
    "VOIROL 1874: Tunisia, Algeria=Clarke 1880,-0.547507,-73,-247,227,-112.145",
    "VOIROL 1960: Algeria=Clarke 1880,-0.547507,-123,-206,219,-112.145",
    "WAKE ISLAND ASTRO 1952: Wake Atoll=International 1924,-0.141927,276,-57,149,-251",
    "(100)WAKE-ENIWETOK 1960: Marshall Islands=Hough 1960,-0.141927,102,52,-38,-133",
    "(105)YACARE: Uruguay=International 1924,-0.141927,-155,171,37,-251",
    "(106)ZANDERIJ: Suriname=International 1924,-0.141927,-265,120,-358,-251",
};

} // namespace

// The span takes its length from the array, so adding a row needs no count kept in step. The
// literals have static storage, so the span and its pointers stay valid for the whole run. The
// rows come in written order and build adds them unsorted, followed by the custom ellipsoids. A
// changed axis or flattening here reaches each datum that names the ellipsoid, but not the df and
// da written in the datum rows; those are separate numbers and have to be changed along with it.
std::span<const char* const> ellipsoidRows() {
    return kEllipsoids;
}

// Hands out the rows raw, with the bracketed number still in front; build removes it before
// sorting, so the numbers do not affect the order. The position of a row in the array matters only
// between rows with equal keys, such as the two for "TOKYO: South Korea", which keep this order
// after the sort. The global datums are not among these rows: build puts them at the front of the
// list itself, and that includes "WGS84: Global", the row that conversions pass through.
std::span<const char* const> datumRows() {
    return kDatums;
}

} // namespace qv
