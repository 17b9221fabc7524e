#pragma once

#include "foundation/TQVini.h"
#include "foundation/UiFixture.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "platform/ui/Application.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// The headless application with a services object, settings.ini and an in-memory program log in
// the temporary home folder, and helpers that drive the pointer over a form.
class ShellFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        r_base::initSettings(home->path() + "settings.ini");
        r_log::log = new Tlog(home->path() + "log/");
        logging = true;
    }
    void TearDown() override {
        // The services object frees the program log and turns logging off with it; the next test
        // starts from the program's default again.
        UiFixture::TearDown();
        logging = true;
    }
    // The program log's lines, each without its time stamp.
    [[nodiscard]] std::vector<std::string> programLog() const {
        std::vector<std::string> lines;
        if (!r_log::log || !r_log::log->list)
            return lines;
        for (int i = 0; i < r_log::log->list->count(); ++i) {
            const std::string& l = (*r_log::log->list)[i];
            const auto blank = l.find(' ');
            lines.push_back(blank == std::string::npos ? l : l.substr(blank + 1));
        }
        return lines;
    }
    // The pointer to a point of the form (form coordinates), the messages handled.
    void moveTo(const plat::ui::TControl& form, int32_t x, int32_t y) {
        hb->mouseMove(form.left() + x, form.top() + y);
        app->processMessages();
    }
    void press() {
        hb->mouseDown();
        app->processMessages();
    }
    void release() {
        hb->mouseUp();
        app->processMessages();
    }
    void clickAt(const plat::ui::TControl& form, int32_t x, int32_t y) {
        moveTo(form, x, y);
        press();
        release();
    }
};

} // namespace qv::test
