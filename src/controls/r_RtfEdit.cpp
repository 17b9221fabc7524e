/*
 * Builds a rich-text panel and keeps its toolbar and its text box in step. Toolbar events meet in
 * doclick, which tells the parts apart by pointer, writes the choice to the selection and raises
 * onChangeParam for most of them; a click in the text goes the other way, through showSelection.
 * Edits raise onChange, but loads hold it back with holdChange_. The size and token lists are
 * filled by layout, not by the constructor, so setters that touch the toolbar first check that the
 * size list has entries.
 */
#include "controls/r_RtfEdit.h"

#include "controls/TcolourButton.h"

#include "controls/TQVbutton.h"
#include "controls/TcharPickLt.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TfontPick.h"
#include "controls/TpickButtons.h"
#include "controls/r_Word.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/Messages.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/RichEdit.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace qv {

using plat::ui::TRichCharFormat;
using plat::ui::TRichParaFormat;

namespace {

// Scales a design measure through os; without os the value is used as it is, cut to a whole
// number.
int32_t gpx(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(v);
}

// Codes must lie in 0 to 255, since bitset::set throws for a position outside the set.
std::bitset<256> types(std::initializer_list<int32_t> codes) {
    std::bitset<256> b;
    for (const int32_t c : codes)
        b.set(static_cast<std::size_t>(c));
    return b;
}

// File type codes as getFileType returns them. The import button's filter and the branches of
// loadfromfile use the same four, so a new type needs both places.
constexpr int32_t kRtf = 19;
constexpr int32_t kTxt = 20;
constexpr int32_t kDoc = 32;
constexpr int32_t kDocx = 160;

} // namespace

// Each part is created with this panel as its owner, which is why the destructor deletes nothing.
// No bounds are set here; they come from layout, which runs on each resize.
TRtfEdit::TRtfEdit(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    rtfedit = new plat::ui::TRichEdit(this);
    rtfedit->setParent(this);
    rtfedit->onChange = {this, &TRtfEdit::boxChanged};
    rtfedit->onClick = {this, &TRtfEdit::doclick};
    rtfedit->onKeyUp = {this, &TRtfEdit::boxKeyUp};
    rtfedit->onKeyDown = {this, &TRtfEdit::boxKeyDown};
    fontPick = new TfontPick(this);
    fontPick->onClick = {this, &TRtfEdit::doclick};
    sizebox = new TcomboBox(this);
    sizebox->onClick = {this, &TRtfEdit::doclick};
    boldbox = new TcheckBox(this);
    boldbox->setCaption(word("styles", "Bold"));
    boldbox->onClick = {this, &TRtfEdit::doclick};
    italicbox = new TcheckBox(this);
    italicbox->setCaption(word("styles", "Italic"));
    italicbox->onClick = {this, &TRtfEdit::doclick};
    underlinebox = new TcheckBox(this);
    underlinebox->setCaption(word("styles", "Underline"));
    underlinebox->onClick = {this, &TRtfEdit::doclick};
    colBut = new TcolourButton(this);
    colBut->setCaption(word("styles", "Colour"));
    colBut->setstr("0");
    colBut->onSelect = {this, &TRtfEdit::doclick};
    charBut = new TQVbutton(this);
    charBut->setCaption("\xC2\xA9"); // ©
    charBut->colour = r_colour::FadeColour(0xFFFFFF, 0x0000FF, 15);
    charBut->setShowHint(true);
    charBut->onClick = {this, &TRtfEdit::doclick};
    tokenBox = new TcomboBox(this);
    tokenBox->onClick = {this, &TRtfEdit::doclick};
    cp = new TcharPickLt(this);
    cp->setParent(this);
    cp->setVisible(false);
    cp->onClick = {this, &TRtfEdit::doclick};
    openBut = new r_pick::TopenFileButton(this, types({kRtf, kTxt, kDoc, kDocx}), kRtf, "rtf");
    openBut->setCaption(word("general", "Import file"));
    openBut->onResult = {this, &TRtfEdit::openResult};
    saveBut = new r_pick::TsaveFileButton(this, types({kRtf}), kRtf, "rtf");
    saveBut->setCaption(word("general", "Export RTF file"));
    saveBut->onResult = {this, &TRtfEdit::saveResult};
    // Hidden by default, yet layout still gives it bounds, so showing it needs no further placing.
    saveBut->setVisible(false);
    setcolour(r_colour::levelcolour(2));
}

