#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_base.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"
#include "platform/sys/TStringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <cstdlib>
#include <cxxabi.h>

namespace qv {

using plat::TStringList;

class Trandom; // random sequences (Trandom.h)
// ==== Shell services and icon files (Tos_shell.cpp, Tos_assoc.cpp) ====
namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx
namespace plat::ui {
class TWinControl;
}
// ==== end shell services and icon files ====
// ==== Window layer (TDelayedEvent.h, TmyMonitors.h) ====
class TDelayedEvent;
class TmyMonitors;
namespace plat::ui {
class Application;
class TComponent;
class THintWindow;
class TTimer;
struct THintInfo;
// The hint window class as the window layer declares it (HintWindow.h), named here so that the
// services object does not pull the window layer into every source.
using THintWindowClass = std::unique_ptr<THintWindow> (*)(TComponent* owner);
} // namespace plat::ui
// ==== end window layer ====

// The physical screen as the display reports it.
class TscreenInfo2 {
public:
    TscreenInfo2();
    double magnify = 1.0;
    int32_t pixwidth = 0;
    int32_t pixheight = 0;
    double mmwidth = 0;
    double mmheight = 0;
    double ppmm = 0;

    void refresh();
    void doRefresh(TObject* sender);
    // round(mm x ppmm x magnify); a positive length never gives 0 pixels.
    [[nodiscard]] int32_t px(double mm) const;
    // The pixels of a text whose capitals are `mm` high in the font: px(mm x the font registry's
    // factor of the font x 1.05) (factor 1 without a font registry). The canvas form takes the
    // canvas font's name.
    [[nodiscard]] int32_t fontSize(const std::string& fontname, double mm) const;
    [[nodiscard]] int32_t fontSize(const plat::gfx::Canvas& canvas, double mm) const;
};

// The screen size the foundation reads; the window layer installs the real one.
struct TscreenMetrics {
    int32_t pixwidth = 1920;
    int32_t pixheight = 1080;
    double mmwidth = 508.0; // 96 DPI
    double mmheight = 285.75;
    int32_t dpi = 96;
};
using TscreenMetricsSource = TscreenMetrics (*)();
void setScreenMetricsSource(TscreenMetricsSource source); // nullptr: 1920 x 1080 at 96 DPI
[[nodiscard]] TscreenMetrics screenMetrics();

// The one application services object (global `os`). Its methods are spread over several
// sources by topic: Tos.cpp (construction, folders, temporary names, freeing, progress),
// Tos_proc.cpp (the procedure stack), Tos_files.cpp (files and folders).

// The procedure stack behind error reports: a name and its owner for each entry. Popped entries
// keep their text's storage for the next push, so that a procedure entered once for each of many
// objects takes no memory each time. A push may carry a stamp that stands for its text (from
// nextStamp, never reused for other text): a slot that last held the text of the same stamp keeps
// it without copying it again.
class TprocStack {
public:
    [[nodiscard]] int count() const { return static_cast<int>(n_); }
    [[nodiscard]] const std::string& strings(int i) const {
        return items_[static_cast<std::size_t>(i)].name;
    }
    [[nodiscard]] TObject* objects(int i) const {
        return items_[static_cast<std::size_t>(i)].owner;
    }
    // Pushes and pops come once or twice for every object a redraw draws: the usual cases are
    // worked out here, in line.
    void addObject(const std::string& name, TObject* owner, uint64_t stamp = 0) {
        if (n_ == items_.size())
            items_.emplace_back();
        Item& it = items_[n_++];
        // A procedure entered again for each of many objects finds its text where it left it.
        if (stamp == 0 || it.stamp != stamp)
            it.name.assign(name);
        it.stamp = stamp;
        it.owner = owner;
    }
    // Takes out entry i (0 <= i < count()); the entries after it move down one.
    void remove(int i) {
        if (i >= 0 && static_cast<std::size_t>(i) + 1 == n_)
            --n_;
        else
            removeInside(i);
    }
    void clear() { n_ = 0; }
    // A stamp for a text no other stamp stands for (never 0).
    [[nodiscard]] static uint64_t nextStamp();

private:
    struct Item {
        std::string name;
        TObject* owner = nullptr;
        // 0: the name's text stands for no stamp.
        uint64_t stamp = 0;
    };
    std::vector<Item> items_;
    std::size_t n_ = 0;
    void removeInside(int i);
};

class Tos : public TqvObject {
public:
    QV_CLASS_NAMES(Tos, "r_base")

    explicit Tos(double magnify = 1.0);
    ~Tos() override;

    // Fields, in the declared order of the design (those the present subsystems use).
    double fppmm = 0;
    double fRawPpmm = 0;
    double fauto = 0;
    std::unique_ptr<TscreenInfo2> fscreenInfo;
    bool f64 = false;
    int32_t fwinID = 0;
    bool fabort = false;
    bool fsizing = false;
    std::string ftopic;
    std::string ffontname;
    std::string fdeffontname;
    std::string ftempfiledir;
    std::string fstatusStr;
    TObject* procOb = nullptr;
    int32_t menuTickcount = 0;
    std::string fconfig;
    std::string fapp;
    std::string flinguafile;
    std::unique_ptr<TStringList> flingua;
    // The word list file is there but could not be read: it is never saved over.
    bool flinguaUnreadable = false;
    std::string fbasedir;
    std::string fappdir;
    std::unique_ptr<TStringList> fsettings;
    // The ".settings" file of fconfig is there but could not be read: it is never saved over.
    bool fsettingsUnreadable = false;
    std::unique_ptr<TStringList> fOptions;
    TNotifyEvent onLingua, onStatus, onHelpTopic, onRunScript;
    TNotifyEvent onMouseWheel, onMouseMoving, onMouseActivity, onArrowKey, onWmQuorvane;
    TNotifyEvent onPartialDraw;
    // A mouse button was pressed over one of the program's windows: raised by the message hook
    // before the press is dispatched, with the control of the message's window as sender (none
    // for other windows); the press's screen point is `pressPos`.
    TNotifyEvent onMousePress;
    TPoint pressPos;
    uint16_t arrowCode = 0;
    int32_t ffdpi = 0;
    double fffontMagnification = 1;
    double fcorrect = 1;
    std::unique_ptr<TprocStack> procnames;
    std::string linguaGroup;
    std::string linguaTerm;
    std::string err;
    std::string CommonAppDir;
    std::string commonDataDir;
    uint32_t sessionID = 0;
    std::string WindowsUserName;
    std::string defaultDataDir;
    std::string documents;
    std::string percentCaption;
    int32_t minPercent = 0;
    int32_t maxPercent = 100;
    uint32_t drawCnt = 0;
    std::string ftempdir;
    std::string parentdir;
    std::string addonDir;
    std::string resourcedir;
    std::string epsgDir;
    double fontTypeFactor = 1;
    double fontTypeTopFactor = 0.25;
    double fontTypeBaseline = 0;
    double oldmagnification = 1;
    TColor basecolour = 0;
    TColor baseColourHigh = 0;
    TColor selColour = 0;
    bool UKformatDecimals = false;
    bool supressPercent = false;
    double userFontMagnification = 1;
    bool useAllMonitors = false;
    bool worldfilesinfeet = false;
    bool shapefilesinfeet = false;
    bool useOEM = false;
    bool discardchanges = false;
    bool nosounds = false;
    std::string decimalseparator;
    std::string thousandseparator;

