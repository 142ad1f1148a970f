#!/usr/bin/python3
"""The browser build's figures beside the desktop window's, measured in the same run:

  frames   the bot playing for S game seconds on the same two cores (taskset), in headless
           Chromium (SwiftShader WebGL 2) on a phone-sized page (412x915 CSS px at a pixel
           ratio of 2.625 unless --page-size/--ratio say otherwise) and in the desktop window
           under Xvfb (Mesa llvmpipe, --desktop-size): each frame's work (the step to the
           drawn frame, waiting for the GPU after each part) and the gap between frame starts,
           median and p99, the first 60 frames left out; the ratio browser / desktop; and the
           share of the device's pixels the page's canvas settled at (it chooses).
  start    navigation to the first drawn menu frame, and its parts, over a few loads.
  size     the page's downloads, file by file, and what dominates the WebAssembly.
  where    where a browser frame's time goes, the page free-running at the scale it settles
           at: Chromium's trace of every process (the page's frame callback, the GPU process's
           busy share and its swap, which waits for SwiftShader to finish the canvas and the
           page's composite; garbage collection, IndexedDB) and each browser thread's CPU per
           frame, SwiftShader's workers summed.
  heap     the WebAssembly memory after N autoplay runs of the bot.

  bench/web_frames.py [--seconds 30] [--runs 20] [--cores 0,1] [--page build-web/page]
                      [--glowshot build/glowshot] [--only frames,where,start,size,heap]
                      [--page-size 412x915] [--ratio 2.625] [--desktop-size 540x960]
  (--cores: the two least busy cores unless given)

Sections: figures · serving and cores · frames · where the time goes · start, size, heap
"""

import argparse
import collections
import csv
import functools
import http.server
import importlib.machinery
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from browser import Browser  # noqa: E402

SKIP = 60  # frames left out at the start: shaders, atlases, the first ring's screw-in


# ---------------------------------------------------------------- figures

def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))] if ordered else float("nan")


def line(name, values):
    return f"{name:34} median {percentile(values, 0.5):6.2f} ms   p99 {percentile(values, 0.99):6.2f} ms   ({len(values)} frames)"


def load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


# ---------------------------------------------------------------- serving and cores

def serve(page):
    serve_web = importlib.machinery.SourceFileLoader("serve_web", os.path.join(ROOT, "scripts", "serve-web")).load_module()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(serve_web.Handler, directory=page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/"


def quietest_cores(count=2, seconds=1.0):
    """The cores least busy over a second (the machine is shared)."""
    def sample():
        with open("/proc/stat") as f:
            rows = [l.split() for l in f if l.startswith("cpu") and l[3].isdigit()]
        return {int(r[0][3:]): (sum(map(int, r[1:])), int(r[4]) + int(r[5])) for r in rows}
    a = sample()
    time.sleep(seconds)
    b = sample()
    busy = {c: 1 - (b[c][1] - a[c][1]) / max(1, b[c][0] - a[c][0]) for c in b if c in os.sched_getaffinity(0)}
    return ",".join(str(c) for c in sorted(sorted(busy, key=busy.get)[:count]))


def pinned(cores):
    """Runs the next programs on these cores only (chromium's processes inherit it)."""
    os.sched_setaffinity(0, {int(c) for c in cores.split(",")})


# ---------------------------------------------------------------- frames

def desktop_frames(options, work):
    stats = os.path.join(work, "frames.csv")
    env = dict(os.environ, LP_NUM_THREADS="2", ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1200x2000x24", options.glowshot, "--autoplay",
                    "--mistakes", "0.02", "--runs", "1", "--size", options.desktop_size, "--game-seconds", str(options.seconds),
                    "--data-dir", os.path.join(work, "desktop"), "--frame-stats", stats],
                   env=env, check=True, capture_output=True)
    with open(stats) as f:
        rows = list(csv.DictReader(f))[SKIP:]
    parts = ("step_ms", "collect_ms", "scene_ms", "ui_ms", "present_ms")
    work_ms = [sum(float(r[p]) for p in parts) for r in rows]
    split = {p[:-3]: [float(r[p]) for r in rows] for p in parts}
    return work_ms, [float(r["frame_ms"]) for r in rows], split


