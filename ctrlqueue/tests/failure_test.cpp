// The bridge called directly, with a composer that changes the database
// between reading the queue and claiming a row: the database going away in
// the middle of a call, and a row another changed first.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ctrlqueue/ctrlqueue.h"
#include "kit/clock.h"
#include "kit/cvlog.h"
#include "testdb.h"

namespace {

using testdb::Backend;

// A fixed clock is installed in SetUp and removed in TearDown, so every time the calls write is
// predictable.
kit::LocalTime WallClock() { return kit::LocalTime{2031, 6, 1, 10, 20, 30, 0, 7}; }

// What the composer does besides composing, set per test.
std::function<void()> g_midCall;

// Writes the frame "~code-p0\r" with its terminator into text and reports its length without the
// terminator. For example, code 2000 with params[0]=1 gives "~2000-1\r" and length 8.
void Compose(int code, int, const double *params, int *length, char *text) {
    if (g_midCall) g_midCall();
    std::string frame = "~" + std::to_string(code) + "-" + std::to_string(static_cast<int>(params[0])) + "\r";
    std::memcpy(text, frame.c_str(), frame.size() + 1);
    *length = static_cast<int>(frame.size());
}

class FailureTest : public ::testing::Test {
protected:
    // Opens two connections to one fresh schema. conn_ is the connection the calls under test use
    // and the one BreakConnection disturbs. other_ seeds rows and checks results from outside. The
    // config rows chain channel 101 through 50 and 5 to type 1, and channel 201 through 60 and 6
    // to type 2. Qel requests here use 101 and Hv requests use 201.
    void SetUp() override {
        kit::SetWallClock(&WallClock);
        backend_ = testdb::SelectedBackend();
        db_ = std::make_unique<testdb::TestDatabase>(backend_);
        std::string error;
        ASSERT_TRUE(db_->CreateSchema(error)) << error;
        ASSERT_TRUE(conn_.Open(db_->ConnectionString())) << conn_.Error();
        ASSERT_TRUE(other_.Open(db_->ConnectionString())) << other_.Error();
        logFolder_ = testdb::MakeTempFolder("log");
        log_ = std::make_unique<kit::TCvLog>("test", logFolder_);
        for (const char *s : {"insert into CfgSpUnitType values (1,'qelproto.dll')",
                              "insert into CfgSpUnitType values (2,'hvproto.so')",
                              "insert into CfgSpUnit values (5,1)", "insert into CfgSpUnit values (6,2)",
                              "insert into CfgSpCode values (5,50)", "insert into CfgSpCode values (6,60)",
                              "insert into CfgChannel values (50,101)", "insert into CfgChannel values (60,201)"}) {
            ASSERT_TRUE(other_.Exec(s)) << other_.Error();
        }
    }
    // The log object is reset before its folder is removed, so the folder's files are no longer
    // held open.
    void TearDown() override {
        g_midCall = nullptr;
        kit::SetWallClock(nullptr);
        log_.reset();
        testdb::RemoveTree(logFolder_);
    }

