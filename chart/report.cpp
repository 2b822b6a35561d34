/*
 * Builds the report as one string of HTML: escaped headings and command text, the chart as inline
 * SVG, and the points as JSON beside the script that shows them. The C++ side writes an empty
 * table; the browser makes rows, sort headings and check boxes from the JSON. Chart and table meet
 * through a number: the script reads data-point from a chart element and uses it as an index into
 * the JSON array, so a point's point_index must be its zero-based place there. The script runs
 * once parsed, so it must follow the elements it looks up.
 */
#include "chart/report.hpp"

#include <string>
#include <string_view>

#include "chart/markup.hpp"
#include "chart/svg_element.hpp"

namespace chart {
namespace {

// Several rules here carry behaviour of the script below. The arrows in the headings come from
// aria-sort, and the class linked marks a row and its chart elements together. The tip needs
// position: fixed, since it is placed by clientX and clientY, and pointer-events: none, or it
// would take the mouse from the marker under it. Do not give #point-tip a display value: that
// would override the hidden attribute the script hides it with. The text goes in unescaped, so it
// must not contain the closing style tag.
constexpr std::string_view kPageStyle = R"css(
body { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, Helvetica, sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; margin: 0 0 16px; }
h2 { font-size: 16px; margin: 24px 0 8px; }
pre { background: #f5f5f5; border: 1px solid #ddd; padding: 8px 10px; overflow-x: auto; font-size: 13px;
      white-space: pre-wrap; word-break: break-all; }
.chart { overflow-x: auto; }
.chart svg { max-width: 100%; height: auto; border: 1px solid #ddd; }
#controls { display: flex; flex-wrap: wrap; gap: 6px 18px; align-items: center; font-size: 14px; }
#controls label { cursor: pointer; white-space: nowrap; }
#row-count { font-size: 13px; color: #555; margin: 8px 0; }
.table-wrap { max-height: 70vh; overflow: auto; border: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 12px; font-variant-numeric: tabular-nums; }
th, td { padding: 3px 7px; border-bottom: 1px solid #e8e8e8; white-space: nowrap; text-align: left; }
td.num { text-align: right; }
thead th { position: sticky; top: 0; background: #eef1f5; cursor: pointer; user-select: none;
           border-bottom: 1px solid #bbb; }
thead th:hover { background: #dde3ea; }
th[aria-sort=ascending]::after { content: ' \25B2'; }
th[aria-sort=descending]::after { content: ' \25BC'; }
tbody tr:hover td, tr.linked td { background: #fff0b3; }
.rfstage-chart .marker.linked path { stroke: #000; stroke-width: 2px; }
.rfstage-chart circle.linked { stroke: #000; stroke-width: 2px; }
.rfstage-chart [data-point] { cursor: pointer; }
#point-tip { position: fixed; z-index: 10; max-width: 360px; background: #fffef5; border: 1px solid #999;
             box-shadow: 0 2px 8px rgba(0,0,0,0.25); padding: 6px 8px; font-size: 12px; pointer-events: none; }
#point-tip .tip-head { font-weight: bold; margin-bottom: 4px; white-space: pre-line; }
#point-tip table { font-size: 11px; }
#point-tip td { padding: 0 6px 0 0; border: 0; }
)css";

// Sorting, filtering and the link between the chart's markers and the rows.
constexpr std::string_view kPageScript = R"js(
(() => {
  'use strict';
  // Beyond this many rows a browser slows down; the rest are reached by
  // sorting and filtering.
  const MOST_ROWS = 5000;
  const table = document.getElementById('points');
  const body = table.tBodies[0];
  const status = document.getElementById('row-count');
  const controls = document.getElementById('controls');
  const tip = document.getElementById('point-tip');
  const chart = document.querySelector('.chart svg');

  let points;
  try {
    points = JSON.parse(document.getElementById('points-data').textContent);
    if (!Array.isArray(points)) throw new Error('the data is not a list of points');
  } catch (error) {
    status.textContent = 'The table of points could not be read: ' + error.message;
    return;
  }
  const columns = points.length > 0 ? Object.keys(points[0]) : [];
  const value = (i, key) => (key === '#' ? i : points[i][key]);
  const isEmpty = (v) => v === null || v === undefined;

  // Empty values go last in both directions; numbers before text; ties keep
  // the run's order.
  const order = points.map((_, i) => i);
  let sortKey = '#';
  let direction = 1;
  const compare = (a, b) => {
    const x = value(a, sortKey);
    const y = value(b, sortKey);
    if (isEmpty(x) || isEmpty(y)) return isEmpty(x) === isEmpty(y) ? a - b : isEmpty(x) ? 1 : -1;
    if (typeof x !== typeof y) return typeof x === 'number' ? -1 : 1;
    const c = typeof x === 'number' ? x - y : String(x).localeCompare(String(y));
    return c !== 0 ? direction * c : a - b;
  };

  const headRow = table.tHead.insertRow();
  for (const key of ['#', ...columns]) {
    const th = document.createElement('th');
    th.textContent = key;
    th.dataset.key = key;
    th.scope = 'col';
    th.title = 'Sort by ' + key;
    headRow.appendChild(th);
  }
  headRow.cells[0].setAttribute('aria-sort', 'ascending');
  table.tHead.addEventListener('click', (event) => {
    const th = event.target.closest('th');
    if (!th) return;
    direction = th.dataset.key === sortKey ? -direction : 1;
    sortKey = th.dataset.key;
    for (const cell of headRow.cells) cell.removeAttribute('aria-sort');
    th.setAttribute('aria-sort', direction > 0 ? 'ascending' : 'descending');
    order.sort(compare);
    render();
  });

  // One check box per outcome, with its count.
  const hidden = new Set();
  if (columns.includes('outcome')) {
    const counts = new Map();
    for (const p of points) counts.set(String(p.outcome), (counts.get(String(p.outcome)) || 0) + 1);
    const title = document.createElement('span');
    title.textContent = 'Show outcomes:';
    controls.appendChild(title);
    for (const [outcome, count] of counts) {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = true;
      box.value = outcome;
      box.addEventListener('change', () => {
        if (box.checked) hidden.delete(outcome);
        else hidden.add(outcome);
        render();
      });
      label.append(box, ' ' + outcome.replace(/_/g, ' ') + ' (' + count + ')');
      controls.appendChild(label);
    }
  }

  const rows = new Map();
  const rowFor = (i) => {
    let row = rows.get(i);
    if (row) return row;
    row = document.createElement('tr');
    row.dataset.point = i;
    for (const key of ['#', ...columns]) {
      const cell = row.insertCell();
      const v = value(i, key);
      cell.textContent = isEmpty(v) ? '' : String(v);
      if (typeof v === 'number') cell.className = 'num';
    }
    rows.set(i, row);
    return row;
  };

  function render() {
    const matching = order.filter((i) => !hidden.has(String(points[i].outcome)));
    const shown = matching.slice(0, MOST_ROWS);
    const fragment = document.createDocumentFragment();
    for (const i of shown) fragment.appendChild(rowFor(i));
    body.replaceChildren(fragment);
    let text = 'Showing ' + shown.length + ' of ' + points.length + ' points';
    if (matching.length > shown.length) {
      text += ': the first ' + shown.length + ' of the ' + matching.length +
              ' that match; sort or filter to see the others';
    }
    status.textContent = text;
  }
  render();

  // The chart's own tooltips give way to the richer one below.
  const labels = new Map();
  if (chart) {
    for (const element of chart.querySelectorAll('[data-point]')) {
      const title = element.querySelector('title');
      if (!title) continue;
      labels.set(element, title.textContent.split('\n')[0]);
      title.remove();
    }
  }

  let linked = null;
  const link = (i, on) => {
    const row = rows.get(i);
    if (row) row.classList.toggle('linked', on);
    if (chart) {
      for (const element of chart.querySelectorAll('[data-point="' + i + '"]')) element.classList.toggle('linked', on);
    }
  };
  const setLinked = (i) => {
    if (linked !== null) link(linked, false);
    linked = i;
    if (i !== null) link(i, true);
  };

  const showTip = (element, i, event) => {
    const head = document.createElement('div');
    head.className = 'tip-head';
    head.textContent = (labels.get(element) || 'Point') + ' (point ' + i + ')';
    const list = document.createElement('table');
    const p = points[i] || {};
    for (const key of columns) {
      if (isEmpty(p[key])) continue;
      const row = list.insertRow();
      row.insertCell().textContent = key;
      row.insertCell().textContent = String(p[key]);
    }
    tip.replaceChildren(head, list);
    tip.hidden = false;
    moveTip(event);
  };
  const moveTip = (event) => {
    const gap = 14;
    const width = tip.offsetWidth;
    const height = tip.offsetHeight;
    let x = event.clientX + gap;
    let y = event.clientY + gap;
    if (x + width > window.innerWidth) x = Math.max(0, event.clientX - gap - width);
    if (y + height > window.innerHeight) y = Math.max(0, event.clientY - gap - height);
    tip.style.left = x + 'px';
    tip.style.top = y + 'px';
  };

  if (chart) {
    chart.addEventListener('mouseover', (event) => {
      const element = event.target.closest('[data-point]');
      if (!element) return;
      const i = Number(element.dataset.point);
      setLinked(i);
      showTip(element, i, event);
    });
    chart.addEventListener('mousemove', (event) => {
      if (!tip.hidden) moveTip(event);
    });
    chart.addEventListener('mouseout', (event) => {
      const element = event.target.closest('[data-point]');
      if (!element || element.contains(event.relatedTarget)) return;
      setLinked(null);
      tip.hidden = true;
    });
    chart.addEventListener('click', (event) => {
      const element = event.target.closest('[data-point]');
      const row = element && rows.get(Number(element.dataset.point));
      if (row && row.isConnected) row.scrollIntoView({block: 'center'});
    });
  }
  body.addEventListener('mouseover', (event) => {
    const row = event.target.closest('tr');
    if (row) setLinked(Number(row.dataset.point));
  });
  body.addEventListener('mouseleave', () => setLinked(null));
})();
)js";

// JSON inside a script element: the only sequence that could end the element
// early starts with '<', which valid JSON has only inside strings, where
// \u003c means the same.
std::string json_for_script(std::string_view json) {
  std::string out;
  // The extra 16 bytes leave room for a few escapes, each of which adds five bytes: a closing
  // script tag grows from 9 to 14. With more of them the string simply grows.
  out.reserve(json.size() + 16);
  // Going byte by byte is enough for UTF-8 text: the bytes of a multibyte character are all 0x80
  // or above and cannot be mistaken for '<'.
  for (const char c : json) {
    if (c == '<') {
      // Entities would not work here: a browser leaves them undecoded inside a script element, so
      // JSON.parse would pass them on as they stand. The doubled backslash puts the six characters
      // of the JSON escape into the page.
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return valid_utf8(out);
}

}  // namespace

// Appends the page from top to bottom. Text from data passes through escape_markup and the JSON
// through json_for_script, while the style, the script and the finished SVG go in as they are. A
// new text field needs escaping too, or a '<' in it would be read as a tag.
std::string html_report(const ReportData& data) {
  std::string page;
  page.reserve(8192 + data.points_json.size() + data.chart.points.size() * 1000);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + escape_markup(data.title) + "</title>\n";
  page += "<style>";
  page += kPageStyle;
  page += "</style>\n</head>\n<body>\n";
  page += "<h1>" + escape_markup(data.title) + "</h1>\n";
  page += "<h2>Command</h2>\n<pre class=\"command-line\">" + escape_markup(data.command_line) + "</pre>\n";
  page += "<h2>Device file header</h2>\n<pre class=\"device-header\">";
  // The newline goes before each line but the first, so three header lines get two breaks and none
  // trails at the end. Without header lines the pre element stays empty.
  for (std::size_t i = 0; i < data.device_header.size(); ++i) {
    if (i > 0) page += '\n';
    page += escape_markup(data.device_header[i]);
  }
  page += "</pre>\n";
  // Calls svg_element and not svg, whose XML declaration may not stand inside an HTML body. The
  // result is markup already, so escaping it would show its source instead of the chart.
  page += "<h2>Chart</h2>\n<div class=\"chart\">\n" + svg_element(data.chart) + "</div>\n";
  page += "<h2>All points</h2>\n<div id=\"controls\"></div>\n";
  // The text inside noscript is for readers with JavaScript off. With it on, the script's first
  // render, or its error message, replaces the whole content of this paragraph through
  // textContent.
  page +=
      "<p id=\"row-count\"><noscript>The table needs JavaScript; the chart above works without "
      "it.</noscript></p>\n";
  // The empty thead and tbody are required: the script inserts its heading row through table.tHead
  // and takes table.tBodies[0] for the rows, and neither creates a missing section.
  page += "<div class=\"table-wrap\"><table id=\"points\"><thead></thead><tbody></tbody></table></div>\n";
  page += "<div id=\"point-tip\" hidden></div>\n";
  page += "<script type=\"application/json\" id=\"points-data\">";
  // JSON.parse throws on an empty text, and the script would then show its error and stop, so no
  // data becomes an empty list. That gives a table with the # heading alone and a count of 0 of 0
  // points.
  page += data.points_json.empty() ? std::string("[]") : json_for_script(data.points_json);
  page += "</script>\n<script>";
  // Must stay behind the table, the controls, the tip, the JSON and the chart: the script looks
  // them up at this moment and would not find an element written later. The text goes in unescaped
  // and must not hold its own closing tag.
  page += kPageScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace chart
