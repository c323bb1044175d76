#!/usr/bin/env python3
"""Validates JSON lines against the schema of tunerip --json.

    validate_json_lines.py SCHEMA [--markdown DOC]... [FILE | -]...

Every line of each FILE (- for standard input) must be one JSON object,
valid UTF-8 with no control byte and no byte of a C1 control, that the
schema (JSON Schema 2020-12) accepts. With --markdown, the lines of DOC's
```jsonl blocks are checked the same way, and lines known to be wrong must
be refused, so that the schema is shown to hold back what it should.
Exit status 0 when every line passes, 1 otherwise.
"""
import json
import re
import sys

from jsonschema import Draft202012Validator

# Lines the schema must refuse, each with why.
WRONG_LINES = [
    ('{"path":"a.d88","folder":"."}', "no type"),
    ('{"type":"images","path":"a.d88","folder":"."}', "an unknown type"),
    ('{"type":"image","path":"a.d88","folder":".","extra":1}', "a member no message has"),
    ('{"type":"image","path":"a.d88"}', "a member left out"),
    ('{"type":"summary","status":"0","images":1,"files":9}', "a number given as a string"),
    ('{"type":"image_end","path":"a.d88","outcome":"done","files":9}', "an unknown outcome"),
    ('{"type":"disk","index":0,"offset":0,"size":688,"name":"","name_bytes":"","write_protect":0,'
     '"media":0,"kind":"E","why":"","sectors":[]}', "an unknown kind"),
    ('{"type":"disk","index":0,"offset":0,"size":688,"name":"","name_bytes":"","write_protect":0,'
     '"media":0,"kind":null,"why":"","sectors":[{"track":0,"c":0,"h":0,"r":1,"n":1,"status":256,'
     '"length":256}]}', "a status past a byte"),
    ('{"type":"file","disk":0,"name":"A","name_bytes":"41","written_as":"A","path":"A","size":1,'
     '"crc32":"0000ABCD","written":true,"refused":null,"complete":true,"header":null,"missing":[],'
     '"flagged":[],"from":[],"damaged":[]}', "a CRC in capitals"),
    ('{"type":"file","disk":0,"name":"A","name_bytes":"4","written_as":"A","path":"A","size":1,'
     '"crc32":"0000abcd","written":true,"refused":null,"complete":true,"header":null,"missing":[],'
     '"flagged":[],"from":[],"damaged":[]}', "an odd number of hex digits"),
    ('{"type":"file","disk":0,"name":"A","name_bytes":"41","written_as":"A","path":"A","size":1,'
     '"crc32":"0000abcd","written":true,"refused":null,"complete":false,"header":null,'
     '"missing":[[0,1,2]],"flagged":[],"from":[],"damaged":[]}', "a range of three numbers"),
    ('{"type":"file","disk":0,"name":"A","name_bytes":"41","written_as":"A","path":"A","size":1,'
     '"crc32":"0000abcd","written":true,"refused":"not a valid file name","complete":true,'
     '"header":null,"missing":[],"flagged":[],"from":[],"damaged":[]}', "a refused name written"),
    ('{"type":"file","disk":0,"name":"A","name_bytes":"41","written_as":"A","path":"A","size":1,'
     '"crc32":"0000abcd","written":true,"refused":null,"complete":false,"header":null,"missing":[],'
     '"flagged":[],"from":[],"damaged":[{"c":0,"h":0,"r":1,"n":1,"state":"missing","status":176}]}',
     "a missing sector with a status"),
    ('{"type":"file","disk":0,"name":"A","name_bytes":"41","written_as":"A","path":"A","size":1,'
     '"crc32":"0000abcd","written":true,"refused":null,"complete":false,"header":null,"missing":[],'
     '"flagged":[],"from":[],"damaged":[{"c":0,"h":0,"r":1,"n":1,"state":"short","status":null}]}',
     "a short sector without its status"),
    ('{"type":"warning","disk":0,"file":null,"code":"partial","message":"","english":""}',
     "an unknown warning code"),
    ('{"type":"note","code":"nothing-known","message":""}', "a note without its gloss"),
    ('{"type":"note","code":"header-cut","disk":1,"message":"","english":""}',
     "a cut header without its bytes"),
    ('{"type":"note","code":"header-cut","disk":1,"bytes":688,"message":"","english":""}',
     "a cut header of a whole header's bytes"),
    ('{"type":"note","code":"nothing-known","disks":6,"message":"","english":""}',
     "a count of disks in another note"),
    ('{"type":"note","code":"disks-unread","disks":0,"message":"","english":""}',
     "no disk left unread"),
]

C0_OR_DELETE = re.compile(rb"[\x00-\x1f\x7f]")
C1_CONTROL = re.compile("[\u0080-\u009f]")


def reject_constant(name):
    raise ValueError(f"{name} is not JSON")


def problems_of(validator, raw):
    """What is wrong with one line (bytes, without its line end)."""
    if C0_OR_DELETE.search(raw):
        return ["a control byte"]
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        return [f"not UTF-8: {e}"]
    if C1_CONTROL.search(text):
        return ["a C1 control character left unescaped"]
    try:
        value = json.loads(text, parse_constant=reject_constant)
    except ValueError as e:
        return [f"not JSON: {e}"]
    if not isinstance(value, dict):
        return ["not an object"]
    return [f"{'/'.join(map(str, e.absolute_path)) or '(line)'}: {e.message}"
            for e in validator.iter_errors(value)]


def lines_of_markdown(path):
    lines, inside = [], False
    with open(path, "rb") as f:
        for raw in f:
            stripped = raw.rstrip(b"\r\n")
            if stripped.startswith(b"```"):
                inside = stripped == b"```jsonl"
                continue
            if inside and stripped:
                lines.append(stripped)
    return lines


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)

    sources, markdown, failed, checked = [], set(), False, 0
    args = argv[2:]
    while args:
        arg = args.pop(0)
        if arg == "--markdown":
            doc = args.pop(0)
            sources.append((doc, lines_of_markdown(doc)))
            markdown.add(doc)
            for line, why in WRONG_LINES:
                if not problems_of(validator, line.encode()):
                    print(f"schema: accepts a line with {why}: {line}", file=sys.stderr)
                    failed = True
        elif arg == "-":
            sources.append(("-", sys.stdin.buffer.read().split(b"\n")))
        else:
            with open(arg, "rb") as f:
                sources.append((arg, f.read().split(b"\n")))
    for name, lines in sources:
        # Each line the tool writes ends with a line end, the last one too:
        # what follows it is empty.
        if name not in markdown:
            if lines and lines[-1] == b"":
                lines = lines[:-1]
            elif lines:
                print(f"{name}: the last line has no line end", file=sys.stderr)
                failed = True
        for number, raw in enumerate(lines, 1):
            checked += 1
            for problem in problems_of(validator, raw):
                print(f"{name}:{number}: {problem}", file=sys.stderr)
                failed = True
    if checked == 0:
        print("no line to check", file=sys.stderr)
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
