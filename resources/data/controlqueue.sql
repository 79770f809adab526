-- The control-queue tables the protocol libraries read, empty: built into
-- data/dgmj.db beside the bench so "测试控制生成器" connects with its
-- defaults (server ".", database "dgmj") before any platform database is
-- at hand.
create table if not exists ControlQueue (
    Number        integer primary key,
    CollectID     integer,
    CtrlParam     varchar(8000),
    CompleteState integer,
    CompleteTime  timestamp
);
create table if not exists CfgSpUnitType (SpUnitTypeID integer, DLLName varchar(64));
create table if not exists CfgSpUnit (SpUnitID integer, SpUnitTypeID integer);
create table if not exists CfgSpCode (SpUnitID integer, CodeID integer);
create table if not exists CfgChannel (CodeID integer, ChannelID integer);
create table if not exists MjCfgDoor (ControlID integer, DoorState integer, ReportStateTime timestamp);
