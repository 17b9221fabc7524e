// The page's sections in settings files, page files and their macros, and the conversion of
// pages of earlier versions.

#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "foundation/UiFixture.h"
#include "page/OutputPeers.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/PrivateCups.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test::TfurnitureFile_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const TStringList& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.count(); ++i)
        v.push_back(l[i]);
    return v;
}

// Ends each line with a newline, so that a search can span neighbouring lines, such as a section
// header followed by its parent and id.
std::string textOf(const TStringList& l) {
    std::string s;
    for (int i = 0; i < l.count(); ++i)
        s += l[i] + "\n";
    return s;
}

// Cuts the text at newlines and keeps empty lines: "a\n\nb" gives "a", "" and "b". A final newline
// adds no empty line, because the loop ends once at reaches the size. On a last line without a
// newline nl is npos, and substr clips the oversized count to the end of the text.
TStringList listOf(const std::string& text) {
    TStringList l;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        l.add(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return l;
}

bool has(const std::vector<std::string>& v, const std::string& line) {
    return std::find(v.begin(), v.end(), line) != v.end();
}

// Fixture for pages that are saved to and read from files in a home folder. File names are
// appended straight to home->path(), so that path has to end in a separator.
class TfurnitureFile : public UiFixture {
protected:
    // Adds an item under the given parent, or under the root when parent is null. The offsets
    // count from the parent's top-left corner, so a child at 5, 6 in a panel at 10, 20 lies at 15,
    // 26 on the page.
    Tpageitem& add(Tfurniture& f, int32_t type, double left, double top, double w, double h,
                   Tpageitem* parent = nullptr) {
        Tpageitem& p = parent ? *parent : *f.root;
        Tpageitem& it = *p.getItem(p.add(type));
        it.leftmm = left;
        it.topmm = top;
        it.fwidth = w;
        it.fheight = h;
        return it;
    }
    // A 20 x 10 mm picture, red all over.
    std::string redPicture(const std::string& name) {
        plat::gfx::MetafileDC mdc(plat::gfx::MetafileDC::Reference{}, TRect{0, 0, 2000, 1000});
        (void)mdc.fillRect({0, 0, 76, 38}, plat::gfx::Brush::solid(255));
        const plat::gfx::Metafile mf = mdc.close();
        const std::string path = home->path() + name;
        // The name may carry a folder, as in "pictures/red.emf", and that folder has to exist
        // before the file can be written.
        fs::create_directories(fs::path(path).parent_path());
        EXPECT_TRUE(mf.saveToFile(path));
        return path;
    }
    std::string write(const std::string& name, const std::string& text) {
        return home->writeFile(name, text);
    }
};

// The sections are numbered parent first, then its children, then the next sibling: the panel is
// 1, its text 2 and the north point 3. The parent key holds the number of the holding section,
// with 0 for the page itself, and that is all the reader has to rebuild the tree from.
TEST_F(TfurnitureFile, APanelHoldingATextNamesItsParentAndReadsBackTheSameTree) {
    Tfurniture f;
    Tpageitem& panel = add(f, piPanel, 10, 20, 100, 80);
    Tpageitem& text = add(f, piText, 5, 6, 50, 20, &panel);
    text.textData->text = "Hello";
    (void)add(f, piNorth, 150, 10, 20, 20);
    TStringList list;
    f.SaveToList(*f.root, list);
    const std::vector<std::string> lines = linesOf(list);
    ASSERT_GE(lines.size(), 8U);
    EXPECT_EQ(lines[0], "[page]");
    EXPECT_EQ(lines[1], "paper width=297.000000");
    EXPECT_EQ(lines[2], "paper height=210.000000");
    EXPECT_EQ(lines[3], "snap grid=0.00");
    EXPECT_EQ(lines[4], "max trim=5.00");
    EXPECT_EQ(lines[5], "min overlap=10.00");
    EXPECT_EQ(lines[6], "");
    const std::string text1 = textOf(list);
    EXPECT_NE(text1.find("[furniture-1]\nparent=0\nid=1\n"), std::string::npos) << text1;
    EXPECT_NE(text1.find("[furniture-2]\nparent=1\nid=2\n"), std::string::npos) << text1;
    EXPECT_NE(text1.find("[furniture-3]\nparent=0\nid=3\n"), std::string::npos) << text1;

    Tfurniture g;
    g.LoadFromIni(TQVini(list));
    ASSERT_EQ(g.root->count(), 2);
    Tpageitem& p2 = *g.root->item(0);
    EXPECT_EQ(p2.itemType(), piPanel);
    EXPECT_DOUBLE_EQ(p2.leftmm, 10);
    ASSERT_EQ(p2.count(), 1);
    EXPECT_EQ(p2.item(0)->itemType(), piText);
    EXPECT_EQ(p2.item(0)->textData->text, "Hello");
    // An item remembers the name of the section it was read from.
    EXPECT_EQ(p2.item(0)->groupName, "furniture-2");
    EXPECT_EQ(g.root->item(1)->itemType(), piNorth);
    // Comparing a second save line by line also covers the keys that are not checked one by one
    // above.
    TStringList again;
    g.SaveToList(*g.root, again);
    EXPECT_EQ(linesOf(again), lines);
}

// Saves one page with all the item kinds, lets Python's configparser read the file as an
// independent witness, and then reads and writes it twice more to show that the bytes settle at
// once. A few items are finally looked at one by one, since equal bytes alone would not show a
// value that is lost the same way in each round.
TEST_F(TfurnitureFile, EveryKindRoundTripsThroughAFileThatPythonReads) {
    const std::string picture = redPicture("pictures/red.emf");
    const std::string photo = home->path() + "pictures/photo.png";
    plat::gfx::Bitmap px(4, 4, plat::gfx::PixelFormat::Bgr24);
    px.fillBytes(0x80);
    ASSERT_TRUE(plat::gfx::saveImage(photo, px, plat::gfx::ImageFormat::Png));
    Tfurniture f;
    Tpageitem& map = add(f, piMap, 10, 10, 200, 150);
    map.mapData->scale = 25000;
    map.mapData->collarType = 4;
    Tpageitem& sb = add(f, piScaleBar, 20, 140, 60, 10, &map);
    sb.colour = 255;
    (void)add(f, piNorth, 180, 20, 15, 15, &map);
    Tpageitem& text = add(f, piText, 220, 10, 60, 20);
    text.textData->text = "Title <date>";
    text.textData->bold = true;
    text.arrowUsed = true;
    text.arrowxmm = -40;
    text.arrowCurve = 50;
    Tpageitem& rtf = add(f, piRichText, 220, 40, 60, 30);
    rtf.rtfData->settext("{\\rtf1 Note}");
    Tpageitem& emf = add(f, piMetafile, 220, 80, 40, 20);
    emf.filename = picture;
    Tpageitem& legend = add(f, piLegend, 220, 110, 60, 40);
    legend.filename = home->path() + "key.legend";
    Tpageitem& image = add(f, piImage, 220, 160, 40, 30);
    image.filename = photo;
    image.rtfData->settext("caption");
    Tpageitem& word = add(f, piWord, 10, 170, 40, 20);
    word.filename = home->path() + "letter.docx";
    word.uid = 1234;
    (void)add(f, piPanel, 100, 170, 40, 20);
    f.snapGrid = 2.5;
    // The north point takes the main map's true north, as when the page is drawn.
    f.UpdateMapViews();

    const std::string first = home->path() + "project.geo";
    {
        TQVini ini(first);
        // A section that has nothing to do with the page, put in before the page is saved. The
        // script prints it at the end, which shows that saving the page leaves foreign sections in
        // place.
        ini.writestring("other", "keep", "yes");
        f.saveToIni(ini);
        ASSERT_TRUE(ini.save());
    }
    // With strict=True configparser raises an error on a repeated section or key, so duplicates in
    // the saved file would spoil the output. Interpolation is off so that a percent sign in a
    // value is plain text, and optionxform=str keeps the case of the keys.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='latin-1')\n"
        "for s in c.sections():\n"
        "  if s.startswith('furniture-'):\n"
        "    print(s,c[s]['parent'],c[s]['type'],c[s].get('filename',''))\n"
        "print('page',c['page']['paper width'],c['page']['snap grid'],c['other']['keep'])\n";
    const std::string out = peer({"python3", "-c", script, first}, home->path());
    // Section name, parent, type and file name. The scale bar and the north point name section 1,
    // the map, as their parent. The metafile item is written with type image, and files below the
    // project's folder begin with <root>. Items without a file name leave a space at the end of
    // their line.
    EXPECT_EQ(out, "furniture-1 0 map \n"
                   "furniture-2 1 scale bar \n"
                   "furniture-3 1 north \n"
                   "furniture-4 0 text \n"
                   "furniture-5 0 rtf \n"
                   "furniture-6 0 image <root>pictures/red.emf\n"
                   "furniture-7 0 legend <root>key.legend\n"
                   "furniture-8 0 image <root>pictures/photo.png\n"
                   "furniture-9 0 word <root>letter.docx\n"
                   "furniture-10 0 blank \n"
                   "page 297.000000 2.50 yes\n");

    // Read back and written again: the same bytes. Once more: the same bytes.
    Tfurniture g;
    {
        const TQVini ini(first, true);
        g.LoadFromIni(ini);
    }
    EXPECT_DOUBLE_EQ(g.snapGrid, 2.5);
    // Writes the unrelated section first, just as the first file was made; without it the bytes
    // could not match. The copies go into the same folder as the first file, so the <root> names
    // stay the same too.
    auto saveAgain = [this](Tfurniture& page, const std::string& name) {
        const std::string file = home->path() + name;
        TQVini ini(file);
        ini.writestring("other", "keep", "yes");
        page.saveToIni(ini);
        EXPECT_TRUE(ini.save());
        return slurp(file);
    };
    const std::string second = saveAgain(g, "second.geo");
    EXPECT_EQ(second, slurp(first));
    Tfurniture h;
    {
        const TQVini ini(home->path() + "second.geo", true);
        h.LoadFromIni(ini);
    }
    EXPECT_EQ(saveAgain(h, "third.geo"), second);

    // The metafile comes back as an image item showing the same picture; the legend keeps its
    // panel keys and file; the arrow and the Word document's identity stay.
    Tpageitem& e2 = *g.root->item(3);
    EXPECT_EQ(e2.itemType(), piImage);
    EXPECT_EQ(e2.filename, picture);
    plat::gfx::Bitmap bm;
    ASSERT_TRUE(g.saveToBitmap(bm, 297));
    // The page is 297 mm wide and drawn 297 pixels wide, so one pixel is one mm. The picture item
    // covers 220 to 260 across and 80 to 100 down, and (230, 90) lies within it. The value 255 is
    // pure red, as red sits in the lowest byte.
    EXPECT_EQ(bm.pixel(230, 90), 255) << "the red picture inside the image item";
    Tpageitem& l2 = *g.root->item(4);
    EXPECT_EQ(l2.itemType(), piLegend);
    EXPECT_EQ(l2.filename, legend.filename);
    EXPECT_DOUBLE_EQ(l2.fheight, 40);
    EXPECT_EQ(g.root->item(1)->arrowCurve, 50);
    EXPECT_EQ(g.root->item(6)->uid, 1234);
    EXPECT_EQ(g.root->item(0)->item(0)->colour, 255);
}

// Every setting of a page, as "name=value" texts, numbers with six decimals. A metafile item is
// stored as the image item it reads back as.
std::vector<std::string> settingsOf(Tfurniture& f) {
    // Gives a flat snapshot that two pages can be compared by. Each name starts with the item's
    // id, so the ids must be up to date and must mean the same in both pages; a page built in
    // memory needs renumber first.
    std::vector<std::string> out;
    auto put = [&out](const std::string& name, const std::string& value) {
        out.push_back(name + "=" + value);
    };
    // Comparing text with six decimals matches the precision of values in the file such as line
    // width=0.700000, so a difference in the last bits of a double does not count as a change.
    auto num = [](double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.6f", v);
        return std::string(b);
    };
    auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    auto n = [](int64_t v) { return std::to_string(v); };
    // Trim and overlap are saved in the page section but live in the print object's papers, not in
    // Tfurniture. All pages in the process therefore share them.
    const Tpapers& papers = r_print::ensurePrint().papers();
    put("page", num(f.root->fwidth) + " " + num(f.root->fheight) + " " + num(f.snapGrid) + " " +
                    num(papers.trimMM) + " " + num(papers.overlapMM));
    for (Tpageitem* it : f.root->subtree()) {
        // The root's size is already in the "page" entry, and the entries below read the parent's
        // id, so the root is left out.
        if (it == f.root.get())
            continue;
        const std::string k = std::to_string(it->id) + ".";
        // Saving turns a metafile item into an image item. Mapping the type here lets the snapshot
        // taken before saving equal the one taken after reading.
        put(k + "type", n(it->ftype == piMetafile ? piImage : it->ftype));
        put(k + "parent", n(it->parent->id));
        put(k + "box", num(it->leftmm) + " " + num(it->topmm) + " " + num(it->fwidth) + " " +
                           num(it->fheight));
        put(k + "fill", n(it->colour) + " " + n(it->opacity) + " " + n(it->linecolour) + " " +
                            num(it->linewidth) + " " + n(it->edges));
        put(k + "margins", num(it->marginmm) + " " + num(it->leftMargin4) + " " +
                               num(it->topMargin4) + " " + num(it->rightMargin4) + " " +
                               num(it->bottomMargin4));
        put(k + "arrow", yes(it->arrowUsed) + " " + num(it->arrowx) + " " + num(it->arrowy) + " " +
                             num(it->arrowxmm) + " " + num(it->arrowymm) + " " +
                             num(it->arrowSizemm) + " " + num(it->arrowLineMM) + " " +
                             n(it->arrowCurve) + " " + n(it->arrowType));
        put(k + "flags", yes(it->fixedwidth) + " " + yes(it->centreH) + " " + yes(it->centreV) +
                             " " + n(it->uid) + " " + yes(it->realsize) + " " + n(it->fanchor));
        put(k + "filename", it->filename);
        // The data blocks belong to particular kinds of item and are null on the others, so each
        // is tested before it is listed.
        if (const Tmapdata* m = it->mapData.get()) {
            put(k + "map view", yes(m->useCurrent) + " " + yes(m->asLocation) + " " +
                                    yes(m->specifyCentre) + " " + yes(m->specifyScale) + " " +
                                    yes(m->showPreview) + " " + num(m->scale) + " " +
                                    num(m->centrex) + " " + num(m->centrey));
            put(k + "collar", n(m->collarType) + " " + n(m->opacity) + " " + n(m->collarcolour) +
                                  " " + num(m->framewidth) + " " + num(m->collarwidth) + " " +
                                  num(m->linewidth));
            put(k + "grid", yes(m->withGrid) + " " + n(m->gridcolour) + " " + n(m->LLgridcolour) +
                                " " + m->gridfontname + " " + num(m->gridfontht) + " " +
                                yes(m->gridbold) + " " + yes(m->griditalic) + " " + n(m->gridStep) +
                                " " + n(m->gridOpacity));
            put(k + "location", n(m->locColour) + " " + num(m->locWidth));
            put(k + "margin texts", m->marginFont + " " + num(m->marginTextSize) + " " +
                                        n(m->marginTextColour) + " " + yes(m->marginBold) + " " +
                                        yes(m->marginItalic) + " " + m->tltext + "|" + m->tmtext +
                                        "|" + m->trtext + "|" + m->bltext + "|" + m->bmtext + "|" +
                                        m->brtext);
        }
        if (const TscaleData* s = it->scaledata.get())
            put(k + "scale bar", n(s->option) + " " + n(s->colour) + " " + s->fontname + " " +
                                     num(s->fontsizeMM) + " " + yes(s->bold) + " " +
                                     yes(s->italic) + " " + yes(s->showNumericScale) + " " +
                                     num(s->max) + " " + num(s->step) + " " + n(s->justify));
        // The last value tells whether a bitmap is loaded at all, not what it shows.
        if (const Tnorthdata* d = it->northData.get())
            put(k + "north", n(d->option) + " " + n(d->colour) + " " + d->fontname + " " +
                                 d->symbolfont + " " + n(d->ch) + " " + d->filename + " " +
                                 yes(d->bold) + " " + yes(d->italic) + " " + num(d->trueNorth) +
                                 " " + yes(d->showTrueNorth) + " " + yes(d->fbm != nullptr));
        if (const Ttextdata* t = it->textData.get())
            put(k + "text", n(t->colour) + " " + t->fontname + " " + num(t->size) + " " +
                                yes(t->bold) + " " + yes(t->italic) + " " + num(t->linespacing) +
                                " " + n(t->charSpacing) + " " + n(t->hjustify) + " " +
                                n(t->vjustify) + " " + t->text);
        // The value joins the embed flag, the file name and the data with spaces. With an empty
        // name and no data that is "yes" followed by two spaces, which is the text used for a
        // metafile item below.
        if (const TrtfData* r = it->rtfData.get())
            put(k + "rich text", yes(r->embed) + " " + r->fname + " " + r->data);
        else if (it->ftype == piMetafile)
            put(k + "rich text", "yes  "); // the empty caption of the image item it reads back as
    }
    return out;
}

// The settings that differ, one failure each.
void expectSameSettings(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    // Searching in both directions names the settings that were changed or invented by reading as
    // well as those that were lost.
    for (const std::string& g : got)
        EXPECT_TRUE(has(want, g)) << "read back but not saved: " << g;
    for (const std::string& w : want)
        EXPECT_TRUE(has(got, w)) << "saved but not read back: " << w;
    // The searches test membership, so an entry listed twice would pass them; the count catches
    // it.
    EXPECT_EQ(got.size(), want.size());
}

// Gives the settings of each kind values of their own, then compares snapshots as well as bytes.
// Both are needed: a setting that is never written gives equal bytes in each round, but its
// default shows up in the snapshot. Values that are equal to a default would prove nothing here.
TEST_F(TfurnitureFile, EveryKindWithEverySettingChangedComesBackAsItWas) {
    const std::string emf = redPicture("pictures/red.emf");
    const std::string photo = home->path() + "pictures/photo.png";
    const std::string arrowBmp = home->path() + "pictures/arrow.bmp";
    {
        plat::gfx::Bitmap px(4, 4, plat::gfx::PixelFormat::Bgr24);
        px.fillBytes(0x80);
        ASSERT_TRUE(plat::gfx::saveImage(photo, px, plat::gfx::ImageFormat::Png));
        ASSERT_TRUE(plat::gfx::saveImage(arrowBmp, px, plat::gfx::ImageFormat::Bmp));
    }
    const std::string note = write("note.rtf", "{\\rtf1 Linked}");
    const std::string legendFile = write("key.legend", "");
    const std::string letter = write("letter.docx", "");
    const std::string other = write("other.geo", "[Project]\n");
    Tpapers& papers = r_print::ensurePrint().papers();
    // The papers are shared by the whole process, and other tests expect a trim of 5 and an
    // overlap of 10. The old values are kept here and put back at the end.
    const double keptTrim = papers.trimMM;
    const double keptOverlap = papers.overlapMM;

    Tfurniture f;
    // The root's size has to be set before items are added, since the offsets of centred items are
    // worked out from it.
    f.root->fwidth = 420;
    f.root->fheight = 297;
    // The page section stores the grid, the trim and the overlap with two decimals, and 2.5, 4.25
    // and 12.5 come through that unchanged.
    f.snapGrid = 2.5;
    papers.trimMM = 4.25;
    papers.overlapMM = 12.5;
    int serial = 0;
    // The panel settings of every item, each away from its default; a centred item's offsets are
    // those its centring gives.
    auto item = [&](int32_t type, Tpageitem* parent, const std::string& file) -> Tpageitem& {
        Tpageitem& p = parent ? *parent : *f.root;
        Tpageitem& it = *p.getItem(p.add(type));
        // The running number makes sizes, colours and uids differ from item to item, so values
        // swapped between two items show up. It also spreads the centring: even numbers are
        // centred across, multiples of 3 down, and number 6 both ways.
        const int k = ++serial;
        it.fwidth = 60 + k;
        it.fheight = 40 + k;
        it.centreH = k % 2 == 0;
        it.centreV = k % 3 == 0;
        // Uses the size set just above, so the order matters. The scale bar is number 2 and 62 mm
        // wide in a map of 61 mm, which puts its left at -0.5. Item 6 is 66 by 46 mm on the page
        // of 420 by 297, which gives 177 and 125.5.
        it.leftmm = it.centreH ? (p.fwidth - it.fwidth) / 2 : 5.5 + k;
        it.topmm = it.centreV ? (p.fheight - it.fheight) / 2 : 7.25 + k;
        it.colour = 0x102030 + k;
        it.opacity = 40;
        it.linecolour = 0x00FF00;
        it.linewidth = 0.7;
        it.edges = edLeft | edBottom;
        it.marginmm = 1.25;
        it.leftMargin4 = 1.5;
        it.topMargin4 = 2.5;
        it.rightMargin4 = 3.5;
        it.bottomMargin4 = 4.5;
        it.arrowUsed = true;
        it.arrowx = 451000.5;
        it.arrowy = 201000.25;
        it.arrowxmm = -30.5;
        it.arrowymm = 12.25;
        it.arrowSizemm = 5.5;
        it.arrowLineMM = 0.9;
        it.arrowCurve = -30;
        it.arrowType = 5;
        it.fixedwidth = true;
        it.uid = 100 + k;
        it.realsize = true;
        it.fanchor = anTopRight | anBottomLeft;
        it.filename = file;
        return it;
    };

    // Items are held by pointer in their parent's list, so this reference and those taken below
    // stay good while further items are added.
    Tpageitem& map = item(piMap, nullptr, other);
    Tmapdata& m = *map.mapData;
    m.useCurrent = false;
    m.asLocation = true;
    m.specifyCentre = true;
    m.specifyScale = true;
    m.showPreview = true;
    m.scale = 25000;
    m.centrex = 451234.5;
    m.centrey = 201234.25;
    // A map item's arrow tip is its centre, taken again whenever the item is read.
    map.arrowx = m.centrex;
    map.arrowy = m.centrey;
    m.collarType = 5;
    m.opacity = 30;
    m.collarcolour = 0x123456;
    m.framewidth = 4.5;
    m.collarwidth = 12.5;
    m.linewidth = 0.8;
    m.withGrid = true;
    m.gridcolour = 0x00AA00;
    m.LLgridcolour = 0xAA0000;
    m.gridfontname = "DejaVu Serif";
    m.gridfontht = 2.75;
    m.gridbold = true;
    m.griditalic = true;
    m.gridStep = 500;
    m.gridOpacity = 70;
    m.locColour = 0x0000AA;
    m.locWidth = 0.75;
    m.marginFont = "DejaVu Sans Mono";
    m.marginTextSize = 3.25;
    m.marginTextColour = 0x555555;
    m.marginBold = true;
    m.marginItalic = true;
    m.tltext = "Top left <scale>";
    m.tmtext = "Top middle";
    m.trtext = "Top right";
    m.bltext = "Bottom left";
    m.bmtext = "Bottom middle";
    m.brtext = "Bottom right";

    TscaleData& sb = *item(piScaleBar, &map, "").scaledata;
    sb.option = 2;
    sb.colour = 0x0000FF;
    sb.fontname = "DejaVu Serif";
    sb.fontsizeMM = 2.5;
    sb.bold = true;
    sb.italic = true;
    sb.showNumericScale = false;
    sb.max = 3000;
    sb.step = 500;
    sb.justify = 6;

    Tnorthdata& picture = *item(piNorth, &map, "").northData;
    picture.loadImage(arrowBmp);
    // Loading a picture sets option to 15 by itself. That is why option is not assigned for this
    // north point, while the second one sets its own.
    ASSERT_EQ(picture.option, 15);
    picture.colour = 0x0000FF;
    picture.fontname = "DejaVu Serif";
    picture.bold = true;
    picture.italic = true;
    picture.showTrueNorth = true;
    Tnorthdata& symbol = *item(piNorth, nullptr, "").northData;
    symbol.option = 14;
    symbol.symbolfont = "DejaVu Sans";
    symbol.ch = 78;

    Ttextdata& text = *item(piText, nullptr, "").textData;
    text.colour = 0x0000AA;
    text.fontname = "DejaVu Serif";
    text.size = 3.5;
    text.bold = true;
    text.italic = true;
    text.linespacing = 1.75;
    text.charSpacing = 15;
    text.hjustify = 32;
    text.vjustify = 8;
    // The text carries a bar, an equals sign and angle brackets. The file stores lines as
    // key=value, so the second equals sign must not cut the value short, and <scale> must come
    // back as written rather than filled in.
    text.text = "First line|second = line <scale>";

    item(piRichText, nullptr, "").rtfData->settext("{\\rtf1 Embedded}");
    // The file name is given twice, as the item's filename and through setname. Reading sets both
    // from the one stored key, so a page with just one of them set would differ from its own copy.
    Tpageitem& linked = item(piRichText, nullptr, note);
    ASSERT_TRUE(linked.rtfData->setname(note));
    (void)item(piMetafile, nullptr, emf);
    (void)item(piLegend, nullptr, legendFile);
    item(piImage, nullptr, photo).rtfData->settext("{\\rtf1 Caption}");
    (void)item(piWord, nullptr, letter);
    (void)item(piPanel, nullptr, "");
    // The north points take the main map's true north, as when the page is drawn.
    f.UpdateMapViews();
    // A true north of 0 would hide the loss of the setting, so the value has to be something else
    // before the snapshot is taken.
    ASSERT_NE(picture.trueNorth, 0);
    // The snapshot names entries by id, and the pages read back carry the section numbers as ids.
    // Numbering the items first makes the two agree.
    f.renumber();
    const std::vector<std::string> before = settingsOf(f);

    auto save = [this](Tfurniture& page, const std::string& name) {
        const std::string file = home->path() + name;
        TQVini ini(file);
        page.saveToIni(ini);
        EXPECT_TRUE(ini.save());
        return slurp(file);
    };
    auto open = [this](Tfurniture& page, const std::string& name) {
        const TQVini ini(home->path() + name, true);
        page.LoadFromIni(ini);
    };
    const std::string first = save(f, "first.geo");
    // The map's collar keeps keys of its own, apart from the panel's opacity and border.
    EXPECT_NE(first.find("panel opacity=40\r\n"), std::string::npos);
    EXPECT_NE(first.find("collar opacity=30\r\n"), std::string::npos);
    EXPECT_NE(first.find("line width=0.700000\r\n"), std::string::npos);
    EXPECT_NE(first.find("map border width=0.800000\r\n"), std::string::npos);

    Tfurniture g;
    open(g, "first.geo");
    // The snapshot is compared before the page is saved again, so the check sees the page just as
    // reading left it.
    expectSameSettings(settingsOf(g), before);
    EXPECT_EQ(save(g, "second.geo"), first);
    Tfurniture h;
    open(h, "second.geo");
    expectSameSettings(settingsOf(h), before);

    // A file written when the collar's opacity and border went by the older names: each value
    // stays where it belongs, whichever key comes last.
    std::string older = first;
    // Replaces the first match of each key, which is enough because the page has one map. That
    // map's section then holds "opacity=30" beside "panel opacity=40", and "border width=0.8"
    // beside "line width=0.7", the older names next to the panel's own keys.
    for (const auto& [now, was] :
         {std::pair<std::string, std::string>{"collar opacity=", "opacity="},
          {"map border width=", "border width="}})
        older.replace(older.find(now), now.size(), was);
    write("older.geo", older);
    Tfurniture o;
    open(o, "older.geo");
    expectSameSettings(settingsOf(o), before);
    // Saving goes back to the current key names, so the page read from the older file gives the
    // first file's bytes again.
    EXPECT_EQ(save(o, "third.geo"), first);
    // Without the panel's own keys the older names are the panel's, as in pages of version 4.
    TStringList lines;
    lines.add("opacity=30");
    lines.add("border width=0.8");
    // Here the list holds neither "panel opacity" nor "line width", so the panel takes 30 and 0.8
    // from the older keys.
    r_furniture::TpanelData panel;
    panel.loadFromList(lines);
    EXPECT_EQ(panel.opacity, 30);
    EXPECT_DOUBLE_EQ(panel.linewidth, 0.8);
    papers.trimMM = keptTrim;
    papers.overlapMM = keptOverlap;
}

// <root> stands for the folder of the project file. With the project at F/p.geo, the picture
// F/maps/red.emf is stored as <root>maps/red.emf, while /elsewhere/x.png lies outside and keeps
// its full path. The token depends on the path alone: gone.png does not exist and is still
// shortened and restored.
TEST_F(TfurnitureFile, FileNamesInTheProjectFolderAreTokensAndMissingFilesKeepTheirNames) {
    const std::string picture = redPicture("F/maps/red.emf");
    Tfurniture f;
    add(f, piImage, 10, 10, 40, 20).filename = picture;
    add(f, piImage, 60, 10, 40, 20).filename = home->path() + "F/maps/gone.png";
    add(f, piImage, 110, 10, 40, 20).filename = "/elsewhere/x.png";
    const std::string project = home->path() + "F/p.geo";
    {
        TQVini ini(project);
        f.saveToIni(ini);
        ASSERT_TRUE(ini.save());
    }
    const TQVini ini(project, true);
    EXPECT_EQ(ini.readString("furniture-1", "filename", ""), "<root>maps/red.emf");
    EXPECT_EQ(ini.readString("furniture-2", "filename", ""), "<root>maps/gone.png");
    EXPECT_EQ(ini.readString("furniture-3", "filename", ""), "/elsewhere/x.png");
    Tfurniture g;
    g.LoadFromIni(ini);
    ASSERT_EQ(g.root->count(), 3);
    EXPECT_EQ(g.root->item(0)->filename, picture);
    EXPECT_EQ(g.root->item(1)->filename, home->path() + "F/maps/gone.png");
    EXPECT_EQ(g.root->item(2)->filename, "/elsewhere/x.png");
    // The page still draws, without the missing files.
    plat::gfx::Bitmap bm;
    EXPECT_TRUE(g.saveToBitmap(bm, 297));
    // With a folder, SaveToList makes the tokens too.
    TStringList list;
    // A list has no file of its own to take the folder from, so the caller passes it.
    g.SaveToList(*g.root, home->path() + "F/", list);
    EXPECT_TRUE(has(linesOf(list), "filename=<root>maps/red.emf"));
}

TEST_F(TfurnitureFile, ARichTextItemNamesItsOwnFileOnce) {
    const std::string notes = write("R/notes.rtf", "{\\rtf1 From the file}");
    const std::string project = home->path() + "R/p.geo";
    auto save = [](Tfurniture& page, const std::string& file) {
        TQVini ini(file);
        page.saveToIni(ini);
        EXPECT_TRUE(ini.save());
    };
    // Counts the raw lines of the section that start with "filename=". Reading the key by name
    // would give one value however often it was written, so it could not show a repetition.
    auto fileLines = [&](const std::string& file) {
        const TQVini ini(file, true);
        TStringList lines;
        ini.ReadSectionWithValues("furniture-1", lines);
        int count = 0;
        for (const std::string& line : linesOf(lines))
            count += line.rfind("filename=", 0) == 0;
        return count;
    };
    Tfurniture f;
    Tpageitem& rich = add(f, piRichText, 10, 10, 60, 30);
    ASSERT_TRUE(rich.rtfData->setname(notes));
    save(f, project);
    EXPECT_EQ(fileLines(project), 1);
    // Read back, the item holds the name as its panel's file and as its text's; written again,
    // the section still names it once, and a third round gives the same bytes.
    Tfurniture g;
    g.LoadFromIni(TQVini(project, true));
    ASSERT_EQ(g.root->count(), 1);
    EXPECT_EQ(g.root->item(0)->rtfData->gettext(), "{\\rtf1 From the file}");
    save(g, home->path() + "R/second.geo");
    EXPECT_EQ(fileLines(home->path() + "R/second.geo"), 1);
    // The one line left must also hold the right name, in its <root> form.
    EXPECT_EQ(TQVini(home->path() + "R/second.geo", true).readString("furniture-1", "filename", ""),
              "<root>notes.rtf");
    Tfurniture h;
    h.LoadFromIni(TQVini(home->path() + "R/second.geo", true));
    save(h, home->path() + "R/third.geo");
    EXPECT_EQ(slurp(home->path() + "R/third.geo"), slurp(home->path() + "R/second.geo"));
}

TEST_F(TfurnitureFile, APageSectionAfterTheItemsResizesThemByTheirAnchors) {
    // The page starts at 297 by 210 mm, and the last section makes it 397 by 310, 100 mm more each
    // way. The first item is anchored at all four corners and grows from 100 by 50 to 200 by 150.
    // The second is anchored at the top right, so it moves from 250 to 350 and keeps its width of
    // 20.
    const TQVini ini(listOf("[furniture-1]\nparent=0\nid=1\nleft mm=10\ntop mm=10\n"
                            "width mm=100\nheight mm=50\n"
                            "anchor=top left,top right,bottom left,bottom right\n\n"
                            "[furniture-2]\nparent=0\nid=2\nleft mm=250\ntop mm=10\n"
                            "width mm=20\nheight mm=20\nanchor=top right\n\n"
                            "[page]\npaper width=397\npaper height=310\n"));
    Tfurniture f;
    f.LoadFromIni(ini);
    EXPECT_DOUBLE_EQ(f.root->fwidth, 397);
    EXPECT_DOUBLE_EQ(f.root->item(0)->fwidth, 200);
    EXPECT_DOUBLE_EQ(f.root->item(0)->fheight, 150);
    EXPECT_DOUBLE_EQ(f.root->item(1)->leftmm, 350);
    EXPECT_DOUBLE_EQ(f.root->item(1)->fwidth, 20);
}

TEST_F(TfurnitureFile, UnusableNumbersOfThePageKeepTheirDefaults) {
    struct Case {
        const char* key;
        const char* value;
    };
    // Negative, zero, non-finite and oversized values. "1e999" is beyond the range of a double,
    // and 20000 is more than a page may measure.
    const Case cases[] = {{"paper width", "-5"},    {"paper width", "0"},    {"paper width", "nan"},
                          {"paper width", "20000"}, {"paper height", "inf"}, {"snap grid", "-1"},
                          {"max trim", "-2"},       {"min overlap", "1e999"}};
    // Starts from a new page for each value and checks all five settings, so that a bad value is
    // seen neither to be taken nor to disturb its neighbours.
    for (const Case& c : cases) {
        Tfurniture f;
        f.LoadFromIni(TQVini(listOf(std::string("[page]\n") + c.key + "=" + c.value + "\n")));
        EXPECT_DOUBLE_EQ(f.root->fwidth, 297) << c.key << "=" << c.value;
        EXPECT_DOUBLE_EQ(f.root->fheight, 210) << c.key << "=" << c.value;
        EXPECT_DOUBLE_EQ(f.snapGrid, 0) << c.key << "=" << c.value;
        EXPECT_DOUBLE_EQ(print->papers().trimMM, 5) << c.key << "=" << c.value;
        EXPECT_DOUBLE_EQ(print->papers().overlapMM, 10) << c.key << "=" << c.value;
    }
    Tfurniture f;
    // Zero is refused for a paper size but accepted for the trim, which goes from 5 to 0.
    f.LoadFromIni(TQVini(listOf("[page]\npaper width=420\nsnap grid=0\nmax trim=0\n")));
    EXPECT_DOUBLE_EQ(f.root->fwidth, 420);
    EXPECT_DOUBLE_EQ(print->papers().trimMM, 0);
    // Put back because later pages in this process share the trim.
    print->papers().trimMM = 5;
}

TEST_F(TfurnitureFile, ParentsAreTheFilesSectionNumbersAndUnknownOnesGoToTheTop) {
    // The sections stand in the order 7, 9, 3, 4, 5, so numbers and positions differ. Section 9
    // finds 7, which is already loaded, and goes under it. The parents of 3 and 4 are not known
    // when they are read, so both go to the top, which gives four top-level items: 7, 3, 4 and 5.
    const std::string text = "[furniture-7]\nparent=0\nid=7\nwidth mm=50\n\n"
                             "[furniture-9]\nparent=7\nid=9\nwidth mm=20\n\n"
                             "[furniture-3]\nparent=42\nid=3\nwidth mm=30\n\n"
                             "[furniture-4]\nparent=5\nid=4\nwidth mm=10\n\n"
                             "[furniture-5]\nparent=0\nid=5\nwidth mm=40\n";
    Tfurniture f;
    f.LoadFromIni(TQVini(listOf(text)));
    ASSERT_EQ(f.root->count(), 4);
    EXPECT_DOUBLE_EQ(f.root->item(0)->item(0)->fwidth, 20);
    EXPECT_DOUBLE_EQ(f.root->item(1)->fwidth, 30) << "parent 42 was never loaded";
    EXPECT_DOUBLE_EQ(f.root->item(2)->fwidth, 10) << "parent 5 comes only later";
    EXPECT_DOUBLE_EQ(f.root->item(3)->fwidth, 40);
    // Into a panel of another page, the top-level sections hang under that panel.
    Tfurniture g;
    // Loading into a panel treats it as the top: parent 0 and unknown parents lead to the group,
    // and the page's own root gains nothing. The group's left offset also changes, from 30 to 0.
    Tpageitem& group = add(g, piPanel, 30, 30, 100, 100);
    g.LoadFromIni(group, TQVini(listOf(text)));
    EXPECT_EQ(g.root->count(), 1);
    EXPECT_EQ(group.count(), 4);
    EXPECT_EQ(group.item(0)->count(), 1);
    EXPECT_DOUBLE_EQ(group.leftmm, 0);
}

// A walk that calls itself once per level would need 100000 stack frames and could run out of
// stack. The test takes such a chain through loading, resizing, saving, the hit test and, at the
// end of the inner block, freeing.
TEST_F(TfurnitureFile, AHundredThousandLevelsLoadSaveAndFree) {
    constexpr int depth = 100000;
    std::string text = "[page]\npaper width=297\n";
    for (int n = 1; n <= depth; ++n)
        text += "[furniture-" + std::to_string(n) + "]\nparent=" + std::to_string(n - 1) +
                "\nid=" + std::to_string(n) +
                "\nleft mm=0\ntop mm=0\n"
                "anchor=top left,top right\n";
    // A second page section after the items widens the page by 3 mm. All items are anchored at the
    // top left and top right, so each passes the 3 mm on to its child, and the deepest grows from
    // the default 100 to 103.
    text += "[page]\npaper width=300\n";
    {
        Tfurniture f;
        f.LoadFromIni(TQVini(listOf(text)));
        Tpageitem* deepest = f.root.get();
        int levels = 0;
        // Goes down in a loop rather than by recursion, for the same reason of depth.
        while (!deepest->a.empty()) {
            deepest = deepest->a.front().get();
            ++levels;
        }
        EXPECT_EQ(levels, depth);
        EXPECT_EQ(deepest->id, depth);
        EXPECT_DOUBLE_EQ(deepest->fwidth, 103) << "the resize reached the deepest item";
        TStringList list;
        f.SaveToList(*f.root, list);
        // The list is read from its end, where the section of the deepest item stands; finding its
        // keys there shows that saving reached the last level.
        EXPECT_EQ(list[list.count() - 2], "type=blank");
        EXPECT_EQ(list[list.count() - 3], "anchor=top left,top right");
        Tpageitem* hit = nullptr;
        Tview view;
        view.setppmm(1);
        view.setscale(1);
        view.box = {0, 0, 100, 100};
        // Far to the left of the page, so no item is hit and the answer is 0.
        view.cursorx = -5000;
        EXPECT_EQ(f.over(view, hit), 0);
    }
}

// A page file of `depth` boxes, each inside the one before, 1 mm square with its fill and border.
std::string nestedPage(int depth) {
    std::string text = "[page]\npaper width=297\npaper height=210\n";
    // Box n names n - 1 as its parent, and box 1 names 0, the page. With all offsets at 0 the
    // whole chain lies on the page's top-left corner.
    for (int n = 1; n <= depth; ++n)
        text += "[furniture-" + std::to_string(n) + "]\nparent=" + std::to_string(n - 1) +
                "\nid=" + std::to_string(n) +
                "\nleft mm=0\ntop mm=0\nwidth mm=1\nheight mm=1\nline colour=0\n";
    return text;
}

// A deep page is placed once per drawing, each box from its parent's: drawing, loading and saving
// grow with the number of boxes, not with boxes times depth.
TEST_F(TfurnitureFile, DeepPagesDrawLoadAndSaveInTimeLinearInTheirSize) {
    const std::string small = write("small.template", nestedPage(10000));
    const std::string large = write("large.template", nestedPage(100000));
    // The processor seconds of loading, drawing and saving a page file.
    struct Tseconds {
        double load = 0, draw = 0, save = 0;
    };
    plat::gfx::Bitmap bm;
    auto measure = [&](const std::string& file) {
        Tseconds t;
        Tfurniture f;
        // Processor time rather than time on the clock, so that waiting for other programs does
        // not count.
        t.load = cpuSeconds([&] { EXPECT_TRUE(f.LoadFromFile(file)); });
        t.draw = cpuSeconds([&] { EXPECT_TRUE(f.saveToBitmap(bm, 297)); });
        t.save = cpuSeconds([&] {
            TQVini ini(home->path() + "saved.geo");
            f.saveToIni(ini);
            EXPECT_TRUE(ini.save());
        });
        return t;
    };
    // Ten times the boxes: about ten times the time, where boxes times depth would give a
    // hundred. A ratio past the bound is measured once more: a burst of other work on the
    // machine seldom strikes twice.
    constexpr double bound = 30;
    auto ratios = [&] {
        const Tseconds s = measure(small);
        // The large page is measured last, so bm still holds its drawing for the pixel checks at
        // the end.
        const Tseconds l = measure(large);
        // The floor of 0.0001 s keeps a small page that is too quick to measure from blowing up
        // the ratio: 0 s against 0.002 s gives 20, not a division by zero.
        auto r = [](double a, double b) { return b / std::max(a, 1e-4); };
        return std::array<double, 3>{r(s.load, l.load), r(s.draw, l.draw), r(s.save, l.save)};
    };
    std::array<double, 3> got = ratios();
    if (*std::max_element(got.begin(), got.end()) >= bound)
        got = ratios();
    EXPECT_LT(got[0], bound) << "loading 100000 boxes against 10000";
    EXPECT_LT(got[1], bound) << "drawing 100000 boxes against 10000";
    EXPECT_LT(got[2], bound) << "saving 100000 boxes against 10000";

    // The deepest box of the large page is drawn where its parents place it: on the page's
    // corner, 1 mm square with its border.
    ASSERT_EQ(bm.width(), 297);
    // One pixel is one mm here. The black border of the boxes fills the corner pixel, and (5, 5)
    // lies outside all of them and keeps the white of the page.
    EXPECT_EQ(bm.pixel(0, 0), 0);
    EXPECT_EQ(bm.pixel(5, 5), 0xFFFFFF);
}

// ---- page files and macros

TEST_F(TfurnitureFile, LoadFromFileNeedsAPageSection) {
    Tfurniture f;
    (void)add(f, piText, 10, 10, 20, 20);
    // A file that is not there and a file without a page section both give false, and the page
    // keeps its text item and its empty file name.
    EXPECT_FALSE(f.LoadFromFile(home->path() + "none.template"));
    EXPECT_FALSE(f.LoadFromFile(write("nopage.template", "[furniture-1]\ntype=map\n")));
    EXPECT_EQ(f.root->count(), 1);
    EXPECT_TRUE(f.fname.empty());
    // "[Page]" is enough for the file to be accepted as a page, and its map replaces the text
    // item, but the width of 100 under that heading is not taken.
    const std::string t = write("a.template", "[Page]\npaper width=100\n\n[furniture-1]\n"
                                              "parent=0\nid=1\ntype=map\n");
    EXPECT_TRUE(f.LoadFromFile(t));
    EXPECT_EQ(f.fname, t);
    EXPECT_EQ(f.root->count(), 1);
    EXPECT_EQ(f.root->item(0)->itemType(), piMap);
    EXPECT_DOUBLE_EQ(f.root->fwidth, 297) << "only a section named page exactly is read";
    // The macro loads a page file too: the map from the file before is gone and the width is 150,
    // this time from a section spelt "[page]".
    TpageMacro m;
    m.command = 102;
    m.filename = write("b.template", "[page]\npaper width=150\n");
    EXPECT_TRUE(f.doMacro(m));
    EXPECT_EQ(f.root->count(), 0);
    EXPECT_DOUBLE_EQ(f.root->fwidth, 150);
}

TEST_F(TfurnitureFile, PrintMacroWritesPdfAndImages) {
    Tfurniture f;
    f.root->fwidth = 120;
    f.root->fheight = 80;
    Tpageitem& p = add(f, piPanel, 10, 10, 50, 30);
    p.colour = 255;
    TpageMacro m;
    m.command = 101;
    m.filename = home->path() + "page.pdf";
    ASSERT_TRUE(f.doMacro(m)) << f.lasterror;
    // No width was asked for, so the macro works one out, 120 mm at 10 pixels per mm, and stores
    // it in the macro that was passed in.
    EXPECT_EQ(m.width, 1200) << "10 pixels per mm";
    const std::string info = peer({"pdfinfo", m.filename}, home->path());
    EXPECT_NE(info.find("Page size:"), std::string::npos) << info;
    // The PDF keeps the true page size: 120 / 25.4 x 72 is 340 points, and 80 mm gives 227.
    EXPECT_NE(info.find("340 x 227 pts"), std::string::npos) << info;

    TpageMacro png;
    png.command = 101;
    // 240 pixels for 120 mm is 2 per mm, so the height becomes 160. Pixel (40, 40) is then 20 mm
    // in and 20 mm down, inside the panel that starts at 10, 10.
    png.width = 240;
    png.filename = home->path() + "page.png";
    ASSERT_TRUE(f.doMacro(png)) << f.lasterror;
    plat::gfx::Bitmap bm;
    ASSERT_TRUE(plat::gfx::loadImage(png.filename, bm));
    EXPECT_EQ(bm.width(), 240);
    EXPECT_EQ(bm.height(), 160);
    EXPECT_EQ(bm.pixel(40, 40), 255);

    // A width whose bitmap cannot be held is refused and nothing is written.
    TpageMacro huge;
    huge.command = 101;
    huge.width = 2000000000;
    huge.filename = home->path() + "huge.png";
    EXPECT_FALSE(f.doMacro(huge));
    EXPECT_FALSE(f.lasterror.empty());
    EXPECT_FALSE(fs::exists(huge.filename));
}

// CUPS_SERVER tells the CUPS library which server to talk to, and is set first so that the
// machine's own print server is not used. The private server lives in the inner block and is gone
// before the variable is removed.
TEST_F(TfurnitureFile, PrintMacroPrintsOnTheNamedPrinterAtItsResolution) {
    ::setenv("CUPS_SERVER", (home->path() + "no-server.sock").c_str(), 1);
    {
        PrivateCups cups(home->path());
        ASSERT_TRUE(cups.running()) << cups.error();
        ASSERT_TRUE(cups.addQueue("qa4", capturePpd(300, false, 12, 18), true)) << cups.error();
        Tfurniture f;
        f.root->fwidth = 100;
        f.root->fheight = 60;
        add(f, piPanel, 10, 10, 50, 30).colour = 255;
        TpageMacro m;
        m.command = 101;
        m.target = "qa4";
        ASSERT_TRUE(f.doMacro(m)) << f.lasterror;
        // Width and resolution are separate results: 100 mm at 10 pixels per mm gives 1000, while
        // ppmm becomes the queue's 300 dots per inch, about 11.81 per mm.
        EXPECT_EQ(m.width, 1000) << "10 pixels per mm";
        EXPECT_NEAR(m.ppmm, 300 / 25.4, 1e-9) << "the printer's own resolution, stored back";
        const std::vector<std::string> jobs = cups.waitJobs("qa4", 1);
        ASSERT_EQ(jobs.size(), 1U);
        const std::string info = peer({"pdfinfo", jobs[0]}, home->path());
        // 595 points is the width of A4, 210 / 25.4 x 72. The job has the size of the printer's
        // paper and not that of the page, whose 100 mm would be 283 points.
        EXPECT_NE(info.find("595"), std::string::npos) << info;
    }
    ::unsetenv("CUPS_SERVER");
}

// ---- earlier versions

class TfurnitureOld : public TfurnitureFile {
protected:
    void SetUp() override {
        TfurnitureFile::SetUp();
        styles = std::make_unique<TmicroStyle>();
        TmicroLibrary& lib = *styles->microLibrary;
        // Pairs of type and style number. Type 6 is mixed in among the others at 1, 3 and 6, so a
        // legend of that type has to pick its entries and cannot just copy a run. The names begin
        // with "style " so that these entries can be told from others in a legend file.
        for (const auto& [type, number] : std::vector<std::pair<int32_t, int32_t>>{
                 {6, 1}, {2, 2}, {6, 3}, {1, 4}, {20, 5}, {6, 6}}) {
            TmicroLibraryItem& e = *lib.getItem(lib.add(type));
            e.UserStyleNum = number;
            e.name = "style " + std::to_string(number);
        }
    }
    std::unique_ptr<TmicroStyle> styles;
};

TEST_F(TfurnitureOld, Version4ProjectBoxes) {
    const std::string picture = redPicture("v4/red.emf");
    // The map section claims 2000000000 boxes while nine follow, so the count cannot serve as a
    // size to reserve or a number of rounds to run. The nine cover the map, an item inside it,
    // both ways of giving a text, both kinds of legend, a metafile, a missing file, an unknown
    // type and a parent that does not exist.
    const std::string geo =
        write("v4/a.geo", "[version 4 project]\npaper width=400\npaper height=300\n\n"
                          "[map 1]\nboxes=2000000000\n\n"
                          "[furniture 1]\ntype=map\nleft mm=10\ntop mm=10\nwidth mm=200\n"
                          "height mm=150\nopacity=100\npanel colour=255\n\n"
                          "[furniture 2]\ntype=scale bar\nleft mm=20\ntop mm=130\nwidth mm=50\n"
                          "height mm=10\n\n"
                          "[furniture 3]\ntype=text\ndata=7B5C727466317D\nleft mm=250\n"
                          "top mm=10\nwidth mm=50\nheight mm=20\n\n"
                          "[furniture 4]\ntype=legend\noption=all\npolygons=yes\nlines=no\n"
                          "points=no\ntexts=no\ntitle=Key\nleft mm=250\ntop mm=50\n\n"
                          "[furniture 5]\ntype=legend\noption=some\nstyles=10002,20004\n"
                          "left mm=250\ntop mm=150\n\n"
                          "[furniture 6]\ntype=image\nfilename=<root>red.emf\nleft mm=300\n\n"
                          "[furniture 7]\ntype=rtf\nfilename=<root>missing.rtf\n\n"
                          "[furniture 8]\ntype=sundial\n\n"
                          "[furniture 9]\ntype=text\ntext=plain\nparent=77\nleft mm=350\n"
                          "top mm=200\nwidth mm=20\nheight mm=20\n");
    // Left from an earlier conversion, and files that only look like it.
    write("v4/aV42.legend", "old");
    write("v4/aV4keep.legend", "mine");
    write("v4/aV4.legend.bak", "mine");
    Tfurniture f;
    // Set before loading, because the legend files are written during the conversion. The page
    // gets a plain pointer, and the fixture keeps ownership.
    f.projectStyles = styles.get();
    ASSERT_TRUE(f.LoadFromV4(geo));
    EXPECT_DOUBLE_EQ(f.root->fwidth, 400);
    // The conversion makes aV4.legend and aV41.legend, so aV42.legend could only be a leftover and
    // is removed. The names with other letters or another ending are not of that pattern and stay.
    EXPECT_FALSE(fs::exists(home->path() + "v4/aV42.legend"));
    EXPECT_TRUE(fs::exists(home->path() + "v4/aV4keep.legend"));
    EXPECT_TRUE(fs::exists(home->path() + "v4/aV4.legend.bak"));
    // map (with the scale bar inside it), text as rich text, two legends, the metafile image,
    // the plain text; the missing file and the unknown type are skipped.
    ASSERT_EQ(f.root->count(), 6);
    Tpageitem& map = *f.root->item(0);
    EXPECT_EQ(map.itemType(), piMap);
    EXPECT_EQ(map.opacity, 100);
    EXPECT_EQ(map.colour, 255);
    EXPECT_EQ(map.anchor(), anTopLeft | anTopRight | anBottomRight | anBottomLeft);
    // The scale bar had no parent key. It goes under the map because its box, 20 to 70 across and
    // 130 to 140 down, lies within the map's 10 to 210 and 10 to 160, and its place on the page
    // stays the same.
    ASSERT_EQ(map.count(), 1);
    EXPECT_EQ(map.item(0)->itemType(), piScaleBar);
    EXPECT_EQ(map.item(0)->opacity, 0) << "no opacity key: unfilled";
    EXPECT_DOUBLE_EQ(map.item(0)->getx(), 20);
    Tpageitem& rich = *f.root->item(1);
    EXPECT_EQ(rich.itemType(), piRichText);
    EXPECT_DOUBLE_EQ(rich.marginmm, 0);
    EXPECT_EQ(rich.rtfData->gettext(), "{\\rtf1}");
    EXPECT_EQ(f.root->item(2)->filename, home->path() + "v4/aV4.legend");
    EXPECT_EQ(f.root->item(3)->filename, home->path() + "v4/aV41.legend");
    EXPECT_EQ(f.root->item(4)->itemType(), piMetafile);
    // The box said image, but its file is an EMF, so it becomes a metafile item with the <root>
    // name resolved to a full path.
    EXPECT_EQ(f.root->item(4)->filename, picture);
    EXPECT_EQ(f.root->item(5)->textData->text, "plain");

    // The "all" legend lists exactly the polygon styles; the other its listed codes.
    TmicroLibrary all;
    ASSERT_TRUE(all.loadfromfile(home->path() + "v4/aV4.legend")) << all.loadError;
    std::vector<int32_t> numbers;
    // Starts at firstStyle and not at 0, so entries ahead of the styles are passed over. The type
    // is checked on all the entries visited, while the numbers are gathered from the fixture's own
    // styles.
    for (int32_t i = all.firstStyle(); i < all.getcount(); ++i) {
        EXPECT_EQ(all.getItem(i)->obtype, 6) << all.getItem(i)->name;
        if (all.getItem(i)->name.rfind("style ", 0) == 0)
            numbers.push_back(all.getItem(i)->UserStyleNum);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3, 6}));
    EXPECT_EQ(all.legTitle, "Key");
    TmicroLibrary some;
    ASSERT_TRUE(some.loadfromfile(home->path() + "v4/aV41.legend"));
    numbers.clear();
    for (int32_t i = some.firstStyle(); i < some.getcount(); ++i)
        numbers.push_back(some.getItem(i)->UserStyleNum);
    // The codes 10002 and 20004 led to the styles numbered 2 and 4, in the order they were listed.
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 4}));

    // Converted again: the two legend files are replaced, not added to.
    ASSERT_TRUE(f.LoadFromV4(geo));
    EXPECT_EQ(f.root->item(2)->filename, home->path() + "v4/aV4.legend");
    EXPECT_EQ(f.root->item(3)->filename, home->path() + "v4/aV41.legend");
    EXPECT_FALSE(fs::exists(home->path() + "v4/aV42.legend"));
}