TRtfEdit::~TRtfEdit() = default;

void TRtfEdit::setcolour(TColor c) {
    fcolour = c;
    for (TcheckBox* b : {boldbox, italicbox, underlinebox})
        b->setColour(c);
    invalidate();
}

void TRtfEdit::resize() {
    TQVcontrol::resize();
    layout();
}

// L is the width of the left column with the style boxes and alignment buttons, and y runs down
// the rows to its right. The order matters: the alignment boxes take their bottom from y before
// the token row is added.
void TRtfEdit::layout() {
    const int32_t W = width();
    const int32_t H = height();
    const int32_t L = gpx(70) + 8;
    fontPick->setBounds(L + 4, 2, std::min(W - L - 8, gpx(250)), fontPick->height());
    int32_t y = 6 + fontPick->height();
    // An empty size list marks the first layout. The toolbar then takes its font name from the
    // box, unless one was set, and the line spacing from the selection at 20 twips a point, so 12
    // pt gives 240.
    if (sizebox->items().count() == 0) {
        if (fontPick->fontname().empty())
            fontPick->setname(rtfedit->font().name());
        setLineSpacing(rtfedit->selAttributes().size() * 20);
        for (const int32_t pt :
             {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72, 96})
            sizebox->add(std::to_string(pt) + " pt", pt);
        // Counted from 0, entry 7 is 12 pt.
        sizebox->setIndex(7);
    }
    if (static_cast<int32_t>(ftokens.size()) != tokenBox->items().count()) {
        tokenBox->items().clear();
        for (std::size_t i = 0; i < ftokens.size(); ++i)
            tokenBox->add(ftokens[i], static_cast<int32_t>(i));
        tokenBox->setIndex(0);
    }
    // Entry 0 is only the caption, so there are tokens to mention from two entries on.
    const bool tokens = ftokens.size() > 1;
    charBut->setHint(
        word("publish",
             fopen ? (tokens ? "Hide special characters and tokens" : "Hide special characters")
                   : (tokens ? "Show special characters and tokens" : "Show special characters")));
    charBut->setBounds(L + 4, y - 1, gpx(30), sizebox->height());
    sizebox->setBounds(L + gpx(40), y, gpx(60), sizebox->height());
    colBut->setBounds(L + gpx(110), y, std::max(colBut->width(), gpx(60)), sizebox->height());
    y += 4 + sizebox->height();
    boldbox->setBounds(4, 0, L - 8, 14);
    italicbox->setBounds(4, 14, L - 8, 14);
    underlinebox->setBounds(4, 28, L - 8, 14);
    // Three boxes with gaps of 2 share the column. With L at 78, bw is 22 and the boxes span 4 to
    // 26, 28 to 50 and 52 to 74.
    const int32_t bw = (L - 12) / 3;
    jlbox = TRect{4, 44, 4 + bw, y - 4};
    jcbox = TRect{jlbox.left + bw + 2, jlbox.top, jlbox.right + bw + 2, jlbox.bottom};
    jrbox = TRect{jcbox.left + bw + 2, jcbox.top, jcbox.right + bw + 2, jcbox.bottom};
    tokenBox->setVisible(!ftokens.empty());
    if (!ftokens.empty()) {
        tokenBox->setBounds(4, y, W - 8, tokenBox->height());
        y += 4 + tokenBox->height();
    }
    // The open character panel takes half the height left under the toolbar. With H 400 and y 60,
    // extra is 170: the text box gets 146 and ends at 206, where the panel starts, and 24 stay
    // free at the bottom for the file buttons.
    const int32_t extra = fopen ? (H - y) / 2 : 0;
    rtfedit->setBounds(0, y, W, std::max(H - y - extra - 24, 0));
    openBut->setBounds(0, H - 22, openBut->width(), 20);
    saveBut->setBounds(openBut->width() + 4, H - 22, saveBut->width(), 20);
    cp->setVisible(fopen);
    if (fopen) {
        cp->setFont(fontPick->fontname());
        cp->setBounds(0, H - extra - 24, W, extra);
    }
    invalidate();
}

void TRtfEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setColor(fcolour);
    c.fillRect(clientRect());
    c.pen().setColor(0);
    c.brush().setColor(0xFFFFFF);
    struct Strokes {
        int32_t from[4];
        int32_t less[4];
    };
    // One entry for each alignment box, in the order left, centre, right. For each of four
    // strokes, from is the inset at the left and less is how much the right end is pulled in: the
    // left icon varies only its ends, the right icon only its starts.
    const Strokes st[3] = {
        {{4, 4, 4, 4}, {0, 6, 4, 8}}, {{4, 7, 6, 8}, {0, 3, 2, 4}}, {{2, 8, 6, 10}, {0, 0, 0, 0}}};
    const TRect* boxes[3] = {&jlbox, &jcbox, &jrbox};
    const int32_t w = jlbox.width() - 4;
    for (int b = 0; b < 3; ++b) {
        const TRect& r = *boxes[b];
        c.rectangle(r);
        // A fifth of the height puts the four strokes at even steps inside the frame.
        const int32_t n = r.height() / 5;
        for (int k = 0; k < 4; ++k) {
            c.moveTo(r.left + st[b].from[k], r.top + n * (k + 1));
            c.lineTo(r.left + w - st[b].less[k], r.top + n * (k + 1));
        }
    }
}

void TRtfEdit::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    const TPoint p{x, y};
    // hit holds the alignment under the pointer, 1 left, 2 centre, 3 right and 0 for none;
    // mouseDown acts on it.
    hit = jlbox.contains(p) ? 1 : jcbox.contains(p) ? 2 : jrbox.contains(p) ? 3 : 0;
    sethand(hit != 0);
}

void TRtfEdit::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                         int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    // Refreshes hit for the pressed point, so that a press without a move before it doesn't act on
    // an old value.
    mouseMove(shift, x, y);
    if (hit == 0)
        return;
    TRichParaFormat p = rtfedit->paraAttributes();
    p.alignment = hit == 1   ? plat::ui::TRichAlignment::Left
                  : hit == 2 ? plat::ui::TRichAlignment::Center
                             : plat::ui::TRichAlignment::Right;
    // The mask limits the change to the alignment; spacing and the other paragraph settings stay
    // as they are.
    rtfedit->setParaAttributes(p, plat::ui::rpmAlignment);
}

// The unscaled value is kept in fspace, so that setLinePercent can apply a new percentage to it
// again without piling one scaling on another. The space before a paragraph is a quarter of the
// unscaled value.
void TRtfEdit::setLineSpacing(int32_t twips) {
    fspace = twips;
    TRichParaFormat p;
    p.spaceBefore = twips / 4;
    p.spaceAfter = 0;
    p.lineRule = plat::ui::TRichLineRule::Exactly;
    // Adding 50 rounds to the nearest twip: 250 twips at 115 percent give 28750, then 28800, then
    // 288. The 64-bit product keeps large values from overflowing.
    p.lineSpacing = static_cast<int32_t>((static_cast<int64_t>(fspacePercent) * twips + 50) / 100);
    rtfedit->setParaAttributes(p, plat::ui::rpmSpaceBefore | plat::ui::rpmSpaceAfter |
                                      plat::ui::rpmLineSpacing);
}

