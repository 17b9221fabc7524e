#include "data/Tdata.h"

#include "foundation/Tos.h"
#include "objects/r_csv.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TxlsxRead.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string withExtension(const std::string& path, const char* ext) {
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

// Copies `from` over `to` through a new file beside `to` that is renamed over it only when
// complete, so that a failed copy leaves `to` as it was.
bool replaceFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    const std::string part = to + ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

} // namespace

Tdata::Tdata() = default;

Tdata::~Tdata() {
    clear();
}

void Tdata::clear() {
    dbf.reset();
    csv.reset();
    xlsx.reset();
    sheetLoaded = false;
    if (!tempDbf.empty()) {
        std::error_code ec;
        fs::remove(tempDbf, ec);
        fs::remove(withExtension(tempDbf, ".cpg"), ec);
        tempDbf.clear();
    }
    sourceDbf.clear();
    filetype = 0;
    filename.clear();
    ftable.clear();
    setchanged(false);
}

void Tdata::setchanged(bool value) {
    if (fchanged == value)
        return;
    fchanged = value;
    onChanged.raise(this);
}

bool Tdata::setname(const std::string& name) {
    clear();
    const int32_t type = os ? os->getFileType(name) : 0;
    if (type != typeDbase && type != typeCsv && type != typeWorkbook)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(name, ec))
        return false;
    try {
        if (type == typeDbase) {
            // Edits go to a working copy; the source changes only through updateOriginal.
            tempDbf = os->tempfilename("dbf");
            fs::copy_file(name, tempDbf, fs::copy_options::overwrite_existing);
            if (fs::exists(withExtension(name, ".cpg"), ec))
                fs::copy_file(withExtension(name, ".cpg"), withExtension(tempDbf, ".cpg"),
                              fs::copy_options::overwrite_existing);
            dbf = std::make_unique<Tdbf>();
            dbf->supressOEM = true;
            dbf->setfname(tempDbf);
            if (dbf->f < 0)
                throw std::runtime_error("not a dBase table");
            sourceDbf = name;
        } else if (type == typeCsv) {
            csv = std::make_unique<Tcsv>();
            csv->setname(name);
        } else {
            xlsx = std::make_unique<TxlsxRead>(name);
            if (xlsx->sheets().count() == 0)
                throw std::runtime_error("no sheets in the workbook");
        }
    } catch (const std::exception& e) {
        log("Tdata.setname " + name + ": " + e.what());
        clear();
        return false;
    }
    filetype = type;
    filename = name;
    return true;
}

void Tdata::setTable(const std::string& name) {
    ftable = name;
    if (!xlsx)
        return;
    if (xlsx->sheets().indexOf(name) < 0) {
        sheetLoaded = false;
        return;
    }
    try {
        xlsx->setSheet(name);
        sheetLoaded = true;
    } catch (const std::exception& e) {
        log("Tdata.setTable " + name + ": " + e.what());
        sheetLoaded = false;
    }
}

const plat::TStringList* Tdata::ftables() const {
    return xlsx ? &xlsx->sheets() : nullptr;
}

Tcolumns* Tdata::getcolumns() const {
    if (dbf)
        return &dbf->columns;
    if (csv)
        return csv->columns.get();
    if (xlsx && sheetLoaded)
        return &xlsx->columns();
    return nullptr;
}

int32_t Tdata::records() const {
    if (dbf)
        return dbf->records();
    if (csv && csv->dbf())
        return csv->dbf()->records();
    if (xlsx && sheetLoaded)
        return xlsx->records();
    return 0;
}

bool Tdata::validCell(int32_t col, int32_t row) const {
    const Tcolumns* cols = getcolumns();
    return cols && col >= 0 && col < cols->getcount() && row >= 0 && row < records();
}

std::string Tdata::getRawItem(int32_t col, int32_t row) {
    if (!validCell(col, row))
        return {};
    if (dbf)
        return dbf->getString(col, row);
    if (csv)
        return csv->dbf()->getString(col, row);
    return xlsx->getItem(col, row);
}

bool Tdata::setrawitem(int32_t col, int32_t row, const std::string& value) {
    if (filetype == 0)
        return false;
    bool written = false;
    if (validCell(col, row)) {
        try {
            if (dbf)
                written = dbf->setStringValue(col, row, value);
            else if (csv)
                written = csv->dbf()->setStringValue(col, row, value);
            else
                written = xlsx->setItem(col, row, value);
        } catch (const std::exception& e) {
            log("setRawItem failed: " + std::to_string(col) + " " + std::to_string(row) + "  " +
                value + " (" + e.what() + ")");
        }
    }
    setchanged(true);
    return written;
}

bool Tdata::updateOriginal() {
    bool ok = true;
    if (dbf) {
        ok = replaceFile(tempDbf, sourceDbf);
    } else if (csv) {
        ok = csv->updateOriginal();
    }
    if (ok)
        setchanged(false);
    return ok;
}

} // namespace qv