    // Folders and temporary names.
    void setBaseDir(std::string value);
    void setAppDir(std::string value);
    void setTempDir(std::string value);
    void setconfig(std::string value);
    [[nodiscard]] const std::string& tempdir() const { return ftempdir; }
    std::string getTempDir();
    // A new file in the temporary file folder, reserved by creating it empty (O_EXCL), so that two
    // callers never get the same name.
    std::string tempfilename(std::string ext = "");
    std::string autofilename(const std::string& dir, const std::string& prefix, std::string ext);
    std::string autofilename(const std::string& dir, const std::string& ext);
    void clearTempDir();
    void initDirectories(const std::string& progName, bool inMyDocuments,
                         bool underQuorvane = false);
    void setdesignWidth(int32_t value);
    void UseWindowsfontScaling();
    void setcorrect(double value) { fcorrect = value; }
    enum class LocaleInfo { DecimalSeparator, ThousandSeparator };
    [[nodiscard]] std::string GetLocaleChar(LocaleInfo what, const std::string& fallback) const;

    // Progress relay.
    void doPercent(TObject* sender);
    // A percent of the sender mapped into minPercent..maxPercent.
    [[nodiscard]] int32_t mappedPercent(int32_t percent) const;

    // Freeing. Frees the object, clears the variable, never throws; false when the destructor
    // failed (possible only for classes whose destructor is declared noexcept(false)).
    template <class T>
    bool unassign(T*& ob, bool showerror = true, const std::string& context = "");
    template <class T> bool unassign(T*& ob, const std::string& context) {
        return unassign(ob, true, context);
    }
    template <class T>
    bool unassign(std::unique_ptr<T>& ob, bool showerror = true, const std::string& context = "");
    // Clears the variable at once and frees the object through unassign when a one-shot timer of
    // `delay` milliseconds fires (a handler may thus free the object that raised it). Without an
    // application no timer can fire and the object is freed at once; objects still waiting when
    // the services object is destroyed are freed then.
    template <class T> bool unassign(T*& ob, int32_t delay);
    // Disables the timer, frees it through unassign and clears the variable; nothing is thrown
    // and the variable is cleared whatever happens.
    void unassignTimer(plat::ui::TTimer*& timer);

    // Installs one font file for the user: unless a file of that name is already in the user's
    // fonts folder ($XDG_DATA_HOME/fonts/), the file is copied there and its faces are made usable
    // by this process at once. `name` names the font in the log. True when the font was
    // installed now; failures are logged and swallowed.
    bool loadFont(const std::string& name, const std::string& filename);
    // The user's fonts folder, ending with "/".
    [[nodiscard]] static std::string userFontDir();

    // The procedure stack and error context: a value pushes, none pops. The stamp, when not 0,
    // stands for the value's text (see TprocStack).
    void setproc(const std::string& value, uint64_t stamp = 0) {
        if (procnames) {
            if (!value.empty())
                procnames->addObject(value, procOb, stamp);
            else if (procnames->count() > 0)
                procnames->remove(procnames->count() - 1);
        }
        err.clear();
    }
    [[nodiscard]] std::string getProc() const;
    // Drops every entry pushed by `ob` (called when an object is destroyed).
    void forgetProcOwner(const TObject* ob);
    // The unwinding of seterr: while `ob` is not procOb, pops the top entry and makes its owner
    // procOb, until `ob` is procOb or the stack is empty.
    void unwindTo(const TObject* ob);

    // Path text.
    [[nodiscard]] std::string ExtractFilePath(const std::string& path) const;
    [[nodiscard]] std::string ExtractFileName(const std::string& path) const;
    [[nodiscard]] std::string ExtractFilePrefix(const std::string& path) const;
    [[nodiscard]] std::string ExtractFileExt(const std::string& path) const;
    void appendBackslash(std::string& folder) const;

    // Existence, attributes and names.
    [[nodiscard]] bool FileExists(const std::string& name) const;
    [[nodiscard]] bool DirectoryExists(const std::string& folder) const;
    [[nodiscard]] bool FileInUse(const std::string& name) const;
    [[nodiscard]] bool readOnlyFile(const std::string& name) const;
    void clearReadOnly(const std::string& name) const;
    [[nodiscard]] bool IsDirectoryWriteable(const std::string& folder) const;
    [[nodiscard]] bool ValidFilename(const std::string& name, bool newDirAllowed);

    // Folders.
    bool MakeDirectory(const std::string& folder);
    void copyDirectory(const std::string& source, const std::string& target);
    bool clearDirectory(const std::string& folder, bool removeIt);

