#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_base.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include <cstdlib>
#include <cxxabi.h>

namespace qv {

using plat::TStringList;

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

private:
    void reportUnassignFailure(const std::string& className, const std::string& qualified,
                               const std::string& unitName, bool showerror,
                               const std::string& context);
    template <class T> static std::string classNameOf(const T* ob);
    static std::string qualifiedName(const char* mangled);
};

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
