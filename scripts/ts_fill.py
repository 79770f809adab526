#!/usr/bin/env python3
"""Fills English into a Qt .ts file from a JSON map, for the translator's
convenience: {"源文本": "English", "Context|源文本": "English in that context"}.
A context-qualified key wins. Prints the sources still without English."""
import json
import sys
import xml.etree.ElementTree as ET


def main():
    if len(sys.argv) != 3:
        print('usage: ts_fill.py FILE.ts MAP.json', file=sys.stderr)
        return 2
    path, mapping = sys.argv[1], json.load(open(sys.argv[2], encoding='utf-8'))
    tree = ET.parse(path)
    missing = []
    for context in tree.getroot().iter('context'):
        name = context.findtext('name', '')
        for message in context.iter('message'):
            source = message.findtext('source', '')
            english = mapping.get(f'{name}|{source}', mapping.get(source))
            tr = message.find('translation')
            if tr is None:
                tr = ET.SubElement(message, 'translation')
            if english is not None:
                tr.text = english
                tr.attrib.pop('type', None)
            elif tr.get('type') == 'unfinished' or not (tr.text or '').strip():
                missing.append(f'{name}|{source}')
    with open(path, 'wb') as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding='utf-8', xml_declaration=False)
        f.write(b'\n')
    for m in missing:
        print(m)
    return 0


if __name__ == '__main__':
    sys.exit(main())
