-- Channel names the bench shows beside the values of a reply, for the demo
-- devices of devsim (devsim/scenarios/collector.ini and aircon.ini). Built
-- into data/channels.db beside the programs. Libraries number their
-- commands alike, so each row names its library (the file name without
-- its extension); a row with an empty Library serves every library.
drop table if exists cfgChannel;
create table cfgChannel (
    Library   text    not null default '',
    CodeNo    integer not null,
    ChannelNo integer not null,
    ShowName  text    not null
);
create index cfgChannel_code on cfgChannel (CodeNo, Library);
insert into cfgChannel (Library, CodeNo, ChannelNo, ShowName) values
 ('qelproto', 1000, 0, '通道数'), ('qelproto', 1000, 1, 'A相电压'), ('qelproto', 1000, 2, 'B相电压'),
 ('qelproto', 1000, 3, 'C相电压'), ('qelproto', 1000, 4, '市电频率'), ('qelproto', 1000, 5, '直流电压'),
 ('qelproto', 1000, 6, '负载电流'), ('qelproto', 1000, 7, '机房温度'), ('qelproto', 1000, 8, '机房湿度'),
 ('qelproto', 1000, 9, '备用传感器'),
 ('qelproto', 1003, 0, '类型'), ('qelproto', 1003, 1, 'A相电压'), ('qelproto', 1003, 2, 'B相电压'),
 ('qelproto', 1003, 3, 'C相电压'), ('qelproto', 1003, 4, '市电频率'), ('qelproto', 1003, 5, '直流电压'),
 ('qelproto', 1003, 6, '负载电流'), ('qelproto', 1003, 7, '机房温度'), ('qelproto', 1003, 8, '机房湿度'),
 ('qelproto', 1001, 0, '通道数'), ('qelproto', 1001, 1, '市电停电'), ('qelproto', 1001, 2, '门磁'),
 ('qelproto', 1001, 3, '烟感'), ('qelproto', 1001, 4, '水浸'), ('qelproto', 1001, 5, '红外'),
 ('qelproto', 1001, 6, '空调故障'), ('qelproto', 1001, 7, '防雷'), ('qelproto', 1001, 8, '油机运行'),
 -- Hv27 0x41: the count, the status byte, then the analog values (x0.01).
 ('hvproto', 1000, 0, '通道数'), ('hvproto', 1000, 1, '状态字节'), ('hvproto', 1000, 2, '模拟量1'),
 ('hvproto', 1000, 3, '模拟量2'), ('hvproto', 1000, 4, '模拟量3'), ('hvproto', 1000, 5, '模拟量4'),
 ('hvproto', 1000, 6, '模拟量5'), ('hvproto', 1000, 7, '模拟量6'),
 -- Hv27 0x46: the count, four values (x0.1), then the eleven state bytes.
 ('hvproto', 1001, 0, '通道数'), ('hvproto', 1001, 1, '回风温度'), ('hvproto', 1001, 2, '送风温度'),
 ('hvproto', 1001, 3, '湿度'), ('hvproto', 1001, 4, '设定温度'), ('hvproto', 1001, 5, '运行状态'),
 ('hvproto', 1001, 6, '状态2'), ('hvproto', 1001, 7, '状态3'), ('hvproto', 1001, 8, '状态4'),
 ('hvproto', 1001, 9, '状态5'), ('hvproto', 1001, 10, '状态6'), ('hvproto', 1001, 11, '状态7'),
 ('hvproto', 1001, 12, '状态8'), ('hvproto', 1001, 13, '状态9'), ('hvproto', 1001, 14, '状态10'),
 ('hvproto', 1001, 15, '状态11');
