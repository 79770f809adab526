#include "ctrlqueue/ctrlqueue.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ctrlparam.h"
#include "kit/clock.h"
#include "kit/cvlog.h"
#include "odbcstmt.h"
#include "protoapi.h"

namespace ctrlqueue {
namespace {

using detail::Stmt;

constexpr int kRecordHead = 14;
// Longest CtrlParam we read; anything longer is no valid request.
constexpr size_t kMaxCtrlParam = 4096;

const char *const kPendingSql =
    "select Number, CtrlParam from ControlQueue where CompleteState=0 and CollectID=? order by Number";
const char *const kUnitSql =
    "select a.SpUnitID from CfgSpUnit a, CfgSpCode b, CfgChannel c, CfgSpUnitType d "
    "where a.SpUnitID=b.SpUnitID and b.CodeID=c.CodeID and a.SpUnitTypeID = d.SpUnitTypeID and "
    "d.DLLName= ? and c.ChannelID=?";
// Changes the row only while it is still pending: of several callers that
// read it as pending, one changes it and the others find it gone, and a state
// _SetControlState wrote stays.
const char *const kClaimSql =
    "update ControlQueue set CompleteTime=? ,CompleteState=1 where Number=? and CompleteState=0";
// A request no composer can turn into a frame leaves the queue with its own
// state, so the requests behind it go on.
const char *const kRefuseSql =
    "update ControlQueue set CompleteTime=? ,CompleteState=? where Number=? and CompleteState=0";
// Rows looked at per call: requests of other libraries' units stay pending
// and are passed over, so they must not fill the window.
constexpr int kScanRows = 200;
const char *const kStateSql = "update ControlQueue set CompleteState = ? where Number =?";
const char *const kDoorSql = "update MjCfgDoor Set DoorState=0,ReportStateTime=? where ControlID=?";

struct Variant {
    int maxRecords;
    std::string dllName;
    bool numberedErrors;  // the Qel library logs 15/16/20, the Hv27 library none
    bool sendLines;       // the Hv27 library logs 2. and 3. per request
    bool hvParams;        // Hv27 field order
};

struct Pending {
    int32_t number;
    std::string param;
    bool tooLong;  // cut short on reading: no valid request
};

void Log(kit::TCvLog *log, const std::string &text) {
    if (log != nullptr) log->WriteLog(text);
}

void PutLe(unsigned char *p, int64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
}

std::string Stamp(const kit::LocalTime &t) {
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return b;
}

// Request text as logged: one line, not too long, whatever the row holds.
std::string Printable(const std::string &text) {
    std::string s = text.substr(0, 200);
    for (char &c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text.size() > 200 ? s + "..." : s;
}

// The statement as logged: its text, the values bound to it, the driver's word.
std::string Described(const std::string &sql, const std::string &values, const std::string &error) {
    std::string s = sql;
    if (!values.empty()) s += " [" + values + "]";
    if (!error.empty()) s += " " + error;
    return s;
}

int GetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength, ComposeFn compose,
                   kit::TCvLog *log, const Variant &v) {
    if (buffer == nullptr || bufferLength <= 0 || compose == nullptr) return 0;
    std::memset(buffer, 0, static_cast<size_t>(bufferLength));

    std::string lastStatement;
    const kit::LocalTime now = kit::NowLocal();
    // The claims of one call stand or fall with its records: a call that
    // fails gives none and leaves every row pending.
    detail::Transaction claims(db);
    auto abandon = [&] {
        claims.Rollback();
        std::memset(buffer, 0, static_cast<size_t>(bufferLength));
        return 0;
    };
    auto failed = [&](const std::string &described) {
        if (v.numberedErrors) Log(log, "16.语句执行出错" + described);
        return abandon();
    };

    try {
        // Read the rows first and close the cursor: SQL Server through FreeTDS
        // runs one active statement per connection.
        std::vector<Pending> rows;
        {
            Stmt q(db);
            int32_t id = collectorId;
            q.Prepare(kPendingSql);
            q.BindInt(1, id);
            q.Execute();
            while (q.Ok() && static_cast<int>(rows.size()) < kScanRows && q.Fetch()) {
                auto number = q.GetBigInt(1);
                auto param = q.GetText(2, kMaxCtrlParam);
                if (!q.Ok()) break;
                // A row the record cannot carry is left as it is.
                if (!number || *number < INT32_MIN || *number > INT32_MAX) continue;
                std::string text = param.value_or(std::string());
                bool tooLong = text.size() > kMaxCtrlParam;
                if (tooLong) text.resize(kMaxCtrlParam);
                rows.push_back({static_cast<int32_t>(*number), std::move(text), tooLong});
            }
            if (!q.Ok()) {
                if (v.numberedErrors) {
                    Log(log, "20.定时取数据出错!" + Described(kPendingSql, std::to_string(collectorId), q.Error()));
                }
                return 0;
            }
        }

        int count = 0;
        int position = 0;
        std::vector<char> frame(MONPROTO_TEXT_BUFFER + 1);
        // Marks a request that can never be sent, once; it joins the call's claims.
        auto refuse = [&](const Pending &row) -> bool {
            const std::string values =
                Stamp(now) + "," + std::to_string(kCtrlRefused) + "," + std::to_string(row.number);
            if (!claims.Begin()) return false;
            Stmt m(db);
            int32_t number = row.number, state = kCtrlRefused;
            m.Prepare(kRefuseSql);
            m.BindTimestamp(1, now);
            m.BindInt(2, state);
            m.BindInt(3, number);
            m.Execute();
            lastStatement = Described(kRefuseSql, values, "");
            return m.Ok();
        };
        for (const Pending &row : rows) {
            if (position >= bufferLength || count >= v.maxRecords) break;
            if (v.sendLines) Log(log, "2.发送控制命令采集机ID=" + std::to_string(collectorId));

            auto p = row.tooLong ? std::nullopt : detail::ParseCtrlParam(row.param);
            if (!p) {
                Log(log, "控制参数无效,Number=" + std::to_string(row.number) + ",CtrlParam=" + Printable(row.param));
                if (!refuse(row)) return failed(lastStatement);
                continue;
            }

            std::optional<int64_t> unit;
            {
                Stmt u(db);
                int64_t channel = p->channel;
                u.Prepare(kUnitSql);
                u.BindText(1, v.dllName);
                u.BindBigInt(2, channel);
                u.Execute();
                lastStatement = Described(kUnitSql, v.dllName + "," + std::to_string(channel), "");
                if (u.Fetch()) unit = u.GetBigInt(1);
                if (!u.Ok()) return failed(Described(kUnitSql, v.dllName + "," + std::to_string(channel), u.Error()));
                // No cursor stays open while composing or marking.
            }
            if (!unit || *unit < INT32_MIN || *unit > INT32_MAX) continue;  // not a unit of this library

            double params[5] = {};
            params[0] = p->field[5];
            if (!v.hvParams) {
                params[1] = 20;
                params[2] = p->field[3];
                params[3] = p->field[7];
            } else if (p->command == 2000 || p->command == 2001) {
                params[1] = p->field[3];
                params[2] = p->field[7];
                params[3] = p->field[6];
            } else {
                params[1] = p->field[7];
                params[2] = p->field[6];
                params[3] = p->field[3];
            }
            int length = -1;
            std::memset(frame.data(), 0, frame.size());
            compose(p->command, 4, params, &length, frame.data());
            if (length <= 0 || length > MONPROTO_TEXT_BUFFER || length > INT16_MAX) {
                Log(log, "控制命令组帧出错,Number=" + std::to_string(row.number));
                if (!refuse(row)) return failed(lastStatement);
                continue;
            }
            // Keep order: a record that does not fit waits, and so do the rest.
            if (kRecordHead + length > bufferLength - position) break;

            const std::string values = Stamp(now) + "," + std::to_string(row.number);
            if (!claims.Begin()) return failed(Described(kClaimSql, values, claims.Error()));
            int64_t changed = -1;
            {
                Stmt m(db);
                int32_t number = row.number;
                m.Prepare(kClaimSql);
                m.BindTimestamp(1, now);
                m.BindInt(2, number);
                m.Execute();
                lastStatement = Described(kClaimSql, values, "");
                // A lock another caller held too long (SQLite's busy file)
                // fails here too: nothing is taken and the next call retries.
                if (!m.Ok()) return failed(Described(kClaimSql, values, m.Error()));
                changed = m.RowCount();
            }
            if (changed == 0) continue;  // another caller took it, or it is done
            if (changed != 1) {
                // More than one row, or a driver that cannot tell: no claim to trust.
                if (v.numberedErrors) Log(log, "15.sql语句出错" + Described(kClaimSql, values, ""));
                return abandon();
            }

            unsigned char *r = buffer + position;
            PutLe(r, *unit, 4);
            PutLe(r + 4, p->command, 2);
            PutLe(r + 6, 0, 2);
            PutLe(r + 8, row.number, 4);
            PutLe(r + 12, length, 2);
            std::memcpy(r + kRecordHead, frame.data(), static_cast<size_t>(length));
            position += kRecordHead + length;
            ++count;
            if (v.sendLines) Log(log, "3.成功发送控制命令");
        }

        if (!claims.Commit()) return failed(Described("commit", "", claims.Error()));
        return count;
    } catch (const std::exception &) {
        return failed(lastStatement);
    } catch (...) {
        return failed(lastStatement);
    }
}

}  // namespace

int QelGetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength, ComposeFn compose,
                      kit::TCvLog *log) {
    static const Variant qel{1, "qelproto.dll", true, false, false};
    return GetControlCode(db, collectorId, buffer, bufferLength, compose, log, qel);
}