TEST_F(TfurnitureOld, AFileWithoutAPageLeavesThePageAndTheLegendFiles) {
    Tfurniture f;
    (void)add(f, piText, 10, 10, 20, 20);
    write("b/aV4.legend", "kept");
    // A project with no boxes, a file of another kind, and an older project with a paper size but
    // no boxes. All are refused, and the existing legend file survives, so old legend files must
    // not be deleted until a page has been found.
    for (const std::string text :
         {"[version 4 project]\n\n[map 1]\nboxes=0\n", "[something]\nx=1\n",
          "[Project]\npaper width=100\n\n[Map]\nboxes=0\n"}) {
        const std::string geo = write("b/a.geo", text);
        EXPECT_FALSE(f.LoadFromV4(geo)) << text;
        EXPECT_EQ(f.root->count(), 1) << text;
        EXPECT_TRUE(fs::exists(home->path() + "b/aV4.legend")) << text;
    }
}

TEST_F(TfurnitureOld, Version4PageFile) {
    // In a page file the section names need not end in numbers: the two boxes come in file order.
    // The paper size is read here from "[Page]" with a capital, which LoadFromFile does not do.
    const std::string page = write("p/a.qvpage", "[Page]\npaper width=210\npaper height=297\n\n"
                                                 "[furniture-x]\ntype=north\nopacity=50\n\n"
                                                 "[furniture-y]\ntype=map\n");
    Tfurniture f;
    ASSERT_TRUE(f.LoadFromV4(page));
    EXPECT_DOUBLE_EQ(f.root->fwidth, 210);
    ASSERT_EQ(f.root->count(), 2);
    EXPECT_EQ(f.root->item(0)->itemType(), piNorth);
    EXPECT_EQ(f.root->item(0)->opacity, 50);
}

