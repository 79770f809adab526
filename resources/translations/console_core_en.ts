<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BatchRun</name>
    <message>
        <source>monconsole: 无法创建报告文件夹 %1</source>
        <translation>monconsole: cannot create the report folder %1</translation>
    </message>
    <message>
        <source>monconsole: 无法创建抓包文件夹 %1</source>
        <translation>monconsole: cannot create the capture folder %1</translation>
    </message>
    <message>
        <source>monconsole: %1: 无法写入日志 %2</source>
        <translation>monconsole: %1: cannot write the log %2</translation>
    </message>
    <message>
        <source>monconsole: %1: 日志已停止：%2</source>
        <translation>monconsole: %1: log stopped: %2</translation>
    </message>
    <message>
        <source>开始：%1 %2</source>
        <translation>Start: %1 %2</translation>
    </message>
    <message>
        <source>无法打开 %1</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>monconsole: 链路错误：%1</source>
        <translation>monconsole: link error: %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>  应答 %1  发送 %2  无应答 %3  坏帧 %4  平均 %5 ms  最长 %6 ms  %7 s</source>
        <translation>  answered %1  sent %2  no reply %3  bad frames %4  mean %5 ms  max %6 ms  %7 s</translation>
    </message>
    <message>
        <source>monconsole: 无法写入报告：%1</source>
        <translation>monconsole: cannot write the report: %1</translation>
    </message>
    <message>
        <source>报告：%1</source>
        <translation>Report: %1</translation>
    </message>
</context>
<context>
    <name>ConsoleLink</name>
    <message>
        <source>端口打不开！请确认端口可用。</source>
        <translation>Cannot open the port! Check that the port is available.</translation>
    </message>
    <message>
        <source>串口无法打开</source>
        <translation>Serial port cannot be opened</translation>
    </message>
    <message>
        <source>端口正常打开。</source>
        <translation>Port opened.</translation>
    </message>
    <message>
        <source>串口正常打开</source>
        <translation>Serial port open</translation>
    </message>
    <message>
        <source>端口关闭失败！</source>
        <translation>Closing the port failed!</translation>
    </message>
    <message>
        <source>串口关闭失败</source>
        <translation>Serial port close failed</translation>
    </message>
    <message>
        <source>端口关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>串口关闭</source>
        <translation>Serial port closed</translation>
    </message>
    <message>
        <source>&quot;%1&quot;不是有效的端口号</source>
        <translation>&quot;%1&quot; is not a valid port number</translation>
    </message>
    <message>
        <source>SOCK连接成功</source>
        <translation>Socket connected</translation>
    </message>
    <message>
        <source>SOCK连接失败</source>
        <translation>Socket connection failed</translation>
    </message>
    <message>
        <source>SOCK连接断开</source>
        <translation>Socket disconnected</translation>
    </message>
    <message>
        <source>请正确填写地址！</source>
        <translation>Enter a valid address!</translation>
    </message>
    <message>
        <source>INFO超过4095个字符，未发送</source>
        <translation>INFO longer than 4095 characters, not sent</translation>
    </message>
    <message>
        <source>发送码：%1</source>
        <translation>Sent: %1</translation>
    </message>
    <message>
        <source>网络连接未打开</source>
        <translation>Network connection not open</translation>
    </message>
    <message>
        <source>动态库未连接</source>
        <translation>Library not connected</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>Write failed</translation>
    </message>
    <message>
        <source>发送失败：%1</source>
        <translation>Send failed: %1</translation>
    </message>
    <message>
        <source>丢弃帧（%1）：%2</source>
        <translation>Frame dropped (%1): %2</translation>
    </message>
    <message>
        <source>LENGTH校验错</source>
        <translation>LENGTH checksum error</translation>
    </message>
    <message>
        <source>帧尾不是回车</source>
        <translation>frame does not end in CR</translation>
    </message>
    <message>
        <source>处理应答出错：%1</source>
        <translation>Error handling the reply: %1</translation>
    </message>
    <message>
        <source>处理应答出错</source>
        <translation>Error handling the reply</translation>
    </message>
