#pragma once

// The parts of the test layout dump (QUORVANE_TEST_LAYOUT) that show where the side-bar panels,
// their open menus and an open file picker are, so that a test driving the program with the
// pointer finds them.

#include <functional>
#include <ostream>
#include <string>

namespace qv {

class TlayerEdit;
class TmapPage2;
class TresourcePage;
class TtabForm;
class TutilityPage;
class TpagePage;
class ThelpPage2;

namespace plat::ui {
class TComponent;
}

namespace r_testLayout {

// Screen rectangles as "key=left,top,right,bottom" lines: the project and layers panels' menu
// entries ("menu <section>.<id>"), the items of their open quick menus and of a layer row's menu
// ("quick <id>", sub-menus included; an entry without an id as "quick text <caption>"), the layer
// rows ("row <layer index>"), the whole panels
// ("panel <section>") and the style-set editor ("style set editor"); the styles panel's
// tabs ("style tab <type>"), its rows in view ("style row <index>"), its selected row ("style
// selected") and the style-set editors ("live style set editor", "project style set editor");
// the selection panel's section caption rows ("select section <code>"), its actions menu
// ("menu select.<id>" and "quick <id>" for an open sub-menu) and the amendment pop-out's value edit
// and OK button ("popout edit", "popout ok").
// Also the layer properties editor ("layer editor"), its tabs ("layer tab <id>", "layer tab <id>
// enabled=<0|1>", "layer tab chosen=<id>"), its name edit ("layer name") and refresh button
// ("layer refresh", "layer refresh enabled=<0|1>"); on the visibility page its hide box, scale
// edits, intensity slider and grey box ("vis hide", "vis drop in", "vis drop out", "vis
// intensity", "vis grey"). Then the page of the chosen tab ("layer page
// <id>"); on the styles page its four check boxes ("layer style own|one|number|name", each with
// "... checked=<0|1>"); on the labels page the rows of the offered and the chosen label values
// ("layer label option <i> text=<text>", "layer label chosen <i> text=<text>", with a box "layer
// label option <i>" or "layer label chosen <i>" for each row in view, and the whole lists with
// their scroll bars, "layer label options" and "layer label chosens"); on the attributes page the
// header ("layer table header=<text>"), the settings group ("layer table group=<group>"), the
// column titles ("layer column <col> text=<title>"), the cells in view ("layer cell <row>,<col>",
// each with "... text=<text>", rows and columns from 0) and an open cell edit box ("layer cell
// edit", "layer cell edit text=<text>", "layer cell edit focused=1" while it has the focus).
// The selection panel's open section ("select open=<code>"), whether the hover panel stands in
// for the sections ("select hover=<0|1>"), its selection ("select
// objects=<count>" and the first 50 objects' captions in order, "select object <n>=<caption>"
// from 1), the Selected objects page's record strip ("select record=<text>") and the current
// record's values by their captions ("select field <caption>=<value>") and, while the Criteria
// section shows, its menu ("menu criteria.<id>", "quick <id>" for an open sub-menu), the invert box
// ("select invert", "select invert checked=<0|1>"), the refresh button ("select refresh", "select
// refresh enabled=<0|1>"), the count lines as painted ("select count 1=<text>", "select count
// 2=<text>") and the criterion rows from 1: the row ("select row <k>", "select row <k>
// column=<column id>"), its controls as shown ("select row <k> attribute",
// "... operator", "... option", "... value", "... clear"), the chosen operator ("select row <k>
// operator code=<code>"), the value text ("select row <k> value text=<text>") and the rows of a
// row's open drop-down list by item id ("select list <id>"). The floating panel of the
// selection's attribute table while it shows ("attributes panel", its close cross "attributes
// close"), the table's row count ("attributes rows=<n>") and column titles ("attributes
// columns=<title>|<title>..."). The project style-set editor's own keys begin with "sse" (rows,
// tabs, the fill, hatch and range controls, "Refresh map" and the save button; see
// writeStyleSetEditor).
void writePanels(std::ostream& out, const TmapPage2& page);
// The main window's tabs by id ("form tab <id>").
void writeTabs(std::ostream& out, const TtabForm& form);
// While the Resources tab shows: its side items' caption rows by code ("resource item <code>"), the
// open item ("resource open=<code>"), the open panel ("resource panel <code>") with its menu
// entries ("menu resource.<id>", and "quick <id>" for an open sub-menu) and its controls by field
// ("resource control <field>", with "... enabled=<0|1>" and, for a check box, "... checked=<0|1>"),
// the open grid spacing list's rows in view by metres ("resource spacing <metres>") and the chosen
// spacing ("resource spacing chosen=<metres>"), the default fields' check rows by key number
// ("resource field <n>"), the colour page's controls ("colour <field>") while it shows, and the
// floating style-set editor ("resource style set editor") with its close box ("resource style set
// editor close"). Under "UK basemap library" the panel's entries ("menu resource.<code>") and,
// while the terrain page shows, its buttons ("gb terrain download", "gb terrain folder", "gb
// terrain asc", "gb terrain zip") with the dataset ("gb terrain dataset=<code>") and whether it
// stands over the terrain database ("gb terrain database=<0|1>").
void writeResources(std::ostream& out, const TresourcePage* page);
// The select tool's list of query layers while it shows: the list with its scroll bar ("querys"),
// each row's text ("query <index> text=<text>") and the rows in view ("query <index>").
void writeQueryLayers(std::ostream& out, const TmapPage2& page);
// The pages of the layer properties editor while they show, each control as its rectangle,
// "<key> enabled=<0|1>" and, for a check box, "<key> checked=<0|1>". The live layer's options
// page: "Show grid" ("options grid"), the grid spacing list ("options spacing", with "options
// spacing chosen=<metres>"), "Grid colour" ("options grid colour") and "Show grid numbers"
// ("options grid numbers"). The site mask page: its file button ("mask file"), "Mask is active"
// ("mask active"), "Show mask when using drawing tools" ("mask show"), "Show boundary" ("mask
// boundary"), the clip button ("mask clip") and, while the file button's menu is open, its
// entries by id ("mask file menu <id>"). The visibility page: "Hide layer" ("vis hide"), the
// drop-in and drop-out edits ("vis drop in", "vis drop out") and its mask button's open menu
// ("vis mask menu <id>"). An open-file dialog such a button runs: its file rows ("file dialog
// file <name>") and its OK button ("file dialog ok").
void writeLayerPagesB(std::ostream& out, const TlayerEdit& editor);
// The live-layer panel while it shows ("panel 3") and its menu entries ("menu 3.<id>").
void writeLivePanelB(std::ostream& out, const TmapPage2& page);
// The object editor while it shows: the editor ("editor"), its finish button ("editor finish"),
// the open section ("editor open=<code>"), the shown sections' caption rows ("editor section
// <code>"), the caption box ("editor caption", and "editor caption focused=1" while it has the
// focus) and the style list's rows from 1 ("editor style <n>") with the chosen one ("editor style
// chosen=<n>").
void writeEditor(std::ostream& out, const TmapPage2& page);
// An open file picker: its file rows ("pick file <name>"), its file type rows ("pick type
// <file type>"), its file-name edit ("pick name"), its preview pane ("pick preview", with the
// file it shows and how many pictures it drew) and its dialog's OK button ("pick ok").
void writePicker(std::ostream& out);
// The program's message boxes while they show: the text of each ("message text=<text>", on one
// line) and its first button ("message ok"); the OK button of a shown dialog ("dlg ok"); the
// colour picker's hexadecimal edit ("colour pick hex"); a dataset download's progress window
// ("download window", "download percent=<n>", its button "download stop"); how many "DONE"
// badges the program has shown ("done badges=<n>").
void writeMessages(std::ostream& out);
// The map view export's image size page while it shows: its width edit ("image size width"), the
// width and height it will make ("image size=<w>,<h>") and its dialog's OK button ("image size
// ok").
void writeImageSize(std::ostream& out);
// The data table's pop-ups while one shows: the filter dialog's "Add filter" button ("dialog
// filter add") and each condition's value box ("dialog filter value <n>"), the column dialogs'
// name box ("dialog column name"), the new field pop-up's name box ("dialog field name"), and
// their OK button ("dialog ok"), each with its enabled state.
void writeDataDialogs(std::ostream& out);
// Looks at `probe` every 250 ms and calls `write` when its text changed: panels opening, menus
// and pickers lay out nothing of the map page (and a picker's modal loop runs only timers). The
// ticker belongs to the owner.
void startTicker(plat::ui::TComponent* owner, std::function<std::string()> probe,
                 std::function<void()> write);

// While the Utilities tab shows: its side bar's caption rows by group code ("utility side <code>").
// While the Databases group shows: its menu entries ("menu data.<id>", each with "...
// enabled=<0|1>", "... bold=<0|1>" and "... colour=<colour>") and the entries of an open sub-menu
// ("quick <id>"); the table of its data page as the layer editor's attributes page writes its own,
// under "data" ("data column <col> text=<title>", "data cell <row>,<col>", "data cell edit" ...);
// and the options pop-out of an attribute transfer: its mode ("data option mode=<1|2|3>"), the link
// field lists ("data option link", "data option key", "data option use", each with its enabled
// state, "... chosen=<id>" and the rows of its open drop-down by id, "data option link list <id>"),
// the field list's rows ("data option field <i>", "... text=<text>", "... ticked=<0|1>") and its
// Apply button ("data option apply"). The Latitude and Longitude menu's entries ("menu ll.<id>",
// with "quick <id>" for an open sub-menu); the world map options ("ll land", "ll sea", "ll grid",
// "ll long", "ll lat", "ll refresh", "ll save"); the change-of-projection panel's save button ("ll
// convert save"); the coordinate converter's degree edits ("ll latitude", "ll longitude"), its West
// box ("ll west"), its easting and northing ("ll x", "ll y", each with "... text=<text>"), the
// latitude and longitude they were worked out from ("ll converted from=<lat> <long>") and copy
// buttons ("ll copy latlong", "ll copy xy"); the pop-out's caption ("ll popout caption=<text>").
void writeUtilities(std::ostream& out, const TutilityPage* page);
// The Page tab: "page side <code>" items, the side panel's menu ("menu page.<id>" with its
// quick entries), the save panel's ("menu page save.<id>"), the print button ("page print"),
// "page paper" and "page snap" (its open list "page snap list <hundredths of a mm>"), and while
// the design view shows the page each box's screen rectangle as "page box <pre-order number> type
// <type>" (the page itself 0). The Image page's file button ("image file", the rows of its open
// drop-down by id "image file menu <id>", its file dialog) and the picture the box stores ("image
// stored=<file>").
void writePage(std::ostream& out, const TpagePage* page);
// The Help tab: the system menu's entries ("menu system.<id>"), the option the system page shows
// ("system option=<n>", 0 while it is hidden) and, while the UK data help panel shows, its box
// ("uk help") and its links ("uk help terrain", "uk help zoom").
void writeHelp(std::ostream& out, const ThelpPage2* page);

} // namespace r_testLayout
} // namespace qv
