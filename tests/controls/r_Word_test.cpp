#include "controls/r_Word.h"
#include "platform/sys/FileIO.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace qv::test::r_Word_test {
namespace {

// Stand-in converters, run as the real one is: the output folder and the source are the last two
// arguments, and the RTF is written there (the folder made if need be) under the source's name.
const char* const kArgs = "for a; do outdir=$src; src=$a; done\n"
                          "name=${src##*/}; name=${name%.*}\n";
const char* const kWrite =
    "mkdir -p \"$outdir\"; printf '{\\\\rtf1 converted}' > \"$outdir/$name.rtf\"\n";

class WordConverter : public ::testing::Test {
protected:
    void TearDown() override {
        r_Word::converter = "soffice";
        r_Word::timeoutSeconds = 120;
    }
    // A converter script made of `body` between reading the arguments and writing the result.
    std::string converter(const std::string& name, const std::string& body) {
        const std::string path =
            home.writeFile(name, std::string("#!/bin/sh\n") + kArgs + body + kWrite);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    TestHome home;
};

// A conversion is stopped by what the converter does, not by the clock: one that keeps working
// in bursts for longer than the limit in all finishes, one that runs away is stopped once it has
// used the limit's processor time, and one that waits for nothing is stopped with the helpers it
// started.
TEST_F(WordConverter, AWorkingConverterFinishesAndAStuckOneIsStoppedWithItsHelpers) {
    const std::string doc = home.writeFile("letter.docx", "not read by the stand-ins");
    const std::string rtf = home.path() + "letter.rtf";
    std::string error;

    // Thirty bursts of work with a tenth of a second's rest after each: well over three seconds
    // in all (five here, more on a loaded machine), well under three of processor time (one here).
    r_Word::timeoutSeconds = 3;
    r_Word::converter = converter("bursts", "r=0; while [ $r -lt 30 ]; do r=$((r+1)); i=0;\n"
                                            "  while [ $i -lt 25000 ]; do i=$((i+1)); done;\n"
                                            "  sleep 0.1; done\n");
    EXPECT_TRUE(doc2rtf(doc, rtf, &error)) << error;
    EXPECT_EQ(plat::readWholeFile(rtf).value_or(""), "{\\rtf1 converted}");

    r_Word::timeoutSeconds = 1;
    r_Word::converter = converter("runaway", "while :; do :; done\n");
    EXPECT_FALSE(doc2rtf(doc, home.path() + "runaway.rtf", &error));
    EXPECT_EQ(error, "the conversion took too long");

    const std::string helper = home.path() + "helper.pid";
    r_Word::converter = converter("stuck", "sleep 600 & echo $! > " + helper + "\nwait\n");
    EXPECT_FALSE(doc2rtf(doc, home.path() + "stuck.rtf", &error));
    EXPECT_EQ(error, "the conversion took too long");
    const std::string pid = plat::readWholeFile(helper).value_or("");
    ASSERT_FALSE(pid.empty());
    // Gone, or ended and waiting only to be reaped by whoever took it over. A killed process
    // still has to be given the processor to end, which a loaded machine may take a while to do;
    // one left running would sleep on for ten minutes.
    const std::string procStat = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    const auto ended = [](const std::string& stat) {
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    };
    std::string stat = plat::readWholeFile(procStat).value_or("");
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !ended(stat) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stat = plat::readWholeFile(procStat).value_or("");
    }
    EXPECT_TRUE(ended(stat)) << stat;
    EXPECT_FALSE(plat::readWholeFile(home.path() + "stuck.rtf").has_value());
}

} // namespace
} // namespace qv::test::r_Word_test
