<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConsoleViews</name>
    <message>
        <source>实时数据</source>
        <translation>Real-time data</translation>
    </message>
    <message>
        <source>获取模拟量量化数据(定点数)</source>
        <translation>Get analog values (fixed-point)</translation>
    </message>
    <message>
        <source>获取开关量状态</source>
        <translation>Get digital states</translation>
    </message>
    <message>
        <source>获取告警状态</source>
        <translation>Get alarm states</translation>
    </message>
    <message>
        <source>获取综合数据</source>
        <translation>Get all data</translation>
    </message>
    <message>
        <source>连续获取综合数据</source>
        <translation>Poll all data</translation>
    </message>
    <message>
        <source>次命令</source>
        <translation>Sub-command</translation>
    </message>
    <message>
        <source>次命令：</source>
        <translation>Sub-command:</translation>
    </message>
    <message>
        <source>获取次命令表配置</source>
        <translation>Get sub-command table</translation>
    </message>
    <message>
        <source>次命令取实时数据</source>
        <translation>Sub-command data</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>保存EXCEL</source>
        <translation>Save Excel</translation>
    </message>
    <message>
        <source>载入EXCEL通道表</source>
        <translation>Load channel table</translation>
    </message>
    <message>
        <source>保存EXCEL通道表</source>
        <translation>Save channel table</translation>
    </message>
    <message>
        <source>专用数据</source>
        <translation>Special data</translation>
    </message>
    <message>
        <source>类型：</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>通道：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>获取数据</source>
        <translation>Get data</translation>
    </message>
    <message>
        <source>数值：</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>时段操作</source>
        <translation>Periods</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>时段选择</source>
        <translation>Time slots</translation>
    </message>
    <message>
        <source>星期选择</source>
        <translation>Weekdays</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>时段号</source>
        <translation>Slot</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>读时段</source>
        <translation>Read periods</translation>
    </message>
    <message>
        <source>设置时段</source>
        <translation>Write periods</translation>
    </message>
    <message>
        <source>密码操作</source>
        <translation>Passwords</translation>
    </message>
    <message>
        <source>密码%1</source>
        <translation>Password %1</translation>
    </message>
    <message>
        <source>布防密码组</source>
        <translation>Arming passwords</translation>
    </message>
    <message>
        <source>撤防密码组</source>
        <translation>Disarming passwords</translation>
    </message>
    <message>
        <source>读密码组</source>
        <translation>Read passwords</translation>
    </message>
    <message>
        <source>设置密码组</source>
        <translation>Write passwords</translation>
    </message>
    <message>
        <source>数据类型</source>
        <translation>Data type</translation>
    </message>
    <message>
        <source>块的大小</source>
        <translation>Block size</translation>
    </message>
    <message>
        <source>读块数据</source>
        <translation>Read block</translation>
    </message>
    <message>
        <source>写块数据</source>
        <translation>Write block</translation>
    </message>
    <message>
        <source>发送数据</source>
        <translation>Data to send</translation>
    </message>
    <message>
        <source>接收数据</source>
        <translation>Data received</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choice</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>载入通道ID配置(EXL)</source>
        <translation>Load channel IDs (Excel)</translation>
    </message>
    <message>
        <source>选择表：</source>
        <translation>Sheet:</translation>
    </message>
    <message>
        <source>写入Ini文件</source>
        <translation>Write ini file</translation>
    </message>
    <message>
        <source>添加子设备编号：</source>
        <translation>Sub-device no.:</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>通道名</source>
        <translation>Channel name</translation>
    </message>
    <message>
        <source>通道ID</source>
        <translation>Channel ID</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>Select none</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>载入MDB</source>
        <translation>Load MDB</translation>
    </message>
    <message>
        <source>保存MDB</source>
        <translation>Save MDB</translation>
    </message>
    <message>
        <source>载入EXCEL</source>
        <translation>Load Excel</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>一键操作</source>
        <translation>Run all</translation>
    </message>
    <message>
        <source>设备：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>版本：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>命令条数：</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>停止操作</source>
        <translation>Stop run</translation>
    </message>
    <message>
        <source>配置说明：</source>
        <translation>Notes:</translation>
    </message>
    <message>
        <source>一键操作配置</source>
        <translation>Command list</translation>
    </message>
    <message>
        <source>增加版本</source>
        <translation>Add version</translation>
    </message>
    <message>
        <source>修改设备</source>
        <translation>Rename device</translation>
    </message>
    <message>
        <source>修改版本</source>
        <translation>Rename version</translation>
    </message>
    <message>
        <source>删除版本</source>
        <translation>Delete version</translation>
    </message>
    <message>
        <source>增加设备</source>
        <translation>Add device</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>锁住信息</source>
        <translation>Lock fields</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>导入init文件</source>
        <translation>Import ini file</translation>
    </message>
    <message>
        <source>命令：</source>
        <translation>Command:</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>参数：</source>
        <translation>Parameter:</translation>
    </message>
    <message>
        <source>下条命令间隔时间(ms)：</source>
        <translation>Gap to next command (ms):</translation>
    </message>
    <message>
        <source>失败重发间隔时间(ms)：</source>
        <translation>Resend gap after failure (ms):</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>备份ini文件</source>
        <translation>Back up ini file</translation>
    </message>
    <message>
        <source>导出此配置</source>
        <translation>Export this list</translation>
    </message>
    <message>
        <source>读取历史数据</source>
        <translation>Read history</translation>
    </message>
    <message>
        <source>设备序号</source>
        <translation>Device no.</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>Keep data</translation>
    </message>
    <message>
        <source>保存Excel</source>
        <translation>Save Excel</translation>
    </message>
    <message>
        <source>保存Txt</source>
        <translation>Save text</translation>
    </message>
    <message>
        <source>获取记录方式</source>
        <translation>Records to read</translation>
    </message>
    <message>
        <source>读取所有未读记录</source>
        <translation>All unread records</translation>
    </message>
    <message>
        <source>读取所有记录</source>
        <translation>All records</translation>
    </message>
    <message>
        <source>指定时间读取记录</source>
        <translation>Records between dates</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>高级操作</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>取下一条记录</source>
        <translation>Next record</translation>
    </message>
    <message>
        <source>只取实时最新记录</source>
        <translation>Latest record only</translation>
    </message>
    <message>
        <source>指针移到最老位置</source>
        <translation>Move to oldest</translation>
    </message>
    <message>
        <source>固定位置取记录</source>
        <translation>Record at position</translation>
    </message>
    <message>
        <source>获取所有未读记录</source>
        <translation>All unread records</translation>
    </message>
    <message>
        <source>指定时段取记录</source>
        <translation>Records in period</translation>
    </message>
    <message>
        <source>是否校正时间</source>
        <translation>Correct time</translation>
    </message>
    <message>
        <source>是否重取</source>
        <translation>Read again</translation>
    </message>
    <message>
        <source>记录位置：</source>
        <translation>Position:</translation>
    </message>
    <message>
        <source>时段：</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>读取参数</source>
        <translation>Read parameters</translation>
    </message>
    <message>
        <source>获取40表配置</source>
        <translation>Get table 40 layout</translation>
    </message>
    <message>
        <source>日期选择：</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>读取一日数据</source>
        <translation>One day</translation>
    </message>
    <message>
        <source>读取一月数据</source>
        <translation>One month</translation>
    </message>
    <message>
        <source>读取一年数据</source>
        <translation>One year</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>选择表号：</source>
        <translation>Table:</translation>
    </message>
    <message>
        <source>配置参数</source>
        <translation>Write parameters</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save parameters</translation>
    </message>
    <message>
        <source>载入参数</source>
        <translation>Load parameters</translation>
    </message>
    <message>
        <source>开关量输入</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>全部一般关联</source>
        <translation>Link all</translation>
    </message>
    <message>
        <source>全部无关联</source>
        <translation>Link none</translation>
    </message>
    <message>
        <source>开关量输出</source>
        <translation>Digital outputs</translation>
    </message>
    <message>
        <source>输出表达式</source>
        <translation>Output expression</translation>
    </message>
    <message>
        <source>路号 ：</source>
        <translation>Output:</translation>
    </message>
    <message>
        <source>输出告警状态：</source>
        <translation>Alarm state:</translation>
    </message>
    <message>
        <source>关系 ：</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>路号</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>删除此路通道</source>
        <translation>Remove this input</translation>
    </message>
    <message>
        <source>选择关联输入</source>
        <translation>Linked inputs</translation>
    </message>
    <message>
        <source>增加关联输入</source>
        <translation>Add linked input</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>新地址：</source>
        <translation>New address:</translation>
    </message>
    <message>
        <source>设置主机地址</source>
        <translation>Set address</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Clock</translation>
    </message>
    <message>
        <source>日期：</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>读</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>设成系统时间</source>
        <translation>Set to system time</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device info</translation>
    </message>
    <message>
        <source>通讯波特率</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设备操作日志查询</source>
        <translation>Operation log</translation>
    </message>
    <message>
        <source>操作：</source>
        <translation>Operation:</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>查询所有记录</source>
        <translation>Query all</translation>
    </message>
    <message>
        <source>保存信息</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>表号：</source>
        <translation>Table:</translation>
    </message>
    <message>
        <source>块读取参数</source>
        <translation>Block read</translation>
    </message>
    <message>
        <source>块配置参数</source>
        <translation>Block write</translation>
    </message>
    <message>
        <source>获取ID对应名称</source>
        <translation>Look up names</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>读取信息</source>
        <translation>Read info</translation>
    </message>
    <message>
        <source>配置信息</source>
        <translation>Write info</translation>
    </message>
    <message>
        <source>通道号：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>通道值：</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>载入文件</source>
        <translation>Load file</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>选择配置表：</source>
        <translation>Layout sheet:</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>First page</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>尾页</source>
        <translation>Last page</translation>
    </message>
    <message>
        <source>跳转页</source>
        <translation>Go to page</translation>
    </message>
    <message>
        <source>跳转行</source>
        <translation>Go to row</translation>
    </message>
    <message>
        <source>总记录条数:</source>
        <translation>Records:</translation>
    </message>
    <message>
        <source>页数:</source>
        <translation>Pages:</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Save all</translation>
    </message>
    <message>
        <source>日期保存</source>
        <translation>Save by date</translation>
    </message>
    <message>
        <source>起始行：</source>
        <translation>First row:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>反编译</source>
        <translation>Convert back</translation>
    </message>
    <message>
        <source>请输入正确的页数</source>
        <translation>Enter a valid page number</translation>
    </message>
    <message>
        <source>请输入正确的行号</source>
        <translation>Enter a valid row number</translation>
    </message>
    <message>
        <source>正在建立日期索引...</source>
        <translation>Building the date index...</translation>
    </message>
    <message>
        <source>文件已被改短，请重新载入</source>
        <translation>The file was shortened; load it again</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>选择通道</source>
        <translation>Choose channels</translation>
    </message>
    <message>
        <source>保存到“流文件结构”</source>
        <translation>Save to the stream-file layout workbook</translation>
    </message>
    <message>
        <source>正在保存...</source>
        <translation>Saving...</translation>
    </message>
    <message>
        <source>反编前请选择正确的配置表，是否开始？</source>
        <translation>Choose the right layout sheet before converting. Start?</translation>
    </message>
    <message>
        <source>正在转换...</source>
        <translation>Converting...</translation>
    </message>
    <message>
        <source>快速读取</source>
        <translation>Fast read</translation>
    </message>
    <message>
        <source>应答后%1毫秒即发下一条（不等100毫秒）；一旦无应答或坏帧，其余改回正常间隔</source>
        <translation>Send the next request %1 ms after a reply (not 100 ms); after a missing reply or a bad frame the rest go at the normal gap</translation>
    </message>