TEST_F(TfurnitureOld, Version3ProjectBoxes) {
    const std::string photo = home->path() + "v3/here.png";
    plat::gfx::Bitmap px(4, 4, plat::gfx::PixelFormat::Bgr24);
    px.fillBytes(0x80);
    // The folder has to be there before the picture is saved into it, and the project file is
    // written later.
    fs::create_directories(home->path() + "v3");
    ASSERT_TRUE(plat::gfx::saveImage(photo, px, plat::gfx::ImageFormat::Png));
    const std::string geo =
        write("v3/old.geo", "[Project]\npaper width=300\npaper height=200\n\n[Map]\nboxes=4\n\n"
                            "[Map-box 1]\ntype=bmp\nfilename=<root>gone.bmp\n\n"
                            "[Map-box 2]\ntype=title\nleft mm=5\ncolour=red\n"
                            "border style=thick line\nborder colour=blue\n"
                            "border width mm=1.5\npanel colour=0\n\n"
                            "[Map-box 3]\ntype=bmp\nfilename=<root>here.png\n\n"
                            "[Map-box 4]\ntype=scale bar\nleft mm=10\ntop mm=10\n"
                            "border width mm=1.5\n");
    Tfurniture f;
    ASSERT_TRUE(f.LoadFromV4(geo));
    EXPECT_DOUBLE_EQ(f.root->fwidth, 300);
    // Box 1 names a picture that does not exist and is skipped, so the items are one place ahead
    // of the box numbers: item 0 is box 2, the title.
    ASSERT_EQ(f.root->count(), 3);
    Tpageitem& title = *f.root->item(0);
    EXPECT_EQ(title.itemType(), piText);
    EXPECT_EQ(title.version, 3);
    // The fill comes from "colour=red" and not from "panel colour=0". Colours keep red in the
    // lowest byte, so red is 255 and blue is 0xFF0000.
    EXPECT_EQ(title.colour, 255);
    EXPECT_EQ(title.linecolour, 0xFF0000);
    // The width follows from the border style "thick line"; the 1.5 under "border width mm" is not
    // used for it.
    EXPECT_DOUBLE_EQ(title.linewidth, 0.6);
    // The box gives no width, so the default of 100 mm applies, and 100 / 25 is 4.
    EXPECT_DOUBLE_EQ(title.marginmm, 4) << "a version 3 title's margin is a 25th of its width";
    EXPECT_EQ(f.root->item(1)->itemType(), piImage);
    EXPECT_EQ(f.root->item(1)->filename, photo);
    EXPECT_EQ(f.root->item(2)->itemType(), piScaleBar);
    // For a box that is not a title, "border width mm" becomes the margin, so the same 1.5 that
    // the title passed over is used here.
    EXPECT_DOUBLE_EQ(f.root->item(2)->marginmm, 1.5);
    EXPECT_EQ(f.root->item(2)->parent, f.root.get());
}

} // namespace
} // namespace qv::test::TfurnitureFile_test