def browser_frames(options, url, time_parts=True):
    query = f"?autoplay&mistakes=0.02&runs=1&game-seconds={options.seconds}" + ("&time-parts" if time_parts else "")
    width, height = (int(v) for v in options.page_size.split("x"))
    with Browser(width, height) as b:
        page = b.open(url + query, width, height, scale=options.ratio)
        page.wait_for("window.Module && Module.calledRun && Module.glowshot.query('status').over",
                      options.seconds * 4 + 60)
        times = page.eval("Module.glowshot.query('frameTimes')")
        # The canvas's layout width, as set (the page hides the canvas once the game is over).
        scale = page.eval("(c => c.width / (parseFloat(c.style.width) * devicePixelRatio))"
                          "(document.getElementById('canvas'))")
        b.close_tab(page)
    split = {p: times[p][SKIP:] for p in ("step", "collect", "scene", "ui")}
    return times["work"][SKIP:], times["interval"][SKIP:], split, scale


def frames(options, url, work):
    print(f"frames: {options.seconds} game seconds of the bot, the page {options.page_size} CSS px at a pixel ratio of "
          f"{options.ratio}, the window {options.desktop_size}, cores {options.cores}, load {load()}")
    desktop_work, desktop_gap, desktop_split = desktop_frames(options, work)
    browser_work, browser_gap, browser_split, scale = browser_frames(options, url)
    print(line("desktop window (llvmpipe) work", desktop_work))
    print(line("desktop window frame to frame", desktop_gap))
    print(line("browser (SwiftShader) work", browser_work))
    print(line("browser frame to frame", browser_gap))
    for q, name in ((0.5, "median"), (0.99, "p99")):
        print(f"browser / desktop work, {name}: {percentile(browser_work, q) / percentile(desktop_work, q):.2f}")
    print("parts, median ms (desktop / browser): " + ", ".join(
        f"{p} {percentile(desktop_split[p], 0.5):.2f} / {percentile(browser_split[p], 0.5):.2f}"
        for p in ("step", "collect", "scene", "ui")) + f", swap {percentile(desktop_split['present'], 0.5):.2f} / -")
    print(f"browser's canvas at the end: {scale:.3f} of the device's pixels a side")
    # As a player's page runs: the GPU's work overlaps the next frame's instead of being waited for.
    free_work, free_gap, _, free_scale = browser_frames(options, url, time_parts=False)
    print(line("browser, GPU not waited for: work", free_work))
    print(line("browser, GPU not waited for: gaps", free_gap))
    print(f"browser, GPU not waited for: canvas at the end {free_scale:.3f} of the device's pixels a side")
    print(f"load after: {load()}")


# ---------------------------------------------------------------- where the time goes

TRACED = ("toplevel", "blink", "gpu", "viz", "v8", "IndexedDB", "disabled-by-default-devtools.timeline",
          "disabled-by-default-v8.gc")


def thread_cpu(root):
    """CPU seconds of every thread of a process and its descendants, by (pid, tid): ("kind name", seconds)."""
    pids, seen = [root], 0
    while seen < len(pids):
        for task in os.listdir(f"/proc/{pids[seen]}/task") if os.path.isdir(f"/proc/{pids[seen]}") else ():
            try:
                with open(f"/proc/{pids[seen]}/task/{task}/children") as f:
                    pids += [int(c) for c in f.read().split()]
            except OSError:
                pass
        seen += 1
    out, tick = {}, os.sysconf("SC_CLK_TCK")
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline") as f:  # Chromium rewrites its children's as one line
                kind = next((a[7:] for a in f.read().replace("\0", " ").split() if a.startswith("--type=")), "browser")
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/stat") as f:
                    stat = f.read()
                fields = stat[stat.rindex(")") + 2:].split()
                name = stat[stat.index("(") + 1:stat.rindex(")")]
                out[(pid, int(task))] = (f"{kind} {name}", (int(fields[11]) + int(fields[12])) / tick)
        except OSError:
            pass  # a thread that ended meanwhile
    return out