</context>
<context>
    <name>console::CaptureAction</name>
    <message>
        <source>抓包</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>收发的每一块数据存入 pcapng 文件，可用 Wireshark 打开</source>
        <translation>Record every chunk sent and received into a pcapng file (opens in Wireshark)</translation>
    </message>
    <message>
        <source>抓包已结束：%1</source>
        <translation>Capture ended: %1</translation>
    </message>
    <message>
        <source>抓包文件(*.pcapng)|*.pcapng</source>
        <translation>Capture file (*.pcapng)|*.pcapng</translation>
    </message>
    <message>
        <source>抓包开始：%1</source>
        <translation>Capture started: %1</translation>
    </message>
</context>
<context>
    <name>console::HelpWindow</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>&lt;h2&gt;找不到帮助文件&lt;/h2&gt;&lt;p&gt;帮助应在：&lt;code&gt;%1&lt;/code&gt;&lt;/p&gt;&lt;p&gt;程序安装后该文件随程序提供；请确认它存在并可读。&lt;/p&gt;</source>
        <translation>&lt;h2&gt;Help file not found&lt;/h2&gt;&lt;p&gt;The help should be at: &lt;code&gt;%1&lt;/code&gt;&lt;/p&gt;&lt;p&gt;It is installed with the program; check that it is there and can be read.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>console::HistoryPlot</name>
    <message>
        <source>第%1列</source>
        <translation>Column %1</translation>
    </message>
