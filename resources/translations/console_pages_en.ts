<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>console::AcquisitionPage</name>
    <message>
        <source>请正确填写</source>
        <translation>Please fill in correctly</translation>
    </message>
    <message>
        <source>请正确选择</source>
        <translation>Please choose correctly</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>专业功能</source>
        <translation>Expert functions</translation>
    </message>
</context>
<context>
    <name>console::ArmingPage</name>
    <message>
        <source>时段%1</source>
        <translation>Period %1</translation>
    </message>
    <message>
        <source>%1密码%2不是1到8位数字</source>
        <translation>%1 password %2 is not 1 to 8 digits</translation>
    </message>
    <message>
        <source>撤防密码组</source>
        <translation>Disarm password group</translation>
    </message>
    <message>
        <source>布防密码组</source>
        <translation>Arm password group</translation>
    </message>
</context>
<context>
    <name>console::BasicInfoPage</name>
    <message>
        <source>&apos;%1&apos; 不是有效的整数</source>
        <translation>&apos;%1&apos; is not a valid integer</translation>
    </message>
    <message>
        <source>请正确选择波特率！</source>
        <translation>Please choose a valid baud rate!</translation>
    </message>
    <message>
        <source>请正确选择！</source>
        <translation>Please choose correctly!</translation>
    </message>
    <message>
        <source>请选择操作！</source>
        <translation>Please choose an operation!</translation>
    </message>
    <message>
        <source>设置成功！</source>
        <translation>Set successfully!</translation>
    </message>
    <message>
        <source>设置地址成功</source>
        <translation>Address set</translation>
    </message>
    <message>
        <source>厂家信息：</source>
        <translation>Manufacturer info: </translation>
    </message>
    <message>
        <source>设置成功</source>
        <translation>Set successfully</translation>
    </message>
    <message>
        <source>本机地址：</source>
        <translation>Address: </translation>
    </message>
    <message>
        <source>软件版本号：</source>
        <translation>Software version: </translation>
    </message>
    <message>
        <source>硬件版本号：</source>
        <translation>Hardware version: </translation>
    </message>
    <message>
        <source>设备名称：</source>
        <translation>Device name: </translation>
    </message>
    <message>
        <source>厂家名称：</source>
        <translation>Manufacturer: </translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial number: </translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Remark: </translation>
    </message>
</context>
<context>
    <name>console::ChannelNameLookup</name>
    <message>
        <source>缺少Config.ini文件</source>
        <translation>Config.ini file is missing</translation>
    </message>
</context>
<context>
    <name>console::ChannelTableFiles</name>
    <message>
        <source>无法读取工作簿：%1（%2）</source>
        <translation>Cannot read workbook: %1 (%2)</translation>
    </message>
    <message>
        <source>工作簿没有第%1张表：%2</source>
        <translation>Workbook has no sheet %1: %2</translation>
    </message>
    <message>
        <source>保存失败：%1（%2）</source>
        <translation>Save failed: %1 (%2)</translation>
    </message>
    <message>
        <source>找不到模板文件：%1</source>
        <translation>Template file not found: %1</translation>
    </message>
    <message>
        <source>第%1行的通道ID“%2”不是十六进制数，未保存</source>
        <translation>Channel ID &quot;%2&quot; in row %1 is not a hex number; nothing saved</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>操作人员：     </source>
        <translation>Operator:     </translation>
    </message>
    <message>
        <source>请填写：操作人员</source>
        <translation>Please fill in: operator</translation>
    </message>
    <message>
        <source>基站地址：     </source>
        <translation>Site address:     </translation>
    </message>
    <message>
        <source>请填写：基站地址</source>
        <translation>Please fill in: site address</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>不是通道表：%1 的第1行没有 HardwareChannelName、HardwareID、Unit、ChannelName</source>
        <translation>Not a channel table: row 1 of %1 has none of HardwareChannelName, HardwareID, Unit, ChannelName</translation>
    </message>
