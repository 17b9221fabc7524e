#pragma once

#include "page/panels/TboxPage.h"

#include <functional>
#include <string>

namespace qv {

class TcheckBox;
class TopenFileButton;
class TQVbutton;
class TsaveFileButton;

namespace r_Page {

// The "Image" page of an image box: the picture file (BMP, TIFF, JPEG or EMF), whether a
// metafile is drawn at its own size, and whether a raster image takes the box's width.
//
// A chosen picture replaces the box's only once it has loaded with a size; otherwise the user is
// told and the box keeps its picture, name and aspect.
class TimagePage : public TboxPage {
public:
    QV_CLASS_NAMES(TimagePage, "r_Page")

    explicit TimagePage(plat::ui::TComponent* aowner);

    TopenFileButton* openBut = nullptr;
    TcheckBox* originalBox = nullptr;
    TcheckBox* fixedBox = nullptr;
    // Tells the user why a chosen picture was not taken.
    std::function<void(const std::string&)> onMessage;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void choose(const std::string& file);
    void applyShown();
};

} // namespace r_Page

// The "Document" page of a document box: the word-processor document (RTF, DOC, DOCX), whether
// it is drawn at its own size, and its conversion into an image box showing the document as an
// enhanced metafile.
class TdocPage : public TboxPage {
public:
    QV_CLASS_NAMES(TdocPage, "r_Page")

    explicit TdocPage(plat::ui::TComponent* aowner);

    TopenFileButton* openBut = nullptr;
    TcheckBox* originalBox = nullptr;
    TsaveFileButton* saveBut = nullptr;
    // Called with the converted box (now an image box).
    plat::TNotifyEvent onConvert;
    // Tells the user why the conversion did not happen.
    std::function<void(const std::string&)> onMessage;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Converts the bound document box into an image box showing the document saved as a
    // metafile at `target`. The document is rendered into the cache first when its rendering is
    // not there; when that fails, or the metafile cannot be written, the user is told and the
    // box stays a document box. True when converted.
    bool convert(const std::string& target);

protected:
    void paint() override;

private:
    void enableFileControls();
};

// The "Legend" page of a legend box: the legend file shown, and a way to open it in the legend
// editor of the resources tab and take back the file edited there. The file names travel in the
// page's `key`: the page puts the box's file there before the editor opens, the editor writes
// every legend it loads there, and reenter takes what it finds.
class TlegendBoxPage : public TboxPage {
public:
    QV_CLASS_NAMES(TlegendBoxPage, "r_Page")

    explicit TlegendBoxPage(plat::ui::TComponent* aowner);

    TopenFileButton* openBut = nullptr;
    TQVbutton* editBut = nullptr;
    // Called with the page as sender to open the legend editor on `key`.
    plat::TNotifyEvent onGoToLegend;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // The user is back on the page tab: a legend the editor opened other than the box's becomes
    // the box's. `key` is cleared in every case.
    void reenter();

protected:
    void paint() override;
};

} // namespace qv
