/*
 * Three property pages that attach a file to a page item: a picture, a word-processor document or
 * a legend. Each page holds the item given to setP in fp, and its controls report to a single
 * doClick that tells them apart by sender and does nothing while fp is null. The picture page
 * loads and measures a file before it touches the item, and the document page stores the name at
 * once and leaves rendering to a later drawing or to convert. The legend page also hands its file
 * name to an editor through key and collects the result in reenter.
 */
#include "page/panels/TfilePages.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TwaitCursor.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TfinishingPages.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Metafile.h"
#include "raster/draw/TimageMan.h"

#include <bitset>
#include <filesystem>
#include <memory>

namespace qv {

using plat::gfx::Canvas;
using print_panels::gp;

namespace {

// TColor keeps blue in the high byte, so this value is pure blue and not red.
constexpr TColor kBlue = 0xFF0000;
constexpr int32_t kEmf = 18;

// Builds the file filter for the buttons, with one bit per type number. A number outside 0 to 255
// makes bitset::set throw std::out_of_range.
std::bitset<256> types(std::initializer_list<int32_t> list) {
    std::bitset<256> t;
    for (const int32_t i : list)
        t.set(static_cast<std::size_t>(i));
    return t;
}

// Gives 0 for an empty name or when there is no os. That is neither kEmf nor a raster type, so
// applyShown then hides both check boxes.
int32_t fileType(const std::string& name) {
    return os && !name.empty() ? os->getFileType(name) : 0;
}

bool isRasterType(int32_t type) {
    return type >= 3 && type <= 5;
}

void tell(const std::function<void(const std::string&)>& onMessage, const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

TcheckBox* checkBox(TQVcontrol& page, const std::string& caption, plat::TNotifyEvent onClick) {
    auto* c = new TcheckBox(&page);
    c->setParent(&page);
    c->setCaption(caption);
    c->onClick = onClick;
    return c;
}

// The page's background, the interface font and the chosen file's name below its button in
// blue.
void paintWithFile(TQVcontrol& page, const plat::ui::TControl& button, const std::string& file) {
    // This has to come first: it fills the client area, which would cover a name already drawn,
    // and sets the font to black, which would undo the blue.
    paintPageFace(page);
    Canvas& c = page.canvas();
    if (file.empty())
        return;
    c.font().setColor(kBlue);
    // The name is cut to the client width less gp(8), the same width doResize gives the button
    // above it.
    c.textOut(button.left(), button.top() + button.height() + gp(2),
              Tos::shortenedFilename(c, page.clientWidth() - gp(8), file));
}

} // namespace

// ---- the image page

namespace r_Page {

TimagePage::TimagePage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(200));
    openBut = new TopenFileButton(this, types({3, 4, 5, kEmf}), 5, "image");
    openBut->setParent(this);
    openBut->setCaption(word("print", "Choose image") + " (jpg,tif,bmp,emf)");
    openBut->onResult = {this, &TimagePage::doClick};
    originalBox = checkBox(*this, word("print", "Use metafile's original size"),
                           {this, &TimagePage::doClick});
    fixedBox = checkBox(*this, word("print", "Set image width to the width of the box"),
                        {this, &TimagePage::doClick});
    // Assigned after the controls exist, because doResize uses them without a null check.
    onResize = {this, &TimagePage::doResize};
}

// At most one of the two boxes is shown, since kEmf lies outside the raster range 3 to 5. doResize
// relies on this and gives both the same place.
void TimagePage::applyShown() {
    const int32_t type = fp ? fileType(fp->filename) : 0;
    originalBox->setVisible(type == kEmf);
    fixedBox->setVisible(isRasterType(type));
}

void TimagePage::setP(Tpageitem* item) {
    fp = item;
    if (!fp)
        return;
    applyShown();
    originalBox->setchecked(fp->realsize);
    fixedBox->setchecked(fp->fixedwidth);
    invalidate();
}

// Here aspect doubles as the success flag: it stays 0 unless the file loads and has a positive
// width and height. A raster of 1200 by 800 pixels gives 1.5; a metafile is measured in
// millimetres instead.
void TimagePage::choose(const std::string& file) {
    // The new picture is loaded first: the box keeps its own until one with a size has come.
    std::unique_ptr<plat::gfx::Metafile> emf;
    // Stays -1 for a metafile, so the item then refers to no entry of the image list.
    int32_t image = -1;
    double aspect = 0;
    std::string why;
    if (fileType(file) == kEmf) {
        emf = std::make_unique<plat::gfx::Metafile>();
        if (!emf->loadFromFile(file, &why))
            emf.reset();
        else if (emf->mmWidth() > 0 && emf->mmHeight() > 0)
            aspect = static_cast<double>(emf->mmWidth()) / emf->mmHeight();
    } else {
        TimageMan& images = theImageMan();
        image = images.add(file);
        const TimageOb* ob = images.getItem(image);
        if (!ob) {
            why = images.lasterror;
        } else if (ob->width > 0 && ob->height > 0) {
            // Headers that read may stand before pixel data that is cut off or damaged: the
            // whole picture is decoded once before the box takes it.
            const TwaitCursor busy;
            if (TimageMan::decodes(*ob, why))
                aspect = static_cast<double>(ob->width) / ob->height;
        }
        // A picture refused is the list's last entry, and no box refers to it.
        if (!(aspect > 0) && image >= 0 && image == images.getcount() - 1)
            images.Delete(image);
    }
    // Nothing in the item has been written yet, so returning here leaves it as it was. A picture
    // that loaded but has no size may leave why empty, and the message then has no bracketed
    // reason.
    if (!(aspect > 0)) {
        tell(onMessage, word("print", "The picture could not be read:") + " " + file +
                            (why.empty() ? std::string() : " (" + why + ")"));
        return;
    }
    fp->filename = file;
    // The image list keeps its images for the whole run (boxes refer to them by index): the box
    // only lets go of its old one.
    fp->imageOb = image;
    // For a raster image the local pointer is null, so this also releases a metafile the item held
    // before.
    fp->emf = std::move(emf);
    fp->aspect = aspect;
    // The width is set again to its present value only now, so that whatever setwidth derives from
    // the item sees the new picture and aspect.
    fp->setwidth(fp->fwidth);
    applyShown();
    invalidate();
    changed();
}

void TimagePage::doClick(plat::TObject* sender) {
    if (!fp)
        return;
    // Returns without reaching changed() below: choose raises it itself once a picture is taken,
    // so a refused one reports no change.
    if (sender == openBut) {
        if (!openBut->fname.empty())
            choose(openBut->fname);
        return;
    }
    if (sender == originalBox)
        fp->realsize = originalBox->checked();
    else if (sender == fixedBox)
        fp->fixedwidth = fixedBox->checked();
    else
        return;
    changed();
}

void TimagePage::doResize(plat::TObject* /*sender*/) {
    openBut->setBounds(gp(4), gp(4), std::max(clientWidth() - gp(8), 1), gp(24));
    originalBox->setBounds(gp(4), gp(48), std::max(clientWidth() - gp(8), 1), gp(16));
    fixedBox->setBounds(gp(4), gp(48), std::max(clientWidth() - gp(8), 1), gp(16));
}

void TimagePage::paint() {
    TQVcontrol::paint();
    paintWithFile(*this, *openBut, fp ? fp->filename : std::string());
}

} // namespace r_Page

