"""A small headless-Chromium driver over the DevTools protocol, for the browser tests.

Debian's chromium and python3-websocket only: no browser download, no npm. Run with
/usr/bin/python3 (Debian's, which sees python3-websocket).

    with Browser() as b:
        page = b.open("http://127.0.0.1:8080/")
        page.wait_for("document.title === 'ready'")
        page.tap(100, 200)
        b.hide(page); b.show(page)   # visibilitychange: hidden, then visible
        page.crash()                 # the renderer killed: a page gone without pagehide
        page.screenshot("menu.png")

Sections: launching · the page (navigation, script, input, screenshots)
"""

import base64
import itertools
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request

import websocket  # Debian's python3-websocket


def find_chromium():
    """Chromium from $GLOWSHOT_CHROMIUM, else the first on PATH."""
    setting = os.environ.get("GLOWSHOT_CHROMIUM")
    if setting:
        return setting
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _die_with_parent():
    """In the child: the browser gets SIGTERM when the test process dies, even by SIGKILL
    (a CTest time-out), so no headless Chromium is left burning CPU."""
    try:
        import ctypes
        import signal
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


# ---------------------------------------------------------------- launching

class Browser:
    """One headless Chromium with its own empty profile; closed (and its profile removed) on exit."""

    def __init__(self, width=540, height=960, extra_args=(), webgl=True):
        self.binary = find_chromium()
        if not self.binary:
            raise RuntimeError("no chromium on PATH (install Debian's chromium, or set GLOWSHOT_CHROMIUM)")
        self.profile = tempfile.mkdtemp(prefix="glowshot-chromium-")
        self.port = _free_port()
        args = [
            self.binary, "--headless=new", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-quic",
            "--disable-features=Translate,MediaRouter", "--mute-audio",
            f"--user-data-dir={self.profile}", f"--remote-debugging-port={self.port}",
            f"--window-size={width},{height}",
        ]
        if webgl:
            # WebGL 2 on SwiftShader: the machine has no GPU.
            args += ["--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist"]
        # Chromium's sandbox refuses to start as root; users never run the tests as root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        args += list(extra_args)
        args.append("about:blank")
        self.log = open(os.path.join(self.profile, "chromium.log"), "wb")
        self.process = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT,
                                        preexec_fn=_die_with_parent)
        self._wait_for_devtools()

    def _wait_for_devtools(self, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"chromium exited with status {self.process.returncode}")
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version", timeout=1).read()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("chromium's DevTools endpoint did not come up")

    def open(self, url, width=None, height=None, touch=True, init_script=None, scale=1):
        """A new tab on url; waits for its load event. init_script runs in every document
        the tab loads, before the page's own scripts (to take a browser feature away)."""
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        target = json.loads(urllib.request.urlopen(request, timeout=10).read())
        page = Page(target["webSocketDebuggerUrl"])
        page.target_id = target["id"]
        if init_script:
            page.call("Page.addScriptToEvaluateOnNewDocument", source=init_script)
        if width and height:
            page.resize(width, height, scale, touch)
        if touch:
            page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        page.navigate(url)
        return page

    def hide(self, page):
        """Hides the page as a phone's switch to another app would (visibilitychange to hidden):
        another tab is brought to the front."""
        if not getattr(self, "_other", None):
            request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
            self._other = json.loads(urllib.request.urlopen(request, timeout=10).read())["id"]
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/activate/{self._other}", timeout=10).read()
        page.pump(0.2)

    def show(self, page):
        page.call("Page.bringToFront")
        page.pump(0.2)

    def close_tab(self, page):
        """Closes the tab as a person would: the page is gone, with what it held."""
        page.close()
        urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{page.target_id}", timeout=10).read()
        time.sleep(0.3)

    def trace(self, seconds, categories):
        """Chromium's trace of every process for a while: its events (the JSON trace format's)."""
        version = json.loads(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version", timeout=10).read())
        ws = websocket.create_connection(version["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        try:
            ws.send(json.dumps({"id": 1, "method": "Tracing.start", "params": {
                "traceConfig": {"includedCategories": list(categories), "recordMode": "recordContinuously"},
                "transferMode": "ReportEvents"}}))
            time.sleep(seconds)
            ws.send(json.dumps({"id": 2, "method": "Tracing.end", "params": {}}))
            events = []
            while True:
                message = json.loads(ws.recv())
                if message.get("method") == "Tracing.dataCollected":
                    events += message["params"]["value"]
                elif message.get("method") == "Tracing.tracingComplete":
                    return events
                elif "error" in message:
                    raise RuntimeError(f"tracing: {message['error'].get('message')}")
        finally:
            ws.close()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---------------------------------------------------------------- the page

class Page:
    """One tab: navigation, script evaluation, touch and mouse input, screenshots, console lines."""

    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=60, suppress_origin=True)
        self.ids = itertools.count(1)
        self.console = []  # every console line and uncaught exception, in order
        self.events = []
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, **params):
        """One DevTools command; returns its result, raises on its error."""
        message_id = next(self.ids)
        self.ws.send(json.dumps({"id": message_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == message_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error'].get('message')}")
                return message.get("result", {})
            self._note(message)

    def _note(self, message):
        method = message.get("method")
        if method == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
        elif method == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            self.console.append("uncaught: " + text)
        elif method:
            self.events.append(message)

    def pump(self, seconds):
        """Reads events for a while (console lines arrive this way)."""
        deadline = time.time() + seconds
        self.ws.settimeout(0.05)
        try:
            while time.time() < deadline:
                try:
                    self._note(json.loads(self.ws.recv()))
                except websocket.WebSocketTimeoutException:
                    pass
        finally:
            self.ws.settimeout(60)

    def navigate(self, url, seconds=30):
        self.events.clear()
        self.call("Page.navigate", url=url)
        self._wait_event("Page.loadEventFired", seconds)

    def reload(self, seconds=30):
        self.events.clear()
        self.call("Page.reload", ignoreCache=False)
        self._wait_event("Page.loadEventFired", seconds)

    def wait_load(self, seconds=30):
        """Waits for a load the page started itself (a reload from its own script); clear
        self.events before the action that starts it."""
        self._wait_event("Page.loadEventFired", seconds)

    def _wait_event(self, name, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if any(e.get("method") == name for e in self.events):
                return
            self.pump(0.05)
        raise TimeoutError(f"no {name} within {seconds} s")

    def eval(self, expression, await_promise=False):
        """The value of a JavaScript expression (JSON-serialisable values only)."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise RuntimeError(details.get("exception", {}).get("description") or details.get("text"))
        return result["result"].get("value")

    def wait_for(self, expression, seconds=30, interval=0.05):
        """Polls an expression until it is truthy; returns its value."""
        deadline = time.time() + seconds
        while True:
            value = self.eval(expression)
            if value:
                return value
            if time.time() > deadline:
                tail = "\n  ".join(self.console[-10:])
                raise TimeoutError(f"not true within {seconds} s: {expression}\n  console:\n  {tail}")
            self.pump(interval)

    # Input: the one finger as a touch, or the left mouse button.
    def touch(self, kind, x, y):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def tap(self, x, y, hold_seconds=0.05):
        self.touch("touchStart", x, y)
        self.pump(hold_seconds)
        self.touch("touchEnd", x, y)

    def mouse(self, kind, x, y, button="left"):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button, clickCount=1)

    def key(self, key, code=None, key_code=0):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code or key,
                      windowsVirtualKeyCode=key_code)

    def crash(self):
        """Kills the tab's renderer, as a phone kills a page in the background: no pagehide,
        no unload, nothing more runs."""
        message_id = next(self.ids)
        self.ws.send(json.dumps({"id": message_id, "method": "Page.crash", "params": {}}))
        self.pump(0.5)

    def resize(self, width, height, scale=1, touch=True):
        """The page's viewport as a phone's: CSS pixels, the device pixel ratio (a rotation
        swaps width and height)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=touch)

    def screenshot(self, path, clip=None):
        """The page as shown, in device pixels; clip: (x, y, width, height) in CSS pixels."""
        params = {"format": "png"}
        if clip:
            params["clip"] = {"x": clip[0], "y": clip[1], "width": clip[2], "height": clip[3], "scale": 1}
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def close(self):
        self.ws.close()
