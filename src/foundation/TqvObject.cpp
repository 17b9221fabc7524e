/*
 * Tracks an object's progress, current procedure and last error, mirroring the last two in the
 * services object `os`. Setting a procedure name claims os->procOb, passes the name to the stack
 * and clears the old error; an empty name leaves the procedure. `os` may be null, and may be this
 * very object, which is why several calls are guarded by os != this.
 */
#include "foundation/TqvObject.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"

#include <cstring>
#include <string_view>

namespace qv {

TqvObject::TqvObject() = default;

TqvObject::TqvObject(std::string aid) : id(std::move(aid)) {}

TqvObject::~TqvObject() {
    if (os && os != this)
        os->forgetProcOwner(this);
}

void TqvObject::setpercent(int32_t value) {
    fpercent = value;
    if (finishPC == 0)
        finishPC = 100;
    // Maps 0-100 into the sub-range: with startPc 20 and finishPC 60, a value of 50 becomes 0.5 *
    // 40 + 20 = 40. The mapped figure is what fpercent keeps and os receives.
    if (startPc > 0 || finishPC < 100)
        fpercent =
            plat::round32(static_cast<double>(fpercent) / 100.0 * (finishPC - startPc) + startPc);
    if (onPercent.assigned())
        onPercent(this);
    else if (os && os != this)
        os->setpercent(fpercent);
}

void TqvObject::clearErr() {
    // Unwinding stops at once where this object is the one in the procedure.
    if (os && os != this && os->procOb != this)
        os->unwindTo(this);
    ferr.clear();
    if (os)
        os->err.clear();
}

void TqvObject::leaveProc() {
    fprocname.clear();
    if (os) {
        os->procOb = this;
        os->Tos::setproc(std::string());
    }
    clearErr();
    extraLogging = false;
}

void TqvObject::seterr(const std::string& value) {
    if (value.empty()) {
        clearErr();
        return;
    }
    if (os && os != this)
        os->unwindTo(this);
    std::string v = value;
    // With no procedure name to tell the source, the text gets the unit and class name in front.
    if (!v.empty() && fprocname.empty())
        v = UnitName() + "." + ClassName() + "." + v;
    ferr = v;
    if (os)
        os->err = v;
}

void TqvObject::setproc(const std::string& value) {
    if (value.empty()) {
        leaveProc();
        return;
    }
    fprocname = ClassName() + "." + value;
    if (os) {
        os->procOb = this;
        os->Tos::setproc(fprocname);
    }
    clearErr();
}

void TqvObject::setproc(const char* label) {
    if (!label || *label == 0) {
        leaveProc();
        return;
    }
    // The text is made again for another label, or for the same buffer holding other text.
    if (label != procLabel_ || std::strcmp(procText_.c_str() + procPrefix_, label) != 0) {
        procText_ = ClassName() + ".";
        procPrefix_ = procText_.size();
        procText_ += label;
        procLabel_ = label;
        // A new stamp goes with each remade text, so this object's unchanged stamp means an
        // unchanged name.
        procStamp_ = TprocStack::nextStamp();
    }
    fprocname.assign(procText_);
    if (os) {
        os->procOb = this;
        os->Tos::setproc(fprocname, procStamp_);
    }
    clearErr();
}

void TqvObject::log(std::string_view s) const {
    // The line is only composed when the log takes it.
    if (logging && qv::logging)
        r_base::log(UnitName() + "." + ClassName() + "." + std::string(s));
}

void TqvObject::logEx(const std::string& s) const {
    if (extraLogging)
        log(s);
}

} // namespace qv