// ---- the document page

TdocPage::TdocPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(200));
    openBut = new TopenFileButton(this, types({19, 32, 160}), 32, "doc");
    openBut->setParent(this);
    openBut->setCaption(word("print", "Choose document") + " (doc,docx,rtf)");
    openBut->onResult = {this, &TdocPage::doClick};
    originalBox = checkBox(*this, word("print", "Use original size"), {this, &TdocPage::doClick});
    saveBut = new TsaveFileButton(this, types({kEmf}), kEmf, "doc");
    saveBut->setParent(this);
    saveBut->setCaption(word("print", "Convert to Enhanced Metafile"));
    saveBut->onResult = {this, &TdocPage::doClick};
    onResize = {this, &TdocPage::doResize};
}

// Both controls act on the document, so they need a file name. Has to be called after the name or
// the bound item changes, as setP and doClick do.
void TdocPage::enableFileControls() {
    const bool hasFile = fp && !fp->filename.empty();
    originalBox->setEnabled(hasFile);
    saveBut->setEnabled(hasFile);
}

void TdocPage::setP(Tpageitem* item) {
    fp = item;
    if (!fp)
        return;
    originalBox->setchecked(fp->realsize);
    enableFileControls();
    invalidate();
}

// Works by copying the cached rendering, found by the item's uid, to the target. The item turns
// into an image box only after the copy has succeeded, so each failure before that leaves its type
// and file name alone.
bool TdocPage::convert(const std::string& target) {
    if (!fp || fp->filename.empty() || target.empty())
        return false;
    namespace fs = std::filesystem;
    // With an error code, exists reports a file system error as false instead of throwing, and the
    // cached file then counts as absent.
    std::error_code ec;
    std::string cache = Tfurniture::cacheFile(fp->uid);
    if (cache.empty() || !fs::exists(cache, ec)) {
        // Not drawn since the document was chosen: rendered into the cache now.
        if (fp->furniture)
            (void)fp->furniture->wordPicture(*fp);
        // The name is asked for again because it depends on uid, which may have changed while the
        // item was being rendered.
        cache = Tfurniture::cacheFile(fp->uid);
    }
    if (cache.empty() || !fs::exists(cache, ec)) {
        tell(onMessage, word("print", "The document could not be rendered:") + " " + fp->filename);
        return false;
    }
    if (!os || !os->copyfile(cache, target)) {
        tell(onMessage, word("print", "The metafile could not be written:") + " " + target);
        return false;
    }
    // The target is written by now. The metafile held for the document goes before the item
    // becomes an image box on the new file.
    fp->emf.reset();
    fp->setType(piImage);
    fp->filename = target;
    (void)os->deletefile(cache);
    // The cached file has been deleted, so the uid that led to it is dropped too.
    fp->uid = 0;
    // The handler receives the item as sender, not the page. Neither convert nor doClick touches
    // the page after this call, and changed() is not raised on this path.
    if (onConvert)
        onConvert(fp);
    return true;
}