</context>
<context>
    <name>console::ChannelTablesPage</name>
    <message>
        <source>找不到通道ID配置表：%1</source>
        <translation>Channel ID table not found: %1</translation>
    </message>
    <message>
        <source>找不到通道ID配置表</source>
        <translation>Channel ID table not found</translation>
    </message>
    <message>
        <source>添加子设备编号应为0～255的十进制数：%1</source>
        <translation>Sub-device number must be a decimal number 0-255: %1</translation>
    </message>
    <message>
        <source>没有开启</source>
        <translation>Not enabled</translation>
    </message>
    <message>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>保存成功！</source>
        <translation>Saved!</translation>
    </message>
</context>
<context>
    <name>console::DataBlockPage</name>
    <message>
        <source>请选择数据类型！</source>
        <translation>Please choose a data type!</translation>
    </message>
    <message>
        <source>发送数据只能是十六进制数字！</source>
        <translation>Send data may hold hex digits only!</translation>
    </message>
</context>
<context>
    <name>console::DeployList</name>
    <message>
        <source>%1，列表未改动</source>
        <translation>%1; list not changed</translation>
    </message>
    <message>
        <source>缺少DeployConfig.ini文件</source>
        <translation>DeployConfig.ini file is missing</translation>
    </message>
    <message>
        <source>写入失败，文件未改动：%1</source>
        <translation>Write failed, file not changed: %1</translation>
    </message>
    <message>
        <source>名称不能含有方括号或换行</source>
        <translation>A name may not hold brackets or line breaks</translation>
    </message>
    <message>
        <source>设备已存在</source>
        <translation>Device already exists</translation>
    </message>
    <message>
        <source>已有同名的段：[%1]</source>
        <translation>A section of that name exists: [%1]</translation>
    </message>
    <message>
        <source>版本已存在</source>
        <translation>Version already exists</translation>
    </message>
    <message>
        <source>文件不存在：%1</source>
        <translation>File does not exist: %1</translation>
    </message>
    <message>
        <source>第%1条命令：“%2”不是有效的数字</source>
        <translation>Command %1: &quot;%2&quot; is not a valid number</translation>
    </message>
    <message>
        <source>第%1条命令：地址%2超出0～255</source>
        <translation>Command %1: address %2 is outside 0-255</translation>
    </message>
    <message>
        <source>一键配置成功</source>
        <translation>One-key configuration done</translation>
    </message>
</context>
<context>
    <name>console::DeployPage</name>
    <message>
        <source>缺少DeployConfig.ini文件</source>
        <translation>DeployConfig.ini file is missing</translation>
    </message>
    <message>
        <source>请正确选择！</source>
        <translation>Please choose correctly!</translation>
    </message>
    <message>
        <source>一键操作</source>
        <translation>One-key run</translation>
    </message>
    <message>
        <source>步</source>
        <translation>steps</translation>
    </message>
    <message>
        <source>请将文件放在Config下，便于管理</source>
        <translation>Please keep the file under Config</translation>
    </message>
    <message>
        <source>请先选择设备和版本</source>
        <translation>Please choose a device and a version first</translation>
    </message>
    <message>
        <source>请填写时间</source>
        <translation>Please fill in the time</translation>
    </message>
    <message>
        <source>请选择命令</source>
        <translation>Please choose a command</translation>
    </message>
    <message>
        <source>请填名称</source>
        <translation>Please fill in a name</translation>
    </message>
    <message>
        <source>确定删除？</source>
        <translation>Delete it?</translation>
    </message>
    <message>
        <source>确定增加设备？</source>
        <translation>Add the device?</translation>
    </message>
    <message>
        <source>请填写增加设备名称！</source>
        <translation>Please fill in the device name!</translation>
    </message>
    <message>
        <source>确定修改设备？</source>
        <translation>Change the device?</translation>
    </message>
    <message>
        <source>请选择要修改的设备！</source>
        <translation>Please choose the device to change!</translation>
    </message>
    <message>
        <source>确定增加版本？</source>
        <translation>Add the version?</translation>
    </message>
    <message>
        <source>请先选择设备</source>
        <translation>Please choose a device first</translation>
    </message>
    <message>
        <source>确定修改版本？</source>
        <translation>Change the version?</translation>
    </message>
    <message>
        <source>请选择要修改的设备名称！</source>
        <translation>Please choose the device name to change!</translation>
    </message>
    <message>
        <source>确定删除版本？</source>
        <translation>Delete the version?</translation>
    </message>
    <message>
        <source>请填写失败重发间隔时间</source>
        <translation>Please fill in the resend interval</translation>
    </message>
    <message>
        <source>成功写入库中</source>
        <translation>Written to the list</translation>
    </message>
    <message>
        <source>保存完成</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>有同名文件存在</source>
        <translation>A file of that name exists</translation>
    </message>
    <message>
        <source>DeployConfig.ini文件不存在</source>
        <translation>DeployConfig.ini file does not exist</translation>
    </message>
    <message>
        <source>复制失败：%1</source>
        <translation>Copy failed: %1</translation>
    </message>
    <message>
        <source>完成！</source>
        <translation>Done!</translation>
    </message>
    <message>
        <source>失败！文件名重复</source>
        <translation>Failed! File name exists</translation>
    </message>
    <message>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
