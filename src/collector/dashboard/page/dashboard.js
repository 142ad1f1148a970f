// The dashboard: reads the figures from /api/ and draws them as SVG and
// tables. Every value that came from records is put in with textContent or
// as an attribute, never as markup.
//
// Sections: fetching · drawing helpers · charts · the sections · start
"use strict";

// ---- fetching ----

async function api(name, params) {
  const response = await fetch("/api/" + name + "?" + new URLSearchParams(params));
  if (!response.ok) throw new Error("/api/" + name + ": " + (await response.text()).trim());
  return response.json();
}

// ---- drawing helpers ----

const SVG = "http://www.w3.org/2000/svg";
const COLOURS = ["#2364aa", "#e07a1f", "#3a9a5b", "#c0392b", "#7d5ba6", "#8c6d31"];

function el(tag, attrs, text) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, v);
  if (text !== undefined) node.textContent = text;
  return node;
}

function svgEl(tag, attrs, text) {
  const node = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, String(v));
  if (text !== undefined) node.textContent = text;
  return node;
}

function percent(v) { return v === null || v === undefined ? "–" : (100 * v).toFixed(1) + " %"; }
function count(v) { return Number(v).toLocaleString("en-US"); }

function table(headers, rows, attrsOf) {
  const t = el("table");
  const head = el("tr");
  headers.forEach((h, i) => head.appendChild(el("th", i === headers.length - 1 && h.text ? { class: "text" } : {}, h.label || h)));
  t.appendChild(el("thead")).appendChild(head);
  const body = t.appendChild(el("tbody"));
  rows.forEach((row, r) => {
    const tr = body.appendChild(el("tr", attrsOf ? attrsOf(r) : {}));
    row.forEach((cell, i) => tr.appendChild(el("td", headers[i].text ? { class: "text" } : {}, String(cell))));
  });
  return t;
}

function legend(items) {
  const box = el("div", { class: "legend" });
  for (const item of items) {
    const span = el("span", {}, item.label);
    span.style.setProperty("--swatch", item.colour);
    box.appendChild(span);
  }
  return box;
}

function empty(container, text) {
  container.replaceChildren(el("p", { class: "empty" }, text || "No records in this range."));
}

// ---- charts ----

const W = 640, H = 260, M = { left: 48, right: 24, top: 10, bottom: 34 };

function niceTicks(max, n) {
  if (max <= 0) return [0, 1];
  const step = Math.pow(10, Math.floor(Math.log10(max / n)));
  const unit = [1, 2, 5, 10].map((k) => k * step).find((s) => max / s <= n) || step * 10;
  const ticks = [];
  for (let v = 0; v <= max + unit / 2; v += unit) ticks.push(v);
  if (ticks[ticks.length - 1] < max) ticks.push(ticks[ticks.length - 1] + unit);
  return ticks;
}

// About n ticks on round values between lo and hi (whole numbers only, when asked).
function rangeTicks(lo, hi, n, integer) {
  let step = Math.pow(10, Math.floor(Math.log10((hi - lo) / n || 1)));
  step = [1, 2, 5, 10].map((k) => k * step).find((s) => (hi - lo) / s <= n) || step * 10;
  if (integer) step = Math.max(1, Math.round(step));
  const ticks = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi + step / 1e6; v += step) ticks.push(Number(v.toFixed(6)));
  return ticks;
}

function frame(yTicks, yFormat, yTop) {
  const svg = svgEl("svg", { viewBox: `0 0 ${W} ${H}`, role: "img" });
  const y = (v) => M.top + (H - M.top - M.bottom) * (1 - v / yTop);
  for (const t of yTicks) {
    svg.appendChild(svgEl("line", { class: "grid", x1: M.left, x2: W - M.right, y1: y(t), y2: y(t) }));
    svg.appendChild(svgEl("text", { x: M.left - 6, y: y(t) + 4, "text-anchor": "end" }, yFormat(t)));
  }
  svg.appendChild(svgEl("line", { class: "axis", x1: M.left, x2: W - M.right, y1: H - M.bottom, y2: H - M.bottom }));
  return { svg, y };
}

