/*
 * A script editor and the menu that drives it. The editor pairs a memo with a painted header that
 * shows the file name and, after an edit, a star. A menu click lands in doClick, which picks files
 * where needed and calls newScript, openScript, saveScript or runScript; these read and replace
 * the editor's text. The panel carries out no command itself: it checks the command groups, then
 * raises onMacro, and the handler takes the lines from script(). The editor's changed flag links
 * the two classes: typing sets it, loading and saving clear it, and dropEdits asks the user while
 * it is set.
 */
#include "navigation/TmacroPanel.h"

#include "controls/Tmemo.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "navigation/Tmacro.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <exception>

namespace qv {

namespace {

constexpr int32_t kScriptType = 205;

// Without an os object the pixel count is used unscaled, its fraction cut off: 6.9 gives 6.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string wd(const std::string& text) {
    return os ? os->wd("macro", text) : text;
}

} // namespace

// ==== TmacroEdit ====

TmacroEdit::TmacroEdit(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = plat::gfx::RGB(240, 240, 240);
    memo = new Tmemo(this);
    memo->setParent(this);
    memo->setWordWrap(false);
    memo->setVert(true);
    memo->setHorz(true);
    memo->onChange = {this, &TmacroEdit::doChange};
    // doResize uses the memo without a null check, so it is hooked up only once the memo exists.
    onResize = {this, &TmacroEdit::doResize};
    setBounds(0, 0, gp(400), gp(300));
}

TmacroEdit::~TmacroEdit() {
    markDestroying();
    // Both handlers point at this object; they are unhooked first so that no resize or text change
    // during teardown calls into it.
    onResize = {};
    if (memo)
        memo->onChange = {};
}

int32_t TmacroEdit::headerHeight() const {
    return gp(28);
}

void TmacroEdit::doResize(plat::TObject*) {
    const int32_t m = gp(6);
    // A control narrower than its two margins, or lower than the header, would give a negative
    // size; it becomes 0 instead.
    memo->setBounds(m, headerHeight(), std::max(width() - 2 * m, 0),
                    std::max(height() - headerHeight() - m, 0));
}

void TmacroEdit::doChange(plat::TObject*) {
    // Later edits return here: the star is already in the title, so only the first one needs a
    // repaint.
    if (changed)
        return;
    changed = true;
    invalidate();
}

std::vector<std::string> TmacroEdit::lines() const {
    return Tmacro::splitLines(memo->text());
}

void TmacroEdit::setScript(const std::vector<std::string>& lines, const std::string& file) {
    std::string text;
    // Breaks go between the lines and not after the last, so loading adds no empty line at the
    // end.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    memo->setText(text);
    fileName = file;
    // Must follow setText: if the memo reports the new text through doChange, the flag would
    // otherwise stay set on a freshly loaded script.
    changed = false;
    invalidate();
}

void TmacroEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(plat::gfx::RGB(0, 0, 80));
    std::string title = fileName.empty() ? wd("new script") : fileName;
    if (changed)
        title += " *";
    c.textOut(gp(6), (headerHeight() - c.textHeight(title)) / 2, title);
}

// ==== TmacroPanel ====

TmacroPanel::TmacroPanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    (void)add(wd("New script"), cmdNew);
    Tsidemenuitem* e = add(wd("Open script (*.script)"), cmdOpen);
    e->endOfGroup = true;
    (void)add(wd("Save script"), cmdSave);
    e = add(wd("Save script as"), cmdSaveAs);
    e->endOfGroup = true;
    (void)add(wd("Run script"), cmdRun);
    setHeight(naturalHeight());
    onClick = {this, &TmacroPanel::doClick};
}

TmacroPanel::~TmacroPanel() {
    markDestroying();
    onClick = {};
}

void TmacroPanel::setEdit(TmacroEdit* editor) {
    edit = editor;
}

std::vector<std::string> TmacroPanel::script() const {
    return edit ? edit->lines() : std::vector<std::string>{};
}

