/*
 * Runs the page for vector data that the user adds file by file. dir is the library folder of the
 * current format and vecDir the list of its tiles, which paint outlines on the picture. Files
 * chosen with openBut go through importChosen, which converts them to .dra files or copies
 * GeoPackages; openBut2 adds shapefiles for format 20. After an import the library's cached tile
 * set is dropped and the folder is listed again. The tick box decides both which files may be
 * chosen and how vecDir reads the folder, so a change to it has to update the two together.
 */
#include "ukdata/pages/TGBfilesPage.h"

#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/ThyperLink.h"
#include "controls/TpickButtons.h"
#include "controls/TwordWrapLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/r_UKpage.h"
#include "ukdata/r_basemap2.h"
#include "ukdata/r_vecDir.h"

#include <bitset>
#include <filesystem>

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp10 =
    "As part of its \"Open data\" scheme, the Ordnance Survey distributes \"Open Map Local\". The "
    "data can be downloaded from the Ordnance Survey web site. When downloading be sure to "
    "choose the GML format.||After downloading the data use the button above to import it into "
    "Quorvane";
constexpr const char* kHelp11 =
    "OS VectorMap provide more detail than \"OS OpenMap\", but less than \"OS MasterMap\". Unlike "
    "OS OpenMap it is not available for free. When ordering any VectorMap Local data be sure to "
    "order it in GML or GeoPackage (recommended) format.||After acquiring the data use the "
    "button above to import it into Quorvane";
constexpr const char* kHelp12 =
    "OS MasterMap (topography layer) is the most detailed of the Ordnance Survey products. Unlike "
    "OS OpenMap it is not available for free. When ordering any MasterMap data be sure to order "
    "it in GML format.||After acquiring the data use the button above to import it into Quorvane";
constexpr const char* kHelp20 =
    "The Land Registry for England and Wales provides \"INSPIRE index polygons\" that indicate the "
    "boundaries of land holdings. The polygons show the position and indicative extent of a "
    "registered property. Each INSPIRE Index Polygon has a unique identification number called "
    "the Land Registry-INSPIRE ID that relates to a registered title.||The data can be downloaded "
    "from the Land Registry web site. ||After downloading the data use the button above to import "
    "it into Quorvane";
constexpr const char* kHelp20b =
    "Similarly, the Registers of Scotland  provide INSPIRE index polygons. The data can be "
    "downloaded from the Registers Of Scotland web site. ||After downloading the data use the "
    "button above to import it into Quorvane";

// The stored word must be exactly "yes"; a missing setting reads as "no", which makes GeoPackage
// the default.
bool gmlChosen() {
    return r_base::settings().readString("settings", "vectormap local as gml", "no") == "yes";
}

std::bitset<256> typesOf(int32_t type) {
    std::bitset<256> t;
    // set throws std::out_of_range for a position outside 0 to 255, so a new file type has to stay
    // below 256.
    t.set(static_cast<size_t>(type));
    return t;
}

} // namespace

TGBfilesPage::TGBfilesPage(plat::ui::TComponent* aowner) : TGBpage(aowner) {
    dirBut = new r_pick::TopenDirButton(this, 1, "library");
    dirBut->setParent(this);
    dirBut->setCaption(wd("Change directory for library"));
    dirBut->onResult = {this, &TGBfilesPage::doClick};
    openBut = new TopenFileButton(this, typesOf(73), 73, "gml");
    openBut->setParent(this);
    openBut->multiselect = true;
    openBut->onResult = {this, &TGBfilesPage::doClick};
    optionBox = new TcheckBox(this);
    optionBox->setParent(this);
    optionBox->setCaption("Use GML files");
    optionBox->onClick = {this, &TGBfilesPage::doClick};
    ww = makeHelp();
    ww2 = makeHelp();
    lab = makeLink();
    // setFormat works on optionBox, openBut and lab, so it follows their creation. openBut2 and
    // lab2 stay null until format 20 is first chosen, which is why later code tests openBut2.
    setFormat(10);
    onResize = {this, &TGBfilesPage::doResize};
}

TGBfilesPage::~TGBfilesPage() {
    // Unhooked before the members go, so that a late resize cannot reach doResize on a
    // half-destroyed page.
    onResize = {};
}

bool TGBfilesPage::gpkgTiles() const {
    // The box counts for format 11 alone; in the other formats it is hidden and its state is
    // ignored.
    return fformat == 11 && !optionBox->checked();
}

void TGBfilesPage::makeVecDir() {
    // The tile kind is given to TvecDir when it is built: 211 for GeoPackages, 1 otherwise. A
    // change of format or tick box therefore needs a new object, while refresh is enough when only
    // the files in the folder have changed.
    vecDir = std::make_unique<TvecDir>(dir, gpkgTiles() ? 211 : 1, false);
}

