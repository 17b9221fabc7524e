/*
 * Groups objects by the text of one chosen field and writes a drawing file for each group. setg
 * fills the field list with built-in fields and the collection's own columns, and each row's id is
 * the code that valueText switches on. Both the list on screen and save get their groups from
 * group, so the files match the values shown as long as the objects have not changed in between.
 * Only the value texts are kept between calls; the groups are built afresh each time.
 */
#include "navigation/TfieldSelectPage.h"

#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Report.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qv {

namespace {

using r_navigate_detail::gp;

// The longest file name the file systems we write to take, in bytes.
constexpr std::size_t maxNameBytes = 255;

std::string justificationWord(int32_t code) {
    switch (code) {
    case 0:
        return "left";
    case 2:
        return "right";
    case 6:
        return "centre";
    case 32:
        return "stretch";
    default:
        // An unlisted code is given as its number, so objects with different codes do not fall
        // into one group.
        return std::to_string(code);
    }
}

// "/", NUL and the other control characters as "_".
std::string safeName(std::string text) {
    for (char& c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as control
        // characters; the cast keeps UTF-8 letters intact.
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || b < 0x20 || b == 0x7F)
            c = '_';
    }
    return text;
}

// The text cut to at most `bytes`, never inside a UTF-8 sequence.
std::string cutTo(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // text[end] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's start: "aé" is three bytes, and cut to two it gives "a", not "a" and
    // half a letter.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

TfieldSelectPage::TfieldSelectPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    fieldBox = new TlistBox(this);
    fieldBox->onClick = {this, &TfieldSelectPage::doClick};
    valueBox = new Tmemo(this);
    valueBox->setReadOnly(true);
    valueBox->setScrollBars(plat::ui::TScrollStyle::ssVertical);
    onResize = {this, &TfieldSelectPage::doResize};
    setBounds(left(), top(), gp(300), gp(200));
}

TfieldSelectPage::~TfieldSelectPage() = default;

void TfieldSelectPage::setg(TgobArray* collection) {
    fg = collection;
    withText = false;
    // Stops at the first text object. With a null collection withText stays false and only the
    // three default fields are listed.
    for (int32_t i = 0; fg && i < fg->getcount() && !withText; ++i)
        if (const Tgob* gob = fg->getItem(i))
            withText = gob->obType() == obText;
    fieldBox->clear();
    fieldBox->add(word("general", "default caption"), gobcol::caption);
    fieldBox->add(word("general", "default id"), gobcol::id);
    fieldBox->add(word("general", "default style number"), gobcol::styleNumber);
    if (withText) {
        fieldBox->add(word("general", "text justification"), gobcol::hJustify);
        fieldBox->add(word("general", "text height"), gobcol::textHeight);
        fieldBox->add(word("general", "text rotation"), gobcol::textRotation);
    }
    if (fg && fg->hasColumns()) {
        const Tcolumns& columns = fg->getColumns();
        // A column's row id is its index, which valueText passes to getcol after its switch has
        // dealt with the gobcol codes. The two sets of ids must therefore not overlap.
        for (int32_t c = 0; c < columns.getcount(); ++c)
            fieldBox->add(columns.getName(c), c);
    }
    // Row 2 is the third row added above, the style number; a change in the order of the first
    // rows has to be matched here.
    fieldBox->setItemIndex(2);
    showValues();
}

int32_t TfieldSelectPage::field() const {
    return fieldBox->getItemId();
}

std::string TfieldSelectPage::valueText(Tgob& gob, int32_t field) {
    std::string v;
    switch (field) {
    case gobcol::caption:
        v = gob.fcaption;
        break;
    case gobcol::id:
        v = gob.fid;
        break;
    case gobcol::styleNumber:
        // Only the last four digits count, so styles 20015 and 15 both give "15" and share a
        // group.
        v = std::to_string(gob.styleNumber % 10000);
        break;
    case gobcol::hJustify:
        v = justificationWord(gob.fHjustify);
        break;
    // Values are grouped by this text, so heights of 2.001 and 2.004 land together under two
    // decimals.
    case gobcol::textHeight:
        v = Tos::DoubleToStrUK(2, gob.textheight);
        break;
    case gobcol::textRotation:
        v = Tos::DoubleToStrUK(2, gob.textrotation);
        break;
    default:
        // A negative id that is no built-in field, such as -1 before setg, gives an empty text and
        // so "blank".
        v = field >= 0 ? gob.getcol(field) : std::string();
    }
    return v.empty() ? word("general", "blank") : v;
}

