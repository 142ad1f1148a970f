// The dashboard: reads the figures from /api/ and draws them as SVG and
// tables. Every value that came from records is put in with textContent or
// as an attribute, never as markup.
//
// Sections: fetching · drawing helpers · charts · the panels · filters and refresh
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
const FEW = 30;  // players: fewer are drawn faint
const FAINT = 0.35;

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

function points(v) { return v === null || v === undefined ? "–" : (100 * v).toFixed(1) + " pp"; }
function percent(v) { return v === null || v === undefined ? "–" : (100 * v).toFixed(1) + " %"; }
function count(v) { return v === null || v === undefined ? "–" : Number(v).toLocaleString("en-US"); }
// "1 record", "2 records".
function counted(v, one, many) { return `${count(v)} ${v === 1 ? one : many}`; }
function decimal(v, digits) { return v === null || v === undefined ? "–" : Number(v).toFixed(digits); }
function seconds(v) {
  if (v === null || v === undefined) return "–";
  return v < 60 ? v.toFixed(0) + " s" : (v / 60).toFixed(1) + " min";
}
function isoDay(d) { return new Date(d * 86400000).toISOString().slice(0, 10); }
function dayNumber(text) { return Date.parse(text + "T00:00:00Z") / 86400000; }

// A table; a row whose attributes say `class: few` is drawn faint.
function table(headers, rows, attrsOf) {
  const t = el("table");
  const head = el("tr");
  headers.forEach((h) => head.appendChild(el("th", h.text ? { class: "text" } : {}, h.label || h)));
  t.appendChild(el("thead")).appendChild(head);
  const body = t.appendChild(el("tbody"));
  rows.forEach((row, r) => {
    const tr = body.appendChild(el("tr", attrsOf ? attrsOf(r) : {}));
    row.forEach((cell, i) => tr.appendChild(el("td", headers[i].text ? { class: "text" } : {}, String(cell))));
  });
  return t;
}

