/*
 * Forwards file operations to r_fileBase on one owned descriptor, where -1 means closed; opens and
 * move assignment close the old descriptor first.
 */
#include "raster/TrasterFile.h"

#include "foundation/r_fileBase.h"

#include <cerrno>
#include <unistd.h>

namespace qv {

TrasterFile::~TrasterFile() {
    FileClose();
}

TrasterFile::TrasterFile(TrasterFile&& other) noexcept : fhandle(other.fhandle) {
    // Otherwise the destructor of other would close the descriptor now owned here.
    other.fhandle = -1;
}

TrasterFile& TrasterFile::operator=(TrasterFile&& other) noexcept {
    // A self-move would close the file and leave -1.
    if (this != &other) {
        FileClose();
        fhandle = other.fhandle;
        other.fhandle = -1;
    }
    return *this;
}

bool TrasterFile::fileOpen(const std::string& name) {
    FileClose();
    return r_fileBase::fileOpen(fhandle, name);
}

bool TrasterFile::fileCreate(const std::string& name) {
    FileClose();
    return r_fileBase::fileCreate(fhandle, name);
}

bool TrasterFile::Fileamend(const std::string& name) {
    FileClose();
    return r_fileBase::Fileamend(fhandle, name);
}

bool TrasterFile::FileClose() {
    if (fhandle == -1)
        return false;
    const bool closed = r_fileBase::FileClose(fhandle);
    // Cleared even when closing failed, so the destructor can't close a number the system has
    // since reused.
    fhandle = -1;
    return closed;
}

int64_t TrasterFile::FileRead(void* buffer, int64_t count) {
    return r_fileBase::FileRead(fhandle, buffer, count);
}

bool TrasterFile::FileWrite(const void* buffer, int64_t count) {
    return r_fileBase::FileWrite(fhandle, buffer, count);
}

bool TrasterFile::FileSeek(int64_t offset) {
    return r_fileBase::FileSeek(fhandle, offset);
}

int64_t TrasterFile::FilePosition() const {
    if (fhandle == -1)
        return -1;
    return static_cast<int64_t>(::lseek(fhandle, 0, SEEK_CUR));
}

int64_t TrasterFile::filesize() const {
    return r_fileBase::filesize(fhandle);
}

bool TrasterFile::readAt(int64_t offset, void* buffer, int64_t count) {
    // An empty read leaves the position alone and succeeds even on a closed object.
    if (count == 0)
        return offset >= 0;
    // A short read fails: 10 bytes at offset 95 of a 100-byte file yield 5.
    return FileSeek(offset) && FileRead(buffer, count) == count;
}

} // namespace qv
