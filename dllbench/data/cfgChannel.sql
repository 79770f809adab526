-- Channel-name database of the bench: data/<file> beside the program, the
-- file named by ReturnChannelParamFile in section [dllbenchConfig] of
-- CVISPConfig.ini. One row names one channel of one command's reply.
--   sqlite3 data/channels.db < cfgChannel.sql
create table if not exists cfgChannel (
    CodeNo    integer not null,  -- command code, e.g. 1000
    ChannelNo integer not null,  -- 0 .. 999, the row of the channel list
    ShowName  text    not null   -- caption shown instead of the number
);
create index if not exists cfgChannel_code on cfgChannel (CodeNo);
