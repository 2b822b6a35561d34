// The report's table: sorting, filtering and the link between the chart's
// markers and the rows.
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
