#pragma once

#include "page/TitemSettings.h"
#include "page/Tmapdata.h"
#include "page/TpanelData.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Metafile;
}

namespace qv {

class Tfurniture;
class Tview;

// Page item type codes.
enum TpageItemType : int32_t {
    piPanel = 2,
    piMap = 3,
    piRichText = 4,
    piNorth = 5,
    piScaleBar = 6,
    piText = 7,
    piMetafile = 8,
    piLegend = 10,
    piImage = 11,
    piWord = 15,
};

// One box of the page and its children in drawing order (the first is drawn first, at the back).
// Positions are millimetres from the parent's left and top edges; page coordinates run x right
// from the page's left edge and y up from its bottom edge. A page view's world is page mm / 1000.
class Tpageitem : public r_furniture::TpanelData {
public:
    QV_CLASS_NAMES(Tpageitem, "r_furniture")

    Tpageitem();
    ~Tpageitem() override;
    Tpageitem(const Tpageitem&) = delete;
    Tpageitem& operator=(const Tpageitem&) = delete;

    int32_t id = 0;
    std::vector<std::unique_ptr<Tpageitem>> a;
    int32_t ftype = piPanel;
    bool changingAspect = false;
    plat::TNotifyEvent onChangeBox;
    std::string groupName;
    Tfurniture* furniture = nullptr;
    Tpageitem* parent = nullptr;
    // The image of an image item: its index in the program's image list, -1 for none.
    int32_t imageOb = -1;
    std::unique_ptr<plat::gfx::Metafile> emf;
    std::unique_ptr<Tnorthdata> northData;
    std::unique_ptr<TscaleData> scaledata;
    std::unique_ptr<Tmapdata> mapData;
    std::unique_ptr<TlegendData> legendData;
    std::unique_ptr<Ttextdata> textData;
    std::unique_ptr<TrtfData> rtfData;

    // The panel defaults, no children, no image, metafile nor rich text; no arrow. The type and
    // the other settings objects stay.
    void clear() override;

    [[nodiscard]] Tpageitem* getItem(int32_t index) const {
        return a[static_cast<std::size_t>(index)].get();
    }
    [[nodiscard]] Tpageitem* item(int32_t index) const { return getItem(index); }
    [[nodiscard]] int32_t getCount() const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] int32_t count() const { return getCount(); }
    [[nodiscard]] int32_t indexOf(const Tpageitem* item) const;
    void exchange(int32_t i, int32_t j);

    // A new panel child (of the given type); its index.
    int32_t add();
    int32_t add(int32_t itemType);
    // Moves an item of the page under this one, at the end; its offsets stay. Its new index, or
    // -1 when the item is this one or one of its ancestors (that would make a cycle).
    int32_t add(Tpageitem* item);
    void deleteItem(int32_t index);
    void deleteItem(Tpageitem* item);

    bool sendToBack(Tpageitem* item);
    bool bringToFront(Tpageitem* item);
    bool sendBackOne(Tpageitem* item);
    bool bringForwardOne(Tpageitem* item);

    void setanchor(TanchorSet value) { fanchor = value == 0 ? TanchorSet{anTopLeft} : value; }
    [[nodiscard]] TanchorSet anchor() const { return fanchor; }

    // Page position of the left and top edges (a centred item first takes its centred offset).
    [[nodiscard]] double getx();
    [[nodiscard]] double gety();
    void setx(double x);
    void sety(double y);
    [[nodiscard]] double x() { return getx(); }
    [[nodiscard]] double y() { return gety(); }

    // Resizes with the anchored children following and the aspect coupling.
    void setwidth(double w);
    void setheight(double h);
    [[nodiscard]] double widthmm() const { return fwidth; }
    [[nodiscard]] double heightmm() const { return fheight; }

    // The box on a page view's screen; refreshes the arrow handle.
    [[nodiscard]] TRect screenBox(const Tview& view);
    // The box inside the margins.
    [[nodiscard]] TRect innerBox(const Tview& view);
    // The same for the item's page position (x, y) known already, as placedSubtree gives it.
    [[nodiscard]] TRect screenBox(const Tview& view, double x, double y);
    [[nodiscard]] TRect innerBox(const Tview& view, double x, double y);

    void setType(int32_t t);
    [[nodiscard]] int32_t itemType() const { return ftype; }

    // The item's box lies wholly inside this one, edges included.
    [[nodiscard]] bool isContained(Tpageitem& item);
    [[nodiscard]] bool getArrow() const;
    [[nodiscard]] bool hasArrow() const { return getArrow(); }

    // The root of the tree.
    [[nodiscard]] Tpageitem& root();

    // Visits this item and its subtree in pre-order, children in drawing order, without
    // recursion. visit(item) answers whether the item's children are visited; the tree must not
    // change during the walk.
    template <class F> void walk(F&& visit) {
        std::vector<Tpageitem*> stack{this};
        while (!stack.empty()) {
            Tpageitem* it = stack.back();
            stack.pop_back();
            if (!visit(*it))
                continue;
            for (auto c = it->a.rbegin(); c != it->a.rend(); ++c)
                stack.push_back(c->get());
        }
    }
    // This item and its subtree in pre-order.
    [[nodiscard]] std::vector<Tpageitem*> subtree();
    // An item with its page position: the left and top edges, as getx and gety give them.
    struct Tplaced {
        Tpageitem* item;
        double x;
        double y;
    };
    // This item and its subtree in pre-order with their page positions, worked out once from the
    // top down (each from its parent's), so that placing a page costs its size and not its size
    // times its depth. Centred items take their centred offsets, as getx and gety do.
    [[nodiscard]] std::vector<Tplaced> placedSubtree();

private:
    void dropContent();
    // Frees the subtree without recursion.
    void freeChildren();
    void resize(bool width, double value);
    void changed();
};

} // namespace qv
