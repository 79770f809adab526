<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>plot::BarView</name>
    <message>
        <source>导出图片</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
</context>
<context>
    <name>plot::GridSampler</name>
    <message>
        <source>通道%1</source>
        <translation>Channel %1</translation>
    </message>
</context>
<context>
    <name>plot::PlotPanel</name>
    <message>
        <source>曲线通道（勾选）：</source>
        <translation>Channels to plot (tick):</translation>
    </message>
</context>
<context>
    <name>plot::PlotView</name>
    <message>
        <source>模拟量</source>
        <translation>Analog</translation>
    </message>
    <message>
        <source>开关量</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>导出图片</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>无法生成图片</source>
        <translation>The picture could not be made</translation>
    </message>
    <message>
        <source>保存失败：</source>
        <translation>Saving failed: </translation>
    </message>
</context>
<context>
    <name>plot::RecordsPanel</name>
    <message>
        <source>曲线通道（勾选）：</source>
        <translation>Channels to plot (tick):</translation>
    </message>
    <message>
        <source>柱状图通道（勾选）：</source>
        <translation>Channels for bars (tick):</translation>
    </message>
    <message>
        <source>按小时</source>
        <translation>Per hour</translation>
    </message>
    <message>
        <source>按日</source>
        <translation>Per day</translation>
    </message>
    <message>
        <source>按月</source>
        <translation>Per month</translation>
    </message>
    <message>
        <source>合计：</source>
        <translation>Sum:</translation>
    </message>
    <message>
        <source>%1条记录没有可读的时间，未画出</source>
        <translation>%1 record(s) without a readable time, not drawn</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Sum</translation>
    </message>
    <message>
        <source>%1条记录没有可读的时间，未计入</source>
        <translation>%1 record(s) without a readable time, not counted</translation>
    </message>
    <message>
        <source>时段过多，只显示最近的%1个</source>
        <translation>Too many periods: only the latest %1 are shown</translation>
    </message>
</context>
</TS>
