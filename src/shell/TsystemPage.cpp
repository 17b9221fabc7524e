/*
 * Shows a side menu and, beside it, a page with the computer's details, screen calibration or
 * preferences, and writes what the user changes to the settings file at once. A menu click sets
 * the page's topY and calls setOption, which hides the child controls, builds those of the option
 * on first use, fills them, and then runs reenter and layout. Control events meet in one doClick,
 * which tells them apart by sender and ignores them while filling_ is set. The panel frame, labels
 * and ruler are painted by hand, so layout and paint must agree on positions, partly through
 * shared helpers such as panelRect.
 */
#include "shell/TsystemPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/Tmemo.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/TsliderLite.h"
#include "controls/TwaitCursor.h"
#include "controls/r_sidePanel_p.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TprojPanelLite.h"
#include "coords/r_coords.h"
#include "foundation/TQVini.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "foundation/r_sysInfo.h"
#include "navigation/Tfkey.h"
#include "objects/r_wait2.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/Folders.h"
#include "platform/sys/System.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"
#include "shell/r_calibration.h"
#include "utilities/pages/TukHelpPanel.h"
#include "web/ThttpDownload.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace qv {

using sidepanel::fade;

namespace {

// Scales a design size to the screen through os; without os the value is just truncated to whole
// pixels. Positions below are given in design pixels and pass through here.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

constexpr TColor kRed = plat::gfx::RGB(255, 0, 0);
constexpr TColor kBlue = plat::gfx::RGB(0, 0, 255);
constexpr TColor kWhite = plat::gfx::RGB(255, 255, 255);
// The Help tab's colour value.
constexpr TColor kHelpColour = 85;

TQVini& settings() {
    return r_base::settings();
}

// A number for the settings file: "." as decimal point, trailing zeros dropped ("125", "1.25").
std::string numberText(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // The test for a point keeps whole numbers intact: with no decimals "100" would otherwise lose
    // its zeros and become "1". With one decimal 100 is first "100.0", then "100." and at last
    // "100".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

// The place of a path under the documents folder shown as "Documents/" and the rest.
std::string shownPath(const std::string& path, const std::string& documents) {
    // rfind with position 0 matches only at the start of the path. The cut expects documents to
    // end in a separator: with "/d/" the path "/d/logs/a.txt" becomes "Documents/logs/a.txt".
    if (!documents.empty() && path.rfind(documents, 0) == 0)
        return "Documents/" + path.substr(documents.size());
    return path;
}

std::string divider() {
    return std::string(100, '_');
}

// A local date-time value (days since 30 December 1899) as a short date.
std::string shortDate(double dt) {
    // 25569 is the number of days from 30 December 1899 to 1 January 1970, so the difference times
    // 86400 is a Unix time; rounding absorbs the error of the day fraction. The value is already
    // local, hence gmtime_r: localtime_r would shift it by the zone again. 45292.5 gives 19723.5
    // days and the text "01/01/2024".
    const auto t = static_cast<std::time_t>(std::llround((dt - 25569.0) * 86400.0));
    std::tm tm{};
    if (!::gmtime_r(&t, &tm))
        return {};
    char buf[32];
    std::strftime(buf, sizeof buf, "%d/%m/%Y", &tm);
    return buf;
}

} // namespace

// ==== TsystemFacts ====

TsystemFacts TsystemFacts::collect() {
    // Each source is guarded by itself: without os, monitors or an application the other facts are
    // still gathered, and the skipped members keep the values f was constructed with.
    TsystemFacts f;
    f.programFile = plat::folders().programFile;
    struct stat st {};
    std::tm tm{};
    std::time_t when = std::time(nullptr);
    if (::localtime_r(&when, &tm))
        f.year = tm.tm_year + 1900;
    if (::stat(f.programFile.c_str(), &st) == 0) {
        when = st.st_mtime;
        if (::localtime_r(&when, &tm)) {
            char buf[32];
            std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
            f.programDate = buf;
            std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
            f.programTime = buf;
        }
    }
    f.osName = plat::osDescription();
    f.is64bit = plat::machineIs64Bit();
    f.userName = plat::userName();
    if (os && os->monitors && os->monitors->count() > 0) {
        const TmyMonitor& m = os->monitors->item(os->monitors->currentIndex());
        // The raw size is preferred; the monitor's box stands in when the raw size is not known,
        // that is, not above 0.
        f.screenWidth = m.rawwidth > 0 ? m.rawwidth : m.box.width();
        f.screenHeight = m.rawheight > 0 ? m.rawheight : m.box.height();
        const TscreenInfo& si = os->monitors->screenInfo();
        f.mmWidth = si.mmwidth();
        f.mmHeight = si.mmheight();
    }
    if (plat::ui::hasApplication())
        f.dpi = plat::ui::application().screen().pixelsPerInch();
    f.memoryBytes = plat::physicalMemoryBytes();
    if (os) {
        f.programFolder = os->fbasedir;
        f.configFolder = os->fconfig;
        f.tempFolder = os->getTempDir();
        f.documents = os->documents;
        f.decimalSeparator = os->GetLocaleChar(Tos::LocaleInfo::DecimalSeparator, ".");
    }
    // The file this run's log goes to: the per-run file in the user's log folder.
    f.logFile = r_log::currentFile();
    if (f.logFile.empty())
        f.logFile = r_log::userLogDir();
    f.administrator = plat::runsAsAdministrator();
    f.zoneName = r_sysInfo::standardZoneName();
    f.zoneOffsetHours = r_sysInfo::standardOffsetHours();
    f.country = r_sysInfo::localeCountry();
    return f;
}

// ==== TsystemPage ====

TsystemPage::TsystemPage(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>()) {
    // An owner that is no window control still owns the page but does not become its parent, so
    // the page then has no parent until one is set; the side panel tests for that before it
    // converts coordinates.
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    // The help panel is made at once, unlike the controls of the other options, because the side
    // panel asks it needtoshow() before option 5 has ever been shown.
    ukHelp = new TukHelpPanel(this);
    ukHelp->setParent(this);
    ukHelp->setVisible(false);
    onResize = {this, &TsystemPage::doResize};
}

TsystemPage::~TsystemPage() {
    markDestroying();
    // The members bm and converter_ are gone by the time the base class is destroyed. A resize
    // arriving then must not reach layout(), which draws into bm.
    onResize = {};
}

std::string TsystemPage::currentMonitorName() {
    if (!os || !os->monitors || os->monitors->count() == 0)
        return {};
    return os->monitors->fullname(os->monitors->currentIndex());
}

// The monitor chosen in the box, or the current one when the box has not been made or its
// selection is no valid index. The name serves as a settings key, and it is empty when there are
// no monitors.
std::string TsystemPage::monitorBoxName() const {
    if (!os || !os->monitors || os->monitors->count() == 0)
        return {};
    int32_t index = monitorBox ? monitorBox->getselId() : -1;
    if (index < 0 || index >= os->monitors->count())
        index = os->monitors->currentIndex();
    return os->monitors->fullname(index);
}

// The frame of the option's panel. layout() places the controls and the close cross by it and
// paint() draws it, so a change of size here moves both. Options without a frame give an empty
// rectangle.
TRect TsystemPage::panelRect() const {
    const int32_t left = gp(10);
    switch (foption) {
    case 1: {
        // The memo takes the height left below the 28 pixel title row, but at least 100. At scale
        // 1 with height 600 and topY 50 it gets 600 - 50 - 28 - 18 = 504, and the frame ends at 50
        // + 28 + 504 + 8 = 590.
        const int32_t memoH = std::max(gp(100), height() - topY - gp(28) - gp(18));
        return {left, topY, left + gp(612), topY + gp(28) + memoH + gp(8)};
    }
    case 2:
        // The minimum width of 780 keeps room for the monitor box, which starts 448 from the left
        // edge and is 300 wide.
        return {4, topY, std::max(width() - 4, gp(780)), topY + gp(170)};
    case 4:
        return {left, topY, left + gp(580), topY + gp(300)};
    default:
        return {};
    }
}

int32_t TsystemPage::fkeyTop(std::size_t index) const {
    // Below the title, which stands at the top right.
    return topY + gp(30) + gp(21 * static_cast<double>(index));
}

TPoint TsystemPage::rulerXY() const {
    // Where paint() copies the ruler bitmap: below the second slider, which ends at topY + 76 at
    // scale 1.
    return {5, topY + gp(90)};
}

// Switches the page to an option; 0 leaves it with nothing shown. topY must be set before the
// call, since the positions depend on it.
void TsystemPage::setOption(int32_t option) {
    setproc("setOption");
    // Hides whatever has been built so far, including the monitor box that options 2 and 4 share,
    // so that each case has only to show its own controls.
    for (int i = 0; i < controlCount(); ++i)
        controls(i)->setVisible(false);
    foption = option;
    switch (option) {
    case 1:
        makeSystemData();
        memo->setVisible(true);
        copyBut->setVisible(true);
        break;
    case 2:
        makeCalibration();
        showCalibration();
        break;
    case 4:
        makePreferences();
        showPreferences();
        break;
    case 5:
        // The help panel keeps its own size and is placed here, as layout() has no case for option
        // 5.
        ukHelp->setBounds(gp(30), gp(30), ukHelp->width(), ukHelp->height());
        ukHelp->setVisible(true);
        break;
    default:
        break;
    }
    // Both calls read foption and the controls made above, so they come last. The make and show
    // functions leave the monitor box hidden; reenter() alone decides whether it appears.
    reenter();
    layout();
    invalidate();
    setproc("");
}

void TsystemPage::reenter() {
    if (!monitorBox)
        return;
    // With a single monitor there is nothing to choose, so the box stays hidden, and paint()
    // leaves out its label by testing the same visibility.
    const bool several = os && os->monitors && os->monitors->count() > 1;
    monitorBox->setVisible(several && (foption == 2 || foption == 4));
}

// ---- option 1: the computer's details

void TsystemPage::makeSystemData() {
    // memo doubles as the mark that this option's controls exist; copyBut is made with it, so code
    // that has tested memo may use copyBut too.
    if (memo)
        return;
    memo = new Tmemo(this);
    memo->setParent(this);
    memo->setReadOnly(true);
    memo->setWordWrap(false);
    memo->setVert(true);
    copyBut = new Tbutton(this);
    copyBut->setParent(this);
    copyBut->setCaption(word("general", "Copy"));
    copyBut->onClick = {this, &TsystemPage::doClick};
}

// Builds the report from the facts passed in, without asking the system again. An empty entry
// becomes a blank line in the memo.
std::vector<std::string> TsystemPage::systemDataLines(const TsystemFacts& f) {
    const std::string g = "general";
    auto label = [&](const std::string& text) { return word(g, text) + ": "; };
    std::vector<std::string> lines;
    lines.push_back(word("licence", "Version") + " ID: Version 5 " + f.programDate + " " +
                    f.programTime);
    lines.push_back("Quorvane 5, copyright " + std::to_string(f.year) + ". All rights reserved.");
    lines.push_back(label("Program") + f.programFile);
    lines.push_back(divider());
    lines.emplace_back();
    lines.push_back(label("Operating System") + f.osName + (f.is64bit ? "  64 bit" : "  32 bit"));
    lines.push_back(label("User name") + f.userName);
    lines.push_back(label("Monitor") + std::to_string(f.screenWidth) + " x " +
                    std::to_string(f.screenHeight) + "  " + std::to_string(f.colourDepth) +
                    " bit colour");
    if (f.screenWidth > 0 && f.screenHeight > 0 && f.mmWidth > 0 && f.mmHeight > 0) {
        // Millimetres per pixel across divided by millimetres per pixel down, so square pixels
        // give "1.0000". The test above keeps out the zero sizes that would otherwise divide by
        // zero.
        const double ratio = (f.mmWidth / f.screenWidth) / (f.mmHeight / f.screenHeight);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", ratio);
        lines.push_back(label("Pixel aspect ratio") + buf);
    } else {
        lines.push_back(label("Pixel aspect ratio") + "unknown");
    }
    lines.push_back(label("Screen dpi") + std::to_string(f.dpi));
    // 96 dpi counts as 100%, so 120 dpi gives 12000 / 96 = 125%.
    lines.push_back(label("Font scaling") + std::to_string(std::lround(f.dpi * 100.0 / 96.0)) +
                    "%");
    lines.push_back("RAM: " + std::to_string(f.memoryBytes / 1048576) + " Mb of memory");
    lines.push_back(divider());
    lines.emplace_back();
    lines.push_back(label("Installation directory") + f.programFolder);
    lines.push_back(label("Log file") + shownPath(f.logFile, f.documents));
    lines.push_back(label("Configuration directory") + shownPath(f.configFolder, f.documents));
    lines.push_back(label("Temporary data directory") + shownPath(f.tempFolder, f.documents));
    // The printer lines come with printing.
    lines.push_back(divider());
    lines.emplace_back();
    lines.push_back(f.administrator ? word(g, "Logged on with administrator access")
                                    : word(g, "Not logged on with administrator access"));
    char offset[32];
    // A negative number prints its own minus, so only the plus has to be added. The offset is in
    // decimal hours: five and a half hours reads "+5.50", not "+5.30".
    std::snprintf(offset, sizeof offset, "%s%.2f", f.zoneOffsetHours >= 0 ? "+" : "",
                  f.zoneOffsetHours);
    lines.push_back(label("Time zone") + f.zoneName + "  (GMT " + offset + ")");
    lines.push_back("Locale: " + f.country);
    if (f.decimalSeparator == ",")
        lines.emplace_back("decimal seperator: comma");
    return lines;
}

void TsystemPage::getSystemData(std::vector<std::string>& lines) const {
    lines = systemDataLines(TsystemFacts::collect());
}

// ---- option 2: calibration and scaling

void TsystemPage::makeCalibration() {
    // slider marks the option as built. This body therefore runs once for the page, and the
    // opening values read at its end stay the reference for the restart notice even after the user
    // leaves the option and returns.
    if (slider)
        return;
    auto makeSlider = [this](double lo, double hi) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = lo;
        s->max = hi;
        s->setDec(1);
        s->units = "%";
        // Both events lead to the same doClick, so a value reported through either one is saved
        // and shown alike.
        s->onChange = {this, &TsystemPage::doClick};
        s->onTrack = {this, &TsystemPage::doClick};
        return s;
    };
    slider = makeSlider(r_calibration::kMinMagnification, r_calibration::kMaxMagnification);
    slider2 = makeSlider(r_calibration::kMinAccuracy, r_calibration::kMaxAccuracy);
    fillMonitorBox();
    // The values in effect since the program started: a restart applies any other.
    openingMagnification = r_calibration::magnification(settings(), currentMonitorName());
    openingAccuracy = r_calibration::accuracy(settings(), currentMonitorName());
}