    // Whole files.
    [[nodiscard]] std::string ReadTextFile(const std::string& name) const;
    bool WriteTextFile(const std::string& name, const std::string& text) const;
    bool AppendToTextFile(const std::string& name, const std::string& text) const;
    bool deletefile(const std::string& name);
    // The target is replaced only by a complete copy. With `durable` false the copy is not
    // flushed to disk first: for a working copy that does not outlive the program's use of it.
    bool copyfile(const std::string& source, const std::string& target, bool durable = true);
    [[nodiscard]] uint64_t getfilesize(const std::string& name) const;
    [[nodiscard]] std::string getfilesizeStr(const std::string& name) const;
    [[nodiscard]] std::string getfilesizeStr(uint64_t size) const;

    // File and folder dates as date-time values (days since 30 December 1899), local time.
    [[nodiscard]] double FileDateTime(const std::string& name) const;
    [[nodiscard]] double FileLastModified(const std::string& name) const;
    bool SetDateTime(const std::string& name, double creation, double lastAccess,
                     double lastWrite) const;
    [[nodiscard]] double GetDirectoryDate(const std::string& folder) const;

    // Raw-handle family: handles are file descriptors, -1 for none; positions are 64-bit.
    bool fileOpen(int32_t& handle, const std::string& name) const;
    bool fileamend(int32_t& handle, const std::string& name) const;
    bool fileCreate(int32_t& handle, const std::string& name) const;
    [[nodiscard]] int64_t filePosition(int32_t handle) const;
    [[nodiscard]] bool fileEnd(int32_t handle) const;
    bool FileClose(int32_t handle) const;
    [[nodiscard]] int64_t FileRead(int32_t handle, void* buffer, int64_t count) const;
    bool FileWrite(int32_t handle, const void* buffer, int64_t count) const;
    [[nodiscard]] int64_t filesize(int32_t handle) const;
    bool FileSeek(int32_t handle, int64_t position) const;

    // Folder listings: the list is cleared first; true when it ends up non-empty.
    bool FileListEx(const std::string& folder, const std::string& prefix, bool shortNames,
                    TStringList& list, const std::string& extensions) const;
    bool FileList(const std::string& folder, const std::string& extensions,
                  TStringList& list) const;
    bool ShortFileList(const std::string& folder, const std::string& extensions,
                       TStringList& list) const;
    bool SubDirList(const std::string& folder, TStringList& list) const;
    bool SubDirListShort(const std::string& folder, TStringList& list) const;
    void FileListWithSubdirs(const std::string& folder, const std::string& prefix,
                             TStringList& list, const std::string& extensions) const;
    [[nodiscard]] int32_t FileCountWithSubdirs(const std::string& folder,
                                               const std::string& extensions) const;

    // ==== Word lookup and text helpers (Tos_words.cpp) ====
    // The text shown for a group word and an English term: through the hook `onLingua`, else
    // the word list `flingua` (which collects every term asked for), else the term itself.
    std::string wd(const std::string& group, const std::string& term);
    std::string wd(const std::string& term);
    // Replaces the word list by the one in `filename` (empty when the file does not exist). A
    // file that is there but cannot be read is reported and never saved over.
    void setLanguage(const std::string& filename);
    // True when the user's locale is that of the United Kingdom.
    [[nodiscard]] bool isUK() const;
    // Without the characters of codes 0 to 32 at either end.
    [[nodiscard]] static std::string Trim(std::string_view text);
    // Without every character whose code is below 256 and among the characters of `chars`.
    [[nodiscard]] static std::string strip(std::string_view text, std::string_view chars);
    // Equal ignoring letter case (Unicode simple case mapping).
    [[nodiscard]] static bool StrEqual(std::string_view a, std::string_view b);
    [[nodiscard]] static std::string StrPas(const char16_t* text);
    // Takes the next field off `text` (which loses it and its separator): trimmed, separators
    // kept inside "quoted" fields and key="value" fields, quotes removed when asked. The
    // separator is one ASCII character.
    static std::string GetnextEx(std::string& text, char separator, bool removeQuotes = true);
    // The same on a view, which is moved past the field without copying the rest: for walking a
    // long text field by field.
    static std::string GetnextEx(std::string_view& text, char separator, bool removeQuotes = true);
    static std::string getnext(std::string& text);    // separator ","
    static std::string getnextdot(std::string& text); // separator "."
    // The field after the last separator; `text` keeps what stands before it.
    static std::string getLast(std::string& text, char separator);
    // String lists whose items carry a 32-bit id (kept in the item's tag).
    static int addListID(TStringList& list, std::string item, int32_t id);
    [[nodiscard]] static int32_t ListID(const TStringList& list, int index);
    [[nodiscard]] static int ListIndexOfID(const TStringList& list, int32_t id);
    static void AmendListID(TStringList& list, int index, int32_t id);
    // A name not yet in the list: option 1 gives name_n, 2 namen, any other "name (n)".
    [[nodiscard]] static std::string UniqueName(const TStringList& list, const std::string& name,
                                                int32_t option = 0);
    // A file name (with its extension) not yet used in `folder`.
    [[nodiscard]] std::string UniqueName(const std::string& folder,
                                         const std::string& filename) const;
    [[nodiscard]] static bool IsWideString(std::string_view text);
    [[nodiscard]] static std::string encodeToHTML(std::string_view text);
    [[nodiscard]] static std::string decodeFromHTML(std::string_view text);
    // Line breaks as "|" and back (deBarText gives CR LF).
    [[nodiscard]] static std::string Bartext(std::string_view text);
    [[nodiscard]] static std::string deBarText(std::string_view text);
    // Every character's code in upper-case hexadecimal (at least two digits), and back.
    [[nodiscard]] static std::string hexFromStr(std::string_view text);
    [[nodiscard]] static std::string hexToStr(std::string_view hex);
    // Memory as two upper-case hexadecimal digits per byte, and back: memFromHex sizes `mem` to
    // the pairs after `start` and fills it; a character that is no hexadecimal digit reads as 0.
    [[nodiscard]] static std::string hexFromMem(const std::vector<uint8_t>& mem);
    static void memFromHex(std::vector<uint8_t>& mem, std::string_view hex, std::size_t start = 0);
    // Bit tests; the bit number is taken modulo 32.
    [[nodiscard]] static bool bitset(int32_t value, int32_t bit);
    [[nodiscard]] static int32_t setBit(int32_t value, int32_t bit, bool on);
    [[nodiscard]] static void* GetOffset(void* address, std::ptrdiff_t offset);
    [[nodiscard]] static const void* GetOffset(const void* address, std::ptrdiff_t offset);
    // ==== end word lookup and text helpers ====