</context>
<context>
    <name>console::ExpressionEditor</name>
    <message>
        <source>输入开关%1路</source>
        <translation>Switch input %1</translation>
    </message>
</context>
<context>
    <name>console::HistoryPage</name>
    <message>
        <source>&apos;%1&apos; 不是有效的整数值</source>
        <translation>&apos;%1&apos; is not a valid integer value</translation>
    </message>
    <message>
        <source>读取用电量记录</source>
        <translation>Reading power records</translation>
    </message>
    <message>
        <source>读取历史记录</source>
        <translation>Reading history records</translation>
    </message>
    <message>
        <source>条</source>
        <translation>records</translation>
    </message>
    <message>
        <source>高级项</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>关闭高级项</source>
        <translation>Close advanced</translation>
    </message>
    <message>
        <source>请正确填写时间！</source>
        <translation>Please fill in a valid time!</translation>
    </message>
    <message>
        <source>获取历史完成</source>
        <translation>History read done</translation>
    </message>
    <message>
        <source>用电量记录缺少%1条：应答丢失后设备已给出下一条，缺在本条之前</source>
        <translation>%1 power record(s) missing: a reply was lost and the device went on to the next record; the gap is before this one</translation>
    </message>
    <message>
        <source>用电量记录可能缺少第1条：首次请求无应答，无法确认设备是否已给出该记录</source>
        <translation>The first power record may be missing: the first request went unanswered, and whether the device handed that record out cannot be told</translation>
    </message>
    <message>
        <source>用电量记录缺少最后%1条：应答丢失后设备已给出下一条</source>
        <translation>The last %1 power record(s) are missing: a reply was lost and the device went on to the next record</translation>
    </message>
    <message>
        <source>用电量记录不完整：缺少%1条记录（应答丢失，设备不会重发已给出的记录）。请清除后重新读取。</source>
        <translation>The power records are incomplete: %1 record(s) missing (a reply was lost, and the device does not send a record it has handed out again). Clear the grid and read again.</translation>
    </message>
    <message>
        <source>用电量记录可能不完整：首次请求无应答，第1条记录可能已丢失。请清除后重新读取。</source>
        <translation>The power records may be incomplete: the first request went unanswered, so the first record may be lost. Clear the grid and read again.</translation>
    </message>
</context>
<context>
    <name>console::LinkagePage</name>
    <message>
        <source>输入%1路</source>
        <translation>Input %1</translation>
    </message>
    <message>
        <source>输出%1路</source>
        <translation>Output %1</translation>
    </message>
    <message>
        <source>%1%2无效：%3</source>
        <translation>%1 %2 invalid: %3</translation>
    </message>
    <message>
        <source>请正确选择表号！</source>
        <translation>Please choose a valid table number!</translation>
    </message>
    <message>
        <source>数据无效</source>
        <translation>Invalid data</translation>
    </message>
    <message>
        <source>数据项不符！</source>
        <translation>Data items do not match!</translation>
    </message>
    <message>
        <source>解析失败</source>
        <translation>Decoding failed</translation>
    </message>