</context>
<context>
    <name>console::TForm1</name>
    <message>
        <source>基本信息</source>
        <translation>Basic info</translation>
    </message>
    <message>
        <source>基本命令</source>
        <translation>Basic commands</translation>
    </message>
    <message>
        <source>获取历史数据</source>
        <translation>History</translation>
    </message>
    <message>
        <source>用电量专用取历史数据</source>
        <translation>Power history</translation>
    </message>
    <message>
        <source>获取专用数据</source>
        <translation>Special data</translation>
    </message>
    <message>
        <source>参数配置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>遥控</source>
        <translation>Remote control</translation>
    </message>
    <message>
        <source>专用或特殊型命令</source>
        <translation>Special commands</translation>
    </message>
    <message>
        <source>开关量输入输出连动</source>
        <translation>I/O linkage</translation>
    </message>
    <message>
        <source>下载配置表</source>
        <translation>Config download</translation>
    </message>
    <message>
        <source>布防操作</source>
        <translation>Arming</translation>
    </message>
    <message>
        <source>查看流文件</source>
        <translation>Stream file</translation>
    </message>
    <message>
        <source>通道号与通道名</source>
        <translation>Channel IDs and names</translation>
    </message>
    <message>
        <source>数据块处理</source>
        <translation>Data blocks</translation>
    </message>
    <message>
        <source>采集信息</source>
        <translation>Acquisition</translation>
    </message>
    <message>
        <source>辅助工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>本次会话：发送次数、得到应答、无应答、丢弃的坏帧、迟到或重复的应答、响应时间（最后一字节发出到应答收齐）</source>
        <translation>This session: requests sent, replies, no reply, bad frames dropped, late or duplicate replies, response time (last byte sent to reply complete)</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>智能设备测试</source>
        <translation>Smart device test</translation>
    </message>
    <message>
        <source>动态库管理</source>
        <translation>Library manager</translation>
    </message>
    <message>
        <source>串口调试</source>
        <translation>Serial tools</translation>
    </message>
    <message>
        <source>串口监听Snoop</source>
        <translation>Serial snoop</translation>
    </message>
    <message>
        <source>数据处理</source>
        <translation>Data processing</translation>
    </message>
    <message>
        <source>会话日志</source>
        <translation>Session log</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>通用设备</source>
        <translation>General device</translation>
    </message>
    <message>
        <source>za设备</source>
        <translation>za device</translation>
    </message>
    <message>
        <source>数据包可变</source>
        <translation>Variable packets</translation>
    </message>
    <message>
        <source>E（偶数）</source>
        <translation>E (even)</translation>
    </message>
    <message>
        <source>M（标记）</source>
        <translation>M (mark)</translation>
    </message>
    <message>
        <source>N（缺省）</source>
        <translation>N (none)</translation>
    </message>
    <message>
        <source>O（奇数）</source>
        <translation>O (odd)</translation>
    </message>
    <message>
        <source>S（空格）</source>
        <translation>S (space)</translation>
    </message>
    <message>
        <source>开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>查找最新的串口</source>
        <translation>Search for serial ports</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>校验：</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>数据位：</source>
        <translation>Data bits:</translation>
    </message>
    <message>
        <source>停止位：</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>IP：</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>网络口设置</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>数据包长度(字节)：</source>
        <translation>Packet length (bytes):</translation>
    </message>
    <message>
        <source>间隔时间(ms)：</source>
        <translation>Gap (ms):</translation>
    </message>
    <message>
        <source>数据包设置</source>
        <translation>Packets</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set up</translation>
    </message>
    <message>
        <source>通信类型</source>
        <translation>Link type</translation>
    </message>
    <message>
        <source>动态库连接</source>
        <translation>Library link</translation>
    </message>
    <message>
        <source>定时操作</source>
        <translation>Timed send</translation>
    </message>
    <message>
        <source>定时发送</source>
        <translation>Start sending</translation>
    </message>
    <message>
        <source>停止发送</source>
        <translation>Stop sending</translation>
    </message>
    <message>
        <source>间隔时间(毫秒) </source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>获取地址</source>
        <translation>Get address</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>设备地址：</source>
        <translation>Device address:</translation>
    </message>
    <message>
        <source>ASC码显示</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>HEX制显示</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show time</translation>
    </message>
    <message>
        <source>每行信息前加毫秒时间戳</source>
        <translation>Put a millisecond time stamp before each line</translation>
    </message>
    <message>
        <source>清空信息</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>发送次数：%1</source>
        <translation>Sent: %1</translation>
    </message>
    <message>
        <source>成功次数：%1</source>
        <translation>Succeeded: %1</translation>
    </message>
