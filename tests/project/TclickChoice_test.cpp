/*
 * Checks how a click command text is validated, filled in from map objects and then started. A
 * fake layer and a fake token source feed the click choice, which is tried on one object, on a
 * collection and on a list of hits. The later tests load and save the choice in several ini key
 * forms, then run the filled command as a program, a project or a file per object. In most tests
 * the option and the folder are set first, because both decide which texts are accepted and how
 * they are completed.
 */
#include "foundation/FoundationFixture.h"

#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "project/TclickChoice.h"
#include "support/Programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace qv::test {
namespace {

// The layer answers for two separate kinds of column. "name" and "height" are columns of the
// objects, while "owner" is reachable only through the "data:" prefix, so "<data:name>" has
// nothing to refer to.
class FakeLayer : public TclickLayer {
public:
    bool hasColumn(const std::string& name) const override {
        return name == "name" || name == "height";
    }
    bool hasDataColumn(const std::string& name) const override { return name == "owner"; }
    std::string dataValue(Tgob& ob, const std::string& column) override {
        // The object's id is part of the value, so a joined result shows which objects were asked
        // and in what order.
        return column + " of " + ob.getid();
    }
};

class FakeTokens : public TclickTokens {
public:
    // "height" is both a token here and a column of the layer, which lets a test see which source
    // wins when the column is empty.
    std::map<std::string, std::string> values{{"project", "Demo"}, {"height", "tall"}};
    bool tokenExists(const std::string& name) const override { return values.count(name) > 0; }
    std::string getToken(const std::string& name) override {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

// Holds two point objects in one collection, with a click choice that points at the fake layer and
// the fake tokens. Both fakes are declared before the choice and so outlive it.
class TclickChoiceTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        g.addColumn("name", "", 1);
        // Only the second object gets a height below. The first one keeps the column without a
        // value, which the fallback case relies on.
        g.addColumn("height", "", 1);
        a = g.addPoint(1, 1);
        a->fid = "A1";
        a->fcaption = "First";
        a->styleNumber = 7;
        a->setdata("name", "Alpha");
        b = g.addPoint(2, 2);
        b->fid = "B2";
        b->fcaption = "Second";
        b->styleNumber = 9;
        b->setdata("name", "Beta");
        b->setdata("height", "12");
        click.layer = &layer;
        click.tokens = &tokens;
    }
    // A hit list on the objects at those slots, in that order.
    void hitsOn(std::initializer_list<int32_t> slots) {
        for (const int32_t i : slots) {
            Thitrec& h = hits.item(hits.add());
            // A hit names its object by the collection's address, stored as an integer, and by the
            // slot in that collection. The collection must therefore stay in place while the hits
            // are in use.
            h.tag = reinterpret_cast<std::intptr_t>(&g);
            h.index = i;
        }
    }