// Bars with a label under each.
function barChart(labels, values, colour) {
  const top = niceTicks(Math.max(...values, 1), 5);
  const yTop = top[top.length - 1];
  const { svg, y } = frame(top, count, yTop);
  const slot = (W - M.left - M.right) / Math.max(labels.length, 1);
  const every = Math.ceil(labels.length / 16);
  labels.forEach((label, i) => {
    const x = M.left + i * slot;
    const bar = svgEl("rect", { x: x + slot * 0.12, width: slot * 0.76, y: y(values[i]), height: y(0) - y(values[i]), fill: colour });
    bar.appendChild(svgEl("title", {}, `${label}: ${count(values[i])}`));
    svg.appendChild(bar);
    if (i % every === 0) svg.appendChild(svgEl("text", { x: x + slot / 2, y: H - M.bottom + 14, "text-anchor": "middle" }, label));
  });
  return svg;
}

// Lines over a numeric x; each series may carry an interval band (low, high).
function lineChart(series, opts) {
  const xs = series.flatMap((s) => s.points.map((p) => p.x));
  if (!xs.length) return null;
  let lo = Math.min(...xs), hi = Math.max(...xs);
  const log = opts.logX && hi / Math.max(lo, 1) > 30;
  if (lo === hi) { lo -= 1; hi += 1; }
  const fx = (v) => (log ? Math.log(Math.max(v, 0.5)) : v);
  const x = (v) => M.left + (W - M.left - M.right) * (fx(v) - fx(lo)) / (fx(hi) - fx(lo));
  const yTop = opts.yTop || niceTicks(Math.max(...series.flatMap((s) => s.points.map((p) => p.high ?? p.y)), 1), 5).slice(-1)[0];
  const ticks = opts.yTicks || niceTicks(yTop, 5);
  const { svg, y } = frame(ticks, opts.yFormat || count, yTop);
  const xTicks = opts.xTicks || (log ? [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000].filter((t) => t >= lo && t <= hi)
                                     : rangeTicks(lo, hi, 8, opts.integerX));
  for (const t of xTicks) svg.appendChild(svgEl("text", { x: x(t), y: H - M.bottom + 14, "text-anchor": "middle" }, opts.xFormat ? opts.xFormat(t) : String(t)));
  if (opts.xLabel) svg.appendChild(svgEl("text", { x: (W + M.left) / 2, y: H - 4, "text-anchor": "middle" }, opts.xLabel));
  series.forEach((s) => {
    const pts = s.points.filter((p) => p.y !== null && p.y !== undefined);
    const band = pts.filter((p) => p.low !== undefined && p.low !== null);
    if (band.length > 1 && s.band !== false) {
      const d = band.map((p, i) => `${i ? "L" : "M"}${x(p.x)},${y(p.high)}`).join("") +
                band.slice().reverse().map((p) => `L${x(p.x)},${y(p.low)}`).join("") + "Z";
      svg.appendChild(svgEl("path", { d, fill: s.colour, "fill-opacity": 0.13, stroke: "none" }));
    }
    if (pts.length > 1) {
      svg.appendChild(svgEl("path", { d: pts.map((p, i) => `${i ? "L" : "M"}${x(p.x)},${y(p.y)}`).join(""), fill: "none", stroke: s.colour,
                                      "stroke-width": 2, "stroke-dasharray": s.dashed ? "6 4" : "none" }));
    }
    for (const p of pts) {
      const dot = svgEl("circle", { cx: x(p.x), cy: y(p.y), r: s.dashed ? 2 : 3, fill: s.colour });
      dot.appendChild(svgEl("title", {}, `${s.label}, ${opts.xName || "x"} ${p.x}: ${opts.yFormat ? opts.yFormat(p.y) : count(p.y)}`));
      svg.appendChild(dot);
    }
  });
  return svg;
}

const rateTicks = [0, 0.2, 0.4, 0.6, 0.8, 1];
const rateFormat = (v) => Math.round(v * 100) + " %";

function funnelChart(curves, model, levelRange) {
  const series = curves.map((c, i) => ({
    label: c.label, colour: COLOURS[i % COLOURS.length],
    points: c.levels.filter((l) => l.clear_rate !== null).map((l) => ({ x: l.level, y: l.clear_rate, low: l.clear_low, high: l.clear_high })),
  }));
  // The model's curves over the levels players reached (all of them when no player reached any).
  const [lo, hi] = levelRange || [1, Infinity];
  (model || []).forEach((m, i) => series.push({
    label: "model, " + m.label, colour: COLOURS[(i + curves.length) % COLOURS.length], dashed: true, band: false,
    points: m.points.filter((p) => p.level >= lo && p.level <= hi).map((p) => ({ x: p.level, y: p.rate })),
  }));
  const svg = lineChart(series, { yTop: 1, yTicks: rateTicks, yFormat: rateFormat, xLabel: "level", xName: "level", logX: true,
                                  integerX: true });
  const box = el("div");
  if (!svg) { empty(box, "No level was started in this range."); return box; }
  box.appendChild(legend(series.map((s) => ({ label: s.label, colour: s.colour }))));
  box.appendChild(svg);
  return box;
}