void TsystemPage::fillMonitorBox() {
    // Options 2 and 4 use the same box: whichever is opened first makes it, and layout() moves it
    // to the place each needs.
    if (monitorBox)
        return;
    monitorBox = new TcomboBox(this);
    monitorBox->setParent(this);
    const int32_t n = os && os->monitors ? os->monitors->count() : 0;
    for (int32_t i = 0; i < n; ++i)
        monitorBox->add(os->monitors->fullname(i), i);
    if (n > 0) {
        const std::string stored = settings().readString("settings", "monitor", "");
        int32_t index = os->monitors->findFromFullName(stored);
        // A stored monitor that is no longer connected, or none stored, falls back on the first in
        // the list.
        if (index < 0 || index >= n)
            index = 0;
        monitorBox->setselid(index);
    }
    // Connected after the filling, so that selecting the stored monitor above cannot be taken for
    // a user's choice and saved.
    monitorBox->onChange = {this, &TsystemPage::doClick};
}

void TsystemPage::showCalibration() {
    // Moving the sliders from code must not be handled as a change by the user: doClick returns
    // while this is set. The ruler is not drawn here but by layout(), which setOption calls
    // afterwards.
    filling_ = true;
    const std::string current = currentMonitorName();
    slider->setPos(r_calibration::magnification(settings(), current));
    slider2->setPos(r_calibration::accuracy(settings(), current));
    // The values are floating point, so a tiny tolerance replaces a plain comparison.
    changed = std::fabs(slider->getPos() - openingMagnification) > 1e-9 ||
              std::fabs(slider2->getPos() - openingAccuracy) > 1e-9;
    slider->setVisible(true);
    slider2->setVisible(true);
    filling_ = false;
}

