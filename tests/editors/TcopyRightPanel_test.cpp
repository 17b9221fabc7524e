#include "EditorsFixture.h"

#include "controls/TeditPlus.h"
#include "controls/TfileButton.h"
#include "editors/TcopyRightPanel.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::test::TcopyRightPanel_test {
namespace {

class CopyRightPanel : public EditorsFixture {
public:
    void SetUp() override {
        EditorsFixture::SetUp();
        panel = new TcopyRightPanel(form.get());
        panel->setParent(form.get());
        panel->onChange = {static_cast<CopyRightPanel*>(this), &CopyRightPanel::changed};
    }
    void changed(plat::TObject* sender) {
        EXPECT_EQ(sender, panel);
        ++changes;
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string file = home->path() + name;
        // Binary mode keeps the line endings exactly as given. The temporary stream closes at the
        // end of the statement, so the file is complete before its path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    TcopyRightPanel* panel = nullptr;
    int changes = 0;
};

TEST_F(CopyRightPanel, LinesTravelAsOneBarText) {
    panel->setBarText("(c) Survey|Crown copyright");
    // The memo ends every line with CR LF, the last one too; getBarText must not turn that into a
    // trailing "|".
    EXPECT_EQ(panel->memo->getText(), "(c) Survey\r\nCrown copyright\r\n");
    EXPECT_EQ(panel->getBarText(), "(c) Survey|Crown copyright");
    panel->setBarText("");
    EXPECT_EQ(panel->getBarText(), "");
    // Lines set by the owner are no change of the user's.
    EXPECT_EQ(changes, 0);
    // The copyright sign goes in at the caret, and the change is reported.
    panel->doClick(panel->but);
    EXPECT_EQ(panel->getBarText(), "\xC2\xA9 ");
    EXPECT_EQ(changes, 1);
}

TEST_F(CopyRightPanel, ImportsFromTextAndProjectFilesAndExports) {
    panel->setBarText("kept");
    struct Row {
        const char* name;
        const char* text;
        const char* lines;
    };
    // The order matters: the second row expects the lines imported by the first. In the project
    // rows only the first "=" separates key from value, so "3=B=C" gives "B=C".
    const Row rows[] = {
        {"blank lines dropped", "one\r\n\r\ntwo\n\nthree", "one|two|three"},
        {"project without the section keeps the lines", "[project]\r\ntitle=x\r\n",
         "one|two|three"},
        {"project section, empty values skipped",
         "[project]\r\ntitle=x\r\n[copyright messages]\r\n1=(c) A\r\n2=\r\n3=B=C\r\n", "(c) A|B=C"},
        {"project section of empty values empties the lines", "[copyright messages]\r\n1=\r\n", ""},
    };
    int expected = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const bool isProject = std::string(r.text).find('[') != std::string::npos;
        panel->importFile(write(isProject ? "p.geo" : "t.txt", r.text));
        EXPECT_EQ(panel->getBarText(), r.lines);
        // Each import reports exactly one change, even when the lines stay as they were.
        EXPECT_EQ(changes, ++expected);
    }
    panel->setBarText("(c) A|B");
    const std::string out = home->path() + "out.txt";
    ASSERT_TRUE(panel->exportFile(out));
    // Emptied first, so the lines checked below can only have come from the exported file.
    panel->setBarText("");
    panel->importFile(out);
    EXPECT_EQ(panel->getBarText(), "(c) A|B");
    EXPECT_FALSE(panel->exportFile(home->path() + "no/such/folder/out.txt"));
}

} // namespace
} // namespace qv::test::TcopyRightPanel_test