</context>
<context>
    <name>FastRead</name>
    <message>
        <source>快速读取：应答后%1毫秒即发下一条；一旦无应答或坏帧即改回正常间隔</source>
        <translation>Fast read: next request %1 ms after each reply; back to the normal interval on the first missing reply or bad frame</translation>
    </message>
    <message>
        <source>有请求无应答</source>
        <translation>a request got no reply</translation>
    </message>
    <message>
        <source>收到坏帧</source>
        <translation>a bad frame was received</translation>
    </message>
    <message>
        <source>快速读取：%1，其余改用正常间隔读取</source>
        <translation>Fast read: %1; the rest is read at the normal interval</translation>
    </message>
</context>
<context>
    <name>HeadlessRun</name>
    <message>
        <source>monconsole: 已放弃（发送次数用完，无应答）：%1  %2</source>
        <translation>monconsole: given up (attempts used up, no reply): %1  %2</translation>
    </message>
    <message>
        <source>monconsole: 链路错误：%1</source>
        <translation>monconsole: link error: %1</translation>
    </message>
    <message>
        <source>运行已停止：收到 %1，正在进行的步骤已放弃</source>
        <translation>Run stopped: %1 received, the step in progress was abandoned</translation>
    </message>
    <message>
        <source>monconsole: 无法创建文件夹：%1</source>
        <translation>monconsole: cannot create the folder: %1</translation>
    </message>
    <message>
        <source>monconsole: 无法写入：%1</source>
        <translation>monconsole: cannot write: %1</translation>
    </message>
</context>
<context>
    <name>LauncherLink</name>
    <message>
        <source>启动程序“%1”不可达（%2），发给它的消息被丢弃</source>
        <translation>Launcher &quot;%1&quot; unreachable (%2); messages to it are dropped</translation>
    </message>
</context>
<context>
    <name>LinkRecovery</name>
    <message>
        <source>端口已关闭</source>
        <translation>port closed</translation>
    </message>
    <message>
        <source>第 %1 次重新打开 %2 未成功（%3），%4 秒后再试</source>
        <translation>Reopening %2 failed, attempt %1 (%3); retry in %4 s</translation>
    </message>
    <message>
        <source>与设备的连接中断（%1），每 %2 秒重新打开 %3，恢复后从当前步骤继续</source>
        <translation>Connection to the device lost (%1); reopening %3 every %2 s, the run continues from the current step once restored</translation>
    </message>
    <message>
        <source>连接中断，%1 秒后重新打开 %2</source>
        <translation>Connection lost; reopening %2 in %1 s</translation>
    </message>
    <message>
        <source>已终止</source>
        <translation>stopped</translation>
    </message>
    <message>
        <source>第 %1 次重新打开 %2 …</source>
        <translation>Reopening %2, attempt %1 …</translation>
    </message>
    <message>
        <source>连接已恢复（第 %1 次重新打开 %2），从当前步骤继续</source>
        <translation>Connection restored (attempt %1 at reopening %2); continuing from the current step</translation>
    </message>
    <message>
        <source>连接已恢复：%1</source>
        <translation>Connection restored: %1</translation>
    </message>
    <message>
        <source>停止重新连接：%1</source>
        <translation>Reconnecting stopped: %1</translation>
    </message>
</context>
<context>
    <name>MdbReader</name>
    <message>
        <source>文件过大</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>读取超时</source>
        <translation>read timed out</translation>
    </message>
    <message>
        <source>无法启动读取进程</source>
        <translation>cannot start the reader process</translation>
    </message>
    <message>
        <source>文件已损坏</source>
        <translation>file damaged</translation>
    </message>
    <message>
        <source>无法读取 Access 文件：%1（%2）</source>
        <translation>Cannot read the Access file: %1 (%2)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>无法打开 Access 文件：%1</source>
        <translation>Cannot open the Access file: %1</translation>
    </message>
    <message>
        <source>Access 文件未打开</source>
        <translation>Access file not open</translation>
    </message>
    <message>
        <source>数据库中没有 %1 表</source>
        <translation>The database has no %1 table</translation>
    </message>
    <message>
        <source>无法读取 %1 表的结构</source>
        <translation>Cannot read the structure of table %1</translation>
    </message>
