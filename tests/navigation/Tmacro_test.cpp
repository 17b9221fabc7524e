// The macro language: command names, argument keys, validation and scripts.
#include "navigation/Tmacro.h"

#include "foundation/FoundationFixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class MacroTest : public test::FoundationFixture {
protected:
    Tmacro m;
    int32_t parse(const std::vector<std::string>& lines, bool& valid) {
        return m.doMacro(lines, valid);
    }
};

TEST_F(MacroTest, CommandNamesAndTheirNumbers) {
    const std::pair<const char*, int32_t> cases[] = {
        {"goto", 1},
        {"redraw", 11},
        {"add marker", 20},
        {"add layer", 45},
        {"load project", 62},
        {"save project", 63},
        {"save screen", 100},
        {"exit", 199},
        {"modify style", 286},
        {"goto map", 140},
        {"tool", 60},
        {"Goto", -1},
        {"", -1},
        {"no such command", -1},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(Tmacro::getMacroCommand(name), code) << name;
}

TEST_F(MacroTest, ArgumentsFillTheRecordAndDecideValidity) {
    struct Case {
        std::vector<std::string> lines;
        int32_t code;
        bool valid;
        std::function<void(const TmacroRec&)> check;
    };
    const Case cases[] = {
        // The command name in any case; argument keys only in lower case.
        {{"Command=Zoom Relative", "factor=2"},
         3,
         true,
         [](const TmacroRec& r) { EXPECT_EQ(r.factor, 2); }},
        {{"command=zoom relative", "Factor=2"},
         3,
         false,
         [](const TmacroRec& r) { EXPECT_EQ(r.factor, 1); }},
        // One-line forms: the name is the command and may carry an argument.
        {{"goto=100,200"},
         1,
         true,
         [](const TmacroRec& r) {
             EXPECT_EQ(r.x, 100);
             EXPECT_EQ(r.y, 200);
             EXPECT_EQ(r.gotomode, 1);
         }},
        {{"goto map=Harbour"},
         140,
         false,
         [](const TmacroRec& r) { EXPECT_EQ(r.name, "Harbour"); }},
        {{"redraw=1"}, 11, false, nullptr},
        {{"command=load live layer", "append=yes", "filename=/none/here.dra"},
         50,
         false,
         [](const TmacroRec& r) { EXPECT_TRUE(r.append); }},
        {{"command=add layer", "append=Yes", "hidden=yes"},
         45,
         false,
         [](const TmacroRec& r) {
             EXPECT_FALSE(r.append);
             EXPECT_FALSE(r.visible);
         }},
        {{"command=add object", "object type=polygon", "xy=1,2 3,4", "xy=5,6", "hole=7,8 9,10",
          "owner=Smith"},
         53,
         true,
         [](const TmacroRec& r) {
             EXPECT_EQ(r.obType, 6);
             ASSERT_EQ(r.xy.size(), 2u);
             EXPECT_EQ(r.xy[0].size(), 3u);
             EXPECT_EQ(r.xy[0][2].x, 5);
             EXPECT_EQ(r.xy[1].size(), 2u);
             EXPECT_EQ(r.files, std::vector<std::string>{"owner=Smith"});
         }},
        {{"command=goto", "hole=1,2", "scale=25000"},
         1,
         true,
         [](const TmacroRec& r) {
             EXPECT_TRUE(r.xy.empty());
             EXPECT_EQ(r.gotomode, 0);
             EXPECT_EQ(r.scale, 25000);
         }},
        {{"command=amend marker", "name=A", "new name=B", "radius=1,000.5", "dpi=254"},
         21,
         true,
         [](const TmacroRec& r) {
             EXPECT_EQ(r.target, "B");
             EXPECT_EQ(r.radius, 1000.5);
             EXPECT_DOUBLE_EQ(r.ppmm, 10);
         }},
        {{"command=save markers"}, 24, false, nullptr},
        {{"command=add marker", "x=1", "y=2"}, 20, false, nullptr},
        {{"command=exit"}, 199, true, nullptr},
        {{"command=nonsense", "x=1"}, -1, false, nullptr},
        {{}, -1, false, nullptr},
    };
    for (const Case& c : cases) {
        bool valid = true;
        const std::string what = c.lines.empty() ? "(empty)" : c.lines.front();
        EXPECT_EQ(parse(c.lines, valid), c.code) << what;
        EXPECT_EQ(valid, c.valid) << what;
        EXPECT_EQ(m.mr->command, c.code) << what;
        if (c.check)
            c.check(*m.mr);
    }
}

TEST_F(MacroTest, ValidAsksOnlyForAKnownNameAndValueReadsRawLines) {
    EXPECT_TRUE(m.Valid({"command=save markers"}));
    EXPECT_FALSE(m.Valid({"command=no such"}));
    EXPECT_TRUE(m.Valid({"command=load project", "FileName = /x/p.geo"}));
    EXPECT_EQ(m.value("filename"), "/x/p.geo");
    EXPECT_EQ(m.value("target"), "");
    // A project file that exists makes "load project" valid.
    const std::string geo = home->writeFile("p.geo", "[Project]\r\n");
    bool valid = false;
    EXPECT_EQ(m.doMacro({"command=load project", "filename=" + geo}, valid), 62);
    EXPECT_TRUE(valid);
    EXPECT_EQ(m.doMacro({"command=load project", "filename=" + geo + ".txt"}, valid), 62);
    EXPECT_FALSE(valid);
}

TEST_F(MacroTest, ScriptsHandOverCommandsUpToTheFirstInvalidOne) {
    std::vector<int32_t> handed;
    m.onMacro = [&](TmacroRec& r) { handed.push_back(r.command); };
    EXPECT_TRUE(m.RunScript({"// only a comment=1", "//another=2"}));
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(m.RunScript({}));

    // A one-line command heads the script; "save markers" without a file is handed over and
    // ends the run.
    EXPECT_FALSE(m.RunScript({"goto=1,2", "// comment=x", "command=add marker", "x=1", "y//north=2",
                              "name=A", "command=save markers", "command=exit"}));
    EXPECT_EQ(handed, (std::vector<int32_t>{1, 20}));
    handed.clear();
    EXPECT_FALSE(m.RunScript({"goto=1,2", "command=add marker", "x=1", "y=2", "name=A",
                              "command=save markers", "command=exit"}));
    EXPECT_EQ(handed, (std::vector<int32_t>{1, 20, 24}));

    handed.clear();
    const std::string file = home->writeFile("s.script", "\xEF\xBB\xBF"
                                                         "command=exit\r\n");
    EXPECT_TRUE(m.RunScriptFile(file));
    EXPECT_EQ(handed, std::vector<int32_t>{199});
    EXPECT_FALSE(m.RunScriptFile(file + ".missing"));
}

TEST_F(MacroTest, ScriptFilesAreReadByTheirByteOrderMark) {
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("command=goto\r\nname=Caf\xC3\xA9"))
        if (static_cast<unsigned char>(c) < 0x80) {
            utf16 += c;
            utf16 += '\0';
        }
    utf16 += "\xE9";
    utf16 += '\0';
    std::vector<std::string> lines;
    ASSERT_TRUE(Tmacro::readScriptLines(home->writeFile("u.script", utf16), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"command=goto", "name=Caf\xC3\xA9"}));
    ASSERT_TRUE(Tmacro::readScriptLines(home->writeFile("a.script", "name=Caf\xE9\n"), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"name=Caf\xC3\xA9"});
}

} // namespace
} // namespace qv