    TgobArray g;
    Tgob* a = nullptr;
    Tgob* b = nullptr;
    FakeLayer layer;
    FakeTokens tokens;
    TclickChoice click;
    ThitList hits;
};

TEST_F(TclickChoiceTest, TokensAreFilledForAnObjectACollectionAndAHitList) {
    click.option = TclickChoice::kWeb;
    struct Case {
        std::string token;
        std::string forA;
        std::string forAll;
    };
    const std::vector<Case> cases = {
        {"qv_id", "A1", "A1,B2"},
        {"qv_caption", "First", "First,Second"},
        {"qv_stylenum", "7", "7,9"},
        {"data:owner", "owner of A1", "owner of A1,owner of B2"},
        {"name", "Alpha", "Alpha,Beta"},
        // An empty column value falls back to the token manager's value.
        {"height", "tall", "tall,12"},
        {"project", "Demo", "Demo,Demo"},
    };
    // The slots are given backwards, so a result in hit order differs from one in collection
    // order.
    hitsOn({1, 0});
    for (const Case& c : cases) {
        click.commandLine = "http://h/?v=<" + c.token + ">";
        EXPECT_EQ(click.getCommand(*a), "http://h/?v=" + c.forA) << c.token;
        EXPECT_EQ(click.getCommand(g), "http://h/?v=" + c.forAll) << c.token;
        // With a hit list the values are joined in the order of the hits. For "qv_id" that is
        // "B2,A1", where the collection gave "A1,B2".
        EXPECT_EQ(click.TokenValue(nullptr, nullptr, c.token, &hits),
                  click.TokenValue(b, nullptr, c.token, nullptr) + "," +
                      click.TokenValue(a, nullptr, c.token, nullptr))
            << c.token;
    }
    click.commandLine = "http://h/<qv_id>";
    EXPECT_EQ(click.getCommand(hits), "http://h/B2,A1");
    // An unknown token, or a data column the link lacks, makes no command.
    for (const std::string bad : {"<nothing>", "<data:name>", "<root>"}) {
        click.commandLine = "http://h/" + bad;
        EXPECT_EQ(click.getCommand(*a), "") << bad;
        EXPECT_FALSE(click.checkFormat(click.commandLine)) << bad;
    }
}

TEST_F(TclickChoiceTest, CheckFormatByOption) {
    const std::string doc = home->writeFile("maps/help.pdf", "%PDF");
    const std::string prog = home->writeFile("bin/my prog", "#!/bin/sh\n");
    // The root ends in a slash, so "<root>help.pdf" becomes the full path of the file just written
    // without a separator being added.
    click.root = home->path() + "maps/";
    struct Case {
        uint32_t option;
        std::string format;
        bool ok;
    };
    // Where a path can be known without an object, the file must exist; a text such as "<qv_id>"
    // passes because its value is not known yet. The program's name holds a blank, so it is quoted
    // to stay one word. For option 4 a word after the file is accepted only when the file itself
    // is quoted.
    const std::vector<Case> cases = {
        {1, "<root>help.pdf", true},
        {1, doc, true},
        {1, home->path() + "maps/none.pdf", false},
        {2, "example.org", true},
        {3, "\"" + prog + "\" -x \"a b\"", true},
        {3, "\"" + home->path() + "bin/none\" -x", false},
        {3, "<root>run.sh", true}, // tokens and no object: cannot be tested further
        {4, "\"" + doc + "\" view", true},
        {4, doc, true},
        {4, doc + " view", false},
        {0, doc, false},
        {1, "", false},
        {1, "<qv_id>", true},
        {2, "<root>x", false}, // "root" is a token of documents and programs only
    };
    for (const Case& c : cases) {
        click.option = c.option;
        EXPECT_EQ(click.checkFormat(c.format), c.ok) << c.option << " " << c.format;
    }
    // The text accepted in the first case is now filled in, and must give the very path that the
    // check looked for.
    click.option = 1;
    click.commandLine = "<root>help.pdf";
    EXPECT_EQ(click.getCommand(*a), doc);
}

TEST_F(TclickChoiceTest, WebAddressesGetTheSchemeOnlyWhenMissing) {
    click.option = TclickChoice::kWeb;
    // A scheme counts as present whatever its letter case, so the capital "HTTPS" is left as it is
    // and gets no second prefix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"example.org/<qv_id>", "http://example.org/A1"},
        {"http://example.org/<qv_id>", "http://example.org/A1"},
        {"https://example.org/<qv_id>", "https://example.org/A1"},
        {"HTTPS://example.org", "HTTPS://example.org"},
    };
    for (const auto& [format, expected] : cases) {
        click.commandLine = format;
        EXPECT_EQ(click.getCommand(*a), expected) << format;
    }
}