void TRtfEdit::setLinePercent(int32_t percent) {
    fspacePercent = percent;
    setLineSpacing(fspace);
}

void TRtfEdit::setTextColour(int32_t value) {
    showColour(value);
    TRichCharFormat f;
    f.color = value;
    rtfedit->setSelAttributes(f, plat::ui::rcmColor);
    if (onChangeParam)
        onChangeParam.raise(this);
}

// Copies the format of the selection to the toolbar and writes nothing to the document. A negative
// colour is shown as 0.
void TRtfEdit::showSelection() {
    const TRichCharFormat f = rtfedit->selAttributes();
    boldbox->setchecked(f.bold);
    italicbox->setchecked(f.italic);
    underlinebox->setchecked(f.underline);
    fontPick->setname(f.fontName);
    sizebox->settext(std::to_string(f.size()) + " pt");
    showColour(f.color < 0 ? 0 : f.color);
}

void TRtfEdit::showColour(int32_t value) {
    colourValue = value;
    colBut->setstr(std::to_string(value));
    colBut->invalidate();
}

void TRtfEdit::doclick(plat::TObject* sender) {
    setproc("doclick");
    seterr(sender ? sender->ClassName() : "nil");
    if (sender == rtfedit) {
        showSelection();
    } else if (sender == fontPick) {
        TRichCharFormat f;
        f.fontName = fontPick->fontname();
        rtfedit->setSelAttributes(f, plat::ui::rcmFont);
        // The character panel follows the font, so it shows the characters as they will be
        // inserted.
        cp->setFont(f.fontName);
        if (rtfedit->canFocus())
            rtfedit->setFocus();
        if (onChangeParam)
            onChangeParam.raise(this);
    } else if (sender == sizebox) {
        // Keeps digits and separators only, so "12 pt" becomes "12".
        std::string digits;
        for (const char ch : sizebox->gettext())
            if ((ch >= '0' && ch <= '9') || ch == ',' || ch == '.')
                digits += ch;
        const int32_t n = Tos::StrToInt(digits);
        // Sizes of 4 or less, as from a half-typed entry, leave the text alone. A size of 12 is
        // stored as 24 half points, and the line spacing follows at 240 twips.
        if (n > 4) {
            TRichCharFormat f;
            f.halfPoints = n * 2;
            rtfedit->setSelAttributes(f, plat::ui::rcmSize);
            setLineSpacing(n * 20);
        }
        if (onChangeParam)
            onChangeParam.raise(this);
    } else if (sender == boldbox || sender == italicbox || sender == underlinebox) {
        // All three flags are filled in, but the mask names only the clicked box, so a selection
        // with mixed styles keeps the other two.
        TRichCharFormat f;
        f.bold = boldbox->checked();
        f.italic = italicbox->checked();
        f.underline = underlinebox->checked();
        rtfedit->setSelAttributes(f, sender == boldbox     ? plat::ui::rcmBold
                                     : sender == italicbox ? plat::ui::rcmItalic
                                                           : plat::ui::rcmUnderline);
        if (onChangeParam)
            onChangeParam.raise(this);
    } else if (sender == colBut) {
        const TColor picked = colBut->getcolI();
        // A negative value is no colour to apply, so the selection keeps its own.
        if (picked >= 0)
            setTextColour(picked);
    } else if (sender == charBut) {
        fopen = !fopen;
        layout();
        if (onChangeParam)
            onChangeParam.raise(this);
    } else if (sender == tokenBox) {
        const int32_t i = tokenBox->getIndex();
        // Entry 0 is the caption and inserts nothing. Going back to it afterwards makes the list
        // show its caption again, ready for the next pick.
        if (i > 0 && i < static_cast<int32_t>(ftokens.size()))
            rtfedit->setSelText(ftokens[static_cast<std::size_t>(i)]);
        tokenBox->setIndex(0);
    } else if (sender == cp) {
        if (cp->result != 0)
            rtfedit->setSelText(plat::fromUtf32(std::u32string(1, cp->result)));
    }
    setproc("");
}