</context>
<context>
    <name>console::PageText</name>
    <message>
        <source>1-温度 DS18B20 序列号</source>
        <translation>1-Temperature DS18B20 serial number</translation>
    </message>
    <message>
        <source>2-备用</source>
        <translation>2-Reserved</translation>
    </message>
    <message>
        <source>基本命令 </source>
        <translation>Basic commands</translation>
    </message>
    <message>
        <source>获取专用数据  </source>
        <translation>Special data</translation>
    </message>
    <message>
        <source>通道号</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>原始名称</source>
        <translation>Original name</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>实际名称</source>
        <translation>Actual name</translation>
    </message>
    <message>
        <source>数据类型</source>
        <translation>Data type</translation>
    </message>
    <message>
        <source>布防操作</source>
        <translation>Arming</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>标志</source>
        <translation>Flag</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>日志信息</source>
        <translation>Log information</translation>
    </message>
    <message>
        <source>基本信息</source>
        <translation>Basic info</translation>
    </message>
    <message>
        <source>历史数据</source>
        <translation>History data</translation>
    </message>
    <message>
        <source>历史通道ID表</source>
        <translation>History channel ID table</translation>
    </message>
    <message>
        <source>遥控(设置Char型命令) </source>
        <translation>Remote control (char command)</translation>
    </message>
    <message>
        <source>遥控(设置字符串命令) </source>
        <translation>Remote control (string command)</translation>
    </message>
    <message>
        <source>数据块处理</source>
        <translation>Data blocks</translation>
    </message>
    <message>
        <source>遥控</source>
        <translation>Remote control</translation>
    </message>
    <message>
        <source>通道号与通道名</source>
        <translation>Channel IDs and names</translation>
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
        <source>命令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>下载配置表</source>
        <translation>Config download</translation>
    </message>
    <message>
        <source>获取历史数据  </source>
        <translation>History records</translation>
    </message>
    <message>
        <source>用电量专用取历史数据</source>
        <translation>Power history</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>0:无</source>
        <translation>0:None</translation>
    </message>
    <message>
        <source>1:开关量故障</source>
        <translation>1:Switch fault</translation>
    </message>
    <message>
        <source>2:无关</source>
        <translation>2:Not used</translation>
    </message>
    <message>
        <source>3:常闭正常</source>
        <translation>3:Normally closed is normal</translation>
    </message>
    <message>
        <source>4:常闭正常</source>
        <translation>4:Normally closed is normal</translation>
    </message>
    <message>
        <source>5:常闭正常</source>
        <translation>5:Normally closed is normal</translation>
    </message>
    <message>
        <source>6:常闭正常</source>
        <translation>6:Normally closed is normal</translation>
    </message>
    <message>
        <source>7:常闭布防，常开撤防(撤布防状态)</source>
        <translation>7:Closed arms, open disarms (arming state)</translation>
    </message>
    <message>
        <source>8:脉冲式输入(为正常)，常开告警</source>
        <translation>8:Pulse input (normal), open alarms</translation>
    </message>
    <message>
        <source>9:常闭正常的烟感特殊处理</source>
        <translation>9:Smoke detector, normally closed is normal</translation>
    </message>
    <message>
        <source>101:常开正常</source>
        <translation>101:Normally open is normal</translation>
    </message>
    <message>
        <source>102:常开正常</source>
        <translation>102:Normally open is normal</translation>
    </message>
    <message>
        <source>103:常开正常</source>
        <translation>103:Normally open is normal</translation>
    </message>
    <message>
        <source>104:常开正常，常闭触发(撤布防按键)</source>
        <translation>104:Open is normal, closed triggers (arming key)</translation>
    </message>
    <message>
        <source>105:常开布防，常闭撤防(撤布防状态)</source>
        <translation>105:Open arms, closed disarms (arming state)</translation>
    </message>
    <message>
        <source>106:常开正常，常闭布防</source>
        <translation>106:Open is normal, closed arms</translation>
    </message>
    <message>
        <source>107:常开正常，常闭撤防</source>
        <translation>107:Open is normal, closed disarms</translation>
    </message>
    <message>
        <source>109:常开正常的烟感特殊处理</source>
        <translation>109:Smoke detector, normally open is normal</translation>
    </message>
    <message>
        <source>0:无关联</source>
        <translation>0:No link</translation>
    </message>
    <message>
        <source>1:一般撤布防关联</source>
        <translation>1:Plain arming link</translation>
    </message>
    <message>
        <source>2:密码撤布防关联</source>
        <translation>2:Password arming link</translation>
    </message>
    <message>
        <source>3:红外撤布防关联</source>
        <translation>3:Infrared arming link</translation>
    </message>
    <message>
        <source>低电平</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>高电平</source>
        <translation>High</translation>
    </message>
    <message>
        <source>动作</source>
        <translation>Act</translation>
    </message>
    <message>
        <source>输入路号</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>状态属性ID</source>
        <translation>State attribute ID</translation>
    </message>
    <message>
        <source>告警延时时间(秒)</source>
        <translation>Alarm delay (s)</translation>
    </message>
    <message>
        <source>关联方式</source>
        <translation>Link mode</translation>
    </message>
    <message>
        <source>输出路号</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输出状态</source>
        <translation>Output state</translation>
    </message>
    <message>
        <source>关联输入路数</source>
        <translation>Linked inputs</translation>
    </message>
    <message>
        <source>逻辑关系</source>
        <translation>Logic</translation>
    </message>
    <message>
        <source>关联输入路号</source>
        <translation>Linked input numbers</translation>
    </message>
    <message>
        <source>合成输出的表达式</source>
        <translation>Output expression</translation>
    </message>
    <message>
        <source>开关量输入输出连动</source>
        <translation>I/O linkage</translation>
    </message>
    <message>
        <source>101--温度过高告警</source>
        <translation>101--High temperature alarm</translation>
    </message>
    <message>
        <source>102--温度过低告警</source>
        <translation>102--Low temperature alarm</translation>
    </message>
    <message>
        <source>103--湿度过高告警</source>
        <translation>103--High humidity alarm</translation>
    </message>
    <message>
        <source>104--湿度过低告警</source>
        <translation>104--Low humidity alarm</translation>
    </message>
    <message>
        <source>105--直流电压过压告警</source>
        <translation>105--DC overvoltage alarm</translation>
    </message>
    <message>
        <source>106--直流电压欠压告警</source>
        <translation>106--DC undervoltage alarm</translation>
    </message>
    <message>
        <source>107--交流断电告警告警</source>
        <translation>107--AC power loss alarm</translation>
    </message>
    <message>
        <source>108--交流缺相告警告警</source>
        <translation>108--AC phase loss alarm</translation>
    </message>
    <message>
        <source>109--交流过压告警</source>
        <translation>109--AC overvoltage alarm</translation>
    </message>
    <message>
        <source>110--交流欠压告警</source>
        <translation>110--AC undervoltage alarm</translation>
    </message>
    <message>
        <source>111--空调故障</source>
        <translation>111--Air conditioner fault</translation>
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
        <source>参数配置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>String</translation>
    </message>
    <message>
        <source>配置参数(INT型)  </source>
        <translation>Set parameters (INT)</translation>
    </message>
    <message>
        <source>配置参数(Ulong型)</source>
        <translation>Set parameters (Ulong)</translation>
    </message>
    <message>
        <source>统一配置参数命令</source>
        <translation>Unified parameter command</translation>
    </message>
    <message>
        <source>串口状态转换</source>
        <translation>Serial port state switch</translation>
    </message>
    <message>
        <source>获取综合数据(综合主机用)</source>
        <translation>Get integrated data (integrated host)</translation>
    </message>
    <message>
        <source>获取交流数据(综合主机用)</source>
        <translation>Get AC data (integrated host)</translation>
    </message>
    <message>
        <source>获取直流和环境数据(综合主机用)</source>
        <translation>Get DC and environment data (integrated host)</translation>
    </message>
    <message>
        <source>获取历史交流数据(综合主机用)</source>
        <translation>Get history AC data (integrated host)</translation>
    </message>
    <message>
        <source>获取历史直流和环境数据</source>
        <translation>Get history DC and environment data</translation>
    </message>
    <message>
        <source>CDMA通信口连接方式设置</source>
        <translation>CDMA port wiring</translation>
    </message>
    <message>
        <source>获取用电量管理单元的交流数据</source>
        <translation>Get AC data of the power meter unit</translation>
    </message>
    <message>
        <source>获取用电量管理单元的直流和环境数据</source>
        <translation>Get DC and environment data of the power meter unit</translation>
    </message>
    <message>
        <source>INT型参数</source>
        <translation>INT parameter</translation>
    </message>
    <message>
        <source>Ulong型参数</source>
        <translation>Ulong parameter</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>专用或特殊型命令</source>
        <translation>Special commands</translation>
    </message>
