"""What the stream generators share: reading a command table and writing the WebGame.js part.

A command table lists one command a line: a numeric id, a writer method name, then the columns
of its stream (at least the word rule); "#" starts a comment. Each generator turns the rows into
its own C++ header, and both write the same kind of script part: the ids by name and the word
counts of the fixed-size commands, frozen on the part-shared namespace.
"""

import argparse
import re
import sys


class TableError(Exception):
    pass


def read_rows(path, columns):
    """Yields (line number, int id, name, other columns) of every command line of the table;
    raises TableError on a line with the wrong columns, a bad id or name, or a repeated one."""
    seen_ids = set()
    seen_names = set()
    with open(path, "r", encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != len(columns):
                raise TableError("%s:%d: expected %s" % (path, number, ", ".join(columns)))
            ident, name = fields[0], fields[1]
            if not ident.isdigit() or not re.fullmatch(r"[a-z][A-Za-z0-9]*", name):
                raise TableError("%s:%d: bad %s or %s" % (path, number, columns[0], columns[1]))
            ident = int(ident)
            if ident in seen_ids or name in seen_names:
                raise TableError("%s:%d: %s or %s listed twice" % (path, number, columns[0], columns[1]))
            seen_ids.add(ident)
            seen_names.add(name)
            yield number, ident, name, fields[2:]


def enum_name(name):
    return name[0].upper() + name[1:]


def write_file(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_script(path, banner, ids_name, words_name, ids, fixed_words):
    """ids: (name, id) pairs; fixed_words: (id, words) pairs of the fixed-size commands."""
    id_rows = ",\n".join("        %s: %d" % (name, ident) for name, ident in ids)
    word_rows = ",\n".join("        %d: %d" % (ident, words) for ident, words in fixed_words)
    write_file(path, (
        "%s\n"
        "(function (global, native) {\n"
        "    'use strict';\n"
        "    var wg = native._webgame;\n"
        "    wg.%s = Object.freeze({\n%s\n    });\n"
        "    wg.%s = Object.freeze({\n%s\n    });\n"
        "})(this, vesko_native);\n" % (banner, ids_name, id_rows, words_name, word_rows)))


def run(tool, generate):
    """The generators' command line: TABLE --header OUT.h --script OUT.js; generate(table,
    header, script) writes both, raising TableError on a bad table."""
    parser = argparse.ArgumentParser(prog=tool)
    parser.add_argument("table")
    parser.add_argument("--header", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()
    try:
        generate(args.table, args.header, args.script)
    except TableError as error:
        sys.stderr.write("%s: error: %s\n" % (tool, error))
        sys.exit(1)
