#pragma once

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/Tstylesetrec.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// A services object on a temporary home, a style manager made afresh, and the message boxes
// recorded.
class LegacyStyleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
        delete styleman;                       // one left by an earlier test
        man = &TstyleMan::ensure();
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    }
    void TearDown() override {
        plat::setReportSink(nullptr);
        r_base::finalization();
        home.reset();
    }

    // Runs a python3 script with the arguments (quoted by the caller); its standard output.
    std::string python(const std::string& script, const std::string& args) {
        const std::string file = home->writeFile("peer.py", script);
        const std::string cmd = "python3 '" + file + "' " + args;
        std::FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        if (!p)
            return out;
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        EXPECT_EQ(::pclose(p), 0) << out;
        return out;
    }

    static std::string fileText(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::unique_ptr<TestHome> home;
    TstyleMan* man = nullptr;
    std::vector<std::string> reports;
};

// A white sheet for the renderers to draw on.
struct LegacySheet {
    TcanvasBitmap bm;
    LegacySheet(int32_t w, int32_t h) : bm(w, h) { bm.fill(0xFFFFFF); }
    plat::gfx::Canvas& cv() { return bm.canvas(); }
    [[nodiscard]] const plat::gfx::Bitmap& pic() const { return bm.bitmap(); }
    [[nodiscard]] int32_t at(int32_t x, int32_t y) const { return bm.bitmap().pixel(x, y); }
};

// The uids of a set's entries in order.
inline std::vector<std::string> uidsOf(const r_style::Tstylesetrec& s) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < s.getcount(); ++i)
        out.push_back(s.getrec(i)->uid);
    return out;
}

// A style set without a file, on a program folder of the home where a default style file may be
// put.
class LegacySetFixture : public LegacyStyleFixture {
protected:
    void SetUp() override {
        LegacyStyleFixture::SetUp();
        os->setAppDir(home->path() + "app/");
        set = std::make_unique<r_style::Tstylesetrec>(static_cast<TQVini*>(nullptr));
    }
    void TearDown() override {
        set.reset();
        LegacyStyleFixture::TearDown();
    }

    // An entry of the uid and type with the lines, appended to the set.
    static r_style::Tstylerec* entry(r_style::Tstylesetrec& s, const char* uid, int32_t type,
                                     std::initializer_list<const char*> lines) {
        r_style::Tstylerec* e = s.addWithUid(uid, type);
        for (const char* l : lines)
            e->a.add(l);
        return e;
    }
    r_style::Tstylerec* entry(const char* uid, int32_t type,
                              std::initializer_list<const char*> lines) {
        return entry(*set, uid, type, lines);
    }

    std::unique_ptr<r_style::Tstylesetrec> set;
};

} // namespace qv::test