// The whole funnel; `compact` (the A/B groups side by side) keeps the players who started and the rate.
function funnelTable(levels, compact) {
  const interval = (l) => (l.clear_rate === null ? "–" : `${percent(l.clear_low)} – ${percent(l.clear_high)}`);
  if (compact) {
    return table(["level", "players", "attempts", "clears", "clear rate", "95 % interval"],
      levels.map((l) => [l.level, count(l.players_started), count(l.attempts), count(l.clears), percent(l.clear_rate), interval(l)]),
      (r) => ({ "data-level": levels[r].level }));
  }
  return table(["level", "players started", "cleared", "failed", "attempts", "clears", "clear rate", "95 % interval"],
    levels.map((l) => [l.level, count(l.players_started), count(l.players_cleared), count(l.players_failed), count(l.attempts),
      count(l.clears), percent(l.clear_rate), interval(l)]),
    (r) => ({ "data-level": levels[r].level }));
}

// ---- the sections ----

function section(id) { return document.getElementById(id); }

async function showDaily(range) {
  const data = await api("daily", range);
  const box = section("daily").querySelector(".chart");
  if (!data.days.length) return empty(box);
  const day = (d) => Date.parse(d + "T00:00:00Z") / 86400000;
  const names = [["installs", "installs"], ["sessions", "sessions"], ["players", "players"]];
  const series = names.map(([key, label], i) => ({ label, colour: COLOURS[i], points: data.days.map((d) => ({ x: day(d.day), y: d[key] })) }));
  const days = data.days.map((d) => day(d.day));
  const every = Math.ceil(days.length / 10);
  const svg = lineChart(series, { xTicks: days.filter((_, i) => i % every === 0), xName: "day",
                                  xFormat: (t) => new Date(t * 86400000).toISOString().slice(5, 10) });
  box.replaceChildren(legend(series), svg);
}

async function showSessions(range) {
  const data = await api("sessions", range);
  const box = section("sessions").querySelector(".chart");
  if (!data.sessions) return empty(box);
  const span = (s) => (s < 60 ? s + " s" : s / 60 + " min");
  const labels = data.buckets.map((b) => (b.to_seconds === null ? "≥ " + span(b.from_seconds) : "< " + span(b.to_seconds)));
  box.replaceChildren(el("p", { class: "note" }, `${count(data.sessions)} sessions: the time from a session's first record to its last.`),
    barChart(labels, data.buckets.map((b) => b.sessions), COLOURS[0]));
}

// Returns the model's curves, which the A/B funnels draw too.
async function showFunnel(range) {
  const data = await api("funnel", range);
  const s = section("funnel");
  const levels = data.levels.map((l) => l.level);
  const levelRange = levels.length ? [Math.min(...levels), Math.max(...levels)] : null;
  s.querySelector(".chart").replaceChildren(funnelChart([{ label: "players", levels: data.levels }], data.model, levelRange));
  const tableBox = s.querySelector(".table");
  if (!data.levels.length) empty(tableBox, "No level was started in this range.");
  else tableBox.replaceChildren(funnelTable(data.levels));
  return data.model;
}

async function showStops(range) {
  const data = await api("stops", range);
  const box = section("stops").querySelector(".chart");
  if (!data.levels.length) return empty(box, "No level was started in this range.");
  box.replaceChildren(el("p", { class: "note" }, `${count(data.players)} installs`),
    barChart(data.levels.map((l) => "L" + l.level), data.levels.map((l) => l.players), COLOURS[1]));
}

async function showRetention(range) {
  const data = await api("retention", range);
  const box = section("retention").querySelector(".table");
  if (!data.cohorts.length) return empty(box, "No install in this range.");
  box.replaceChildren(table(["install day", "installs", "D1", "D7"],
    data.cohorts.map((c) => [c.day, count(c.installs), percent(c.day1_rate), percent(c.day7_rate)])));
}

async function showAds(range) {
  const a = await api("ads", range);
  const tiles = [
    [count(a.interstitials), "interstitials shown"], [count(a.rewarded_shown), "rewarded videos shown"],
    [percent(a.rewarded_completion_rate), `rewarded videos completed (${count(a.rewarded_completed)} of ${count(a.rewarded_finished)})`],
    [count(a.continues), "continues taken"], [count(a.banner_clicks), "banner clicks"],
  ];
  section("ads").querySelector(".tiles").replaceChildren(...tiles.map(([value, label]) => {
    const tile = el("div", { class: "tile" });
    tile.append(el("div", { class: "value" }, value), el("div", { class: "label" }, label));
    return tile;
  }));
}