std::string TmacroPanel::pick(bool save) {
    if (onPickFile)
        return onPickFile(save);
    Tpick picker;
    const bool ok = save ? picker.Save(fx, fy, kScriptType, "script")
                         : picker.Open(fx, fy, kScriptType, "script");
    return ok ? picker.getFname() : std::string();
}

void TmacroPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Answers true as well when there is nothing to lose, so callers ask no question of their own.
bool TmacroPanel::dropEdits() {
    if (!edit || !edit->changed)
        return true;
    const std::string question = wd("The script has changed. Leave it without saving?");
    return onConfirm ? onConfirm(question) : r_base::confirm(question, fx, fy);
}

bool TmacroPanel::newScript() {
    if (!edit || !dropEdits())
        return false;
    edit->setScript({}, {});
    return true;
}

bool TmacroPanel::openScript(const std::string& file, bool confirmed) {
    // The order matters: the question comes last, so the user is not asked when there is no editor
    // or file, or has agreed already.
    if (!edit || file.empty() || (!confirmed && !dropEdits()))
        return false;
    // Read into a local list first, so a file that fails to read leaves the editor's text, name
    // and flag untouched.
    std::vector<std::string> lines;
    std::string error;
    if (!Tmacro::readScriptLines(file, lines, &error)) {
        message(wd("The script cannot be read") + ": " + file + "\n" + error);
        return false;
    }
    edit->setScript(lines, file);
    return true;
}

bool TmacroPanel::saveScript(const std::string& file) {
    if (!edit || file.empty())
        return false;
    std::string text;
    // Each line gets CR LF, the last one too: the lines a and b are written as a, CR LF, b, CR LF.
    for (const std::string& line : edit->lines())
        text += line + "\r\n";
    std::string error;
    if (!plat::writeFileAtomic(file, text, &error)) {
        message(wd("The script was not saved") + ": " + file + "\n" + error);
        return false;
    }
    // Name and flag change only after the write succeeded; after a failure the edits still count
    // as unsaved.
    edit->fileName = file;
    edit->changed = false;
    edit->invalidate();
    return true;
}

std::string TmacroPanel::firstUnknown(const std::vector<std::string>& lines) {
    const std::vector<std::vector<std::string>> groups = Tmacro::splitBatch(lines);
    if (groups.empty())
        return wd("the script holds no command");
    Tmacro parser;
    for (const std::vector<std::string>& group : groups)
        if (!parser.Valid(group))
            return group.front();
    return {};
}

// All groups are checked before onMacro is raised, so a refused script has changed nothing. True
// means that the handler was called, not that its commands succeeded.
bool TmacroPanel::runScript() {
    if (!edit)
        return false;
    const std::vector<std::string> lines = script();
    const std::string unknown = firstUnknown(lines);
    if (!unknown.empty()) {
        message(wd("The script was not run: this is no command") + "\n" + unknown);
        return false;
    }
    if (!onMacro) {
        message(wd("Scripts cannot be run here"));
        return false;
    }
    onMacro(this);
    return true;
}

void TmacroPanel::doClick(plat::TObject*) {
    // Copied before the selection is cleared, so the switch does not depend on what setsel does to
    // ftopid.
    const int32_t top = ftopid;
    setsel(nullptr);
    try {
        switch (top) {
        case cmdNew:
            (void)newScript();
            break;
        case cmdOpen:
            // Asked before the picker: the script is dropped only once a file is read.
            if (dropEdits())
                if (const std::string file = pick(false); !file.empty())
                    (void)openScript(file, true);
            break;
        case cmdSave:
            if (edit && !edit->fileName.empty()) {
                (void)saveScript(edit->fileName);
                break;
            }
            // A script without a file has no name to save under, so Save goes on to ask for one.
            [[fallthrough]];
        case cmdSaveAs:
            if (const std::string file = pick(true); !file.empty())
                (void)saveScript(file);
            break;
        case cmdRun:
            (void)runScript();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        message(e.what());
    }
}

} // namespace qv
