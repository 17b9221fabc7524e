// Buffered file reader and writer, and the stream over borrowed memory.
#include "foundation/Streams.h"

#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "foundation/r_fileBase_p.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Has to run before another library call can overwrite errno.
std::string errnoText() {
    return std::strerror(errno);
}

} // namespace

// ---- Treadstream ----

Treadstream::Treadstream(const std::string& name) : fname(name) {
    openFile();
    // Needs the fsize that openFile sets. A 300-byte file gets a 300-byte buffer and an empty one
    // gets 1 byte, so the remainders taken by fBufSize never divide by zero.
    const int64_t block = fsize < defaultBlockSize ? fsize : defaultBlockSize;
    fBufSize = block > 0 ? static_cast<uint32_t>(block) : 1;
    buf = std::make_unique<uint8_t[]>(fBufSize);
}

Treadstream::~Treadstream() {
    closeFile();
}

void Treadstream::openFile() {
    const int fd = ::open(fname.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFOpenError("cannot open " + fname + ": " + errnoText());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError("cannot open " + fname + ": not a file");
    }
    // Set only after the checks have passed, so a failed open leaves fd_ at -1 and the local
    // descriptor already closed.
    fd_ = fd;
    fsize = static_cast<int64_t>(st.st_size);
    fidentity = plat::fileIdentityOf(fd).value_or(plat::FileIdentity{});
}

