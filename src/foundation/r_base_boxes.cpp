// The program's message boxes: the report sink that shows them, the question and error boxes,
// number listings, the beep and the caption tracer.
#include "foundation/r_base_boxes.h"

#include "foundation/Tos.h"
#include "foundation/TsystemBox.h"
#include "foundation/Tyo.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Report.h"
#include "platform/sys/Sound.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

namespace qv::r_base {

using plat::ReportKind;

namespace {

// TColor holds blue in its high byte and red in its low one, so 0x800000 is dark blue.
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kDarkBlue = 0x800000;
constexpr TColor kDarkGreen = 0x008000;
constexpr TColor kDarkRed = 0x000080;
constexpr int32_t kMaxDecimals = 18;
// Boxes opened from inside boxes (timers keep running in their loops) are fine; a box whose own
// showing keeps failing and reporting must not recurse without end.
constexpr int kMaxNestedReports = 8;

// The enum's number picks the prefix, so the array must keep the order of ReportKind and gain an
// entry with each new kind.
void logReport(ReportKind kind, const std::string& text) {
    static const char* const prefix[] = {"info: ", "warning: ", "error: ", "question: "};
    plat::logLine(std::string(prefix[static_cast<int>(kind)]) + text);
}

void showYo(const std::string& text) {
    Tyo box;
    box.colour = kDarkBlue;
    box.fontcolour = kWhite;
    box.setcaption(text);
    (void)box.showModal();
}

void showErrmsg(const std::string& text) {
    auto& app = plat::ui::application();
    // A pointer confined elsewhere could not reach the box.
    app.clipCursor(std::nullopt);
    Tyo box;
    box.colour = kDarkRed;
    box.fontcolour = kWhite;
    box.labelwidth = os ? os->gp(500) : 500;
    box.cap2 = "copy to clipboard";
    box.setcaption(text);
    // Result 2 is the second button, cap2; any other result leaves the clipboard alone.
    if (box.showModal() == 2)
        app.clipboard().setAsText(text);
}

void showWinYo(const std::string& text) {
    TsystemBox box(text);
    (void)box.execute();
}

} // namespace

// Must run on the thread that owns the windows: its id is captured here, and reports from other
// threads are logged instead of shown.
void installMessageBoxSink() {
    const std::thread::id uiThread = std::this_thread::get_id();
    plat::setReportSink([uiThread](ReportKind kind, const std::string& text) {
        static int depth = 0;
        // The thread test comes before depth is read, so the unlocked counter is touched by one
        // thread alone. With eight boxes open, a ninth report goes to the log.
        if (!plat::ui::hasApplication() || std::this_thread::get_id() != uiThread ||
            depth >= kMaxNestedReports) {
            logReport(kind, text);
            return;
        }
        struct Nesting {
            Nesting() { ++depth; }
            ~Nesting() { --depth; }
            Nesting(const Nesting&) = delete;
            Nesting& operator=(const Nesting&) = delete;
        } nesting;
        switch (kind) {
        case ReportKind::Info:
        case ReportKind::Warning:
            showYo(text);
            break;
        case ReportKind::Error:
            showErrmsg(text);
            break;
        case ReportKind::Question:
            showWinYo(text);
            break;
        }
    });
}

void installLogSink() {
    const std::thread::id owner = std::this_thread::get_id();
    plat::setLogSink([owner](const std::string& line) {
        // log() hands its line to plat::logLine, which can lead back here; the thread-local guard
        // in log() then returns at once and ends the loop. Lines from other threads are dropped by
        // this sink.
        if (std::this_thread::get_id() == owner)
            log(line);
    });
}

bool confirm(const std::string& text, int32_t left, int32_t top) {
    if (!plat::ui::hasApplication()) {
        plat::report(ReportKind::Question, text);
        return false;
    }
    Tyo box;
    box.colour = kDarkGreen;
    box.fontcolour = kWhite;
    box.cap1 = word("general", "Yes");
    box.cap2 = word("general", "No");
    box.setcaption(text);
    box.setPosition(plat::ui::TPosition::poDesigned);
    box.setBounds(left, top, box.width(), box.height());
    // Only result 1, the first button, counts as yes; every other result is a no.
    return box.showModal() == 1;
}

void errmsg(const std::string& text) {
    plat::report(ReportKind::Error, text);
}

void errmsg(const plat::TObject* ob, const std::string& text) {
    errmsg(ob ? ob->ClassName() + " " + text : text);
}

// Finds how many decimals x needs, at most a, by formatting it with a decimals and dropping
// trailing zeros: 0.25 with a = 3 gives "0.250", one zero goes, and the result is 2.
int32_t getdecplaces(int32_t a, double x) {
    if (a <= 0 || !std::isfinite(x) || plat::frac(x) == 0)
        return 0;
    a = std::min(a, kMaxDecimals);
    const std::string text = Tos::DoubleToStrUK(a, x);
    int32_t n = a;
    for (auto i = text.size(); i > 0 && text[i - 1] == '0'; --i)
        --n;
    // n reaches 0 when all the decimals are zeros although x has a fraction, as for 1e-12 with a =
    // 10; the full a is returned then.
    return n > 0 ? n : a;
}

std::string st(double x) {
    return Tos::DoubleToStrUK(getdecplaces(10, x), x);
}

namespace detail {
// With a null text the first number opens the message; an empty text still puts a carriage return
// before it.
void yoNumbers(const std::string* text, std::initializer_list<double> numbers) {
    std::string s = text ? *text : std::string();
    bool first = text == nullptr;
    for (const double x : numbers) {
        if (!first)
            s += '\r';
        first = false;
        s += st(x);
    }
    yo(s);
}
} // namespace detail

void beep() {
    if (os) {
        const std::string wave = os->resourcedir + "sound_beep.wav";
        if (os->FileExists(wave)) {
            plat::soundDevice().playFile(wave, true);
            return;
        }
    }
    plat::soundDevice().beep();
}

void appcap(const std::string& text) {
    if (!plat::ui::hasApplication())
        return;
    // The tick count modulo 1000 leads the caption, 123456 giving 456, so that repeating the same
    // text usually still shows a change.
    if (auto* main = plat::ui::application().mainForm())
        main->setCaption(std::to_string(plat::tickCount() % 1000) + "  " + text);
}

void appcap(int32_t n) {
    appcap(std::to_string(n));
}

} // namespace qv::r_base
