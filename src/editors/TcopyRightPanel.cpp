#include "editors/TcopyRightPanel.h"

#include "controls/TQVbutton.h"
#include "controls/TeditPlus.h"
#include "controls/TfileButton.h"
#include "controls/r_edit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <bitset>

namespace qv {

namespace {

// Without an os object the pixel count is used unscaled, its fraction cut off.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

// bitset::set throws out_of_range for a type outside 0 to 255.
std::bitset<256> typesOf(std::initializer_list<int32_t> types) {
    std::bitset<256> set;
    for (const int32_t t : types)
        set.set(static_cast<std::size_t>(t));
    return set;
}

} // namespace

TcopyRightPanel::TcopyRightPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), backColour(dlgColour) {
    setBounds(0, 0, gp(250), gp(150));
    but = new TQVbutton(this);
    but->setParent(this);
    but->setCaption("\xC2\xA9");
    but->onClick = {this, &TcopyRightPanel::doClick};
    importBut = new TopenFileButton(this, typesOf({17, 20}), 17, "text");
    importBut->setParent(this);
    importBut->setCaption(word("general", "Import"));
    importBut->onResult = {this, &TcopyRightPanel::doClick};
    exportBut = new TsaveFileButton(this, typesOf({20}), 20, "text");
    exportBut->setParent(this);
    exportBut->setCaption("Export");
    exportBut->onResult = {this, &TcopyRightPanel::doClick};
    memo = new TMemoPlus(this);
    memo->setParent(this);
    memo->onChange = {this, &TcopyRightPanel::doClick};
    // Attached after the children are made, because doResize dereferences the buttons and the
    // memo; the setBounds at the top therefore lays nothing out, and the direct call does it.
    onResize = {this, &TcopyRightPanel::doResize};
    doResize(this);
}

TcopyRightPanel::~TcopyRightPanel() {
    onResize = {};
}

std::string TcopyRightPanel::getBarText() const {
    return memo->getbartext();
}

// Raises no onChange: a caller that needs the report raises it itself, as importFile does.
void TcopyRightPanel::setBarText(const std::string& text) {
    filling_ = true;
    memo->setbartext(text);
    filling_ = false;
}

void TcopyRightPanel::importFile(const std::string& file) {
    const int32_t type = os ? os->getFileType(file) : 0;
    if (type == 17) {
        TQVini ini(file, true);
        if (ini.sectionExists("copyright messages")) {
            plat::TStringList values;
            ini.ReadSectionValues("copyright messages", values);
            std::string joined;
            for (int i = 0; i < values.count(); ++i) {
                // Empty values are skipped, so "A", "", "B" are joined as "A|B" with no blank line
                // between.
                if (values[i].empty())
                    continue;
                if (!joined.empty())
                    joined += "|";
                joined += values[i];
            }
            setBarText(joined);
        }
    } else if (type == 20) {
        plat::TStringList lines;
        if (const auto text = plat::readWholeFile(file)) {
            std::string line;
            // The added line feed flushes a last line that has no line end of its own:
            // "a\r\n\r\nb" yields "a" and "b".
            for (const char c : *text + "\n") {
                if (c == '\n') {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    if (!line.empty())
                        lines.add(line);
                    line.clear();
                } else {
                    line += c;
                }
            }
            filling_ = true;
            memo->setList(lines);
            filling_ = false;
        }
    }
    // The one report for the import, since the memo's own were held back by filling_.
    if (onChange)
        onChange(this);
}

bool TcopyRightPanel::exportFile(const std::string& file) {
    plat::TStringList lines;
    memo->getLines(lines);
    std::string text;
    // The last line gets its line end too, and an empty list writes an empty text.
    for (int i = 0; i < lines.count(); ++i)
        text += lines[i] + "\r\n";
    return plat::writeFileAtomic(file, text);
}

void TcopyRightPanel::doClick(plat::TObject* sender) {
    if (sender == memo) {
        if (onChange && !filling_)
            onChange(this);
    } else if (sender == but) {
        // Held back so that the insertion is reported once, by the call below, and not also by the
        // memo.
        filling_ = true;
        memo->insertText("\xC2\xA9 ");
        filling_ = false;
        if (onChange)
            onChange(this);
    } else if (sender == importBut) {
        importFile(importBut->fname);
    } else if (sender == exportBut) {
        if (exportFile(exportBut->fname))
            r_edit::done();
        else
            r_base::yo("\"" + exportBut->fname + "\" not saved");
    }
}

void TcopyRightPanel::doResize(plat::TObject*) {
    // The clamps here and below keep sizes at 1 or more in a tiny panel. Unscaled, 250 by 150
    // gives a memo of 242 by 118.
    const int32_t w = std::max(width(), 1);
    importBut->setBounds(gp(4), gp(4), importBut->width(), gp(20));
    exportBut->setBounds(importBut->left() + importBut->width() + gp(2), gp(4), exportBut->width(),
                         gp(20));
    but->setBounds(std::max(w - gp(4) - but->width(), 0), gp(4), but->width(), gp(20));
    memo->setBounds(gp(4), gp(28), std::max(w - gp(8), 1), std::max(height() - gp(32), 1));
}

void TcopyRightPanel::paint() {
    canvas().brush().setColor(backColour);
    canvas().fillRect(clientRect());
}

} // namespace qv