    // ==== Numbers, yes/no values and key-value lists (Tos_numbers.cpp) ====
    // The fixed form: optional "-", integer digits, and when decimals > 0 the separator and
    // exactly that many digits (0 to 18), rounded half away from zero on the value's first 18
    // significant digits; no grouping, no exponent. The locale forms use `decimalseparator`
    // ("." when UKformatDecimals); the UK forms "."; numbers in files always use the UK forms.
    [[nodiscard]] static std::string DoubleToStr(int32_t decimals, std::string_view separator,
                                                 double value);
    [[nodiscard]] std::string DoubleToStr(int32_t decimals, double value) const;
    [[nodiscard]] std::string DoubleToStr(double value) const; // 6 decimals
    [[nodiscard]] static std::string DoubleToStr(std::string_view separator, double value);
    [[nodiscard]] static std::string DoubleToStrUK(int32_t decimals, double value);
    [[nodiscard]] static std::string DoubleToStrUK(double value); // 6 decimals
    // The decimals (up to `maxDecimals`, 10 when omitted) needed to show the value.
    [[nodiscard]] static int32_t getdecplaces(int32_t maxDecimals, double value);
    [[nodiscard]] static int32_t getdecplaces(double value);
    // The fixed form with only the decimals needed (2.5 -> "2.5", 3 -> "3").
    [[nodiscard]] static std::string DoubleToString(int32_t maxDecimals, std::string_view separator,
                                                    double value);
    [[nodiscard]] std::string DoubleToString(int32_t maxDecimals, double value) const;
    [[nodiscard]] static std::string DoubleToStringUK(int32_t maxDecimals, double value);
    [[nodiscard]] static std::string CardinalToStr(uint32_t value);
    // "yes" / "no"; fuzzy: 1 "yes", 0 "no", 2 "unknown", 3 "maybe".
    [[nodiscard]] static std::string BoolAsStr(bool value);
    [[nodiscard]] static std::string fuzzyBoolAsStr(int32_t value);
    // "yes", "true", "1", "y", "t" in any case of A-Z are true (not trimmed).
    [[nodiscard]] static bool StrAsBool(std::string_view text);
    // 1 for the yes-words, 0 for "no", "false", "0", "n", "f", 3 for "maybe", else 2.
    [[nodiscard]] static int32_t StrAsFuzzyBool(std::string_view text);

    // Reading numbers never depends on the process locale. Grammar: optional blanks, optional
    // sign, digits, optional "." and digits, optional exponent; nothing may follow.
    // StrToDoubleUK drops every "," first; an empty text gives false and leaves `value` alone,
    // as does any text that is not a number.
    [[nodiscard]] static bool StrToDoubleUK(std::string_view text, double& value);
    [[nodiscard]] static double StrToDoubleUK(std::string_view text); // 0 when not a number
    // The locale form: drops `thousandseparator`, reads `decimalseparator` as ".".
    [[nodiscard]] bool StrToDouble(std::string_view text, double& value) const;
    [[nodiscard]] double StrToDouble(std::string_view text) const; // 0 when not a number
    [[nodiscard]] bool IsNumeric(std::string_view text) const;
    // Integers: optional blanks and sign, decimal digits or hexadecimal after "$", "x", "X",
    // "0x", "0X"; the whole text must be used and the value must fit in 32 bits.
    [[nodiscard]] static int32_t StrToInt(std::string_view text); // 0 when not an integer
    // True and the integer for an integer text (-99999999 included); otherwise false and
    // `value` = -99999999, the failure mark callers may test.
    [[nodiscard]] static bool StrToInt(std::string_view text, int32_t& value);
    // The low 32 bits of the text read as a 64-bit integer; 0 when it is not an integer.
    [[nodiscard]] static uint32_t StrToCardinal(std::string_view text);
    // False for a text that is not an integer or is negative (value untouched).
    [[nodiscard]] static bool StrToCardinal(std::string_view text, uint32_t& value);
    // "r,g,b" as a colour ($BBGGRR); empty fields read 0, each number cut to 8 bits.
    [[nodiscard]] static TColor strToRGB(std::string_view text);
    // |a - b| < tolerance, or either value is not a number.
    [[nodiscard]] static bool isEqual(double a, double b, double tolerance = 0.000001);

    // Key-value lists: lines of key "=" value; keys compared with A-Z folded and the line's key
    // trimmed; a null list counts as empty.
    [[nodiscard]] static int IndexOfKey(const TStringList* list, std::string_view keyName);
    [[nodiscard]] static int IndexOfValue(const TStringList* list, std::string_view value);
    // The trimmed value of the key's first line, as ReadS gives it but without a copy (valid
    // while the line is); nothing when the key is missing.
    [[nodiscard]] static std::optional<std::string_view> ValueOfKey(const TStringList* list,
                                                                    std::string_view keyName);
    static void clearKey(TStringList* list, std::string_view keyName);
    [[nodiscard]] static std::string ReadS(const TStringList* list, std::string_view keyName,
                                           const std::string& def);
    [[nodiscard]] static std::string ReadS(std::string_view lines, std::string_view keyName,
                                           const std::string& def);
    [[nodiscard]] static int32_t ReadI(const TStringList* list, std::string_view keyName,
                                       int32_t def);
    // The default also for a value that is not an integer.
    [[nodiscard]] static uint32_t ReadC(const TStringList* list, std::string_view keyName,
                                        uint32_t def);
    [[nodiscard]] double ReadD(const TStringList* list, std::string_view keyName, double def) const;
    [[nodiscard]] static double ReadDUK(const TStringList* list, std::string_view keyName,
                                        double def);
    [[nodiscard]] static TColor readRGB(const TStringList* list, std::string_view keyName,
                                        TColor def);
    static void WriteS(TStringList* list, std::string_view keyName, std::string_view value);
    // On the lines of `lines`, rebuilt with CR LF after every line.
    static void WriteS(std::string& lines, std::string_view keyName, std::string_view value);
    static void WriteI(TStringList* list, std::string_view keyName, int32_t value);
    static void WriteDUK(TStringList* list, std::string_view keyName, double value);
    // Numbers first in ascending order (rewritten), then the other items in their order or,
    // with `alphabetical`, sorted ignoring case.
    void numberSort(TStringList& list, bool alphabetical) const;
    // The path shortened to fit `width` pixels in the canvas's font: whole leading folders give
    // way to ".../" one by one, the file name always stays (it may still be too wide). Empty for
    // an empty path.
    [[nodiscard]] static std::string shortenedFilename(const plat::gfx::Canvas& canvas,
                                                       int32_t width, const std::string& path);
    // ==== end numbers, yes/no values and key-value lists ====