</context>
<context>
    <name>QueueDecoders</name>
    <message>
        <source>协议版本不符</source>
        <translation>Protocol version mismatch</translation>
    </message>
    <message>
        <source>校验和不正确</source>
        <translation>Checksum error</translation>
    </message>
    <message>
        <source>长度校验不正确</source>
        <translation>Length checksum error</translation>
    </message>
    <message>
        <source>CID2无效</source>
        <translation>Invalid CID2</translation>
    </message>
    <message>
        <source>命令格式错</source>
        <translation>Command format error</translation>
    </message>
    <message>
        <source>无效数据</source>
        <translation>Invalid data</translation>
    </message>
    <message>
        <source>无访问权限</source>
        <translation>No access right</translation>
    </message>
    <message>
        <source>权限校验密码不符</source>
        <translation>Password check failed</translation>
    </message>
    <message>
        <source>更改密码不成功</source>
        <translation>Password change failed</translation>
    </message>
    <message>
        <source>设置信息的存储空间已满</source>
        <translation>Storage for settings is full</translation>
    </message>
    <message>
        <source>修改工作参数不成功</source>
        <translation>Changing the working parameters failed</translation>
    </message>
    <message>
        <source>信息的存储空间已空</source>
        <translation>Information storage is empty</translation>
    </message>
    <message>
        <source>无该信息项目</source>
        <translation>No such information item</translation>
    </message>
    <message>
        <source>增加ID相同的用户</source>
        <translation>A user with the same ID was added</translation>
    </message>
    <message>
        <source>增加卡号相同的用户</source>
        <translation>A user with the same card number was added</translation>
    </message>
    <message>
        <source>重复设入完全相同的信息</source>
        <translation>Identical information set again</translation>
    </message>
    <message>
        <source>其他错误</source>
        <translation>Other error</translation>
    </message>
</context>
<context>
    <name>ReplyDispatcher</name>
    <message>
        <source>解析%1的应答出错：%2</source>
        <translation>Error decoding the reply to %1: %2</translation>
    </message>
    <message>
        <source>解析%1的应答出错</source>
        <translation>Error decoding the reply to %1</translation>
    </message>
    <message>
        <source>返回码：%1</source>
        <translation>Received: %1</translation>
    </message>
    <message>
        <source>丢弃帧（校验和错误）</source>
        <translation>Frame dropped (checksum error)</translation>
    </message>
    <message>
        <source>重复应答</source>
        <translation>duplicate reply</translation>
    </message>
    <message>
        <source>早于本次请求的应答</source>
        <translation>reply older than this request</translation>
    </message>
    <message>
        <source>无请求等待的应答</source>
        <translation>reply with no request waiting</translation>
    </message>
    <message>
        <source>返回码：%1  （%2，已忽略）</source>
        <translation>Received: %1  (%2, ignored)</translation>
    </message>
    <message>
        <source>返回码：%1  （%2 ms）</source>
        <translation>Received: %1  (%2 ms)</translation>
    </message>
    <message>
        <source>应答内容不符，未被接受：%1</source>
        <translation>Reply content does not fit, not accepted: %1</translation>
    </message>
</context>
<context>
    <name>StepRunner</name>
    <message>
        <source>应答超时，帧不完整</source>
        <translation>reply timed out, frame incomplete</translation>
    </message>
    <message>
        <source>第%1次发送无应答：%2</source>
        <translation>No reply to attempt %1: %2</translation>
    </message>
    <message>
        <source>定时发送</source>
        <translation>Timed send</translation>
    </message>
    <message>
        <source>已放弃：%1（%2次发送均无应答）</source>
        <translation>Given up: %1 (no reply to %2 attempts)</translation>
    </message>
    <message>
        <source>已放弃：%1（无发送次数）</source>
        <translation>Given up: %1 (no attempts)</translation>
    </message>
</context>
<context>
    <name>TComInfoList</name>
    <message>
        <source>%1 [ComInfo] 有%2个通讯类型，超出范围（最多 %3），只取前%3个</source>
        <translation>%1 [ComInfo] has %2 communication types, more than allowed (at most %3); only the first %3 are used</translation>
    </message>
