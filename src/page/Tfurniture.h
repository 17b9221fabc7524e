#pragma once

#include "foundation/TqvObject.h"
#include "page/TPrint.h"
#include "page/TmapBox.h"
#include "page/Tpageitem.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <random>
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

// A page macro command: 101 "print" (a bitmap `width` pixels wide, 0 for 10 pixels per mm,
// written to `filename` or printed on the printer `target` at `ppmm`, 0 for the printer's own)
// or 102 "load template" (`filename`). The width and resolution used are stored back.
struct TpageMacro {
    int32_t command = 0;
    int32_t width = 0;
    double ppmm = 0;
    std::string filename;
    std::string target;
};

// The page of a project: the tree of page items under the root (the sheet of paper), the map
// items' view records and one drawer per item kind, and the drawing of the page into a page view
// or a bitmap. A page view's world coordinates are page millimetres / 1000, y up.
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
    // The main map's scale, handed to every legend the page draws (10000 without a map, 0 before
    // the first rebuild). The style drawing's own legend scale stays 0 outside a legend's drawing:
    // while it is above 0 no map label is drawn.
    double scaleForLegend = 0;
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
    // Re-parents the page by containment after a drawing-order change.
    void reparentAll() { checkParents(); }

    // ---- hit test, re-parenting and snap
    // Hit codes: 0 nothing, 1 inside (move), 32 a map item's drag handle, 33 the arrow tip's
    // handle; near an edge of any item but the root 2 left, 4 top, 8 right, 16 bottom are added.
    static constexpr int32_t hitInside = 1, hitLeft = 2, hitTop = 4, hitRight = 8, hitBottom = 16,
                             hitMapDrag = 32, hitArrow = 33;
    // The hit code at the view's cursor and the item hit (left unchanged for 0). Later siblings
    // lie on top and win; children win over their parent.
    int32_t over(Tview& view, Tpageitem*& item);
    // Moves one item under the innermost item that holds it (the root when none), keeping its
    // page position. An item is never moved under one of its own descendants, and of two equal
    // boxes the earlier in pre-order stays the parent.
    void checkParent(Tpageitem& item);
    // Re-parents every item under the smallest box that holds it, keeping page positions and
    // the old order among siblings; the root's first child stays under the root.
    void checkParents();
    // Rounds the offsets and sizes of an item's subtree (the whole page without one) to
    // multiples of snapGrid; nothing when the grid is 0.
    void Updatesnap();
    void Updatesnap(Tpageitem& item);

    // ---- callout arrows
    // Draws the arrow of every item that has one, in pre-order.
    void DrawArrows(Tview& view);
    // Draws one item's arrow from the centre of its screen box to its tip, and leaves the tip's
    // screen position in arrowXi, arrowYi. While dragging the caller's pen is used.
    void DrawArrow(Tview& view, const TRect& box, bool dragging, Tpageitem& item);
    // The stroked path of a curved stem from (cx, cy) to the tip with the bulge k (per cent, the
    // sign for the side): the start and 20 points on the arc. Only the start for k 0, |k| of
    // 200 or more or a stem of no length.
    [[nodiscard]] static std::vector<TPoint> arcPath(int32_t cx, int32_t cy, int32_t tx, int32_t ty,
                                                     int32_t k);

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
    // The picture of a Word document item: from its cache file when that is not older than the
    // document, else rendered again and kept in the cache. False when it cannot be rendered.
    bool wordPicture(Tpageitem& item);

    // ---- the page's sections
    // The page text of an item's subtree ([page] with the item's size, then one [furniture-N]
    // section per item in pre-order naming its parent's N); the root is renumbered first. With a
    // folder, file names not yet holding "<" become path tokens against it.
    void SaveToList(Tpageitem& item, TStringList& list);
    void SaveToList(Tpageitem& item, const std::string& folder, TStringList& list);
    // Replaces the page sections of a settings file ([page] and every "furniture-" section).
    void saveToIni(TQVini& ini);
    // Loads the page sections into an item (normally the root), replacing its children.
    void LoadFromIni(const TQVini& ini);
    void LoadFromIni(Tpageitem& p, const TQVini& ini);
    // Loads a page file into the root: false, the page unchanged, when the file is missing or
    // holds no [page] section.
    bool LoadFromFile(const std::string& fileName);
    // Runs the page macros 101 "print" and 102 "load template"; false with lasterror on failure.
    bool doMacro(TpageMacro& rec);
    // Converts the page of a version 4 page file or project, or (through LoadFromV3) of a
    // version 3 project; legends become legend style files beside the file, replacing those of
    // an earlier conversion. False, the open page unchanged, when the file holds no page.
    bool LoadFromV4(const std::string& fileName);
    // Adds the boxes of a version 3 project to the sheet; whether the sheet then has items.
    bool LoadFromV3(const std::string& fileName);
    // Writes a version 4 legend box (its section lines) as a legend style file of the entries of
    // `styles` it lists, named after the converted file; returns that name.
    std::string version4legend(const std::string& fileName, TmicroStyle* styles, const TQVini& ini,
                               const TStringList& lines);
    // An empty sheet of the printer's paper.
    void clear();
    // The names of the sections saveToIni writes.
    [[nodiscard]] std::vector<std::string> sectionNames() const;
    // Raises onDrawMap for a map drawer set up by the caller.
    void drawMapBox(TmapBox& box);

private:
    // One item without its children, at its page position (x, y).
    void itemPass(Tview& view, Tpageitem& item, bool withBoxes, bool isSelected, double x,
                  double y);
    void drawDesk(Tview& view, const TRect& box);
    void drawMapContent(Tview& view, Tpageitem& item, const TRect& box, const TRect& inner);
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
    void drawBorder(Tview& view, Tpageitem& item, const TRect& box);
    void setRootPaper();
    void refreshRecord(TboxRecPlus& rec, Tpageitem& item, double x, double y);
    // DrawArrow for an item whose page position (x, y) is known.
    void drawArrowAt(Tview& view, const TRect& box, bool dragging, Tpageitem& item, double x,
                     double y);
    // The start and end angles of a curved stem's arc, in the direction the arc runs.
    static void arcAngles(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t k, double& a0,
                          double& a1);

    void readPageSection(Tpageitem& p, const TStringList& lines);
    void readV3Panel(Tpageitem& item, const TStringList& lines);
    // The settings keys of the item's kind.
    void readSettings(Tpageitem& item, const TStringList& lines);
    void convertV4Box(const TQVini& ini, const std::string& fileName, const TStringList& lines,
                      std::mt19937& random);
    void readItem(Tpageitem& item, const std::string& section, TStringList& lines,
                  const TQVini& ini, const std::string& folder);
    std::set<std::string> reportedFiles;
};

} // namespace qv
