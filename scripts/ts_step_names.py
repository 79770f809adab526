#!/usr/bin/env python3
"""Checks that every step name the console's own scripts carry (the "NAME"
of "1-3-2-0x4200-NAME-;" and of the deployment defaults "0x5000--NAME--")
is listed in monconsole/core/stepnames.cpp, so the memo can show it in
English. Prints the names missing; exit 1 when any is."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
CJK = '[\u4e00-\u9fff]'
STEP = re.compile(r'\d-\d+-\d-0x[0-9A-Fa-f]+-([^-;"]*' + CJK + r'[^-;"]*)-')
ORDER = re.compile(r'"0x[0-9A-Fa-f]+--([^-;"]*' + CJK + r'[^-;"]*)--')
listed = (root / 'monconsole/core/stepnames.cpp').read_text(encoding='utf-8')
missing = set()
for folder in ('core', 'pages', 'app', 'batch'):
    for path in (root / 'monconsole' / folder).glob('*.cpp'):
        text = path.read_text(encoding='utf-8')
        for name in STEP.findall(text) + ORDER.findall(text):
            if f'"{name}"' not in listed:
                missing.add(f'{path.relative_to(root)}: {name}')
for m in sorted(missing):
    print(f'step name not in monconsole/core/stepnames.cpp: {m}', file=sys.stderr)
sys.exit(1 if missing else 0)
