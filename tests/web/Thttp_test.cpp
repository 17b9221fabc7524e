/*
 * Checks three levels of the HTTP code: the Thttp object, the r_Http::getRequest function and
 * web::perform beneath the public interface. Thttp is used both with a full address and in steps,
 * where openEx records the server, sendrequest or sendrequest2 sends to it, and saveimage stores
 * the reply. A WebServer supplies bodies of every length and framing, while a SilentServer accepts
 * connections and never answers. Stored files are compared byte for byte, and failed transfers
 * must leave an existing target as it was. Limits on size, speed and certificates are tried as
 * well.
 */
#include "web/Thttp.h"

#include "WebServer.h"
#include "support/Programs.h"
#include "support/SilentServer.h"
#include "support/TestHome.h"
#include "web/HttpTransfer_p.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class ThttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        work = home->path() + "work";
        out = home->path() + "out/";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(out);
        server = std::make_unique<WebServer>(work);
        ASSERT_TRUE(server->running());
    }
    // The files of the output folder (a partial file left behind shows here).
    [[nodiscard]] std::vector<std::string> outFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out))
            names.push_back(e.path().filename().string());
        // Unsorted, which is enough here because the lists it is compared with have at most one
        // name.
        return names;
    }
    // Members are destroyed in reverse order, so the server stops before the home folder it works
    // in is removed.
    std::unique_ptr<TestHome> home;
    std::string work;
    std::string out;
    std::unique_ptr<WebServer> server;
};

// Records the percent of each onWait event.
struct Waiter : plat::TObject {
    std::vector<int32_t> seen;
    // The cast requires that the handler is attached to a Thttp and nothing else.
    void onWait(plat::TObject* sender) { seen.push_back(static_cast<Thttp*>(sender)->percent()); }
};

