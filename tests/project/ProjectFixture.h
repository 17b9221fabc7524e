#pragma once

#include "LayersFixture.h"

#include "foundation/TQVini.h"
#include "objects/TgobArray.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/TzipProject.h"
#include "project/r_project.h"
#include "support/Programs.h"
#include "ukdata/TprojectionBase.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qv::test {

// A project on a temporary home, with helpers for hand-written project files and for checking
// what we write with python3.
class ProjectFixture : public LayersFixture {
protected:
    void SetUp() override {
        LayersFixture::SetUp();
        app = std::make_unique<plat::ui::Application>(backend);
        r_base::settings().writestring("preferences", "start project", "none");
    }
    void TearDown() override {
        proj.reset();
        app.reset();
        delete projection;
        projection = nullptr;
        LayersFixture::TearDown();
    }
    Tproject& make() {
        proj = std::make_unique<Tproject>(nullptr, nullptr);
        return *proj;
    }
    // A file with CR LF line ends from lines joined by "\n".
    std::string writeText(const std::string& name, const std::string& text) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        return home->writeFile(name, crlf);
    }
    [[nodiscard]] static bool exists(const std::string& name) {
        return std::filesystem::exists(name);
    }
    // Every file given parses with python3's configparser (strict off, no interpolation); the
    // failure text otherwise.
    std::string configparserReads(const std::string& file) {
        const std::string log = path("py.log");
        std::filesystem::remove(log);
        const int rc = runProgram({"python3", "-c",
                                   "import configparser,sys\n"
                                   "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                   "c.optionxform=str\n"
                                   "c.read_string(open(sys.argv[1],encoding='cp1252').read())\n"
                                   "print(len(c.sections()))\n",
                                   file},
                                  log);
        return rc == 0 ? std::string() : slurp(log);
    }
    std::string sha256(const std::string& file) {
        const std::string log = path("sha.log");
        std::filesystem::remove(log);
        if (runProgram({"sha256sum", file}, log) != 0)
            return "none";
        return slurp(log).substr(0, 64);
    }
    // The pixels of the view's bitmap darker than mid-grey.
    int32_t darkPixels(int32_t size) {
        int32_t dark = 0;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                dark += pixel(x, y).r < 128 ? 1 : 0;
        return dark;
    }
    // A drawing's bytes as upper-case hexadecimal text.
    static std::string hexOf(const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    plat::backend::HeadlessBackend backend;
    std::unique_ptr<plat::ui::Application> app;
    std::unique_ptr<Tproject> proj;
};

} // namespace qv::test