</context>
<context>
    <name>console::ParameterPage</name>
    <message>
        <source>找不到文件</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>请正确填写数据类型！</source>
        <translation>Please fill in a valid data type!</translation>
    </message>
    <message>
        <source>块读取参数</source>
        <translation>Block read parameters</translation>
    </message>
    <message>
        <source>块配置参数</source>
        <translation>Block write parameters</translation>
    </message>
    <message>
        <source>步</source>
        <translation>steps</translation>
    </message>
    <message>
        <source>个</source>
        <translation>items</translation>
    </message>
    <message>
        <source>&apos;%1&apos; 不是有效的数值</source>
        <translation>&apos;%1&apos; is not a valid number</translation>
    </message>
    <message>
        <source>&apos;%1&apos; 超出范围</source>
        <translation>&apos;%1&apos; is out of range</translation>
    </message>
    <message>
        <source>%1行参数不正确！</source>
        <translation>Row %1 parameters are not valid!</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>块下载配置表成功</source>
        <translation>Table blocks written</translation>
    </message>
</context>
<context>
    <name>console::RemoteControlPage</name>
    <message>
        <source>开关量输出通道号</source>
        <translation>Switch output channel</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>通道号(字符串)</source>
        <translation>Channel (string)</translation>
    </message>
    <message>
        <source>参数(字符串)</source>
        <translation>Parameter (string)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; 不是有效的整数</source>
        <translation>&apos;%1&apos; is not a valid integer</translation>
    </message>
    <message>
        <source>请选择遥控命令！</source>
        <translation>Please choose a remote-control command!</translation>
    </message>
    <message>
        <source>开关量输出通道 %1</source>
        <translation>Switch output channel %1</translation>
    </message>
    <message>
        <source>通道 %1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>遥控将切换设备的输出：