// Works out the ruler's marks, where q is the number of pixels per millimetre, and returns the end
// of the base line through lineEnd.
std::vector<TsystemPage::Ttick> TsystemPage::rulerTicks(double q, int32_t width,
                                                        int32_t& lineEnd) const {
    std::vector<Ttick> ticks;
    const int32_t x0 = gp(40);
    lineEnd = x0;
    // Written as a negation so that it catches NaN as well as zero and negative values. lineEnd is
    // already set to the start, so the caller then draws a line of no length.
    if (!(q > 0) || !std::isfinite(q))
        return ticks;
    // The ruler ends on a whole centimetre, with 40 pixels free at the left and 10 at the right.
    // At scale 1 with width 850 and q = 4 the room is 800, which holds 20 cm of 40 pixels, and
    // lineEnd is 40 + 800 = 840.
    const double room = width - gp(50);
    const double cm = room > 0 ? std::floor(room / (10 * q)) : 0;
    lineEnd = x0 + static_cast<int32_t>(std::lround(cm * 10 * q));
    int32_t x = x0;
    for (int32_t n = 0;; ++n) {
        // Each place is computed from n itself, not added to the last one, so rounding does not
        // build up along the scale. With q = 4 the mark for 200 mm falls on 840, equal to lineEnd,
        // and ends the loop. When no centimetre fits, the zero mark is the only one.
        x = x0 + static_cast<int32_t>(std::lround(n * q));
        Ttick t;
        t.x = x;
        // Centimetres get the tallest marks, half centimetres the middle ones; labels stand at
        // every second centimetre.
        t.height = n % 10 == 0 ? gp(10) : n % 5 == 0 ? gp(6) : gp(4);
        if (n % 20 == 0)
            t.label = std::to_string(n) + "mm";
        ticks.push_back(t);
        if (x >= lineEnd)
            break;
    }
    return ticks;
}

