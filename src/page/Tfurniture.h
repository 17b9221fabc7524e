#pragma once

#include "foundation/TqvObject.h"
#include "page/TPrint.h"
#include "page/TmapBox.h"
#include "page/Tpageitem.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

class TlatLong;
class TmicroLibrary;
class TmicroStyle;
class Tlayers;
class TQVini;
class Tview;

// The view record of one map item: its extent in map metres, centre and scale, and its page
// position and size in mm.
struct TboxRecPlus {
    double left = 0, bottom = 0, right = 0, top = 0;
    double centrex = 0, centrey = 0;
    double scale = 0;
    double x = 0, y = 0;
    double widthmm = 0, heightmm = 0;
    Tpageitem* p = nullptr;
};

// The page of a project: the tree of page items under the root (the sheet of paper), the map
// items' view records and one drawer per item kind, and the drawing of the page into a page view
// or a bitmap. A page view's world coordinates are page millimetres / 1000, y up.
//
// Loading and saving the tree from its sections is not built yet: the page's sections ([page]
// and every section whose name begins "furniture") are kept as they were read and written back
// unchanged, so a saved project loses nothing.
class Tfurniture : public TqvObject {
public:
    QV_CLASS_NAMES(Tfurniture, "r_furniture")

    Tfurniture();
    ~Tfurniture() override;
    Tfurniture(const Tfurniture&) = delete;
    Tfurniture& operator=(const Tfurniture&) = delete;

    std::string fname;
    Tpageitem* fselected = nullptr;
    TboxRecPlus* fmainMap = nullptr;
    bool loading = false;
    bool fHasArrows = false;
    std::unique_ptr<Tpageitem> root;
    bool refreshingMapItem = false;
    double snapGrid = 0;
    Tview* projectView = nullptr;
    Tview* pageView = nullptr;
    // The project's style set holder (its layers'), not owned: the style drawers' project style
    // set while the page is drawn.
    TmicroStyle* projectStyles = nullptr;
    Tlayers* layers = nullptr;
    std::vector<std::unique_ptr<TboxRecPlus>> mapViews;
    std::unique_ptr<TlatLong> LL;
    std::unique_ptr<TmapBox> mapBox;
    std::unique_ptr<Tnorth> north;
    std::unique_ptr<TscaleBar> scalebar;
    std::unique_ptr<TtextBox> textBox;
    std::unique_ptr<TrtfDraw> rtfDraw;
    std::unique_ptr<Tlegend> legend;
    plat::TNotifyEvent onDetoken;
    plat::TNotifyEvent onSelChange;
    plat::TNotifyEvent onDrawMap; // sender: the map drawer
    double magnify = 1;
    bool printing = false;
    bool needUpdateMapViews = false;
    TmicroStyle* systemMs = nullptr;
    // Why the last saveToBitmap was refused.
    std::string lasterror;

    [[nodiscard]] Tpageitem* selected() const { return fselected; }
    void setsel(Tpageitem* item);
    [[nodiscard]] TboxRecPlus* mainMap() const { return fmainMap; }
    [[nodiscard]] bool hasArrows() const { return fHasArrows; }

    void UpdateMapViews();
    void parentScalebars();
    // Numbers every item in pre-order, the root 0.
    void renumber();
    // Re-parents the page by containment after a drawing-order change. Hit testing and
    // re-parenting come with the page designer; until then the tree keeps its parents.
    void reparentAll() {}

    void Draw(Tview& view, bool withBoxes);
    void Draw(Tview& view, Tpageitem& item, bool withBoxes);
    void DrawPageOnly(Tview& view);
    void DrawMapItem(Tview& view, Tpageitem& item);
    void DrawSelection(Tview& view, Tpageitem& item, bool solidLine = false);
    // Blends the view's 24-bit bitmap towards a colour inside the rectangle, right and bottom
    // edges included.
    void tint(Tview& view, TRect r, double percent, int32_t colour);
    // The page as a 24-bit bitmap w pixels wide. A page or width that would give no pixels, a
    // size that is not finite, or more pixels than can be held is refused: false, with the size
    // named in lasterror, and the bitmap is left as it was.
    bool saveToBitmap(plat::gfx::Bitmap& bm, int32_t w);