void TRtfEdit::openResult(plat::TObject*) {
    // loadBytes holds back the box's change events, so a successful import is announced once,
    // here.
    if (loadfromfile(openBut->fname) && onChange)
        onChange.raise(this);
}

void TRtfEdit::saveResult(plat::TObject*) {
    savetofile(saveBut->fname);
}

void TRtfEdit::boxChanged(plat::TObject*) {
    if (!holdChange_ && onChange)
        onChange.raise(this);
}

void TRtfEdit::boxKeyDown(plat::TObject*, uint16_t& k, plat::ui::TShiftState) {
    // Remembered for boxKeyUp, which compares it with the released key to see whether the box got
    // the press.
    downKey_ = k;
}

void TRtfEdit::boxKeyUp(plat::TObject*, uint16_t& k, plat::ui::TShiftState) {
    // An arrow whose key-down reached the box has moved the caret already; only one that the
    // program's message hook took away is moved here.
    if (downKey_ == k) {
        // Cleared, so that a later release of the same key without a press reaching the box is
        // moved below.
        downKey_ = 0;
        return;
    }
    const int32_t at = rtfedit->selStart();
    switch (k) {
    case plat::ui::VK_LEFT: {
        // A line break is one step.
        const std::u32string& t = rtfedit->document().text;
        // A CR LF pair must not be split. In "a\r\nb" the caret at 3 goes to 1; the test for 2 or
        // more guards the read two places back.
        if (at > 0)
            rtfedit->setSelStart(at >= 2 && t[static_cast<std::size_t>(at - 1)] == U'\n' &&
                                         t[static_cast<std::size_t>(at - 2)] == U'\r'
                                     ? at - 2
                                     : at - 1);
        break;
    }
    case plat::ui::VK_RIGHT: {
        const std::u32string& t = rtfedit->document().text;
        const auto i = static_cast<std::size_t>(at);
        // The same step forwards: in "a\r\nb" the caret at 1 goes to 3. The size check comes
        // first, so nothing is read past the end of the text.
        rtfedit->setSelStart(i + 1 < t.size() && t[i] == U'\r' && t[i + 1] == U'\n' ? at + 2
                                                                                    : at + 1);
        break;
    }
    case plat::ui::VK_UP:
        goToPriorLine();
        break;
    case plat::ui::VK_DOWN:
        GoToNextLine();
        break;
    default:
        break;
    }
}

std::string TRtfEdit::fontname() const {
    return fontPick->fontname();
}

// Before the first layout only the box's font is set; layout later copies the name to the picker
// if that is still empty.
void TRtfEdit::setFontname(const std::string& value) {
    rtfedit->font().setName(value);
    if (sizebox->items().count() > 0)
        fontPick->setname(value);
}

int32_t TRtfEdit::fontsize() const {
    return rtfedit->font().size();
}

void TRtfEdit::setFontsize(int32_t points) {
    rtfedit->font().setSize(points);
    if (sizebox->items().count() > 0) {
        sizebox->settext(std::to_string(points) + " pt");
        setLineSpacing(points * 20);
    }
}

int32_t TRtfEdit::fontcolour() const {
    return rtfedit->font().color();
}

void TRtfEdit::setFontcolour(int32_t value) {
    rtfedit->font().setColor(value);
    showColour(value);
}

bool TRtfEdit::bold() const {
    return boldbox->checked();
}

bool TRtfEdit::italic() const {
    return italicbox->checked();
}

bool TRtfEdit::underline() const {
    return underlinebox->checked();
}

int32_t TRtfEdit::GetLineFromChar(int32_t index) const {
    return rtfedit->lineFromChar(index);
}

int32_t TRtfEdit::GetLineIndex(int32_t line) const {
    return rtfedit->charFromLine(line);
}

