#!/usr/bin/python3
"""The browser build in a real headless Chromium (SwiftShader WebGL 2), one case a run:

    page_test.py CASE --page build-web/page --glowshot build/glowshot --check build/tests/screenshot_check

Exit 0 passed, 1 failed, 77 skipped (no Chromium, or no page built).
Sections: the harness · cases (menu, the console and the server's log, rotate, sideways,
touch, mouse and back, ended, pause, reload, autoplay, replay, the banner, collector, beacon,
no WebGL 2, no IndexedDB, two tabs, sound, a bad query)
"""

import argparse
import base64
import functools
import http.server
import importlib.machinery
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from browser import Browser, find_chromium  # noqa: E402
from test_collector import Certificate, TestCollector  # noqa: E402

WIDTH, HEIGHT = 540, 960  # CSS pixels, at a pixel ratio of 1: the canvas is the whole page
GAME_PLAY, DEAD = 0, 1    # GameState values


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---------------------------------------------------------------- the harness

def device_pixels(query):
    """The page's query with the canvas at the device's own pixels: the cases check
    pixels and positions, which the draw scale the page chooses on a slow machine would move."""
    return "?draw-scale=1" + ("&" + query[1:] if query.startswith("?") else query)


class Harness:
    def __init__(self, options, work):
        self.options = options
        self.work = work
        serve = importlib.machinery.SourceFileLoader("serve_web", os.path.join(ROOT, "scripts", "serve-web")).load_module()
        self.requests = []  # (path, status) of every request the server answered

        class Noted(serve.Handler):
            def log_request(handler, code="-", size="-"):
                self.requests.append((handler.path, int(code) if str(code).isdigit() else 0))

        handler = functools.partial(Noted, directory=options.page)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.certificate = Certificate(work)
        self.browser = None

    def start_browser(self, *extra_args):
        self.browser = Browser(WIDTH, HEIGHT, extra_args=[self.certificate.chromium_flag(), *extra_args])
        return self.browser

    def open(self, query="", init_script=None, touch=True, size=(WIDTH, HEIGHT), scale=1):
        page = self.browser.open(self.url + device_pixels(query), size[0], size[1], touch=touch, init_script=init_script,
                                 scale=scale)
        self.wait_ready(page)
        return page

    def wait_ready(self, page, seconds=30):
        page.wait_for("window.Module && Module.calledRun && Module.glowshot.query('status').ready", seconds)

    @staticmethod
    def status(page):
        return page.eval("Module.glowshot.query('status')")

    @staticmethod
    def describe(page):
        return page.eval("Module.glowshot.query('describe')")

    def game_seconds(self, page, seconds):
        """Waits for the game's clock: a loaded machine draws fewer frames a second."""
        page.wait_for(f"Module.glowshot.query('status').time >= {self.status(page)['time'] + seconds}", 30)

    def wait_frames(self, page, frames=3):
        start = self.status(page)["frames"]
        page.wait_for(f"Module.glowshot.query('status').frames >= {start + frames}", 20)

    def centre_of(self, page, name):
        for item in self.describe(page)["screen"]:
            if item["object"] == name and item["button"]:
                x, y, w, h = item["rect"]
                return x + w / 2, y + h / 2
        raise Failure(f"no button {name} on the screen")

    def css_point(self, page, x, y):
        """A point of the game's drawing (its pixels) in the page's CSS pixels."""
        left, top, width = page.eval("(r => [r.left, r.top, r.width])(document.getElementById('canvas').getBoundingClientRect())")
        scale = width / self.describe(page)["width"]
        return left + x * scale, top + y * scale

    def texts(self, page):
        return [item.get("text", "") for item in self.describe(page)["screen"] if item["kind"] == "text"]

    def shot(self, page, name, *check_args, clip=None):
        """A screenshot of the page (or of the clip, CSS pixels) with the game's description
        beside it, checked with the window test's tolerances."""
        png = os.path.join(self.work, name + ".png")
        page.screenshot(png, clip)
        with open(os.path.join(self.work, name + ".json"), "w") as f:
            json.dump(self.describe(page), f)
        result = subprocess.run([self.options.check, png, *check_args], capture_output=True, text=True)
        check(result.returncode == 0, f"{name}: {result.stdout.strip()} {result.stderr.strip()}")
        if os.environ.get("GLOWSHOT_SCREENSHOT_DIR"):
            os.makedirs(os.environ["GLOWSHOT_SCREENSHOT_DIR"], exist_ok=True)
            shutil.copy(png, os.environ["GLOWSHOT_SCREENSHOT_DIR"])
        return png

    def snap(self, page, name, clip=None):
        """A screenshot kept for a person to look at (GLOWSHOT_SCREENSHOT_DIR), of what no
        description lists (the page's own elements)."""
        png = os.path.join(self.work, name + ".png")
        page.screenshot(png, clip)
        if os.environ.get("GLOWSHOT_SCREENSHOT_DIR"):
            os.makedirs(os.environ["GLOWSHOT_SCREENSHOT_DIR"], exist_ok=True)
            shutil.copy(png, os.environ["GLOWSHOT_SCREENSHOT_DIR"])
        return png

    def start_run(self, page, press):
        """PLAY pressed (by touch or mouse), then the ring handed over: play runs."""
        x, y = self.centre_of(page, "StartButton")
        press(page, x, y)
        page.wait_for(f"Module.glowshot.query('status').state === {GAME_PLAY}", 20)

    def hold_until_lamps(self, page, down, up, lamps):
        """Holds the one finger on the play field until that many lamps are lit."""
        down(page, WIDTH / 2, HEIGHT * 0.85)
        try:
            deadline = time.time() + 15
            while time.time() < deadline:
                page.pump(0.1)
                if len(self.describe(page)["lamps"]) >= lamps:
                    return
                check(self.status(page)["state"] == GAME_PLAY, "the run ended before the lamps were lit")
            raise Failure(f"holding the finger down lit fewer than {lamps} lamps in 15 s")
        finally:
            up(page, WIDTH / 2, HEIGHT * 0.85)

    @staticmethod
    def settle(page):
        """Waits until the data folder as it is now has been written back to IndexedDB."""
        page.wait_for("(s => !s.busy && s.fingerprint() === s.last)(Module.glowshotStorage)", 10)

    def file_time(self, page, name):
        return page.eval(f"(function() {{ try {{ return Module.FS.stat('/data/{name}').mtime.getTime(); }}"
                         f" catch (e) {{ return 0; }} }})()")

    def message(self, page):
        """The page's own line (over the canvas), or "" while it is hidden."""
        return page.eval("document.getElementById('message').hidden ? ''"
                         " : document.getElementById('message-text').textContent")

    def shown(self, page, element_id):
        return page.eval(f"(e => !!e && !e.hidden && getComputedStyle(e).display !== 'none')"
                         f"(document.getElementById('{element_id}'))")

    def no_page_errors(self, page):
        bad = [line for line in page.console if line.startswith("uncaught") or "Aborted" in line]
        check(not bad, "the page reported: " + "; ".join(bad[:3]))

    def close(self):
        if self.browser:
            self.browser.close()
        self.server.shutdown()


