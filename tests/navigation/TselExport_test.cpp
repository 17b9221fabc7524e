#include "SelectFixture.h"

#include "data/TdataLinkLite.h"
#include "navigation/TselExport.h"
#include "objects/CsvTestSupport.h"
#include "objects/ObjectsFixture.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace qv::test::TselExport_test {

namespace {

using r_select::TexportResult;

// A query layer of five objects, one of each kind the export names and a multipolygon, with a
// text, an integer and a real column; the selection holds four of them in an order of its own.
// The user writes decimals with ",", which no file may show.
class SelExport : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        os->decimalseparator = ",";
        os->UKformatDecimals = false;
        layer.addColumn("name", "", 1);
        layer.addColumn("count", "", 0, 3);
        layer.addColumn("height \"m\"", "", 2, 6);
        Tgob* p = layer.addPoint(1, 2);
        p->fcaption = "first\r\nsecond";
        p->fid = "P\"1\", east";
        p->styleNumber = 3;
        values(*p, "say \"hi\", ok", "5", "1.5");
        Tgob* l = layer.add(obLine, Txyvalues{{0, 0}, {3, 4}});
        l->fcaption = "road";
        l->fid = "L1";
        l->styleNumber = 7;
        values(*l, "two\nlines", "10", "2.25");
        Tgob* a = layer.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
        a->fcaption = "field";
        a->fid = "A1";
        a->styleNumber = 10012;
        values(*a, "", "-1", "1234.5");
        Tgob* t = layer.add(obText, Txyvalues{{1, 1}});
        t->fcaption = "label";
        values(*t, "t", "0", "0");
        Tgob* m = layer.add();
        m->setType(obMultipolygon);
        m->polyxy = {{square(0, 0, 10)}, {square(50, 50, 10)}};
        m->fcaption = "parts";
        m->fid = "M1";
        m->styleNumber = 4;
        values(*m, "multi", "2", "0.5");
        // Selection order: polygon, point, multipolygon, line.
        for (int32_t i : {2, 0, 4, 1})
            selection.addKeeping(layer.item(i));
        selection.inheritColumns(layer);
    }
    static void values(Tgob& gob, const std::string& name, const std::string& count,
                       const std::string& height) {
        gob.setRawValue(0, name);
        gob.setRawValue(1, count);
        gob.setRawValue(2, height);
    }
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }
    // A linked table paired with the layer's objects by their order in the layer.
    void link(TdataLinkLite& l) const {
        const std::string file = home->writeFile(
            "linked.csv", "zone,code\r\nnorth,70\r\nsouth,80\r\n\"a, b\",90\r\nwest,91\r\n");
        l.setfname(file);
        ASSERT_TRUE(l.hasTable());
    }
    TexportResult save(const std::string& name, TdataLinkLite* l = nullptr) {
        return r_select::SaveAttributes(selection, path(name), true, l, error);
    }

    TgobArray layer;
    TgobArray selection;
    std::string error;
};

TEST_F(SelExport, CsvReadsBackInPython) {
    TdataLinkLite l;
    link(l);
    ASSERT_EQ(save("sel.csv", &l), TexportResult::written) << error;
    EXPECT_EQ(pythonCsvRows(path("sel.csv")),
              "[[\"object type\", \"caption\", \"id\", \"area\", \"length\", \"style number\", "
              "\"name\", \"count\", \"height \\\"m\\\"\", \"zone\", \"code\"], "
              "[\"polygon\", \"field\", \"A1\", \"10000.00\", \"400.00\", \"10012\", \"\", "
              "\"-1\", \"1234.5\", \"a, b\", \"90\"], "
              "[\"point\", \"first|second\", \"P\\\"1\\\", east\", \"0\", \"0\", \"3\", "
              "\"say \\\"hi\\\", ok\", \"5\", \"1.5\", \"north\", \"70\"], "
              "[\"unknown\", \"\", \"\", \"0\", \"0\", \"4\", \"multi\", \"2\", \"0.5\", \"\", "
              "\"\"], "
              "[\"line\", \"road\", \"L1\", \"0\", \"5.00\", \"7\", \"two\\nlines\", \"10\", "
              "\"2.25\", \"south\", \"80\"]]\n");
    // Texts are quoted, numbers bare, lines end CR LF, and there is no byte-order mark.
    const std::string bytes = readCsvBytes(path("sel.csv"));
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              "object type,caption,id,area,length,style number,\"name\",\"count\","
              "\"height \"\"m\"\"\",\"zone\",\"code\"");
    EXPECT_NE(bytes.find("\r\npolygon,\"field\",\"A1\",10000.00,400.00,10012,\"\",-1,1234.5,"
                         "\"a, b\",90\r\n"),
              std::string::npos)
        << bytes;

    // Without attribute columns or a link the header is the six object fields alone.
    TgobArray bare;
    bare.addKeeping(layer.item(3));
    ASSERT_EQ(r_select::SaveAttributes(bare, path("bare.csv"), true, nullptr, error),
              TexportResult::written);
    EXPECT_EQ(readCsvBytes(path("bare.csv")),
              "object type,caption,id,area,length,style number\r\ntext,\"label\",\"\",0,0,0\r\n");
}

