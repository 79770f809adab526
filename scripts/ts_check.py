#!/usr/bin/env python3
"""Reports the texts of a Qt .ts file that have no usable English yet:
unfinished or empty translations, English that still holds Chinese, and
translations whose %1..%9 placeholders differ from the source's."""
import re
import sys
import xml.etree.ElementTree as ET

CJK = re.compile('[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]')
ARGS = re.compile(r'%(\d)')


def problems(path):
    root = ET.parse(path).getroot()
    for context in root.iter('context'):
        name = context.findtext('name', '')
        for message in context.iter('message'):
            source = message.findtext('source', '')
            tr = message.find('translation')
            kind = tr.get('type', '') if tr is not None else 'missing'
            text = ''.join(tr.itertext()) if tr is not None else ''
            where = f'{name}: "{source}"'
            if kind in ('unfinished', 'missing') or not text.strip():
                yield f'no English for {where}'
            elif CJK.search(text):
                yield f'English still holds Chinese for {where}: "{text}"'
            elif sorted(set(ARGS.findall(source))) != sorted(set(ARGS.findall(text))):
                yield f'placeholders differ for {where}: "{text}"'


def main():
    status = 0
    for path in sys.argv[1:]:
        found = list(problems(path))
        for p in found:
            print(f'{path}: {p}', file=sys.stderr)
        if found:
            print(f'{path}: {len(found)} text(s) need English', file=sys.stderr)
            status = 1
    return status


if __name__ == '__main__':
    sys.exit(main())