</context>
<context>
    <name>TCommonDebug</name>
    <message>
        <source>命令0x%1</source>
        <translation>Command 0x%1</translation>
    </message>
    <message>
        <source>第%1次发送无应答：%2</source>
        <translation>No reply to attempt %1: %2</translation>
    </message>
    <message>
        <source>%1：%2次发送均无应答，已放弃</source>
        <translation>%1: no reply to %2 attempts, given up</translation>
    </message>
    <message>
        <source>丢弃帧（LENGTH校验错）</source>
        <translation>Frame dropped (LENGTH checksum error)</translation>
    </message>
    <message>
        <source>丢弃帧（帧尾不是回车）</source>
        <translation>Frame dropped (does not end in CR)</translation>
    </message>
    <message>
        <source>丢弃帧（校验和错误）</source>
        <translation>Frame dropped (checksum error)</translation>
    </message>
    <message>
        <source>（不是本条命令的应答，已忽略）</source>
        <translation>(not the reply to this command, ignored)</translation>
    </message>
    <message>
        <source>（%1 ms）</source>
        <translation>(%1 ms)</translation>
    </message>
</context>
<context>
    <name>TFileOperate</name>
    <message>
        <source>不是数据库文件</source>
        <translation>not a database file</translation>
    </message>
    <message>
        <source>数据库文件已损坏</source>
        <translation>database file damaged</translation>
    </message>
    <message>
        <source>文件正被其他程序使用</source>
        <translation>file in use by another program</translation>
    </message>
    <message>
        <source>磁盘读写错误</source>
        <translation>disk read/write error</translation>
    </message>
    <message>
        <source>无法打开数据库文件</source>
        <translation>cannot open the database file</translation>
    </message>
    <message>
        <source>文件只读</source>
        <translation>file is read-only</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>缺少数据表</source>
        <translation>table missing</translation>
    </message>
    <message>
        <source>数据表缺少字段</source>
        <translation>column missing in table</translation>
    </message>
    <message>
        <source>数据库错误</source>
        <translation>database error</translation>
    </message>
    <message>
        <source>数据库错误，代码 %1</source>
        <translation>database error, code %1</translation>
    </message>
    <message>
        <source>未指定参数文件</source>
        <translation>No parameter file given</translation>
    </message>
    <message>
        <source>文件不存在：%1</source>
        <translation>File does not exist: %1</translation>
    </message>
    <message>
        <source>不是文件：%1</source>
        <translation>Not a file: %1</translation>
    </message>
    <message>
        <source>无法读取文件：%1</source>
        <translation>Cannot read the file: %1</translation>
    </message>
    <message>
        <source>不是参数数据库文件：%1</source>
        <translation>Not a parameter database file: %1</translation>
    </message>
    <message>
        <source>无法打开参数文件：%1（%2）</source>
        <translation>Cannot open the parameter file: %1 (%2)</translation>
    </message>
    <message>
        <source>参数文件已损坏：%1（%2）</source>
        <translation>Parameter file damaged: %1 (%2)</translation>
    </message>
    <message>
        <source>数据库中没有 Parameter 表：%1</source>
        <translation>The database has no Parameter table: %1</translation>
    </message>
    <message>
        <source>无法读取 Parameter 表：%1（%2）</source>
        <translation>Cannot read the Parameter table: %1 (%2)</translation>
    </message>
    <message>
        <source>Parameter 表缺少列 %1：%2</source>
        <translation>Parameter table lacks column %1: %2</translation>
    </message>
    <message>
        <source>找不到模板文件：%1</source>
        <translation>Template file not found: %1</translation>
    </message>
    <message>
        <source>无法读取模板文件：%1</source>
        <translation>Cannot read the template file: %1</translation>
    </message>
    <message>
        <source>无法写入：%1（%2）</source>
        <translation>Cannot write: %1 (%2)</translation>
    </message>
    <message>
        <source>无法打开模板文件：%1（%2）</source>
        <translation>Cannot open the template file: %1 (%2)</translation>
    </message>
    <message>
        <source>模板文件中没有 Parameter 表：%1</source>
        <translation>The template file has no Parameter table: %1</translation>
    </message>
    <message>
        <source>未知的模板类型：%1</source>
        <translation>Unknown template type: %1</translation>
    </message>
    <message>
        <source>无法写入：%1</source>
        <translation>Cannot write: %1</translation>
    </message>
    <message>
        <source>未知的文件类型：%1</source>
        <translation>Unknown file type: %1</translation>
    </message>
    <message>
        <source>未指定文件</source>
        <translation>No file given</translation>
    </message>
    <message>
        <source>无法打开文件：%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法打开文件：%1（%2）</source>
        <translation>Cannot open the file: %1 (%2)</translation>
    </message>
    <message>
        <source>没有打开的文件</source>
        <translation>No file open</translation>
    </message>
    <message>
        <source>文件只读：%1</source>
        <translation>File is read-only: %1</translation>
    </message>
    <message>
        <source>写入失败：%1（%2）</source>
        <translation>Write failed: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>TFormExcelList</name>
    <message>
        <source>遥控选择</source>
        <translation>Remote control selection</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>含义</source>
        <translation>Meaning</translation>
    </message>