输出：%1
状态（参数）：%2
确定发送吗？</source>
        <translation>Remote control will switch a device output:
Output: %1
State (parameter): %2
Send it?</translation>
    </message>
    <message>
        <source>遥控</source>
        <translation>Remote control</translation>
    </message>
    <message>
        <source>遥控已取消</source>
        <translation>Remote control cancelled</translation>
    </message>
    <message>
        <source>遥控成功</source>
        <translation>Remote control done</translation>
    </message>
</context>
<context>
    <name>console::SpecialPage</name>
    <message>
        <source>对PC参数设置</source>
        <translation>Set parameters from the PC</translation>
    </message>
    <message>
        <source>对下挂智能设备采集</source>
        <translation>Poll attached smart devices</translation>
    </message>
    <message>
        <source>测试CMDA命令</source>
        <translation>Test CDMA commands</translation>
    </message>
    <message>
        <source>CDMA连接到单片机串口</source>
        <translation>CDMA to the controller serial port</translation>
    </message>
    <message>
        <source>CDMA连接到PC机串口</source>
        <translation>CDMA to the PC serial port</translation>
    </message>
    <message>
        <source>CDMA同时连接到PC机串口和单片机串口</source>
        <translation>CDMA to both PC and controller serial ports</translation>
    </message>
    <message>
        <source>&apos;%1&apos; 不是有效的整数</source>
        <translation>&apos;%1&apos; is not a valid integer</translation>
    </message>
    <message>
        <source>&apos;%1&apos; 超出Ulong型参数的范围</source>
        <translation>&apos;%1&apos; is out of the Ulong parameter range</translation>
    </message>
    <message>
        <source>模拟量不正确！</source>
        <translation>Analog values are not valid!</translation>
    </message>
    <message>
        <source>开关量不正确！</source>
        <translation>Switch values are not valid!</translation>
    </message>
</context>
</TS>
