// The simulated Qel collector: answers the collector command set over the
// "~" frame and sends active reports.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "kit/clock.h"

namespace devsim {

// Floats then bytes, the layout of the integrated-data replies.
struct FloatSet {
    uint8_t flag = 0;
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
};

// Alternating-current data of an integrated host.
struct AcUnit {
    std::vector<std::array<float, 19>> lines;
    std::vector<std::array<float, 5>> branches;
    std::array<float, 6> tail{};  // only for units of the second list
    bool operator==(const AcUnit &) const = default;
};
// Both open with seven floats: the version and the device clock (year,
// month, day, hour, minute, second).
struct AcData {
    float version = 1.0f;
    std::vector<AcUnit> first, second;
    bool operator==(const AcData &) const = default;
};
// Direct-current and environment data.
struct DcData {
    float version = 1.0f;
    std::vector<std::array<float, 4>> groups;
    std::array<float, 3> mid{};
    std::vector<float> singles;
    std::vector<std::array<float, 2>> pairs;
    std::vector<uint8_t> bytes;  // at most 255 are sent
    bool operator==(const DcData &) const = default;
};
struct MeterData {
    uint8_t flag = 0;
    std::vector<float> values;
};
struct Period {
    uint8_t startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
};
struct HistoryRecord {
    uint32_t seq = 0;
    int64_t time = 0;  // device seconds
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
};

// The power-consumption unit (0xF7): kWh per hour of each meter, and which
// request the next record continues.
struct PowerLog {
    std::vector<double> hourly = {12.5, 3.2, 0.8, 0.25};
    std::string request;
    size_t next = 0;
};

// Identification of "设备信息" (0x12), sent as characters, each field
// filled to its width with spaces.
struct DeviceInfo {
    std::string software = "V2.50";
    std::string hardware = "H1.02";
    std::string factory = "Halvers";
    std::string name = "QEL-8";
    uint32_t serial[3] = {2014, 1202, 8};
    std::string remark = "REMARK";
};

struct QelState {
    uint8_t address = 1;
    uint8_t version = 0x20;
    uint8_t dataFlag = 0;
    // Analog channels in engineering units; NaN marks a failed sensor (sent
    // as the invalid word 32767). 0x42 sends value x scale, rounded.
    std::vector<double> analog;
    std::vector<double> analogBase;
    double analogScale = 10;
    double drift = 0;  // largest step of the random walk per drift tick
    std::vector<uint8_t> switches;
    std::vector<uint8_t> alarms;
    std::vector<uint8_t> outputs = std::vector<uint8_t>(24, 0);
    std::vector<uint8_t> branches = std::vector<uint8_t>(16, 1);
    std::vector<double> energy;  // per channel; 0xEE resets
    std::vector<uint16_t> intParams;
    std::vector<int32_t> ulongParams;
    std::vector<int16_t> unifiedAnalog;
    std::vector<uint8_t> unifiedSwitch;
    std::vector<float> longFloats;
    std::vector<Period> periods;
    // What the console's arming and linkage pages keep (qel_arming.cpp):
    // arming periods by number (six slot-mask bytes, then the week-day
    // mask), the disarming and arming password groups (digits), and the
    // switch linkage tables 1-9 (items 2-29 of the linkage text).
    std::vector<std::array<uint8_t, 7>> armingPeriods;
    std::vector<std::string> disarmPasswords, armPasswords;
    std::map<int, std::vector<std::string>> linkage;
    // Tables read with 0xFC by name: "40", "41" (hex names of the channel-ID
    // tables), "1" ... (string tables), "81" ... "8F" (sub-command tables).
    std::map<std::string, std::vector<std::string>> tables;
    std::array<FloatSet, 15> sub;  // 0x81 ... 0x8F
    AcData ac, meterAc;            // 0x51, 0x53
    DcData dc, meterDc;            // 0x52, 0x54
    MeterData meter;               // 0x55
    // History ring.
    std::deque<HistoryRecord> history;
    PowerLog power;
    size_t historyCapacity = 200;
    uint32_t nextSeq = 1;
    uint32_t readSeq = 1;  // next record "next record" hands out
    uint32_t spanSeq = 1;
    int64_t spanStart = 0, spanEnd = -1;
    bool haveLastSent = false;
    HistoryRecord lastSent;
    int historyIntervalS = 900;  // device seconds between recorded samples
    int64_t nextRecordAt = 0;    // device seconds
    int restarts = 0;
    int reportTable = 1;  // answered to an 0xE1 request without table
    DeviceInfo info;
    // Serial line settings chosen by 0xA1 / 0xA2 (1 = 1200 / "N,8,1").
    int baudChoice = 4;
    int checkChoice = 1;
    // Operation log by (device number, operation number): the reply INFO
    // bytes (flag, time, an unread byte, the fields).
    std::map<std::pair<int, int>, std::string> operationLog;
    // Block transfers: where the next block read of a table goes on, and a
    // block write being gathered.
    std::map<std::string, size_t> blockCursor;
    std::string blockWrite;
    int blockWriteTable = -1;
    // Raw data blocks by type (0 history data, 1 history channel-ID table),
    // read and written whole by the console's block page.
    std::map<int, std::string> dataBlocks;
    std::map<int, size_t> dataBlockCursor;
    // Serial-port state (0x11) and CDMA wiring (0x99), as last chosen.
    int serialState = 0;
    int cdmaWiring = 0;
    // The block request taken last: the same request again is the host
    // resending after a lost reply, answered without taking it twice.
    std::string lastBlockRequest;
    // Real-time values take a step on every poll of them (0x41-0x44, 0x48),
    // so a polling host sees them change without waiting for the drift.
    bool movePerPoll = false;
    uint32_t polls = 0;
    // Special values (0x15) by kind 1 (DS18B20 serial number) and channel.
    std::map<int, std::string> ds18b20;
};

// The operation log a catalogue file describes (Config.ini: DeviceNo,
// "DeviceNo" + device, "DeviceNo" + device + operation), with made-up
// values of each field's type at the device time. Every fourth operation
// has no log. False when the file cannot be read.
bool LoadOperationLog(QelState &s, const std::string &catalogue, int64_t deviceSeconds);
// The records of a power request: floats year, month, day, hour, then one
// consumption per meter; span 1 day (hourly), 2 month (daily), 3 year.
std::vector<std::vector<float>> PowerRecords(const PowerLog &p, int year, int month, int day, int span);
// A table value as blocks carry it: the item read as hex (0 when it is not).
uint32_t BlockValue(const std::string &item);

class QelDevice : public Device {
public:
    QelDevice();
    const char *Kind() const override { return "qel"; }
    void OnBytes(std::string_view bytes, int64_t nowMs) override;
    int64_t NextTimerMs() const override;
    void OnTimer(int64_t nowMs) override;