def touch_tap(page, x, y):
    page.tap(x, y)


def touch_down(page, x, y):
    page.touch("touchStart", x, y)


def touch_up(page, x, y):
    page.touch("touchEnd", x, y)


def mouse_tap(page, x, y):
    page.mouse("mousePressed", x, y)
    page.pump(0.05)
    page.mouse("mouseReleased", x, y)


def mouse_down(page, x, y):
    page.mouse("mousePressed", x, y)


def mouse_up(page, x, y):
    page.mouse("mouseReleased", x, y)


# ---------------------------------------------------------------- cases

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


@case
def menu(h):
    """The page loads and draws the menu: ink where the description says."""
    h.start_browser()
    page = h.open()
    h.wait_frames(page)
    s = h.status(page)
    check(s["window"], "no canvas was drawn")
    check(s["firstFrameMs"] > 0, "no frame was drawn")
    h.shot(page, "menu", "--text", "PLAY", "--text", "BEST", "--button", "StartButton")
    h.no_page_errors(page)
    print(f"menu drawn {s['firstFrameMs']:.0f} ms after navigation")


@case
def rotate(h):
    """On a phone's screen (pixel ratio 2) the canvas is the largest portrait rectangle that
    fits, in device pixels; a desktop browser's window turned to landscape letterboxes it and
    draws it again (a phone held sideways is the sideways case)."""
    h.start_browser()
    for width, height in ((360, 740), (740, 360)):
        if width == 360:
            page = h.open(size=(width, height), scale=2)
        else:
            h.browser.close_tab(page)  # one tab holds the data folder at a time
            page = h.open(size=(height, width), scale=2, touch=False)
            page.resize(width, height, 2, touch=False)
            page.wait_for(f"Module.glowshot.query('describe').width === {round(height * 9 / 16 * 2)}", 10)
        h.wait_frames(page)
        css = page.eval("(r => [r.left, r.top, r.width, r.height])(document.getElementById('canvas').getBoundingClientRect())")
        pixels = page.eval("[document.getElementById('canvas').width, document.getElementById('canvas').height]")
        fit_w = min(width, height * 9 / 16)
        check(abs(css[2] - fit_w) < 1 and abs(css[3] - fit_w * 16 / 9) < 1, f"{width}x{height}: the canvas is {css}")
        check(abs(css[0] - (width - css[2]) / 2) < 1 and abs(css[1] - (height - css[3]) / 2) < 1,
              f"{width}x{height}: the canvas is not centred: {css}")
        check(pixels == [round(css[2] * 2), round(css[3] * 2)], f"{width}x{height}: {pixels} pixels for {css}")
        d = h.describe(page)
        check([d["width"], d["height"]] == pixels, f"{width}x{height}: the game draws {d['width']}x{d['height']}")
        check(not h.shown(page, "turn"), f"{width}x{height}: the page asks to turn the screen")
        h.shot(page, f"menu-{width}x{height}", "--text", "PLAY", "--button", "StartButton", clip=css)
        check(page.eval("document.scrollingElement.scrollTop + document.scrollingElement.scrollLeft") == 0,
              "the page scrolled")
    # A click lands where the pointer is, whatever the scale.
    x, y = h.centre_of(page, "StartButton")
    mouse_tap(page, css[0] + x / 2, css[1] + y / 2)
    page.wait_for(f"Module.glowshot.query('status').state !== {DEAD}", 10)
    h.no_page_errors(page)


