#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(TdataLinkLite, KeepsEveryKeyItReadAndWritesThemBackUnchanged) {
    plat::TStringList source;
    source.setText("[Map-layer 1]\r\nfile type=dra\r\nexternal data=file=<root>a b.csv,table=t "
                   "1,ext field=K,field=id\r\nexternal options= spaced \r\nhitable=yes\r\n");
    TQVini in(source);
    TdataLinkLite link;
    link.loadfromIni("Map-layer 1", in, nullptr);
    EXPECT_FALSE(link.hasTable());
    auto out = TQVini::createEmpty();
    out->writestring("Map-layer 1", "file type", "dra");
    TdataLinkLite copy;
    copy.assign(link);
    copy.saveToIni("Map-layer 1", *out, nullptr);
    EXPECT_EQ(out->asText(), "[Map-layer 1]\r\nfile type=dra\r\nexternal data=file=<root>a "
                             "b.csv,table=t 1,ext field=K,field=id\r\nexternal options= spaced "
                             "\r\n\r\n");
    TdataLinkLite none;
    none.loadfromIni("no section", in, nullptr);
    none.saveToIni("Map-layer 1", *out, nullptr);
    EXPECT_EQ(out->valueCount("Map-layer 1"), 3);
}

} // namespace
} // namespace qv::test