</context>
<context>
    <name>TWorkbookAccess</name>
    <message>
        <source>没有指定文件</source>
        <translation>No file given</translation>
    </message>
    <message>
        <source>找不到模板文件：%1</source>
        <translation>Template file not found: %1</translation>
    </message>
    <message>
        <source>无法打开：%1（%2）</source>
        <translation>Cannot open: %1 (%2)</translation>
    </message>
    <message>
        <source>没有第%1个工作表：%2</source>
        <translation>No worksheet %1: %2</translation>
    </message>
    <message>
        <source>无法保存：%1</source>
        <translation>Cannot save: %1</translation>
    </message>
    <message>
        <source>无法保存：%1（%2）</source>
        <translation>Cannot save: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>console::ChannelSheet</name>
    <message>
        <source>第%1行的通道ID不是十六进制数：%2</source>
        <translation>Channel ID in row %1 is not a hex number: %2</translation>
    </message>
    <message>
        <source>缺少Config.ini文件</source>
        <translation>Config.ini missing</translation>
    </message>
</context>
<context>
    <name>console::ConsoleConfig</name>
    <message>
        <source>Halvers邮电部协议调试软件 V2.50</source>
        <translation>Halvers MPT Protocol Debugger V2.50</translation>
    </message>
    <message>
        <source>更新时间：%1</source>
        <translation>Updated: %1</translation>
    </message>
</context>
<context>
    <name>console::ConsoleCore</name>
    <message>
        <source>无法写入文件：%1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
</context>
<context>
    <name>console::ConsoleState</name>
    <message>
        <source>发送 %1  应答 %2  无应答 %3  坏帧 %4  迟到 %5</source>
        <translation>Sent %1  answered %2  no reply %3  bad frames %4  late %5</translation>
    </message>
    <message>
        <source>  响应 平均/最大 %1/%2 ms</source>
        <translation>  response mean/max %1/%2 ms</translation>
    </message>
    <message>
        <source>返回码：%1</source>
        <translation>Received: %1</translation>
    </message>
    <message>
        <source>示例数据：尚未从设备读取</source>
        <translation>Sample data: not read from the device yet</translation>
    </message>
    <message>
        <source>连接曾中断：数据可能已过时，请重新读取</source>
        <translation>The connection was lost: data may be out of date, read again</translation>
    </message>
</context>
<context>
    <name>console::Exports</name>
    <message>
        <source>保存失败：%1</source>
        <translation>Save failed: %1</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
</context>
<context>
    <name>console::Launch</name>
    <message>
        <source>设备地址</source>
        <translation>device address</translation>
    </message>
    <message>
        <source>命令行第%1项（%2）不是十进制数：“%3”</source>
        <translation>Command-line item %1 (%2) is not a decimal number: &quot;%3&quot;</translation>
    </message>
    <message>
        <source>命令行只有%1项，缺少第%2项（%3）</source>
        <translation>The command line has only %1 items; item %2 (%3) is missing</translation>
    </message>
</context>
<context>
    <name>console::PrintPrompts</name>
    <message>
        <source>[消息] %1</source>
        <translation>[message] %1</translation>
    </message>
</context>
<context>
    <name>console::ProgressModel</name>
    <message>
        <source>%1：%2 %3  已用 %4</source>
        <translation>%1: %2 %3  elapsed %4</translation>
    </message>
    <message>
        <source>  预计还需 %1</source>
        <translation>  about %1 left</translation>
    </message>
    <message>
        <source>  已终止，已读取的数据保留</source>
        <translation>  stopped, the data read so far is kept</translation>
    </message>
    <message>
        <source>  已完成</source>
        <translation>  done</translation>
    </message>