@case
def sideways(h):
    """A phone held sideways: a veil over the paused game asks to turn it upright, and the
    finger on the screen is let go; upright again, the game goes on where it was."""
    h.start_browser()
    page = h.open("?seed=5&fixed-dt", size=(360, 740), scale=2)
    touch_tap(page, *h.css_point(page, *h.centre_of(page, "StartButton")))
    page.wait_for(f"Module.glowshot.query('status').state === {GAME_PLAY}", 20)
    check(not h.shown(page, "turn"), "the veil shows on an upright phone")
    field = (180, 740 * 0.8)
    touch_down(page, *field)  # the finger stays on the glass while the phone turns
    h.game_seconds(page, 1.0)
    check(len(h.describe(page)["lamps"]) >= 1, "the held finger lit no lamp before the turn")
    page.resize(740, 360, 2)
    page.wait_for("!document.getElementById('turn').hidden", 10)
    check(h.shown(page, "turn"), "the veil is not shown")
    veil = page.eval("document.getElementById('turn').textContent")
    check("upright" in veil, f"the veil says {veil!r}")
    page.pump(0.3)
    before = h.status(page)
    page.pump(1.5)
    still = h.status(page)
    check(still["time"] == before["time"], f"the game ran on under the veil ({before['time']:.2f} s to {still['time']:.2f} s)")
    h.snap(page, "sideways")
    page.resize(360, 740, 2)
    page.wait_for("document.getElementById('turn').hidden", 10)
    h.wait_frames(page, 10)
    check(h.status(page)["state"] == GAME_PLAY, "the run did not go on where it was")
    lamps = len(h.describe(page)["lamps"])
    h.game_seconds(page, 1.5)
    check(len(h.describe(page)["lamps"]) <= lamps + 1,
          "the ship fired on after the turn though the page had let the finger go")
    touch_up(page, *field)
    h.snap(page, "sideways-upright")
    h.no_page_errors(page)


@case
def touch(h):
    """A touch on PLAY starts a run, a held touch fires and lights lamps (with their hues)."""
    h.start_browser()
    page = h.open("?fixed-dt&seed=5")
    h.start_run(page, touch_tap)
    h.hold_until_lamps(page, touch_down, touch_up, 3)
    h.shot(page, "touch-play", "--lamps", "3")
    # The sound is Emscripten's OpenAL on Web Audio: running since the first touch, a voice per sound.
    audio = page.eval("typeof AL === 'undefined' || !AL.currentCtx ? null :"
                      " [AL.currentCtx.audioCtx.state, Object.keys(AL.currentCtx.sources).length]")
    check(audio and audio[0] == "running" and audio[1] >= 3, f"the page's sound is {audio}")
    # A second finger is not the one finger: firing lasts as long as the first one. (The
    # DevTools protocol cannot lift one finger of two, so the page gets made-up touch events.)
    fingers = """(function (step) {
        var canvas = document.getElementById('canvas');
        var at = function (id, x, y) { return new Touch({identifier: id, target: canvas, clientX: x, clientY: y}); };
        var one = at(1, %d, %d), two = at(2, %d, %d);
        var send = function (type, changed, touches) {
            canvas.dispatchEvent(new TouchEvent(type, {changedTouches: changed, touches: touches,
                targetTouches: touches, bubbles: true, cancelable: true}));
        };
        if (step === 'down') { send('touchstart', [one], [one]); send('touchstart', [two], [one, two]); }
        if (step === 'lift second') send('touchend', [two], [one]);
        if (step === 'lift first') send('touchend', [one], []);
    })""" % (WIDTH / 2, HEIGHT * 0.85, WIDTH / 2 + 60, HEIGHT * 0.8)

    def game_seconds(seconds):
        h.game_seconds(page, seconds)

    def lamps_over(seconds):
        before = len(h.describe(page)["lamps"])
        game_seconds(seconds)
        return before, len(h.describe(page)["lamps"])

    page.eval(fingers + "('down')")
    game_seconds(0.4)
    page.eval(fingers + "('lift second')")
    before, after = lamps_over(1.5)
    check(h.status(page)["state"] != GAME_PLAY or after >= before + 3,
          f"lifting the second finger stopped the first one's firing ({before} lamps, then {after})")
    page.eval(fingers + "('lift first')")
    game_seconds(0.6)  # the last bullets arrive
    before, after = lamps_over(1.5)
    check(h.status(page)["state"] != GAME_PLAY or after <= before,
          f"firing went on after the first finger was lifted ({before} lamps, then {after})")
    h.no_page_errors(page)


