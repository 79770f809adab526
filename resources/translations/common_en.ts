<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>kit::Frame</name>
    <message>
        <source>返回码：协议版本不符</source>
        <translation>Return code: protocol version mismatch</translation>
    </message>
    <message>
        <source>返回码：校验和不正确</source>
        <translation>Return code: checksum error</translation>
    </message>
    <message>
        <source>返回码：长度校验不正确</source>
        <translation>Return code: length checksum error</translation>
    </message>
    <message>
        <source>返回码：CID2无效</source>
        <translation>Return code: invalid CID2</translation>
    </message>
    <message>
        <source>返回码：命令格式错</source>
        <translation>Return code: command format error</translation>
    </message>
    <message>
        <source>返回码：无效数据</source>
        <translation>Return code: invalid data</translation>
    </message>
    <message>
        <source>返回码：其他错误</source>
        <translation>Return code: other error</translation>
    </message>
</context>
<context>
    <name>kit::IniCount</name>
    <message>
        <source>%1 超出范围（最多 %2）</source>
        <translation>%1 out of range (at most %2)</translation>
    </message>
    <message>
        <source>%1 不是有效的数字</source>
        <translation>%1 is not a valid number</translation>
    </message>
</context>
<context>
    <name>kit::IniFile</name>
    <message>
        <source>%1：文件不存在</source>
        <translation>%1: file does not exist</translation>
    </message>
</context>
<context>
    <name>kit::ProgramPaths</name>
    <message>
        <source>无法创建用户文件夹 %1：%2</source>
        <translation>Cannot create the user folder %1: %2</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1：%2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>无法复制样本文件 %1：%2</source>
        <translation>Cannot copy the sample file %1: %2</translation>
    </message>
    <message>
        <source>无法读取样本文件夹 %1：%2</source>
        <translation>Cannot read the sample folder %1: %2</translation>
    </message>
</context>
<context>
    <name>kit::SafeFile</name>
    <message>
        <source>磁盘空间不足</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>超出文件大小限制</source>
        <translation>file size limit exceeded</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>是一个文件夹</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>输入输出错误</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>文件过大（%1 字节，最多 %2 字节）</source>
        <translation>file too large (%1 bytes, at most %2)</translation>
    </message>
    <message>
        <source>%1：文件过大（最多 %2 字节）</source>
        <translation>%1: file too large (at most %2 bytes)</translation>
    </message>
    <message>
        <source>%1：%2（%3）</source>
        <translation>%1: %2 (%3)</translation>
    </message>
    <message>
        <source>写入器状态错误</source>
        <translation>writer in a wrong state</translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>无法创建临时文件</source>
        <translation>cannot create the temporary file</translation>
    </message>
    <message>
        <source>文件未打开</source>
        <translation>file not open</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>write failed</translation>
    </message>
    <message>
        <source>无法读取 %1</source>
        <translation>cannot read %1</translation>
    </message>
    <message>
        <source>读取 %1 失败</source>
        <translation>reading %1 failed</translation>
    </message>
    <message>
        <source>无法替换原文件</source>
        <translation>cannot replace the original file</translation>
    </message>
    <message>
        <source>无法创建文件</source>
        <translation>cannot create the file</translation>
    </message>
    <message>
        <source>无法清空文件</source>
        <translation>cannot empty the file</translation>
    </message>
    <message>
        <source>关闭失败</source>
        <translation>close failed</translation>
    </message>
</context>
<context>
    <name>links::Capture</name>
    <message>
        <source>无法写入抓包文件：%1</source>
        <translation>Cannot write the capture file: %1</translation>
    </message>
    <message>
        <source>抓包已停止：%1</source>
        <translation>Capture stopped: %1</translation>
    </message>
</context>
<context>
    <name>links::SerialControl</name>
    <message>
        <source>收到数据</source>
        <translation>Data received</translation>
    </message>
    <message>
        <source>被检测的 CTS 改变</source>
        <translation>CTS changed</translation>
    </message>
    <message>
        <source>被检测的 DSR 改变</source>
        <translation>DSR changed</translation>
    </message>
    <message>
        <source>被检测的 CD 改变</source>
        <translation>CD changed</translation>
    </message>
    <message>
        <source>电话铃响起</source>
        <translation>Ring indicator</translation>
    </message>
    <message>
        <source>被检测的文件结尾</source>
        <translation>End-of-file character received</translation>
    </message>
    <message>
        <source>收到中断</source>
        <translation>Break received</translation>
    </message>
    <message>
        <source>CTS 超时</source>
        <translation>CTS time-out</translation>
    </message>
    <message>
        <source>DSR 超时</source>
        <translation>DSR time-out</translation>
    </message>
    <message>
        <source>帧错误</source>
        <translation>Framing error</translation>
    </message>
    <message>
        <source>超限错误</source>
        <translation>Overrun error</translation>
    </message>
    <message>
        <source>运输检测超时</source>
        <translation>Carrier detect time-out</translation>
    </message>
    <message>
        <source>接收缓冲区溢出</source>
        <translation>Receive buffer overflow</translation>
    </message>
    <message>
        <source>奇偶校验错</source>
        <translation>Parity error</translation>
    </message>
    <message>
        <source>传送缓冲区满</source>
        <translation>Transmit buffer full</translation>
    </message>
    <message>
        <source>检索 DCB 错误</source>
        <translation>DCB retrieval error</translation>
    </message>
    <message>
        <source>串口设备已断开：%1</source>
        <translation>Serial device removed: %1</translation>
    </message>
</context>
<context>
    <name>links::SerialLink</name>
    <message>
        <source>端口&quot;%1&quot;既不是编号也不是路径</source>
        <translation>Port &quot;%1&quot; is neither a number nor a path</translation>
    </message>
    <message>
        <source>串口参数&quot;%1&quot;不合法</source>
        <translation>Invalid serial settings &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>links::TcpLink</name>
    <message>
        <source>%1: 连接已被设备关闭</source>
        <translation>%1: connection closed by the device</translation>
    </message>
    <message>
        <source>%1: 重新连接 %2 次均未成功，已放弃（%3）</source>
        <translation>%1: %2 reconnection attempts failed, given up (%3)</translation>
    </message>
    <message>
        <source>%1: 第 %2 次重新连接（共 %3 次）</source>
        <translation>%1: reconnecting, attempt %2 of %3</translation>
    </message>
    <message>
        <source>端口号&quot;%1&quot;不合法</source>
        <translation>Invalid port number &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: 连接已被设备关闭，正在重新连接（第 %2 次，共 %3 次）</source>
        <translation>%1: connection closed by the device, reconnecting (attempt %2 of %3)</translation>
    </message>
    <message>
        <source>%1: 未连接</source>
        <translation>%1: not connected</translation>
    </message>
</context>
<context>
    <name>ui::Language</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
</context>
<context>
    <name>ui::ReaderProgress</name>
    <message>
        <source>正在读取文件，请稍候…</source>
        <translation>Reading the file, please wait…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
