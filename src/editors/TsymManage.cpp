/*
 * Manages the symbols of a library through a list whose rows stand in the same order as the
 * library's entries, so one index serves both. Button and menu events arrive in doclick, which
 * changes the library and the list together and then reselects through setIndex. New symbols from
 * whatever source are turned into definition text and go through addSymbol. A library opened for
 * import is held apart in symbols2 and symb2 until chosen rows are copied over. The library and
 * its list come from outside and may be null, which the methods that use them check first.
 */
#include "editors/TsymManage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TPopFontChar.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TfontPick.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/Ttabs.h"
#include "controls/TwinFilePicker.h"
#include "controls/r_edit.h"
#include "editors/TeditCtrl2.h"
#include "editors/TpickSymbol.h"
#include "editors/TsymEdit.h"
#include "editors/r_symbolEdit_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_fileBase.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace qv {

namespace {

using r_symbolEdit::gp;

// Side in pixels of the square bitmap LoadChar draws on; it also serves to turn y round between
// bitmap rows and drawing coordinates.
constexpr int32_t kCharBitmap = 1200;

// The numbers must lie in 0 to 255, as bitset::set throws for a position outside the set.
std::bitset<256> typesOf(std::initializer_list<int32_t> types) {
    std::bitset<256> set;
    for (const int32_t t : types)
        set.set(static_cast<std::size_t>(t));
    return set;
}

// The definition text of a library line: what follows its code and "=".
std::string afterCode(const std::string& line) {
    // Cuts at the first "=", so "1005=a=b" gives "a=b"; text without "=" comes back whole.
    // Dropping the code lets the receiving library give the symbol a code of its own.
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(eq + 1);
}

} // namespace

TsymManage::TsymManage(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), fms(style) {
    auto button = [this](const std::string& caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        if (!caption.empty())
            b->setCaption(caption);
        b->onClick = {this, &TsymManage::doclick};
        return b;
    };
    delBut = button(word("styles", "Delete symbol"));
    upBut = button({});
    upBut->option = 5;
    downBut = button({});
    downBut->option = 6;
    newBut = new TquickButton(this);
    newBut->setParent(this);
    newBut->setCaption(word("styles", "New symbol"));
    // The ids 1 to 4 are the cases of importSymbol; doclick hands the chosen id on unchanged, so
    // the two must be kept in step.
    newBut->root->add(word("styles", "blank symbol"), 1);
    newBut->root->add(word("styles", "from font character"), 2);
    newBut->root->add(word("styles", "from DRA file"), 3);
    newBut->root->add(word("styles", "from a standard symbol"), 4);
    newBut->onresult = {this, &TsymManage::doclick};
    sortBut = button(word("styles", "Sort alphabetically"));
    dupBut = button(word("styles", "Duplicate symbol"));
    importBut = new TopenFileButton(this, typesOf({17, 129}), 129, "symbols");
    importBut->setParent(this);
    importBut->setCaption(word("styles", "Import symbols"));
    importBut->onResult = {this, &TsymManage::doclick};
    copyBut = button("<<< " + word("", "Import") + " <<<");
    copyBut->setEnabled(false);
    exportBut = new TsaveFileButton(this, typesOf({129}), 129, "symbols");
    exportBut->setParent(this);
    exportBut->setCaption(word("styles", "Export symbols"));
    exportBut->onResult = {this, &TsymManage::doclick};
    listBox2 = new TlistBox(this);
    listBox2->setParent(this);
    listBox2->setMultiSelect(true);
    listBox2->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox2->setItemHeight(gp(32));
    listBox2->onDrawItem = {this, &TsymManage::dodrawItem};
    listBox2->onClick = {this, &TsymManage::doclick};
    // Hidden until importFile has filled it; meanwhile paint draws an empty frame in its place.
    listBox2->setVisible(false);
    listBox3 = new TlistBox(this);
    listBox3->setParent(this);
    listBox3->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    listBox3->setItemHeight(gp(32));
    listBox3->onDrawItem = {this, &TsymManage::dodrawItem};
    listBox3->readonly = true;
    onResize = {this, &TsymManage::doresize};
}

TsymManage::~TsymManage() {
    onResize = {};
    onChanged = {};
}