    // ==== Tool codes, data-type names and random sequences (Tos_codes.cpp, Trandom.h) ====
    [[nodiscard]] static std::string toolname(int32_t code);             // "none" for unknown codes
    [[nodiscard]] static int32_t toolcode(std::string_view name);        // 0 for unknown names
    [[nodiscard]] static std::string dataTypeStr(int32_t code);          // empty for unknown codes
    [[nodiscard]] static int32_t dataTypeFromStr(std::string_view name); // 1 for most names
    [[nodiscard]] static int32_t genericType(int32_t code);              // 1, 3, 6 or 15
    std::unique_ptr<Trandom> random;
    // ==== end tool codes, data-type names and random sequences ====

    // ==== File-type codes (Tos_filetypes.cpp) ====
    // Codes 0 to 255: 0 unknown, 254 folder, 255 any file.
    [[nodiscard]] int32_t getFileType(const std::string& name) const;
    [[nodiscard]] int32_t getFileTypeEx(const std::string& name, int32_t def) const;
    // The canonical extension without the dot ("*" when none, empty for a folder).
    [[nodiscard]] static std::string getEXT(int32_t code);
    // The file-dialog caption, through the word lookup.
    [[nodiscard]] std::string fileDescription(int32_t code);
    [[nodiscard]] static int32_t FileClass(int32_t code); // 0 to 6
    [[nodiscard]] static std::string fileclassName(int32_t fileClass);
    // The desktop's icon for files with the extension of the code (by extension alone, no file is
    // read): this user's and the system's MIME databases give the type, the icon themes (hicolor,
    // then Adwaita) its picture, else the generic document icon; 32 x 32 pixels, 16 x 16 when
    // small. A Bgra32 bitmap the caller owns; nullptr when no icon could be found or read.
    [[nodiscard]] std::unique_ptr<plat::gfx::Bitmap> getIcon(int32_t code, bool small) const;
    // A new 32 x 32 Bgr24 bitmap filled with pure red (colour value 255) on which the program
    // cursor of that number is drawn at the top left in its own size. Only the program's own
    // cursors have pictures here; for other numbers the bitmap stays plain red.
    [[nodiscard]] static std::unique_ptr<plat::gfx::Bitmap> CursorToBitmap(int32_t cursor);
    // ==== end file-type codes ====

    // ==== Settings file and stored path tokens (r_base.cpp, Tos_tokens.cpp) ====
    // Event-handler form of r_base::setChanged: marks the project as changed in the global
    // settings file.
    void setChanged(TObject* sender);
    // Tokens against a root folder the caller gives (the folder of the file that stores the
    // path): "<root>" that folder, "<root parent>" its parent, "<mydocs>" the documents folder.
    // A token counts only at the first character; folders are compared with letter case. The
    // expanded rest is read with either separator and given "/".
    [[nodiscard]] std::string detoken(const std::string& root, const std::string& path) const;
    [[nodiscard]] std::string enToken(const std::string& root, const std::string& path) const;
    // Tokens against the program's own folders (the recent-files lists): "<path>" the folder
    // of a reference file, "<my data>" defaultDataDir, "<root>" fbasedir, "<root parent>"
    // parentdir, "<mydocs>" the documents folder. checkpath expands `name` in place and tells
    // whether it exists (as a folder with `asFolder`); a plain name that exists neither as it
    // stands nor inside fbasedir is cleared.
    bool checkpath(std::string& name);
    bool checkpath(const std::string& referenceName, std::string& name, bool asFolder = false);
    // The stored form of a full name, folders compared ignoring letter case.
    [[nodiscard]] std::string checkPathReverse(const std::string& name) const;
    [[nodiscard]] std::string checkPathReverse(const std::string& referenceName,
                                               const std::string& name) const;
    // ==== end settings file and stored path tokens ====

    // ==== Zip and gzip extraction (Tzip.cpp) ====
    // Extracts the archive into the existing folder as Tzip::unzip does; true when every entry
    // was extracted.
    [[nodiscard]] bool unzip(const std::string& zipFile, const std::string& folder);
    // Decompresses a gzip file into the text file named like it without its last two characters
    // and with `ext` (roads.gz and "asc" give roads.asc): the text keeps its encoding, its lines
    // end with a line feed, the last one included. The result is the target name; a missing or
    // damaged source, or one that unpacks to more than TunzipLimits allow an archive (Tzip.h),
    // raises EZipError and leaves no target.
    std::string UnzipGZ(const std::string& gzipFile, const std::string& ext);
    // ==== end zip and gzip extraction ====

    // ==== Shell, process and system services (Tos_shell.cpp) ====
    // Programs are started with posix_spawn and an argument vector, never through a shell. A
    // parameter text is split as a command line is: blanks separate arguments, double quotes
    // group blanks into one and are removed, and "" inside quotes stands for one double quote.
    // A program path may come in double quotes; a name without "/" is looked up on PATH.

