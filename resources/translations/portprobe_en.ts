<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TFormportprobe</name>
    <message>
        <source>串行口调试程序[Ver2.41]</source>
        <translation>Serial port debugger [Ver2.41]</translation>
    </message>
    <message>
        <source>端口设置</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>发送命令</source>
        <translation>Send commands</translation>
    </message>
    <message>
        <source>PPP协议</source>
        <translation>PPP</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存到文件(&amp;S)</source>
        <translation>&amp;Save to file</translation>
    </message>
    <message>
        <source>从文件中调入(&amp;O)</source>
        <translation>&amp;Open from file</translation>
    </message>
    <message>
        <source>COMn = /dev/ttyS(n-1)，也可输入设备路径</source>
        <translation>COMn = /dev/ttyS(n-1); a device path may be typed too</translation>
    </message>
    <message>
        <source>E （偶数）</source>
        <translation>E (even)</translation>
    </message>
    <message>
        <source>M （标记）</source>
        <translation>M (mark)</translation>
    </message>
    <message>
        <source>N （缺省）</source>
        <translation>N (default)</translation>
    </message>
    <message>
        <source>O （奇数）</source>
        <translation>O (odd)</translation>
    </message>
    <message>
        <source>S （空格）</source>
        <translation>S (space)</translation>
    </message>
    <message>
        <source>8 （缺省）</source>
        <translation>8 (default)</translation>
    </message>
    <message>
        <source>1 （缺省）</source>
        <translation>1 (default)</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>奇偶校验位：</source>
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
        <source>通信方式:</source>
        <translation>Input mode:</translation>
    </message>
    <message>
        <source>打开端口(&amp;O)</source>
        <translation>&amp;Open port</translation>
    </message>
    <message>
        <source>关闭端口(&amp;C)</source>
        <translation>&amp;Close port</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>返回码保存设置</source>
        <translation>Saving received data</translation>
    </message>
    <message>
        <source>是否保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>运行(&amp;R)</source>
        <translation>&amp;Run</translation>
    </message>
    <message>
        <source>停止(&amp;P)</source>
        <translation>Sto&amp;p</translation>
    </message>
    <message>
        <source>时间间隔(毫秒)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>发送设置</source>
        <translation>Send settings</translation>
    </message>
    <message>
        <source>加入结束符</source>
        <translation>Add end character</translation>
    </message>
    <message>
        <source>加入校验码</source>
        <translation>Add checksum</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>拔号</source>
        <translation>Dial</translation>
    </message>
    <message>
        <source>自动拔号</source>
        <translation>Auto dial</translation>
    </message>
    <message>
        <source>命令代码</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>命令码格式</source>
        <translation>Command format</translation>
    </message>
    <message>
        <source>邮电部协议</source>
        <translation>YD/T 1363 frame</translation>
    </message>
    <message>
        <source>单命令</source>
        <translation>Single command</translation>
    </message>
    <message>
        <source>Hex格式:</source>
        <translation>Hex:</translation>
    </message>
    <message>
        <source>转化(&amp;C)</source>
        <translation>&amp;Convert</translation>
    </message>
    <message>
        <source>Ascii格式:</source>
        <translation>Ascii:</translation>
    </message>
    <message>
        <source>发送(&amp;S)</source>
        <translation>&amp;Send</translation>
    </message>
    <message>
        <source>测试Udp</source>
        <translation>Test UDP</translation>
    </message>
    <message>
        <source>多命令</source>
        <translation>Command list</translation>
    </message>
    <message>
        <source>命令行</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>编辑命令</source>
        <translation>Edit commands</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>配置项为空的请求</source>
        <translation>Request with no options</translation>
    </message>
    <message>
        <source>以本地地址进行请求</source>
        <translation>Request with the local address</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Ack</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Reject</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>数据:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>UDP发送</source>
        <translation>Send UDP</translation>
    </message>
    <message>
        <source>被动显示</source>
        <translation>Show only</translation>
    </message>
    <message>
        <source>不作返回处理</source>
        <translation>Do not answer</translation>
    </message>
    <message>
        <source>发送码</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>返回码1</source>
        <translation>Received 1</translation>
    </message>
    <message>
        <source>返回码2</source>
        <translation>Received 2</translation>
    </message>
    <message>
        <source>返回码3</source>
        <translation>Received 3</translation>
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
        <source>抓包</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>收发的每一块数据存入 pcapng 文件（PPP 帧另存为 PPP），可用 Wireshark 打开</source>
        <translation>Every block sent and received goes into a pcapng file (PPP frames also as PPP) that Wireshark opens</translation>
    </message>
    <message>
        <source>清除所有(&amp;D)</source>
        <translation>Clear all (&amp;D)</translation>
    </message>
    <message>
        <source>通信口状态</source>
        <translation>Port state</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>单步运行</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>清除发送与接收</source>
        <translation>Clear sent and received</translation>
    </message>
    <message>
        <source>编辑命令行(&amp;M)</source>
        <translation>Edit command list (&amp;M)</translation>
    </message>
    <message>
        <source>编辑单命令(&amp;S)</source>
        <translation>Edit single command (&amp;S)</translation>
    </message>
    <message>
        <source>端口(&amp;P)</source>
        <translation>&amp;Port</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>显示(&amp;S)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>左控制框(&amp;L)</source>
        <translation>&amp;Left panel</translation>
    </message>
    <message>
        <source>发送码区(&amp;S)</source>
        <translation>&amp;Sent area</translation>
    </message>
    <message>
        <source>接收码区(&amp;R)</source>
        <translation>&amp;Received area</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>显示左控制区</source>
        <translation>Left panel</translation>
    </message>
    <message>
        <source>显示发送区</source>
        <translation>Sent area</translation>
    </message>