// Keeps findex below the row count, which lets other methods use it as a row once it is known not
// to be negative. With an empty or absent list 0 becomes -1, meaning no selection. Call it after
// the list has been changed, since it limits against the present count.
void TsymManage::setIndex(int32_t index) {
    const int32_t rows = listBox != nullptr ? listBox->count() : 0;
    if (index >= rows)
        index = rows - 1;
    findex = index;
    if (listBox != nullptr && listBox->itemIndex() != findex)
        listBox->setItemIndex(findex);
    UpdateButtons();
}

// Reads findex and the row count, so it has to run after both are up to date; setIndex sees to
// that by calling it last.
void TsymManage::UpdateButtons() {
    const int32_t n = listBox != nullptr ? listBox->count() : 0;
    delBut->setEnabled(findex >= 0);
    dupBut->setEnabled(findex >= 0);
    upBut->setEnabled(findex > 0);
    downBut->setEnabled(findex >= 0 && findex < n - 1);
    sortBut->setEnabled(n > 1);
    exportBut->setEnabled(n > 0);
    if (editT != nullptr) {
        editT->grayed = findex < 0;
        if (tabs != nullptr) {
            const int32_t at = tabs->IndexOfID(editT->id);
            // A findex of 0 or more implies that a list exists, because setIndex limits it to -1
            // without one; that is why the list is used here untested.
            tabs->setname(at, findex < 0 ? std::string("Edit symbol")
                                         : "Edit symbol: " + listBox->items().strings(findex));
            tabs->redrawtabs();
        }
    }
}

void TsymManage::refreshlist() {
    if (listBox == nullptr || symbols == nullptr)
        return;
    listBox->items().clear();
    // An entry that yields no symbol still gets a row, with an empty name and code 0. Skipping it
    // would shift the later rows against the library's indexes.
    for (int32_t i = 0; i < symbols->getcount(); ++i) {
        TsymbolElements* s = symbols->getItem(i);
        listBox->add(s != nullptr ? s->name : std::string(), s != nullptr ? s->code : 0);
    }
    setIndex(-1);
}

// Inserts before the selected symbol, or appends when none is selected, and then selects the new
// one. With row 2 selected the new symbol becomes row 2 and the old one row 3.
void TsymManage::addSymbol(const std::string& definition) {
    if (symbols == nullptr || listBox == nullptr)
        return;
    int32_t at = 0;
    if (findex < 0) {
        at = symbols->add(definition);
    } else {
        symbols->insert(findex, definition);
        // The return value of insert is a code, not a position, so the position is taken from
        // findex.
        at = findex;
    }
    TsymbolElements* s = symbols->getItem(at);
    const std::string rowText = s != nullptr ? s->name : std::string();
    const int32_t code = s != nullptr ? s->code : 0;
    if (at >= listBox->count())
        listBox->add(rowText, code);
    else
        listBox->items().insert(at, rowText,
                                reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(code)));
    setIndex(at);
    listBox->invalidate();
    if (onChanged)
        onChanged(this);
}

// The symbol is named after font and code point, so "A" (65) in a font called Serif becomes
// "Serif:65". An empty definition stands for both failures, no drawing and a drawing without
// extent, and the library is then left as it was.
bool TsymManage::fromFontChar(char32_t ch, const std::string& fontName, bool bold, bool italic) {
    std::unique_ptr<TgobArray> drawing = LoadChar(ch, fontName, bold, italic);
    const std::string symbolName = fontName + ":" + std::to_string(static_cast<uint32_t>(ch));
    const std::string def = drawing ? saveg(*drawing, symbolName) : std::string();
    if (def.empty()) {
        r_base::yo(symbolName + ": the character has no outline");
        return false;
    }
    addSymbol(def);
    return true;
}

bool TsymManage::fromDrawing(const std::string& file) {
    TgobArray* read = nullptr;
    if (!r_Dra::ReadDraFile(read, file) || read == nullptr) {
        r_base::yo("\"" + file + "\" is no drawing");
        return false;
    }
    // The reader hands over a raw pointer; from here the drawing is freed on every way out.
    std::unique_ptr<TgobArray> drawing(read);
    std::string base = r_fileBase::ExtractFileName(file);
    const std::size_t dot = base.rfind('.');
    // Removes the last extension only: "tree.v2.dra" gives "tree.v2". A name whose only dot comes
    // first is kept whole, as it would otherwise become empty.
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    const std::string def = saveg(*drawing, TeditCtrl2::cleanName(base));
    if (def.empty()) {
        r_base::yo("\"" + file + "\" has no extent: no symbol made");
        return false;
    }
    addSymbol(def);
    return true;
}

