-- Template of the console's parameter files: one empty table Parameter.
-- Values are texts; each is stored with one trailing space, readers trim.
CREATE TABLE Parameter (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Parameter1 TEXT,
  Parameter2 TEXT,
  Parameter3 TEXT
);