@case
def mouse_and_back(h):
    """The left mouse button is the one finger; Escape and the back gesture are the back
    button; QUIT ends the game with the analytics log saved."""
    h.start_browser()
    page = h.open("?fixed-dt&seed=5", touch=False)
    h.start_run(page, mouse_tap)
    h.hold_until_lamps(page, mouse_down, mouse_up, 1)
    page.key("Escape", key_code=27)
    page.wait_for("Module.glowshot.query('describe').screen.some(i => i.object === 'QuitButton')", 10)
    h.game_seconds(page, 0.8)  # the pop-up's opening animation, as long as a person takes to look at it
    # The back gesture: the browser's history steps back once, the game hears its back button.
    x, y = h.centre_of(page, "ContinueFromQuitButton")
    mouse_tap(page, x, y)
    page.wait_for("!Module.glowshot.query('describe').screen.some(i => i.object === 'QuitButton')", 10)
    page.eval("history.back()")
    page.wait_for("Module.glowshot.query('describe').screen.some(i => i.object === 'QuitButton')", 10)
    h.game_seconds(page, 0.8)
    saved_before = h.file_time(page, "zt_an_el")
    x, y = h.centre_of(page, "QuitButton")
    mouse_tap(page, x, y)
    page.wait_for("Module.glowshot.query('status').over", 10)
    check(h.file_time(page, "zt_an_el") > saved_before, "quitting did not save the analytics log")
    check("ended" in page.eval("document.getElementById('message').textContent"), "the page does not say the game ended")
    h.no_page_errors(page)


@case
def ended(h):
    """After QUIT the page says the game has ended and offers a button that starts it again
    (a home-screen install has no reload of its own)."""
    h.start_browser()
    page = h.open("?seed=5")
    h.wait_frames(page)
    page.key("Escape", key_code=27)
    page.wait_for("Module.glowshot.query('describe').screen.some(i => i.object === 'QuitButton')", 10)
    h.game_seconds(page, 0.8)
    x, y = h.centre_of(page, "QuitButton")
    touch_tap(page, x, y)
    page.wait_for("Module.glowshot.query('status').over", 10)
    check("ended" in h.message(page), f"the page says {h.message(page)!r}")
    check(h.shown(page, "again"), "the ended page has no button to start again")
    h.snap(page, "ended")
    left, top, width, height = page.eval(
        "(r => [r.left, r.top, r.width, r.height])(document.getElementById('again').getBoundingClientRect())")
    check(width >= 44 and height >= 44, f"the button is {width}x{height} CSS pixels, small for a finger")
    page.events.clear()
    touch_tap(page, left + width / 2, top + height / 2)
    page.wait_load(30)
    h.wait_ready(page)
    h.wait_frames(page)
    s = h.status(page)
    check(not s["over"] and s["state"] == DEAD, f"the game did not start again at its menu: {s}")
    check(h.message(page) == "", f"the page still says {h.message(page)!r}")
    h.shot(page, "ended-again", "--text", "PLAY", "--button", "StartButton")
    h.no_page_errors(page)


@case
def quiet(h):
    """The page's console carries the engine's info lines as console.log, its errors alone as
    console.error; every file the page asks its server for is there, its icon too."""
    h.start_browser()
    note_console = ("window.consoleKinds = [];"
                    " ['log', 'warn', 'error'].forEach(function (kind) {"
                    "   var original = console[kind];"
                    "   console[kind] = function () {"
                    "     consoleKinds.push([kind, Array.prototype.join.call(arguments, ' ')]);"
                    "     return original.apply(console, arguments); }; });")
    page = h.open("?seed=5", init_script=note_console)
    h.start_run(page, touch_tap)
    h.wait_frames(page, 10)
    kinds = page.eval("consoleKinds")
    loud = [text for kind, text in kinds if kind == "error" and not text.startswith("error: ")]
    check(not loud, f"console.error carried {len(loud)} lines that are no errors: {loud[:3]}")
    check(any(kind == "log" and text.startswith("info: Game Start") for kind, text in kinds),
          f"the engine's info lines did not reach console.log: {kinds[:5]}")
    icon = page.eval("(l => l ? l.href : '')(document.querySelector('link[rel~=icon]'))")
    check(icon, "the page names no icon, so browsers ask the server for /favicon.ico")
    answer = page.eval(f"fetch('{icon}').then(r => [r.status, r.headers.get('content-type')])", await_promise=True)
    check(answer[0] == 200 and "svg" in (answer[1] or ""), f"the icon {icon} is answered {answer}")
    missing = [request for request in h.requests if request[1] >= 400]
    check(not missing, f"the server answered {missing}")
    h.no_page_errors(page)