async function showAbTests(range, model) {
  const data = await api("abtests", range);
  const box = section("abtests").querySelector(".tests");
  if (!data.tests.length) return empty(box, "No record in this range carries an A/B group.");
  box.replaceChildren(...data.tests.map((t) => {
    const part = el("div", { class: "test", "data-test": t.test });
    part.appendChild(el("h3", {}, t.test));
    part.appendChild(table(["group", "players"], t.groups.map((g) => [g.group, count(g.players)])));
    const levels = t.groups.flatMap((g) => g.levels.map((l) => l.level));
    const levelRange = levels.length ? [Math.min(...levels), Math.max(...levels)] : null;
    part.appendChild(funnelChart(t.groups.map((g) => ({ label: "group " + g.group, levels: g.levels })), model, levelRange));
    // The groups' funnels side by side.
    const side = el("div", { class: "side" });
    for (const g of t.groups) {
      const column = el("div", { class: "table", "data-group": g.group });
      column.append(el("h3", {}, "group " + g.group), funnelTable(g.levels, true));
      side.appendChild(column);
    }
    part.appendChild(side);
    return part;
  }));
}

async function showRecords(range) {
  const data = await api("records", { app: range.app, limit: 50 });
  const box = section("records").querySelector(".table");
  if (!data.records.length) return empty(box, "No record received yet.");
  box.replaceChildren(table(["received (UTC)", { label: "record", text: true }],
    data.records.map((r) => [new Date(r.received_ms).toISOString().replace("T", " ").slice(0, 23), r.record])));
}

// Records that failed a check, kept aside with the reason (every app: a record without a
// readable app id is one of them).
async function showQuarantine() {
  const data = await api("quarantine", { limit: 20 });
  const part = section("quarantine");
  part.querySelector(".note").textContent = data.records
    ? `${count(data.records)} records failed a check and were kept aside; the newest:`
    : "No record has failed a check.";
  const box = part.querySelector(".table");
  if (!data.last.length) return box.replaceChildren();
  box.replaceChildren(table(["received (UTC)", "reason", { label: "record", text: true }],
    data.last.map((r) => [new Date(r.received_ms).toISOString().replace("T", " ").slice(0, 23), r.reason, r.record])));
}

// ---- start ----

async function refresh() {
  const range = { app: section("app").value, from: section("from").value, to: section("to").value };
  const status = section("status");
  document.body.dataset.state = "loading";
  status.textContent = "Loading…";
  const funnel = showFunnel(range);
  const parts = [showDaily, showSessions, showStops, showRetention, showAds, showRecords, showQuarantine].map((show) => show(range));
  parts.push(funnel, funnel.catch(() => []).then((model) => showAbTests(range, model)));
  const failures = (await Promise.allSettled(parts)).filter((p) => p.status === "rejected");
  status.textContent = failures.map((f) => f.reason.message).join("; ");
  document.body.dataset.state = failures.length ? "failed" : "ready";
}

async function start() {
  const { apps } = await api("apps", {});
  const select = section("app");
  for (const a of apps) select.appendChild(el("option", { value: a.app }, `${a.app || "(no app_id)"} — ${count(a.records)} records`));
  const choose = () => {
    const a = apps.find((x) => x.app === select.value);
    if (!a) return;
    // A device whose clock runs ahead must not move the range past today.
    const today = new Date().toISOString().slice(0, 10);
    const last = a.last > today && a.first <= today ? today : a.last;
    section("to").value = last;
    const from = new Date(Date.parse(last + "T00:00:00Z") - 29 * 86400000);
    section("from").value = from.toISOString().slice(0, 10);
  };
  const wanted = new URLSearchParams(location.search);
  if (wanted.get("app") !== null) select.value = wanted.get("app");
  choose();
  if (wanted.get("from")) section("from").value = wanted.get("from");
  if (wanted.get("to")) section("to").value = wanted.get("to");
  select.addEventListener("change", () => { choose(); refresh(); });
  section("range").addEventListener("submit", (e) => { e.preventDefault(); refresh(); });
  if (!apps.length) {
    section("status").textContent = "No records yet: point a game at this collector's /eventv5.";
    document.body.dataset.state = "ready";
    return;
  }
  await refresh();
}

start().catch((e) => {
  section("status").textContent = e.message;
  document.body.dataset.state = "failed";
});