void TsymManage::importSymbol(int32_t way) {
    const std::string newWord = word("general", "New");
    switch (way) {
    case 1:
        // A blank symbol is a definition made of nothing but its name.
        addSymbol(newWord);
        break;
    case 2: {
        TPopFontChar pop(*newBut);
        if (pop.execute())
            (void)fromFontChar(pop.ch, pop.fp->fontname(), pop.boldBox->fchecked,
                               pop.italicBox->fchecked);
        break;
    }
    case 3: {
        TwinFilePicker picker;
        picker.filter = typesOf({1});
        picker.defaultext = 1;
        if (picker.open("symbols"))
            (void)fromDrawing(picker.fname);
        break;
    }
    case 4: {
        TpickSymbol2 pick(nullptr);
        if (pick.execute(*newBut) && pick.sy != nullptr) {
            // The picked symbol goes with the picker: take its definition first.
            TsymbolElements copy;
            copy.assign(*pick.sy);
            copy.name = word("general", "copy of") + " " + pick.sy->name;
            addSymbol(afterCode(copy.getdef()));
        }
        break;
    }
    default:
        break;
    }
}

// Opens a file as a second library to choose from, without touching the edited one. Opening
// another file replaces the earlier choice.
void TsymManage::importFile(const std::string& file) {
    // symb2 holds a plain pointer to symbols2, so it has to go before the library it points to is
    // replaced.
    symb2.reset();
    symbols2 = std::make_unique<TcustomSymbols>(file);
    symbols2->readonly = true;
    symb2 = std::make_unique<TmicroSymbols>();
    symb2->loadSymbols(*symbols2);
    symb2->StyleSetSymbols = symbols2.get();
    listBox2->items().clear();
    for (int32_t i = 0; i < symbols2->getcount(); ++i) {
        TsymbolElements* s = symbols2->getItem(i);
        listBox2->add(s != nullptr ? s->name : std::string(), s != nullptr ? s->code : 0);
    }
    listBox2->setVisible(true);
    copyBut->setEnabled(false);
    invalidate();
}

// Returns false both without a library and when saving fails; doclick turns that into the message
// to the user.
bool TsymManage::exportFile(const std::string& file) {
    if (symbols == nullptr || !symbols->saveToFile(file))
        return false;
    r_edit::done();
    return true;
}

// Common handler for the buttons, the menu and the import list; the sender decides what is done.
// The conditions on findex are repeated here and do not rely on the buttons being disabled.
void TsymManage::doclick(plat::TObject* sender) {
    if (symbols == nullptr || listBox == nullptr)
        return;
    const int32_t n = listBox->count();
    if ((sender == upBut && findex > 0) || (sender == downBut && findex >= 0 && findex < n - 1)) {
        const int32_t other = sender == upBut ? findex - 1 : findex + 1;
        // Text and code are read before the row is removed. Moving row 3 down: after the removal
        // the old row 4 stands at 3, so inserting at 4 puts the moved row behind it, which matches
        // the swap in the library.
        const std::string text = listBox->items().strings(findex);
        plat::TObject* id = listBox->items().objects(findex);
        listBox->items().remove(findex);
        listBox->items().insert(other, text, id);
        symbols->swap(findex, other);
        setIndex(other);
        listBox->invalidate();
    } else if (sender == delBut && findex >= 0 && findex < n) {
        listBox->items().remove(findex);
        symbols->Delete(findex);
        // Selects the row above the deleted one, or the new first row if the first was deleted.
        // When the list is now empty, setIndex turns the 0 into -1.
        setIndex(findex > 0 ? findex - 1 : 0);
        listBox->invalidate();
        if (onChanged)
            onChanged(this);
    } else if (sender == sortBut) {
        sortByName(*symbols);
        refreshlist();
    } else if (sender == importBut) {
        importFile(importBut->fname);
    } else if (sender == listBox2) {
        copyBut->setEnabled(listBox2->selCount() > 0);
    } else if (sender == copyBut && symbols2) {
        // Row i of the import list is entry i of symbols2, as importFile filled it in that order.
        // Rows are unselected as they are taken.
        for (int32_t i = 0; i < listBox2->count(); ++i) {
            if (!listBox2->selected(i))
                continue;
            TsymbolElements* imported = symbols2->getItem(i);
            if (imported != nullptr) {
                takeSymbol(*symbols, *imported, symbols2->list[i]);
            }
            listBox2->setSelected(i, false);
        }
        symbols->changed = true;
        // Copying may have replaced symbols or appended new ones, so the list is filled anew
        // instead of being patched.
        refreshlist();
        copyBut->setEnabled(false);
        if (onChanged)
            onChanged(this);
    } else if (sender == exportBut) {
        if (!exportFile(exportBut->fname))
            r_base::yo("\"" + exportBut->fname + "\" not saved");
    } else if (sender == dupBut && findex >= 0 && findex < n) {
        // The copy goes directly below its original. Its text is passed without the code, and the
        // code that insert returns is stored with the new row, since drawing looks symbols up by
        // it.
        const int32_t code = symbols->insert(findex + 1, afterCode(symbols->list[findex]));
        listBox->items().insert(findex + 1, listBox->items().strings(findex),
                                reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(code)));
        setIndex(findex + 1);
        listBox->invalidate();
    } else if (sender == newBut) {
        if (newBut->resultId > 0)
            importSymbol(newBut->resultId);
    }
}