    // Starts the program and waits for it to end. While it runs, the application's pending
    // messages are handled (other events of the program run: callers must expect re-entry), until
    // the child ends or the application is terminating. False when the program could not be
    // started, else true; `exitCode` is the child's exit status, 128 + the signal number when a
    // signal ended it, or -1 when the wait ended (the application terminating) before the child.
    bool ExecAndWait(const std::string& ExecuteFile, const std::string& ParamString);
    bool ExecAndWait(const std::string& ExecuteFile, const std::string& ParamString,
                     int32_t& exitCode);
    // Starts an executable file with the command line, or hands any other file to the desktop
    // as ViewFile does; does not wait. A program cannot be started hidden here: `hidden` is for
    // the callers' record only.
    void Launch(const std::string& exeName, const std::string& commandLine, bool hidden);
    // Starts the program's own executable again with the command line, then asks the application
    // to terminate.
    void ReStart(const std::string& commandLine);
    // Loads the library, calls its exported DllRegisterServer and unloads it; true when the export
    // exists and answers 0.
    [[nodiscard]] bool RegisterOCX(const std::string& dllpath);
    // The program's folders by the shell's special-folder codes: 5 the documents folder, 28 the
    // per-user data folder, 35 the data folder shared by the program's instances; each ends with
    // "/". Empty for every other code: the system has no such folder.
    [[nodiscard]] std::string LocationOf(int32_t code) const;
    // Shortcuts are desktop entries: MakeShortcut writes one that starts `target` with the
    // parameters (split as above) in the target's folder; false when it could not be written.
    // GetShortcutTarget gives the program (Exec) or address (URL) of a desktop entry, or the target
    // of a symbolic link as an absolute path; empty when the file holds neither.
    [[nodiscard]] std::string GetShortcutTarget(const std::string& LinkFileName) const;
    bool MakeShortcut(const std::string& LinkFileName, const std::string& target,
                      const std::string& params) const;
    // The bitmap in BMP file form; `mem` is replaced.
    static void SaveBitmap(const plat::gfx::Bitmap& bm, std::vector<uint8_t>& mem);
    // The file-type code of a blob of `size` bytes at `pt`, by its first bytes: FF D8 5 (JPEG),
    // "BM" 3, "%PDF" 33, "PNG" from the second byte 140, "QVNOTE" 156, "QVBLOB" the file type of
    // the name stored in the record (a 32-bit count N at offset 6, N UTF-16 code units from
    // offset 10), anything else 5. No blob, or fewer than 6 bytes, gives 0 (unknown). A "QVBLOB"
    // whose name would run past the blob is no such record (5). The second form also gives the
    // stored name (empty for every other blob).
    [[nodiscard]] int32_t blobFormat(const void* pt, std::size_t size) const;
    [[nodiscard]] int32_t blobFormat(const void* pt, std::size_t size, std::string& name) const;
    // Same size and same bytes.
    [[nodiscard]] static bool BlobsEqual(const std::vector<uint8_t>& msOne,
                                         const std::vector<uint8_t>& msTwo);
    // The first `size` bytes of both blocks are equal (true for size 0).
    [[nodiscard]] static bool isEqual(const void* a, const void* b, std::size_t size);
    // Rescales the child controls of `win`, from the last to the first and recursively, after
    // the interface magnification changed from `oldmagnification` to `fffontMagnification`.
    void RescaleControl(plat::ui::TWinControl& win);
    // Resize-handle hit test of a point against a box, with `snap` pixels of slack: bits 1 top,
    // 2 left, 4 bottom, 8 right, + 512 inside the box itself; 0 away from it. `cursor` is the
    // matching sizing cursor, the move cursor for exactly 512, else 0.
    [[nodiscard]] static int32_t hitbox(const TRect& box, int32_t x, int32_t y, int32_t snap,
                                        int32_t& cursor);
    [[nodiscard]] static int32_t hitbox(const TRect& box, int32_t x, int32_t y, int32_t snap);
    // The work area of the first monitor; with useAllMonitors the smallest rectangle holding the
    // work areas of all monitors. Without an application: the screen the foundation reads.
    [[nodiscard]] TRect workarea() const;
    // Plays program sound `choice` from the resource folder, unless `nosounds`.
    void sound(int32_t choice);
    // Opens a web page, or a local page given as a "file:" address, with the desktop's handler.
    // Only http, https and file addresses are opened; a local page must pass ViewFile's test of a
    // document. Refusals are logged.
    void gotoWeb(const std::string& base, const std::string& page);
    void gotoWeb(const std::string& url);
    void setTopic(const std::string& value);
    // No service manager of the Windows kind exists here: false, the list untouched.
    bool windowsServices(TStringList& list);
    // Physical memory and the part in use, in megabytes (truncated).
    void MemoryStatus(int32_t& totalMb, int32_t& usedMb) const;

    // The step that hands a document or address to the desktop, or starts a program without
    // waiting: the argument vector of the program to start ({"xdg-open", target} for documents).
    // True when it started. Tests install a recorder so that nothing is really opened.
    using TshellRunner = std::function<bool(const std::vector<std::string>& argv)>;
    static void setShellRunner(TshellRunner runner); // empty restores the real one
    // ==== end shell, process and system services ====

    // ==== File associations, file viewing and icon files (Tos_assoc.cpp) ====
    // The program's file types are registered with the desktop for this user, under the XDG data
    // folder: a shared-mime-info package "mime/packages/QV_<ext>.xml" defines the type
    // "application/x-quorvane-<ext in lower case>" with its description, its glob "*.<ext>" and
    // its icon, drawn in "icons/hicolor/<n>x<n>/mimetypes/"; a desktop entry
    // "applications/quorvane-files.desktop" opens the types the program opens.

    // Registers the type's icon, and when the icon changed also its description and extension.
    // The icon file may be an icon (ICO) or any image the program reads. True when anything was
    // written; false when the icon was already the same, or the icon or the folders could not be
    // used (logged).
    bool AssociateIcon(int32_t code, const std::string& iconFile, const std::string& description);
    // The desktop entry that opens files of the types with `program` (their open command); true
    // when it was written, false when it was already so or could not be written.
    bool AssociateOpenCommand(const std::vector<int32_t>& codes, const std::string& program);
    // Tells the desktop that the associations changed: rebuilds this user's MIME database and
    // desktop-entry cache.
    void RefreshAssociations();
    // The full path of the program the desktop opens files of that extension with (a name with
    // a "." stands for its extension); empty when there is none.
    [[nodiscard]] std::string GetAssociation(const std::string& name) const;
    // Shows a file with the desktop's handler. A name containing ".qvlink" is a link file whose
    // text (trailing codes up to 32 dropped) is an http or https address, opened as such (the
    // result is then false), or the name of the file to show, relative to the link's folder.
    // Only documents and http(s) addresses are opened: a missing file, a folder, anything
    // executable, a desktop entry or a script is refused and logged. Images give false, other
    // documents true when the handler started. Parameters and `hidden` cannot be passed to the
    // desktop's handler and are not used.
    bool ViewFile(const std::string& name);
    bool ViewFile(const std::string& name, const std::string& parameters);
    bool ViewFile(const std::string& name, const std::string& parameters, bool hidden);
    // ==== end file associations, file viewing and icon files ====