function tiles(items) {
  return items.map(([value, label, few]) => {
    const tile = el("div", { class: few ? "tile few" : "tile" });
    tile.append(el("div", { class: "value" }, value), el("div", { class: "label" }, label));
    return tile;
  });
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

function fewNote(n) {
  return n ? el("p", { class: "note few-note" }, `Faint: fewer than ${FEW} players (${n === 1 ? "one" : n} shown so).`) : null;
}

// ---- charts ----

// Every chart is drawn at this size and never scaled up, so text is one size on the whole page.
const W = 640, H = 280, M = { left: 64, right: 20, top: 12, bottom: 48 };

// Round ticks from 0 to at least max; whole numbers for counts.
function niceTicks(max, n, integer) {
  if (!(max > 0)) return [0, 1];
  let step = Math.pow(10, Math.floor(Math.log10(max / n)));
  step = [1, 2, 5, 10].map((k) => k * step).find((s) => max / s <= n) || step * 10;
  if (integer) step = Math.max(1, Math.round(step));
  const ticks = [];
  for (let v = 0; v < max + step; v += step) { ticks.push(Number(v.toFixed(6))); if (v >= max) break; }
  return ticks;
}

function rangeTicks(lo, hi, n, integer) {
  let step = Math.pow(10, Math.floor(Math.log10((hi - lo) / n || 1)));
  step = [1, 2, 5, 10].map((k) => k * step).find((s) => (hi - lo) / s <= n) || step * 10;
  if (integer) step = Math.max(1, Math.round(step));
  const ticks = [];
  for (let v = Math.ceil(lo / step) * step; v <= hi + step / 1e6; v += step) ticks.push(Number(v.toFixed(6)));
  return ticks;
}

// The plot's left edge: room for the widest y label (12 px text: a digit 7.6 px, a comma or point 3.8)
// beside the y axis title, so "1,000,000" never runs into it.
function leftOf(labels) {
  const widest = Math.max(...labels.map((t) => [...t].reduce((w, c) => w + (",. ".includes(c) ? 3.8 : 7.6), 0)));
  return Math.max(M.left, Math.ceil(widest) + 34);
}

// The plot area with its y grid, both axes and their titles, and the plot's left edge.
function frame(yTicks, yFormat, yTop, xTitle, yTitle) {
  const svg = svgEl("svg", { viewBox: `0 0 ${W} ${H}`, width: W, height: H, role: "img", class: "chart" });
  const y = (v) => M.top + (H - M.top - M.bottom) * (1 - v / yTop);
  const left = leftOf(yTicks.map(yFormat));
  for (const t of yTicks) {
    svg.appendChild(svgEl("line", { class: "grid", x1: left, x2: W - M.right, y1: y(t), y2: y(t) }));
    svg.appendChild(svgEl("text", { x: left - 6, y: y(t) + 4, "text-anchor": "end" }, yFormat(t)));
  }
  svg.appendChild(svgEl("line", { class: "axis", x1: left, x2: W - M.right, y1: H - M.bottom, y2: H - M.bottom }));
  svg.appendChild(svgEl("line", { class: "axis", x1: left, x2: left, y1: M.top, y2: H - M.bottom }));
  svg.appendChild(svgEl("text", { class: "title", x: (W + left) / 2, y: H - 8, "text-anchor": "middle" }, xTitle));
  const mid = (M.top + H - M.bottom) / 2;
  svg.appendChild(svgEl("text", { class: "title", x: 14, y: mid, "text-anchor": "middle", transform: `rotate(-90 14 ${mid})` }, yTitle));
  return { svg, y, left };
}

// Bars with a label under each; a bar marked few is faint.
function barChart(bars, opts) {
  const top = niceTicks(Math.max(...bars.map((b) => b.value), 1), 5, true);
  const yTop = top[top.length - 1];
  const { svg, y, left } = frame(top, count, yTop, opts.xTitle, opts.yTitle);
  const slot = (W - left - M.right) / Math.max(bars.length, 1);
  const every = Math.ceil(bars.length / 16);
  bars.forEach((b, i) => {
    const x = left + i * slot;
    const bar = svgEl("rect", { x: x + slot * 0.12, width: slot * 0.76, y: y(b.value), height: y(0) - y(b.value),
                                fill: opts.colour, "fill-opacity": b.few ? FAINT : 1, class: b.few ? "few" : "" });
    bar.appendChild(svgEl("title", {}, `${b.label}: ${count(b.value)}${b.note ? ", " + b.note : ""}`));
    svg.appendChild(bar);
    if (i % every === 0) svg.appendChild(svgEl("text", { x: x + slot / 2, y: H - M.bottom + 16, "text-anchor": "middle" }, b.label));
  });
  return svg;
}

// Lines over a numeric x; a series may carry an interval band (low, high) and faint points (few).
function lineChart(series, opts) {
  const xs = series.flatMap((s) => s.points.map((p) => p.x));
  if (!xs.length) return null;
  let lo = Math.min(...xs), hi = Math.max(...xs);
  const log = opts.logX && hi / Math.max(lo, 1) > 30;
  if (lo === hi) { lo -= 1; hi += 1; }
  const fx = (v) => (log ? Math.log(Math.max(v, 0.5)) : v);
  const yTop = opts.yTop || niceTicks(Math.max(...series.flatMap((s) => s.points.map((p) => p.high ?? p.y)), 1), 5, opts.integerY).slice(-1)[0];
  const ticks = opts.yTicks || niceTicks(yTop, 5, opts.integerY);
  const { svg, y, left } = frame(ticks, opts.yFormat || count, yTop, opts.xTitle, opts.yTitle);
  const x = (v) => left + (W - left - M.right) * (fx(v) - fx(lo)) / (fx(hi) - fx(lo));
  const xTicks = opts.xTicks || (log ? [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000].filter((t) => t >= lo && t <= hi)
                                     : rangeTicks(lo, hi, 8, opts.integerX));
  // Labels at the ends stay inside the chart.
  const anchor = (px) => (px > W - M.right - 40 ? "end" : px < left + 40 ? "start" : "middle");
  for (const t of xTicks) svg.appendChild(svgEl("text", { x: x(t), y: H - M.bottom + 16, "text-anchor": anchor(x(t)) }, opts.xFormat ? opts.xFormat(t) : String(t)));
  series.forEach((s) => {
    const pts = s.points.filter((p) => p.y !== null && p.y !== undefined);
    const band = pts.filter((p) => p.low !== undefined && p.low !== null);
    if (band.length > 1 && s.band !== false) {
      const d = band.map((p, i) => `${i ? "L" : "M"}${x(p.x)},${y(p.high)}`).join("") +
                band.slice().reverse().map((p) => `L${x(p.x)},${y(p.low)}`).join("") + "Z";
      svg.appendChild(svgEl("path", { d, fill: s.colour, "fill-opacity": 0.13, stroke: "none" }));
    }
    // The line in runs: a run through faint points is faint.
    for (let i = 1; i < pts.length; ++i) {
      const few = s.few || pts[i].few || pts[i - 1].few;
      svg.appendChild(svgEl("line", { x1: x(pts[i - 1].x), y1: y(pts[i - 1].y), x2: x(pts[i].x), y2: y(pts[i].y), stroke: s.colour,
                                      "stroke-width": 2, "stroke-opacity": few ? FAINT : 1, "stroke-dasharray": s.dashed ? "6 4" : "none",
                                      class: s.dashed ? "dashed" : "" }));
    }
    for (const p of pts) {
      const few = s.few || p.few;
      const dot = svgEl("circle", { cx: x(p.x), cy: y(p.y), r: s.dashed ? 2 : 3, fill: s.colour, "fill-opacity": few ? FAINT : 1,
                                    class: few ? "few" : "" });
      dot.appendChild(svgEl("title", {}, `${s.label}, ${opts.xName} ${opts.xFormat ? opts.xFormat(p.x) : p.x}: ` +
                                         `${opts.yFormat ? opts.yFormat(p.y) : count(p.y)}${few ? " (fewer than " + FEW + " players)" : ""}`));
      svg.appendChild(dot);
    }
  });
  return svg;
}

const rateTicks = [0, 0.2, 0.4, 0.6, 0.8, 1];
const rateFormat = (v) => Math.round(v * 100) + " %";

// Daily series over the range's ISO dates, a day without records at 0.
function dayChart(days, names, yTitle, range) {
  const from = dayNumber(range.from), to = dayNumber(range.to);
  const byDay = new Map(days.map((d) => [dayNumber(d.day), d]));
  const all = [];
  for (let d = from; d <= to; ++d) all.push(byDay.get(d) || { day: isoDay(d) });
  const series = names.map(([key, label], i) => ({ label, colour: COLOURS[i], points: all.map((d) => ({ x: dayNumber(d.day), y: d[key] || 0 })) }));
  const svg = lineChart(series, { xTicks: rangeTicks(from, to, 4, true), xName: "day", xFormat: isoDay, integerY: true,
                                  xTitle: "day (UTC)", yTitle });
  return [legend(series), svg];
}

// ---- the panels ----

function section(id) { return document.getElementById(id); }

// Each panel's data as CSV: the same figures and filters.
function csvLink(id, name, params) {
  const s = section(id);
  let link = s.querySelector("a.csv");
  if (!link) link = s.querySelector("h2").appendChild(el("a", { class: "csv" }, "CSV"));
  link.setAttribute("href", "/api/" + name + "?" + new URLSearchParams({ ...params, format: "csv" }));
  link.setAttribute("download", name + ".csv");
}

async function showActive(params) {
  const data = await api("active", params);
  const s = section("active");
  csvLink("active", "active", params);
  const last = data.last;
  s.querySelector(".tiles").replaceChildren(...tiles([
    [count(last && last.dau), "daily active players" + (last ? ", " + last.day : "")],
    [count(last && last.wau), "weekly (7 days to it)"], [count(last && last.mau), "monthly (30 days to it)"],
    [percent(last && last.stickiness), "stickiness: daily ÷ monthly"]]));
  const box = s.querySelector(".chart");
  if (!data.days.some((d) => d.mau > 0)) return empty(box);
  box.replaceChildren(...dayChart(data.days, [["dau", "daily"], ["wau", "weekly"], ["mau", "monthly"]], "players", data.range));
}

async function showDaily(params) {
  const data = await api("daily", params);
  csvLink("daily", "daily", params);
  const box = section("daily").querySelector(".chart");
  if (!data.days.length) return empty(box);
  box.replaceChildren(...dayChart(data.days, [["installs", "installs"], ["sessions", "sessions"], ["players", "players"]], "count per day",
                                  data.range));
}

async function showSessions(params) {
  const data = await api("sessions", params);
  const s = section("sessions");
  csvLink("sessions", "sessions", params);
  s.querySelector(".tiles").replaceChildren(...tiles([
    [seconds(data.median_seconds), "median session length"], [seconds(data.p90_seconds), "90th percentile"],
    [decimal(data.sessions_per_player_day, 2), `sessions per player per day (${counted(data.sessions, "session", "sessions")})`]]));
  const box = s.querySelector(".chart");
  if (!data.sessions) return empty(box);
  const span = (v) => (v < 60 ? v + " s" : v / 60 + " min");
  box.replaceChildren(barChart(data.buckets.map((b) => ({
    label: b.to_seconds === null ? "≥ " + span(b.from_seconds) : "< " + span(b.to_seconds), value: b.sessions })),
    { colour: COLOURS[0], xTitle: "session length (first record to last)", yTitle: "sessions" }));
}

async function showFunnel(params) {
  const data = await api("funnel", params);
  const s = section("funnel");
  csvLink("funnel", "funnel", params);
  const levels = data.levels;
  const reach = s.querySelector(".reach"), rate = s.querySelector(".rate"), tableBox = s.querySelector(".table");
  if (!levels.length) {
    empty(reach, "No level was started in this range.");
    rate.replaceChildren();
    tableBox.replaceChildren();
    return;
  }
  reach.replaceChildren(barChart(levels.map((l) => ({ label: String(l.level), value: l.players_reached, few: l.few,
                                                       note: l.drop === null ? "" : "drop " + percent(l.drop) })),
                                 { colour: COLOURS[0], xTitle: "level", yTitle: "players reaching it" }));
  const lo = Math.min(...levels.map((l) => l.level)), hi = Math.max(...levels.map((l) => l.level));
  const series = [{ label: "players' clear rate", colour: COLOURS[0],
    points: levels.filter((l) => l.clear_rate !== null).map((l) => ({ x: l.level, y: l.clear_rate, low: l.clear_low, high: l.clear_high, few: l.few })) }];
  (data.model || []).forEach((m, i) => series.push({ label: "model, " + m.label, colour: COLOURS[(i + 1) % COLOURS.length], dashed: true, band: false,
    points: m.points.filter((p) => p.level >= lo && p.level <= hi).map((p) => ({ x: p.level, y: p.rate })) }));
  const svg = lineChart(series, { yTop: 1, yTicks: rateTicks, yFormat: rateFormat, xTitle: "level", yTitle: "clear rate per attempt",
                                  xName: "level", logX: true, integerX: true });
  if (svg) rate.replaceChildren(legend(series), svg);
  else empty(rate, "No attempt in this range.");
  const interval = (l) => (l.clear_rate === null ? "–" : `${percent(l.clear_low)} – ${percent(l.clear_high)}`);
  const few = levels.filter((l) => l.few).length;
  tableBox.replaceChildren(table(["level", "players reaching", "drop", "players clearing", "attempts", "clears", "fails", "clear rate", "95 % interval"],
    levels.map((l) => [l.level, count(l.players_reached), percent(l.drop), count(l.players_cleared), count(l.attempts), count(l.clears),
      count(l.fails), percent(l.clear_rate), interval(l)]),
    (r) => ({ "data-level": levels[r].level, class: levels[r].few ? "few" : "" })));
  const note = fewNote(few);
  if (note) tableBox.appendChild(note);
}

const SHOWN_DAYS = [0, 1, 2, 3, 4, 5, 6, 7, 14, 21, 30];

async function showRetention(params) {
  const data = await api("retention", params);
  const s = section("retention");
  csvLink("retention", "retention", params);
  s.querySelector(".tiles").replaceChildren(...tiles([[percent(data.tiles.d1), "D1 retention"], [percent(data.tiles.d7), "D7 retention"],
                                                      [percent(data.tiles.d30), "D30 retention"]]));
  const chart = s.querySelector(".chart"), tableBox = s.querySelector(".table");
  if (!data.cohorts.length) { empty(chart, "No install in this range."); tableBox.replaceChildren(); return; }
  const curve = (row) => Array.from({ length: 31 }, (_, n) => ({ x: n, y: row["d" + n] }));
  const series = data.cohorts.map((c, i) => ({ label: "week of " + c.week, colour: COLOURS[(i + 1) % COLOURS.length], points: curve(c), few: c.few }));
  series.push({ label: "average", colour: COLOURS[0], points: curve(data.average), dashed: true, few: data.average.few });
  const svg = lineChart(series.slice(-7), { yTop: 1, yTicks: rateTicks, yFormat: rateFormat, xTitle: "days after install",
                                            yTitle: "installs back that day", xName: "day", xTicks: [0, 1, 7, 14, 21, 30] });
  chart.replaceChildren(legend(series.slice(-7)), svg);
  const rows = [...data.cohorts, data.average];
  tableBox.replaceChildren(table(["install week (from Monday)", "installs", ...SHOWN_DAYS.map((n) => "D" + n)],
    rows.map((c) => [c.week, count(c.installs), ...SHOWN_DAYS.map((n) => percent(c["d" + n]))]),
    (r) => ({ class: (rows[r].few ? "few" : "") + (r === rows.length - 1 ? " average" : "") })));
  const note = fewNote(rows.filter((c) => c.few).length);
  if (note) tableBox.appendChild(note);
}

async function showStops(params) {
  const data = await api("stops", params);
  csvLink("stops", "stops", params);
  const box = section("stops").querySelector(".chart");
  if (!data.levels.length) return empty(box, "No player installed in this range started a level.");
  const few = data.players < FEW;
  // Every level from the lowest to the highest, a level where nobody stopped at 0, so the axis reads as
  // levels (the levels as they came when a record names one far off).
  const byLevel = new Map(data.levels.map((l) => [l.level, l]));
  const lowest = data.levels[0].level, highest = data.levels[data.levels.length - 1].level;
  const levels = highest - lowest < 500 ? Array.from({ length: highest - lowest + 1 }, (_, i) => lowest + i) : [...byLevel.keys()];
  const bars = levels.map((level) => {
    const l = byLevel.get(level) || { level, players: 0, share: 0 };
    return { label: String(level), value: l.players, few, note: percent(l.share) };
  });
  box.replaceChildren(barChart(bars, { colour: COLOURS[1], xTitle: "highest level started", yTitle: "players" }));
  if (few) box.appendChild(fewNote(data.players));
}

async function showAds(params) {
  const data = await api("ads", params);
  csvLink("ads", "ads", params);
  const box = section("ads").querySelector(".table");
  box.replaceChildren(table([{ label: "placement", text: true }, "requests", "fills", "impressions", "completions", "of impressions", "per daily player"],
    data.placements.map((p) => [p.placement, "–", "–", count(p.impressions), count(p.completions), percent(p.completion_rate),
      decimal(p.impressions_per_daily_player, 2)])),
    el("p", { class: "note" }, "Impressions: ad_displayed. Completions, each of its placement's impressions: " +
      data.placements.map((p) => p.placement + " " + p.completion_means).join("; ") +
      `. Per daily player: impressions over ${counted(data.player_days, "player-day", "player-days")}. Requests and fills: the game records none. ` +
      `Continues: ${count(data.continues)} (${percent(data.continues_per_rewarded_completion)} of rewarded completions).`));
}

function pValue(p) { return p === null ? "–" : p < 0.001 ? "< 0.001" : p.toPrecision(2); }

// Which split the groups' sizes were checked against, and what was left out of it.
function sampleRatioText(r) {
  const groups = r.groups.map((g) => g.group).join(":");
  const split = r.groups.length ? ` ${r.against} (groups ${groups})` : "";
  const left = r.left_out.map((g) => `group ${g.group} (${g.why}, ${counted(g.players, "player", "players")})`).join(", ");
  return `Sample ratio against the ${r.split} split${split}: χ² = ${decimal(r.chi_squared, 2)}, p = ${pValue(r.p)}: ${r.verdict}.` +
    (left ? ` Left out: ${left}.` : "");
}

async function showAbTests(params) {
  const data = await api("abtests", params);
  csvLink("abtests", "abtests", params);
  const box = section("abtests").querySelector(".tests");
  fillGroups(data.tests);
  if (!data.tests.length) return empty(box, "No player in this range belongs to an A/B test.");
  box.replaceChildren(...data.tests.map((t) => {
    const part = el("div", { class: "test", "data-test": t.test });
    part.appendChild(el("h3", {}, t.test));
    part.appendChild(table(["group", "players active", "installs"], t.groups.map((g) => [g.group, count(g.players), count(g.installs)]),
      (r) => ({ class: t.groups[r].few ? "few" : "" })));
    part.appendChild(el("p", { class: "note" }, sampleRatioText(t.sample_ratio)));
    const rows = [];
    for (const m of t.metrics) {
      for (const c of m.comparisons) {
        // A difference of two shares is in percentage points, not a percent of the baseline.
        const share = m.metric === "d1" || m.metric === "d7";
        const fmt = share ? percent : (v) => decimal(v, 2);
        const gap = share ? points : (v) => decimal(v, 2);
        rows.push([m.label, `group ${c.group_a}: ${fmt(c.value_a)}`, `group ${c.group_b}: ${fmt(c.value_b)}`, gap(c.difference),
                   `${gap(c.low)} – ${gap(c.high)}`, pValue(c.p), c.verdict]);
      }
    }
    part.appendChild(rows.length ? table([{ label: "metric", text: true }, "baseline", "compared", "difference", "95 % interval", "p", { label: "verdict", text: true }], rows)
                                 : el("p", { class: "empty" }, "One group only in this range: nothing to compare it with."));
    return part;
  }));
  box.appendChild(el("p", { class: "note" }, "Retention: of the installs in the range old enough for the day; its differences in percentage points (pp). Per player: each active " +
    "player's total in the range. Intervals and p-values by the normal approximation (Welch's for means); a verdict waits for 100 players a group."));
}

async function showQuarantine(params) {
  const data = await api("quarantine", params);
  csvLink("quarantine", "quarantine", params);
  const box = section("quarantine").querySelector(".table");
  if (!data.records) return empty(box, "No record was quarantined.");
  if (data.reasons.length) {
    box.replaceChildren(table(["reason", "records"], data.reasons.map((r) => [r.reason, count(r.records)])));
  } else {
    empty(box, `None arrived in the range; ${count(data.records)} in all, the newest below.`);
  }
  // The newest kept aside, of any day, as they came.
  if (data.last.length) {
    box.appendChild(table(["received (UTC)", "reason", { label: "record", text: true }],
      data.last.slice(0, 5).map((r) => [new Date(r.received_ms).toISOString().replace("T", " ").slice(0, 19), r.reason, r.record])));
  }
}

async function showRecords(params) {
  const data = await api("records", { ...params, limit: 50 });
  csvLink("records", "records", params);
  const box = section("records").querySelector(".table");
  if (!data.records.length) return empty(box, "No record received in this range.");
  box.replaceChildren(table(["received (UTC)", { label: "record", text: true }],
    data.records.map((r) => [new Date(r.received_ms).toISOString().replace("T", " ").slice(0, 19), r.record])));
}

// ---- filters and refresh ----

const FIELDS = ["app", "from", "to", "version", "os", "group"];
const knownGroups = new Set();

// The A/B groups seen, for the filter's choices (kept across refreshes).
function fillGroups(tests) {
  const select = section("group");
  for (const t of tests) {
    for (const g of t.groups) {
      const value = `${t.test}:${g.group}`;
      if (knownGroups.has(value)) continue;
      knownGroups.add(value);
      select.appendChild(el("option", { value }, `${t.test} group ${g.group}`));
    }
  }
}

function currentParams() {
  const params = {};
  for (const f of FIELDS) if (section(f).value) params[f] = section(f).value;
  return params;
}

let refreshing = null;

async function refresh() {
  if (refreshing) return refreshing;
  const params = currentParams();
  history.replaceState(null, "", "?" + new URLSearchParams(params));
  const status = section("status");
  document.body.dataset.state = "loading";
  status.textContent = "Loading…";
  refreshing = (async () => {
    const shows = [showActive, showDaily, showSessions, showFunnel, showRetention, showStops, showAds, showAbTests, showQuarantine, showRecords];
    const failures = (await Promise.allSettled(shows.map((show) => show(params)))).filter((p) => p.status === "rejected");
    status.textContent = failures.map((f) => f.reason.message).join("; ");
    section("updated").textContent = "updated " + new Date().toTimeString().slice(0, 8);
    document.body.dataset.state = failures.length ? "failed" : "ready";
  })();
  try { await refreshing; } finally { refreshing = null; }
}

async function start() {
  const { apps } = await api("apps", {});
  const select = section("app");
  for (const a of apps) select.appendChild(el("option", { value: a.app }, `${a.app || "(no app_id)"} — ${counted(a.records, "record", "records")}`));
  const choose = () => {
    const a = apps.find((x) => x.app === select.value);
    if (!a) return;
    // A device whose clock runs ahead must not move the range past today.
    const today = new Date().toISOString().slice(0, 10);
    const last = a.last > today && a.first <= today ? today : a.last;
    section("to").value = last;
    section("from").value = isoDay(dayNumber(last) - 29);
  };
  const wanted = new URLSearchParams(location.search);
  if (wanted.get("app") !== null) select.value = wanted.get("app");
  choose();
  for (const f of ["from", "to", "version", "os"]) if (wanted.get(f)) section(f).value = wanted.get(f);
  if (wanted.get("group")) {
    knownGroups.add(wanted.get("group"));
    section("group").appendChild(el("option", { value: wanted.get("group") }, wanted.get("group").replace(":", " group ")));
    section("group").value = wanted.get("group");
  }
  select.addEventListener("change", () => { choose(); refresh(); });
  section("group").addEventListener("change", () => refresh());
  section("range").addEventListener("submit", (e) => { e.preventDefault(); refresh(); });
  if (!apps.length) {
    section("status").textContent = "No records yet: point a game at this collector's /eventv5.";
    for (const s of document.querySelectorAll("main section")) {
      const box = s.querySelector(".chart, .table, .tests");
      if (box) empty(box, "No records yet.");
    }
    section("updated").textContent = "updated " + new Date().toTimeString().slice(0, 8);
    document.body.dataset.state = "ready";
    setTimeout(() => location.reload(), 30000);
    return;
  }
  await refresh();
  setInterval(() => { if (!document.hidden) refresh(); }, 30000);
}

start().catch((e) => {
  section("status").textContent = e.message;
  document.body.dataset.state = "failed";
});