// Renders the ruler into bm, which paint() merely copies. A change of the width, the accuracy or
// the restart notice therefore shows only after this has run again.
void TsystemPage::drawRuler() {
    // At least one pixel, as the page may be narrower than the 11 pixels taken off.
    const int32_t w = std::max(width() - 11, 1);
    bm->setSize(w, gp(50));
    bm->fill(dlgColour);
    plat::gfx::Canvas& c = bm->canvas();
    c.font().assign(canvas().font());
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    const double accuracy = slider2 ? slider2->getPos() : 100;
    // Pixels per millimetre, corrected by the accuracy in percent. Without os it assumes 96 dpi,
    // which is 96 / 25.4 = 3.78; an accuracy of 102 then gives 3.86 and spreads the marks a
    // little.
    const double q = accuracy / 100 * (os ? os->RawScreenPpmm() : 96 / 25.4);
    int32_t lineEnd = 0;
    const std::vector<Ttick> ticks = rulerTicks(q, w, lineEnd);
    const int32_t base = gp(40);
    c.pen().setColor(0);
    c.moveTo(gp(40), base);
    c.lineTo(lineEnd, base);
    c.font().setColor(0);
    for (const Ttick& t : ticks) {
        c.moveTo(t.x, base);
        c.lineTo(t.x, base - t.height);
        if (!t.label.empty())
            c.textOut(t.x - c.textWidth(t.label) / 2, base - t.height - c.textHeight(t.label),
                      t.label);
    }
    if (changed) {
        c.font().setColor(kRed);
        c.textOut(gp(4), 0,
                  word("utility", "You must restart the program for the change to be applied"));
    }
}

// ---- option 4: preferences

void TsystemPage::makePreferences() {
    // noneBox marks all the controls of this option as built; layout() and paint() test it alone
    // before they use the others.
    if (noneBox)
        return;
    auto box = [this](const std::string& caption, bool radio) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        // The radio look is set here, but the three start choices exclude one another through
        // doClick, which sets all three on every click.
        b->asRadio = radio;
        b->setCaption(caption);
        b->onClick = {this, &TsystemPage::doClick};
        return b;
    };
    const std::string g = "system";
    noneBox = box(word(g, "Start with a new empty project"), true);
    showmenuBox = box(word(g, "Show the open project menu"), false);
    lastBox = box(word(g, "Start with the last used project"), true);
    namedBox = box(word(g, "Start with a specified project"), true);
    overwriteBox = box(word(g, "Prompt when overwriting existing files"), false);
    maxBox = box(word(g, "Start maximized"), false);

    // The chooser works on a converter of its own: the open project keeps its projection.
    converter_ = std::make_unique<TlatLong2>();
    // The panel takes the converter by reference, so the converter has to exist first and must
    // outlast the panel's use of it. doClick reads the chosen projection from converter_, not from
    // the panel.
    projPanel = new TprojPanelLite(this, *converter_);
    projPanel->setParent(this);
    projPanel->onChange = {this, &TsystemPage::doClick};

    w3wEdit = new Tedit(this);
    w3wEdit->setParent(this);
    w3wEdit->onChange = {this, &TsystemPage::doClick};

    fillMonitorBox();
    plat::TStringList options;
    Tfkey::getoptions(options);
    for (std::size_t i = 0; i < fk.size(); ++i) {
        auto* f = new TcomboBox(this);
        f->setParent(this);
        // Id 0 stands for no function. The other ids are the options' tags, and doClick stores the
        // id as the key's function.
        f->add(word("system", "none"), 0);
        for (int k = 0; k < options.count(); ++k)
            f->add(options[k], static_cast<int32_t>(options.tag(k)));
        f->onChange = {this, &TsystemPage::doClick};
        fk[i] = f;
    }
}