    // Queues a pending request (CompleteState 0) for collector 7, the collector that Qel and Hv
    // both ask for.
    void Request(int number, const std::string &param) {
        ASSERT_TRUE(other_.Exec("insert into ControlQueue (Number, CollectID, CtrlParam, CompleteState) values (" +
                                std::to_string(number) + ",7,'" + param + "',0)"))
            << other_.Error();
    }
    std::string Logged() {
        std::ifstream f(log_->Path());
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Both wrappers read collector 7's queue into buf through conn_ and return the record count.
    // Hv also passes the library name that was seeded for type 2.
    int Qel(unsigned char *buf, int len) {
        return ctrlqueue::QelGetControlCode(conn_.Handle(), 7, buf, len, &Compose, log_.get());
    }
    int Hv(unsigned char *buf, int len) {
        return ctrlqueue::HvGetControlCode(conn_.Handle(), 7, buf, len, &Compose, log_.get(), "hvproto.so");
    }

    // Makes the next statement on conn_ fail: SQLite, another connection holds
    // the file locked; PostgreSQL, the server ends conn_'s session.
    void BreakConnection() {
        if (backend_ == Backend::SQLite) {
            ASSERT_TRUE(other_.Exec("begin exclusive")) << other_.Error();
        } else {
            // backendPid_ must come from RememberBackend on conn_'s current session, or another
            // session (or none) is ended.
            ASSERT_TRUE(other_.Exec("select pg_terminate_backend(" + backendPid_ + ")")) << other_.Error();
        }
    }
    // On SQLite, rollback releases the exclusive lock. On PostgreSQL, conn_'s session was ended,
    // so it is reopened with a new backend pid, and callers must call RememberBackend again.
    void Restore() {
        if (backend_ == Backend::SQLite) {
            ASSERT_TRUE(other_.Exec("rollback")) << other_.Error();
        } else {
            ASSERT_TRUE(conn_.Open(db_->ConnectionString())) << conn_.Error();
        }
    }
    void RememberBackend() {
        if (backend_ == Backend::PostgreSQL) backendPid_ = conn_.Scalar("select pg_backend_pid()").value_or("0");
    }

    Backend backend_{};
    std::unique_ptr<testdb::TestDatabase> db_;
    testdb::Connection conn_, other_;
    std::string logFolder_;
    std::unique_ptr<kit::TCvLog> log_;
    std::string backendPid_;
};

// Requests 1 (channel 101) and 2 and 3 (channel 201) are pending. The connection breaks during the
// first compose, after the queue was read and before any row is marked. Each call must return 0,
// zero the whole buffer and leave all three rows at state 0.
TEST_F(FailureTest, DatabaseLostBeforeTheRowsAreMarked) {
    Request(1, "101,2000,3,,1,,1,");
    Request(2, "201,2000,3,,4,,1,");
    Request(3, "201,2000,3,,4,,1,");
    RememberBackend();
    unsigned char buf[512];

    struct Case {
        const char *name;
        std::function<int(unsigned char *, int)> call;
        int expectAfter;
    } cases[] = {
        {"qel", [this](unsigned char *b, int l) { return Qel(b, l); }, 1},
        {"hv", [this](unsigned char *b, int l) { return Hv(b, l); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool broken = false;
        // The broken flag limits the break to the first compose, since Hv composes two rows in one
        // call.
        g_midCall = [&] {
            if (!broken) BreakConnection();
            broken = true;
        };
        // Filling with 0xEE makes any byte the failed call did not reset to zero show up.
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(c.call(buf, sizeof buf), 0);
        for (unsigned char b : buf) ASSERT_EQ(b, 0) << "records of a failed call left in the buffer";
        g_midCall = nullptr;
        Restore();
        EXPECT_EQ(other_.Scalar("select count(*) from ControlQueue where CompleteState=0"), "3") << "a row was marked";
        // Restore gave PostgreSQL a new session, so its pid is read again before the next case
        // breaks it.
        RememberBackend();
    }
    // Exactly the Qel line; the Hv27 variant writes no numbered error lines.
    std::string log = Logged();
    // Exactly one log line numbered 16 may appear, the one for the Qel call's update. A second
    // search starting after the first must find nothing.
    size_t first = log.find("16.语句执行出错update ControlQueue");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("16.语句执行出错", first + 1), std::string::npos) << log;

    // Nothing lost: with the database back every request is taken.
    EXPECT_EQ(Qel(buf, sizeof buf), 1);
    EXPECT_EQ(Hv(buf, sizeof buf), 2);
    EXPECT_EQ(other_.Scalar("select count(*) from ControlQueue where CompleteState=1"), "3");
}

// Between reading a row and claiming it, another caller may take it, the
// platform complete it, or someone delete it: the row is passed over without
// a word and keeps what the other wrote; the call goes on with the next row.
TEST_F(FailureTest, RowChangedByAnotherBeforeItsClaimIsPassedOverUntouched) {
    // The timestamp differs from the fixed clock, so the test can tell whether the call overwrote
    // CompleteTime.
    const std::string earlier = "2031-06-01 09:00:00";
    struct Change {
        const char *name;
        std::function<void()> apply;
        const char *state;  // nullptr: the row is gone
    } changes[] = {
        {"deleted", [&] { ASSERT_TRUE(other_.Exec("delete from ControlQueue where Number=1")); }, nullptr},
        {"taken by another caller",
         [&] {
             ASSERT_TRUE(other_.Exec("update ControlQueue set CompleteState=1, CompleteTime='" + earlier +
                                     "' where Number=1"));
         },
         "1"},
        {"completed with state 2",
         [&] {
             ASSERT_TRUE(other_.Exec("update ControlQueue set CompleteState=1, CompleteTime='" + earlier +
                                     "' where Number=1"));
             // On top of the claim, row 1 is set to state 2. SetControlState is expected to report
             // one row changed.
             ASSERT_EQ(ctrlqueue::SetControlState(other_.Handle(), 1, 2, log_.get()), 1);
         },
         "2"},
    };
    for (bool hv : {false, true}) {
        for (const Change &c : changes) {
            SCOPED_TRACE(std::string(hv ? "hv, " : "qel, ") + c.name);
            // Each case starts from an empty queue holding only rows 1 and 2.
            ASSERT_TRUE(other_.Exec("delete from ControlQueue"));
            const std::string param = hv ? "201,2000,3,,1,,1," : "101,2000,3,,1,,1,";
            Request(1, param);
            Request(2, param);
            bool changed = false;
            g_midCall = [&] {
                // The change is applied once, during the first compose, so it hits row 1 before
                // row 1 is claimed.
                if (!changed) c.apply();
                changed = true;
            };
            unsigned char buf[256];
            std::memset(buf, 0xEE, sizeof buf);
            // Both go on to the next request.
            ASSERT_EQ(hv ? Hv(buf, sizeof buf) : Qel(buf, sizeof buf), 1);
            // The record number sits at byte 8 of a record. The first record must belong to row 2,
            // because row 1 was passed over.
            EXPECT_EQ(buf[8] | buf[9] << 8, 2) << "not the next row's record";
            EXPECT_EQ(other_.Scalar("select CompleteState from ControlQueue where Number=2"), "1");
            auto state = other_.Scalar("select CompleteState from ControlQueue where Number=1");
            if (c.state == nullptr) {
                EXPECT_FALSE(state.has_value());
            } else {
                EXPECT_EQ(state, c.state);
                // Only the first 19 characters, the length of earlier, are compared, so a longer
                // rendering from the backend does not matter.
                auto time = other_.Scalar("select CompleteTime from ControlQueue where Number=1").value_or("");
                EXPECT_EQ(time.substr(0, 19), earlier);
            }
        }
    }
    // Passing over a changed row must write no log line numbered 15 or 16.
    EXPECT_EQ(Logged().find("15."), std::string::npos) << Logged();
    EXPECT_EQ(Logged().find("16."), std::string::npos) << Logged();
}

// A claim that fails after the call claimed other rows gives them all back:
// the call returns nothing, so nothing may stay marked.
TEST_F(FailureTest, ClaimFailingAfterOthersOfTheCallGivesThemAllBack) {
    // The trigger makes any update of row 3 fail. SQLite takes the trigger in one statement.
    // PostgreSQL needs the function created first and the trigger attached separately.
    const char *refuse =
        backend_ == Backend::SQLite
            ? "create trigger refuse before update on ControlQueue when new.Number=3 "
              "begin select raise(abort, 'refused'); end"
            : "create or replace function refuse() returns trigger language plpgsql as $$ begin "
              "if new.Number = 3 then raise exception 'refused'; end if; return new; end $$";
    ASSERT_TRUE(other_.Exec(refuse)) << other_.Error();
    if (backend_ == Backend::PostgreSQL) {
        ASSERT_TRUE(other_.Exec("create trigger refuse before update on ControlQueue for each row "
                                "execute function refuse()"))
            << other_.Error();
    }
    // Four pending Hv requests, so rows 1 and 2 come before the refused row 3.
    for (int n = 1; n <= 4; ++n) Request(n, "201,2000,3,,1,,1,");
    unsigned char buf[512];
    std::memset(buf, 0xEE, sizeof buf);
    // The refused claim makes the call return 0 with a zeroed buffer, and all four rows go back to
    // state 0.
    EXPECT_EQ(Hv(buf, sizeof buf), 0);
    for (unsigned char b : buf) ASSERT_EQ(b, 0);
    EXPECT_EQ(other_.Scalar("select count(*) from ControlQueue where CompleteState=0"), "4");
    // The connection is usable and commits each statement again.
    ASSERT_TRUE(other_.Exec("drop trigger refuse" + std::string(backend_ == Backend::SQLite ? "" : " on ControlQueue")));
    // Once the trigger is dropped, one call takes all four rows, which shows the earlier rollback
    // left no row half-claimed.
    EXPECT_EQ(Hv(buf, sizeof buf), 4);
    EXPECT_EQ(other_.Scalar("select count(*) from ControlQueue where CompleteState=1"), "4");
}

// A host that turned autocommit off owns the transaction: the call neither
// commits nor switches the mode. With autocommit on, the mode stays on.
TEST_F(FailureTest, ConnectionKeepsItsCommitMode) {
    for (SQLULEN mode : {SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF}) {
        const bool host = mode == SQL_AUTOCOMMIT_OFF;
        SCOPED_TRACE(host ? "host's transaction" : "autocommit");
        ASSERT_TRUE(other_.Exec("delete from ControlQueue"));
        Request(1, "201,2000,3,,1,,1,");
        // The commit mode is set on conn_ before the call. The call must not change it.
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetConnectAttr(conn_.Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0)));
        unsigned char buf[256];
        ASSERT_EQ(Hv(buf, sizeof buf), 1);
        // The value starts at 99, so a read that writes nothing fails the comparison.
        SQLUINTEGER after = 99;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(conn_.Handle(), SQL_ATTR_AUTOCOMMIT, &after, 0, nullptr)));
        EXPECT_EQ(after, mode);
        // In the host's mode, the claim stays uncommitted inside conn_'s transaction, so other_
        // still sees state 0.
        EXPECT_EQ(other_.Scalar("select CompleteState from ControlQueue where Number=1"), host ? "0" : "1");
        if (host) {
            // The test commits as the host would, then turns autocommit back on so the next case
            // and later statements commit again.
            ASSERT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, conn_.Handle(), SQL_COMMIT)));
            EXPECT_EQ(other_.Scalar("select CompleteState from ControlQueue where Number=1"), "1");
            ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(conn_.Handle(), SQL_ATTR_AUTOCOMMIT,
                                                        reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)));
        }
    }
}