    // ==== Message hook, key states and deferred events (Tos_hook.cpp) ====
    // The constructor joins the application in force; a services object made before the
    // application joins it through attachApplication, which the program's start-up calls. Joining
    // installs MsgHandler as the application's message hook, TQVhintWindow as its hint window
    // class with doShowHint as its show-hint event, enters the program's cursors (unless
    // `suppressCursors`), reads the screen metrics from the primary monitor and measures the DPI
    // and the monitors again. Nothing happens without an application or when already joined.
    void attachApplication();
    // Puts back the hook, the hint window class and the show-hint event (the destructor calls it).
    void detachApplication();
    [[nodiscard]] bool attachedApplication() const { return hookApp_ != nullptr; }

    // The message hook: every message the loop takes from the queue passes here first. It feeds
    // the input channel of the program's controls (TQVcontrol.h) and raises onMouseActivity
    // (moves, left and right presses) and onMouseMoving (moves; lastMsg then holds the whole
    // message) with the control of the message's window as sender (nullptr for a window that is
    // no control), and onMouseWheel, onArrowKey (arrowCode holds the key) and onWmQuorvane with
    // the services object as sender. Arrow keys and keypad plus and minus outside edit boxes are
    // handled here and not dispatched.
    void MsgHandler(plat::ui::TMsg& msg, bool& handled);
    // The application's show-hint event: the hint is worked out again every 50 ms.
    void doShowHint(std::string& hintStr, bool& canShow, plat::ui::THintInfo& hintInfo);

    // The last message the hook saw (every message); lastMsg only while onMouseMoving is set.
    plat::ui::TMsg lastMsg;
    uint32_t lastWindowsMessage = 0;
    uint32_t lastwparam = 0;
    intptr_t lastLparam = 0;
    // The window of the last mouse message: the pointer moving from one window to another, and
    // the target of key events for the program's controls.
    plat::ui::HWND priorWin = 0;
    // The last wheel turn: pointer (screen), window under it, direction.
    TPoint wheelPos;
    plat::ui::HWND wheelWin = 0;
    bool wheelPositive = false;
    // The control of wheelWin, looked up by its handle so that a freed control is never given.
    [[nodiscard]] plat::ui::TWinControl* wheelCtrl() const;
    // The hint window class in force before TQVhintWindow was installed.
    plat::ui::THintWindowClass hintclass = nullptr;
    // The window whose WM_USER messages are keep-alives that ClearNull may drop (the wait
    // window sets it; 0: none).
    plat::ui::HWND keepAliveWin = 0;

    // The abort flag that long work polls: set by Escape (down now, or pressed since the last
    // query) and kept until setabort(false).
    [[nodiscard]] bool getabort();
    // True sets the flag; false sets it to whether Escape is down now.
    void setabort(bool value);
    // Down now (asynchronous key state); false without an application.
    [[nodiscard]] bool isMouseButtonDown() const;
    [[nodiscard]] bool isShiftKeyDown() const;
    [[nodiscard]] bool isControlKeyDown() const;
    [[nodiscard]] bool isAltKeyDown() const;
    // The focused control is an edit or memo box, or derives from one.
    [[nodiscard]] bool isEditActive() const;
    // True when more than 200 ms passed since the previous call; every call stores the tick.
    [[nodiscard]] bool checkmenu();
    // Removes one pending message that may go unseen: the first queued mouse move, or the first
    // keep-alive of keepAliveWin. Keys, buttons, paints, timers and other posted messages stay.
    void ClearNull();
    // Takes the window's next left-button release out of the queue: one already queued is removed
    // now, one still to come (the button is down) is dropped when it arrives. Nothing waits for
    // the release, so one that never reaches the program cannot hold it.
    void absorbMouseUp(plat::ui::HWND win);
    // Client coordinates of the window to the screen (unchanged for a handle that is no window).
    void toScreen(plat::ui::HWND win, int32_t& x, int32_t& y) const;
    // Waits the milliseconds without handling any message.
    void delay(uint32_t milliseconds);
    // A deferred event: `event` runs once, `milliseconds` from now, from the message loop (modal
    // loops included), with `sender` (nullptr: the deferred event itself) as its sender; the
    // deferred event then frees itself. The result may be restarted until then, never kept.
    TDelayedEvent* delay(int32_t milliseconds, TNotifyEvent event);
    TDelayedEvent* delay(int32_t milliseconds, TNotifyEvent event, const std::string& logHint);
    TDelayedEvent* delay(int32_t milliseconds, TNotifyEvent event, TObject* sender);
    TDelayedEvent* delay(int32_t milliseconds, TNotifyEvent event, TObject* sender,
                         const std::string& logHint);
    // ==== end message hook, key states and deferred events ====

    // ==== Screen and interface scaling (Tos_dpi.cpp, TmyMonitors.h) ====
    // M = fontMagnification, C = screenCorrection, U = uiMagnify, F = userFontMagnification,
    // A = fauto. Rounding is half to even, truncation toward zero.
    std::unique_ptr<TmyMonitors> monitors;
    // Non-zero: the DPI is taken as 96, magnification and correction as 1.
    uint32_t forceDpi = 0;

