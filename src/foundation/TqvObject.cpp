#include "foundation/TqvObject.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"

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
    if (startPc > 0 || finishPC < 100)
        fpercent =
            plat::round32(static_cast<double>(fpercent) / 100.0 * (finishPC - startPc) + startPc);
    if (onPercent.assigned())
        onPercent(this);
    else if (os && os != this)
        os->setpercent(fpercent);
}

void TqvObject::seterr(const std::string& value) {
    if (os && os != this)
        os->unwindTo(this);
    std::string v = value;
    if (!v.empty() && fprocname.empty())
        v = UnitName() + "." + ClassName() + "." + v;
    ferr = v;
    if (os)
        os->err = v;
}

void TqvObject::setproc(const std::string& value) {
    const std::string composed = value.empty() ? std::string() : ClassName() + "." + value;
    fprocname = composed;
    if (os) {
        os->procOb = this;
        os->Tos::setproc(composed);
    }
    seterr("");
    if (value.empty())
        extraLogging = false;
}

void TqvObject::setproc(const char* label) {
    if (!label || *label == 0) {
        setproc(std::string());
        return;
    }
    // The text is made again for another label, or for the same buffer holding other text.
    const std::string_view given(label);
    const std::string_view kept(procText_);
    if (label != procLabel_ || kept.size() <= given.size() ||
        kept.substr(kept.size() - given.size()) != given ||
        kept[kept.size() - given.size() - 1] != '.') {
        procText_ = ClassName() + "." + label;
        procLabel_ = label;
    }
    fprocname.assign(procText_);
    if (os) {
        os->procOb = this;
        os->Tos::setproc(fprocname);
    }
    seterr("");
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