void TGBfilesPage::setOpenKind() {
    // The same condition as gpkgTiles. Filter and default extension change together, so that the
    // dialog does not offer one type while adding the other's extension.
    if (fformat == 11 && !optionBox->checked()) {
        openBut->setFilter("gpkg");
        openBut->defaultext = 211;
    } else {
        openBut->setFilter("gml");
        openBut->defaultext = 73;
    }
}

void TGBfilesPage::setFormat(int32_t value) {
    // Values other than 11, 12 and 20 become 10, so the switch below can treat its default as Open
    // Map Local.
    fformat = value == 11 || value == 12 || value == 20 ? value : 10;
    dir = r_basemap2::UKdataDir(fformat);
    optionBox->setVisible(fformat == 11);
    // The box must hold the saved choice before setOpenKind, the caption below and makeVecDir read
    // it.
    if (fformat == 11)
        optionBox->setchecked(gmlChosen());
    setOpenKind();
    const char* site = "https://www.ordnancesurvey.co.uk";
    switch (fformat) {
    case 11:
        openBut->setCaption(wd(
            optionBox->checked() ? "Add one or more OS VectorMap Local GML files"
                                 : "Add one or more OS VectorMap Local GeoPackage (*.gpkg) files"));
        lab->setAddress(std::string(site) +
                        "/business-and-government/products/vectormap-local.html");
        break;
    case 12:
        openBut->setCaption(wd("Add one or more OS MasterMap topography GML files"));
        lab->setAddress(std::string(site) +
                        "/business-and-government/products/topography-layer.html");
        break;
    case 20:
        openBut->setCaption(wd("Add an INSPIRE Land Registry GML file"));
        openBut->group = "inspire";
        openBut->multiselect = false;
        lab->setAddress("https://www.gov.uk/guidance/inspire-index-polygons-spatial-data");
        // Built on the first switch to format 20 only; without the test each further call would
        // add another button and link on top of the old ones.
        if (!openBut2) {
            openBut2 = new TopenFileButton(this, typesOf(6), 6, "inspire");
            openBut2->setParent(this);
            openBut2->setCaption(wd("Add an INSPIRE Registers Of Scotland SHP file"));
            openBut2->onResult = {this, &TGBfilesPage::doClick};
            lab2 = makeLink();
            lab2->setAddress("https://ros.locationcentre.co.uk/inspire/");
        }
        break;
    default:
        openBut->setCaption(wd("Add one or more OS OpenMap Local GML files"));
        lab->setAddress(std::string(site) + "/opendatadownload/products.html");
        break;
    }
    // Comes last because it depends on dir, fformat and the tick box, all settled above.
    makeVecDir();
    invalidate();
}

std::string TGBfilesPage::helpText() const {
    switch (fformat) {
    case 11:
        return kHelp11;
    case 12:
        return kHelp12;
    case 20:
        return kHelp20;
    default:
        return kHelp10;
    }
}

void TGBfilesPage::refresh() {
    // Reads the folder again into the existing list, keeping the tile kind that makeVecDir chose.
    if (vecDir)
        vecDir->Refresh(dir, false);
    invalidate();
}

// File names are joined straight onto dir, so dir has to end in a slash. An empty list of names
// imports nothing but still drops the cached set and lists the folder again.
void TGBfilesPage::importChosen(const std::string& folder, const std::vector<std::string>& names) {
    std::string from = folder;
    // Gives "/maps/in" its slash, so that "a.gml" becomes "/maps/in/a.gml" and not
    // "/maps/ina.gml". An empty folder stays empty, as a lone slash would point to the root.
    if (!from.empty() && from.back() != '/')
        from += '/';
    std::error_code ec;
    // With an error code the call does not throw but returns false, so a folder that cannot be
    // examined counts as a different one and the copy is attempted.
    const bool sameFolder = fs::equivalent(from, dir, ec);
    // Failed copies are gathered so that the loop carries on with the other files and the user
    // gets one message naming them all.
    std::string notCopied;
    for (const std::string& file : names) {
        // In the other branch stem() cuts the last extension, so "su12.gml" is written as
        // "su12.dra" in the library folder.
        if (gpkgTiles()) {
            // GeoPackages stay as they are; one already in the library folder is left alone.
            if (!sameFolder && os && !os->copyfile(from + file, dir + file))
                notCopied += (notCopied.empty() ? "" : ", ") + from + file;
        } else {
            (void)r_UKpage::importFile(fformat, from + file,
                                       dir + fs::path(file).stem().string() + ".dra");
        }
    }
    if (!notCopied.empty())
        plat::report(plat::ReportKind::Error,
                     wd("These files could not be copied into the library folder") + " " + dir +
                         ": " + notCopied);
    if (projection) {
        // The library reads the new tiles at the next drawing.
        TukData& uk = projection->getUk();
        // Only the cached set of the imported format is dropped; the default case stands for
        // format 20, since setFormat lets no other value through.
        switch (fformat) {
        case 10:
            uk.fOpenVd.reset();
            break;
        case 11:
            uk.flocalVd.reset();
            break;
        case 12:
            uk.fmasterVd.reset();
            break;
        default:
            uk.fRegVd.reset();
            break;
        }
    }
    refresh();
}

