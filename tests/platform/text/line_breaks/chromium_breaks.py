#!/usr/bin/env python3
"""Lays each case of cases.json out in headless Chromium (a div of the case's width, in the
compositor's sans-serif faces at the case's size) and writes the lines Chromium made to
expected.json, which LineBreaksTest compares with our own wrapping.

    python3 tests/platform/text/line_breaks/chromium_breaks.py
"""
import html
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "'Liberation Sans', 'DejaVu Sans', 'Noto Sans CJK SC'"

PAGE = """<!doctype html><meta charset="utf-8"><body style="margin:0">
<div id="cases"></div><pre id="out"></pre>
<script>
const cases = %s;
const results = [];
for (const c of cases) {
  const div = document.createElement('div');
  div.style.cssText = `width:${c.width}px;font:${c.size}px %s;white-space:normal;line-height:1.5`;
  div.textContent = c.text;
  document.getElementById('cases').appendChild(div);
  const node = div.firstChild;
  const lines = [];
  let top = null;
  for (let i = 0; i < c.text.length; ) {
    const cp = c.text.codePointAt(i);
    const n = cp > 0xFFFF ? 2 : 1;
    const range = document.createRange();
    range.setStart(node, i);
    range.setEnd(node, i + n);
    const rects = range.getClientRects();
    const ch = c.text.slice(i, i + n);
    if (rects.length && ch !== ' ') {
      const t = Math.round(rects[rects.length - 1].top);
      if (top === null || t > top + 2) { lines.push(''); top = t; }
    }
    if (!lines.length) lines.push('');
    lines[lines.length - 1] += ch;
    i += n;
  }
  results.push({ text: c.text, size: c.size, width: c.width, lines: lines.map(l => l.replace(/ +$/, '')) });
}
document.getElementById('out').textContent = JSON.stringify(results);
</script>"""


def main():
    with open(os.path.join(HERE, "cases.json"), encoding="utf-8") as f:
        cases = json.load(f)
    with tempfile.TemporaryDirectory() as folder:
        page = os.path.join(folder, "breaks.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(PAGE % (json.dumps(cases, ensure_ascii=False), FONT))
        dom = subprocess.run(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + folder + "/profile",
             "--dump-dom", "file://" + page],
            check=True, capture_output=True, text=True, timeout=120).stdout
    start = dom.index('<pre id="out">') + len('<pre id="out">')
    results = json.loads(html.unescape(dom[start:dom.index("</pre>", start)]))
    with open(os.path.join(HERE, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(results, f, ensure_ascii=False, indent=1)
        f.write("\n")
    for r in results:
        print(r["width"], r["lines"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
