"""Headless Chromium driven through the DevTools protocol on a pipe (--remote-debugging-pipe):
the browser reads commands on its descriptor 3 and writes answers and events on 4, each a JSON
text ended by a NUL byte. Python's standard library is all it needs.

    with Browser(profile_dir) as b:
        b.open("file:///.../index.html")
        b.evaluate("document.title")
"""
import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import time


def chromium():
    """The browser's program, or None when it is not installed."""
    return shutil.which("chromium") or (os.path.exists("/usr/bin/chromium") and "/usr/bin/chromium") or None


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, profile_dir, width=1000, height=800, timeout=30.0):
        program = chromium()
        if not program:
            raise BrowserError("chromium is not installed (make deps installs it)")
        self.timeout = timeout
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        keep_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        keep_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)

        def descriptors():
            os.dup2(keep_r, 3)
            os.dup2(keep_w, 4)

        args = [program, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
                "--user-data-dir=" + profile_dir, "--no-first-run", "--no-default-browser-check",
                "--disable-extensions", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--mute-audio", "--hide-scrollbars", "--window-size=%d,%d" % (width, height),
                "about:blank"]
        with open(os.path.join(profile_dir, "browser.log"), "wb") as log:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                            pass_fds=(3, 4, keep_r, keep_w), preexec_fn=descriptors,
                                            start_new_session=True)
        for fd in (to_browser_r, from_browser_w, keep_r, keep_w):
            os.close(fd)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None
        target = self.command("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True},
                                    session=False)["sessionId"]
        self.command("Page.enable")
        self.command("Runtime.enable")
        self.command("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process.poll() is None:
            try:
                self.command("Browser.close", session=False, timeout=5)
            except (BrowserError, OSError):
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass

    def _read_message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no answer from the browser in time")
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("the browser ended")
            self._buffer += chunk
        text, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(text)

    def command(self, method, params=None, session=True, timeout=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def evaluate(self, expression):
        """The value of a script expression in the page (promises awaited)."""
        result = self.command("Runtime.evaluate",
                              {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=None):
        """Polls the expression until it is true; its value."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("never true: " + expression)
            time.sleep(0.02)

    def open(self, url):
        self.command("Page.navigate", {"url": url})
        self.wait_loaded(url)

    def wait_loaded(self, url=None):
        check = "document.readyState === 'complete'"
        if url:
            check += " && location.href === %s" % json.dumps(url)
        self.wait_for(check)

    def type(self, text):
        """Types into the focused element, one key at a time."""
        for character in text:
            self.command("Input.insertText", {"text": character})

    def click(self, selector):
        """A real click of the mouse in the middle of the first element the selector finds."""
        box = self.evaluate("(() => { const e = document.querySelector(%s); if (!e) return null;"
                            " e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
                            " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector))
        if not box:
            raise BrowserError("nothing to click: " + selector)
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.command("Input.dispatchMouseEvent",
                         {"type": kind, "x": box[0], "y": box[1], "button": "left", "clickCount": 1})

    def screenshot(self, path):
        data = self.command("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