@case
def pause(h):
    """Hidden, the page pauses the game (the analytics log is saved); shown, it resumes."""
    h.start_browser()
    note_visibility = ("window.visibilityTimes = [];"
                       " document.addEventListener('visibilitychange', () => visibilityTimes.push(performance.now()));")
    page = h.open("?seed=5", init_script=note_visibility)
    h.start_run(page, touch_tap)
    page.pump(1)
    saved_before = h.file_time(page, "zt_an_el")
    before = h.status(page)
    h.browser.hide(page)
    check(page.eval("document.visibilityState") == "hidden", "the page did not become hidden")
    hidden = h.status(page)
    check(h.file_time(page, "zt_an_el") > saved_before, "hiding the page did not save the analytics log")
    page.pump(2)
    still = h.status(page)
    check(still["frames"] <= hidden["frames"] + 1, f"frames ran while hidden ({hidden['frames']} to {still['frames']})")
    h.browser.show(page)
    h.wait_frames(page, 10)
    after = h.status(page)
    now = page.eval("performance.now()")
    times = page.eval("visibilityTimes")
    check(len(times) == 2, f"{len(times)} visibility changes")
    away, back = (times[1] - times[0]) / 1000, (now - times[1]) / 1000
    # Seconds away: the game's clock took at most one capped frame (1/3 s) of them.
    gap = after["time"] - hidden["time"]
    check(gap < back + 0.34 + 0.1, f"game time moved {gap:.2f} s: {away:.2f} s hidden, then {back:.2f} s shown")
    check(after["state"] == before["state"], "the run did not resume where it was")
    h.no_page_errors(page)


@case
def reload(h):
    """A reload keeps the best score, the saved level and the sound setting (IndexedDB)."""
    h.start_browser()
    page = h.open("?autoplay&fixed-dt&seed=3&mistakes=1&runs=1&start-level=7")
    page.wait_for("Module.glowshot.query('status').over", 90)
    h.settle(page)
    first = h.status(page)
    check(first["best"] > 0, "the bot's run left no best score")
    page.navigate(h.url + device_pixels(""))  # the same page without the bot
    h.wait_ready(page)
    h.wait_frames(page)
    s = h.status(page)
    check(s["best"] == first["best"], f"best score {first['best']} came back as {s['best']}")
    check(s["savedLevel"] == first["savedLevel"] >= 7, f"saved level {first['savedLevel']} came back as {s['savedLevel']}")
    check(str(first["best"]) in h.texts(page), f"the menu does not show BEST {first['best']}")
    x, y = h.centre_of(page, "AudioButton")
    touch_tap(page, x, y)
    page.wait_for("!Module.glowshot.query('status').soundOn", 5)
    h.settle(page)
    page.reload()
    h.wait_ready(page)
    check(not h.status(page)["soundOn"], "the sound setting came back on")
    h.no_page_errors(page)


@case
def autoplay(h):
    """?autoplay&seed=3&fixed-dt plays the same run as the headless program."""
    data = os.path.join(h.work, "headless")
    headless = subprocess.run([h.options.glowshot, "--headless", "--seed", "3", "--mistakes", "1", "--runs", "1",
                               "--data-dir", data], capture_output=True, text=True, timeout=120)
    expected = [line for line in headless.stdout.splitlines() if line.startswith("run 1:")]
    check(expected, "the headless run printed no run line: " + headless.stderr[-300:])
    h.start_browser()
    page = h.open("?autoplay&seed=3&fixed-dt&mistakes=1&runs=1")
    page.wait_for("Module.glowshot.query('status').over", 90)
    page.pump(0.2)
    got = [line for line in page.console if line.startswith("run 1:")]
    check(got == expected, f"the page played {got}, headless {expected}")


@case
def banner(h):
    """On a phone's page (412 CSS pixels wide at 2.625 device pixels each) the test banner is
    320 x 50 CSS pixels at the foot of the game, its text clear of its tag."""
    h.start_browser()
    page = h.open("?autoplay&fixed-dt&seed=3&mistakes=1&runs=2", size=(412, 732), scale=2.625)
    page.wait_for("Module.glowshot.query('describe').screen.some(i => i.object === 'TestBanner')", 90)
    h.wait_frames(page)
    css = page.eval("(r => [r.left, r.top, r.width, r.height])(document.getElementById('canvas').getBoundingClientRect())")
    d = h.describe(page)
    per_css = d["width"] / css[2]
    items = {item["object"]: item["rect"] for item in d["screen"] if item["object"] in ("TestBanner", "TestMark", "BannerText")}
    x, y, w, ht = (v / per_css for v in items["TestBanner"])
    check(abs(w - 320) < 1.5 and abs(ht - 50) < 1.5, f"the banner is {w:.1f} x {ht:.1f} CSS pixels, not 320 x 50")
    check(abs(y + ht - css[3]) < 1.5, f"the banner's foot is at {y + ht:.1f}, the game's at {css[3]:.1f}")
    mark, text = items["TestMark"], items["BannerText"]
    check(text[0] > mark[0] + mark[2], f"the banner's text {text} runs over its tag {mark}")
    h.snap(page, "banner", clip=(css[0] + x, css[1] + y - 10, w, ht + 10))
    h.snap(page, "banner-page")


