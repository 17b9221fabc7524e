#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_base.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    std::string fbasedir;
    std::string fappdir;
    std::unique_ptr<TStringList> fsettings;
    std::unique_ptr<TStringList> fOptions;
    TNotifyEvent onLingua, onStatus, onHelpTopic, onRunScript;
    TNotifyEvent onMouseWheel, onMouseMoving, onMouseActivity, onArrowKey, onWmQuorvane;
    TNotifyEvent onPartialDraw;
    uint16_t arrowCode = 0;
    int32_t ffdpi = 0;
    double fffontMagnification = 1;
    double fcorrect = 1;
    std::unique_ptr<TStringList> procnames;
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

    // Freeing. Frees the object, clears the variable, never throws; false when the destructor
    // failed (possible only for classes whose destructor is declared noexcept(false)).
    template <class T>
    bool unassign(T*& ob, bool showerror = true, const std::string& context = "");
    template <class T> bool unassign(T*& ob, const std::string& context) {
        return unassign(ob, true, context);
    }
    template <class T>
    bool unassign(std::unique_ptr<T>& ob, bool showerror = true, const std::string& context = "");

    // The procedure stack and error context.
    void setproc(const std::string& value);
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
    bool copyfile(const std::string& source, const std::string& target);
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
    // Replaces the word list by the one in `filename` (empty when the file does not exist).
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
    // damaged source raises EZipError and leaves no target.
    std::string UnzipGZ(const std::string& gzipFile, const std::string& ext);
    // ==== end zip and gzip extraction ====

private:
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

} // namespace qv