void TfieldSelectPage::group(std::vector<std::string>& values,
                             std::vector<std::vector<Tgob*>>& members) const {
    values.clear();
    members.clear();
    if (!fg)
        return;
    const int32_t f = field();
    // Maps each value text to its position in both output vectors, which grow together. Values A,
    // B, A give positions 0 and 1, with the first and third objects in members[0].
    std::unordered_map<std::string, std::size_t> slot;
    for (int32_t i = 0; i < fg->getcount(); ++i) {
        Tgob* gob = fg->getItem(i);
        if (!gob)
            continue;
        std::string v = valueText(*gob, f);
        // The map keeps its own copy of the text, so v can be moved into values afterwards. The
        // size passed in is the position that a new value is about to take.
        const auto [it, added] = slot.try_emplace(v, values.size());
        if (added) {
            values.push_back(std::move(v));
            members.emplace_back();
        }
        members[it->second].push_back(gob);
    }
}

void TfieldSelectPage::showValues() {
    std::vector<std::vector<Tgob*>> members;
    group(values_, members);
    valueBox->lines().clear();
    // A caption of several lines shows on one, its line breaks as "|".
    for (const std::string& v : values_)
        valueBox->lines().add(Tos::Bartext(v));
}

std::string TfieldSelectPage::fileNameOf(const std::string& prefix, const std::string& value,
                                         int32_t copy) {
    // The ending is built first and its length set aside, so the cut never touches the copy number
    // or the extension. For copy 2 it is " (2).dra", 8 bytes, which leaves 247 for prefix and
    // value together.
    const std::string tail = (copy > 1 ? " (" + std::to_string(copy) + ")" : "") + ".dra";
    return cutTo(safeName(prefix + "-" + value), maxNameBytes - tail.size()) + tail;
}

bool TfieldSelectPage::save(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> values;
    std::vector<std::vector<Tgob*>> members;
    group(values, members);
    std::string dir = folder;
    // An empty folder gets no slash, so the file names stay relative instead of pointing at the
    // root.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    std::unordered_set<std::string> used;
    std::string failed;
    for (std::size_t k = 0; k < values.size(); ++k) {
        std::string file = fileNameOf(prefix, values[k]);
        // insert fails on a name already used in this run, and the next copy number is tried.
        // Values "a/b" and "a_b" both come to "a_b", so the second file ends in "a_b (2).dra".
        for (int32_t copy = 2; !used.insert(file).second; ++copy)
            file = fileNameOf(prefix, values[k], copy);
        // The objects are written by reference: the working collection never owns them.
        TgobArray work;
        work.owned = false;
        // fg cannot be null here: without a collection group returns no values and the loop does
        // not run.
        work.inheritColumns(*fg);
        for (Tgob* gob : members[k])
            work.addKeeping(gob);
        TwriteDra writer;
        // Rejected objects count as a failure even when the write itself succeeds. The loop goes
        // on, so that one bad file does not hold back the others.
        if (!writer.write(work, dir + file) || writer.rejected > 0)
            failed += "\n" + dir + file + (writer.err.empty() ? "" : ": " + writer.err);
    }
    if (failed.empty())
        return true;
    const std::string text = word("general", "Some files were not written completely:") + failed;
    r_base::log(text);
    plat::report(plat::ReportKind::Error, text);
    return false;
}

void TfieldSelectPage::doClick(plat::TObject* sender) {
    if (sender == fieldBox)
        showValues();
}

void TfieldSelectPage::doResize(plat::TObject*) {
    layout();
}

void TfieldSelectPage::layout() {
    const int32_t margin = gp(4);
    const int32_t top = gp(18);
    // Two equal boxes share what three margins leave. With a width of 300 and margins of 4 each is
    // 144 wide, and the second starts at 152.
    const int32_t w = (width() - 3 * margin) / 2;
    const int32_t h = std::max(0, height() - top - margin);
    fieldBox->setBounds(margin, top, w, h);
    valueBox->setBounds(2 * margin + w, top, w, h);
    invalidate();
}

void TfieldSelectPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(TRect{0, 0, width(), height()});
    // A clear brush keeps the captions from being drawn on filled boxes; it is set back to solid
    // at the end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(fieldBox->left(), gp(2), word("data", "fields"));
    c.textOut(valueBox->left(), gp(2), word("data", "values"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