void TdocPage::doClick(plat::TObject* sender) {
    if (!fp)
        return;
    if (sender == openBut) {
        if (openBut->fname.empty())
            return;
        fp->filename = openBut->fname;
        // A new identity: the next drawing renders the document afresh.
        fp->uid = 0;
        invalidate();
        // The item lets go of both kinds of picture, so nothing of the previous file stays
        // attached under the new name.
        fp->imageOb = -1;
        fp->emf.reset();
        fp->setwidth(fp->fwidth);
        enableFileControls();
    } else if (sender == originalBox) {
        fp->realsize = originalBox->checked();
    } else if (sender == saveBut) {
        if (!saveBut->fname.empty())
            (void)convert(saveBut->fname);
        return;
    } else {
        return;
    }
    changed();
}

void TdocPage::doResize(plat::TObject* /*sender*/) {
    const int32_t w = std::max(clientWidth() - gp(8), 1);
    // Before scaling, the button ends at 28 and the file name starts at 30, which leaves 18 for
    // the text before the check box at 48.
    openBut->setBounds(gp(4), gp(4), w, gp(24));
    originalBox->setBounds(gp(4), gp(48), w, gp(16));
    saveBut->setBounds(gp(4), gp(72), w, gp(24));
}

void TdocPage::paint() {
    TQVcontrol::paint();
    paintWithFile(*this, *openBut, fp ? fp->filename : std::string());
}

// ---- the legend page

TlegendBoxPage::TlegendBoxPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(200));
    openBut = new TopenFileButton(this, types({104, 110}), 110, "legends");
    openBut->setParent(this);
    openBut->setCaption(word("style", "Import legend file"));
    openBut->onResult = {this, &TlegendBoxPage::doClick};
    editBut = new TQVbutton(this);
    editBut->setParent(this);
    editBut->setCaption(word("style", "Go to legend file editor"));
    editBut->onClick = {this, &TlegendBoxPage::doClick};
    onResize = {this, &TlegendBoxPage::doResize};
}

void TlegendBoxPage::setP(Tpageitem* item) {
    fp = item;
    invalidate();
}

void TlegendBoxPage::doClick(plat::TObject* sender) {
    if (!fp)
        return;
    if (sender == openBut) {
        if (openBut->fname.empty())
            return;
        fp->filename = openBut->fname;
        invalidate();
        changed();
    } else if (sender == editBut) {
        // The key must be filled before the event, since the editor opens on it.
        key = fp->filename;
        if (onGoToLegend)
            onGoToLegend(this);
    }
}

void TlegendBoxPage::reenter() {
    if (fp && !key.empty() && key != fp->filename) {
        // The edited file takes the same route as one picked with the button, so the item, the
        // repaint and changed() are handled in one place. With the key equal to the present name
        // this is skipped and no change is reported.
        openBut->fname = key;
        doClick(openBut);
    }
    invalidate();
    // Cleared last, as the name is needed above. A second call then finds an empty key and only
    // repaints.
    key.clear();
}

void TlegendBoxPage::doResize(plat::TObject* /*sender*/) {
    const int32_t w = std::max(clientWidth() - gp(8), 1);
    openBut->setBounds(gp(4), gp(4), w, gp(24));
    editBut->setBounds(gp(4), gp(54), w, gp(24));
}

void TlegendBoxPage::paint() {
    TQVcontrol::paint();
    paintWithFile(*this, *openBut, fp ? fp->filename : std::string());
}

} // namespace qv
