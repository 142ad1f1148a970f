#!/usr/bin/python3
"""The collector's dashboard in headless Chromium, on a known data set.

    collector_dashboard.py GLOWSHOT_COLLECTOR OUTPUT_DIR

Starts the collector (plain http on 127.0.0.1, a fresh data folder, a balance
table, the A/B test's split) and opens the page three times: on the empty store, after one install,
and after three players' five sessions posted as the package would. Each time
every panel must be drawn and the page log no error; on the known data set
the funnel it shows is checked against the known numbers and /api/funnel,
the filters against the address, an A/B group chosen narrows every panel,
each panel's CSV link answers CSV, and record text in the last-records table
stays text. The screenshots are left in OUTPUT_DIR (dashboard-empty.png,
dashboard-one-install.png, dashboard.png). Exit status 77 (skipped) where
Chromium or python3-websocket is missing.
"""

import json
import math
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
try:
    import browser
except ImportError as e:  # python3-websocket missing
    print(f"skipped: {e}")
    sys.exit(77)

D0 = 19723  # 2024-01-01
APP = "com.test.app"
HOSTILE = '<img src=x onerror="document.title=\'pwned\'">&amp;</td>'

BALANCE = """level,contender,runs,cleared,low,high,median_seconds
1,average,100,90,0.8256,0.9448,128.0
2,average,100,80,0.7112,0.8666,98.0
3,average,100,70,0.6042,0.7810,90.0
"""


def record(kind, t, sid, udid, group, extra=""):
    text = (f'{{"type":"{kind}","time":{t},"sid":"{sid}","app_id":"{APP}","version":"1.0.0","os":"android",'
            f'"os_version":30,"udid":"{udid}","ab_levelEndInterstitial":{group}')
    return text + ("," + extra if extra else "") + "}"


def session(udid, group, sid, day, events):
    t = day * 86400000 + 10 * 3600000
    out = []
    for kind, extra in events:
        out.append(record(kind, t, sid, udid, group, extra))
        t += 10000
    return out


def level(kind, ident, score=None):
    return (kind, (f'"score":{score},' if score is not None else "") + f'"level_id":"{ident}"')


def data_set():
    return [
        session("u1", 1, "s1", D0, [("install", ""), ("session_start", ""), level("level_start", 101),
                                     level("level_success", 101), level("level_start", 102), level("level_success", 102),
                                     level("level_start", 103), level("level_success", 103), level("level_start", 201),
                                     level("level_failed", 201, 60),
                                     ("ad_displayed", '"ad_type":"REWARDED","ad_source":"Continue","level_id":"201"'),
                                     ("AdFinished", '"Adtype":"Rewarded","Success":1'), level("level_resumed", 201),
                                     level("level_failed", 201, 61),
                                     ("ad_displayed", '"ad_type":"INTERSTITIAL","ad_source":"Interstitial","level_id":"201"'),
                                     ("AdFinished", '"Adtype":"Interstitial"')]),
        session("u1", 1, "s2", D0 + 1, [("session_start", ""), level("level_start", 201), level("level_success", 201),
                                         level("level_start", 202), level("level_success", 202), level("level_start", 203),
                                         level("level_success", 203), level("level_start", 301),
                                         level("level_failed", 301, 90)]),
        session("u2", 2, "s3", D0, [("install", ""), ("session_start", ""), level("level_start", 101),
                                     level("level_failed", 101, 0),
                                     ("ad_displayed", '"ad_type":"REWARDED","ad_source":"Continue","level_id":"101"'),
                                     ("AdFinished", '"Adtype":"Rewarded","Success":0')]),
        session("u2", 2, "s4", D0 + 7, [("session_start", ""), level("level_start", 101), level("level_success", 101),
                                         level("level_start", 102), level("level_success", 102), level("level_start", 103),
                                         level("level_success", 103)]),
        session("u3", 1, "s5", D0 + 1, [("install", ""), ("session_start", ""), level("level_start", 101),
                                         level("level_success", 101), level("level_start", 102),
                                         level("level_failed", 102, 20), ("BannerClicked", ""),
                                         ("button", '"screen_name":' + json.dumps(HOSTILE) + ',"button":"x"')]),
    ]


