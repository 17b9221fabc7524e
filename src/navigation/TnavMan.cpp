/*
 * Turns numbered go-to commands into a pending view and raises onNavigate, whose handler moves the
 * map. doCommand clears what the last command left, then branches on the code; the branches ask
 * through a modal dialog or a pick list, or take the position from a text line. Most fill the
 * pending fields before raising with the manager as sender, while a zoom to a layer passes the
 * layer or the live objects instead. A dismissed dialog raises nothing. The gazetteer part writes
 * a view as a text line and, the other way round, finds the name of a line that equals the current
 * view.
 */
#include "navigation/TnavMan.h"

#include "controls/TPopList2.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "navigation/Tgaz.h"
#include "navigation/TgazDlg.h"
#include "navigation/r_navigate_p.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "page/TtokenMan.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Form.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "ukdata/TprojectionBase.h"
#include "view/Tmarkers.h"
#include "view/TviewHistory.h"

#include <cmath>
#include <cstdio>

namespace qv {

TnavMan* navman = nullptr;

namespace {

using r_navigate_detail::placeNumber;

// A scale a view can take.
bool usableScale(double s) {
    // NaN already fails the comparison with 0; the finite test is there for infinity.
    return std::isfinite(s) && s > 0;
}

// The three numbers of "x,y,scale" ("." decimal point; unreadable numbers read 0).
void readPlace(std::string rest, double& x, double& y, double& scale) {
    // Each getnext call takes the next item off the front of rest, so the three calls must stay in
    // the order x, y, scale.
    x = placeNumber(Tos::getnext(rest));
    y = placeNumber(Tos::getnext(rest));
    scale = placeNumber(Tos::getnext(rest));
}

// Called only for values that passed the degree test in viewLine, so the longest text is
// -180.000000, far below the buffer's size.
std::string fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

} // namespace

TnavMan::TnavMan() = default;

TnavMan::~TnavMan() {
    // The results are the layers' objects: the collection lets go of them without freeing them.
    results.clear();
}

std::string TnavMan::viewLine(const std::string& name, double x, double y, double scale) {
    // Both values decide together, so x and y share one format: with x 200 and y 50 the x test
    // fails and y is not written as degrees either. A grid position close to the origin, such as
    // 100 and 50, does pass as degrees.
    const bool degrees = x >= -180 && x <= 180 && y >= -90 && y <= 90;
    const std::string sx = degrees ? fixed6(x) : Tos::DoubleToStringUK(2, x);
    const std::string sy = degrees ? fixed6(y) : Tos::DoubleToStringUK(2, y);
    return r_gaz::locationName(name) + "=" + sx + "," + sy + "," + Tos::DoubleToStringUK(0, scale);
}

double TnavMan::currentScaleOfView() const {
    return view ? view->scale() : currentscale;
}

void TnavMan::raise(plat::TObject* sender) {
    if (onNavigate)
        onNavigate(sender);
}

std::unique_ptr<TgazDlg> TnavMan::dialog(int32_t option, bool above) {
    auto dlg = std::make_unique<TgazDlg>(screenx, screeny, view, option);
    dlg->setAbove(above);
    return dlg;
}

// Index -1 means the live layer, as in the answers of pickFrom. An index outside the list, or a
// layer with nothing in it, gives null, which doCommand hands on to search as the source.
TgobArray* TnavMan::layerObjects(int32_t index) const {
    if (index == -1)
        return liveG;
    if (!layers || index < 0 || index >= layers->getcount())
        return nullptr;
    Tlayer* l = layers->getLayer(index);
    return l && !l->a.empty() ? l->a[0]->getg() : nullptr;
}

// Shows the search dialog and makes the chosen row the pending view. lastCommand must already hold
// the running code: the dialog's placing and the keeping of the record both depend on it.
void TnavMan::search(int32_t option, TgobArray* source, bool allLayers, bool readOptions) {
    std::unique_ptr<TgazDlg> dlg = dialog(option, lastCommand != 11);
    // The dialog works on the manager's own collection, so the objects chosen outlive the dialog.
    dlg->results = &results;
    if (allLayers)
        dlg->initSearch(layers, liveG);
    else
        dlg->initSearch(source);
    if (dlg->showModal() != plat::ui::mrOk) {
        log("Tnavman doCommand f");
        return;
    }
    pendingProject.clear();
    // The target is the middle of the chosen box: x1 1000 and x2 3000 give 2000. The scale stays
    // that of the view.
    pendingx = (dlg->x1 + dlg->x2) / 2;
    pendingy = (dlg->y1 + dlg->y2) / 2;
    pendingscale = currentScaleOfView();
    // Command 11 passes false, so its choice moves the view with no selection or markers. Commands
    // 6 and 7 take the two flags but not the record, and pendingObjects stays empty after the
    // reset in doCommand.
    if (readOptions) {
        // The manager keeps the record: the dialog frees its own before the view moves.
        if (lastCommand != 6 && lastCommand != 7)
            pendingObjects = std::move(dlg->gotoRec);
        selOnGoTo = dlg->selOnGoTo;
        asMarkers = dlg->asMarkers;
    }
    // Everything needed has been copied out by now; freeing the dialog first means the handler
    // runs without it.
    dlg.reset();
    raise(this);
    log("Tnavman doCommand e");
    log("Tnavman doCommand f");
}

void TnavMan::gotoList(const std::vector<std::string>& lines) {
    std::unique_ptr<TgazDlg> dlg = dialog(6, true);
    dlg->setList(lines);
    if (dlg->showModal() != plat::ui::mrOk)
        return;
    // Read before the dialog is freed, then checked against the list, since it is used as an index
    // below.
    const int32_t i = dlg->resultid;
    dlg.reset();
    if (i < 0 || i >= static_cast<int32_t>(lines.size()))
        return;
    // A line has the form that viewLine writes: Home=400000,300000,5000 gives the name Home, x
    // 400000, y 300000 and scale 5000. A line without an equals sign goes nowhere.
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return;
    double x = 0, y = 0, s = 0;
    readPlace(line.substr(eq + 1), x, y, s);
    if (!usableScale(s))
        return;
    pendingProject.clear();
    // The name travels with the view, so doNamedLocation can still give it to the token manager
    // when no gazetteer line matches.
    pendingGazLoc = line.substr(0, eq);
    pendingx = x;
    pendingy = y;
    pendingscale = s;
    raise(this);
}

void TnavMan::threeWords() {
    std::unique_ptr<TgazDlg> dlg = dialog(9, true);
    if (dlg->showModal() != plat::ui::mrOk)
        return;
    // The text and the UK choice are copied here because the dialog is freed before the lookup.
    const std::string words = Tos::Trim(dlg->xedit->gettext());
    const bool uk = dlg->isUK;
    dlg.reset();
    pendingProject.clear();
    pendingscale = currentScaleOfView();
    // Without the service (no key or no network) the lookup fails as an unknown address does.
    std::unique_ptr<Twhat3words> service = Twhat3words::create();
    double lon = 0, lat = 0;
    if (!service || words.empty() || !service->getCoords(words, lon, lat))
        return;
    // A rough box in degrees: longitude -1.5 with latitude 52.2 lies inside, longitude 2.35 with
    // latitude 48.86 does not. It matters only when the dialog's UK choice is set.
    const bool inUK = lon > -8 && lon < 2 && lat > 49 && lat < 61;
    if (uk && !inUK)
        return;
    TlatLongConverter* ll = projection ? projection->fLL.get() : nullptr;
    double x = 0, y = 0;
    try {
        // A missing converter, a refused position and a result that is not finite all end here,
        // before the pending position is touched.
        if (!ll || !ll->getXY(lon, lat, x, y) || !std::isfinite(x) || !std::isfinite(y))
            return;
    } catch (const std::exception& e) {
        log("three words " + words + ": " + e.what());
        return;
    }
    pendingx = x;
    pendingy = y;
    pendingGazLoc = words;
    raise(this);
}

int32_t TnavMan::pickFrom(const std::string& caption, bool searchableOnly) {
    TPopList2 pop(screenx, screeny);
    pop.caption = caption;
    pop.totheright = true;
    pop.above = true;
    pop.t = {screenx, screeny, screenx, screeny};
    // Id 99 sits one below the first layer's id, so taking 100 off any valid id gives -1 for the
    // live layer and the index for the others.
    pop.lb->add(word("general", "live layer"), 99);
    if (layers)
        for (int32_t i = 0; i < layers->getcount(); ++i) {
            Tlayer* l = layers->getLayer(i);
            if (!l || (searchableOnly && !Tlayers::isSearchable(*l)))
                continue;
            // The id comes from the position in the full layer list, so layers left out by the
            // filter do not shift the indexes of those after them.
            pop.lb->add(l->name, 100 + i);
        }
    if (!pop.execute())
        return -2;
    const int32_t chosen = pop.lb->getItemId();
    // Id 103 gives layer 3 and id 99 gives -1; an id below 99 is no entry of this list and counts
    // as dismissed.
    return chosen >= 99 ? chosen - 100 : -2;
}

int32_t TnavMan::pickObjectLayer() {
    return pickFrom(word("navigate", "zoom to object in layer"), true);
}

int32_t TnavMan::pickLayer() {
    return pickFrom(word("navigate", "zoom to layer"), false);
}

void TnavMan::doCommand(int32_t code, const std::string& value) {
    log("Tnavman doCommand a " + std::to_string(code));
    // Cleared for every command, so that a record, name or flag from an earlier one is not applied
    // to this navigation.
    pendingObjects.reset();
    pendingGazLoc.clear();
    selOnGoTo = false;
    asMarkers = false;
    // Set before the branches run, because search reads it.
    lastCommand = code;
    const double cx = view ? view->centrex : currentx;
    const double cy = view ? view->centrey : currenty;

    if (code == 1) {
        std::unique_ptr<TgazDlg> dlg = dialog(2, true);
        if (dlg->showModal() == plat::ui::mrOk) {
            pendingProject.clear();
            pendingx = os ? os->StrToDouble(dlg->xedit->gettext())
                          : Tos::StrToDoubleUK(dlg->xedit->gettext());
            pendingy = os ? os->StrToDouble(dlg->yedit->gettext())
                          : Tos::StrToDoubleUK(dlg->yedit->gettext());
            pendingscale = currentScaleOfView();
            asMarkers = dlg->asMarkers;
            dlg.reset();
            raise(this);
        }
    } else if (code == 2) {
        std::unique_ptr<TgazDlg> dlg = dialog(7, true);
        if (dlg->showModal() == plat::ui::mrOk) {
            const double s = os ? os->StrToDouble(dlg->xedit->gettext())
                                : Tos::StrToDoubleUK(dlg->xedit->gettext());
            dlg.reset();
            // A scale that does not read, or is not above 0, leaves the view as it is.
            if (usableScale(s)) {
                pendingProject.clear();
                // Only the scale was typed, so the centre taken at the start goes back unchanged.
                pendingx = cx;
                pendingy = cy;
                pendingscale = s;
                raise(this);
            }
        }
    } else if (code == 4) {
        layerIndex = -1;
        search(3, liveG, false, true);
    } else if (code == 5 || code == 15) {
        std::unique_ptr<TgazDlg> dlg = dialog(1, true);
        if (dlg->showModal() == plat::ui::mrOk) {
            const std::string name = dlg->edit->getText();
            const double s = currentScaleOfView();
            // Adding a location does not move the map, so nothing is raised in this branch.
            if (code == 5 && projectGaz)
                projectGaz->add(viewLine(name, cx, cy, s));
            else if (code == 15 && sysGaz)
                sysGaz->addToDefault(name, cx, cy, s);
        }
    } else if (code == 6) {
        layerIndex = -3;
        search(3, nullptr, true, true);
    } else if (code == 7) {
        layerIndex = -2;
        // With no markers there is nothing to choose from, and no dialog opens.
        if (markers && markers->count() > 0)
            search(8, markers->g.get(), false, true);
    } else if (code == 8) {
        // The handler goes by this word; the pending position and scale are not set here.
        pendingProject = "default";
        raise(this);
    } else if (code == 9) {
        pendingProject.clear();
        double x = 0, y = 0, s = 0;
        if (viewHistory && viewHistory->getPrevious(x, y, s)) {
            pendingx = x;
            pendingy = y;
            pendingscale = s;
        }
        raise(this);
    } else if (code == 11) {
        const int32_t i = pickObjectLayer();
        // -1 is a real choice, the live layer; only -2, a dismissed list, is turned away.
        if (i >= -1) {
            layerIndex = i;
            search(3, layerObjects(i), false, false);
        }
    } else if (code == 12) {
        const int32_t i = pickLayer();
        if (i == -1) {
            if (liveG)
                raise(liveG);
        } else if (i >= 0 && i <= 999 && layers && i < layers->getcount()) {
            raise(layers->getLayer(i));
        }
    } else if (code == 14) {
        threeWords();
    } else if (code >= 20 && code <= 98) {
        double x = 0, y = 0, s = 0;
        readPlace(value, x, y, s);
        // A line whose scale is no number above 0 goes nowhere.
        if (usableScale(s)) {
            pendingProject.clear();
            pendingx = x;
            pendingy = y;
            pendingscale = s;
            raise(this);
        }
    } else if (code == 99) {
        std::vector<std::string> lines;
        // Without a project gazetteer the loop ends at once and the dialog is shown with an empty
        // list.
        for (int32_t i = 0; projectGaz && i < projectGaz->count(); ++i)
            lines.push_back(projectGaz->strings(i));
        gotoList(lines);
    } else if (code >= 100 && code <= 199) {
        if (sysGaz && code - 100 < sysGaz->count())
            gotoList(sysGaz->getgaz(code - 100));
    } else if (code >= 200 && code <= 299) {
        // Code 205 searches the layer with index 5. The range check below needs only the upper
        // end, as the code is at least 200 here.
        layerIndex = code - 200;
        if (layers && layerIndex < layers->getcount())
            search(3, layerObjects(layerIndex), false, true);
    } else if (code >= 300 && code <= 398) {
        // The range stops at 398, index 98, because 399 stands for the live layer.
        if (layers && code - 300 < layers->getcount())
            raise(layers->getLayer(code - 300));
    } else if (code == 399) {
        if (liveG)
            raise(liveG);
    }
    log("Tnavman doCommand end");
}

void TnavMan::doNamedLocation(plat::TObject* sender) {
    std::string found;
    auto look = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            r_gaz::TgazLine p;
            // Plain equality with no tolerance: a view at x 400000.5 does not match a line with x
            // 400000. The scale must be equal too, so one place can have different names at
            // different scales.
            if (r_gaz::parseLine(line, p) && p.x == currentx && p.y == currenty &&
                p.scale == currentscale) {
                found = p.name;
                return true;
            }
        }
        return false;
    };
    // The gazetteer set by the caller comes first; the open project's own list is used only when
    // none was set.
    const plat::TStringList* own = projectGaz ? projectGaz : (project ? &project->gaz : nullptr);
    bool done = false;
    if (own && own->count() > 0) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < own->count(); ++i)
            lines.push_back(own->strings(i));
        done = look(lines);
    }
    // System gazetteers are searched only while nothing is found, so a project location wins over
    // a system one at the same view, and among several the first.
    for (int32_t i = 0; !done && sysGaz && i < sysGaz->count(); ++i)
        done = look(sysGaz->getgaz(i));
    // Written even when nothing was found, so a name left from an earlier view is cleared.
    if (auto* target = dynamic_cast<TqvObject*>(sender))
        target->key = found;
    // Only the token manager gets the fallback to the place last gone to, which lets a three-word
    // address show although it is in no gazetteer.
    if (auto* tm = dynamic_cast<TtokenMan*>(sender))
        tm->namedLocation = found.empty() ? pendingGazLoc : found;
}

std::string TnavMan::NamedLocation(double x, double y, double scale) {
    // doNamedLocation compares against the current fields, so the view asked about is put there
    // for the call and the real one put back afterwards. The manager passes itself as sender, so
    // the answer arrives in its own key, replacing what that held.
    const double sx = currentx, sy = currenty, ss = currentscale;
    currentx = x;
    currenty = y;
    currentscale = scale;
    doNamedLocation(this);
    currentx = sx;
    currenty = sy;
    currentscale = ss;
    return key;
}

} // namespace qv
