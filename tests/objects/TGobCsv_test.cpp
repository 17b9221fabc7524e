// Importing CSV rows as points and texts, and exporting a drawing as CSV rows.
#include "CsvTestSupport.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "objects/r_csv.h"
#include "storage/Tcolumns.h"

#include <cmath>

namespace qv::test::TGobCsv_test {
namespace {

class TGobCsvTest : public CsvFixture {
protected:
    // Imports `text` with the given layout; x and y of each object, "|" between objects.
    std::string coordinates(const std::string& text, uint32_t layout) {
        // The collection is declared before the importer that holds its address, so it outlives
        // it.
        TgobArray g;
        TGobCsv csv(&g);
        // Naming the file also reads its first line and picks the x and y columns from it, so the
        // texts passed in need a header such as "x,y".
        csv.setname(file("in.csv", text));
        csv.numFormat = layout;
        // Kept apart from an empty result, which means that the import ran but no row gave an
        // object.
        if (!csv.doImport())
            return "no import";
        std::string s;
        for (int32_t i = 0; i < g.getcount(); ++i)
            s += (i ? "|" : "") + Tos::DoubleToStrUK(6, g.getItem(i)->xy[0][0].x) + " " +
                 Tos::DoubleToStrUK(6, g.getItem(i)->xy[0][0].y);
        return s;
    }
};

TEST_F(TGobCsvTest, NumbersAsPeopleTypeThem) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A comma counts as the decimal sign, so "1,234" is a little over one. When a point comes
    // before it, the point separates thousands: "1.234,5" is 1234.5. A leading letter as in "N51"
    // is passed over, but text without a digit is refused.
    const Case cases[] = {
        {"1,234", true, 1.234}, {"1.234,5", true, 1234.5}, {"12", true, 12},  {".5", true, 0.5},
        {",25", true, 0.25},    {"-0.5", true, -0.5},      {"N51", true, 51}, {"5.", true, 5},
        {"", false, 0},         {"abc", false, 0},         {"-", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(TGobCsv::strToDouble(c.text, v), c.ok);
        // On refusal the content of v is left unchecked, so callers should not count on it.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST_F(TGobCsvTest, CoordinateLayoutsAndHemispheres) {
    struct Case {
        const char* name;
        uint32_t layout;
        std::string text;
        std::string read;
    };
    // Layout 1 packs degrees and minutes together: 5130.5 is 51 degrees and 30.5 minutes, 51 +
    // 30.5 / 60 = 51.508333. Layout 2 adds two digits of seconds: 513015.5 is 51 + 30 / 60 + 15.5
    // / 3600 = 51.504306. Layouts 3 to 5 split at a sign instead. A leading minus applies to the
    // whole value, even where dashes are the separator: -1-30-0 is -1.5.
    const Case cases[] = {
        {"plain", 0, "x,y\n1.5,-2\n", "1.500000 -2.000000"},
        {"degrees and minutes", 1, "x,y\n5130.5,5130\n", "51.508333 51.500000"},
        {"degrees, minutes, seconds", 2, "x,y\n513015.5,513015\n", "51.504306 51.504167"},
        {"colons", 3, "x,y\n51:30:15.5,-51:30:00\n", "51.504306 -51.500000"},
        {"dashes", 4, "x,y\n51-30-15.5,-1-30-0\n", "51.504306 -1.500000"},
        {"blanks", 5, "x,y\n\"51 30 15.5\",0 0 36\n", "51.504306 0.010000"},
        {"a piece that is no number", 3, "x,y\n51:x:1,1:1:1\n", ""},
        {"too few digits", 1, "x,y\n5,5130\n", ""},
        {"an unknown layout", 9, "x,y\n1,2\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coordinates(c.text, c.layout), c.read);
    }

    TgobArray g;
    TGobCsv csv(&g);
    csv.setname(file("h.csv", "x,y,ew,ns\n1.5,2,West,S\n1.5,2,Ouest,n\n1.5,2,east,south\n"));
    // The hemisphere columns are named by hand, after setname has made its own choice of roles.
    csv.EWfield = "ew";
    csv.NSfield = "ns";
    // The three rows separate the cases: West and Ouest make x negative, S and south make y
    // negative, while east and n leave the sign as it is, in either letter case.
    ASSERT_TRUE(csv.doImport());
    ASSERT_EQ(g.getcount(), 3);
    EXPECT_EQ(g.getItem(0)->xy[0][0].x, -1.5);
    EXPECT_EQ(g.getItem(0)->xy[0][0].y, -2);
    EXPECT_EQ(g.getItem(1)->xy[0][0].x, -1.5);
    EXPECT_EQ(g.getItem(1)->xy[0][0].y, 2);
    EXPECT_EQ(g.getItem(2)->xy[0][0].x, 1.5);
    EXPECT_EQ(g.getItem(2)->xy[0][0].y, -2);
}

TEST_F(TGobCsvTest, HeaderGuesses) {
    struct Case {
        const char* name;
        std::string header;
        std::string roles; // x, y, caption, style, first line is header
    };
    // An exact name beats a mere ending, so "x" is taken although "ax" comes first, and "style
    // number" is preferred to "style". A role nobody fills stays empty, as with longitude and
    // latitude written out. One number in the first line is enough to treat that line as data.
    const Case cases[] = {
        {"grid names", "Easting,Northing,Name\n", "easting|northing|name||1"},
        {"lon and lat", "lon,lat\n", "|lat|||1"},
        {"longitude and latitude", "longitude,latitude\n", "||||1"},
        {"endings", "posx,posy,id,Style\n", "posx|posy|id|style|1"},
        {"exact names win", "ax,x,by,y,name,caption,style,style number\n",
         "x|y|caption|style number|1"},
        {"a number makes data", "a,5,c\n", "||||0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        TGobCsv csv(&g);
        csv.setname(file("g.csv", c.header));
        // Joins the guesses into one text, so a failure shows all five at once.
        EXPECT_EQ(csv.xfield + "|" + csv.yField + "|" + csv.captionField + "|" + csv.styleNumField +
                      "|" + (csv.ffirst ? "1" : "0"),
                  c.roles);
        // Without a header the columns are named by letter from their position, first A and third
        // C.
        if (!csv.ffirst) {
            EXPECT_EQ(csv.fields[0], "A");
            EXPECT_EQ(csv.fields[2], "C");
        }
    }
}

TEST_F(TGobCsvTest, RowsBecomeObjectsWithTheirValues) {
    TgobArray g;
    TGobCsv csv(&g);
    // An empty header name, a short row, a row without coordinates and a row of a text.
    csv.setname(file("r.csv", "x,y,,name,colour,txt_rot\n"
                              "1,2,gap,First,red,\n"
                              "3,4,gap2\n"
                              "bad,5,z,Skipped,blue,\n"
                              "6,7,g3,Turned,\"green, light\",45\n"));
    // The third header name is empty, so the column goes by the letter of its position.
    EXPECT_EQ(csv.fields[2], "C");
    ASSERT_TRUE(csv.doImport());
    ASSERT_EQ(g.getcount(), 3);
    Tcolumns& cols = g.getColumns();
    // Columns that have a role (x, y, name and txt_rot) do not turn into data columns; the two
    // left over do, in file order.
    ASSERT_EQ(cols.getcount(), 2);
    EXPECT_EQ(cols.getName(0), "C");
    EXPECT_EQ(cols.getName(1), "colour");
    const Tgob& a = *g.getItem(0);
    EXPECT_EQ(a.fobtype, obPoint);
    EXPECT_EQ(a.uid, 1u);
    EXPECT_EQ(a.fcaption, "First");
    EXPECT_EQ(a.rawValue(0), "gap");
    EXPECT_EQ(a.rawValue(1), "red");
    const Tgob& b = *g.getItem(1);
    // The row ends after three fields, and the missing ones read as empty instead of failing the
    // line.
    EXPECT_EQ(b.fcaption, "");
    EXPECT_EQ(b.rawValue(0), "gap2");
    EXPECT_EQ(b.rawValue(1), "");
    const Tgob& c = *g.getItem(2);
    EXPECT_EQ(c.uid, 4u);
    // A filled rotation makes the row a text. The first row leaves that field empty and stays a
    // point.
    EXPECT_EQ(c.fobtype, obText);
    EXPECT_EQ(c.textrotation, 45);
    EXPECT_EQ(c.rawValue(1), "green, light");

    // A role naming no column fails each line rather than reading a wrong one.
    csv.xfield = "nowhere";
    EXPECT_TRUE(csv.doImport());
    // The collection held three objects before this call, so a count of 0 also shows that an
    // import starts by emptying it.
    EXPECT_EQ(g.getcount(), 0);
    // No data lines, or no roles: no import.
    csv.setname(file("h.csv", "x,y\n"));
    EXPECT_FALSE(csv.doImport());
    csv.setname(file("n.csv", "a,b\n1,2\n"));
    EXPECT_FALSE(csv.doImport());
}

// Sets the abort flag once the import passes half way, as Escape would.
struct TescapeAtHalf {
    // The sender arrives as a general object. The cast gives null for one that reports no
    // percentage, and the call is then ignored.
    void onPercent(plat::TObject* sender) {
        if (auto* o = dynamic_cast<TqvObject*>(sender); o && o->percent() >= 50)
            os->setabort(true);
    }
};

TEST_F(TGobCsvTest, EscapeKeepsTheObjectsAddedAndSaysTheImportStopped) {
    std::string text = "x,y\n";
    for (int i = 0; i < 10; ++i)
        text += std::to_string(i) + ",1\n";
    TgobArray g;
    TGobCsv csv(&g);
    csv.setname(file("e.csv", text));
    TescapeAtHalf escape;
    // The handler is tied to a local object, so it is taken off again right after the import,
    // before that object goes.
    os->onPercent = plat::TNotifyEvent(&escape, &TescapeAtHalf::onPercent);
    // False here does not mean that nothing was read: the objects added before the stop stay in
    // the collection.
    EXPECT_FALSE(csv.doImport());
    os->onPercent = {};
    // Just the range is checked, since the exact number depends on how often progress is reported.
    EXPECT_GT(g.getcount(), 0);
    EXPECT_LT(g.getcount(), 10);
}

TEST_F(TGobCsvTest, ExportedPointsAndTextsImportAsTheyWere) {
    TgobArray g;
    g.getColumns().Add(1, "price");
    // Four decimals on purpose: the file keeps three, so 512345.6789 should come back as
    // 512345.679 and 178901.2344 as 178901.234.
    Tgob* p = g.add(obPoint, Txyvalues{{512345.6789, 178901.2344}});
    // The accented letter, the comma and the quotes test character conversion and quoting in a
    // single field.
    p->fcaption = "Caf\xC3\xA9, \"Inn\"";
    p->styleNumber = 20003;
    p->setRawValue(0, "3,50");
    // The second point of a text has columns of its own, txt_x2 and txt_y2. A point leaves them
    // empty and must come back with one vertex.
    Tgob* t = g.add(obText, Txyvalues{{100.5, 200.25}, {300, 400}});
    t->fcaption = "Two\nlines";
    t->styleNumber = 30001;
    t->setHjustify(2);
    t->setVjustify(8);
    t->textrotation = 12.5;
    t->textheight = 3.25;
    // The literal is split because a hex escape takes in as many hex digits as follow, and the 1
    // would become part of it.
    t->setRawValue(0, "\xC2\xA3"
                      "1");
    // Zero is a justification in its own right and has to survive the trip, not be taken for a
    // missing value.
    Tgob* q = g.add(obText, Txyvalues{{1, 1}});
    q->setHjustify(0);
    q->setVjustify(0);

    Tcsv out;
    const std::string name = path("drawing.csv");
    ASSERT_TRUE(out.write(g, name));
    const std::string text = readCsvBytes(name);
    // The txt_ columns are there because the drawing holds texts; a drawing of points alone,
    // further down, is written without them.
    EXPECT_TRUE(text.starts_with("\"caption\",\"id\",\"x\",\"y\",\"txt_x2\",\"txt_y2\",\"style "
                                 "num\",\"txt_hjust\",\"txt_vjust\",\"txt_rot\",\"txt_ht\","
                                 "\"price\"\r\n"));

    TgobArray back;
    TGobCsv in(&back);
    in.setname(name);
    ASSERT_TRUE(in.doImport());
    ASSERT_EQ(back.getcount(), 3);
    const Tgob& p2 = *back.getItem(0);
    EXPECT_EQ(p2.fobtype, obPoint);
    EXPECT_EQ(p2.xy[0].size(), 1u);
    EXPECT_DOUBLE_EQ(p2.xy[0][0].x, 512345.679);
    EXPECT_DOUBLE_EQ(p2.xy[0][0].y, 178901.234);
    EXPECT_EQ(p2.fcaption, "Caf\xC3\xA9, \"Inn\"");
    EXPECT_EQ(p2.styleNumber, 20003);
    // The column is looked up by name, as its place after the import need not be the one it had
    // before.
    const int32_t price = back.getColumns().indexOf("price");
    ASSERT_GE(price, 0);
    EXPECT_EQ(p2.rawValue(price), "3,50");
    const Tgob& t2 = *back.getItem(1);
    EXPECT_EQ(t2.fobtype, obText);
    ASSERT_EQ(t2.xy[0].size(), 2u);
    EXPECT_EQ(t2.xy[0][1].x, 300);
    EXPECT_EQ(t2.fcaption, "Two\nlines");
    EXPECT_EQ(t2.styleNumber, 30001);
    EXPECT_EQ(t2.fHjustify, 2);
    EXPECT_EQ(t2.fVjustify, 8);
    EXPECT_EQ(t2.textrotation, 12.5);
    EXPECT_EQ(t2.textheight, 3.25);
    EXPECT_EQ(t2.rawValue(price), "\xC2\xA3"
                                  "1");
    const Tgob& q2 = *back.getItem(2);
    EXPECT_EQ(q2.fHjustify, 0);
    EXPECT_EQ(q2.fVjustify, 0);

    // Without texts: caption, id, the seed point and the style number lead.
    TgobArray points;
    points.add(obPoint, Txyvalues{{1, 2}})->styleNumber = 7;
    ASSERT_TRUE(out.write(points, name));
    EXPECT_EQ(readCsvBytes(name),
              "\"caption\",\"id\",\"x\",\"y\",\"style num\"\r\n\"\",\"\",1.000,2.000,7\r\n");
    // A line and a polygon do not add columns: each is written as one row with a single seed
    // point, which gives four records of five fields, header included.
    points.add(obLine, Txyvalues{{0, 0}, {10, 0}});
    points.add(obPolygon, Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
    ASSERT_TRUE(out.write(points, name));
    const std::string all = readCsvBytes(name);
    std::size_t pos = 0;
    std::vector<std::string> f;
    std::vector<std::size_t> widths;
    // nextRecord moves pos past the record it read and refills f, so after the loop f still holds
    // the last row, the polygon's, with its x and y in fields 2 and 3.
    while (pos < all.size())
        widths.push_back(r_csv::nextRecord(all, pos, f));
    EXPECT_EQ(widths, (std::vector<std::size_t>{5, 5, 5, 5}));
    // The polygon's seed lies inside it.
    const double sx = Tos::StrToDoubleUK(f[2]);
    const double sy = Tos::StrToDoubleUK(f[3]);
    EXPECT_GT(sx, 0);
    EXPECT_LT(sx, 10);
    EXPECT_GT(sy, 0);
    EXPECT_LT(sy, 10);
}

// Stand-ins for the coordinate converter (grid units are tenths of degrees) and the address
// service (three words are the rounded coordinates).
class TfakeConverter : public TlatLongConverter {
public:
    void setProj(int32_t) override {}
    void setEpsg(int32_t) override {}
    bool getLL(double& lon, double& lat, double x, double y) override {
        lon = x / 10;
        lat = y / 10;
        return true;
    }
    bool getXY(double lon, double lat, double& x, double& y) override {
        x = lon * 10;
        y = lat * 10;
        return true;
    }
};

class TfakeWords : public Twhat3words {
public:
    std::string getThreeWords(double lon, double lat) override {
        // For the point 30, 40 the converter gives 3 and 4, and the address becomes "w.3.4".
        return "w." + std::to_string(std::lround(lon)) + "." + std::to_string(std::lround(lat));
    }
    bool getCoords(const std::string& words, double& lon, double& lat) override {
        // Anything without the prefix is refused, which lets a test include an address the service
        // does not know.
        if (!words.starts_with("w."))
            return false;
        std::string rest = words.substr(2);
        // Takes the part before the dot and leaves the remainder in rest, so the order of these
        // two lines matters: "5.6" gives lon 5 and then lat 6.
        lon = Tos::StrToInt(Tos::getnextdot(rest));
        lat = Tos::StrToInt(rest);
        return true;
    }
};

TEST_F(TGobCsvTest, ThreeWordAddressesOnlyWithAServiceAndAProjection) {
    TgobArray g;
    g.add(obPoint, Txyvalues{{30, 40}});
    Tcsv out;
    out.projType = 0;
    const std::string name = path("w.csv");
    // The same drawing is exported three times: with no service, with the converter alone, and
    // with both. The address column may appear only in the last, as it needs longitude and
    // latitude first and then the words for them.
    ASSERT_TRUE(out.write(g, name));
    EXPECT_EQ(readCsvBytes(name).find("what3words"), std::string::npos);

    TlatLongConverter::install([] { return std::make_unique<TfakeConverter>(); });
    ASSERT_TRUE(out.write(g, name));
    EXPECT_EQ(readCsvBytes(name).find("what3words"), std::string::npos);
    Twhat3words::install([] { return std::make_unique<TfakeWords>(); });
    ASSERT_TRUE(out.write(g, name));
    EXPECT_EQ(readCsvBytes(name), "\"caption\",\"id\",\"x\",\"y\",\"style num\",\"what3words\"\r\n"
                                  "\"\",\"\",30.000,40.000,0,\"w.3.4\"\r\n");
    TgobArray back;
    TGobCsv in(&back);
    // No x or y column here: the position comes from the words alone. "w.5.6" gives 5 and 6
    // degrees, which the converter turns into 50 and 60; "nowhere" is refused and its row adds no
    // object.
    in.setname(file("a.csv", "where,name\nw.5.6,A\nnowhere,B\n"));
    in.w3wField = "where";
    in.projType = 1;
    ASSERT_TRUE(in.doImport());
    // The installed services are shared by the whole process, so they are cleared before the next
    // ASSERT, which would leave the test on failure.
    TlatLongConverter::install({});
    Twhat3words::install({});
    ASSERT_EQ(back.getcount(), 1);
    EXPECT_EQ(back.getItem(0)->xy[0][0].x, 50);
    EXPECT_EQ(back.getItem(0)->xy[0][0].y, 60);
}

} // namespace
} // namespace qv::test::TGobCsv_test