void TsystemPage::showStartProject() {
    // The setting holds "none", "last" or the path of a project file. A path whose file is missing
    // is shown as "none", but the stored text is left alone until a start choice or the maximized
    // box is clicked.
    const std::string start = settings().readString("preferences", "start project", "none");
    filename.clear();
    bool none = true;
    bool last = false;
    if (start == "last") {
        none = false;
        last = true;
    } else if (start != "none" && !start.empty() && os && os->FileExists(start)) {
        none = false;
        filename = start;
    }
    noneBox->setchecked(none);
    lastBox->setchecked(last);
    namedBox->setchecked(!filename.empty());
    // The open project menu can be chosen only together with an empty start; doClick keeps the
    // same rule after each change.
    showmenuBox->setEnabled(none);
}

void TsystemPage::showPreferences() {
    // Setting the boxes from code must not run doClick, which would write the values straight back
    // to the file.
    filling_ = true;
    TQVini& ini = settings();
    showStartProject();
    showmenuBox->setchecked(ini.readString("preferences", "show project menu", "yes") == "yes");
    // The box means the opposite of the key: it is ticked when overwriting is not allowed without
    // asking. With no entry the default "no" leaves it ticked.
    overwriteBox->setchecked(ini.readString("settings", "allow overwrite", "no") != "yes");
    maxBox->setchecked(ini.readString("preferences", "maximized", "yes") == "yes");
    {
        // A text that names no system falls back on the British grid.
        int32_t code = 0;
        int32_t epsg = 27700;
        if (!projCode(ini.readString("preferences", "projection", "Great Britain National Grid"),
                      code, epsg) ||
            code < 0) {
            code = 0;
            epsg = 27700;
        }
        // The code goes in first; an EPSG number is passed on only for code 10000. Then the panel
        // is refreshed from the converter.
        converter_->setProj(code);
        if (code == 10000)
            converter_->setEpsg(epsg);
        projPanel->setLL(*converter_);
    }
    w3wEdit->settext(ini.readString("settings", "w3w key", ""));
    for (std::size_t i = 0; i < fk.size(); ++i) {
        // Function keys are numbered from 1, the array from 0. A stored function that is not among
        // the options leaves no selection, which the next test turns into "none".
        fk[i]->setselid(fkeys ? fkeys->getkey(static_cast<int32_t>(i) + 1) : 0);
        if (fk[i]->getselId() < 0)
            fk[i]->setselid(0);
    }
    // The monitor box is left out on purpose, since its visibility depends on the number of
    // monitors and is settled by reenter().
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             noneBox, showmenuBox, lastBox, namedBox, overwriteBox, maxBox, projPanel, w3wEdit})
        c->setVisible(true);
    for (TcomboBox* f : fk)
        f->setVisible(true);
    filling_ = false;
}

// Writes the start project together with the maximized setting, so a click on either kind of box
// goes through here and must supply a valid start value.
void TsystemPage::writeStartProject(const std::string& value) {
    TQVini& ini = settings();
    ini.writestring("preferences", "maximized", maxBox->checked() ? "yes" : "no");
    ini.writestring("preferences", "start project", value);
}

// ---- changes