def durations(events, name, thread=None, threads=None):
    return [e["dur"] / 1000 for e in events if e.get("ph") == "X" and e.get("name") == name and "dur" in e
            and (thread is None or threads.get((e["pid"], e["tid"])) == thread)]


def spread(values):
    if not values:
        return "none"
    return (f"median {percentile(values, 0.5):5.2f} p90 {percentile(values, 0.9):5.2f} p99 {percentile(values, 0.99):5.2f} "
            f"max {max(values):5.2f} ms ({len(values)})")


def where(options, url, seconds=5):
    query = f"?autoplay&mistakes=0.02&runs=1&game-seconds={options.seconds}"
    width, height = (int(v) for v in options.page_size.split("x"))
    print(f"where: the page {options.page_size} at {options.ratio}, free-running, traced for {seconds} s once settled, "
          f"cores {options.cores}, load {load()}")
    with Browser(width, height) as b:
        page = b.open(url + query, width, height, scale=options.ratio)
        page.wait_for("window.Module && Module.calledRun && Module.glowshot.query('status').frames > 600", 120)
        frames0, cpu0 = page.eval("Module.glowshot.query('status').frames"), thread_cpu(b.process.pid)
        events = b.trace(seconds, TRACED)
        frames1, cpu1 = page.eval("Module.glowshot.query('status').frames"), thread_cpu(b.process.pid)
        scale = page.eval("(c => c.width / (parseFloat(c.style.width) * devicePixelRatio))(document.getElementById('canvas'))")
        b.close_tab(page)
    threads = {(e["pid"], e["tid"]): e["args"]["name"] for e in events
               if e.get("ph") == "M" and e.get("name") == "thread_name"}
    timed = [e for e in events if e.get("ph") == "X" and "dur" in e]
    span = (max(e["ts"] + e["dur"] for e in timed) - min(e["ts"] for e in timed)) / 1000
    print(f"  canvas at {scale:.3f} of the device's pixels a side; {span:.0f} ms traced")
    busy = collections.Counter()
    for e in timed:
        if e["name"] == "ThreadControllerImpl::RunTask":
            busy[threads.get((e["pid"], e["tid"]), "?")] += e["dur"] / 1000
    for name in ("CrRendererMain", "CrGpuMain", "VizCompositorThread", "Compositor"):
        print(f"  {name:20} busy {100 * busy[name] / span:5.1f}%")
    print("  the page's frame callback  " + spread(durations(timed, "FrameRequestCallbackCollection::ExecuteFrameCallbacks",
                                                            "CrRendererMain", threads)))
    print("  the GPU process's swap     " + spread(durations(timed, "SkiaOutputSurfaceImplOnGpu::SwapBuffers", "CrGpuMain",
                                                            threads)))
    gc = [e["dur"] / 1000 for e in timed if e["name"] in ("MinorGC", "MajorGC")
          and threads.get((e["pid"], e["tid"])) == "CrRendererMain"]
    idb = [e["dur"] / 1000 for e in timed if e.get("cat") == "IndexedDB"]
    print(f"  garbage collection on the page's thread {sum(gc):6.1f} ms in {len(gc)}, longest {max(gc, default=0):.2f} ms; "
          f"IndexedDB (any process) {sum(idb):6.1f} ms in {len(idb)}, longest {max(idb, default=0):.2f} ms")
    frames = max(1, frames1 - frames0)
    per = collections.Counter()
    for key, (name, cpu) in cpu1.items():
        used = cpu - cpu0.get(key, (name, 0))[1]
        if used > 0:
            per["SwiftShader's workers" if " Thread<" in name else name] += used
    workers = sum(1 for name, _ in cpu1.values() if " Thread<" in name)
    print(f"  CPU per frame over {frames} frames ({workers} SwiftShader workers): " + ", ".join(
        f"{name} {1000 * cpu / frames:.1f} ms" for name, cpu in per.most_common(6)) +
        f"; all {1000 * sum(per.values()) / frames:.1f} ms")