</context>
<context>
    <name>console::Run</name>
    <message>
        <source>--lang 只接受 en 或 zh，而不是“%1”</source>
        <translation>--lang takes en or zh, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>无法识别的参数：%1</source>
        <translation>Unknown argument: %1</translation>
    </message>
    <message>
        <source>须给出 --run 文件（或 - 表示标准输入）</source>
        <translation>--run FILE is required (or - for standard input)</translation>
    </message>
    <message>
        <source>须给出 --port 路径 和 --tcp 主机:端口 之一（只能一个）</source>
        <translation>Give one of --port PATH and --tcp HOST:PORT (only one)</translation>
    </message>
    <message>
        <source>--tcp 须为 主机:端口（HOST:PORT），而不是 %1</source>
        <translation>--tcp must be HOST:PORT, not %1</translation>
    </message>
    <message>
        <source>不是数字：%1</source>
        <translation>Not a number: %1</translation>
    </message>
    <message>
        <source>第%1步的命令字无效：“%2”（%3;）</source>
        <translation>Step %1 has an invalid command word: &quot;%2&quot; (%3;)</translation>
    </message>
    <message>
        <source>脚本中没有可识别的命令步骤，未发送任何命令（步骤以“;”结束，字段以“-”结束，如 1-3-2-0x4200-获取定点数模拟量数据-;）</source>
        <translation>The script holds no command step; nothing was sent (a step ends in &quot;;&quot;, a field in &quot;-&quot;, e.g. 1-3-2-0x4200-Get analog data-;)</translation>
    </message>
</context>
<context>
    <name>console::SessionLog</name>
    <message>
        <source>无法建立文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法写入 %1（%2）</source>
        <translation>Cannot write %1 (%2)</translation>
    </message>
    <message>
        <source>写入 %1 失败（%2）</source>
        <translation>Writing %1 failed (%2)</translation>
    </message>
</context>
<context>
    <name>console::StepNames</name>
    <message>
        <source>CDMA通信口连接方式设置</source>
        <translation>Set CDMA port connection mode</translation>
    </message>
    <message>
        <source>下载配置表</source>
        <translation>Download configuration table</translation>
    </message>
    <message>
        <source>串口状态转换</source>
        <translation>Switch serial port state</translation>
    </message>
    <message>
        <source>块下载配置表</source>
        <translation>Block download of configuration table</translation>
    </message>
    <message>
        <source>块获取配置表</source>
        <translation>Block read of configuration table</translation>
    </message>
    <message>
        <source>统一配置参数</source>
        <translation>Unified configuration parameters</translation>
    </message>
    <message>
        <source>获取INT型参数</source>
        <translation>Get INT parameter</translation>
    </message>
    <message>
        <source>获取Ulong型参数</source>
        <translation>Get Ulong parameter</translation>
    </message>
    <message>
        <source>获取告警状态</source>
        <translation>Get alarm states</translation>
    </message>
    <message>
        <source>获取定点数模拟量数据</source>
        <translation>Get fixed-point analog data</translation>
    </message>
    <message>
        <source>获取开关量状态</source>
        <translation>Get switch states</translation>
    </message>
    <message>
        <source>获取次命令数据</source>
        <translation>Get sub-command data</translation>
    </message>
    <message>
        <source>获取用电量管理单元的交流数据</source>
        <translation>Get AC data of the power-consumption unit</translation>
    </message>
    <message>
        <source>获取用电量管理单元的直流和环境数据</source>
        <translation>Get DC and environment data of the power-consumption unit</translation>
    </message>
    <message>
        <source>获取统一配置参数</source>
        <translation>Get unified configuration parameters</translation>
    </message>
    <message>
        <source>获取综合主机的交流数据</source>
        <translation>Get AC data of the integrated host</translation>
    </message>
    <message>
        <source>获取综合主机的历史交流数据</source>
        <translation>Get history AC data of the integrated host</translation>
    </message>
    <message>
        <source>获取综合主机的直流和环境数据</source>
        <translation>Get DC and environment data of the integrated host</translation>
    </message>
    <message>
        <source>获取综合主机的综合数据</source>
        <translation>Get all data of the integrated host</translation>
    </message>
    <message>
        <source>获取综合数据</source>
        <translation>Get all data</translation>
    </message>
    <message>
        <source>获取配置表</source>
        <translation>Get configuration table</translation>
    </message>
    <message>
        <source>设置Char型命令</source>
        <translation>Set Char command</translation>
    </message>
    <message>
        <source>设置字符串命令</source>
        <translation>Set string command</translation>
    </message>
    <message>
        <source>读取开关量输入输出联动</source>
        <translation>Read switch I/O linkage</translation>
    </message>
    <message>
        <source>配置INT型参数</source>
        <translation>Configure INT parameter</translation>
    </message>
    <message>
        <source>配置Ulong型参数</source>
        <translation>Configure Ulong parameter</translation>
    </message>
    <message>
        <source>配置开关量输入输出联动</source>
        <translation>Configure switch I/O linkage</translation>
    </message>
    <message>
        <source>获历史数据</source>
        <translation>Get history data</translation>
    </message>
    <message>
        <source>获取模拟量</source>
        <translation>Get analog data</translation>
    </message>
    <message>
        <source>获取地址</source>
        <translation>Get address</translation>
    </message>
    <message>
        <source>获取时间</source>
        <translation>Get time</translation>
    </message>
    <message>
        <source>获取主机地址</source>
        <translation>Get host address</translation>
    </message>
    <message>
        <source>设置主机地址</source>
        <translation>Set host address</translation>
    </message>
    <message>
        <source>配置表</source>
        <translation>Configuration table</translation>
    </message>
    <message>
        <source>块配置表</source>
        <translation>Block configuration table</translation>
    </message>
    <message>
        <source>设成系统时间</source>
        <translation>Set to system time</translation>
    </message>
