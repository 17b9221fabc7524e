/*
 * Lists the files of a layer and lets the user reorder, remove or exchange them. setLayer fills
 * the list, lays the page out and sets the buttons; a click then goes through doClick, which asks
 * the layer to make the change first and alters the list only if the layer agrees. List rows and
 * the layer's files must stay in the same order, because the row number is what the layer is
 * given. Two members steer the rest: dir, the folder cut from the shown names and put back in
 * changeFiles, and asDir, which marks a layer drawn from an image directory and turns editing off.
 */
#include "project/TfilesPage.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "raster/draw/TimageDir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace qv {

using namespace plat::ui;

namespace {

// Swaps two rows' texts.
void swapRows(TlistBox& list, int32_t a, int32_t b) {
    // A copy is needed, as the next statement overwrites row a.
    const std::string first = list.items()[a];
    list.items().setString(a, list.items()[b]);
    list.items().setString(b, first);
}

constexpr int32_t kWmsLink = 166;
// The blue part is in the high byte of a TColor, so this is pure blue and not red.
constexpr TColor kBlue = 0xFF0000;

int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

// The result is empty or ends in a slash, as shown needs: "/maps/a.tif" gives "/maps/", "a.tif"
// gives an empty text, and the root is not given a second slash.
std::string folderOf(const std::string& file) {
    const std::string parent = std::filesystem::path(file).parent_path().string();
    if (parent.empty())
        return {};
    return parent.back() == '/' ? parent : parent + "/";
}

std::string upper(std::string s) {
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

TfilesPage::TfilesPage(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    fList = new TlistBox(this);
    fList->setParent(this);
    fList->setColor(dlgColour);
    fList->onClick = {this, &TfilesPage::doClick};
    auto button = [this](const std::string& caption, uint32_t glyph, const std::string& hint) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->option = glyph;
        b->setHint(hint);
        b->setShowHint(!hint.empty());
        b->onClick = {this, &TfilesPage::doClick};
        return b;
    };
    changeBut = button(word("layer", "Change files"), 0, "");
    // Webdings' up and down triangles.
    upBut = button("", 5, word("layer", "Move file up drawing order"));
    downBut = button("", 6, word("layer", "Move file down drawing order"));
    delBut = button(word("layer", "Remove"), 0, "");
    onResize = {this, &TfilesPage::doResize};
}

// The base class is torn down after this body; clearing the handler keeps a resize raised by then
// from calling doResize on a page that is already gone.
TfilesPage::~TfilesPage() {
    onResize = {};
}

// With dir "/maps/", "/maps/a.tif" is shown as "a.tif". The slash at the end of dir keeps
// "/maps2/a.tif" from matching, and the strict size test keeps a name equal to dir from becoming
// empty.
std::string TfilesPage::shown(const std::string& file) const {
    // A file outside the first file's folder keeps its full name: cutting the folder's length
    // off it would show a meaningless tail.
    if (!dir.empty() && file.size() > dir.size() && file.compare(0, dir.size(), dir) == 0)
        return file.substr(dir.size());
    return file;
}

// Chooses one of three sources: the image directory if there is one, the missing files of an
// invalid layer, or the layer's own files. dir has to be set before the rows are added because
// shown reads it; for missing files it stays empty, so their names appear in full.
void TfilesPage::fill() {
    fList->items().clear();
    dir.clear();
    asDir = flayer && flayer->imageDir != nullptr;
    if (!flayer)
        return;
    if (asDir) {
        dir = flayer->imageDir->fdir;
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        for (const TtileLite& t : flayer->imageDir->files) {
            // An unchanged name means the file lies outside dir; here it is cut to the bare file
            // name, unlike in the list of ordinary files.
            const std::string within = shown(t.fileName);
            fList->items().add(within == t.fileName
                                   ? std::filesystem::path(t.fileName).filename().string()
                                   : within);
        }
    } else if (!flayer->valid) {
        for (const std::string& m : flayer->missingFiles)
            fList->items().add(m);
    } else if (!flayer->a.empty()) {
        dir = folderOf(flayer->a.front()->fname);
        for (const auto& f : flayer->a)
            fList->items().add(shown(f->fname));
    }
}

// The same layer again is ignored, so a caller that needs a refill must clear flayer first, as
// changeFiles does. fill comes before doResize and updateButtons because both depend on asDir.
void TfilesPage::setLayer(Tlayer* layer) {
    if (layer == flayer)
        return;
    flayer = layer;
    fill();
    fList->setItemIndex(-1);
    fList->scrollToTop();
    doResize(this);
    updateButtons();
}

void TfilesPage::updateButtons() {
    // In directory mode doResize has hidden the buttons, and they must not be made visible again
    // here.
    if (asDir || !flayer)
        return;
    for (Tbutton* b : {changeBut, upBut, downBut, delBut})
        b->setVisible(flayer->valid);
    const int32_t row = fList->itemIndex();
    const int32_t rows = fList->items().count();
    upBut->setEnabled(row > 0);
    // With 3 rows, row 2 can move up but not down, and with no selection (-1) neither button is
    // enabled.
    downBut->setEnabled(row >= 0 && row < rows - 1);
    // At least two files are required, so the last one cannot be removed. The hint below reads the
    // row's text only when this holds, which keeps index -1 out of the list.
    const bool removable = flayer->getcount() > 1 && row >= 0;
    delBut->setEnabled(removable);
    delBut->setHint(removable ? word("layer", "Remove") + " \"" + fList->items()[row] + "\" " +
                                    word("layer", "from the layer")
                              : std::string());
    delBut->setShowHint(removable);
}

// Also runs for a click on the list itself: no branch matches then, but the buttons are set for
// the new row. The conditions repeat those of updateButtons, so a row at the edge does nothing.
// After a move the selection follows the file, and after a removal it is cleared.
void TfilesPage::doClick(plat::TObject* sender) {
    if (!flayer)
        return;
    const int32_t row = fList->itemIndex();
    if (sender == upBut && row > 0) {
        if (flayer->moveUp(row)) {
            swapRows(*fList, row, row - 1);
            fList->setItemIndex(row - 1);
        }
    } else if (sender == downBut && row >= 0 && row < fList->items().count() - 1) {
        if (flayer->moveDown(row)) {
            swapRows(*fList, row, row + 1);
            fList->setItemIndex(row + 1);
        }
    } else if (sender == delBut && row >= 0 && flayer->getcount() > 1) {
        if (flayer->Delete(row)) {
            fList->items().remove(row);
            fList->setItemIndex(-1);
        }
    } else if (sender == changeBut) {
        changeFiles();
    }
    updateButtons();
    invalidate();
    if (onChange)
        onChange(this);
}

// Offers the files of dir that have the layer's type and gives the layer the full names of those
// picked. The list holds names relative to dir, so shown is used to find the current files in it
// and dir is put in front again on the way back. Cancelling, or OK with nothing picked, leaves the
// layer as it is.
void TfilesPage::changeFiles() {
    const bool one = flayer->ftype == kWmsLink;
    dlg = new TQVdlg(this);
    lb = new TlistBox(dlg);
    lb->setBounds(0, 0, gp(300), gp(350));
    lb->setMultiSelect(!one);
    dlg->setCaption(word("layer", one ? "Choose file" : "Choose files"));
    {
        plat::gfx::Canvas& c = canvas();
        dlg->lowercaption = Tos::shortenedFilename(c, gp(200), dir);
    }
    plat::TStringList names;
    if (os)
        (void)os->ShortFileList(dir, Tos::getEXT(flayer->ftype), names);
    // In name order, whatever order the folder holds them in.
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < names.count(); ++i)
        sorted.push_back(names[i]);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& n : sorted)
        lb->items().add(n);
    for (const auto& f : flayer->a) {
        const int32_t at = lb->items().indexOf(shown(f->fname));
        // A current file from another folder keeps its full name and is not found, so it cannot be
        // preselected.
        if (at < 0)
            continue;
        if (one)
            lb->setItemIndex(at);
        else
            lb->setSelected(at, true);
    }
    const int32_t result = dlg->showModal(lb);
    if (result == mrOk) {
        std::vector<std::string> chosen;
        // Picks are gathered in list order, so the layer receives them sorted by name and not in
        // the order they were clicked.
        for (int32_t i = 0; i < lb->items().count(); ++i)
            if (one ? i == lb->itemIndex() : lb->selected(i))
                chosen.push_back(dir + lb->items()[i]);
        if (!chosen.empty()) {
            flayer->changeFiles(chosen);
            Tlayer* layer = flayer;
            // setLayer returns at once for the layer it already has; clearing the member first
            // makes it rebuild the list.
            flayer = nullptr;
            setLayer(layer);
        }
    }
    // lb was created with dlg as its owner, so it gets no delete of its own; both pointers are
    // cleared because they are members and would otherwise dangle.
    delete dlg;
    dlg = nullptr;
    lb = nullptr;
}

