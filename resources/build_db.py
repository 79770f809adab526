"""Builds a SQLite database from an SQL script: build_db.py SCRIPT DB."""
import os
import sqlite3
import sys

script, db = sys.argv[1], sys.argv[2]
os.makedirs(os.path.dirname(db) or ".", exist_ok=True)
tmp = db + ".tmp"
if os.path.exists(tmp):
    os.remove(tmp)
with open(script, encoding="utf-8") as f, sqlite3.connect(tmp) as con:
    con.executescript(f.read())
con.close()
os.replace(tmp, db)
