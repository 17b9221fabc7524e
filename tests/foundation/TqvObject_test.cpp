#include "FoundationFixture.h"

#include <cstring>

namespace qv::test::TqvObject_test {
namespace {

using TqvObjectTest = FoundationFixture;

struct Tworker : TqvObject {
    QV_CLASS_NAMES(Tworker, "r_work")
};

// Stands in for an owner-drawn control, whose error text is bracketed the other way round.
struct Tpanel : TObject, TerrorContext {
    QV_CLASS_NAMES(Tpanel, "r_panel")
    std::string ferr;
    [[nodiscard]] std::string procSuffix() const override { return " [" + ferr + "]]"; }
};

TEST_F(TqvObjectTest, PercentIsMappedIntoTheSubRange) {
    struct Row {
        int32_t start, finish, value, expected;
    } rows[] = {
        {20, 60, 50, 40}, {0, 100, 50, 50}, {0, 0, 50, 50}, {0, 50, 25, 12}, {0, 50, 75, 38}};
    for (const Row& r : rows) {
        Tworker w;
        w.startPc = r.start;
        w.finishPC = r.finish;
        w.setpercent(r.value);
        EXPECT_EQ(w.percent(), r.expected) << r.start << ".." << r.finish << " " << r.value;
    }
}

struct Listener : TObject {
    std::vector<TObject*> senders;
    void on(TObject* s) { senders.push_back(s); }
};

TEST_F(TqvObjectTest, WithoutHandlerThePercentDrivesTheServicesObject) {
    Listener l;
    os->onPercent = TNotifyEvent(&l, &Listener::on);
    Tworker w;
    w.startPc = 20;
    w.finishPC = 60;
    w.setpercent(50);
    EXPECT_EQ(os->percent(), 40);
    ASSERT_EQ(l.senders.size(), 1u);
    EXPECT_EQ(l.senders[0], os);

    Tworker own;
    own.onPercent = TNotifyEvent(&l, &Listener::on);
    own.setpercent(70);
    EXPECT_EQ(os->percent(), 40); // the handler took it
    EXPECT_EQ(l.senders.back(), &own);
}

TEST_F(TqvObjectTest, ErrorsAreQualifiedOnlyOutsideAProcedure) {
    Tworker w;
    w.seterr("a");
    EXPECT_EQ(w.ferr, "r_work.Tworker.a");
    EXPECT_EQ(os->err, "r_work.Tworker.a");
    w.setproc("run");
    EXPECT_EQ(w.procname(), "Tworker.run");
    EXPECT_EQ(os->err, ""); // pushing clears the last error
    w.seterr("a");
    EXPECT_EQ(w.ferr, "a");
    w.setproc("");
    EXPECT_EQ(w.ferr, "");
    EXPECT_EQ(os->getProc(), "");
}

TEST_F(TqvObjectTest, GetProcJoinsTheStackWithItsBrackets) {
    Tpanel c;
    os->procOb = &c;
    os->setproc("r_panel.Tpanel.P");
    Tworker d;
    d.setproc("Q");
    d.seterr("b");
    EXPECT_EQ(os->getProc(), "r_panel.Tpanel.P []]:Tworker.Q [[b]");
    d.setproc("");
    EXPECT_EQ(os->getProc(), "r_panel.Tpanel.P []]");
}

TEST_F(TqvObjectTest, ErrorOfALowerObjectUnwindsTheStack) {
    Tworker a;
    Tworker b;
    a.setproc("x");
    b.setproc("y");
    b.setproc("");
    a.seterr("c");
    EXPECT_EQ(os->getProc(), "");
    EXPECT_EQ(os->procOb, nullptr);

    a.setproc("x");
    b.setproc("y");
    a.seterr("d"); // b's entry goes, a's stays
    EXPECT_EQ(os->getProc(), "Tworker.x [[d]");
}

// A label's text is kept for the next push of the same label; the same characters changed, or
// entries taken out of the middle of the stack, still read back as they are.
TEST_F(TqvObjectTest, LabelsReadBackAsGivenWhenTheirTextIsReused) {
    Tworker w;
    char label[] = "first";
    w.setproc(label);
    EXPECT_EQ(w.procname(), "Tworker.first");
    w.setproc("");
    std::strcpy(label, "again");
    w.setproc(label);
    EXPECT_EQ(w.procname(), "Tworker.again");
    std::strcpy(label, "gain");
    w.setproc(label);
    EXPECT_EQ(os->getProc(), "Tworker.again [[]:Tworker.gain [[]");
    w.setproc("");
    w.setproc("");

    Tworker keeper;
    keeper.setproc("outer");
    {
        Tworker gone;
        gone.setproc("inner");
        keeper.setproc("later");
    }
    EXPECT_EQ(os->getProc(), "Tworker.outer [[]:Tworker.later [[]");
    Tworker next;
    next.setproc("last");
    EXPECT_EQ(os->getProc(), "Tworker.outer [[]:Tworker.later [[]:Tworker.last [[]");
}

// A slot of the stack keeps its text for the next push of the very same text only: pushes of
// other objects, other labels and plain texts at the same depth read back as given.
TEST_F(TqvObjectTest, EachPushReadsBackWhateverTheSlotHeldBefore) {
    Tworker a;
    Tpanel p;
    struct Step {
        Tworker* who;
        const char* label; // none: a plain text pushed for the panel
        const char* want;
    } steps[] = {
        {&a, "draw", "Tworker.draw [[]"},           {&a, "draw", "Tworker.draw [[]"},
        {nullptr, nullptr, "r_panel.Tpanel.P []]"}, {&a, "draw", "Tworker.draw [[]"},
        {&a, "caption", "Tworker.caption [[]"},     {&a, "draw", "Tworker.draw [[]"},
    };
    for (const Step& step : steps) {
        Tworker b;
        if (step.who) {
            step.who->setproc(step.label);
        } else {
            os->procOb = &p;
            os->setproc("r_panel.Tpanel.P");
        }
        EXPECT_EQ(os->getProc(), step.want);
        // Another object pushes and pops over it, one slot higher.
        b.setproc("over");
        EXPECT_EQ(os->getProc(), std::string(step.want) + ":Tworker.over [[]");
        b.setproc("");
        if (step.who)
            step.who->setproc("");
        else
            os->setproc("");
        EXPECT_EQ(os->getProc(), "");
    }
    // A freed object's entry taken from the middle goes past the end with its text; the pushes
    // that take those slots again read back their own.
    Tworker keeper;
    keeper.setproc("outer");
    {
        Tworker gone;
        gone.setproc("draw");
        a.setproc("draw");
    }
    EXPECT_EQ(os->getProc(), "Tworker.outer [[]:Tworker.draw [[]");
    a.setproc("caption");
    EXPECT_EQ(os->getProc(), "Tworker.outer [[]:Tworker.draw [[]:Tworker.caption [[]");
}

// The sender's class told by its exact type gives what the general cast gives, for the class
// itself, a class derived from it, another class and no sender.
TEST_F(TqvObjectTest, SenderAsAgreesWithTheGeneralCast) {
    struct Tlater : Tworker {
        QV_CLASS_NAMES(Tlater, "r_work")
    };
    Tworker worker;
    Tlater later;
    Tpanel panel;
    TObject* senders[] = {&worker, &later, &panel, os, nullptr};
    for (TObject* s : senders) {
        SCOPED_TRACE(s ? s->ClassName() : std::string("none"));
        EXPECT_EQ(senderAs<Tworker>(s), dynamic_cast<Tworker*>(s));
        EXPECT_EQ(senderAs<Tlater>(s), dynamic_cast<Tlater*>(s));
        EXPECT_EQ(senderAs<Tpanel>(s), dynamic_cast<Tpanel*>(s));
        EXPECT_EQ(senderAs<TqvObject>(s), dynamic_cast<TqvObject*>(s));
    }
    // The general cast finds a derived class through the one it derives from.
    EXPECT_EQ(senderAs<Tworker>(&later), &later);
    EXPECT_EQ(senderAs<Tworker>(&panel), nullptr);
}

TEST_F(TqvObjectTest, AFreedObjectLeavesTheStack) {
    Tworker keeper;
    keeper.setproc("outer");
    {
        Tworker gone;
        gone.setproc("inner");
        gone.seterr("half way");
    }
    EXPECT_EQ(os->getProc(), "Tworker.outer [[]");
    EXPECT_EQ(os->procOb, &keeper);
}

TEST_F(TqvObjectTest, LogLinesCarryUnitAndClass) {
    Tworker w;
    w.log("started");
    EXPECT_TRUE(logged("r_work.Tworker.started"));
    w.logEx("detail");
    EXPECT_FALSE(logged("detail"));
    w.extraLogging = true;
    w.logEx("detail");
    EXPECT_TRUE(logged("r_work.Tworker.detail"));
    w.logging = false;
    w.log("quiet");
    EXPECT_FALSE(logged("quiet"));
}

} // namespace
} // namespace qv::test::TqvObject_test