def replay_lines(lines):
    return [line for line in lines if line.startswith(("run ", "summary:", "replay:", "record:"))]


@case
def replay(h):
    """A desktop recording replays in the page to the same end, every state check matched; the page's own
    run, recorded as it plays and offered from the menu, replays on the desktop."""
    recording = os.path.join(h.work, "desktop.glowrec")
    desktop = subprocess.run([h.options.glowshot, "--headless", "--seed", "3", "--mistakes", "0.5", "--runs", "1",
                              "--ads", "flaky,watch", "--data-dir", os.path.join(h.work, "desktop"),
                              "--record", recording], capture_output=True, text=True, timeout=120)
    check(desktop.returncode == 0, "the desktop run failed: " + desktop.stderr[-300:])
    expected = [line for line in replay_lines(desktop.stdout.splitlines()) if not line.startswith("record:")]
    frames = int(next(line for line in desktop.stdout.splitlines() if line.startswith("record:")).split()[1])
    with open(recording, "rb") as f:
        url = "data:application/octet-stream;base64," + base64.b64encode(f.read()).decode()
    h.start_browser()
    page = h.open("?replay=" + urllib.parse.quote(url, safe=""))
    page.wait_for("Module.glowshot.query('status').over", 120)
    page.pump(0.2)
    status = h.status(page)
    check(status["replay"]["matched"], "the page's replay: " + status["replay"]["summary"])
    check(status["replay"]["frames"] == frames, f"the page replayed {status['replay']['frames']} of {frames} frames")
    got = replay_lines(page.console)
    check(got[:len(expected)] == expected, f"the page played {got}, the desktop {expected}")
    check(any(line.startswith(f"replay: {frames} frames played to the recording's end") for line in got), str(got))
    h.no_page_errors(page)
    h.browser.close_tab(page)

    # The page's own run: recorded as it plays, offered from the menu, replayed on the desktop.
    page = h.open("?autoplay&seed=3&fixed-dt&mistakes=0.5&runs=1")
    page.wait_for("Module.glowshot.query('status').over", 90)
    played = [line for line in page.console if line.startswith("summary:")]
    data = page.eval("(function () { var b = Module.FS.readFile(Module.glowshot.query('status').recording.path);"
                     " var s = ''; for (var i = 0; i < b.length; ++i) s += String.fromCharCode(b[i]); return btoa(s); })()")
    page_recording = os.path.join(h.work, "page.glowrec")
    with open(page_recording, "wb") as f:
        f.write(base64.b64decode(data))
    replayed = subprocess.run([h.options.glowshot, "--headless", "--replay", page_recording],
                              capture_output=True, text=True, timeout=120)
    check(replayed.returncode == 0, "the page's recording on the desktop: " + replayed.stdout[-300:] + replayed.stderr[-300:])
    check([line for line in replayed.stdout.splitlines() if line.startswith("summary:")] == played,
          f"the desktop replayed {replayed.stdout.splitlines()[-2:]}, the page played {played}")
    h.browser.close_tab(page)

    # A person's page: the link shows in the menu, small and away from PLAY, and gives the file.
    page = h.open("")
    page.wait_for("!document.getElementById('recording').hidden", 10)
    link = page.eval("(function () { var r = document.getElementById('recording').getBoundingClientRect();"
                     " return [r.left, r.top, r.width, r.height]; })()")
    x, y = h.centre_of(page, "StartButton")
    check(link[2] < WIDTH / 3 and link[3] < 40, f"the link is not small: {link}")
    check(not (link[0] <= x <= link[0] + link[2] and link[1] <= y <= link[1] + link[3]), "the link covers PLAY")
    page.eval("document.getElementById('recording').click()")
    check(page.eval("document.getElementById('recording').href").startswith("blob:"), "the link gives no file")
    h.start_run(page, mouse_tap)
    page.pump(1.5)
    check(page.eval("document.getElementById('recording').hidden"), "the link stays during play")
    h.no_page_errors(page)


def records_of(page_records):
    return sorted(json.dumps(json.loads(r), sort_keys=True) for r in page_records)


def waiting_records(page):
    """The records waiting in the page, read at a moment no upload holds some of them."""
    return records_of(page.wait_for("Module.glowshot.query('status').uploading ? null"
                                    " : Module.glowshot.query('eventLog')", 15))


def delivered(collector):
    return sorted(json.dumps(r, sort_keys=True) for r in collector.received())