void TsystemPage::doClick(plat::TObject* control) {
    // A call without a sender is a request to redraw the ruler and the page; it works even while
    // filling_ is set and saves nothing.
    if (!control) {
        drawRuler();
        invalidate();
        return;
    }
    if (filling_)
        return;
    setproc("doClick");
    TQVini& ini = settings();
    if (control == copyBut && memo) {
        if (plat::ui::hasApplication())
            plat::ui::application().clipboard().setAsText(memo->text());
    } else if (control == slider || control == slider2) {
        // Both sliders are read whichever moved, because the restart notice depends on the two
        // values together.
        const double scaling = slider->getPos();
        const double accuracy = slider2->getPos();
        // Either value away from where it was when the calibration opened needs a restart.
        changed = std::fabs(scaling - openingMagnification) > 1e-9 ||
                  std::fabs(accuracy - openingAccuracy) > 1e-9;
        if (control == slider) {
            // The scaling is stored twice in different units: as a percentage for the program and
            // as a factor under the name of the monitor chosen in the box. 125 is written as "125"
            // and as "1.25". The accuracy is stored under the current monitor instead.
            ini.writestring("preferences", "ui magnification", numberText(scaling, 1));
            const std::string monitor = monitorBoxName();
            if (!monitor.empty())
                ini.writestring("settings", monitor, numberText(scaling / 100, 3));
        } else {
            ini.writestring("settings", "accuracy: " + currentMonitorName(),
                            numberText(accuracy, 1));
        }
        drawRuler();
        invalidate();
    } else if (control == monitorBox) {
        // The same box has two meanings: in the preferences it chooses the monitor to start on, in
        // the calibration the monitor whose scaling the slider shows.
        if (foption == 4) {
            ini.writestring("settings", "monitor", monitorBoxName());
        } else if (slider) {
            filling_ = true;
            // The entry is a factor while the slider works in percent, so the limits are divided
            // by 100 and the result multiplied: "1.25" puts the slider at 125. filling_ keeps this
            // move from being saved as a change.
            const double factor = r_calibration::storedNumber(
                ini.readString("settings", monitorBoxName(), "1"),
                r_calibration::kMinMagnification / 100, r_calibration::kMaxMagnification / 100, 1);
            slider->setPos(factor * 100);
            filling_ = false;
            drawRuler();
            invalidate();
        }
    } else if (control == noneBox || control == lastBox || control == namedBox) {
        // Exactly one of the three ends up checked. filling_ stops the changes made here from
        // coming back into this branch.
        filling_ = true;
        noneBox->setchecked(control == noneBox);
        lastBox->setchecked(control == lastBox);
        namedBox->setchecked(control == namedBox);
        filling_ = false;
        if (control == noneBox) {
            filename.clear();
            writeStartProject("none");
        } else if (control == lastBox) {
            filename.clear();
            writeStartProject("last");
        } else {
            Tpick picker;
            // Cancelling the picker, or an empty name, does not restore the earlier choice: the
            // start goes back to "none" and is stored so.
            if (picker.Open(namedBox, "projects", 17) && !picker.getFname().empty()) {
                filename = picker.getFname();
                writeStartProject(filename);
            } else {
                filename.clear();
                filling_ = true;
                noneBox->setchecked(true);
                namedBox->setchecked(false);
                filling_ = false;
                writeStartProject("none");
            }
        }
        // Read after the picker, since a cancelled choice has switched noneBox on again. The
        // repaint shows or clears the file name, which paint() draws itself.
        showmenuBox->setEnabled(noneBox->checked());
        invalidate();
    } else if (control == showmenuBox) {
        ini.writestring("preferences", "show project menu", showmenuBox->checked() ? "yes" : "no");
    } else if (control == overwriteBox) {
        // Inverted like the reading in showPreferences: a ticked prompt box stores "no".
        ini.writestring("settings", "allow overwrite", overwriteBox->checked() ? "no" : "yes");
    } else if (control == maxBox) {
        // writeStartProject stores both settings, so the start value is rebuilt from the boxes. A
        // named choice without a file name counts as "none".
        writeStartProject(noneBox->checked()   ? "none"
                          : lastBox->checked() ? "last"
                          : filename.empty()   ? "none"
                                               : filename);
    } else if (control == projPanel) {
        ini.writestring("preferences", "projection",
                        projString(converter_->projType(), converter_->epsgcode()));
    } else if (control == w3wEdit) {
        ini.writestring("settings", "w3w key", w3wEdit->gettext());
    } else {
        // What is left are the function key boxes. Ids below 0, meaning nothing selected, are
        // stored as 0, and without the fkeys object the choice is ignored.
        for (std::size_t i = 0; i < fk.size(); ++i)
            if (control == fk[i] && fkeys) {
                fkeys->setkey(static_cast<int32_t>(i) + 1, std::max(fk[i]->getselId(), 0));
                fkeys->saveToIni(ini, "fkeys");
            }
    }
    setproc("");
}

// ---- layout and painting

void TsystemPage::doResize(plat::TObject*) {
    layout();
}

// Runs on every resize as well as from setOption, so a case may be reached before its controls
// exist; hence the tests of memo, slider and noneBox. closeBox is refreshed first, because paint
// and the mouse methods use it.
void TsystemPage::layout() {
    const TRect p = panelRect();
    closeBox = foption == 1 || foption == 2 || foption == 4
                   ? TRect{p.right - gp(18), p.top + gp(2), p.right - gp(2), p.top + gp(18)}
                   : TRect{};
    const int32_t px = p.left;
    switch (foption) {
    case 1:
        if (memo) {
            // The height is what panelRect reserved: its bottom less the 8 pixel margin, topY and
            // the title row. In the example of 590 and topY 50 that gives back 504.
            memo->setBounds(px + gp(6), topY + gp(28), gp(600), p.bottom - gp(8) - topY - gp(28));
            // Right-aligned above the memo, 24 pixels short of its edge, which keeps the button
            // clear of the close cross.
            copyBut->setBounds(px + gp(6) + gp(600) - gp(60) - gp(24), topY + gp(4), gp(60),
                               gp(20));
            // The facts are collected again and the whole text replaced each time, so a resize
            // also brings the report up to date.
            std::vector<std::string> lines;
            getSystemData(lines);
            std::string text;
            for (const std::string& l : lines)
                text += l + "\r\n";
            memo->setText(text);
        }
        break;
    case 2:
        if (slider) {
            slider->setBounds(px + gp(8), topY + gp(16), gp(400), gp(12));
            slider2->setBounds(px + gp(8), topY + gp(64), gp(400), gp(12));
            monitorBox->setBounds(px + gp(8 + 400 + 40), topY + gp(16), gp(300), gp(22));
            // The ruler's length follows the page's width, so it has to be drawn anew after a
            // resize.
            drawRuler();
        }
        break;
    case 4:
        if (noneBox) {
            // paint() computes the same y0 and x for its texts; the two places must be changed
            // together.
            const int32_t y0 = topY + gp(8);
            const int32_t x = px + gp(4);
            noneBox->setBounds(x, y0, noneBox->getNwidth(), gp(18));
            showmenuBox->setBounds(x + gp(20), y0 + gp(18), showmenuBox->getNwidth(), gp(18));
            lastBox->setBounds(x, y0 + gp(36), lastBox->getNwidth(), gp(18));
            namedBox->setBounds(x, y0 + gp(54), namedBox->getNwidth(), gp(18));
            // The row at y0 + 72 is left free between namedBox and this box: paint() writes the
            // chosen project's file name there.
            overwriteBox->setBounds(x, y0 + gp(54 + 36), overwriteBox->getNwidth(), gp(18));
            maxBox->setBounds(x, y0 + gp(108), maxBox->getNwidth(), gp(18));
            projPanel->setBounds(x, y0 + gp(150), gp(288), projPanel->height());
            // The key edit and the monitor box sit below the projection chooser, however high it
            // is.
            const int32_t below = prefsBelowProjection();
            w3wEdit->setBounds(px + gp(176), below + gp(8), gp(120), gp(20));
            monitorBox->setBounds(x, below + gp(60), gp(300), gp(22));
            for (std::size_t i = 0; i < fk.size(); ++i)
                fk[i]->setBounds(px + gp(360), fkeyTop(i), gp(200), gp(20));
        }
        break;
    default:
        break;
    }
}