</context>
<context>
    <name>portprobe::PortProbeLogic</name>
    <message>
        <source>结束字符错误!</source>
        <translation>Bad end character!</translation>
    </message>
    <message>
        <source>文本文件(*.Txt)|*.Txt|所有文件(*.*)|*.*</source>
        <translation>Text files (*.Txt)|*.Txt|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>端口状态:%1</source>
        <translation>Port state: %1</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>open</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>错误信息(%1)==&gt;&gt;%2</source>
        <translation>Error (%1)==&gt;&gt;%2</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Save failed: %1</translation>
    </message>
    <message>
        <source>所有文件(*.*)|*.*</source>
        <translation>All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>抓包文件(*.pcapng)|*.pcapng</source>
        <translation>Capture file (*.pcapng)|*.pcapng</translation>
    </message>
    <message>
        <source>打开端口失败!</source>
        <translation>Opening the port failed!</translation>
    </message>
    <message>
        <source>发送失败!</source>
        <translation>Send failed!</translation>
    </message>
    <message>
        <source>请输入0-9,a-z,A-Z</source>
        <translation>Enter 0-9, a-z, A-Z</translation>
    </message>
    <message>
        <source>没有命令可以发送</source>
        <translation>No command to send</translation>
    </message>
    <message>
        <source>返回数据大于1024字节;</source>
        <translation>Received data over 1024 bytes;</translation>
    </message>
    <message>
        <source>停止!</source>
        <translation>Stopped!</translation>
    </message>
    <message>
        <source>Modem没有应答!</source>
        <translation>The modem does not answer!</translation>
    </message>
    <message>
        <source>正在拔号...</source>
        <translation>Dialling...</translation>
    </message>
    <message>
        <source>Modem无返回!</source>
        <translation>No reply from the modem!</translation>
    </message>
    <message>
        <source>at --&gt;&gt;测试Modem是否连通!</source>
        <translation>at --&gt;&gt;testing whether the modem answers!</translation>
    </message>
</context>
<context>
    <name>ppp</name>
    <message>
        <source>空</source>
        <translation>none</translation>
    </message>
    <message>
        <source>对</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>错</source>
        <translation>bad</translation>
    </message>
    <message>
        <source>配置请求</source>
        <translation>Configure-Request</translation>
    </message>
    <message>
        <source>配置确认</source>
        <translation>Configure-Ack</translation>
    </message>
    <message>
        <source>配置否认</source>
        <translation>Configure-Nak</translation>
    </message>
    <message>
        <source>配置拒绝</source>
        <translation>Configure-Reject</translation>
    </message>
    <message>
        <source>终止请求</source>
        <translation>Terminate-Request</translation>
    </message>
    <message>
        <source>终止确认</source>
        <translation>Terminate-Ack</translation>
    </message>
    <message>
        <source>代码拒绝</source>
        <translation>Code-Reject</translation>
    </message>
    <message>
        <source>协议拒绝</source>
        <translation>Protocol-Reject</translation>
    </message>
    <message>
        <source>Echo请求</source>
        <translation>Echo-Request</translation>
    </message>
    <message>
        <source>Echo响应</source>
        <translation>Echo-Reply</translation>
    </message>
    <message>
        <source>丢弃请求</source>
        <translation>Discard-Request</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>标识号</source>
        <translation>Id</translation>
    </message>
    <message>
        <source>配置项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>代码</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>回送应答</source>
        <translation>Echo Reply</translation>
    </message>
    <message>
        <source>目的站不可达</source>
        <translation>Destination Unreachable</translation>
    </message>
    <message>
        <source>源站抑制</source>
        <translation>Source Quench</translation>
    </message>
    <message>
        <source>重定向</source>
        <translation>Redirect</translation>
    </message>
    <message>
        <source>回送请求</source>
        <translation>Echo Request</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Time Exceeded</translation>
    </message>
    <message>
        <source>地址掩码请求</source>
        <translation>Address Mask Request</translation>
    </message>
    <message>
        <source>地址掩码响应</source>
        <translation>Address Mask Reply</translation>
    </message>
    <message>
        <source>源端口</source>
        <translation>Source port</translation>
    </message>
    <message>
        <source>目的端口</source>
        <translation>Dest port</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>校验和</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>数据区</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>ICMP数据</source>
        <translation>ICMP data</translation>
    </message>
    <message>
        <source>上层协议</source>
        <translation>Upper protocol</translation>
    </message>
    <message>
        <source>版本号</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>包头长度</source>
        <translation>Header length</translation>
    </message>
    <message>
        <source>源Ip</source>
        <translation>Source IP</translation>
    </message>
    <message>
        <source>目的Ip</source>
        <translation>Dest IP</translation>
    </message>
    <message>
        <source>服务类型</source>
        <translation>TOS</translation>
    </message>
    <message>
        <source>Ip帧长</source>
        <translation>Total length</translation>
    </message>
    <message>
        <source>分段标志</source>
        <translation>Fragment flags</translation>
    </message>
    <message>
        <source>生存时间</source>
        <translation>TTL</translation>
    </message>
    <message>
        <source>选项与填充</source>
        <translation>Options and padding</translation>
    </message>
    <message>
        <source>数据部分</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Ip协议</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>网络控制协议</source>
        <translation>IPCP</translation>
    </message>
    <message>
        <source>链路控制协议</source>
        <translation>LCP</translation>
    </message>
    <message>
        <source>未知协议</source>
        <translation>Unknown protocol</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
</context>
</TS>
