// The Qel command catalogue: names, lists, parameter templates and the two
// code maps. Texts are delivered in GBK, built once on first use.
#pragma once
#include <string>

namespace qel {

// The sent CID2 of 1008 carries this private value; its low byte is 0xFC
// like 2014 and 2015, but the composer and analyser can tell them apart.
constexpr int kChannelIdCid2 = 0x1FC;

struct TQelCommand {
    int code = 0;
    std::string name;       // "code--name"
    std::string listLine;   // the line of the group list, without CR LF
    std::string paramList;  // numbered template lines
    int paramCount = 0;
    std::string paramNames[3];
};

// Commands in a group (1..3); 0 otherwise.
int GroupCount(int group);
// nullptr for an unknown code.
const TQelCommand *FindCommand(int code);
// The group's list text; empty for an unknown group.
const std::string &GroupList(int group);
const std::string &DllInfo();
// "命令名出错！" in GBK.
const std::string &BadNameText();

// CID2 sent for a code / CID2 its reply is analysed as; 0 when unknown.
int SendCid2(int code);
int ReplyCid2(int code);

}  // namespace qel
