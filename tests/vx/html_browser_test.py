"""vx html's site in headless Chromium, opened from file:// as a reader opens it: the search,
the full text, anchors, references, source links, colours, pages without scripts, escaping.

    html_browser_test.py --vx PATH [--shots DIR] [unittest arguments]

Each test makes a project of its own (mkdtemp), writes its site with vx and drives a browser of
its own, with its own profile, through the DevTools protocol.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cdp import Browser  # noqa: E402

VX = None
SHOTS = None

LIB_C = (
    "/* <!-- ~put~\n"
    "   int put(int c);\n"
    "   Puts one byte; see @put_all@ and @the ring@$ring_put$.\n"
    "   <!-- #put# */\n"
    "/* <!-- ~put_all~\n"
    "   int put_all(const char *s);\n"
    "   <!-- #put_all# */\n"
    "/* <!-- ~output~\n"
    "   The output of the ring.\n"
    "   <!-- #output# */\n"
    "/* <!-- ~ring_put~\n"
    "   Turns the sprocket once.\n"
    "   <!-- #ring_put# */\n"
    "/* <!-- ~a\"b<c~\n"
    "   Odd: <script>window.vxPwned = 1</script> & \"quoted\" 'single' &amp; \x01\n"
    "   <!-- #a\"b<c# */\n"
)
CYR_C = (
    "; <!-- ~копия~\n"
    "; Копирует «строку» — целиком; see @ring_put@ and @a\"b<c@.\n"
    "; <!-- #копия#\n"
)


class HtmlBrowser(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vxhtml.")
        self.work = os.path.join(self.dir, "work")
        os.makedirs(os.path.join(self.work, "sub"))
        os.makedirs(os.path.join(self.dir, "home"))
        with open(os.path.join(self.work, "lib.c"), "w", encoding="utf-8") as f:
            f.write(LIB_C)
        with open(os.path.join(self.work, "sub", "cyr.c"), "w", encoding="utf-8") as f:
            f.write(CYR_C)
        self.vx("init", "ref.qz")
        self.vx("add", "lib.c", "sub/cyr.c")
        self.site = os.path.join(self.work, "site")
        self.browser = None

    def tearDown(self):
        if self.browser:
            self.browser.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def vx(self, *args):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(self.dir, "home"),
               "LANG": "C.UTF-8"}
        ran = subprocess.run([VX] + list(args), cwd=self.work, env=env, capture_output=True)
        self.assertEqual(ran.returncode, 0, ran.stderr.decode())
        return ran.stdout.decode()

    def start(self, *html_args):
        self.vx("html", "-o", "site", *html_args)
        profile = os.path.join(self.dir, "profile")
        os.makedirs(profile)
        self.browser = Browser(profile)
        return self.browser

    def url(self, leaf="index.html"):
        return "file://" + os.path.join(self.site, leaf)

    def names(self):
        return self.browser.evaluate("[...document.querySelectorAll('#list a.row .name')].map(e => e.textContent)")

    def search(self, text, full_text=False):
        b = self.browser
        b.open(self.url())
        b.wait_for("window.vxSearches >= 1")
        if full_text:
            b.click("#ft")
            b.wait_for("document.getElementById('ft').checked")
        b.evaluate("document.getElementById('q').focus()")
        before = b.evaluate("window.vxSearches")
        b.type(text)
        b.wait_for("window.vxSearches >= %d && document.getElementById('q').value === %s"
                   % (before + len(text), json.dumps(text)))
        # The full text's index arrives as a script of its own, at its first use.
        if full_text:
            b.wait_for("window.VX_FULLTEXT !== undefined && document.getElementById('count').textContent !== ''")

    def landed(self, anchor):
        """The page shows the anchor's description: at the top below the bar, or as near as the
        end of the page lets it."""
        b = self.browser
        b.wait_for("decodeURIComponent(location.hash) === %s" % json.dumps("#" + anchor))
        b.wait_loaded()
        self.assertEqual(b.evaluate("document.querySelector(':target') && document.querySelector(':target').id"), anchor)
        top, bottom, scrolled, most, height = b.evaluate(
            "(() => { const r = document.querySelector(':target').getBoundingClientRect();"
            " const s = document.scrollingElement; return [r.top, r.bottom, s.scrollTop,"
            " s.scrollHeight - s.clientHeight, innerHeight]; })()")
        self.assertTrue(0 <= top and bottom <= height, (top, bottom))
        self.assertTrue(top <= 120 or scrolled >= most - 1, (top, scrolled, most))

    def test_search_ranks_names_and_a_click_lands_on_the_anchor(self):
        b = self.start()
        b.open(self.url())
        b.wait_for("window.vxSearches >= 1")
        # The whole index under its initials, only the rows on the screen in the page.
        self.assertEqual(b.evaluate("[...document.querySelectorAll('#list .row')].map(e => e.textContent)"),
                         ["A", "a\"b<clib.c", "O", "outputlib.c", "P", "putlib.c", "put_alllib.c", "R",
                          "ring_putlib.c", "К", "копияsub/cyr.c"])
        self.search("put")
        self.assertEqual(self.names(), ["put", "put_all", "output", "ring_put"])
        self.assertEqual(b.evaluate("document.getElementById('count').textContent"), "4")
        if SHOTS:
            b.screenshot(os.path.join(SHOTS, "index.png"))
        b.click("#list a.row:nth-child(2)")
        self.landed("k-put_all")
        self.assertTrue(b.evaluate("location.pathname").endswith(".html"))

    def test_full_text_finds_a_word_only_in_a_description(self):
        b = self.start()
        self.search("sprock")
        self.assertEqual(self.names(), [])
        self.search("sprock", full_text=True)
        self.assertEqual(self.names(), ["ring_put"])
        # Every word typed must be there, the last one as a beginning.
        self.search("the ring", full_text=True)
        self.assertEqual(self.names(), ["output", "put"])
        b.click("#list a.row")
        self.landed("k-output")

    def test_a_reference_leads_to_its_keyword_and_back(self):
        b = self.start()
        self.search("коп")
        b.click("#list a.row")
        self.landed("k-копия")
        page = b.evaluate("location.href")
        self.assertEqual(b.evaluate("document.querySelector(':target pre').textContent"),
                         "; \n; Копирует «строку» — целиком; see ring_put and a\"b<c.\n; ")
        if SHOTS:
            b.screenshot(os.path.join(SHOTS, "description.png"))
        b.click(":target pre a.ref")
        self.landed("k-ring_put")
        self.assertNotEqual(b.evaluate("location.href"), page)
        b.evaluate("history.back()")
        b.wait_for("location.href === %s" % json.dumps(page))
        b.evaluate("history.forward()")
        self.landed("k-ring_put")
        # On the same page; a hidden target: the text shown is the mark's, the link goes to the target.
        b.click("#k-put pre a.ref:nth-of-type(1)")
        self.landed("k-put_all")
        self.assertEqual(b.evaluate("document.querySelector('#k-put pre a.ref:nth-of-type(2)').textContent"), "the ring")
        b.click("#k-put pre a.ref:nth-of-type(2)")
        self.landed("k-ring_put")

    def test_source_links(self):
        b = self.start("--source-url", "https://example.invalid/repo/blob/main/{path}#L{line}")
        self.search("коп")
        b.click("#list a.row")
        self.landed("k-копия")
        self.assertEqual(b.evaluate("document.querySelector(':target .src').href"),
                         "https://example.invalid/repo/blob/main/sub/cyr.c#L1")
        self.assertEqual(b.evaluate("document.querySelector(':target .src').textContent"), "sub/cyr.c:1")
        self.vx("html", "-o", "site")
        b.command("Page.reload", {"ignoreCache": True})
        b.wait_for("document.readyState === 'complete' && document.querySelector('#k-копия .src')"
                   " && document.querySelector('#k-копия .src').href.startsWith('file:')")
        self.assertEqual(b.evaluate("document.querySelector('#k-копия .src').href"),
                         "file://" + os.path.join(self.work, "sub", "cyr.c"))

    def test_colours_follow_the_system(self):
        b = self.start()
        b.open(self.url())
        luminance = ("(() => { const m = getComputedStyle(document.documentElement).backgroundColor.match(/\\d+/g);"
                     " return (0.2126 * m[0] + 0.7152 * m[1] + 0.0722 * m[2]) / 255; })()")
        for scheme, dark in (("dark", True), ("light", False)):
            b.command("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            self.assertEqual(b.evaluate(luminance) < 0.3, dark, scheme)
            text = b.evaluate("getComputedStyle(document.body).color")
            self.assertEqual(b.evaluate(luminance.replace("document.documentElement).backgroundColor",
                                                          "document.body).color")) > 0.5, dark, text)
        if SHOTS:
            b.command("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            self.search("put")
            b.screenshot(os.path.join(SHOTS, "index-dark.png"))

    def test_pages_read_without_scripts(self):
        b = self.start()
        b.command("Emulation.setScriptExecutionDisabled", {"value": True})
        b.open(self.url())
        self.assertEqual(b.evaluate("document.documentElement.className"), "nojs")
        self.assertIn("The search needs scripts", b.evaluate("document.body.innerText"))
        self.assertEqual(b.evaluate("getComputedStyle(document.querySelector('.search')).display"), "none")
        self.assertEqual(b.evaluate("document.querySelectorAll('#list .row').length"), 0)
        b.click("nav.letters a:nth-child(3)")
        b.wait_for("document.querySelector('h1') && document.querySelector('h1').textContent === 'P'")
        self.assertEqual(b.evaluate("[...document.querySelectorAll('ul.keywords a')].map(e => e.textContent)"),
                         ["put", "put_all"])
        b.click("ul.keywords a")
        self.landed("k-put")
        self.assertEqual(b.evaluate("document.querySelector(':target pre').textContent"),
                         "/* \n   int put(int c);\n   Puts one byte; see put_all and the ring.\n   ")
        self.assertEqual(b.evaluate("document.querySelector('header a.home').getAttribute('href')"), "index.html")

    def test_text_of_sources_cannot_break_a_page(self):
        b = self.start()
        dialogs = []
        self.search('a"b')
        self.assertEqual(self.names(), ['a"b<c'])
        b.click("#list a.row")
        self.landed('k-a.22b.3Cc')
        self.assertEqual(b.evaluate("document.querySelector(':target h2 .self').textContent"), 'a"b<c')
        self.assertEqual(b.evaluate("document.querySelector(':target pre').textContent"),
                         "/* \n   Odd: <script>window.vxPwned = 1</script> & \"quoted\" 'single' &amp; ☺\n   ")
        self.assertEqual(b.evaluate("document.querySelectorAll('script').length"), 0)
        self.assertEqual(b.evaluate("typeof window.vxPwned"), "undefined")
        self.assertEqual(b.evaluate("document.querySelectorAll('section.kw').length"), 5)
        # The reference to it from another page finds it too.
        self.search("коп")
        b.click("#list a.row")
        self.landed("k-копия")
        b.click(":target pre a.ref:nth-of-type(2)")
        self.landed('k-a.22b.3Cc')
        dialogs = [e for e in b.events if e.get("method") == "Page.javascriptDialogOpening"]
        self.assertEqual(dialogs, [])


if __name__ == "__main__":
    args = sys.argv[1:]
    while args and args[0].startswith("--"):
        if args[0] == "--vx":
            VX = os.path.abspath(args[1])
        elif args[0] == "--shots":
            SHOTS = os.path.abspath(args[1])
            os.makedirs(SHOTS, exist_ok=True)
        args = args[2:]
    if not VX:
        sys.exit("usage: html_browser_test.py --vx PATH [--shots DIR] [TEST...]")
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)