int HvGetControlCode(SQLHDBC db, int collectorId, unsigned char *buffer, int bufferLength, ComposeFn compose,
                     kit::TCvLog *log, const std::string &dllName) {
    Variant hv{10, dllName, false, true, true};
    return GetControlCode(db, collectorId, buffer, bufferLength, compose, log, hv);
}

int SetControlState(SQLHDBC db, int queueNumber, int newState, kit::TCvLog *log) {
    try {
        Stmt s(db);
        int32_t state = newState;
        int32_t number = queueNumber;
        s.Prepare(kStateSql);
        s.BindInt(1, state);
        s.BindInt(2, number);
        s.Execute();
        if (s.Ok()) return 1;
        Log(log, "16.语句执行出错" +
                     Described(kStateSql, std::to_string(newState) + "," + std::to_string(queueNumber), s.Error()));
        return 0;
    } catch (...) {
        return 0;
    }
}

int WriteChannelEvent(SQLHDBC db, int controlId, int &counter) {
    // A refresh that keeps failing stays due without the counter running away.
    counter = counter > 20 ? 21 : counter + 1;
    if (counter <= 20) return 1;
    try {
        Stmt s(db);
        kit::LocalTime now = kit::NowLocal();
        int32_t id = controlId;
        s.Prepare(kDoorSql);
        s.BindTimestamp(1, now);
        s.BindInt(2, id);
        s.Execute();
        if (s.Ok()) counter = 0;
    } catch (...) {
    }
    return 1;
}

}  // namespace ctrlqueue
