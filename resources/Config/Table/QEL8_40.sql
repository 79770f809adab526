-- A channel-ID table of the sample deployment lists (Config/DeployConfig.ini):
-- row 1 holds the table number, the rows after it the values in order.
CREATE TABLE Parameter (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Parameter1 TEXT,
  Parameter2 TEXT,
  Parameter3 TEXT
);
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('表号 ', '40 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('A相电压 ', '101 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('B相电压 ', '102 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('C相电压 ', '103 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('A相电流 ', '111 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('B相电流 ', '112 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('C相电流 ', '113 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('机房温度 ', '201 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('机房湿度 ', '202 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('门磁 ', '1F001 ', ' ');
INSERT INTO Parameter (Parameter1, Parameter2, Parameter3) VALUES ('烟感 ', '1F002 ', ' ');
