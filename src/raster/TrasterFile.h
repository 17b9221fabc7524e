#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The raster unit's file helpers as one owned handle: the header readers, the GeoTIFF tag reader
// and the calibration trailer read and write through it. The handle is a file descriptor, -1 while
// no file is open; the file closes when the object goes. File names are UTF-8.
//
// Every call answers at once and none throws: a failed open leaves the object closed, and reads
// and writes on a closed object do nothing.
class TrasterFile {
public:
    TrasterFile() = default;
    ~TrasterFile();
    TrasterFile(const TrasterFile&) = delete;
    TrasterFile& operator=(const TrasterFile&) = delete;
    TrasterFile(TrasterFile&& other) noexcept;
    TrasterFile& operator=(TrasterFile&& other) noexcept;

    // Opens an existing file (not a folder) read-only; an open file is closed first.
    bool fileOpen(const std::string& name);
    // Creates the file, or empties an existing one, for reading and writing.
    bool fileCreate(const std::string& name);
    // Opens for reading and writing at byte 0; a read-only file is made writable first and a
    // missing file is created.
    bool Fileamend(const std::string& name);
    // Closes; false when no file was open or closing failed.
    bool FileClose();

    // The bytes read, up to count; 0 at the end or on a closed object.
    [[nodiscard]] int64_t FileRead(void* buffer, int64_t count);
    // True when all count bytes were written.
    bool FileWrite(const void* buffer, int64_t count);
    // Moves to the offset from the start; false for a negative offset or a closed object.
    bool FileSeek(int64_t offset);
    [[nodiscard]] int64_t FilePosition() const;
    // The size in bytes (the position stays); -1 on a closed object.
    [[nodiscard]] int64_t filesize() const;

    [[nodiscard]] int32_t handle() const { return fhandle; }
    [[nodiscard]] bool isOpen() const { return fhandle != -1; }

    // Reads exactly count bytes at offset; false (and the position undefined) when fewer are
    // there.
    [[nodiscard]] bool readAt(int64_t offset, void* buffer, int64_t count);

private:
    int32_t fhandle = -1;
};

} // namespace qv