</context>
<context>
    <name>monconsole</name>
    <message>
        <source>无法读取标准输入</source>
        <translation>Cannot read standard input</translation>
    </message>
    <message>
        <source>标准输入：脚本过大（最多 %1 字节）</source>
        <translation>Standard input: script too large (at most %1 bytes)</translation>
    </message>
    <message>
        <source>monconsole: 无法读取脚本：%1</source>
        <translation>monconsole: cannot read the script: %1</translation>
    </message>
    <message>
        <source>程序目录：%1</source>
        <translation>Program folder: %1</translation>
    </message>
    <message>
        <source>资源目录：%1</source>
        <translation>Resource folder: %1</translation>
    </message>
    <message>
        <source>库目录：%1</source>
        <translation>Library folder: %1</translation>
    </message>
    <message>
        <source>用户目录：%1</source>
        <translation>User folder: %1</translation>
    </message>
    <message>
        <source>找到：%1</source>
        <translation>Found: %1</translation>
    </message>
    <message>
        <source>缺少：%1</source>
        <translation>Missing: %1</translation>
    </message>
    <message>
        <source>找到通信库：%1</source>
        <translation>Found link library: %1</translation>
    </message>
    <message>
        <source>缺少通信库：%1</source>
        <translation>Missing link library: %1</translation>
    </message>
    <message>
        <source>会话日志文件夹：%1（今天的文件：%2）</source>
        <translation>Session log folder: %1 (today&apos;s file: %2)</translation>
    </message>
    <message>
        <source>无法打开文件管理器。会话日志在：
%1</source>
        <translation>Cannot open the file manager. The session log is in:
%1</translation>
    </message>
    <message>
        <source>会话日志无法写入：%1</source>
        <translation>Session log cannot be written: %1</translation>
    </message>
    <message>
        <source>会话开始  monconsole %1  进程 %2</source>
        <translation>Session start  monconsole %1  pid %2</translation>
    </message>
    <message>
        <source>==== 会话结束</source>
        <translation>==== Session end</translation>
    </message>
    <message>
        <source>窗口标题：%1</source>
        <translation>Window title: %1</translation>
    </message>
</context>
</TS>