# ---------------------------------------------------------------- start, size, heap

def start(options, url):
    print(f"start: navigation to the first drawn menu frame, {options.loads} loads, load {load()}")
    parts = ("mainMs", "storageMs", "sceneMs", "builtMs", "firstFrameMs")
    rows = []
    with Browser(540, 960) as b:
        for _ in range(options.loads):
            page = b.open(url, 540, 960)
            page.wait_for("window.Module && Module.calledRun && Module.glowshot.query('status').firstFrameMs > 0", 30)
            status = page.eval("Module.glowshot.query('status')")
            rows.append([status[p] for p in parts])
            b.close_tab(page)  # the next load takes the data folder over
    names = ("main() runs", "data folder back", "scene built", "canvas and renderer", "first menu frame")
    for i, name in enumerate(names):
        values = [r[i] for r in rows]
        print(f"  {name:22} median {percentile(values, 0.5):6.0f} ms   worst {max(values):6.0f} ms")


def size(options):
    print(f"size: the page's downloads in {options.page}")
    total = 0
    for name in sorted(os.listdir(options.page)):
        n = os.path.getsize(os.path.join(options.page, name))
        total += n
        print(f"  {name:16} {n:9} bytes")
    print(f"  {'total':16} {total:9} bytes ({total / 1e6:.2f} MB)")


def heap(options, url):
    print(f"heap: {options.runs} autoplay runs (mistakes 1: short runs), load {load()}")
    with Browser(540, 960) as b:
        page = b.open(url + f"?autoplay&fixed-dt&mistakes=1&runs={options.runs}&seed=3", 540, 960)
        page.wait_for("window.Module && Module.calledRun && Module.glowshot.query('status').frames > 60", 30)
        first = page.eval("Module.glowshot.query('status')")
        started = time.time()
        page.wait_for("Module.glowshot.query('status').over", options.runs * 120)
        last = page.eval("Module.glowshot.query('status')")
        b.close_tab(page)
    for name, s in (("after the first second", first), (f"after {options.runs} runs", last)):
        print(f"  {name:24} memory {s['heapBytes'] / 2**20:6.1f} MiB, malloc in use {s['heapInUseBytes'] / 2**20:6.1f} MiB")
    print(f"  {last['autoplay']['runs']} runs in {time.time() - started:.0f} s, {last['eventLog']} records waiting (no collector)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--cores", default="quietest", help="two cores, e.g. 0,1 (default: the two least busy)")
    parser.add_argument("--page", default=os.path.join(ROOT, "build-web", "page"))
    parser.add_argument("--glowshot", default=os.path.join(ROOT, "build", "glowshot"))
    parser.add_argument("--only", default="frames,where,start,size,heap")
    parser.add_argument("--page-size", default="412x915", help="the page's CSS pixels (a phone's)")
    parser.add_argument("--ratio", type=float, default=2.625, help="the device pixel ratio")
    parser.add_argument("--desktop-size", default="540x960")
    options = parser.parse_args()
    url = serve(options.page)
    work = tempfile.mkdtemp(prefix="glowshot-web-bench-")
    parts = options.only.split(",")
    if "size" in parts:
        size(options)
    if options.cores == "quietest":
        options.cores = quietest_cores()
    pinned(options.cores)
    if "start" in parts:
        start(options, url)
    if "frames" in parts:
        frames(options, url, work)
    if "where" in parts:
        where(options, url)
    if "heap" in parts:
        heap(options, url)


if __name__ == "__main__":
    main()