TEST_F(TclickChoiceTest, SettingsRoundTripIncludingTheOlderForms) {
    // Each section holds the setting in another form: separate option and command keys, a "file:"
    // value with link keys per object id, a "file:" value naming a column, links in a group named
    // after the layer, and the "on hit" key.
    const std::string project = home->writeFile(
        "proj/p.geo",
        "[layer1]\r\nname=roads\r\nclick option=exe\r\nclick command line=\"/bin/x\" <qv_id>\r\n"
        "click multiple=no\r\n"
        "[layer2]\r\nname=sites\r\non click=file:document\r\nlink-A1=a.pdf\r\nlink-b2=b.pdf\r\n"
        "[layer3]\r\nname=wells\r\non click=file:report\r\n"
        "[layer4]\r\nname=pits\r\non click=file:report\r\n"
        "[links:pits:qv_id]\r\nA1=pit.pdf\r\n"
        "[layer5]\r\nname=old\r\non click=internal\r\n"
        "[layer6]\r\nname=v3\r\non hit=document\r\nlink-A1=v3.pdf\r\n"
        "[layer7]\r\nname=field\r\nclick option=file:report\r\n");
    TQVini ini(project);
    // One object is reused for the loads that follow, so each load must also replace what the one
    // before left in it.
    TclickChoice c;
    c.LoadFromIni("layer1", ini);
    EXPECT_EQ(c.option, 3u);
    EXPECT_EQ(c.commandLine, "\"/bin/x\" <qv_id>");
    EXPECT_FALSE(c.allowMultiple);
    // The folders come from the place of the ini file: "proj/p.geo" gives "proj/" as the root and
    // the folder above it as the parent.
    EXPECT_EQ(c.root, home->path() + "proj/");
    EXPECT_EQ(c.rootparent, home->path());

    c.LoadFromIni("layer2", ini);
    EXPECT_EQ(c.option, 5u);
    EXPECT_FALSE(c.allowMultiple);
    ASSERT_TRUE(c.v4Links);
    EXPECT_EQ(c.getCommand(*a), "a.pdf");
    EXPECT_EQ(c.getCommand(*b), "b.pdf") << "ids compare without letter case";

    c.LoadFromIni("layer3", ini);
    EXPECT_EQ(c.option, 5u);
    EXPECT_EQ(c.v4field, "report");
    // The collection has no "report" column, so this value cannot be found by the lookup. Pointing
    // the field at "name", which does exist, gives the object's value.
    a->setdata("report", "ignored");
    EXPECT_EQ(c.getCommand(*a), "");
    c.v4field = "name";
    EXPECT_EQ(c.getCommand(*a), "Alpha");

    c.LoadFromIni("layer4", ini);
    EXPECT_EQ(c.v4field, "");
    ASSERT_TRUE(c.v4Links);
    // The links group is used now. Had the field set by hand in the step before survived the load,
    // the answer would be "Alpha".
    EXPECT_EQ(c.getCommand(*a), "pit.pdf");

    c.LoadFromIni("layer5", ini);
    EXPECT_EQ(c.option, 0u);

    // The version must be set before loading, because the same section gives option 5 under
    // version 3 and option 0 under version 5.
    c.projectVersion = 3;
    c.LoadFromIni("layer6", ini);
    EXPECT_EQ(c.option, 5u);
    EXPECT_EQ(c.getCommand(*a), "v3.pdf");
    c.projectVersion = 5;
    c.LoadFromIni("layer6", ini);
    EXPECT_EQ(c.option, 0u) << "\"on hit\" belongs to version 3 projects";

    c.LoadFromIni("layer7", ini);
    EXPECT_EQ(c.option, 5u);
    EXPECT_EQ(c.v4field, "report");
    EXPECT_TRUE(c.allowMultiple);

    // Each group written and read back gives the same choice.
    for (const std::string group :
         {"layer1", "layer2", "layer3", "layer4", "layer5", "layer6", "layer7"}) {
        TclickChoice first;
        first.projectVersion = group == "layer6" ? 3 : 5;
        first.LoadFromIni(group, ini);
        auto out = TQVini::createEmpty();
        // Links can sit in a group that carries the layer's name, as "links:pits:qv_id" does, so
        // the target section is named before anything is saved into it.
        out->writestring("x", "name", "copy");
        first.SaveToIni("x", *out);
        // This choice is never told about version 3, so what is saved from "layer6" has to be
        // readable without that hint.
        TclickChoice second;
        second.LoadFromIni("x", *out);
        EXPECT_EQ(second.option, first.option) << group;
        EXPECT_EQ(second.commandLine, first.commandLine) << group;
        // Option 5 is written in the older form, which reads as one object at a time.
        EXPECT_EQ(second.allowMultiple, first.option != 5 && first.allowMultiple) << group;
        EXPECT_EQ(second.v4field, first.v4field) << group;
        EXPECT_EQ(second.getCommand(*a), first.getCommand(*a)) << group;
        // The key is written only to forbid several objects. "layer7" allows them and so writes no
        // key, yet it reads back as one at a time because of its older form.
        EXPECT_EQ(out->valueExists("x", "click multiple"), !first.allowMultiple) << group;
    }
    // A choice saved over an older form leaves none of its keys behind.
    TQVini again(project);
    c.LoadFromIni("layer2", again);
    c.option = 2;
    c.commandLine = "example.org";
    c.SaveToIni("layer2", again);
    TclickChoice d;
    d.LoadFromIni("layer2", again);
    EXPECT_EQ(d.option, 2u);
    EXPECT_FALSE(again.valueExists("layer2", "link-A1"));
    again.changed = false;
}