</context>
<context>
    <name>console::TCommAgents</name>
    <message>
        <source>对象未创建</source>
        <translation>Object not created</translation>
    </message>
    <message>
        <source>通信动态库没有_SendData</source>
        <translation>The communication library has no _SendData</translation>
    </message>
    <message>
        <source>发送失败：通信动态库未连接</source>
        <translation>Send failed: communication library not connected</translation>
    </message>
    <message>
        <source>通信动态库载入失败：%1</source>
        <translation>Loading the communication library failed: %1</translation>
    </message>
    <message>
        <source>创建对象失败</source>
        <translation>Creating the object failed</translation>
    </message>
    <message>
        <source>创建对象成功</source>
        <translation>Object created</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>取消设置</source>
        <translation>Undo setup</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set up</translation>
    </message>
    <message>
        <source>关闭连接成功</source>
        <translation>Connection closed</translation>
    </message>
    <message>
        <source>正在连接...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>连接被关闭</source>
        <translation>Connection closed by the other side</translation>
    </message>
</context>
<context>
    <name>console::TfrmChannel</name>
    <message>
        <source>选择保存通道</source>
        <translation>Select channels to save</translation>
    </message>
</context>
<context>
    <name>console::Variant</name>
    <message>
        <source>通用设备</source>
        <translation>General device</translation>
    </message>
    <message>
        <source>za设备</source>
        <translation>ZA device</translation>
    </message>
    <message>
        <source>数据包可变</source>
        <translation>Variable packets</translation>
    </message>
</context>
<context>
    <name>console::batch::Main</name>
    <message>
        <source>无法读取标准输入</source>
        <translation>cannot read standard input</translation>
    </message>
    <message>
        <source>标准输入：脚本过大（最多 %1 字节）</source>
        <translation>standard input: script too large (at most %1 bytes)</translation>
    </message>
    <message>
        <source>与 --targets 一起无法识别的参数：%1</source>
        <translation>Unknown argument with --targets: %1</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>须给出 --run 文件（或 - 表示标准输入）</source>
        <translation>--run FILE is required (or - for standard input)</translation>
    </message>
    <message>
        <source>--jobs 须为正整数，而不是 %1</source>
        <translation>--jobs must be a positive integer, not %1</translation>
    </message>
    <message>
        <source>不是数字：%1</source>
        <translation>Not a number: %1</translation>
    </message>
    <message>
        <source>monconsole: 无法读取：%1</source>
        <translation>monconsole: cannot read: %1</translation>
    </message>
    <message>
        <source>monconsole: %1：%2</source>
        <translation>monconsole: %1: %2</translation>
    </message>