int32_t TsystemPage::prefsBelowProjection() const {
    // The bottom of the projection chooser, whose top is at 8 + 150, counted as at least 42 high.
    // At scale 1 with topY 50 and a chooser 60 high this is 268, so the key edit stands at 276.
    // layout() and paint() both build on it.
    return topY + gp(8 + 150) + std::max(projPanel ? projPanel->height() : 0, gp(42));
}

void TsystemPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    TosDraw::NullFill(c, clientRect(), fade(kHelpColour, kWhite, 93),
                      fade(kHelpColour, kWhite, 97));
    // The other options have no frame; the help panel of option 5 is a control that lies on this
    // background.
    if (foption != 1 && foption != 2 && foption != 4)
        return;
    const TRect p = panelRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(plat::gfx::RGB(160, 160, 160));
    c.rectangle(p.left, p.top, p.right, p.bottom);
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    // The close cross.
    c.pen().setColor(plat::gfx::RGB(90, 90, 90));
    const int32_t m = gp(4);
    c.moveTo(closeBox.left + m, closeBox.top + m);
    c.lineTo(closeBox.right - m, closeBox.bottom - m);
    c.moveTo(closeBox.right - m - 1, closeBox.top + m);
    c.lineTo(closeBox.left + m - 1, closeBox.bottom - m);
    // The title: at the left above the memo, else before the cross.
    const std::string title = foption == 1   ? word("general", "System data")
                              : foption == 2 ? word("utility", "Calibrate screen")
                                             : word("utility", "Preferences");
    // The title changes the font's size, so the height is kept and put back for the labels that
    // follow.
    const int32_t savedHeight = c.font().height();
    c.font().setSize(os ? os->fontsize(11) : 11);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(0);
    if (foption == 1)
        c.textOut(p.left + gp(6), p.top + gp(4), title);
    else
        c.textOut(closeBox.left - gp(8) - c.textWidth(title), p.top + gp(2), title);
    c.font().setHeight(savedHeight);
    c.font().setStyle(plat::gfx::TFontStyles{0});
    const int32_t px = p.left;
    if (foption == 2 && slider) {
        const std::string g = "system";
        c.font().setColor(0);
        c.textOut(px + gp(8), topY + gp(1), word(g, "User interface scaling"));
        // Each caption stands 15 pixels above its slider: 1 and 49 against the 16 and 64 of
        // layout().
        c.textOut(px + gp(8), topY + gp(49), word(g, "Screen dimensional accuracy"));
        if (monitorBox && monitorBox->visible())
            c.textOut(px + gp(448), topY + gp(1), word(g, "for monitor") + ":");
        const TPoint r = rulerXY();
        bm->drawTo(c, r.x, r.y);
        c.font().setColor(kBlue);
        c.textOut(px + gp(8), r.y + gp(52),
                  word(g, "Using a ruler, adjust \"User interface scaling\" until this scale "
                          "coincides with the ruler"));
    } else if (foption == 4 && noneBox) {
        const int32_t y0 = topY + gp(8);
        const int32_t x = px + gp(4);
        if (!filename.empty()) {
            c.font().setColor(kBlue);
            // Shortened to 316 pixels at scale 1, so that the name ends before the function key
            // column, whose boxes begin at 360.
            c.textOut(x + gp(20), y0 + gp(72),
                      Tos::shortenedFilename(c, gp(340) - gp(24), filename));
        }
        c.font().setColor(0);
        const int32_t below = prefsBelowProjection();
        c.textOut(x, below + gp(10), word("general", "\"what3words\" key") + ":");
        if (monitorBox && monitorBox->visible())
            c.textOut(x, below + gp(44), word("general", "start Quorvane on monitor:"));
        for (std::size_t i = 0; i < fk.size(); ++i) {
            const std::string cap = "F" + std::to_string(i + 1) + " =";
            // Right-aligned against the boxes, so "F1 =" and longer captions end at the same
            // place, 4 pixels before them.
            c.textOut(px + gp(356) - c.textWidth(cap), fkeyTop(i) + gp(3), cap);
        }
    }
}

