#include "platform/sys/FileIO.h"
#include "platform/sys/OfficeProfile.h"
#include "platform/sys/Paths.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace qv::plat::sys_officeprofile_test {
namespace {

// The registry as the suite ships it: the schema names the property with an empty value, the data
// part gives it.
std::string registryWith(const std::string& value) {
    return "<oor:component-schema><prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\" "
           "oor:nillable=\"false\">\n  <value/>\n</prop></oor:component-schema>\n"
           "<oor:component-data><prop oor:name=\"ooSetupVersion\">\n        <value>" +
           value + "</value>\n      </prop></oor:component-data>\n";
}

TEST(OfficeProfile, TheVersionIsReadFromTheSuiteBehindTheProgramAndRecordedOnce) {
    test::TestHome home;
    const std::string d = home.path();
    home.writeFile("suite/program/soffice", "#!/bin/sh\n");
    ASSERT_EQ(::symlink((d + "suite/program/soffice").c_str(), (d + "soffice").c_str()), 0);
    struct Case {
        const char* stored;
        const char* read;
    };
    for (const Case& c :
         {Case{"7.4", "7.4"}, Case{"24.8", "24.8"}, Case{"7", ""}, Case{"7.", ""}, Case{".4", ""},
          Case{"7.4<b/>", ""}, Case{"x.y", ""}, Case{"12345678901234.5678", ""}}) {
        home.writeFile("suite/share/registry/main.xcd", registryWith(c.stored));
        EXPECT_EQ(officeSuiteVersion(d + "soffice"), c.read) << c.stored;
    }
    home.writeFile("suite/share/registry/main.xcd", registryWith("7.4"));
    EXPECT_TRUE(prepareOfficeProfile(d + "profile", d + "soffice"));
    const std::string settings = d + "profile/user/registrymodifications.xcu";
    EXPECT_NE(readWholeFile(settings).value_or("").find(
                  "<prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value>"),
              std::string::npos);
    // A profile that holds settings already is the user's or an earlier run's: left alone.
    home.writeFile("profile/user/registrymodifications.xcu", "kept");
    EXPECT_FALSE(prepareOfficeProfile(d + "profile", d + "soffice"));
    EXPECT_EQ(readWholeFile(settings).value_or(""), "kept");
    // No version, no record: the converter starts as it always did.
    home.writeFile("suite/share/registry/main.xcd", registryWith("seven"));
    EXPECT_FALSE(prepareOfficeProfile(d + "other", d + "soffice"));
    EXPECT_FALSE(pathExists(d + "other/user/registrymodifications.xcu"));
}

// The installed suite, given a prepared profile, converts without its first-start self-tests
// (they leave their log in the profile).
TEST(OfficeProfile, APreparedProfileConvertsWithoutTheSuitesSelfTests) {
    if (!test::onPath("soffice"))
        GTEST_SKIP() << "scripts/install-deps installs libreoffice-writer";
    test::TestHome home;
    const std::string d = home.path();
    home.writeFile("a.rtf", "{\\rtf1\\ansi Converted}");
    ASSERT_FALSE(officeSuiteVersion("soffice").empty());
    ASSERT_TRUE(prepareOfficeProfile(d + "lo", "soffice"));
    ASSERT_EQ(
        test::runProgram({"timeout", "300", "soffice", "-env:UserInstallation=file://" + d + "lo",
                          "--headless", "--norestore", "--convert-to", "pdf", "--outdir", d + "out",
                          d + "a.rtf"},
                         d + "soffice.log"),
        0);
    EXPECT_TRUE(isRegularFile(d + "out/a.pdf"));
    EXPECT_TRUE(isRegularFile(d + "lo/user/registrymodifications.xcu"));
    EXPECT_FALSE(pathExists(d + "lo/user/GraphicsRenderTests.log"));
}

} // namespace
} // namespace qv::plat::sys_officeprofile_test