// Dropping ControlQueue makes every statement on it fail. Qel returns 0 and logs the line numbered
// 20 with its select. SetControlState returns 0 and logs the line numbered 16 with its update.
TEST_F(FailureTest, PendingQueryFailureIsLogged) {
    ASSERT_TRUE(other_.Exec("drop table ControlQueue"));
    unsigned char buf[64];
    EXPECT_EQ(Qel(buf, sizeof buf), 0);
    EXPECT_NE(Logged().find("20.定时取数据出错!select Number, CtrlParam from ControlQueue"), std::string::npos)
        << Logged();
    EXPECT_EQ(ctrlqueue::SetControlState(conn_.Handle(), 1, 2, log_.get()), 0);
    EXPECT_NE(Logged().find("16.语句执行出错update ControlQueue set CompleteState"), std::string::npos) << Logged();
}

TEST_F(FailureTest, FailedDoorRefreshIsRetriedOnTheNextCall) {
    // One door row whose DoorState starts at 1.
    ASSERT_TRUE(other_.Exec("insert into MjCfgDoor values (3, 1, null)"));
    int counter = 21;
    RememberBackend();
    // With the connection broken, WriteChannelEvent still returns 1, but the door is not
    // refreshed. The call after Restore must set DoorState to 0 and leave counter, which started
    // at 21, at 0.
    BreakConnection();
    EXPECT_EQ(ctrlqueue::WriteChannelEvent(conn_.Handle(), 3, counter), 1);
    Restore();
    EXPECT_EQ(other_.Scalar("select DoorState from MjCfgDoor"), "1");
    EXPECT_EQ(ctrlqueue::WriteChannelEvent(conn_.Handle(), 3, counter), 1);
    EXPECT_EQ(other_.Scalar("select DoorState from MjCfgDoor"), "0");
    EXPECT_EQ(counter, 0);
}

}  // namespace