void TsystemPage::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    setCursor(closeBox.contains({x, y}) ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TsystemPage::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                            int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    if (button == plat::ui::TMouseButton::mbLeft && closeBox.contains({x, y}) && onClose)
        onClose(this);
}

// ==== TsystemPanel ====

TsystemPanel::TsystemPanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    // Has to come before the entries are added, since the last one depends on dt and installDate.
    checkForUpdate();
    const std::string g = "utility";
    add(word(g, "Introductory manual"), 10);
    add(word(g, "Video tutorials"), 11);
    // Ids 1, 2 and 4 are the page's option numbers and are passed to setOption as they are; 5, 10
    // and 11 open web pages. Id 5 is also the page's number for the help panel, so doClick must
    // sort out the web entries first.
    Tsidemenuitem* about = add(word(g, "About your computer"), 1);
    about->startOfGroup = true;
    about->helpString = "utilities-system|about";
    add(word(g, "Calibrate screen"), 2)->helpString = "utilities-system|calibrate";
    add(word(g, "Preferences"), 4);
    // dt is 0 when no check was made or it failed, and the entry is then disabled, just as when
    // the installed file is as new as the server's date.
    if (dt != 0 && dt > installDate) {
        Tsidemenuitem* e = add(word(g, "Update available") + " (" + shortDate(dt) + ")", 5);
        e->bold = true;
    } else {
        add(word(g, "No updates available"), 5)->setEnabled(false);
    }
    onClick = {this, &TsystemPanel::doClick};
    onClose = {this, &TsystemPanel::doClick};
    setHeight(naturalHeight());
}

std::string TsystemPanel::versionAddress() {
    std::string server = Tos::Trim(settings().readString("settings", "update server", ""));
    if (server.empty())
        return {};
    // Trailing slashes are taken off so that the path, which begins with one, is not joined with
    // two.
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    return server + "/v5/version.js";
}

void TsystemPanel::checkForUpdate() {
    installFile = plat::folders().programFile;
    installDate = os ? os->FileDateTime(installFile) : 0;
    dt = 0;
    const std::string address = versionAddress();
    // Without a server no request is made.
    if (address.empty())
        return;
    // Lives to the end of the function, so the wait cursor also covers the request below.
    TwaitCursor hourglass;
    r_wait2::wait(word("utility", "checking for updates"));
    // The return value is not needed, as the constructor compares dt with installDate. A failure
    // of the request must not stop the menu from being built: it resets dt, which reads as no
    // update, and waitHide() is reached either way.
    try {
        (void)UpdateExists(address, dt, installDate);
    } catch (...) {
        dt = 0;
    }
    r_wait2::waitHide();
}

// The page is a path with a leading slash, added to the server's address. Without a server the
// call is logged and nothing opens.
void TsystemPanel::openWeb(const std::string& page) {
    std::string server = Tos::Trim(settings().readString("settings", "update server", ""));
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    if (server.empty()) {
        log("no web site set: " + page + " not opened");
        return;
    }
    // An address holds no blanks: the download page's name has one.
    std::string path;
    // Blanks are the only characters replaced: "/v5/Quorvane 5.download.htm" becomes
    // "/v5/Quorvane%205.download.htm".
    for (char ch : page)
        path += ch == ' ' ? std::string("%20") : std::string(1, ch);
    if (os)
        os->gotoWeb(ThttpDownload::withScheme(server), path);
}

void TsystemPanel::doClick(plat::TObject* sender) {
    setproc("doClick");
    clearSel();
    TsystemPage* page = systempage;
    const int32_t id = fid;
    const bool fromMenu = sender == this;
    // The web pages open in the browser and leave the page as it was, whatever it shows.
    const char* web = !fromMenu  ? nullptr
                      : id == 5  ? "/v5/Quorvane 5.download.htm"
                      : id == 10 ? "/downloads/Quorvane5.pdf"
                      : id == 11 ? "/v5/videos.htm"
                                 : nullptr;
    if (web) {
        openWeb(web);
        // The click has moved the menu's mark to the web entry, so it is put back on the option
        // still shown. Option 5 is left out because the menu's entry 5 is the update, not the help
        // panel.
        if (page && page->visible() && page->foption != 5)
            highlight(page->foption);
        setproc("");
        return;
    }
    // Picking the option already shown does not enter here but falls through to the closing code
    // below, so a second click on an entry closes the page.
    if (fromMenu && page && id != page->foption) {
        page->setOption(0);
        page->setVisible(false);
        highlight(id);
        Tsidemenuitem* entry = find(id);
        int32_t top = 0;
        if (entry && page->parent()) {
            // Brings the entry's top into the page's coordinates by way of the screen, so that the
            // panel opens level with the entry. An entry at 180 on the screen and a page starting
            // at 100 give topY 80; one above the page gives 0.
            const TPoint at = entry->clientToScreen({0, 0});
            top = page->screenToClient(at).y;
        }
        page->topY = std::max(top, 0);
        page->setVisible(true);
        // Comes after topY is set, because setOption lays out the controls from it.
        page->setOption(id);
        setproc("");
        return;
    }
    highlight(-1);
    if (page) {
        page->setOption(0);
        page->setVisible(false);
        // With the page closed, the help panel takes its place as option 5 if it asks to be shown;
        // otherwise the page stays hidden.
        if (page->ukHelp && page->ukHelp->needtoshow()) {
            page->setVisible(true);
            page->setOption(5);
        }
    }
    setproc("");
}

} // namespace qv
