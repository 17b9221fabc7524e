/*
 * Checks how three-word addresses are turned into coordinates and back, without leaving the
 * machine. The fixture starts a local web server on a folder below home and puts its address and a
 * key into the settings; a service object built after that takes the key from there. A test then
 * writes the reply it wants into one file, calls the service, and compares either the values read
 * out of the reply or the requests the server recorded. The splitting helpers are also run
 * directly on short texts.
 */
#include "coords/w3w/TwhatThreeWords.h"

#include "foundation/TQVini.h"
#include "foundation/UiFixture.h"
#include "web/WebServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TwhatThreeWords_test {
namespace {

class TwhatThreeWordsTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        work = home->path() + "work";
        std::filesystem::create_directories(work);
        server = std::make_unique<WebServer>(work);
        ASSERT_TRUE(server->running());
        // The ampersand is there to be escaped: if the key went into a query unencoded, it would
        // end the key parameter after "k". The expected requests hold k%26ey.
        r_base::settings().writestring("settings", "w3w key", "k&ey");
        r_base::settings().writestring("settings", "w3w address", server->base() + "/canned");
    }
    void TearDown() override {
        // The server serves a folder below home, so it is stopped before the base fixture is taken
        // down.
        server.reset();
        UiFixture::TearDown();
    }
    // Replaces the answer to the next request. The service adds its own path after /canned, as in
    // /canned/v3/convert-to-3wa, and still gets this file's text.
    void reply(const std::string& body) const { home->writeFile("work/canned", body); }
    std::string work;
    std::unique_ptr<WebServer> server;
};

TEST_F(TwhatThreeWordsTest, CoordinatesAreReadFromCannedReplies) {
    struct Case {
        const char* name;
        std::string body;
        bool found;
        double lon, lat;
        std::string place;
    };
    const Case cases[] = {
        {"a whole reply; a place holding a comma is read whole",
         R"({"country":"GB","square":{"southwest":{"lng":-0.195,"lat":51.52}},)"
         R"("nearestPlace":"Bayswater, London","coordinates":{"lng":-0.195543,"lat":51.520847},)"
         R"("words":"filled.count.soap","language":"en"})",
         true, -0.195543, 51.520847, "Bayswater, London"},
        {"coordinates last", R"({"words":"a.b.c","coordinates":{"lng":1.5,"lat":2.25}})", true, 1.5,
         2.25, ""},
        {"latitude listed first is taken as the longitude",
         R"({"coordinates":{"lat":51.5,"lng":-0.1}})", true, 51.5, -0.1, ""},
        {"a comma and a space hide the member names",
         R"({"nearestPlace": "X", "coordinates": {"lng":1,"lat":2}})", false, 0, 0, "X"},
        {"a one-character place value", R"({"nearestPlace":x,"coordinates":{"lng":3,"lat":4}})",
         true, 3, 4, ""},
        {"a coordinates member without braces: its one number is the longitude",
         R"({"coordinates":7})", true, 7, 0, ""},
        {"no coordinates", R"({"error":{"code":"BadWords"}})", false, 0, 0, ""},
        {"an empty reply", "", false, 0, 0, ""},
    };
    TwhatThreeWords w;
    ASSERT_EQ(w.key, "k&ey");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.body);
        double lon = 0, lat = 0;
        // A starting text that no case expects, so a place the call fails to overwrite shows up as
        // a mismatch, also where the expected place is empty.
        std::string place = "before";
        EXPECT_EQ(w.getCoords("filled.count.soap", lon, lat, place), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(lon, c.lon);
            EXPECT_DOUBLE_EQ(lat, c.lat);
        }
        if (!c.body.empty()) {
            EXPECT_EQ(place, c.place);
        }
    }
}

TEST_F(TwhatThreeWordsTest, RequestsAreEncodedAndNeedAKey) {
    TwhatThreeWords w;
    reply(R"({"country":"GB","words":"index.home.raft","nearestPlace":"London"})");
    EXPECT_EQ(w.getThreeWords(-0.1, 51.5), "index.home.raft");
    reply(R"({"coordinates":{"lng":1,"lat":2}})");
    double lon = 0, lat = 0;
    EXPECT_TRUE(w.getCoords("///index home&raft", lon, lat));
    // The call takes longitude first but the query carries latitude first, so (-0.1, 51.5) becomes
    // 51.500000%2C-0.100000.
    EXPECT_EQ(server->requests(),
              (std::vector<std::string>{
                  "GET /canned/v3/convert-to-3wa?coordinates=51.500000%2C-0.100000&key=k%26ey",
                  "GET /canned/v3/convert-to-coordinates?words=%2F%2F%2Findex%20home%26raft"
                  "&key=k%26ey"}));

    // No key, no request.
    server->clearRequests();
    w.key.clear();
    EXPECT_FALSE(w.getCoords("a.b.c", lon, lat));
    EXPECT_EQ(w.getThreeWords(1, 2), "");
    EXPECT_TRUE(server->requests().empty());

    // The installed factory makes the service for the layers below.
    r_what3words::install();
    const std::unique_ptr<Twhat3words> made = Twhat3words::create();
    ASSERT_NE(made, nullptr);
    // The last canned reply holds coordinates and no words, so empty text is the right answer
    // here.
    EXPECT_EQ(made->getThreeWords(-0.1, 51.5), "");
    // The factory is shared by the whole program; emptying it keeps it from reaching later tests.
    Twhat3words::install({});
}

TEST_F(TwhatThreeWordsTest, MembersSplitOutsideStringsAndBraces) {
    struct Case {
        const char* name;
        std::string text;
        char sep;
        std::string member, rest;
    };
    const Case cases[] = {
        {"plain", "a,b,c", ',', "a", "b,c"},
        {"inside quotes", R"("x,y",z)", ',', R"("x,y")", "z"},
        {"inside braces", "{a,b},c", ',', "{a,b}", "c"},
        {"no separator", "abc", ',', "abc", ""},
        {"empty", "", ',', "", ""},
        {"colon once", R"("n":"a:b")", ':', R"("n")", R"("a:b")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // getNext cuts its argument in place: "a,b,c" returns "a" and leaves "b,c", with the
        // separator dropped. Hence the copy of the constant case text.
        EXPECT_EQ(TwhatThreeWords::getNext(text, c.sep), c.member);
        EXPECT_EQ(text, c.rest);
    }
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"x{a{b}c}y", "a{b}c"}, {"no braces", "no braces"}, {"}{", "}{"}, {"{", "{"}}) {
        std::string t = in;
        r_what3words::extractBrackets(t);
        EXPECT_EQ(t, out) << in;
    }
}

} // namespace
} // namespace qv::test::TwhatThreeWords_test