void Treadstream::closeFile() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// pread takes its own offset, so direct reads and block loads do not disturb each other. Short
// reads are continued until the count is met. The end of the file and a read error both end the
// loop, and callers see either one only as a smaller count.
int64_t Treadstream::readAt(int64_t position, void* buffer, int64_t count) const {
    if (fd_ < 0)
        throw EReadError("read from " + fname + " while it rests");
    if (position < 0 || count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done),
                                  static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

void Treadstream::ensureBlock() {
    // Blocks start at multiples of fBufSize: at position 2,500,000 with blocks of 1,000,000,
    // bufPosition is 500,000 and the block starts at 2,000,000.
    const int64_t start = fposition - bufPosition;
    if (start == loadedStart)
        return;
    // Marks the buffer as empty while it is overwritten, so that a throw from readAt cannot leave
    // old bounds on it.
    loadedStart = -1;
    lastSize = static_cast<uint32_t>(readAt(start, buf.get(), fBufSize));
    loadedStart = start;
}

void Treadstream::setPos(int64_t value) {
    if (fresting)
        throw EReadError("position set on " + fname + " while it rests");
    if (value < 0)
        value = 0;
    // bufPosition has to follow each change of fposition, because ensureBlock subtracts one from
    // the other to find the block. Both branches below give the same remainder, since loadedStart
    // is itself a multiple of fBufSize.
    fposition = value;
    // Within the loaded block no division is needed: a record walk moves the position twice a
    // record.
    if (loadedStart >= 0 && value >= loadedStart && value - loadedStart < fBufSize)
        bufPosition = static_cast<uint32_t>(value - loadedStart);
    else
        bufPosition = static_cast<uint32_t>(value % fBufSize);
}

int64_t Treadstream::read(void* buffer, int64_t count) {
    if (fresting)
        throw EReadError("read from " + fname + " while it rests");
    if (count <= 0 || fposition >= fsize)
        return 0;
    ensureBlock();
    // At position 999,996 of a 1,000,000-byte block, a read of 8 needs 1,000,004 bytes and goes
    // direct. The sum is taken in 64 bits because count may exceed 32.
    if (static_cast<int64_t>(lastSize) < static_cast<int64_t>(bufPosition) + count) {
        // The loaded bytes do not cover the request: one direct read, and the position moves by
        // the full count whatever came back.
        const int64_t got = readAt(fposition, buffer, count);
        setPos(fposition + count);
        return got;
    }
    std::memcpy(buffer, buf.get() + bufPosition, static_cast<std::size_t>(count));
    setPos(fposition + count);
    return count;
}

// Changes the loaded block but neither fposition nor bufPosition; a later read notices through
// ensureBlock and loads its own block again.
const uint8_t* Treadstream::peekLoading(int64_t position, int64_t count) {
    if (fresting)
        throw EReadError("read from " + fname + " while it rests");
    // Subtracting from fsize avoids the overflow that position + count could meet, and also turns
    // away a position past the end.
    if (position < 0 || count <= 0 || count > fsize - position)
        return nullptr;
    if (loadedStart < 0 || position < loadedStart ||
        position + count > loadedStart + static_cast<int64_t>(lastSize)) {
        const int64_t start = position - position % fBufSize;
        // Tested before loading, so a request across a block edge leaves the present block in
        // place.
        if (position + count > start + fBufSize)
            return nullptr;
        loadedStart = -1;
        lastSize = static_cast<uint32_t>(readAt(start, buf.get(), fBufSize));
        loadedStart = start;
        // fsize dates from the opening, so a file that has shrunk since can yield a shorter block
        // than expected.
        if (position + count > start + static_cast<int64_t>(lastSize))
            return nullptr;
    }
    return buf.get() + (position - loadedStart);
}

int64_t Treadstream::directread(int64_t position, void* buffer, int64_t count) {
    return readAt(position, buffer, count);
}

void Treadstream::setBufSize(uint32_t value) {
    if (value == 0)
        value = 1;
    if (value == fBufSize)
        return;
    buf = std::make_unique<uint8_t[]>(value);
    fBufSize = value;
    loadedStart = -1;
    lastSize = 0;
    // The remainder depends on the block size: position 2,500,000 gives 500,000 with blocks of
    // 1,000,000 but 1,440 with blocks of 4,096.
    bufPosition = static_cast<uint32_t>(fposition % fBufSize);
}

void Treadstream::setrest(bool value) {
    if (value == fresting)
        return;
    if (value) {
        closeFile();
        fresting = true;
        return;
    }
    openFile();
    // Cleared only after openFile succeeds: if that throws, the reader still rests and can be
    // taken up again later. The old block is dropped because the file may have changed meanwhile.
    fresting = false;
    loadedStart = -1;
    lastSize = 0;
    fposition = 0;
    bufPosition = 0;
}

// ---- TwriteStream ----

TwriteStream::TwriteStream(const std::string& name) : target(name) {
    pt = std::make_unique<uint8_t[]>(bufsize);
    // A read-only file is not replaced, whatever the privileges of the process.
    if (name.empty() || r_fileBase::detail::isReadOnly(name)) {
        fail("cannot create " + name + ": the file is read-only");
        return;
    }
    out = std::make_unique<plat::AtomicFile>();
    if (!out->open(name)) {
        // Failures are recorded rather than thrown, so callers learn of them from failed() or
        // close(). The text is built before out is released, as that could change errno.
        fail("cannot create " + name + ": " + errnoText());
        out.reset();
        return;
    }
    // The descriptor belongs to out; close() and discard() therefore set f to -1 before they let
    // go of it.
    f = static_cast<int32_t>(out->fd());
}

TwriteStream::~TwriteStream() {
    if (!closed && !close())
        r_base::log("TwriteStream: " + ferror);
}

void TwriteStream::fail(const std::string& what) {
    if (ferror.empty())
        ferror = what;
}

void TwriteStream::write(const void* buffer, int64_t count) {
    if (closed)
        fail("write to " + target + " after it was closed");
    if (failed() || count <= 0)
        return;
    const auto* in = static_cast<const uint8_t*>(buffer);
    // A request larger than the free part of the buffer fills it, commits it, and goes on with
    // the rest; so one large request becomes buffer-sized writes.
    while (count > 0 && !failed()) {
        // Never 0 here, because a full buffer is committed at once and commit() empties it even on
        // failure. With 9,999,000 of 10,000,000 bytes waiting, a write of 3,000 copies 1,000,
        // commits, and leaves 2,000 waiting.
        const int64_t room = static_cast<int64_t>(bufsize - cnt);
        const int64_t n = count < room ? count : room;
        std::memcpy(pt.get() + cnt, in, static_cast<std::size_t>(n));
        cnt += static_cast<uint32_t>(n);
        in += n;
        count -= n;
        if (cnt == bufsize)
            commit();
    }
}

void TwriteStream::commit() {
    if (cnt == 0)
        return;
    const uint32_t waiting = cnt;
    // Emptied before the write, so bytes that fail to go out are dropped and not tried again by
    // the commit in close().
    cnt = 0;
    if (failed() || f < 0)
        return;
    if (!r_fileBase::FileWrite(f, pt.get(), waiting))
        fail("cannot write " + target + ": " + errnoText());
}

int64_t TwriteStream::position() const {
    if (f < 0)
        return -1;
    return r_fileBase::detail::filePosition(f) + cnt;
}

void TwriteStream::setPos(int64_t value) {
    // The waiting bytes belong at the old position and must go out before it moves.
    commit();
    if (failed() || closed)
        return;
    if (!r_fileBase::FileSeek(f, value))
        fail("cannot move to " + std::to_string(value) + " in " + target);
}

void TwriteStream::copyFrom(int fd, int64_t offset, int64_t count) {
    // Puts earlier bytes ahead of the copied ones, and frees the buffer for the read-and-write
    // loop below.
    commit();
    if (closed)
        fail("write to " + target + " after it was closed");
    if (failed() || f < 0 || count <= 0)
        return;
    // copy_file_range advances this offset itself, so the fallback loop resumes where the kernel
    // copy stopped. The null output offset makes it write at, and advance, the position of f.
    loff_t from = offset;
    bool kernel = true;
    while (count > 0 && kernel) {
        const ssize_t n =
            ::copy_file_range(fd, &from, f, nullptr, static_cast<std::size_t>(count), 0);
        if (n > 0) {
            count -= n;
            continue;
        }
        if (n == 0) {
            fail("cannot copy into " + target + ": the source ended early");
            return;
        }
        if (errno == EINTR)
            continue;
        // These four codes lead to the fallback; any other error fails the stream.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            fail("cannot copy into " + target + ": " + errnoText());
            return;
        }
        kernel = false; // across file systems or not offered: read and write
    }
    while (count > 0 && !failed()) {
        // A fallback copy of 25,000,000 bytes asks for 10,000,000 twice and then 5,000,000. cnt
        // stays 0, so position() remains right.
        const int64_t want = std::min<int64_t>(count, bufsize);
        const ssize_t n = ::pread(fd, pt.get(), static_cast<std::size_t>(want), from);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("cannot copy into " + target + ": " +
                 (n == 0 ? "the source ended early" : errnoText()));
            return;
        }
        from += n;
        count -= n;
        if (!r_fileBase::FileWrite(f, pt.get(), static_cast<uint32_t>(n)))
            fail("cannot write " + target + ": " + errnoText());
    }
}

