<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>bench::BenchPlots</name>
    <message>
        <source>通道曲线</source>
        <translation>Channel plot</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>响应时间</source>
        <translation>Response times</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>响应时间（毫秒）</source>
        <translation>Response time (ms)</translation>
    </message>
    <message>
        <source>响应时间（毫秒）：尚无正常应答</source>
        <translation>Response time (ms): no good reply yet</translation>
    </message>
    <message>
        <source>响应时间（毫秒）：%1次，最短%2，平均%3，最长%4</source>
        <translation>Response time (ms): %1 replies, shortest %2, average %3, longest %4</translation>
    </message>
</context>
<context>
    <name>bench::DvrLink</name>
    <message>
        <source>端口号&quot;%1&quot;不合法</source>
        <translation>Invalid port number &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: 登录或打开透明通道失败</source>
        <translation>%1: login or opening the transparent channel failed</translation>
    </message>
    <message>
        <source>%1: 发送失败</source>
        <translation>%1: send failed</translation>
    </message>
</context>
<context>
    <name>bench::HeadlessRun</name>
    <message>
        <source>--dll 未给出</source>
        <translation>--dll not given</translation>
    </message>
    <message>
        <source>--port 和 --tcp 须给出其一</source>
        <translation>give one of --port and --tcp</translation>
    </message>
    <message>
        <source>命令编码&quot;%1&quot;不合法</source>
        <translation>Invalid command code &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--count &quot;%1&quot; 须为正整数</source>
        <translation>--count &quot;%1&quot; must be a positive integer</translation>
    </message>
    <message>
        <source>--interval &quot;%1&quot; 须为正整数</source>
        <translation>--interval &quot;%1&quot; must be a positive integer</translation>
    </message>
    <message>
        <source>协议库 %1 不能使用</source>
        <translation>Protocol library %1 cannot be used</translation>
    </message>
    <message>
        <source>协议库没有命令 %1</source>
        <translation>The protocol library has no command %1</translation>
    </message>
    <message>
        <source>命令 %1 只有 %2 个参数</source>
        <translation>Command %1 has only %2 parameters</translation>
    </message>
    <message>
        <source>串口参数&quot;%1&quot;不合法</source>
        <translation>Invalid serial settings &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--tcp &quot;%1&quot; 须为 HOST:PORT</source>
        <translation>--tcp &quot;%1&quot; must be HOST:PORT</translation>
    </message>
    <message>
        <source>连接 %1 失败：%2</source>
        <translation>Connecting to %1 failed: %2</translation>
    </message>
</context>
<context>
    <name>bench::Main</name>
    <message>
        <source>低端调试工具</source>
        <translation>Low-end debug tool</translation>
    </message>
</context>
<context>
    <name>bench::ParamSheet</name>
    <message>
        <source>请先选择命令！</source>
        <translation>Select a command first!</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Save failed: %1</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>所选DLL或命令不匹配,请选择对应得命令！</source>
        <translation>The selected DLL or command does not match; select the matching command!</translation>
    </message>
    <message>
        <source>转换失败！</source>
        <translation>Conversion failed!</translation>
    </message>
</context>
<context>
    <name>bench::TFormDeBug</name>
    <message>
        <source>调试窗口</source>
        <translation>Debug window</translation>
    </message>
    <message>
        <source>摸拟串口产生OnComm</source>
        <translation>Simulate serial OnComm</translation>
    </message>
    <message>
        <source>产生OnCom</source>
        <translation>Raise OnCom</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