// Sorts by name without regard to case; symbols with equal names keep their order because the sort
// is stable. The list is not touched, so the caller has to refill it.
void TsymManage::sortByName(TcustomSymbols& library) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int32_t i = 0; i < library.getcount(); ++i) {
        TsymbolElements* s = library.getItem(i);
        std::string lower = s != nullptr ? s->name : std::string();
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        rows.emplace_back(lower, library.list[i]);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Rebuilt through the library's own operations: its code index stays true.
    for (int32_t target = 0; target < static_cast<int32_t>(rows.size()); ++target) {
        // Puts one line in place per round, looking only from target on because the earlier places
        // are settled. From C, A, B: round 0 finds A at 1 and swaps to A, C, B; round 1 finds B at
        // 2 and swaps to A, B, C.
        for (int32_t j = target; j < library.getcount(); ++j)
            if (library.list[j] == rows[static_cast<std::size_t>(target)].second) {
                if (j != target)
                    library.swap(j, target);
                break;
            }
    }
    library.changed = true;
}

// Matches by code, not by name: a symbol whose code the library already has is overwritten where
// it stands, and one with a new code is added. Two symbols of the same name but different codes
// therefore both remain.
void TsymManage::takeSymbol(TcustomSymbols& library, TsymbolElements& symbol,
                            const std::string& line) {
    if (library.exists(symbol.code)) {
        if (TsymbolElements* mine = library.find(symbol.code)) {
            mine->setdef(line);
            library.update(symbol.code);
        }
    } else {
        (void)library.add(symbol);
    }
}