    void LoadNewpage();
    void LoadNewPageWithMap(bool withCollar);

    // A length in mm as pixels of the view: rnd(mm x fppmm x magnify), at least 1 for mm > 0.
    [[nodiscard]] int32_t px(const Tview& view, double mm) const;
    [[nodiscard]] static int32_t pixels(double mm, double ppmm, double magnify);
    // rnd of a value, halves to even, held within the 32-bit range (NaN gives 0).
    [[nodiscard]] static int32_t rndClamp(double v);

    // An image item's image placed in its content rectangle, the part inside the view drawn;
    // false when the image list holds no pixels for it (a kind of file it cannot size).
    bool drawImage(Tview& view, Tpageitem& item, const TRect& content);
    // Image placement in a content rectangle for an image of ratio r = width / height.
    [[nodiscard]] static TRect imagePlacement(const TRect& content, double r, bool fixedWidth);
    // The part of an image of w x h pixels shown in `visible` when the whole image fills
    // `placed` and its box shows `shown` of it (`visible` is `shown` clipped to the view): each
    // edge scaled from the placed rectangle, moved down to the middle band when the box cuts the
    // image's top or bottom. A cut by the view's edge moves nothing: the rows of the box that
    // show stay those a whole view shows there.
    [[nodiscard]] static TRect imageSource(const TRect& placed, const TRect& shown,
                                           const TRect& visible, int32_t w, int32_t h);

    // The folder of the Word document items' cached pictures, and one item's cache file (empty
    // without a uid or a configuration folder).
    [[nodiscard]] static std::string cacheFolder();
    [[nodiscard]] static std::string cacheFile(int32_t uid);

    // ---- the page's sections, kept as read
    void LoadFromV3(const std::string& fileName);
    void LoadFromV4(const std::string& fileName);
    void LoadFromIni(const TQVini& ini);
    void saveToIni(TQVini& ini) const;
    void clear();
    [[nodiscard]] std::vector<std::string> sectionNames() const;
    // Raises onDrawMap for a map drawer set up by the caller.
    void drawMapBox(TmapBox& box);
    [[nodiscard]] static bool isPageSection(const std::string& name);

private:
    void itemPass(Tview& view, Tpageitem& item, bool withBoxes, bool isSelected);
    void drawDesk(Tview& view, const TRect& box);
    void drawMapContent(Tview& view, Tpageitem& item, const TRect& box);
    void drawNorth(Tview& view, Tpageitem& item, const TRect& content);
    void drawScaleBar(Tview& view, Tpageitem& item, const TRect& content);
    void drawText(Tview& view, Tpageitem& item, const TRect& content);
    void drawRichText(Tview& view, Tpageitem& item, const TRect& content);
    // The rich-text drawer with the page's token hook and the settings copied in.
    TrtfDraw& rtfDrawer(const TrtfData& settings);
    void drawLegend(Tview& view, Tpageitem& item, const TRect& content);
    // Draws an image item's caption at the bottom of the content and answers the bottom left for
    // the image.
    int32_t drawCaption(Tview& view, Tpageitem& item, const TRect& content);
    void drawFileContent(Tview& view, Tpageitem& item, TRect content);
    void drawMetafile(Tview& view, Tpageitem& item, const TRect& content);
    void drawUnreadable(Tview& view, Tpageitem& item, const TRect& content);
    // The picture of a Word document item: from its cache file when that is not older than the
    // document, else rendered again and kept in the cache. False when it cannot be rendered.
    bool wordPicture(Tpageitem& item);
    void drawBorder(Tview& view, Tpageitem& item, const TRect& box);
    void setRootPaper();
    void refreshRecord(TboxRecPlus& rec, Tpageitem& item);

    struct Tkept {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<Tkept> kept;
    std::set<std::string> reportedFiles;
};

} // namespace qv