@case
def collector(h):
    """Records logged in the page reach an HTTPS collector; a collector the browser refuses
    (no CORS permission, a certificate it does not trust) keeps them stored and retried;
    nothing is lost across a reload in the middle of a session, nor across a killed tab."""
    h.start_browser()
    untrusted = Certificate(h.work, "untrusted")
    with TestCollector(h.certificate) as good, TestCollector(untrusted) as stranger:
        # A certificate the browser does not trust: every upload fails, nothing leaves the store.
        page = h.open(f"?collector={stranger.url}&seed=5")
        h.start_run(page, touch_tap)
        page.wait_for("Module.glowshot.query('status').eventLog >= 4", 20)
        page.pump(4)  # past the first upload's time: it fails
        check(not stranger.received(), "a collector with an untrusted certificate got records")
        waiting = waiting_records(page)
        check(len(waiting) >= 4, f"only {len(waiting)} records waited after refused uploads")

        # A reload in the middle of the session, to a collector that refuses CORS: the browser
        # hides its answer, so the page cannot know the records arrived and keeps them.
        good.cors = False
        page.navigate(h.url + device_pixels(f"?collector={good.url}&seed=5"))
        h.wait_ready(page)
        page.pump(5)
        kept = waiting_records(page)
        check(set(waiting) <= set(kept), f"{len(set(waiting) - set(kept))} records were lost across the reload")

        # An error status the page can read: the batch goes back and is retried.
        good.cors = True
        good.status = 503
        deadline = time.time() + 15
        while time.time() < deadline and not any("API ERROR: HTTP 503" in line for line in page.console):
            page.pump(0.1)
        check(any("API ERROR: HTTP 503" in line for line in page.console), "a 503 answer was not a failed upload")
        page.wait_for("!Module.glowshot.query('status').uploading", 10)
        check(set(kept) <= set(waiting_records(page)), "records answered with 503 left the store")

        # Now the collector takes them and the page may read its answer: everything arrives.
        good.status = 200
        page.wait_for("Module.glowshot.query('status').eventLog === 0 && !Module.glowshot.query('status').uploading", 30)
        got = delivered(good)
        missing = set(kept) - set(got)
        check(not missing, f"{len(missing)} of {len(kept)} records never reached the collector")

        # A killed tab (no pagehide): what was written back to IndexedDB comes back with the journal.
        # Nothing is confirmed before the kill: a record's upload may start in the frame it is logged.
        good.cors = False
        h.start_run(page, touch_tap)
        page.wait_for("Module.glowshot.query('status').eventLog >= 1", 20)
        logged = waiting_records(page)
        h.settle(page)
        page.crash()
        page = h.open(f"?collector={good.url}&seed=5")
        good.cors = True
        page.wait_for("Module.glowshot.query('status').eventLog === 0 && !Module.glowshot.query('status').uploading", 30)
        missing = set(logged) - set(delivered(good))
        check(not missing, f"{len(missing)} of {len(logged)} records logged before the kill never arrived")
        print(f"collector: {len(delivered(good))} records delivered, {len(set(delivered(good)))} distinct")
        h.no_page_errors(page)


@case
def beacon(h):
    """A page that goes away hands the records still waiting to the collector (sendBeacon):
    no answer comes back, so they also stay stored for the next start."""
    h.start_browser()
    with TestCollector(h.certificate) as good:
        good.status = 503  # every upload fails: the records wait
        page = h.open(f"?collector={good.url}&seed=5")
        h.start_run(page, touch_tap)
        page.wait_for("Module.glowshot.query('status').eventLog >= 4", 20)
        page.pump(4)  # past the first upload's time: it fails
        waiting = waiting_records(page)
        check(not good.received(), "a 503 answer kept records")
        good.status = 200
        page.navigate("about:blank")
        deadline = time.time() + 10
        while time.time() < deadline and not set(waiting) <= set(delivered(good)):
            time.sleep(0.1)
        missing = set(waiting) - set(delivered(good))
        check(not missing, f"{len(missing)} of {len(waiting)} waiting records did not go out as the page left")
        page = h.open(f"?collector={good.url}&seed=5")
        page.wait_for("Module.glowshot.query('status').eventLog === 0 && !Module.glowshot.query('status').uploading", 30)
        got = delivered(good)
        check(set(waiting) <= set(got), "the records sent at leaving were not kept for the next start")
        print(f"beacon: {len(waiting)} records went out as the page left; {len(got)} delivered, {len(set(got))} distinct")
        h.no_page_errors(page)


@case
def no_webgl2(h):
    """A browser without WebGL 2: one clear message instead of the canvas; the analytics
    package still starts and delivers."""
    h.start_browser()
    with TestCollector(h.certificate) as good:
        no_webgl2 = ("HTMLCanvasElement.prototype.getContext = (function (original) {"
                     " return function (kind, options) { return kind === 'webgl2' ? null : original.call(this, kind, options); };"
                     "})(HTMLCanvasElement.prototype.getContext);")
        page = h.open(f"?collector={good.url}", init_script=no_webgl2)
        message = page.eval("document.getElementById('message').hidden ? '' : document.getElementById('message').textContent")
        check("WebGL 2" in message, f"the page says {message!r}")
        check(page.eval("document.getElementById('canvas').hidden"), "the canvas is still shown")
        check(not h.status(page)["window"], "the game thinks it has a window")
        page.wait_for("Module.glowshot.query('status').frames > 200", 20)  # past the first upload's time
        page.wait_for("Module.glowshot.query('status').eventLog === 0", 20)
        check(any(r["type"] == "session_start" for r in good.received()), "the analytics package sent no session start")
        h.no_page_errors(page)