void TGBfilesPage::doClick(plat::TObject* sender) {
    if (sender == dirBut) {
        dir = dirBut->getpath();
        r_basemap2::setUKdataDir(fformat, dir);
        // Read back after storing, so the page works with the folder in the form r_basemap2
        // returns it, the same form setFormat starts from.
        dir = r_basemap2::UKdataDir(fformat);
        // The old list belongs to the previous folder and has to be rebuilt before the repaint
        // outlines its tiles.
        makeVecDir();
        if (projection) {
            TukData& uk = projection->getUk();
            // Drops the sets of all four formats, not just the one whose folder was changed.
            uk.fOpenVd.reset();
            uk.flocalVd.reset();
            uk.fmasterVd.reset();
            uk.fRegVd.reset();
        }
        invalidate();
    } else if (sender == openBut) {
        plat::TStringList list;
        std::string folder;
        std::vector<std::string> names;
        // When nothing was chosen, names stays empty and importChosen merely refreshes.
        if (openBut->asList(folder, list) > 0)
            for (int i = 0; i < list.count(); ++i)
                names.push_back(list[i]);
        importChosen(folder, names);
    } else if (sender == openBut2 && openBut2) {
        // Unlike importChosen, which cuts the extension, "land.shp" becomes "land.shp.dra" here,
        // so it cannot overwrite a "land.dra" made from "land.gml" in the same folder.
        const fs::path file(openBut2->fname);
        // The shapefile's extension stays inside the new name.
        (void)r_UKpage::importFile(20, file.string(), dir + file.filename().string() + ".dra");
        if (projection)
            projection->getUk().fRegVd.reset();
        refresh();
    } else if (sender == optionBox) {
        // Saved at once, because setFormat sets the box from this setting whenever format 11 is
        // chosen again.
        r_base::settings().writestring("settings", "vectormap local as gml",
                                       optionBox->checked() ? "yes" : "no");
        openBut->setCaption(wd(optionBox->checked()
                                   ? "Choose one or more GML files"
                                   : "Choose one or more GeoPackage (*.gpkg) files"));
        // Dialog and tile list both follow the box: the first decides what can be added from now
        // on, the second which files of the folder are outlined.
        setOpenKind();
        makeVecDir();
        invalidate();
    }
}

void TGBfilesPage::doResize(plat::TObject*) {
    (void)loadPicture();
    dirBut->setBounds(gp(4), gp(4), dirBut->width(), gp(20));
    // The box keeps its place even when hidden, so openBut sits at the same height in every
    // format. At a scale of 1 the tops are 4, 48 and 68.
    optionBox->setBounds(gp(4), dirBut->top() + gp(44), 200, gp(16));
    openBut->setBounds(gp(4), optionBox->top() + gp(20), openBut->width(), gp(20));
    // The text column stops gp(30) short of the picture. With the picture at x = 400 and a scale
    // of 1, xdivide is 370 and the help text is 360 wide.
    xdivide = pictureLeft() - gp(30);
    // Must come before fheight is read for the link below. paint uses the same text and width, so
    // the drawn text ends where it was measured to end.
    setHelp(*ww, helpText(), xdivide - gp(10), 0);
    const int32_t wwTop = openBut->top() + gp(30);
    lab->setBounds(gp(10), wwTop + ww->fheight + gp(10), lab->width(), lab->height());
    if (fformat == 20 && openBut2) {
        openBut2->setBounds(gp(4), lab->top() + gp(40), openBut2->width(), gp(20));
        // The second help text hangs below openBut2, which itself hangs below lab, so the placing
        // runs strictly from top to bottom.
        setHelp(*ww2, kHelp20b, xdivide - gp(10), 0);
        lab2->setBounds(gp(10), openBut2->top() + gp(30) + ww2->fheight + gp(10), lab2->width(),
                        lab2->height());
    }
}

void TGBfilesPage::paint() {
    paintBackground();
    nameBelow(dirBut, dir, xdivide - gp(8));
    if (vecDir)
        for (int32_t i = 0; i < vecDir->count(); ++i)
            if (const TvecTile* t = vecDir->getTile(i))
                outline(t->x1, t->y1, t->x2, t->y2, 255, 3);
    // Needed again because nameBelow has left its own size and colour in the shared canvas font.
    setHelp(*ww, helpText(), xdivide - gp(10), 0);
    ww->draw(gp(10), openBut->top() + gp(30));
    if (fformat == 20 && openBut2) {
        setHelp(*ww2, kHelp20b, xdivide - gp(10), 0);
        ww2->draw(gp(10), openBut2->top() + gp(30));
    }
}

} // namespace qv