TEST_F(TclickChoiceTest, ProgramsGetTheirArgumentsWholeAndNoShell) {
    const std::string dir = home->path() + "run/";
    std::filesystem::create_directories(dir);
    // The script writes one argument per line to a temporary name and renames it when complete, so
    // the waiting test cannot read half a file.
    const std::string script = home->writeFile(
        "run/args.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir +
                           "out.tmp\"\nmv \"" + dir + "out.tmp\" \"" + dir + "out.txt\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // Both values hold shell syntax. If a shell read the command, it would create the files "x"
    // and "y".
    a->setdata("name", ";touch x");
    a->fcaption = "$(touch y)";
    click.option = TclickChoice::kProgram;
    // Tokens are filled in before the text is split. Quoted parts stay one argument, and doubled
    // quotes inside them become one quote. The unquoted caption "$(touch y)" splits at its blank
    // into "$(touch" and "y)", and the text in backticks splits in the same way.
    click.commandLine =
        "\"" + script + "\" \"a b\" \"say \"\"hi\"\"\" \"<name>\" <qv_caption> `touch z`";
    const std::string cmd = click.getCommand(*a);
    ASSERT_FALSE(cmd.empty());
    const auto cwd = std::filesystem::current_path();
    // The program starts in this folder, so a stray "touch" would leave its file where the last
    // check looks. The old folder is restored only after the output has arrived.
    std::filesystem::current_path(dir);
    click.execute(cmd);
    const std::string out = awaitFileText(dir + "out.txt");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(out, "a b\nsay \"hi\"\n;touch x\n$(touch\ny)\n`touch\nz`\n");
    for (const char* f : {"x", "y", "z"})
        EXPECT_FALSE(std::filesystem::exists(dir + f)) << f;
}

TEST_F(TclickChoiceTest, AProjectIsHandedOnAfterTheClickNotOpenedInIt) {
    const std::string project = home->writeFile("proj/next.geo", "[project]\r\n");
    click.option = TclickChoice::kProject;
    click.root = home->path() + "proj/";
    struct Counter {
        int opened = 0;
        void hit(plat::TObject*) { ++opened; }
    } counter;
    click.onOpenProject = TNotifyEvent(&counter, &Counter::hit);
    click.commandLine = "\"/moved/away/next.geo\" view2";
    EXPECT_EQ(click.getCommand(*a), "") << "the check wants the file where it is named";
    // Running is more lenient than checking: the named path does not exist, but a file called
    // "next.geo" lies in the root folder and is taken instead. The command kept for later names
    // that file in quotes, without the word "view2".
    click.execute("\"/moved/away/next.geo\" view2");
    EXPECT_EQ(click.key, project) << "found in the project's folder";
    EXPECT_EQ(click.pendingCommand, "\"" + project + "\"");
    EXPECT_EQ(counter.opened, 0) << "never from inside the click";
}

TEST_F(TclickChoiceTest, PerObjectFilesNeverStartAProgram) {
    std::vector<std::vector<std::string>> started;
    // The runner records the arguments instead of starting anything, and returns true so that the
    // caller sees a successful start.
    Tos::setShellRunner([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    const std::string doc = home->writeFile("proj/doc.txt", "text");
    // The file really exists, so the refusal below comes from its kind and not from a missing
    // file.
    const std::string exe = home->writeFile("proj/tool.exe", "MZ");
    click.option = TclickChoice::kPerObject;
    click.v4field = "name";
    click.root = home->path() + "proj/";
    a->setdata("name", exe);
    click.execute(click.getCommand(*a));
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(logged("never run"));
    // A document named by a path that no longer exists is found in the project's folder.
    a->setdata("name", "/elsewhere/doc.txt");
    click.execute(click.getCommand(*a));
    ASSERT_EQ(started.size(), 1u);
    // Only the last argument is compared, so the test does not depend on which opener comes before
    // the file.
    EXPECT_EQ(started[0].back(), doc);
    Tos::setShellRunner({});
}

} // namespace
} // namespace qv::test