// Turns a character into polygons. The character is drawn once as pixels and once as a path; the
// path gives the outlines, and the pixels tell which of the enclosed areas are ink. Returns null
// when nothing usable is left, as for a space.
std::unique_ptr<TgobArray> TsymManage::LoadChar(char32_t ch, const std::string& fontName, bool bold,
                                                bool italic) {
    namespace g = plat::gfx;
    TcanvasBitmap bm(kCharBitmap, kCharBitmap);
    bm.fill(0xFFFFFF);
    g::Canvas& c = bm.canvas();
    c.font().setColor(0);
    c.font().setName(fontName);
    c.font().setSize(500);
    c.font().setStyle(
        static_cast<g::TFontStyles>((bold ? g::fsBold : 0) | (italic ? g::fsItalic : 0)));
    std::string text;
    plat::appendUtf8(text, ch);
    c.brush().setStyle(g::TBrushStyle::bsClear);
    // This drawing puts the ink on the bitmap that the seed test below reads; the one between
    // beginPath and endPath is recorded and paints nothing.
    c.textOut(0, 0, text);
    g::DC& dc = bm.dc();
    // In opaque mode the text's background box would become part of the path.
    dc.setBkMode(g::TRANSPARENT);
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    if (dc.beginPath()) {
        c.textOut(0, 0, text);
        dc.endPath();
        // Replaces curves by short straight lines, so the points from getPath can be taken as
        // plain vertices.
        dc.flattenPath();
        (void)dc.getPath(pts, types);
    }
    TpolyXyValues rings;
    for (std::size_t i = 0; i < pts.size() && i < types.size(); ++i) {
        // Bitmap rows count downwards and drawing coordinates upwards: row 200 becomes y 1000.
        const xyrec p{static_cast<double>(pts[i].x), static_cast<double>(kCharBitmap - pts[i].y)};
        // The close flag is a bit added to a point's type and is masked out before comparing. The
        // test for no rings keeps back() from being called on an empty list.
        if ((types[i] & ~g::PT_CLOSEFIGURE) == g::PT_MOVETO || rings.empty())
            rings.emplace_back();
        rings.back().push_back(p);
    }
    if (lineman == nullptr)
        return nullptr;
    TpolyXyValues kept;
    for (Txyvalues& r : rings) {
        lineman->closeLoop(r);
        lineman->eliminateDuplicates(r);
        // A triangle whose first point is repeated at the end has four points; anything shorter
        // encloses no area.
        if (r.size() < 4)
            continue;
        // Gives the rings one common direction. The font's own direction, which could tell a hole
        // from a filled part, is lost by this, so the ink test further down has to decide.
        if (lineman->area(r) < 0)
            std::reverse(r.begin(), r.end());
        kept.push_back(std::move(r));
    }
    if (kept.empty())
        return nullptr;
    TpolyPolyXYvalues polys;
    lineman->ParentPolys(kept, polys, false);
    auto drawing = std::make_unique<TgobArray>();
    const plat::gfx::Bitmap& ink = bm.bitmap();
    for (const TpolyXyValues& poly : polys) {
        double sx = 0;
        double sy = 0;
        // A point inside the polygon stands for the whole of it: black pixel, keep; other colour,
        // drop. If the inside of an "O" comes as a polygon of its own, its seed lies on white and
        // it is left out.
        if (!lineman->seedPoint(sx, sy, poly))
            continue;
        // A seed outside the bitmap (an overhang) counts as white paper.
        const int32_t px = static_cast<int32_t>(std::nearbyint(sx));
        // Turns y back into a bitmap row, so y 1000 is row 200 again; y 0 gives row 1200, which is
        // just outside and is skipped.
        const int32_t py = kCharBitmap - static_cast<int32_t>(std::nearbyint(sy));
        if (px < 0 || py < 0 || px >= kCharBitmap || py >= kCharBitmap)
            continue;
        if (ink.pixel(px, py) != 0)
            continue;
        drawing->add(6, poly);
    }
    if (drawing->getcount() == 0)
        return nullptr;
    drawing->updateBounds();
    return drawing;
}

// Centres the drawing on the origin and scales it so that its longer side is 200, keeping the
// proportions. Bounds of 0 to 400 by 0 to 100 give the factor 0.5 and the centre (200, 50), so the
// corner (400, 100) becomes (100, 25). The result is definition text without a code, or an empty
// string when there is no extent.
std::string TsymManage::saveg(TgobArray& drawing, const std::string& name, double lineWidth) {
    drawing.updateBounds();
    const double w = drawing.x2 - drawing.x1;
    const double h = drawing.y2 - drawing.y1;
    const double longer = std::max(w, h);
    // Written as a negation so that a NaN is refused too; a zero extent would otherwise divide by
    // zero.
    if (!(longer > 0) || !std::isfinite(longer))
        return {};
    const double cx = (drawing.x1 + drawing.x2) / 2;
    const double cy = (drawing.y1 + drawing.y2) / 2;
    const double s = 200 / longer;
    TsymbolElements sym;
    sym.name = TeditCtrl2::cleanName(name);
    for (int32_t i = 0; i < drawing.getcount(); ++i) {
        Tgob* gob = drawing.getItem(i);
        // Objects of other types still count in the bounds, and so in the scale, but give no
        // element.
        if (gob == nullptr || (gob->fobtype != 2 && gob->fobtype != 6) || gob->xy.empty())
            continue;
        TelementRec& e = *sym.getitem(sym.add());
        e.obType = static_cast<uint32_t>(gob->fobtype);
        e.linewidth = lineWidth;
        auto scaled = [&](const xyrec& p) { return xyrec{(p.x - cx) * s, (p.y - cy) * s}; };
        if (gob->fobtype == 2 || gob->xy.size() == 1) {
            for (const xyrec& p : gob->xy[0])
                e.xy.push_back(scaled(p));
        } else {
            for (const Txyvalues& ring : gob->xy) {
                // Several rings share one point list, each led by a marker point with x -999 and
                // the ring's point count as y. Rings of 5 and 4 points take 11 entries. Scaled
                // coordinates lie within -100 to 100, so they cannot be mistaken for a marker.
                e.xy.push_back(xyrec{-999, static_cast<double>(ring.size())});
                for (const xyrec& p : ring)
                    e.xy.push_back(scaled(p));
            }
        }
    }
    return afterCode(sym.getdef());
}

