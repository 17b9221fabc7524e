/*
 * Fills, paints and carries out the pop-up list of recent projects and layer files. display tags
 * each line it adds with an id, and that id later decides the line's colours, its cursor and what
 * choosing it does. A click on the list only schedules a delayed event; when that event reaches
 * doClick, the pop-up is hidden, linesOfChoice turns the selected item into macro lines and
 * runLines has the main window run them. An empty set of lines means there is nothing to do. busy
 * stays true throughout that last stage.
 */
#include "shell/TstartList.h"

#include "bitmap/TosDraw.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "controls/TwaitCursor.h"
#include "drawman/TdrawMan.h"
#include "drawman/TtoolPick.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Cursors.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/r_project.h"
#include "shell/TVantorForm.h"
#include "shell/TmapPage2.h"
#include "shell/TsidePanel.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <algorithm>

namespace qv {

namespace {

using plat::gfx::RGB;

constexpr TColor kLightBlue = RGB(172, 200, 234);

// The colour of the window and of the browse and heading items.
TColor stripColour() {
    return r_colour::FadeColour(kLightBlue, 0, 30);
}

// The spacing is state of the device context and outlasts the call, so a caller that widens it
// must set it back to 0 after its text. Without a device context nothing happens.
void setLetterSpacing(plat::gfx::Canvas& c, int32_t extra) {
    if (plat::gfx::DC* dc = c.handle())
        (void)dc->setTextCharacterExtra(extra);
}

} // namespace

TstartList::TstartList(TVantorForm& form) : TQVcontrol(&form), fform(form) {
    setVisible(false);
    setParent(&form);
    setCursor(plat::ui::crHandPoint);
    setBounds(0, 0, 300, 200);
    lb = new TlistBox(this);
    lb->setParent(this);
    lb->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    lb->withNullFill = false;
    lb->onDrawItem = {this, &TstartList::dodrawItem};
    lb->onChangeOver = {this, &TstartList::doChangeOver};
    // The list and the window around it share one handler, which tells them apart by the sender.
    lb->onClick = {this, &TstartList::doClick};
    onClick = {this, &TstartList::doClick};
    onResize = {this, &TstartList::doResize};
}

TstartList::~TstartList() = default;

// Layout and painting both take the height from here, which keeps the list's top edge on the
// strip's bottom edge.
int32_t TstartList::headingHeight() const {
    return os->gp(20);
}

// The list keeps its own width and height whatever size the window is given; only its place below
// the strip is set.
void TstartList::doResize(plat::TObject*) {
    lb->setBounds(0, headingHeight(), lb->getNwidth(), lb->getNheight());
}

void TstartList::display() {
    if (!recent)
        return;
    const std::vector<std::string> projects = recent->getGroup("project");
    // Recent layers alone do not open the list. The return comes before the clearing, so earlier
    // items stay as they were.
    if (projects.empty())
        return;
    lb->clear();
    (void)lb->add(os->wd("project", "Browse for project"), kBrowse);
    // With 20 recent projects the first 16 are listed. Three projects and two layers are added as
    // browse, three projects, the heading and two layers, seven items in all.
    const std::size_t np = std::min<std::size_t>(projects.size(), kMaxProjects);
    for (std::size_t i = 0; i < np; ++i)
        (void)lb->add(projects[i], kRecentProject);
    const std::vector<std::string> layers = recent->getGroup("layers");
    if (!layers.empty()) {
        (void)lb->add(os->wd("project", "or open new project based on") + "...", kHeading);
        const std::size_t nl = std::min<std::size_t>(layers.size(), kMaxLayers);
        for (std::size_t i = 0; i < nl; ++i)
            (void)lb->add(layers[i], kRecentLayer);
    }
    // Measured only now, because the size depends on the items just added.
    const int32_t h = lb->getNheight();
    const int32_t wd = std::max(lb->getNwidth(), os->gp(300));
    lb->setBounds(0, headingHeight(), wd, h);
    const int32_t total = h + headingHeight();
    // A client area of 1000 by 800 and a pop-up of 300 by 200 give left 350 and top 200, so twice
    // as much room is left below as above.
    setBounds((fform.clientWidth() - wd) / 2, (fform.clientHeight() - total) / 3, wd, total);
    // Set again because resizing the window can run doResize, which gives the list its own width,
    // and that may be less than wd.
    lb->setBounds(0, headingHeight(), wd, h);
    bringToFront();
    setVisible(true);
}

void TstartList::doChangeOver(plat::TObject*) {
    // over is tested first because it is negative when the pointer is on no item, and getID needs
    // a real index.
    const bool overHeading = lb->over >= 0 && lb->getID(lb->over) == kHeading;
    lb->setCursor(overHeading ? plat::ui::crDefault : plat::ui::crHandPoint);
}

void TstartList::dodrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState) {
    plat::gfx::Canvas& c = lb->canvas();
    c.font().setName(os->fontname());
    c.font().setSize(os->fontsize());
    const int32_t id = lb->getID(index);
    TColor back = RGB(255, 255, 255);
    TColor text = 0;
    if (id == kBrowse || id == kHeading) {
        back = stripColour();
        text = RGB(255, 255, 255);
        setLetterSpacing(c, 5);
    } else if (id == kRecentLayer) {
        back = r_colour::FadeColour(kLightBlue, RGB(255, 255, 255), 85);
    }
    // The heading gets no hover tint, in line with its plain cursor and its lack of an action.
    if (index == lb->over && id != kHeading)
        back = r_colour::FadeColour(back, RGB(255, 0, 0), 3);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect(rect);
    // The browse item has the same colour as the strip above it, so this dotted line is what
    // separates the two.
    if (id == kBrowse) {
        c.pen().setColor(RGB(128, 128, 128));
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        c.moveTo(rect.left, rect.top);
        c.lineTo(rect.right, rect.top);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    }
    c.font().setColor(text);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string s = lb->items()[index];
    // Centres the text vertically: a row 20 high with text 14 high starts it 3 below the top.
    c.textOut(rect.left + 4, rect.top + (rect.height() - c.textHeight(s)) / 2, s);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // Without this the next item drawn would inherit the wide spacing of a browse or heading item.
    setLetterSpacing(c, 0);
}

