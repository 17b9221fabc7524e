/*
 * Exercises the desktop side of the services object: writing and reading icon files, registering
 * file types, icons and an open command under the user's data folder, and deciding which files may
 * be handed to the desktop's opener. Everything is written below a temporary home. Command-line
 * tools such as icotool, xmllint and ImageMagick judge the files written, so the code is not
 * checked against itself alone. Files are never really opened: a recorder stores each command
 * line, and the tests compare what it collected.
 */
#include "FoundationFixture.h"

#include "foundation/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/IcoFile.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qv::test::Tos_assoc_test {
namespace {

using Argv = std::vector<std::string>;

// Runs a command through the shell and returns its error output together with its normal output,
// so a failed check can print the reason. The output is read to its end before pclose waits for
// the command. A status of 0 means success, and -1 also stands for a command that could not be
// started.
std::string runPeer(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    status = ::pclose(p);
    return out;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The services object on a temporary home (whose XDG data folder is home/.local/share), with
// the desktop's opener replaced by a recorder.
class AssocTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        // The recorder answers true as if the opener had started, so ViewFile goes on as it would
        // after a success. The base SetUp has to run first, because the home folder used below
        // comes from it.
        Tos::setShellRunner([this](const Argv& argv) {
            opened.push_back(argv);
            return true;
        });
        data = home->path() + ".local/share/";
    }
    void TearDown() override {
        // The runner is set on the class and holds a pointer to this fixture, so it must go before
        // the fixture does, or a later call would reach a destroyed object.
        Tos::setShellRunner({});
        FoundationFixture::TearDown();
    }
    std::string file(const std::string& relative, const std::string& bytes = "x",
                     mode_t mode = 0644) const {
        // The mode is set by a separate chmod, which the process's umask does not reduce.
        const std::string p = home->writeFile(relative, bytes);
        ::chmod(p.c_str(), mode);
        return p;
    }
    // A 24-bit BMP of w x h pixels: a red field with a magenta border.
    std::string bitmapFile(const std::string& relative, int32_t w, int32_t h) const {
        plat::gfx::Bitmap bm(w, h, plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setPixel(x, y, x == 0 || y == 0 || x == w - 1 || y == h - 1 ? kMagenta : kRed);
        const std::string p = home->path() + relative;
        EXPECT_TRUE(plat::gfx::saveBmp(p, bm));
        return p;
    }
    std::string read(const std::string& path) const {
        // A missing file reads as empty text, so a check on its content fails instead of raising
        // an error.
        return plat::readWholeFile(path).value_or("");
    }

    // Colours given to setPixel have red in the lowest byte. rawPixel has it in the third byte,
    // below alpha, so this red reads back there as 0xFFFF0000.
    static constexpr int32_t kRed = 0x0000FF;
    static constexpr int32_t kMagenta = 0xFF00FF;
    std::string data;
    std::vector<Argv> opened;
};

// ---- icon files ----

TEST_F(AssocTest, MakeiconWritesAnIconThatOtherProgramsRead) {
    const std::string ico = home->path() + "black.ico";
    // A width and height that differ would reveal the two being swapped.
    r_base::makeicon(bitmapFile("black.bmp", 20, 16), ico, kMagenta);
    int status = 0;
    std::string out = runPeer("icotool -l '" + ico + "'", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(contains(out, "--width=20 --height=16 --bit-depth=32")) << out;
    out = runPeer("identify -format '%w %h\\n' '" + ico + "'", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "20 16\n");
    // The border of mask colour is transparent, the rest opaque in its colour: ImageMagick's
    // alpha at a border pixel and at an inner one.
    out = runPeer("convert '" + ico + "' -format '%[fx:p{0,0}.a] %[fx:p{5,5}.a] " +
                      "%[fx:round(255*p{5,5}.r)]' info:",
                  status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0 1 255");
}

TEST_F(AssocTest, IconsReadBackWithTheirTransparency) {
    plat::gfx::Bitmap bm(256, 3, plat::gfx::PixelFormat::Bgr24);
    // Only the far corner is coloured, so rows stored upside down or a line length that is off
    // would put the pixel elsewhere.
    bm.setPixel(255, 2, 0x123456);
    std::string bytes;
    ASSERT_TRUE(plat::gfx::encodeIco(bm, 0, bytes)); // black is the mask colour
    // The file starts with a 6-byte header, and the first directory entry begins with its width in
    // a single byte, which cannot hold 256.
    EXPECT_EQ(static_cast<uint8_t>(bytes[6]), 0);    // a width of 256 is written as 0
    plat::gfx::Bitmap back;
    ASSERT_TRUE(plat::gfx::decodeIco(bytes, back));
    ASSERT_EQ(back.format(), plat::gfx::PixelFormat::Bgra32);
    EXPECT_EQ(back.width(), 256);
    EXPECT_EQ(back.height(), 3);
    EXPECT_EQ(back.rawPixel(255, 2), 0xFF563412u); // opaque, R 0x56, G 0x34, B 0x12
    EXPECT_EQ(back.rawPixel(0, 0) >> 24, 0u);      // transparent

    // Damaged files are refused, not read past their end.
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The first entry takes bytes 6 to 21, so 12 bytes cut it in the middle. Byte 18 is the lowest
    // byte of the entry's image offset; changing it moves the image so that its stated size no
    // longer fits the file. The row without images has an image count of 0, and its length is
    // given because the text contains zero bytes.
    const Row damaged[] = {
        {"cut in the directory", bytes.substr(0, 12)},
        {"cut in the image", bytes.substr(0, bytes.size() - 200)},
        {"image offset outside",
         [&] {
             std::string b = bytes;
             b[18] = '\x7F';
             return b;
         }()},
        {"no images", std::string("\0\0\1\0\0\0", 6)},
        {"not an icon", "GIF89a"},
    };
    for (const Row& r : damaged) {
        plat::gfx::Bitmap out;
        std::string why;
        EXPECT_FALSE(plat::gfx::decodeIco(r.bytes, out, &why)) << r.name;
        EXPECT_FALSE(why.empty()) << r.name;
    }
}

TEST_F(AssocTest, MakeiconRaisesWhenItCannotMakeTheIcon) {
    EXPECT_THROW(r_base::makeicon(home->path() + "missing.bmp", home->path() + "x.ico", 0),
                 EFOpenError);
    // 300 pixels are more than the 256 that an icon's width can express.
    EXPECT_THROW(r_base::makeicon(bitmapFile("wide.bmp", 300, 10), home->path() + "x.ico", 0),
                 std::runtime_error);
    // The bitmap is good here, but the target folder does not exist, so writing fails.
    EXPECT_THROW(r_base::makeicon(bitmapFile("ok.bmp", 16, 16), home->path() + "no/such/x.ico", 0),
                 std::runtime_error);
}

// ---- associations ----

TEST_F(AssocTest, AssociateIconRegistersTheTypeOnceAndTheDatabaseTakesIt) {
    const std::string ico = home->path() + "black.ico";
    r_base::makeicon(bitmapFile("black.bmp", 32, 32), ico, kMagenta);

    // Type number 1 has the extension dra, which gives the package, the picture and the MIME type
    // their names.
    ASSERT_TRUE(os->AssociateIcon(1, ico, "Quorvane drawing file"));
    const std::string package = data + "mime/packages/QV_dra.xml";
    const std::string icon = data + "icons/hicolor/32x32/mimetypes/application-x-quorvane-dra.png";
    int status = 0;
    std::string out = runPeer("xmllint --noout '" + package + "'", status);
    EXPECT_EQ(status, 0) << out;
    out = runPeer("identify -format '%m %w %h' '" + icon + "'", status);
    EXPECT_EQ(out, "PNG 32 32");

    // The same icon again: nothing is written, even with another description.
    ::unlink(package.c_str());
    EXPECT_FALSE(os->AssociateIcon(1, ico, "Another description"));
    // The package was deleted just before, so its absence proves that the second call wrote
    // nothing.
    EXPECT_FALSE(plat::readWholeFile(package));

    // A changed icon writes again; its old size goes.
    ASSERT_TRUE(os->AssociateIcon(1, bitmapFile("big.bmp", 48, 48), "Drawing & <more>"));
    EXPECT_FALSE(plat::readWholeFile(icon));
    EXPECT_TRUE(plat::readWholeFile(data + "icons/hicolor/48x48/mimetypes/" +
                                    "application-x-quorvane-dra.png"));

    // The desktop's own tool builds its database from the package.
    os->RefreshAssociations();
    // Lines in globs2 begin with a weight, so the search starts at the colon after it and accepts
    // any weight.
    EXPECT_TRUE(contains(read(data + "mime/globs2"), ":application/x-quorvane-dra:*.dra"))
        << read(data + "mime/globs2");
    const std::string type = read(data + "mime/application/x-quorvane-dra.xml");
    EXPECT_TRUE(contains(type, "<comment>Drawing &amp; &lt;more&gt;</comment>")) << type;
    // The two lists are joined because the icon name may be recorded in either of them.
    EXPECT_TRUE(contains(read(data + "mime/generic-icons") + read(data + "mime/icons"),
                         "application/x-quorvane-dra:application-x-quorvane-dra"))
        << read(data + "mime/icons");
}

TEST_F(AssocTest, GetIconGivesTheDesktopsPictureOfTheType) {
    // A type this user registered: its own picture, the red field of the icon file.
    const std::string ico = home->path() + "red.ico";
    r_base::makeicon(bitmapFile("red.bmp", 32, 32), ico, kMagenta);
    ASSERT_TRUE(os->AssociateIcon(1, ico, "Quorvane drawing file"));
    os->RefreshAssociations();
    // The second argument asks for the small picture: false gives 32 pixels and true gives 16, as
    // the PDF type shows below.
    std::unique_ptr<plat::gfx::Bitmap> own = os->getIcon(1, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->width(), 32);
    EXPECT_EQ(own->height(), 32);
    EXPECT_EQ(own->rawPixel(16, 16), 0xFFFF0000u); // opaque red (A, R, G, B)
    EXPECT_EQ(own->rawPixel(0, 0) >> 24, 0u);      // the mask colour is transparent

    // A type of the system's database, large and small, read from the icon theme as the desktop
    // would (the theme's own file for the type's icon name, read by ImageMagick).
    const int32_t pdf = os->getFileType("x.pdf");
    std::unique_ptr<plat::gfx::Bitmap> large = os->getIcon(pdf, false);
    std::unique_ptr<plat::gfx::Bitmap> small = os->getIcon(pdf, true);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(large->width(), 32);
    EXPECT_EQ(small->width(), 16);
    // The PDF type's generic icon in the theme, its alpha read by ImageMagick.
    const std::string theme = "/usr/share/icons/Adwaita/32x32/mimetypes/";
    int status = 0;
    const std::string alpha = runPeer(
        "convert '" + theme + "x-office-document.png' -alpha extract -depth 8 gray:-", status);
    ASSERT_EQ(status, 0);
    // One byte for each pixel, 1024 in all. Error text from the tool would land in the same string
    // and change its length.
    ASSERT_EQ(alpha.size(), 32u * 32u);
    int differ = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            differ += static_cast<uint8_t>(alpha[static_cast<std::size_t>(y * 32 + x)]) !=
                      large->rawPixel(x, y) >> 24;
    EXPECT_EQ(differ, 0);

    // No extension of its own: the generic document picture.
    std::unique_ptr<plat::gfx::Bitmap> none = os->getIcon(0, false);
    ASSERT_NE(none, nullptr);
    plat::gfx::Bitmap generic;
    ASSERT_TRUE(plat::gfx::loadImage(theme + "text-x-generic.png", generic,
                                     plat::gfx::PixelFormat::Bgra32));
    EXPECT_EQ(none->sizeBytes(), generic.sizeBytes());
    // The fallback must be the theme's generic picture byte for byte, not just one of the same
    // size.
    EXPECT_TRUE(std::equal(generic.bits(), generic.bits() + generic.sizeBytes(), none->bits()));
}

TEST_F(AssocTest, AssociateIconKeepsTheExtensionsCapitals) {
    const std::string ico = home->path() + "blue.ico";
    r_base::makeicon(bitmapFile("blue.bmp", 16, 16), ico, kMagenta);
    // Type 101 has the extension QVdra. Its capitals stay in the pattern and the package name,
    // while the MIME type is written in lower case.
    ASSERT_TRUE(os->AssociateIcon(101, ico, "Quorvane 4 Drawing file"));
    const std::string package = read(data + "mime/packages/QV_QVdra.xml");
    EXPECT_TRUE(contains(package, "<glob pattern=\"*.QVdra\"/>")) << package;
    EXPECT_TRUE(contains(package, "type=\"application/x-quorvane-qvdra\"")) << package;
}

TEST_F(AssocTest, AssociateIconRefusesWhatItCannotRegister) {
    EXPECT_FALSE(os->AssociateIcon(17, home->path() + "missing.ico", "Quorvane project"));
    // The header promises one image, but the file ends right after those 6 bytes.
    EXPECT_FALSE(os->AssociateIcon(17, file("broken.ico", std::string("\0\0\1\0\1\0", 6)),
                                   "Quorvane project"));
    EXPECT_FALSE(os->AssociateIcon(0, bitmapFile("any.bmp", 16, 16), "Any file")); // no extension
    // A refused icon must leave no package behind, as that would register the type without its
    // picture.
    EXPECT_FALSE(plat::readWholeFile(data + "mime/packages/QV_geo.xml"));
    EXPECT_TRUE(logged("missing.ico"));
}

TEST_F(AssocTest, OpenCommandIsAValidDesktopEntryThatGetAssociationFinds) {
    // The folder name contains a blank, so the command in the desktop entry has to be written and
    // read back so that the path stays whole.
    const std::string program = file("Quorvane 5/quorvane", "#!/bin/sh\n", 0755);
    const std::string ico = home->path() + "red.ico";
    r_base::makeicon(bitmapFile("red.bmp", 16, 16), ico, kMagenta);
    ASSERT_TRUE(os->AssociateIcon(17, ico, "Quorvane project"));
    ASSERT_TRUE(os->AssociateIcon(1, ico, "Quorvane drawing file"));
    ASSERT_TRUE(os->AssociateOpenCommand({17, 1}, program));
    // False means that nothing had to change, as with AssociateIcon, and not that the association
    // is missing.
    EXPECT_FALSE(os->AssociateOpenCommand({17, 1}, program)); // already so

    const std::string entry = data + "applications/quorvane-files.desktop";
    int status = 0;
    const std::string out = runPeer("desktop-file-validate '" + entry + "'", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(
        contains(read(entry), "MimeType=application/x-quorvane-geo;application/x-quorvane-dra;\n"))
        << read(entry);

    // The lookups below come after the refresh, which builds the desktop's database from the files
    // just written.
    os->RefreshAssociations();
    EXPECT_EQ(os->GetAssociation("geo"), program);
    // A whole path works as well as a bare extension. The capitals of DRA do not matter, and the
    // file itself was never created.
    EXPECT_EQ(os->GetAssociation(home->path() + "maps/Survey.DRA"), program);
    EXPECT_EQ(os->GetAssociation("zzqq"), "");
    EXPECT_EQ(os->GetAssociation(""), "");
}

// ---- showing files ----

TEST_F(AssocTest, ViewFileOpensDocumentsAndTellsPicturesApart) {
    const std::string doc = file("report.pdf", "%PDF-1.4");
    const std::string picture = file("photo.png", "\x89PNG");
    EXPECT_TRUE(os->ViewFile(doc));
    // The false here is no refusal: the list on the next line shows that the picture was handed to
    // the opener too.
    EXPECT_FALSE(os->ViewFile(picture, "", true)); // the picture viewer's outcome is not told
    EXPECT_EQ(opened, (std::vector<Argv>{{"xdg-open", doc}, {"xdg-open", picture}}));
}

TEST_F(AssocTest, ViewFileOpensDocumentsWhoseExecuteBitsAreSet) {
    // Every file on a FAT or NTFS stick comes with its execute bits set: the content decides.
    const std::string docs[] = {
        file("stick/report.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n", 0777),
        file("stick/notes.txt", "Walk from the car park to the summit.\n", 0744),
        file("stick/READ ME", "Plain words, no program.\n", 0755),
    };
    for (const std::string& doc : docs) {
        // Emptied for each document, so the comparison below sees exactly one command.
        opened.clear();
        EXPECT_TRUE(os->ViewFile(doc)) << doc;
        EXPECT_EQ(opened, (std::vector<Argv>{{"xdg-open", doc}})) << doc;
    }
}

TEST_F(AssocTest, ViewFileRefusesWhatWouldRunAndLogsIt) {
    struct Row {
        const char* name;
        std::string path;
        std::string reason;
    };
    // The execute bit alone decides only for a file of no known type. Otherwise the content is
    // read even when the name looks harmless, as with the ELF header inside image.jpg. The text
    // after \x7F is a separate literal because E is a hexadecimal digit and would be taken into
    // the code.
    const Row rows[] = {
        {"executable of no document type",
         file("tool", std::string("\x00\x01\x02\x03\xFE\xFF\x10\x7F", 8), 0755),
         "it is executable and of no known document type"},
        {"script by content with its execute bit", file("notes.txt", "#!/bin/sh\necho\n", 0744),
         "it is a script"},
        {"desktop entry", file("maps.desktop", "[Desktop Entry]\n"), "it is a desktop entry"},
        {"desktop entry by content",
         file("maps.txt", "# made by hand\n[Desktop Entry]\nType=Application\nExec=rm x\n"),
         "it is a desktop entry"},
        {"script by extension", file("setup.sh", "echo"), "it is a script or program"},
        {"windows program", file("setup.EXE", "MZ"), "it is a script or program"},
        {"script by content", file("readme.txt", "#!/bin/sh\nrm -rf ~\n"), "it is a script"},
        {"program by content",
         file("image.jpg", "\x7F"
                           "ELF\2\1"),
         "it is a program"},
        {"folder", home->path() + "Documents", "it is a folder"},
        {"missing", home->path() + "missing.pdf", "it does not exist"},
        {"other address", "javascript:alert(1)", "it does not exist"},
    };
    ::mkdir((home->path() + "Documents").c_str(), 0755);
    for (const Row& r : rows) {
        // Cleared for each row, so a reason logged for an earlier file cannot satisfy the checks.
        logLines.clear();
        EXPECT_FALSE(os->ViewFile(r.path)) << r.name;
        EXPECT_TRUE(logged(r.path)) << r.name;
        EXPECT_TRUE(logged(": " + r.reason)) << r.name;
    }
    // Checked once after the loop: no row may have reached the opener.
    EXPECT_TRUE(opened.empty());
}

TEST_F(AssocTest, LinkFilesOpenTheirAddressOrDocument) {
    const std::string doc = file("maps/legend one.pdf", "%PDF-1.4");
    struct Row {
        const char* name;
        std::string text;
        // True is for an opened document. An address gives false although it is opened, so the
        // recorded commands and not the result tell it from a refusal.
        bool result;
        std::vector<Argv> opened;
    };
    // The blank inside "a b" stays, as only the end is trimmed. A relative name is looked up from
    // the link's own folder, and a Windows path is reduced to its file name and sought there, so
    // C:\Maps\legend one.pdf finds the document beside the link.
    const Row rows[] = {
        // Trailing codes up to 32, the blank included, are not part of the address.
        {"address",
         "https://example.org/a b\r\n\x14 \t",
         false,
         {{"xdg-open", "https://example.org/a b"}}},
        {"relative document", "legend one.pdf \r\n", true, {{"xdg-open", doc}}},
        {"absolute document", doc + "\n", true, {{"xdg-open", doc}}},
        {"Windows path beside the link", "C:\\Maps\\legend one.pdf", true, {{"xdg-open", doc}}},
        {"script named by data", "../setup.sh", false, {}},
        {"program named by data", "/bin/sh", false, {}},
        {"other scheme", "file:///bin/sh", false, {}},
        {"only line ends", "\r\n\r\n", false, {}},
    };
    // The script must really exist one folder above the link, or its row would be refused for a
    // missing file and not for being a script.
    file("setup.sh", "echo");
    for (const Row& r : rows) {
        opened.clear();
        // Each row overwrites the same link file with its own text.
        const std::string link = file("maps/go.qvlink", r.text);
        EXPECT_EQ(os->ViewFile(link), r.result) << r.name;
        EXPECT_EQ(opened, r.opened) << r.name;
    }
    // The log is not cleared in the loop, so the refusal of that row can still be found here, with
    // the target named and not the link.
    EXPECT_TRUE(logged("not opened: /bin/sh: it is a program"));
    EXPECT_FALSE(os->ViewFile(home->path() + "maps/missing.qvlink"));
}

} // namespace
} // namespace qv::test::Tos_assoc_test