    QelState &State() { return state_; }
    const QelState &State() const { return state_; }

    // Device clock (seconds on the device's time line) and setting it.
    int64_t ClockSeconds() const;
    void SetClock(int64_t deviceSeconds);
    // Active reports every intervalMs (0: off).
    void SetReportInterval(int intervalMs, int64_t nowMs);
    void SetDriftInterval(int intervalMs, int64_t nowMs);
    // Sends an active report of a table (1 ... 10) now.
    void SendActiveReport(int table, int64_t nowMs);
    // Records a history sample of the current values at the device clock.
    void RecordHistory();
    // The analog word 0x42 sends for a channel.
    uint16_t QuantizedAnalog(size_t channel) const;

    // Handles one complete request frame (from "~" to CR).
    void HandleFrame(const std::string &frame, int64_t nowMs);

    struct Request {
        uint8_t version = 0, adr = 0, cid1 = 0, cid2 = 0;
        std::string info;  // binary INFO bytes
        int64_t nowMs = 0;
    };
    struct Reply {
        uint8_t rtn = 0;
        std::string info;  // binary INFO bytes
        int adr = -1;      // -1: the device address
        bool silent = false;
        bool textInfo = false;  // INFO goes out as its characters, not as hex pairs
    };
    using Handler = Reply (QelDevice::*)(const Request &);
    // CID2 -> handler; one entry per command.
    static const std::map<uint8_t, Handler> &Commands();

private:
    Reply Analog(const Request &);
    Reply Switches(const Request &);
    Reply Alarms(const Request &);
    Reply Integrated(const Request &);
    Reply SubCommand(const Request &);
    Reply IntegratedClock(const Request &);
    Reply LatestRecord(const Request &);
    Reply Restart(const Request &);
    Reply ReadClock(const Request &);
    Reply SetClockCmd(const Request &);
    Reply ReadPeriods(const Request &);
    Reply SetPeriods(const Request &);
    Reply History(const Request &);
    Reply ReadTable(const Request &);
    Reply SetString(const Request &);
    Reply SetStrings(const Request &);
    Reply ReadInts(const Request &);
    Reply SetInt(const Request &);
    Reply ReadUlongs(const Request &);
    Reply SetUlong(const Request &);
    Reply ReadUnified(const Request &);
    Reply SetUnified(const Request &);
    Reply LongFloats(const Request &);
    Reply ReadAddress(const Request &);
    Reply SetAddress(const Request &);
    Reply RemoteControl(const Request &);
    Reply BranchSwitch(const Request &);
    Reply EnergyReset(const Request &);
    Reply AcReply(const Request &);
    Reply DcReply(const Request &);
    Reply MeterReply(const Request &);
    Reply ActiveReportCmd(const Request &);
    Reply DeviceInfoCmd(const Request &);
    Reply SetBaud(const Request &);
    Reply SetCheckMode(const Request &);
    Reply OperationLogCmd(const Request &);
    Reply ReadBlock(const Request &);
    Reply WriteBlock(const Request &);
    Reply ReadArmingPeriod(const Request &);
    Reply SetArmingPeriod(const Request &);
    Reply ReadPasswords(const Request &);
    Reply SetPasswords(const Request &);
    Reply ReadLinkage(int table);
    Reply WriteLinkage(int table, const std::vector<std::string> &items);
    Reply DataBlockRead(const Request &);
    Reply DataBlockWrite(const Request &);
    Reply SerialState(const Request &);
    Reply CdmaWiring(const Request &);
    // Integrated-host data sets and the special value (qel_host.cpp).
    Reply HostIntegrated(const Request &);
    Reply UlongOrAcHistory(const Request &);
    Reply DcHistory(const Request &);
    Reply SpecialValue(const Request &);
    std::string AcInfo(const AcData &d) const;
    std::string DcInfo(const DcData &d) const;
    void MoveOnPoll(uint8_t cid2);
    Reply PowerHistory(const Request &);

    void PutStamp(std::string &o, float version) const;
    std::string RecordInfo(const HistoryRecord *rec, uint16_t remaining) const;
    std::string ReportInfo(int table) const;
    void SendReply(const Request &req, const Reply &reply, const std::vector<Fault> &faults);
    void Drift();

    QelState state_;
    std::string rx_;
    int64_t clockOffset_ = 0;  // device seconds - wall seconds
    int reportMs_ = 0, driftMs_ = 0;
    int64_t nextReportMs_ = -1, nextDriftMs_ = -1;
};

// Fills a state with a plausible small collector.
void DefaultQelState(QelState &s, int64_t deviceSeconds);
// The arming periods, passwords and linkage tables of a fresh device.
void DefaultArmingAndLinkage(QelState &s);
// A linkage table number 1-9 from a table item ("1" ... "9"); 0 otherwise.
int LinkageTableNumber(const std::string &item);
// The raw data blocks of a state: history data from its records, the
// channel-ID table from its table "40".
void DefaultDataBlocks(QelState &s);

}  // namespace devsim