void TsymManage::doresize(plat::TObject*) {
    const int32_t W = width();
    const int32_t H = height();
    const int32_t L = listBox != nullptr ? listBox->width() : gp(200);
    upBut->setBounds(gp(4), gp(4), gp(20), gp(20));
    downBut->setBounds(gp(26), gp(4), gp(20), gp(20));
    delBut->setBounds(gp(48), gp(4), delBut->width(), gp(20));
    // The column ends where the delete button ends: with gp leaving numbers unchanged and a button
    // 100 wide, cw is 48 + 100 - 4 = 144, from x 4 to 148. The delete button keeps its own width,
    // so it has to be placed first.
    const int32_t cw = std::max(delBut->left() + delBut->width() - gp(4), 1);
    dupBut->setBounds(gp(4), gp(28), cw, gp(20));
    newBut->setBounds(gp(4), gp(52), cw, gp(20));
    sortBut->setBounds(gp(4), gp(76), cw, gp(20));
    exportBut->setBounds(gp(4), gp(120), cw, gp(20));
    importBut->setBounds(gp(4), gp(144), cw, gp(20));
    copyBut->setBounds(gp(4), gp(194), cw, gp(20));
    listBox2->setBounds(cw + gp(12), gp(144), L, std::max(H - gp(148), 1));
    listBox3->setBounds(std::max(W - L - gp(4), 0), gp(20), L, std::max(H - gp(24), 1));
    // The standard list is filled here, not in the constructor, and again on each resize; a style
    // without symbols passes null.
    r_symbolEdit::fillStandardSymbols(*listBox3, fms != nullptr ? fms->fsymbols.get() : nullptr);
    UpdateButtons();
}

void TsymManage::dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    auto* lb = dynamic_cast<TlistBox*>(control);
    if (lb == nullptr || index < 0 || index >= lb->count())
        return;
    r_symbolEdit::TsymbolRow how;
    how.selected = (state & plat::ui::odSelected) != 0;
    how.disabled = !enabled();
    how.back = lb == listBox3 ? r_colour::FadeColour(dlgColour, 0xFFFFFF, 40)
                              : (how.selected ? 0xFFFFFF : dlgColour);
    TmicroSymbols* set = nullptr;
    TsymbolElements* sy = nullptr;
    if (lb == listBox2 && symb2) {
        // Imported rows are looked up by position in the opened file. Rows of other lists go by
        // the code stored with them, in the style's own symbol set, so they draw correctly
        // whatever their order.
        set = symb2.get();
        sy = symb2->getSymbolFromIndex(index);
    } else if (fms != nullptr && fms->fsymbols) {
        set = fms->fsymbols.get();
        sy = set->getSymbol(lb->getID(index));
    }
    r_symbolEdit::drawSymbolRow(lb->canvas(), rect, lb->items().strings(index), set, sy, how);
}

void TsymManage::paint() {
    plat::gfx::Canvas& c = canvas();
    r_symbolEdit::paintPageBackground(c, clientRect());
    // Marks the place of the import list until a file has been opened.
    if (!listBox2->visible()) {
        c.pen().setColor(0xC0C0C0);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.rectangle(listBox2->left(), listBox2->top(), listBox2->left() + listBox2->width(),
                    listBox2->top() + listBox2->height());
    }
    // A clear brush lets the page background show behind the captions; the solid style is put back
    // at the end for later drawing on this canvas.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(listBox2->left(), listBox2->top() - gp(18),
              word("styles", "symbols available to import"));
    c.textOut(listBox3->left(), gp(2), word("styles", "standard symbols available"));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