// Sizes are held at 1 or more, so a tiny page never yields a negative width or height.
void TfilesPage::doResize(plat::TObject*) {
    const int32_t w = std::max(clientWidth(), 1);
    const int32_t h = std::max(clientHeight(), 1);
    if (asDir) {
        fList->setBounds(gp(4), gp(50), std::max(w - gp(8), 1), std::max(h - gp(54), 1));
        for (Tbutton* b : {changeBut, upBut, downBut, delBut})
            b->setVisible(false);
        return;
    }
    upBut->setBounds(gp(4), gp(50), gp(20), gp(20));
    downBut->setBounds(upBut->left() + gp(22), gp(50), gp(20), gp(20));
    delBut->setBounds(gp(4), upBut->top() + gp(24), std::max(delBut->width(), gp(42)), gp(20));
    // A long caption can widen delBut and push the list right: at a scale of 1, a width of 60 puts
    // the list at 4 + 60 + 8 = 72, otherwise it starts at 50. With a page height of 400 the list
    // ends at 372 and changeBut starts at 376.
    const int32_t listX =
        delBut->width() > gp(42) ? delBut->left() + delBut->width() + gp(8) : gp(50);
    fList->setBounds(listX, gp(50), std::max(w - listX - gp(4), 1),
                     std::max(h - gp(28) - gp(50), 1));
    const int32_t cw = std::max(changeBut->width(), gp(90));
    changeBut->setBounds(std::max(w - cw - gp(4), 0), std::max(h - gp(24), 0), cw, gp(20));
}

// Up to three lines of text are drawn at 4, 20 and 36 before scaling, above the list that starts
// at 50; another line would need doResize changed as well.
void TfilesPage::paint() {
    TQVcontrol::paint();
    if (!flayer)
        return;
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const int32_t x = gp(4);
    const int32_t y = gp(4);
    // For missing files only this heading is drawn, as fill has left dir empty and the rows
    // already hold the full names.
    if (!flayer->valid && !asDir) {
        c.textOut(x, y, word("layer", "Missing files"));
        return;
    }
    const std::string ext = upper(Tos::getEXT(flayer->ftype));
    const int32_t n = asDir ? flayer->imageDir->getcount() : flayer->getcount();
    c.textOut(x, y,
              n == 1 ? "1 " + word("layer", "file of type") + " " + ext
                     : std::to_string(n) + " " + word("layer", "files of type") + " " + ext);
    if (os)
        c.textOut(x, y + gp(16), os->fileDescription(flayer->ftype));
    c.font().setColor(kBlue);
    c.textOut(x, y + gp(32), Tos::shortenedFilename(c, std::max(clientWidth() - gp(8), 0), dir));
}

} // namespace qv