TEST_F(ThttpTest, TransfersOfEveryShapeAreStoredWholeOrNotAtAll) {
    struct Case {
        const char* name;
        std::string path;
        // The expected return value. It is false for the empty body too, although that case does
        // replace the target with an empty file.
        bool stored;
        std::string body; // expected file after the call
        int64_t totalsize;
    };
    const std::string earlier = "earlier target";
    // A totalsize of -1 stands for a length the server did not announce, as in the unknown and
    // chunked cases. The redirected case expects the size of the final body, and the error page
    // counts as a normal body of 34 bytes.
    const Case cases[] = {
        {"known length", "/len/250000", true, patternBody(250000), 250000},
        {"unknown length", "/nolen/30000", true, patternBody(30000), -1},
        {"chunked", "/chunked/25500", true, patternBody(25500), -1},
        {"throttled", "/slow/20000", true, patternBody(20000), 20000},
        {"redirected", "/hop/1200", true, patternBody(1200), 1200},
        {"an error page is stored", "/missing", true, "<html><body>not here</body></html>", 34},
        {"cut mid-body keeps the earlier file", "/cut/20000", false, earlier, 20000},
        {"an empty body leaves an empty file", "/len/0", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = out + "t.dat";
        // Each case starts with the same earlier file, so a refused transfer can be told from one
        // that wrote something.
        home->writeFile("out/t.dat", earlier);
        Thttp http;
        Waiter w;
        http.onWait = {&w, &Waiter::onWait};
        EXPECT_EQ(http.saveimage(server->base() + c.path, target), c.stored) << http.lastError;
        EXPECT_EQ(slurp(target), c.body);
        EXPECT_EQ(outFiles(), std::vector<std::string>{"t.dat"}) << "no partial file is left";
        if (c.stored && c.totalsize > 0) {
            EXPECT_EQ(http.totalsize, c.totalsize);
            ASSERT_GE(w.seen.size(), 2U) << "an event before the body and one at its end";
            EXPECT_EQ(w.seen.front(), 0);
            EXPECT_EQ(w.seen.back(), 100);
            // Progress may repeat a value but must not go backwards.
            EXPECT_TRUE(std::is_sorted(w.seen.begin(), w.seen.end()));
        }
        // No percentages can be expected without a length, only that events still arrive.
        if (c.stored && c.totalsize < 0) {
            EXPECT_EQ(http.totalsize, -1);
            EXPECT_GE(w.seen.size(), 2U);
        }
    }
}

TEST_F(ThttpTest, PercentIsOnlyUpdatedWhileTheLengthIsKnownAndOnlyWithAnEvent) {
    Thttp http;
    Waiter w;
    http.onWait = {&w, &Waiter::onWait};
    ASSERT_TRUE(http.saveimage(server->base() + "/len/5000", out + "a"));
    ASSERT_EQ(http.percent(), 100);
    // Drops the events of the first transfer but leaves the object's percent at 100, which the
    // next transfer starts from.
    w.seen.clear();
    ASSERT_TRUE(http.saveimage(server->base() + "/nolen/5000", out + "b"));
    EXPECT_EQ(http.totalsize, -1);
    ASSERT_FALSE(w.seen.empty());
    // With no length there is nothing to compute, so each event repeats the 100 left over from the
    // transfer before.
    EXPECT_EQ(w.seen, std::vector<int32_t>(w.seen.size(), 100)) << "percent stays as it was";

    Thttp quiet;
    ASSERT_TRUE(quiet.saveimage(server->base() + "/len/5000", out + "c"));
    // Without a handler neither field is touched: both keep their initial 0 although the file is
    // stored.
    EXPECT_EQ(quiet.totalsize, 0);
    EXPECT_EQ(quiet.percent(), 0);
}

TEST_F(ThttpTest, ALimitRefusesALongerBodyAndKeepsTheTarget) {
    Thttp http;
    http.maxBytes = 10000;
    home->writeFile("out/t.dat", "old");
    EXPECT_FALSE(http.saveimage(server->base() + "/len/10001", out + "t.dat"));
    // A chunked body does not announce its length, so the limit has to act on the bytes as they
    // arrive.
    EXPECT_FALSE(http.saveimage(server->base() + "/chunked/10001", out + "t.dat"));
    EXPECT_EQ(slurp(out + "t.dat"), "old");
    // The limit is inclusive: exactly 10000 bytes are accepted, 10001 are not.
    EXPECT_TRUE(http.saveimage(server->base() + "/chunked/10000", out + "t.dat"));
}

TEST_F(ThttpTest, TheConnectionInterfaceSendsToTheRecordedServer) {
    Thttp http;
    EXPECT_FALSE(http.sendrequest("/echo", "x")) << "nothing is sent before a connection";
    // The status has three values in this test: -1 before any request, 1 after a successful one
    // and 0 after a missing page.
    EXPECT_EQ(http.requestStatus(), -1);
    ThttpAddress address = QVcgi;
    address.site = "127.0.0.1:" + server->base().substr(server->base().rfind(':') + 1);
    ASSERT_TRUE(http.openEx(address));
    EXPECT_EQ(http.site, address.site);
    http.addHeader("X-Layer", "roads");
    // The path has no leading slash; the reply below shows that it reached the server as /echo.
    ASSERT_TRUE(http.sendrequest("echo", "a b,c&d"));
    EXPECT_EQ(http.requestStatus(), 1);
    // With a target alone, saveimage stores the reply to the request just sent.
    ASSERT_TRUE(http.saveimage(out + "reply.txt"));
    const std::string reply = slurp(out + "reply.txt");
    // The echo page returns the method, path, headers and body, so the stored reply shows what was
    // really sent.
    EXPECT_EQ(reply.substr(0, 11), "POST\n/echo\n");
    EXPECT_NE(reply.find("X-Layer: roads"), std::string::npos);
    EXPECT_NE(reply.find("User-Agent: QV"), std::string::npos);
    // Space and comma are escaped, while "&" stays as the separator between fields. The escaped
    // text is 11 characters long.
    EXPECT_EQ(reply.substr(reply.size() - 11), "a%20b%2Cc&d");

    // The header went with that request only; a GET carries the body as its query.
    ASSERT_TRUE(http.sendrequest2("/echo", "k=1 2"));
    ASSERT_TRUE(http.saveimage(out + "reply2.txt"));
    const std::string second = slurp(out + "reply2.txt");
    // The "%202" is an escaped space followed by the digit 2.
    EXPECT_EQ(second.substr(0, 18), "GET\n/echo?k=1%202\n");
    EXPECT_EQ(second.find("X-Layer"), std::string::npos);

    EXPECT_FALSE(http.sendrequest2("/missing", ""));
    EXPECT_EQ(http.requestStatus(), 0);

    Thttp other;
    // A single call takes the address record, the full address and the target, with no openEx
    // before it.
    EXPECT_TRUE(other.saveimage(address, server->base() + "/len/3000", out + "rec.dat"));
    EXPECT_EQ(slurp(out + "rec.dat"), patternBody(3000));
}

TEST_F(ThttpTest, GetRequestReadsWholeRepliesAndRaisesWhatFailed) {
    const std::string big = r_Http::getRequest(server->base(), "len/300000");
    EXPECT_EQ(big, patternBody(300000)) << "a reply longer than one read arrives whole";
    EXPECT_EQ(r_Http::getRequest(server->base(), "/missing"), "") << "404: empty, no error";
    home->writeFile("work/canned", "{\"words\":\"caf\xc3\xa9.\xc3\xa9t\xc3\xa9.na\xc3\xafve\"}");
    // Base and path join with one slash wherever it was given: here the base ends in one, above
    // neither part had one.
    EXPECT_EQ(r_Http::getRequest(server->base() + "/", "canned"),
              "{\"words\":\"caf\xc3\xa9.\xc3\xa9t\xc3\xa9.na\xc3\xafve\"}")
        << "UTF-8 is kept as it came";

    try {
        (void)r_Http::getRequest(server->base(), "len/2000000");
        ADD_FAILURE() << "a reply over the limit is refused";
    } catch (const r_Http::EHttpError& e) {
        // Searching from position 0 for a match at 0 tests the start of the text, so the
        // description after it may vary.
        EXPECT_EQ(std::string(e.what()).rfind("HttpSendRequest Error 63 Description", 0), 0U)
            << e.what();
    }
    // Copied first, since the address is still needed once the server has stopped.
    const std::string dead = server->base();
    server->stop();
    try {
        (void)r_Http::getRequest(dead, "len/10");
        ADD_FAILURE() << "a server that is down raises";
    } catch (const r_Http::EHttpError& e) {
        // A failed connection is reported under a different call name than a failure during the
        // transfer, with the code and its text.
        EXPECT_EQ(std::string(e.what()),
                  "InternetConnect Error 7 Description " + r_Http::GetWinInetError(7));
    }
    EXPECT_EQ(r_Http::GetWinInetError(7), "Couldn't connect to server");
    // An unknown code gives an empty text and no exception.
    EXPECT_EQ(r_Http::GetWinInetError(100000), "");
}

// A server that accepts the connection and never answers holds no request: the wait handler is
// asked again and again while nothing arrives and stops the exchange when it says so, and without
// a stop the low-speed limit ends it, each leaving no file behind.
TEST_F(ThttpTest, ASilentServerIsStoppedByTheWaitHandlerOrTheLowSpeedLimit) {
    SilentServer silent;
    ASSERT_TRUE(silent.running());
    int asked = 0;
    web::Trequest r;
    r.url = silent.base() + "/tile.png";
    // The calls 1 to 19 let the wait go on and the 20th returns false. A count of exactly 20
    // afterwards shows that the handler is not asked again once it has refused.
    r.onWait = [&] { return ++asked < 20; };
    const web::Treply stopped = web::perform(r);
    EXPECT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.aborted);
    // Aborted but not started: the stop came before any part of a reply.
    EXPECT_FALSE(stopped.started());
    EXPECT_EQ(asked, 20);
    EXPECT_NE(stopped.error.find("stopped by the user"), std::string::npos) << stopped.error;
    // The request did reach the server, so the wait was for the answer and not for the connection.
    ASSERT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(silent.requests()[0], "GET /tile.png HTTP/1.1");

    // Nothing for a second at the low-speed limit: the exchange is given up on its own, the
    // handler having been asked at each wake of the wait all along (about ten times a second on
    // an idle machine, far less often on a loaded one, so only "more than once" is counted).
    asked = 0;
    // The same request is used again; only the handler, which now never stops it, and the limit
    // change.
    r.onWait = [&] {
        ++asked;
        return true;
    };
    r.lowSpeedTime = 1;
    // A steady clock cannot be set back, so the measured time stays valid if the system time
    // changes.
    const auto start = std::chrono::steady_clock::now();
    const web::Treply slow = web::perform(r);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(slow.ok());
    // This flag separates a stop by the handler from giving up on a slow server.
    EXPECT_FALSE(slow.aborted);
    EXPECT_NE(slow.error.find("too slow"), std::string::npos) << slow.error;
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_GE(asked, 2);

    // The download object's file is not made.
    Thttp http;
    http.lowSpeedTime = 1;
    EXPECT_FALSE(http.saveimage(silent.base() + "/map.jpg", out + "map.jpg"));
    // Nothing else in this test writes to the folder, so it must be completely empty.
    EXPECT_TRUE(outFiles().empty());
}