@case
def no_indexeddb(h):
    """IndexedDB unavailable (private mode): the game plays, says once that progress will
    not be kept, and loses nothing else."""
    h.start_browser()
    refuse = ("IDBFactory.prototype.open = function () {"
              " throw new DOMException('The user denied permission to access the database.', 'SecurityError'); };")
    page = h.open("?seed=5&fixed-dt", init_script=refuse)
    note = page.eval("document.getElementById('note').hidden ? '' : document.getElementById('note').textContent")
    check("not be kept" in note, f"the page's note says {note!r}")
    h.start_run(page, touch_tap)
    h.hold_until_lamps(page, touch_down, touch_up, 1)
    page.pump(2)
    lines = [line for line in page.console if "progress will not be kept" in line]
    check(len(lines) == 1, f"the loss of storage was said {len(lines)} times")
    check(h.status(page)["writeBacks"] == 0, "a write-back was attempted without storage")
    check(h.status(page)["eventLog"] > 0, "the records were not kept in memory")
    h.no_page_errors(page)


@case
def two_tabs(h):
    """A second tab on the same data folder is refused in one line (with Web Locks, and on a
    page without them); the first plays on, and once it is closed the second plays on a reload."""
    h.start_browser()
    no_locks = "Object.defineProperty(navigator, 'locks', {value: undefined});"
    for name, init in (("web locks", None), ("no web locks", no_locks)):
        first = h.open("?seed=5&fixed-dt", init_script=init)
        second = h.browser.open(h.url + device_pixels("?seed=5&fixed-dt"), WIDTH, HEIGHT, init_script=init)
        second.wait_for("document.getElementById('message').dataset.loading === undefined", 20)
        message = second.eval("document.getElementById('message').textContent")
        check("already open in another tab" in message, f"{name}: the second tab says {message!r}")
        check(not h.status(second)["ready"], f"{name}: the second tab started a game")
        h.browser.show(first)
        h.wait_frames(first)
        h.browser.close_tab(first)
        h.browser.show(second)
        second.reload()
        h.wait_ready(second)
        h.wait_frames(second)
        h.no_page_errors(second)
        h.browser.close_tab(second)


@case
def sound_unlock(h):
    """Under a phone's autoplay rule the sound starts held and the first touch starts it."""
    h.start_browser("--autoplay-policy=document-user-activation-required")
    page = h.open()
    h.wait_frames(page)
    state = "(typeof AL !== 'undefined' && AL.currentCtx ? AL.currentCtx.audioCtx.state : 'no sound')"
    check(page.eval(state) == "suspended", f"before any touch the sound is {page.eval(state)!r}, not held")
    touch_tap(page, WIDTH / 2, HEIGHT * 0.1)  # above the title: no button there
    page.wait_for(f"{state} === 'running'", 10)
    clock = "AL.currentCtx.audioCtx.currentTime"
    before = page.eval(clock)
    page.pump(0.5)
    check(page.eval(clock) > before, "the sound's clock stands still after the touch")
    h.wait_frames(page)
    h.no_page_errors(page)


@case
def bad_query(h):
    """A bad option in the query string is one line on the page, in the query's words."""
    h.start_browser()
    for query, expected in (("?runs=abc", '?runs: must be a whole number from 1 to 2147483647, not "abc"'),
                            ("?seed", "?seed: 1 required"),
                            ("?collector=http://127.0.0.1:9", 'collector must be an https address, not "http://127.0.0.1:9"')):
        page = h.browser.open(h.url + device_pixels(query), WIDTH, HEIGHT)
        page.wait_for("document.getElementById('message').dataset.loading === undefined", 20)
        message = page.eval("document.getElementById('message').textContent")
        check(message.startswith(expected), f"{query}: the page says {message!r}")
        check(page.eval("document.getElementById('canvas').hidden"), f"{query}: the canvas is still shown")
        page.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--page", required=True)
    parser.add_argument("--glowshot", required=True)
    parser.add_argument("--check", required=True)
    options = parser.parse_args()
    if not find_chromium():
        print("SKIP: no chromium (Debian's chromium package)")
        return 77
    if not os.path.isfile(os.path.join(options.page, "glowshot.wasm")):
        print(f"SKIP: no web build in {options.page} (scripts/build-web.sh)")
        return 77
    work = tempfile.mkdtemp(prefix="glowshot-web-")
    harness = Harness(options, work)
    try:
        CASES[options.case](harness)
        print(f"web {options.case}: ok")
        return 0
    except (Failure, TimeoutError, RuntimeError) as e:
        print(f"FAIL: web {options.case}: {e}")
        if harness.browser:
            for tab in getattr(harness, "pages", []):
                print("\n".join(tab.console[-20:]))
        return 1
    finally:
        harness.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