TEST_F(SelExport, CsvIsEightBitText) {
    layer.item(2)->fcaption = "Caf\xc3\xa9";
    ASSERT_EQ(save("cp.csv"), TexportResult::written) << error;
    EXPECT_NE(readCsvBytes(path("cp.csv")).find("\"Caf\xe9\""), std::string::npos);
    // A character beyond Windows-1252 keeps the whole file in UTF-8.
    layer.item(2)->fcaption = "\xe2\x82\xac \xce\xa9";
    ASSERT_EQ(save("utf.csv"), TexportResult::written) << error;
    EXPECT_NE(readCsvBytes(path("utf.csv")).find("\"\xe2\x82\xac \xce\xa9\""), std::string::npos);
}

TEST_F(SelExport, DbaseReadsBackInTwoReaders) {
    TdataLinkLite l;
    link(l);
    ASSERT_EQ(save("sel.dbf", &l), TexportResult::written) << error;
    EXPECT_EQ(dbfreadRows(path("sel.dbf")),
              "OBTYPE C 12 0;CAPTION C 40 0;ID C 12 0;AREA N 16 2;LINELENGTH N 16 2;"
              "STYLENUM N 8 0;NAME C 40 0;COUNT N 10 0;HEIGHT__M_ N 16 2;ZONE C 15 0;"
              "CODE N 10 0\n"
              "'polygon'|'field'|'A1'|10000.0|400.0|10012|''|-1|1234.5|'a, b'|90\n"
              "'point'|'first\\r\\nsecond'|'P\"1\", east'|0.0|0.0|3|'say \"hi\", ok'|5|1.5|"
              "'north'|70\n"
              "''|'parts'|'M1'|200.0|80.0|4|'multi'|2|0.5|''|None\n"
              "'line'|'road'|'L1'|0.0|5.0|7|'two\\nlines'|10|2.25|'south'|80\n");
    const std::string ogr = peerOutput("ogrinfo -ro -al -q '" + path("sel.dbf") + "'");
    for (const char* line :
         {"OBTYPE (String) = polygon", "AREA (Real) = 10000.00", "LINELENGTH (Real) = 400.00",
          "STYLENUM (Integer) = 10012", "COUNT (Integer64) = -1", "ZONE (String) = a, b",
          "AREA (Real) = 200.00", "LINELENGTH (Real) = 5.00"})
        EXPECT_NE(ogr.find(line), std::string::npos) << line << "\n" << ogr;

    // A caption longer than the field is cut to its 40 characters.
    layer.item(2)->fcaption = std::string(50, 'x');
    ASSERT_EQ(save("long.dbf"), TexportResult::written) << error;
    EXPECT_NE(dbfreadRows(path("long.dbf")).find("'" + std::string(40, 'x') + "'|"),
              std::string::npos);
}

TEST_F(SelExport, WritesNothingItCannotWrite) {
    // Neither dBase nor CSV: nothing is written.
    EXPECT_EQ(save("sel.txt"), TexportResult::otherType);
    struct stat st {};
    EXPECT_NE(::stat(path("sel.txt").c_str(), &st), 0);
    // No columns, no link and no object fields: nothing to write.
    TgobArray bare;
    bare.addKeeping(layer.item(0));
    EXPECT_EQ(r_select::SaveAttributes(bare, path("bare.csv"), false, nullptr, error),
              TexportResult::nothingToWrite);
    EXPECT_NE(::stat(path("bare.csv").c_str(), &st), 0);

    // A folder the user may not write to: each form fails with a reason, the old files stay,
    // and the action reports the error instead of the badge.
    const std::string dir = path("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    home->writeFile("locked/sel.csv", "old");
    home->writeFile("locked/sel.dbf", "old");
    giveTreeToUnprivileged(home->path());
    const std::string failure = runUnprivileged([&]() -> std::string {
        if (::chmod(dir.c_str(), 0555) != 0)
            return "chmod";
        std::string out;
        for (const char* name : {"/sel.csv", "/sel.dbf"}) {
            std::string why;
            if (r_select::SaveAttributes(selection, dir + name, true, nullptr, why) !=
                TexportResult::failed)
                out += std::string(name) + " did not fail; ";
            else if (why.find(dir) == std::string::npos)
                out += std::string(name) + " gave no reason: " + why + "; ";
            if (slurp(dir + name) != "old")
                out += std::string(name) + " was touched; ";
        }
        int badges = 0;
        reports.clear();
        if (r_select::exportAttributes(selection, dir + "/sel.csv", nullptr, [&] { ++badges; }) ||
            badges != 0)
            out += "the action claimed success; ";
        if (reports.size() != 1 || reports[0].find(dir) == std::string::npos)
            out += "the action did not report the error; ";
        return out;
    });
    EXPECT_EQ(failure, "");

    // The action raises the badge once the file is written.
    int badges = 0;
    reports.clear();
    EXPECT_TRUE(r_select::exportAttributes(selection, path("ok.csv"), nullptr, [&] { ++badges; }));
    EXPECT_EQ(badges, 1);
    EXPECT_TRUE(reports.empty());
}

} // namespace

} // namespace qv::test::TselExport_test