def wilson(cleared, runs):
    z = 1.959963984540054
    p, n = cleared / runs, runs
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z / (1 + z * z / n) * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    return max(0.0, centre - half), min(1.0, centre + half)


def pct(v):
    return f"{100 * v:.1f} %"


PANELS = ["active", "daily", "sessions", "ads", "funnel", "retention", "stops", "quarantine", "abtests", "records"]

# Drawn: a chart, a table, tiles or a sentence saying there is nothing, in every panel.
DRAWN = """PANELS.filter(id => { const s = document.getElementById(id);
  return !s.querySelector('svg, table, .tile, .empty'); })"""


def main():
    collector, out_dir = sys.argv[1], sys.argv[2]
    if not browser.find_chromium():
        print("skipped: no chromium")
        return 77
    os.makedirs(out_dir, exist_ok=True)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL:", what)

    with tempfile.TemporaryDirectory(prefix="glowshot-dashboard-") as work:
        with open(os.path.join(work, "balance.csv"), "w") as f:
            f.write(BALANCE)
        log_path = os.path.join(work, "collector.log")
        log = open(log_path, "wb")
        server = subprocess.Popen([collector, "--plain-http", "--port", "0", "--data-dir", os.path.join(work, "data"),
                                   "--balance", os.path.join(work, "balance.csv"), "--ab-split", "levelEndInterstitial=1:1"],
                                  stdout=log, stderr=subprocess.STDOUT)
        try:
            port = None
            for _ in range(500):
                m = re.search(r"listening on http://127\.0\.0\.1:(\d+) ", open(log_path).read())
                if m:
                    port = int(m.group(1))
                    break
                time.sleep(0.01)
            if port is None:
                print("the collector did not start:", open(log_path).read())
                return 1
            base = f"http://127.0.0.1:{port}"

            def post(records):
                body = "datas=" + urllib.parse.quote("[" + ",".join(records) + "]", safe="")
                request = urllib.request.Request(base + "/eventv5", data=body.encode(), method="POST",
                                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
                check(urllib.request.urlopen(request, timeout=10).status == 200, "a batch was not stored")

            def get(path):
                return urllib.request.urlopen(base + path, timeout=10).read().decode()

            query = f"?app={APP}&from=2024-01-01&to=2024-01-08"
            with browser.Browser(width=1280, height=4200, webgl=False) as b:
                def show(url, name):
                    page = b.open(url, 1280, 4200, touch=False)
                    state = page.wait_for("document.body.dataset.state !== 'loading' && document.body.dataset.state", 60)
                    check(state == "ready", f"{name}: the page ended {state}: {page.eval('document.getElementById(`status`).textContent')}")
                    missing = page.eval(f"const PANELS = {json.dumps(PANELS)}; {DRAWN}")
                    check(not missing, f"{name}: panels not drawn: {missing}")
                    check(re.fullmatch(r"updated \d\d:\d\d:\d\d", page.eval("document.getElementById('updated').textContent") or ""),
                          f"{name}: no 'updated HH:MM:SS'")
                    page.pump(0.3)
                    errors = [line for line in page.console if "error" in line.lower() or line.startswith("uncaught")]
                    check(not errors, f"{name}: the page logged {errors}")
                    print("screenshot:", page.screenshot(os.path.join(out_dir, name + ".png")))
                    return page

                show(base + "/", "dashboard-empty")
                post([record("install", D0 * 86400000 + 36000000, "s0", "u0", 1)])
                show(base + "/" + query, "dashboard-one-install")
                for records in data_set():
                    post(records)

                funnel = json.loads(get("/api/funnel" + query))
                # Players reaching, clearing; attempts, clears, fails (records).
                expected = {1: (3, 2, 4, 2, 2), 2: (1, 1, 2, 1, 2), 3: (1, 0, 1, 0, 1)}
                got = {l["level"]: (l["players_reached"], l["players_cleared"], l["attempts"], l["clears"], l["fails"])
                       for l in funnel["levels"]}
                check(got == expected, f"/api/funnel gave {got}")
                check(len(funnel["model"]) == 1 and len(funnel["model"][0]["points"]) == 3, "the balance model is missing")

                page = show(base + "/" + query, "dashboard")
                rows = page.eval("Array.from(document.querySelectorAll('#funnel tbody tr'))"
                                 ".map(tr => Array.from(tr.cells).map(td => td.textContent))")
                shown = {int(row[0]): row[1:] for row in rows}
                reached_before = None
                for lvl, (pr, pc, a, c, f) in expected.items():
                    low, high = wilson(c, a)
                    drop = "–" if reached_before is None else pct(1 - pr / reached_before)
                    want = [str(pr), drop, str(pc), str(a), str(c), str(f), pct(c / a), f"{pct(low)} – {pct(high)}"]
                    check(shown.get(lvl) == want, f"level {lvl}: the page shows {shown.get(lvl)}, not {want}")
                    reached_before = pr
                check(page.eval("document.querySelectorAll('#funnel tbody tr.few').length") == 3,
                      "levels of fewer than 30 players are not faint")
                check(page.eval("document.querySelectorAll('#funnel .rate svg circle').length") >= 6, "the funnel chart has no points")
                check(page.eval("document.querySelectorAll('#funnel .reach svg rect').length") == 3, "players reaching: no bars")
                check(page.eval("document.querySelectorAll('#funnel line.dashed').length") == 2, "the model's curve is not drawn")
                titles = page.eval("Array.from(document.querySelectorAll('svg text.title')).map(t => t.textContent)")
                check(len(titles) == 2 * page.eval("document.querySelectorAll('svg.chart').length") and all(titles),
                      f"a chart without axis titles: {titles}")
                check(page.eval("document.querySelectorAll('#abtests .test').length") == 1, "the A/B test is missing")
                check("not enough players yet" in page.eval("document.getElementById('abtests').textContent"),
                      "the A/B verdict is missing")
                check("Sample ratio against the configured split 1:1 (groups 1:2)" in
                      page.eval("document.getElementById('abtests').textContent"), "the A/B panel does not name its split")
                check(page.eval("document.querySelectorAll('#retention tbody tr').length") == 2, "retention: no week and average")
                ads = page.eval("Array.from(document.querySelectorAll('#ads tbody tr')).map(tr => tr.cells[0].textContent + ' ' + tr.cells[3].textContent)")
                check(ads == ["interstitial 1", "rewarded 2", "banner 0"], f"the ads table shows {ads}")
                texts = page.eval("Array.from(document.querySelectorAll('#records td.text')).map(td => td.textContent)")
                check(any(HOSTILE.replace('"', '\\"') in t for t in texts), "the hostile record text is not shown as text")
                check(page.eval("document.querySelectorAll('main img').length") == 0, "record text became markup")
                check(page.eval("document.title") == "Glowshot players", "record text ran as script")
                # Every panel's CSV, with the page's filters.
                links = page.eval("Array.from(document.querySelectorAll('a.csv')).map(a => a.getAttribute('href'))")
                check(len(links) == len(PANELS), f"CSV links: {links}")
                for link in links:
                    text = get(link)
                    check("format=csv" in link and "from=2024-01-01" in link and "," in text.split("\r\n")[0],
                          f"{link} answered {text[:80]!r}")
                # A group chosen: kept in the address, and the panels follow it (u2 alone in group 2).
                page.eval("document.getElementById('group').value = 'levelEndInterstitial:2';"
                          "document.getElementById('group').dispatchEvent(new Event('change'))")
                page.wait_for("document.body.dataset.state === 'ready' && location.search.includes('group=')", 30)
                check("group=levelEndInterstitial%3A2" in page.eval("location.search"), "the group is not in the address")
                first = page.eval("document.querySelector('#funnel tbody tr').cells[1].textContent")
                check(first == "1", f"with group 2 the funnel shows {first} players at level 1")
                page.pump(0.3)
                errors = [line for line in page.console if "error" in line.lower() or line.startswith("uncaught")]
                check(not errors, f"the page logged {errors}")
                print("screenshot:", page.screenshot(os.path.join(out_dir, "dashboard-group.png")))
        finally:
            server.terminate()
            server.wait(10)
            log.close()
    print("dashboard:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
