#pragma once

#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "objects/Tgob.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroSymbols.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// The editors' fixture with the built-in symbols, and the three sources a style property page is
// bound to: one entry, two entries and one object.
class StylePageFixture : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        ms->fsymbols = std::make_unique<TmicroSymbols>(
            (std::filesystem::path(goldenFolder()).parent_path().parent_path() / "resources" /
             "symbols.ini")
                .string());
    }

    // The ways a page is bound.
    enum class Binder { entry, entries, object };
    static constexpr Binder kBinders[] = {Binder::entry, Binder::entries, Binder::object};
    static const char* name(Binder b) {
        return b == Binder::entry     ? "one entry"
               : b == Binder::entries ? "several entries"
                                      : "object";
    }

    // Fresh sources of an object type.
    struct Sources {
        TmicroLibraryItem* first = nullptr;
        TmicroLibraryItem* second = nullptr;
        TmicroArray array;
        std::unique_ptr<Tgob> gob;
    };
    std::unique_ptr<Sources> sources(int32_t obtype) {
        auto s = std::make_unique<Sources>();
        s->first = &entry(obtype, "first", 1);
        s->second = &entry(obtype, "second", 2);
        s->array.add(s->first);
        s->array.add(s->second);
        s->gob = std::make_unique<Tgob>();
        s->gob->fobtype = obtype;
        return s;
    }
    template <class Page> void bind(Page& page, Sources& s, Binder b) {
        page.ms = ms.get();
        if (b == Binder::entry)
            page.setmli(s.first);
        else if (b == Binder::entries)
            page.setMicroArray(&s.array);
        else
            page.setgob(s.gob.get());
    }
    // The value every bound source holds now; -999999 when they differ.
    int32_t written(Sources& s, Binder b, int32_t code) {
        if (b == Binder::entry)
            return s.first->getvalue(code);
        if (b == Binder::object)
            return ms->getvalue(*s.gob, code);
        const int32_t v = s.first->getvalue(code);
        return s.second->getvalue(code) == v ? v : -999999;
    }

    // What a person does to a control, then the page's handler as the control raises it.
    template <class Page> static void slide(Page& page, TsliderLite* s, double v) {
        s->setPos(v);
        page.doClick(s);
    }
    template <class Page> static void pick(Page& page, TcomboBox* c, int32_t id) {
        c->setselid(id);
        page.doClick(c);
    }
    template <class Page> static void check(Page& page, TcheckBox* b, bool on) {
        b->setchecked(on);
        page.doClick(b);
    }
    template <class Page> static void colour(Page& page, TcolourButton* b, TColor c) {
        b->setcolour(c, 100);
        page.doClick(b);
    }

    // A row of a page's table: the action, the code it writes and the value written.
    template <class Page> struct Row {
        const char* name;
        std::function<void(Page&)> act;
        int32_t code;
        int32_t value;
    };
    // Runs every row through every binder on a fresh page and fresh sources; each row must
    // write its value to every bound source and raise onchange.
    template <class Page>
    void runRows(int32_t obtype, const std::function<Page*()>& make,
                 const std::vector<Row<Page>>& rows) {
        for (Binder b : kBinders) {
            for (const Row<Page>& r : rows) {
                SCOPED_TRACE(std::string(name(b)) + ": " + r.name);
                auto s = sources(obtype);
                Page* page = make();
                bind(*page, *s, b);
                int changes = 0;
                Counter counter{&changes};
                page->onchange = {&counter, &Counter::count};
                r.act(*page);
                EXPECT_EQ(written(*s, b, r.code), r.value) << "code " << r.code;
                EXPECT_GE(changes, 1);
                delete page;
            }
        }
    }
    struct Counter : plat::TObject {
        explicit Counter(int* n) : count_(n) {}
        void count(plat::TObject*) { ++*count_; }
        int* count_;
    };
};

} // namespace qv::test