</context>
<context>
    <name>bench::TFormInputPhoneNum</name>
    <message>
        <source>请输入电话号码</source>
        <translation>Enter phone number</translation>
    </message>
    <message>
        <source>确定(&amp;O)</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>放弃(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>bench::TFormTest</name>
    <message>
        <source>正常</source>
        <translation>good</translation>
    </message>
    <message>
        <source>校验错</source>
        <translation>checksum error</translation>
    </message>
    <message>
        <source>返回码错</source>
        <translation>RTN error</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>未发出</source>
        <translation>unsent</translation>
    </message>
    <message>
        <source>无效应答</source>
        <translation>invalid reply</translation>
    </message>
    <message>
        <source>迟到应答</source>
        <translation>late reply</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>mismatched reply</translation>
    </message>
    <message>
        <source>参数名</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>参数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>通道号</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>通道值</source>
        <translation>Channel value</translation>
    </message>
    <message>
        <source>返回码：</source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>串口故障：</source>
        <translation>Serial port fault: </translation>
    </message>
    <message>
        <source>网口连接失败：</source>
        <translation>Network connection failed: </translation>
    </message>
    <message>
        <source>关闭端口成功！</source>
        <translation>Port closed!</translation>
    </message>
    <message>
        <source>SOCK连接成功!</source>
        <translation>Socket connected!</translation>
    </message>
    <message>
        <source>打开端口成功！</source>
        <translation>Port opened!</translation>
    </message>
    <message>
        <source>打开端口失败！</source>
        <translation>Opening the port failed!</translation>
    </message>
    <message>
        <source>视频口故障：</source>
        <translation>Video port fault: </translation>
    </message>
    <message>
        <source>DLL连接错误！</source>
        <translation>DLL connection error!</translation>
    </message>
    <message>
        <source>%1 不是协议库：没有协议库的导出函数</source>
        <translation>%1 is not a protocol library: it has none of the protocol library&apos;s exports</translation>
    </message>
    <message>
        <source>没有命令</source>
        <translation>no commands</translation>
    </message>
    <message>
        <source>不提供工作区</source>
        <translation>no work area</translation>
    </message>
    <message>
        <source>%1 不是协议库：%2</source>
        <translation>%1 is not a protocol library: %2</translation>
    </message>
    <message>
        <source>DLL连接成功！</source>
        <translation>DLL connected!</translation>
    </message>
    <message>
        <source>版本信息:无</source>
        <translation>Version info: none</translation>
    </message>
    <message>
        <source>DLL连接错误或DLL文件名出错！</source>
        <translation>DLL connection error or bad DLL file name!</translation>
    </message>
    <message>
        <source>已连接 %1</source>
        <translation>Connected %1</translation>
    </message>
    <message>
        <source>已打开 %1</source>
        <translation>Opened %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>已关闭 %1</source>
        <translation>Closed %1</translation>
    </message>
    <message>
        <source>响应时间：%1 ms</source>
        <translation>Response time: %1 ms</translation>
    </message>
    <message>
        <source>时间间隔%1毫秒短于命令和应答在线路上所需的%2毫秒：每次发送等上一次应答结束后再发出</source>
        <translation>Interval %1 ms is shorter than the %2 ms the command and its reply need on the line: each send waits until the previous reply has ended</translation>
    </message>
    <message>
        <source>发送 %1</source>
        <translation>Sent %1</translation>
    </message>
    <message>
        <source>待回 1</source>
        <translation>pending 1</translation>
    </message>
    <message>
        <source>主动上报 %1</source>
        <translation>reports %1</translation>
    </message>
    <message>
        <source>响应 最小/平均/最大 %1/%2/%3 ms</source>
        <translation>Response min/avg/max %1/%2/%3 ms</translation>
    </message>
    <message>
        <source>响应 -</source>
        <translation>Response -</translation>
    </message>
    <message>
        <source>上一次发送还在等待应答，结束后发出</source>
        <translation>The previous send is still waiting for its reply; this one goes after it</translation>
    </message>
    <message>
        <source>参数输入不合法！！！</source>
        <translation>Invalid parameter input!</translation>
    </message>
    <message>
        <source>初始化错误！！！</source>
        <translation>Initialisation error!</translation>
    </message>
    <message>
        <source>应答不完整（%1 字符），已丢弃</source>
        <translation>Incomplete reply (%1 characters), discarded</translation>
    </message>
    <message>
        <source>无应答（等待 %1 ms）</source>
        <translation>No reply (waited %1 ms)</translation>
    </message>
    <message>
        <source>无效应答：收到的字节不是可读的应答</source>
        <translation>Invalid reply: the bytes received are not a readable reply</translation>
    </message>
    <message>
        <source>重复应答（不计入本次发送）：%1</source>
        <translation>Duplicate reply (not counted for this send): %1</translation>
    </message>
    <message>
        <source>迟到应答（不计入本次发送）：%1</source>
        <translation>Late reply (not counted for this send): %1</translation>
    </message>
    <message>
        <source>主动上报（命令编码为%1）：%2</source>
        <translation>Report (command code %1): %2</translation>
    </message>
    <message>
        <source>命令编码为%1</source>
        <translation>Command code %1</translation>
    </message>
    <message>
        <source>命令字节%1，所发为%2</source>
        <translation>command byte %1, sent %2</translation>
    </message>
    <message>
        <source>命令编码为%1，所发为%2</source>
        <translation>command code %1, sent %2</translation>
    </message>
    <message>
        <source>应答与所发命令不符（%1），未解析</source>
        <translation>Reply does not match the command sent (%1), not analysed</translation>
    </message>
    <message>
        <source>通信正常！！！</source>
        <translation>Communication OK!</translation>
    </message>
    <message>
        <source>通道数为%1</source>
        <translation>Channel count %1</translation>
    </message>
    <message>
        <source>校验错误或其他错误！</source>
        <translation>Checksum error or other error!</translation>
    </message>
    <message>
        <source>校验错：%1</source>
        <translation>Checksum error: %1</translation>
    </message>
    <message>
        <source>主动上报（协议库未解析）</source>
        <translation>Report (not analysed by the protocol library)</translation>
    </message>
    <message>
        <source>返回码%1</source>
        <translation>RTN %1</translation>
    </message>
    <message>
        <source>有效帧</source>
        <translation>valid frame</translation>
    </message>
    <message>
        <source>应答与所发命令不符（命令字节%1，所发为%2），未解析</source>
        <translation>Reply does not match the command sent (command byte %1, sent %2), not analysed</translation>
    </message>
    <message>
        <source>返回码错：RTN=%1</source>
        <translation>RTN error: RTN=%1</translation>
    </message>
    <message>
        <source>有效帧，但协议库没有解析</source>
        <translation>Valid frame, but the protocol library did not analyse it</translation>
    </message>
    <message>
        <source>保存通信记录失败：%1</source>
        <translation>Saving the traffic record failed: %1</translation>
    </message>
    <message>
        <source>发送码：%1</source>
        <translation>Sent: %1</translation>
    </message>
    <message>
        <source>端口还没打开，请先打开端口！</source>
        <translation>The port is not open; open the port first!</translation>
    </message>
    <message>
        <source>协议库没有生成发送码</source>
        <translation>The protocol library made no frame to send</translation>
    </message>
    <message>
        <source>连接已被设备关闭!</source>
        <translation>The device closed the connection!</translation>
    </message>
    <message>
        <source>端口打开失败!</source>
        <translation>Opening the port failed!</translation>
    </message>
    <message>
        <source>打开端口有误！</source>
        <translation>Error opening the port!</translation>
    </message>
    <message>
        <source>时间间隔%1毫秒太短，按%2毫秒发送</source>
        <translation>Interval %1 ms too short; sending every %2 ms</translation>
    </message>
    <message>
        <source>打开ISP下载系统出错,请查看当前目录下是否安装有ISP下载软件！</source>
        <translation>Error starting the ISP download system; check that the ISP download software is installed in the program folder!</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>最后编译时间：%1 %2</source>
        <translation>Built: %1 %2</translation>
    </message>
</context>
<context>
    <name>bench::TFormTestWindow</name>
    <message>
        <source>QEL调测工具[Ver7.2]</source>
        <translation>QEL debug tool [Ver7.2]</translation>
    </message>
    <message>
        <source>查找动态链接库文件</source>
        <translation>Find a dynamic library file</translation>
    </message>
    <message>
        <source>动态链接库连接测试</source>
        <translation>Dynamic library connection test</translation>
    </message>
    <message>
        <source>生成发送码</source>
        <translation>Make the frame to send</translation>
    </message>
    <message>
        <source>清空字符串表格</source>
        <translation>Clear the tables</translation>
    </message>
    <message>
        <source>退出系统</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>显示通信状态和发送代码</source>
        <translation>Shows the communication state and the frames sent</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>网口</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>视频口</source>
        <translation>Video port</translation>
    </message>
    <message>
        <source>可直接输入数字</source>
        <translation>type a number</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>IP：</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>密 码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>打开端口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>关闭端口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Device address</translation>
    </message>
    <message>
        <source>时间间隔(毫秒)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>定时发送</source>
        <translation>Timed send</translation>
    </message>
    <message>
        <source>停止发送</source>
        <translation>Stop sending</translation>
    </message>
    <message>
        <source>发送次数</source>
        <translation>Sends</translation>
    </message>
    <message>
        <source>成功次数</source>
        <translation>Successes</translation>
    </message>
    <message>
        <source>错误次数</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>没有得到正常应答的发送：校验错、返回码错、无应答、未发出、无效应答、迟到应答（超时后才到）和应答不符（答的是别的命令）；发送次数 = 成功次数 + 错误次数</source>
        <translation>Sends without a good reply: checksum error, RTN error, no reply, unsent, invalid reply, late reply (came after the time-out) and mismatched reply (answered another command); sends = successes + errors</translation>
    </message>
    <message>
        <source>每次发送的结果：正常、校验错、返回码错、无应答、未发出、无效应答、迟到应答、应答不符；主动上报另计，不算作应答；正常应答的响应时间（从发送码最后一个字节离开串口算到应答最后一个字节）</source>
        <translation>How each send ended: good, checksum error, RTN error, no reply, unsent, invalid reply, late reply, mismatched reply; reports are counted apart, not as replies; the response time of good replies (from the last byte of the request leaving the port to the last byte of the reply)</translation>
    </message>
    <message>
        <source>动态库文件名</source>
        <translation>Library file</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>ASC码显示</source>
        <translation>Show as ASCII</translation>
    </message>
    <message>
        <source>十六进制显示</source>
        <translation>Show as hex</translation>
    </message>
    <message>
        <source>显示时间</source>
        <translation>Show time</translation>
    </message>
    <message>
        <source>每行前加上 时:分:秒.毫秒</source>
        <translation>Start each line with hh:mm:ss.ms</translation>
    </message>
    <message>
        <source>保存发送和返回码</source>
        <translation>Save sent and received frames</translation>
    </message>
    <message>
        <source>抓包</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>收发的每一块数据存入 pcapng 文件，可用 Wireshark 打开</source>
        <translation>Every block sent and received goes into a pcapng file that Wireshark opens</translation>
    </message>
    <message>
        <source>抓包文件(*.pcapng)|*.pcapng</source>
        <translation>Capture file (*.pcapng)|*.pcapng</translation>
    </message>
    <message>
        <source>命令与参数配置</source>
        <translation>Commands and parameters</translation>
    </message>
    <message>
        <source>命令功能：</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>显示命令的中文名</source>
        <translation>Shows the commands&apos; names</translation>
    </message>
    <message>
        <source>参数：</source>
        <translation>Parameters:</translation>
    </message>
    <message>
        <source>显示命令的参数</source>
        <translation>Shows the command&apos;s parameters</translation>
    </message>
    <message>
        <source>发送命令</source>
        <translation>Send command</translation>
    </message>
    <message>
        <source>生成发送代码并发送</source>
        <translation>Make the frame and send it</translation>
    </message>
    <message>
        <source>导出参数</source>
        <translation>Export parameters</translation>
    </message>
    <message>
        <source>导入参数</source>
        <translation>Import parameters</translation>
    </message>
    <message>
        <source>清空表格</source>
        <translation>Clear tables</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>通讯参数(&amp;P)</source>
        <translation>Communication &amp;parameters</translation>
    </message>
    <message>
        <source>拨号</source>
        <translation>Dial</translation>
    </message>
    <message>
        <source>挂断</source>
        <translation>Hang up</translation>
    </message>
    <message>
        <source>显示状态行(&amp;D)</source>
        <translation>Show status bar (&amp;D)</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>摸拟串口产生OnCom</source>
        <translation>Simulate serial OnCom</translation>
    </message>
    <message>
        <source>测试控制生成器</source>
        <translation>Control generator test</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于调测工具(&amp;F)</source>
        <translation>About the debug tool (&amp;F)</translation>
    </message>
</context>
<context>
    <name>bench::TFrmControlTest</name>
    <message>
        <source>数据库文件不存在：%1</source>
        <translation>Database file does not exist: %1</translation>
    </message>
    <message>
        <source>数据库文件：%1</source>
        <translation>Database file: %1</translation>
    </message>
    <message>
        <source>服务器：%1，数据库：%2</source>
        <translation>Server: %1, database: %2</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>设置失败：数据库未连接，请先测试连接</source>
        <translation>Setting failed: the database is not connected; test the connection first</translation>
    </message>
    <message>
        <source>设置失败</source>
        <translation>Setting failed</translation>
    </message>
    <message>
        <source>设置失败：控制队列中没有编号为%1的命令</source>
        <translation>Setting failed: the control queue has no command numbered %1</translation>
    </message>
    <message>
        <source>设置成功</source>
        <translation>Set</translation>
    </message>
</context>
<context>
    <name>bench::TFrmControlTestWindow</name>
    <message>
        <source>测试控制生成器</source>
        <translation>Control generator test</translation>
    </message>
    <message>
        <source>测试数据库</source>
        <translation>Test database</translation>
    </message>
    <message>
        <source>服务器名</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>数据库名</source>
        <translation>Database</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User</translation>
    </message>
    <message>
        <source>密码名</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>通道数</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>读控制命令</source>
        <translation>Read control commands</translation>
    </message>
    <message>
        <source>设置读控制</source>
        <translation>Set read control</translation>
    </message>
    <message>
        <source>SpUnitID、ACodeNo 不使用；通道数为队列号，置为已发送(1)</source>
        <translation>SpUnitID and ACodeNo are not used; Channels is the queue number, marked sent (1)</translation>
    </message>
    <message>
        <source>通道事件</source>
        <translation>Channel events</translation>
    </message>
</context>
</TS>
