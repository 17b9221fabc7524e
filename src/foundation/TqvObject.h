#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>

namespace qv {

using plat::TNotifyEvent;
using plat::TObject;

// The sender of an event as a T, or none. A sender of exactly that class is told by its type
// alone; any other goes through the general cast, which also finds the classes derived from T.
// Handlers called for every object drawn use it, where the general cast costs more than their
// own work.
template <class T> T* senderAs(TObject* sender) {
    if (!sender)
        return nullptr;
    if (typeid(*sender) == typeid(T))
        return static_cast<T*>(sender);
    return dynamic_cast<T*>(sender);
}

// An object that can own entries of the services object's procedure stack. getProc asks each
// entry's owner for the text that follows its procedure name.
class TerrorContext {
public:
    virtual ~TerrorContext() = default;
    [[nodiscard]] virtual std::string procSuffix() const = 0;

protected:
    TerrorContext() = default;
    TerrorContext(const TerrorContext&) = default;
    TerrorContext& operator=(const TerrorContext&) = default;
};

// Base class of the program's non-visual objects: a progress percent mapped into a start-finish
// sub-range, the last error or step mark, the current procedure on the services object's stack,
// and log lines of the unit name, class name and text joined by points.
class TqvObject : public TObject, public TerrorContext {
public:
    QV_CLASS_NAMES(TqvObject, "r_base")

    TqvObject();
    explicit TqvObject(std::string aid);
    TqvObject(const TqvObject&) = delete;
    TqvObject& operator=(const TqvObject&) = delete;
    // Removes this object's entries from the procedure stack, so no report reads a freed object.
    ~TqvObject() override;

    int32_t fpercent = 0;
    std::string ferr;
    std::string fprocname;
    TNotifyEvent onPercent;
    int32_t startPc = 0;
    int32_t finishPC = 0; // 0 counts as 100
    std::string id;
    std::string key;
    bool logging = true;
    bool extraLogging = false;

    [[nodiscard]] int32_t percent() const { return fpercent; }
    [[nodiscard]] const std::string& procname() const { return fprocname; }

    void setpercent(int32_t value);
    void seterr(const std::string& value);
    void setproc(const std::string& value);
    // The same for a label given as characters (usually a literal): the text "Class.label" is
    // made once and reused while the same label comes again.
    void setproc(const char* label);
    void log(std::string_view s) const;
    void logEx(const std::string& s) const;

    [[nodiscard]] std::string procSuffix() const override { return " [[" + ferr + "]"; }

private:
    // The last label given as a pointer and its text with the class name, with the procedure
    // stack's stamp for that text.
    const char* procLabel_ = nullptr;
    std::string procText_;
    // Where the label starts in procText_.
    std::size_t procPrefix_ = 0;
    uint64_t procStamp_ = 0;
    // seterr("") and setproc("").
    void clearErr();
    void leaveProc();
};

} // namespace qv