void TstartList::paint() {
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(stripColour());
    c.pen().setColor(stripColour());
    c.rectangle(r);
    c.font().setName(os->fontname());
    c.font().setSize(os->fontsize());
    c.font().setColor(RGB(255, 255, 255));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setLetterSpacing(c, 5);
    const std::string title = os->wd("project", "Open project");
    c.textOut(6, (headingHeight() - c.textHeight(title)) / 2, title);
    setLetterSpacing(c, 0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    TRect hit;
    // The hit box is not kept, since a click anywhere on the strip hides the pop-up through
    // doClick.
    TosDraw::drawCloseCross(c, TRect{r.right - headingHeight(), 0, r.right, lb->top()}, hit);
}

// Returns no lines when nothing is selected, for the heading, when the picker is cancelled or when
// leaveProject returns false.
std::vector<std::string> TstartList::linesOfChoice() {
    const int32_t index = lb->itemIndex();
    if (index < 0 || index >= lb->count())
        return {};
    const std::string text = lb->items()[index];
    switch (lb->getID(index)) {
    case kRecentProject:
        // Unsaved changes of the open project are asked about before another one replaces it.
        if (r_project::isFile(text) && !fform.leaveProject())
            return {};
        // Recorded after the question, so a refusal leaves the recent projects unchanged.
        if (recent)
            recent->add("project", text);
        return {"command=load project", "filename=" + text};
    case kBrowse: {
        Tpick picker(&fform);
        if (!picker.Open(17))
            return {};
        // The file is picked before leaveProject is called, so cancelling the picker leaves the
        // open project alone.
        const std::string file = picker.getFname();
        if (!fform.leaveProject())
            return {};
        if (recent)
            recent->add("project", file);
        return {"command=load project", "filename=" + file};
    }
    case kRecentLayer:
        if (recent)
            recent->add("layers", text);
        return {"command=add layer", "filename=" + text};
    default:
        return {};
    }
}

void TstartList::runLines(const std::vector<std::string>& lines) {
    TmapPage2* page = fform.mapPage;
    TtoolMan* tm = page && page->drawman ? page->drawman->toolMan.get() : nullptr;
    {
        // The block ends the wait cursor before the page is laid out and the version notice can
        // appear.
        const TwaitCursor wait;
        if (tm)
            tm->supressRedraw = true;
        fform.doMacros(lines);
        if (tm)
            tm->supressRedraw = false;
    }
    if (page && project && page->toolPick) {
        // project is read after the macro lines have run, so a newly loaded project's own setting
        // counts.
        const bool wanted = !project->cleanScreen;
        if (page->toolPick->visible() == wanted) {
            if (tm)
                tm->Redraw();
        } else {
            // A change of visibility needs a new page layout; when nothing changes, a redraw makes
            // up for those held back.
            page->toolPick->setVisible(wanted);
            page->doResize(this);
        }
    }
    if (page && page->sidepanel)
        page->sidepanel->setSel(page->sidepanel->find(1));
    // The notice only: the layers of an older project load as the macro opened them.
    if (project && project->projectVersion < 5)
        fform.showVersionNotice(project->fname);
}

void TstartList::doClick(plat::TObject* sender) {
    if (sender == this) {
        setVisible(false);
        return;
    }
    if (sender == lb) {
        const int32_t index = lb->itemIndex();
        // The work waits for the delayed event, so the list box can finish its own click before
        // the pop-up is hidden and a picker or question opens.
        if (index >= 0 && lb->getID(index) != kHeading && os)
            (void)os->delay(10, {this, &TstartList::doClick});
        return;
    }
    if (!dynamic_cast<TDelayedEvent*>(sender))
        return;
    setVisible(false);
    if (fform.mapPage && fform.mapPage->viewpanel)
        fform.mapPage->viewpanel->refresh();
    // The destructor clears the flag however the function is left, even by an exception, so busy
    // cannot stay set.
    struct Tbusy {
        bool& flag;
        explicit Tbusy(bool& f) : flag(f) { flag = true; }
        ~Tbusy() { flag = false; }
        Tbusy(const Tbusy&) = delete;
        Tbusy& operator=(const Tbusy&) = delete;
    } const during(busy);
    lastLines = linesOfChoice();
    if (!lastLines.empty())
        runLines(lastLines);
}

} // namespace qv
