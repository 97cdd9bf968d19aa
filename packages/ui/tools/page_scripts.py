#!/usr/bin/env python3
"""Compiles the page scripts (packages/ui/assets/scripts/*.js) into the program.

Each file becomes a PageScript named after it (session_restore.js: kSessionRestoreScript): its
text exactly as the file holds it, and the base64 SHA-256 digest of that text, by which the page's
Content-Security-Policy trusts it as an inline script. page_scripts() lists them all.

Usage: page_scripts.py OUTPUT.cpp SCRIPT.js...
"""

import base64
import hashlib
import pathlib
import sys


def constant_name(path):
    return "k" + "".join(part.capitalize() for part in path.stem.split("_")) + "Script"


def cpp_literal(data):
    """The bytes as adjacent C++ string literals, one a line of the file; octal escapes outside
    printable ASCII, so that no escape runs into the character after it."""
    pieces = []
    for line in data.splitlines(keepends=True):
        out = []
        for byte in line:
            char = chr(byte)
            if char in '"\\':
                out.append("\\" + char)
            elif char == "\n":
                out.append("\\n")
            elif 0x20 <= byte < 0x7F and char != "?":  # "?" could start a trigraph
                out.append(char)
            else:
                out.append(f"\\{byte:03o}")
        pieces.append('"' + "".join(out) + '"')
    return "\n        ".join(pieces) if pieces else '""'


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    output = pathlib.Path(sys.argv[1])
    scripts = sorted(pathlib.Path(name) for name in sys.argv[2:])
    lines = [
        "// The page scripts with their Content-Security-Policy digests. Generated at build time by",
        "// packages/ui/tools/page_scripts.py from packages/ui/assets/scripts; edit those files.",
        "",
        '#include "ui/document_head.hpp"',
        "",
        "namespace ui::document_head {",
        "",
    ]
    names = []
    for script in scripts:
        data = script.read_bytes()
        data.decode("utf-8")  # the page reads its scripts as UTF-8: refuse anything else here
        if b"\0" in data:
            raise SystemExit(f"{script}: a NUL byte would end the script's text early")
        digest = base64.b64encode(hashlib.sha256(data).digest()).decode()
        name = constant_name(script)
        names.append(name)
        lines += [
            f"// {script.name}",
            f"const PageScript {name}{{",
            f"    .text = {cpp_literal(data)},",
            f'    .sha256 = "{digest}"}};',
            "",
        ]
    lines += [
        "std::vector<PageScript> page_scripts() {",
        "  return {" + ", ".join(names) + "};",
        "}",
        "",
        "} // namespace ui::document_head",
        "",
    ]
    output.parent.mkdir(parents=True, exist_ok=True)
    text = "\n".join(lines)
    if not output.exists() or output.read_text() != text:
        output.write_text(text)


if __name__ == "__main__":
    main()