</context>
<context>
    <name>console::batch::Targets</name>
    <message>
        <source>名称“%1”不能用作文件名</source>
        <translation>Name &quot;%1&quot; cannot be used as a file name</translation>
    </message>
    <message>
        <source>地址“%1”应为 主机:端口（端口 1～65535）</source>
        <translation>Address &quot;%1&quot; must be HOST:PORT (port 1-65535)</translation>
    </message>
    <message>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>应为“名称 tcp 主机:端口 地址”，有 %1 个字段</source>
        <translation>expected &quot;NAME tcp HOST:PORT ADDRESS&quot;, found %1 fields</translation>
    </message>
    <message>
        <source>应为“名称 serial 串口 波特率 地址”，有 %1 个字段</source>
        <translation>expected &quot;NAME serial PORT BAUD ADDRESS&quot;, found %1 fields</translation>
    </message>
    <message>
        <source>波特率“%1”不是正整数</source>
        <translation>baud rate &quot;%1&quot; is not a positive integer</translation>
    </message>
    <message>
        <source>连接方式“%1”应为 tcp 或 serial</source>
        <translation>connection &quot;%1&quot; must be tcp or serial</translation>
    </message>
    <message>
        <source>设备地址“%1”应为 0～255 的整数</source>
        <translation>device address &quot;%1&quot; must be an integer 0-255</translation>
    </message>
    <message>
        <source>名称“%1”重复</source>
        <translation>name &quot;%1&quot; used twice</translation>
    </message>
    <message>
        <source>目标文件中没有设备</source>
        <translation>The targets file lists no device</translation>
    </message>
</context>
<context>
    <name>console::stream::StreamFile</name>
    <message>
        <source>找不到配置表：%1</source>
        <translation>Layout sheet not found: %1</translation>
    </message>
    <message>
        <source>配置表缺少DataType列</source>
        <translation>The layout sheet has no DataType column</translation>
    </message>
    <message>
        <source>没有此类型：%1</source>
        <translation>No such type: %1</translation>
    </message>
    <message>
        <source>数据结构不正确</source>
        <translation>Data structure is not valid</translation>
    </message>
    <message>
        <source>无法打开文件：%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法打开文件：%1（%2）</source>
        <translation>Cannot open the file: %1 (%2)</translation>
    </message>
    <message>
        <source>无法映射文件：%1</source>
        <translation>Cannot map the file: %1</translation>
    </message>
    <message>
        <source>文件已被改短，请重新载入</source>
        <translation>The file was shortened; load it again</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Save failed: %1</translation>
    </message>
    <message>
        <source>保存已取消</source>
        <translation>Save cancelled</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>转换失败！</source>
        <translation>Conversion failed!</translation>
    </message>
    <message>
        <source>转换失败！%1</source>
        <translation>Conversion failed! %1</translation>
    </message>
    <message>
        <source>转换失败！数据列数不正确</source>
        <translation>Conversion failed! Wrong number of data columns</translation>
    </message>
    <message>
        <source>转换已取消</source>
        <translation>Conversion cancelled</translation>
    </message>
    <message>
        <source>文件列数不够！</source>
        <translation>The file has too few columns!</translation>
    </message>
    <message>
        <source>%1行%2列，数据不合法！请检查</source>
        <translation>Row %1, column %2: invalid data! Please check</translation>
    </message>
    <message>
        <source>转换成功！</source>
        <translation>Conversion done!</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>起始行：%1</source>
        <translation>First row: %1</translation>
    </message>
    <message>
        <source>总记录条数:%1</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>页数:%1/%2</source>
        <translation>Page: %1/%2</translation>
    </message>
    <message>
        <source>找不到“%1”文件</source>
        <translation>File &quot;%1&quot; not found</translation>
    </message>
    <message>
        <source>无法读取“%1”文件：%2</source>
        <translation>Cannot read file &quot;%1&quot;: %2</translation>
    </message>
</context>
</TS>
