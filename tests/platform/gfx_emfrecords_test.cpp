/*
 * Exercises the bounds-checked little-endian reader and the EMF header reader and writer. The
 * header test gets its bytes from a Python process, parses them, then writes the parsed struct
 * back and expects identical bytes, so a layout mistake shared by reader and writer still shows.
 * The refusal test starts from a header the writer made and damages one property per case.
 */
#include "platform/gfx/EmfRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qv::plat::gfx::gfx_emfrecords_test {
namespace {

// Returns an empty string if the pipe can't be opened. The exit status is dropped, so a failing
// command shows up only as missing or short output.
std::string runCapture(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n = 0;
    // Appending by count keeps the zero bytes that binary output contains.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(EmfRecords, ReaderFailsPastTheEndAndAnswersZero) {
    const std::string b("\x01\x02\x03\x04\x05", 5);
    LeReader r(b);
    EXPECT_EQ(r.u32(), 0x04030201u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u16(), 0u); // only one byte left
    EXPECT_FALSE(r.ok());
    // Byte 0x05 was never handed out, so zero here shows that the failure sticks.
    EXPECT_EQ(r.u8(), 0u); // stays failed
    LeReader s(b);
    // One past the five-byte end.
    s.seek(6);
    EXPECT_FALSE(s.ok());
    LeReader v(b);
    EXPECT_TRUE(v.view(5).size() == 5 && v.ok());
    EXPECT_TRUE(v.view(1).empty() && !v.ok());
}

// The header as Python's struct module lays it out is read back field by field, and ours is
// read by Python with the same layout.
TEST(EmfRecords, HeaderLayoutAgreesWithAnIndependentPacker) {
    // The raw string passes the backslashes through to Python, and the script avoids single quotes
    // because the shell quoting uses them.
    const std::string py = R"(python3 -c '
import struct,sys
d="Qv\0t\0\0".encode("utf-16-le")
h=struct.pack("<II4i4iIIIIHHIIIiiiiIIIii",1,108+len(d),-1,-2,99,49,0,0,2646,1323,0x464D4520,
  0x10000,1234,7,5,0,len(d)//2,108,0,1920,1080,508,286,0,0,0,508000,285750)+d
sys.stdout.buffer.write(h)')";
    const std::string bytes = runCapture(py);
    // Six UTF-16 units take 12 bytes after the 108-byte fixed part.
    ASSERT_EQ(bytes.size(), 108u + 12u);
    EmfHeader h;
    std::string err;
    ASSERT_TRUE(readEmfHeader(bytes, h, &err)) << err;
    EXPECT_EQ(h.bounds, (EmfRect{-1, -2, 99, 49}));
    EXPECT_EQ(h.frame, (EmfRect{0, 0, 2646, 1323}));
    EXPECT_EQ(h.bytes, 1234u);
    EXPECT_EQ(h.records, 7u);
    EXPECT_EQ(h.handles, 5u);
    // The explicit length keeps the embedded and trailing NULs in the comparison.
    EXPECT_EQ(h.description, std::u16string(u"Qv\0t\0\0", 6));
    EXPECT_EQ(h.devicePxX, 1920);
    EXPECT_EQ(h.deviceMmY, 286);
    EXPECT_EQ(h.deviceUmX, 508000);

    std::string ours;
    appendEmfHeader(ours, h);
    EXPECT_EQ(ours.substr(0, 56), bytes.substr(0, 56));
    EXPECT_EQ(ours, bytes);
    h.description = u"odd";
    ours.clear();
    appendEmfHeader(ours, h);
    // Three units are 6 bytes, rounded up to 8.
    EXPECT_EQ(ours.size(), 108u + 8u) << "the description is padded to 4 bytes";
}

TEST(EmfRecords, HeaderRefusals) {
    EmfHeader good;
    good.description = u"abc";
    std::string base;
    appendEmfHeader(base, good);
    struct Case {
        const char* name;
        // Byte offset of the 32-bit field to overwrite; keep is the length left afterwards.
        std::size_t at;
        uint32_t value;
        std::size_t keep;
    };
    const Case cases[] = {
        {.name = "wrong type", .at = 0, .value = 2, .keep = base.size()},
        {.name = "size below fixed part", .at = 4, .value = 80, .keep = base.size()},
        {.name = "size past end", .at = 4, .value = 4096, .keep = base.size()},
        {.name = "unaligned size", .at = 4, .value = 110, .keep = base.size()},
        {.name = "no signature", .at = 40, .value = 0, .keep = base.size()},
        {.name = "description past record", .at = 60, .value = 0x40000000, .keep = base.size()},
        {.name = "description before header end", .at = 64, .value = 4, .keep = base.size()},
        {.name = "cut short", .at = 0, .value = 1, .keep = 40},
    };
    for (const Case& c : cases) {
        std::string b = base;
        // For "cut short" this rewrites the type already there, so only the truncation can cause
        // the refusal.
        patchU32(b, c.at, c.value);
        b.resize(c.keep);
        EmfHeader h;
        std::string err;
        EXPECT_FALSE(readEmfHeader(b, h, &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
    }
    // The undamaged base must parse, even with no error string supplied.
    EmfHeader h;
    EXPECT_TRUE(readEmfHeader(base, h, nullptr));
    EXPECT_EQ(h.description, u"abc");
}

} // namespace
} // namespace qv::plat::gfx::gfx_emfrecords_test