bool TwriteStream::close() {
    if (closed)
        return !failed();
    commit();
    // Set on the failure paths too, so a second call does no work and answers from the recorded
    // error.
    closed = true;
    if (failed()) {
        discard();
        return false;
    }
    f = -1;
    if (!out->commit()) {
        fail("cannot replace " + target + ": " + errnoText());
        discard();
        return false;
    }
    out.reset();
    pt.reset();
    return true;
}

// Drops the temporary file; the target stays as it was.
void TwriteStream::abandon(const std::string& why) {
    // Recording the failure first sends close() down its discard path. `why` must hold text,
    // because failed() goes by ferror being non-empty.
    fail(why);
    if (!closed)
        (void)close();
}

void TwriteStream::discard() {
    f = -1;
    out.reset();
    pt.reset();
}

// ---- TPtrStream ----

void TPtrStream::SetPointer(const void* memory, int64_t size) {
    fmemory = static_cast<const uint8_t*>(memory);
    // A null block gets size 0, so no read touches the pointer. The kept position may lie past a
    // smaller new block, where a read answers 0.
    fsize = memory && size > 0 ? size : 0;
}

int64_t TPtrStream::read(void* buffer, int64_t count) {
    if (count <= 0 || fposition >= fsize)
        return 0;
    // With 10 bytes and the position at 8, a request for 4 delivers 2 and stops at 10; unlike
    // Treadstream, the position advances only by what was delivered.
    const int64_t n = count < fsize - fposition ? count : fsize - fposition;
    std::memcpy(buffer, fmemory + fposition, static_cast<std::size_t>(n));
    fposition += n;
    return n;
}

void TPtrStream::read(void* buffer, int64_t count, int64_t offset) {
    // All checks come before the position changes, and the subtraction cannot overflow once offset
    // is known to lie within the block. A count of 0 at the very end is accepted.
    if (count < 0 || offset < 0 || offset > fsize || count > fsize - offset)
        throw EReadError("stream read error: " + std::to_string(count) + " bytes at " +
                         std::to_string(offset) + " of " + std::to_string(fsize));
    fposition = offset;
    // memcpy must not be given a null pointer even for 0 bytes, and fmemory is null until a block
    // is set.
    if (count > 0)
        std::memcpy(buffer, fmemory + offset, static_cast<std::size_t>(count));
    fposition += count;
}

void TPtrStream::setPosition(int64_t value) {
    fposition = value < 0 ? 0 : value;
}

} // namespace qv
