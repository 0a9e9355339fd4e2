"""vx html on the large corpus: the time to write the whole site, beside vx grep over the same
sources (or, where this vx has no grep, the engine's search of a keyword's name through
engine_bench --search, and grep -c, said so), the time to write it again unchanged, and in
headless Chromium the time until its index page is searchable and from each key typed in its
search box to the results on the screen.

    python3 bench/html_bench.py CORPUS WORK --vx build/vx/vx [--engine-bench PATH] [--runs N]

CORPUS is made by build/bench/corpus; WORK gets four libraries of its sources (250 each, built
once with vx) and the site. Each time is the median of N runs of a process of its own.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from cdp import Browser  # noqa: E402


def timed(command, cwd, runs, before=None):
    times = []
    for _ in range(runs):
        if before:
            before()
        start = time.monotonic()
        ran = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append(time.monotonic() - start)
        if ran.returncode not in (0, 1):
            sys.exit("%s: status %d: %s" % (" ".join(command), ran.returncode, ran.stderr.decode()))
    return statistics.median(times)


def libraries(vx, corpus, work):
    sources = sorted(glob.glob(os.path.join(corpus, "src*.asm")))
    if not sources:
        sys.exit("%s holds no corpus (build/bench/corpus DIR makes one)" % corpus)
    names = []
    for part in range(0, len(sources), 250):
        name = "lib%d.qz" % (part // 250)
        names.append(name)
        if os.path.exists(os.path.join(work, name)):
            continue
        listed = os.path.join(work, "lib%d.lst" % (part // 250))
        with open(listed, "w") as f:
            f.write("\n".join(sources[part:part + 250]) + "\n")
        subprocess.run([vx, "new", name], cwd=work, check=True)
        subprocess.run([vx, "-L", name, "add", "-@" + listed], cwd=work, check=True, stdout=subprocess.DEVNULL)
    return sources, [a for n in names for a in ("-L", n)]


KEYS = """(async (text, full) => {
  const q = document.getElementById('q'), ft = document.getElementById('ft');
  if (ft.checked !== full) { ft.checked = full; ft.dispatchEvent(new Event('change')); }
  q.value = ''; q.dispatchEvent(new Event('input'));
  const times = [];
  for (const c of text) {
    const t0 = performance.now();
    q.value += c;
    q.dispatchEvent(new Event('input'));
    await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    times.push(performance.now() - t0);
  }
  return [times, document.getElementById('count').textContent];
})(%s, %s)"""


def browser_figures(site, runs):
    profile = tempfile.mkdtemp(prefix="vxhtml-bench.")
    try:
        with Browser(profile, timeout=120) as b:
            url = "file://" + os.path.join(site, "index.html")
            opened = []
            for _ in range(runs):
                b.open("about:blank")
                start = time.monotonic()
                b.command("Page.navigate", {"url": url})
                b.wait_for("window.vxSearches >= 1 && document.querySelectorAll('#list .row').length > 0", timeout=60)
                opened.append(time.monotonic() - start)
            rows = b.evaluate("document.querySelectorAll('#list .row').length")
            print("index page searchable: %.0f ms (median of %d; %d rows in the page of %s keywords)"
                  % (1000 * statistics.median(opened), runs, rows, b.evaluate("VX_INDEX.names.length")))
            keys = []
            for word in ("a", "ab", "abc", "xyz_1", "q", "mpk", "nothing"):
                times, found = b.evaluate(KEYS % (repr(word), "false"))
                keys += times
            print("keystroke to results, names: median %.1f ms, worst %.1f ms (%d keys)"
                  % (statistics.median(keys), max(keys), len(keys)))
            start = time.monotonic()
            b.evaluate("document.getElementById('ft').click()")
            b.wait_for("window.VX_FULLTEXT !== undefined", timeout=60)
            print("full-text index loaded: %.0f ms" % (1000 * (time.monotonic() - start)))
            keys = []
            for words in ("carry", "the value", "interrupt handle", "zzz"):
                times, found = b.evaluate(KEYS % (repr(words), "true"))
                keys += times
            print("keystroke to results, full text: median %.1f ms, worst %.1f ms (%d keys)"
                  % (statistics.median(keys), max(keys), len(keys)))
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("corpus")
    parser.add_argument("work")
    parser.add_argument("--vx", required=True)
    parser.add_argument("--engine-bench", help="engine_bench (default: beside vx in the build)")
    parser.add_argument("--runs", type=int, default=3)
    a = parser.parse_args()
    vx, work = os.path.abspath(a.vx), os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    sources, libs = libraries(vx, os.path.abspath(a.corpus), work)
    site = os.path.join(work, "site")
    print("corpus: %d sources in %d libraries; median of %d runs" % (len(sources), len(libs) // 2, a.runs))

    def fresh():
        shutil.rmtree(site, ignore_errors=True)

    whole = timed([vx] + libs + ["html", "-o", site], work, a.runs, fresh)
    again = timed([vx] + libs + ["html", "-o", site], work, a.runs)
    has_grep = subprocess.run([vx, "help", "grep"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(site, "*")))
    print("vx html, whole site: %.3f s (%.0f MB) on %d processors"
          % (whole, size / 1e6, len(os.sched_getaffinity(0))))
    print("vx html, again, nothing changed: %.3f s" % again)
    # The name of the last keyword of the corpus, in the last library, as engine_bench seeks it.
    with open(os.path.join(os.path.abspath(a.corpus), "words.txt")) as f:
        word = f.read().split()[-1]
    if has_grep:
        other = timed([vx] + libs + ["grep", word], work, a.runs)
        print("vx grep %s over the same sources: %.3f s; site / that: %.1f" % (word, other, whole / other))
    else:
        engine = a.engine_bench or os.path.join(os.path.dirname(os.path.dirname(vx)), "bench", "engine_bench")
        listed = os.path.join(work, "libraries.lst")
        with open(listed, "w") as f:
            f.write("\n".join(libs[1::2]) + "\n")
        other = timed([engine, "--search", listed, word], work, a.runs)
        print("engine search of %s over the same sources (this vx has no grep): %.3f s; site / that: %.1f"
              % (word, other, whole / other))
    counted = timed(["grep", "-c", "<!--"] + sources, work, a.runs)
    print("grep -c over the same sources: %.3f s; site / that: %.1f" % (counted, whole / counted))
    browser_figures(site, a.runs)


if __name__ == "__main__":
    main()