    // Screen pixels per true millimetre: fppmm / C.
    [[nodiscard]] double screenPPMM() const;
    [[nodiscard]] double getppmm() const { return screenPPMM(); }
    // The DPI in use / C; the primary monitor's DPI (at least 96) is measured on the first call
    // and sets the stored magnification to DPI / 96.
    [[nodiscard]] double screenDPI();
    [[nodiscard]] double getdpi() { return screenDPI(); }
    [[nodiscard]] double RawScreenPpmm() const { return fRawPpmm; }
    [[nodiscard]] double screenCorrection() const { return fcorrect; }
    // The stored magnification times the current monitor's font magnifier.
    [[nodiscard]] double fontMagnification() const;
    [[nodiscard]] double ffontMagnification() const { return fontMagnification(); }
    void setMagnify(double value) { fffontMagnification = value; }
    // Design pixels (96 DPI, 100 %) to screen pixels: M x pixels / C x U x F (x |A| when A != 0).
    [[nodiscard]] double gpd(double pixels) const;
    [[nodiscard]] int32_t gp(double pixels) const;
    [[nodiscard]] int32_t growPixels(int32_t pixels) const { return gp(pixels); }
    // The reverse of the DPI and magnification part only: Round(pixels / M x C / U).
    [[nodiscard]] int32_t shrinkPixels(int32_t pixels) const;
    // Millimetres to screen pixels; a positive length never gives 0.
    [[nodiscard]] int32_t pixels(double mms) const;
    // Point sizes: Trunc(M x (fonttypefactor x height) / C x U x F).
    [[nodiscard]] int32_t fontsize(double fonttypefactor, double height) const;
    // With the interface font's factor (5 % more for "Lato" and "Tahoma").
    [[nodiscard]] int32_t fontsize(double height) const;
    // The standard interface size: fontsize(8), at least 5.
    [[nodiscard]] int32_t fontsize() const;
    // fontsize(height) with the interface font `name` for the call.
    [[nodiscard]] int32_t fontsize(const std::string& name, double height);
    // Trunc(M x height / C x U x F (x |A| when A != 0)), without the font's factor.
    [[nodiscard]] int32_t ArialFontSize(double height) const;
    // The interface font: an empty or unknown name becomes the default font, resolved through
    // the font registry, else the desktop's menu font; then the font is measured.
    [[nodiscard]] const std::string& fontname() const { return ffontname; }
    void setfontname(const std::string& name);
    [[nodiscard]] const std::string& defFontName() const { return fdeffontname; }
    // The status text; setting it raises onStatus.
    [[nodiscard]] const std::string& status() const { return fstatusStr; }
    void setstatus(const std::string& text);
    // ==== end screen and interface scaling ====

private:
    // ==== Window layer: what joining the application changed ====
    void installHook();
    void installCursors();
    void installHints();
    void mouseStep(const plat::ui::TMsg& msg);
    void wheelStep(const plat::ui::TMsg& msg);
    void keyStep(const plat::ui::TMsg& msg, bool down);
    void sizeStep(const plat::ui::TMsg& msg);
    void comboStep(const plat::ui::TMsg& msg, bool& handled);
    plat::ui::Application* hookApp_ = nullptr;
    bool hintsInstalled_ = false;
    // ==== end window layer ====

    // Frees waiting for their timer (unassign with a delay).
    struct TdelayedFree;
    std::vector<std::unique_ptr<TdelayedFree>> delayedFrees_;
    void unassignLater(std::function<void()> freeIt, int32_t delay);
    void doUnassignTimer(TObject* sender);

    void reportUnassignFailure(const std::string& className, const std::string& qualified,
                               const std::string& unitName, bool showerror,
                               const std::string& context);
    template <class T> static std::string classNameOf(const T* ob);
    static std::string qualifiedName(const char* mangled);
};

// ==== Word lookup: unit-level quote helpers (Tos_words.cpp) ====
namespace r_base {
// Every double quote as "~", and back: the word list's keys and values hold no quotes of terms.
[[nodiscard]] std::string checkquotes(std::string_view text);
[[nodiscard]] std::string reversequotes(std::string_view text);
} // namespace r_base
// ==== end word lookup: unit-level quote helpers ====

// ==== Icon files: unit-level routine (Tos_assoc.cpp) ====
namespace r_base {
// Writes the bitmap file (BMP) as an icon file of one image of its size, pixels of `maskColour`
// transparent. Raises EFOpenError when the bitmap cannot be read, std::runtime_error when it
// cannot be an icon (larger than 256 pixels) or the icon file cannot be written.
void makeicon(const std::string& bitmapFile, const std::string& iconFile, TColor maskColour);
} // namespace r_base
// ==== end icon files: unit-level routine ====

// ---- template members ----

template <class T> std::string Tos::classNameOf(const T* ob) {
    if constexpr (std::is_base_of_v<TObject, T>)
        return ob->ClassName();
    else
        return qualifiedName(typeid(T).name());
}

inline std::string Tos::qualifiedName(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string r = (status == 0 && d) ? d : mangled;
    std::free(d);
    return r;
}

template <class T> bool Tos::unassign(T*& ob, bool showerror, const std::string& context) {
    if (ob == nullptr)
        return true;
    bool result = true;
    std::string step = "casting to object";
    std::string className;
    std::string unitName;
    try {
        className = classNameOf(ob);
        step = "casting to object " + className;
        const std::string qualified = qualifiedName(typeid(*ob).name());
        if constexpr (std::is_base_of_v<TObject, T>)
            unitName = ob->UnitName();
        if constexpr (std::is_same_v<T, TStringList>) {
            ob->onChange.clear();
            ob->clear();
        }
        try {
            delete ob; // may throw only for destructors declared noexcept(false)
            lastUnassign = className + " ";
        } catch (...) {
            result = false;
            reportUnassignFailure(className, qualified, unitName, showerror, context);
        }
    } catch (...) {
        result = false;
        log("unassign error B: " + step + " |" + context);
    }
    ob = nullptr;
    return result;
}

template <class T>
bool Tos::unassign(std::unique_ptr<T>& ob, bool showerror, const std::string& context) {
    T* raw = ob.release();
    return unassign(raw, showerror, context);
}

template <class T> bool Tos::unassign(T*& ob, int32_t delay) {
    T* held = ob;
    ob = nullptr;
    if (held != nullptr)
        unassignLater([this, held]() mutable { unassign(held); }, delay);
    return true;
}

} // namespace qv