TEST_F(ThttpTest, ASelfSignedHttpsServerIsRefused) {
    const std::string cert = work + "/cert.pem";
    const std::string key = work + "/key.pem";
    // Makes a short-lived certificate that names the server's own address. The name therefore
    // matches, and what remains to refuse is that no known authority signed it. The test needs the
    // openssl program on the path.
    ASSERT_EQ(runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                          "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                          "-keyout", key, "-out", cert},
                         work + "/openssl.log"),
              0);
    WebServer tls(work, cert, key);
    ASSERT_TRUE(tls.running());
    Thttp http;
    home->writeFile("out/t.dat", "kept");
    EXPECT_FALSE(http.saveimage(tls.base() + "/len/100", out + "t.dat"));
    // The refusal comes before anything is written, so the earlier file is still there.
    EXPECT_EQ(slurp(out + "t.dat"), "kept");
    try {
        (void)r_Http::getRequest(tls.base(), "len/100");
        ADD_FAILURE() << "an unverified certificate is refused";
    } catch (const r_Http::EHttpError& e) {
        // The failure must carry the certificate error's code; a failed connection would start
        // with "InternetConnect" instead.
        EXPECT_EQ(std::string(e.what()).rfind("HttpSendRequest Error 60 Description", 0), 0U)
            << e.what();
    }
}

} // namespace
} // namespace qv::test
