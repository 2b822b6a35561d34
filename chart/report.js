// The report's table: the columns a person reads first at five significant
// digits, the values every point shares once above it, a column chooser,
// sorting, filtering by outcome, a CSV download of every point, and the link
// between the chart's markers and the rows.
(() => {
  'use strict';
  // Beyond this many rows a browser slows down; the rest are reached by
  // sorting and filtering.
  const MOST_ROWS = 5000;
  // Enough to tell neighbouring designs apart; the full digits are one
  // click (or a hover over the cell) away.
  const SHOWN_DIGITS = 5;
  const table = document.getElementById('points');
  const body = table.tBodies[0];
  const status = document.getElementById('row-count');
  const controls = document.getElementById('controls');
  const tools = document.getElementById('table-tools');
  const shared = document.getElementById('shared-values');
  const tip = document.getElementById('point-tip');
  const chart = document.querySelector('.chart svg');

  let points;
  let settings;
  try {
    points = JSON.parse(document.getElementById('points-data').textContent);
    if (!Array.isArray(points)) throw new Error('the data is not a list of points');
    settings = JSON.parse(document.getElementById('report-settings').textContent);
  } catch (error) {
    status.textContent = 'The table of points could not be read: ' + error.message;
    return;
  }
  const columns = points.length > 0 ? Object.keys(points[0]) : [];
  const value = (i, key) => (key === '#' ? i : points[i][key]);
  const isEmpty = (v) => v === null || v === undefined;
  const inputs = new Set(settings.input_columns);

  // Inputs as the run took them (rounding a frequency would hide which
  // record it is); results to a few digits unless asked for all.
  let fullDigits = false;
  const shortNumber = (v) => (Number.isInteger(v) ? String(v) : String(Number(v.toPrecision(SHOWN_DIGITS))));
  const cellText = (key, v) => {
    if (isEmpty(v)) return '';
    if (typeof v !== 'number' || fullDigits || inputs.has(key)) return String(v);
    return shortNumber(v);
  };

  // The values every point shares, once above the table.
  const sameEverywhere = new Map();
  if (points.length > 1) {
    for (const key of columns) {
      const first = points[0][key];
      if (points.every((p) => p[key] === first)) sameEverywhere.set(key, first);
    }
  }

  // Shown at first: the settings' columns, with the inputs that vary before
  // the first result among them.
  const initialColumns = () => {
    const present = settings.default_columns.filter((key) => columns.includes(key));
    const varying = columns.filter((key) => inputs.has(key) && !sameEverywhere.has(key) && !present.includes(key));
    const firstResult = present.findIndex((key) => !inputs.has(key));
    const at = firstResult < 0 ? present.length : firstResult;
    return [...present.slice(0, at), ...varying, ...present.slice(at)];
  };
  let shown = initialColumns();

  if (sameEverywhere.size > 0) {
    const title = document.createElement('strong');
    title.textContent = 'Same at every point: ';
    const values = [];
    const empty = [];
    for (const [key, v] of sameEverywhere) {
      if (isEmpty(v)) empty.push(key);
      else values.push(key + ' ' + String(v));
    }
    let text = values.join(', ');
    if (empty.length > 0) text += (text ? '; ' : '') + 'empty: ' + empty.join(', ');
    shared.append(title, text);
  }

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
  const renderHead = () => {
    headRow.replaceChildren();
    for (const key of ['#', ...shown]) {
      const th = document.createElement('th');
      th.textContent = key;
      th.dataset.key = key;
      th.scope = 'col';
      th.title = 'Sort by ' + key;
      if (key === sortKey) th.setAttribute('aria-sort', direction > 0 ? 'ascending' : 'descending');
      headRow.appendChild(th);
    }
  };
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

  const addControl = (parent, text, checked, onChange, value) => {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = checked;
    if (value !== undefined) box.value = value;
    box.addEventListener('change', () => onChange(box.checked));
    label.append(box, ' ' + text);
    parent.appendChild(label);
    return box;
  };

  // One check box per outcome, with its count.
  const hidden = new Set();
  if (columns.includes('outcome')) {
    const counts = new Map();
    for (const p of points) counts.set(String(p.outcome), (counts.get(String(p.outcome)) || 0) + 1);
    const title = document.createElement('span');
    title.textContent = 'Show outcomes:';
    controls.appendChild(title);
    for (const [outcome, count] of counts) {
      addControl(controls, outcome.replace(/_/g, ' ') + ' (' + count + ')', true, (checked) => {
        if (checked) hidden.delete(outcome);
        else hidden.add(outcome);
        render();
      }, outcome);
    }
  }
  addControl(tools, 'full digits', false, (checked) => {
    fullDigits = checked;
    rows.clear();
    render();
  }).id = 'full-digits';

  // Every point with every column and its digits, as a file.
  const download = document.createElement('a');
  download.id = 'download-csv';
  download.textContent = 'Download all points (CSV)';
  download.download = settings.csv_file_name;
  download.href = '#';
  const csvField = (v) => {
    if (isEmpty(v)) return '';
    const text = String(v);
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  };
  download.addEventListener('click', () => {
    if (download.href.startsWith('blob:')) return;
    const lines = [columns.map(csvField).join(',')];
    for (const p of points) lines.push(columns.map((key) => csvField(p[key])).join(','));
    download.href = URL.createObjectURL(new Blob([lines.join('\n') + '\n'], {type: 'text/csv'}));
  });
  tools.appendChild(download);

  // The column chooser: every column, those shown ticked.
  const chooser = document.getElementById('column-chooser');
  const chooserTitle = chooser.querySelector('summary');
  const chooserList = document.createElement('div');
  chooserList.className = 'column-list';
  const columnBoxes = new Map();
  const showColumns = (keys) => {
    shown = columns.filter((key) => keys.includes(key));
    // Keep the order the settings give where they name the column.
    const initial = initialColumns();
    shown.sort((a, b) => {
      const x = initial.indexOf(a);
      const y = initial.indexOf(b);
      if (x >= 0 && y >= 0) return x - y;
      if (x >= 0 || y >= 0) return x >= 0 ? -1 : 1;
      return columns.indexOf(a) - columns.indexOf(b);
    });
    for (const [key, box] of columnBoxes) box.checked = shown.includes(key);
    chooserTitle.textContent = 'Columns (' + shown.length + ' of ' + columns.length + ' shown)';
    rows.clear();
    renderHead();
    render();
  };
  for (const key of columns) {
    columnBoxes.set(key, addControl(chooserList, key, shown.includes(key), (checked) => {
      showColumns(checked ? [...shown, key] : shown.filter((k) => k !== key));
    }, key));
  }
  const chooserButton = (text, keys) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.addEventListener('click', () => showColumns(keys()));
    chooser.appendChild(button);
  };
  chooserButton('First columns', initialColumns);
  chooserButton('All', () => columns);
  chooser.appendChild(chooserList);

  const rows = new Map();
  const rowFor = (i) => {
    let row = rows.get(i);
    if (row) return row;
    row = document.createElement('tr');
    row.dataset.point = i;
    for (const key of ['#', ...shown]) {
      const cell = row.insertCell();
      const v = value(i, key);
      cell.textContent = cellText(key, v);
      if (typeof v === 'number') {
        cell.className = 'num';
        if (cell.textContent !== String(v)) cell.title = String(v);
      }
    }
    rows.set(i, row);
    return row;
  };

  function render() {
    const matching = order.filter((i) => !hidden.has(String(points[i].outcome)));
    const listed = matching.slice(0, MOST_ROWS);
    const fragment = document.createDocumentFragment();
    for (const i of listed) fragment.appendChild(rowFor(i));
    body.replaceChildren(fragment);
    let text = 'Showing ' + listed.length + ' of ' + points.length + ' points';
    if (matching.length > listed.length) {
      text += ': the first ' + listed.length + ' of the ' + matching.length +
              ' that match; sort or filter to see the others';
    }
    status.textContent = text;
  }
  showColumns(shown);

  // The chart's own tooltips give way to the one below.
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

  // Short: what the marker is, and the columns the table shows.
  const showTip = (element, i, event) => {
    const head = document.createElement('div');
    head.className = 'tip-head';
    head.textContent = (labels.get(element) || 'Point') + ' (point ' + i + ')';
    const list = document.createElement('table');
    const p = points[i] || {};
    for (const key of shown) {
      if (isEmpty(p[key])) continue;
      const row = list.insertRow();
      row.insertCell().textContent = key;
      row.insertCell().textContent = cellText(key, p[key]);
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
