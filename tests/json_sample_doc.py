#!/usr/bin/env python3
"""Checks, or writes, the sample run shown in docs/json.md.

    json_sample_doc.py TUNERIP SAMPLE_IMAGE DOC [--update]

Runs TUNERIP --json on a copy of SAMPLE_IMAGE named sample.d88 in a fresh
folder, keeps the first 3 of each disk's sectors (the rest would fill
pages), and compares the lines with the ```jsonl block after the
"SAMPLE OUTPUT" comment of DOC; with --update, puts them there. Exit
status 0 when they are the same (or were written), 1 otherwise.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

MARK = "<!-- SAMPLE OUTPUT"
SECTORS_SHOWN = 3


def sample_lines(tool, image):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copyfile(image, os.path.join(folder, "sample.d88"))
        run = subprocess.run([tool, "--json", "sample.d88"], cwd=folder, capture_output=True,
                             check=False)
    if run.returncode != 0 or run.stderr:
        sys.exit(f"the sample run failed: status {run.returncode}, {run.stderr!r}")
    lines = []
    for line in run.stdout.decode("utf-8").splitlines():
        message = json.loads(line)
        if message["type"] == "disk":
            message["sectors"] = message["sectors"][:SECTORS_SHOWN]
        # The tool's own form: no spaces, non-ASCII as it is (the sample
        # holds no control character to escape).
        lines.append(json.dumps(message, separators=(",", ":"), ensure_ascii=False))
    return lines


def block_span(text):
    """Where the lines of the block after the mark start and end."""
    mark = text.index(MARK)
    start = text.index("```jsonl\n", mark) + len("```jsonl\n")
    end = text.index("```", start)
    return start, end


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    if len(args) != 3:
        sys.exit(__doc__)
    tool, image, doc = os.path.abspath(args[0]), os.path.abspath(args[1]), args[2]
    lines = sample_lines(tool, image)
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    start, end = block_span(text)
    wanted = "".join(line + "\n" for line in lines)
    if "--update" in sys.argv:
        with open(doc, "w", encoding="utf-8") as f:
            f.write(text[:start] + wanted + text[end:])
        return 0
    if text[start:end] != wanted:
        print(f"{doc}: the sample run's lines differ from the tool's; run "
              f"{sys.argv[0]} {tool} {image} {doc} --update", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
