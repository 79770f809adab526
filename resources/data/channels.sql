-- Channel names the bench shows beside the values of a reply, for the demo
-- collector of devsim (devsim/scenarios/collector.ini). Built into
-- data/channels.db beside the programs.
create table if not exists cfgChannel (
    CodeNo    integer not null,
    ChannelNo integer not null,
    ShowName  text    not null
);
create index if not exists cfgChannel_code on cfgChannel (CodeNo);
delete from cfgChannel;
insert into cfgChannel values
 (1000, 0, '通道数'), (1000, 1, 'A相电压'), (1000, 2, 'B相电压'), (1000, 3, 'C相电压'),
 (1000, 4, '市电频率'), (1000, 5, '直流电压'), (1000, 6, '负载电流'), (1000, 7, '机房温度'),
 (1000, 8, '机房湿度'), (1000, 9, '备用传感器'),
 (1003, 0, '类型'), (1003, 1, 'A相电压'), (1003, 2, 'B相电压'), (1003, 3, 'C相电压'),
 (1003, 4, '市电频率'), (1003, 5, '直流电压'), (1003, 6, '负载电流'), (1003, 7, '机房温度'),
 (1003, 8, '机房湿度'),
 (1001, 0, '通道数'), (1001, 1, '市电停电'), (1001, 2, '门磁'), (1001, 3, '烟感'), (1001, 4, '水浸'),
 (1001, 5, '红外'), (1001, 6, '空调故障'), (1001, 7, '防雷'), (1001, 8, '油机运行');
