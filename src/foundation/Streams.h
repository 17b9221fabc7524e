#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/FileIO.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

namespace plat {
class AtomicFile;
}

// A file that cannot be opened.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read that cannot deliver what it was asked for, or a read from a reader that is resting.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read-only file reader with one large block buffer, for readers that jump about in big binary
// files. Small reads inside the loaded block cost a memory copy; a request that runs past the
// loaded bytes is served by one direct file read. The reader may rest (release the file) and take
// it up again.
//
// Positions are 64-bit. The position may move past the end of the file: a read that runs past the
// end answers the bytes that were there and still advances by the full count (a 10-byte file read
// as 4, 4 and 4 bytes answers 4, 4 and 2 and leaves the position at 12). Reads at or beyond the
// end answer 0 and leave the position alone.
class Treadstream : public plat::TObject {
public:
    QV_CLASS_NAMES(Treadstream, "r_base")

    static constexpr uint32_t defaultBlockSize = 1000000;

    // Opens the file for reading; the block size is 1,000,000 bytes, or the file's size when that
    // is smaller (at least 1). Nothing is loaded yet. Throws EFOpenError when the file cannot be
    // opened.
    explicit Treadstream(const std::string& name);
    ~Treadstream() override;
    Treadstream(const Treadstream&) = delete;
    Treadstream& operator=(const Treadstream&) = delete;

    // Reads up to `count` bytes at the position into `buffer`; the number of bytes delivered.
    [[nodiscard]] int64_t read(void* buffer, int64_t count);
    // Reads at `position` straight from the file; the block and the position stay as they are.
    [[nodiscard]] int64_t directread(int64_t position, void* buffer, int64_t count);
    // The `count` bytes at `position` where they stand in the block buffer, the block that holds
    // them loaded first; null when they reach past the end of the file or across the end of a
    // block. The position stays as it is. The bytes stay valid until the next read or peek.
    [[nodiscard]] const uint8_t* peek(int64_t position, int64_t count) {
        // Inside the loaded block: answered here, for walks that peek at every record.
        if (!fresting && loadedStart >= 0 && position >= loadedStart && count > 0 &&
            position + count <= loadedStart + static_cast<int64_t>(lastSize))
            return buf.get() + (position - loadedStart);
        return peekLoading(position, count);
    }

    [[nodiscard]] int64_t position() const { return fposition; }
    // Moves the position (not below 0); the block that holds it is loaded when a read needs it.
    void setPos(int64_t value);

    // The file's size when it was opened.
    [[nodiscard]] int64_t size() const { return fsize; }
    // The device, inode, size and modification time of the file as it was last opened (at
    // creation or when taken up again after a rest).
    [[nodiscard]] const plat::FileIdentity& identity() const { return fidentity; }

    [[nodiscard]] uint32_t bufsize() const { return fBufSize; }
    // A new block buffer of `value` bytes (at least 1); the loaded block is discarded.
    void setBufSize(uint32_t value);

    [[nodiscard]] bool resting() const { return fresting; }
    // true releases the file; false opens it again (EFOpenError when it cannot), reads its size
    // anew and sets the position to 0. Reading while resting raises EReadError.
    void setrest(bool value);

private:
    void openFile();
    void closeFile();
    // Makes the loaded block the one that holds the position.
    void ensureBlock();
    // peek when the bytes are not all in the loaded block.
    [[nodiscard]] const uint8_t* peekLoading(int64_t position, int64_t count);
    int64_t readAt(int64_t position, void* buffer, int64_t count) const;

    std::string fname;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buf;
    bool fresting = false;
    uint32_t fBufSize = defaultBlockSize;
    uint32_t bufPosition = 0; // fposition mod fBufSize
    uint32_t lastSize = 0;    // valid bytes of the loaded block
    int64_t fposition = 0;
    int64_t fsize = 0;
    plat::FileIdentity fidentity;
    int64_t loadedStart = -1; // file offset of the loaded block; -1 when none is loaded
};

// A write-only file writer with a 10,000,000-byte buffer, for writers that put out many small
// records and go back to rewrite a header. Bytes collect in the buffer and are written when it is
// full, before a change of position and when the writer closes.
//
// The file is written beside the target under a temporary name and takes the target's name only
// when close() has written every byte: an existing file stays as it was until then, and stays as
// it was when anything fails. The first failure (create, write, seek, close) is kept: later
// writes do nothing, close() answers false and error() says what failed. Callers must check the
// result of close(); a writer that is freed without close() closes itself and logs a failure.
class TwriteStream : public plat::TObject {
public:
    QV_CLASS_NAMES(TwriteStream, "r_base")

    static constexpr uint32_t defaultBufsize = 10000000;

    explicit TwriteStream(const std::string& name);
    ~TwriteStream() override;
    TwriteStream(const TwriteStream&) = delete;
    TwriteStream& operator=(const TwriteStream&) = delete;

    void write(const void* buffer, int64_t count);
    // Writes the waiting bytes at the file position and empties the buffer.
    void commit();
    // The file position plus the waiting bytes; -1 when the file could not be created.
    [[nodiscard]] int64_t position() const;
    // Commits, then moves the file position.
    void setPos(int64_t value);
    // Commits, then appends `count` bytes of the open file `fd` from `offset` as they stand, in
    // the kernel where it can; fails the stream when the source holds fewer.
    void copyFrom(int fd, int64_t offset, int64_t count);
    // Commits, closes and gives the file its name; true only when every byte is in it.
    [[nodiscard]] bool close();
    // Gives the new file up: the target stays as it was and the temporary file is removed.
    void abandon(const std::string& why);

    [[nodiscard]] bool failed() const { return !ferror.empty(); }
    // What failed first; empty while all is well.
    [[nodiscard]] const std::string& error() const { return ferror; }
    [[nodiscard]] const std::string& fileName() const { return target; }

private:
    void fail(const std::string& what);
    void discard();

    std::string target;
    std::unique_ptr<plat::AtomicFile> out; // the new file until close() renames it
    int32_t f = -1;
    std::unique_ptr<uint8_t[]> pt;
    uint32_t bufsize = defaultBufsize;
    uint32_t cnt = 0; // bytes waiting in the buffer; they belong at the file position
    std::string ferror;
    bool closed = false;
};

// A read-only stream over memory it does not own (a blob read in place). The memory must outlive
// the stream's use of it.
class TPtrStream : public plat::TObject {
public:
    QV_CLASS_NAMES(TPtrStream, "r_base")

    // Reads the given block from now on; the position is not changed.
    void SetPointer(const void* memory, int64_t size);
    // Reads up to `count` bytes at the position and advances; the number read.
    [[nodiscard]] int64_t read(void* buffer, int64_t count);
    // Reads exactly `count` bytes from `offset` (from the start); raises EReadError, reading
    // nothing, when the block holds fewer.
    void read(void* buffer, int64_t count, int64_t offset);

    [[nodiscard]] int64_t position() const { return fposition; }
    // Any position from 0 on; past the end a read answers 0.
    void setPosition(int64_t value);
    [[nodiscard]] int64_t size() const { return fsize; }
    [[nodiscard]] const void* memory() const { return fmemory; }

private:
    const uint8_t* fmemory = nullptr;
    int64_t fsize = 0;
    int64_t fposition = 0;
};

} // namespace qv