// Moves to the first character of the next displayed line, without keeping the column; on the last
// line the caret stays.
void TRtfEdit::GoToNextLine() {
    const int32_t line = GetLineFromChar(rtfedit->selStart());
    if (line + 1 < rtfedit->displayLineCount())
        rtfedit->setSelStart(GetLineIndex(line + 1));
}

void TRtfEdit::goToPriorLine() {
    const int32_t line = GetLineFromChar(rtfedit->selStart());
    if (line > 0)
        rtfedit->setSelStart(GetLineIndex(line - 1));
}

std::string TRtfEdit::gettext() const {
    return rtfedit->saveToBytes();
}

// asRtf is a demand, not a format switch: bytes that don't look like RTF are refused before the
// box is touched. Otherwise the box gets the bytes as they are, with onChange held back, and
// lastError is cleared.
bool TRtfEdit::loadBytes(const std::string& bytes, bool asRtf) {
    if (asRtf && !plat::ui::looksLikeRtf(bytes)) {
        lastError = "not an RTF document";
        return false;
    }
    holdChange_ = true;
    rtfedit->loadFromBytes(bytes);
    holdChange_ = false;
    lastError.clear();
    return true;
}

void TRtfEdit::settext(const std::string& value) {
    if (value.empty()) {
        // An empty value on the very first call leaves the box as it is; firstTime is cleared
        // after any call, so the next empty value does clear the text.
        if (!firstTime) {
            holdChange_ = true;
            rtfedit->setText("");
            holdChange_ = false;
        }
    } else if (!loadBytes(value, plat::ui::looksLikeRtf(value))) {
        log("TrtfEdit.settext " + lastError + " " + value);
    }
    firstTime = false;
}

// Type 0, which also stands in when os is absent, matches no branch and ends in the refusal at the
// bottom. Text files skip the RTF check that RTF files must pass.
bool TRtfEdit::loadfromfile(const std::string& fileName) {
    const int32_t type = os ? os->getFileType(fileName) : 0;
    if (type == kRtf || type == kTxt) {
        int err = 0;
        const std::optional<std::string> bytes = plat::readWholeFile(fileName, err);
        if (!bytes) {
            lastError = "cannot read " + fileName;
            return false;
        }
        if (!loadBytes(*bytes, type == kRtf)) {
            lastError = fileName + ": " + lastError;
            return false;
        }
        return true;
    }
    if (type == kDoc || type == kDocx) {
        // A fresh private file for each conversion: nothing an earlier import left is loaded.
        std::string tmp = (os ? os->getTempDir() : std::string{"/tmp/"});
        if (tmp.empty() || tmp.back() != '/')
            tmp += '/';
        std::string pattern = tmp + "import-XXXXXX.rtf";
        // mkstemps writes the unique name over the six X's, so it needs a writable,
        // null-terminated copy. The 4 is the length of the ".rtf" suffix it must leave alone.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const int fd = ::mkstemps(buf.data(), 4);
        if (fd < 0) {
            lastError = "cannot make a temporary file";
            return false;
        }
        ::close(fd);
        const std::string target = buf.data();
        std::string why;
        bool ok = doc2rtf(fileName, target, &why);
        if (ok) {
            const std::optional<std::string> bytes = plat::readWholeFile(target);
            // A conversion counts only if its output can be read and passes the RTF check. The
            // temporary file is removed either way, and lastError is set last, over anything
            // loadBytes left there.
            ok = bytes && loadBytes(*bytes, true);
            if (!ok)
                why = "the converted file cannot be read";
        }
        ::unlink(target.c_str());
        lastError = ok ? std::string{} : why;
        return ok;
    }
    lastError = "not a type the editor imports";
    return false;
}

bool TRtfEdit::savetofile(const std::string& fileName) {
    std::string err;
    if (!plat::writeFileAtomic(fileName, gettext(), &err)) {
        lastError = err;
        return false;
    }
    lastError.clear();
    return true;
}

} // namespace qv
