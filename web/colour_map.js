// A colour map of the table tabfun1 writes to unit 1: one cell per grid
// point, coloured by u on the scale the values call for, as the plot tool
// (tabplot) chooses it: linear when they span less than three decades,
// logarithmic when they are all above 0 and span more, and a symmetric
// logarithm (asinh, linear for the smallest twentieth of the magnitudes)
// when they reach 0 or below and their largest magnitude is a thousand times
// their median one or more. Cells
// whose u is not a number (asterisks, 1#INF, 1#NAN) have a colour of their
// own, named in a key.

// Values spanning this factor or more call for a logarithmic scale.
const kDecadesForLog = 1e3;
// The symmetric logarithm is linear for about this share of the smallest
// magnitudes, so that values near 0 neither crowd the scale nor vanish.
const kLinearShare = 0.05;
// The palette, low to high, blended in between; the colour of not a number.
const kPalette = [0x440154, 0x482878, 0x3e4a89, 0x31688e, 0x26828e,
                  0x1f9e89, 0x35b779, 0x6dcd59, 0xb4de2c, 0xfde725];
const kNotANumber = 0xa0a0a0;
const kBackground = 0xffffff;

// The rows of the table: x, y and u as numbers (u NaN when its text is not
// a number: asterisks, 1#INF, 1#NAN). Lines that are not rows of three
// fields are left out.
export function parseRows(bytes) {
  const text = new TextDecoder('latin1').decode(bytes);
  const lines = text.split('\n');
  const x = new Float64Array(lines.length), y = new Float64Array(lines.length);
  const u = new Float64Array(lines.length);
  let n = 0;
  for (const line of lines) {
    const fields = line.trim().split(/ +/);
    if (fields.length !== 3) continue;
    x[n] = Number(fields[0]);
    y[n] = Number(fields[1]);
    if (!Number.isFinite(x[n]) || !Number.isFinite(y[n])) continue;
    const v = /^[-+]?[0-9.]+(E[-+][0-9]+)?$/.test(fields[2]) ? Number(fields[2]) : NaN;
    u[n++] = Number.isFinite(v) ? v : NaN;
  }
  return {x: x.subarray(0, n), y: y.subarray(0, n), u: u.subarray(0, n), count: n};
}

function axis(values) {
  const sorted = Float64Array.from(new Set(values)).sort();
  return {values: sorted, index: new Map(Array.from(sorted, (v, i) => [v, i]))};
}

// The grid of the rows: both axes ascending, u per cell (NaN where it is not
// a number, Infinity where no row gives one), and the numbers among them.
export function makeGrid(rows) {
  const xs = axis(rows.x), ys = axis(rows.y);
  const nx = xs.values.length, ny = ys.values.length;
  const cells = new Float64Array(nx * ny).fill(Infinity);
  let notANumber = 0;
  const numbers = [];
  for (let k = 0; k < rows.count; ++k) {
    cells[ys.index.get(rows.y[k]) * nx + xs.index.get(rows.x[k])] = rows.u[k];
    if (Number.isNaN(rows.u[k])) ++notANumber;
    else numbers.push(rows.u[k]);
  }
  return {xs: xs.values, ys: ys.values, cells, numbers, notANumber};
}

// The magnitude below which a fraction q of the nonzero numbers lie, to a
// factor of two.
function magnitudeQuantile(numbers, q) {
  const exponents = [];
  for (const u of numbers) if (u !== 0) exponents.push(Math.floor(Math.log2(Math.abs(u))));
  if (exponents.length === 0) return 0;
  exponents.sort((a, b) => a - b);
  const target = Math.max(1, Math.ceil(q * exponents.length));
  return 2 ** exponents[target - 1];
}

// The scale for the numbers (at least one): its kind, its ends and, for the
// symmetric logarithm, the half-width of its linear part (a power of ten).
export function chooseScale(numbers) {
  let low = Infinity, high = -Infinity;
  for (const u of numbers) {
    low = Math.min(low, u);
    high = Math.max(high, u);
  }
  const median = magnitudeQuantile(numbers, 0.5);
  const largest = Math.max(Math.abs(low), Math.abs(high));
  let kind;
  if (low > 0) kind = high >= low * kDecadesForLog ? 'log' : 'linear';
  else kind = largest >= median * kDecadesForLog ? 'symlog' : 'linear';
  if (!(low < high)) {
    // One value everywhere: a band around it, so the bar has a scale.
    const v = low;
    if (kind === 'log') {
      low = v / 10;
      high = Number.isFinite(v * 10) ? v * 10 : v;
      if (!(low < high)) low = v / 100;
    } else {
      const pad = v === 0 ? 1 : Math.abs(v) / 100;
      low = v - pad;
      high = v + pad;
    }
  }
  let width = 1;
  if (kind === 'symlog') {
    const q = magnitudeQuantile(numbers, kLinearShare);
    width = q > 0 ? 10 ** Math.floor(Math.log10(q)) : 1;
  }
  const scale = {kind, low, high, width};
  scale.offset = transformed(scale, low);
  scale.span = transformed(scale, high) - scale.offset;
  return scale;
}

function transformed(scale, u) {
  if (scale.kind === 'log') return Math.log10(u);
  if (scale.kind === 'symlog') return Math.asinh(u / (2 * scale.width));
  return u / 2;
}

// Where u falls on the scale, 0 to 1.
export function position(scale, u) {
  if (scale.kind === 'log' && !(u > 0)) return 0;
  return Math.min(1, Math.max(0, (transformed(scale, u) - scale.offset) / scale.span));
}

export function scaleTitle(scale) {
  if (scale.kind === 'log') return 'u (log scale)';
  if (scale.kind === 'symlog') return `u (symmetric log scale, linear within \u00b1${powerLabel(scale.width)})`;
  return 'u (linear scale)';
}

function colourAt(p) {
  const t = p * (kPalette.length - 1);
  const i = Math.min(kPalette.length - 2, Math.floor(t));
  const f = t - i;
  const channel = (c, shift) => (c >> shift) & 0xff;
  const mix = (shift) => Math.round(channel(kPalette[i], shift) * (1 - f) + channel(kPalette[i + 1], shift) * f);
  return [mix(16), mix(8), mix(0)];
}

const rgb = (c) => [(c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff];
const css = ([r, g, b]) => `rgb(${r},${g},${b})`;

// printf's %.*e and %.*g with `digits`, as the plot tool's labels are made.
function exponentForm(v, digits) {
  const [m, x] = v.toExponential(digits).split('e');
  return `${m}e${x[0] === '-' ? '-' : '+'}${x.replace(/^[-+]/, '').padStart(2, '0')}`;
}
function general(v, digits) {
  if (v === 0) return '0';
  const e = Math.floor(Math.log10(Math.abs(Number(v.toPrecision(digits)))));
  if (e < -4 || e >= digits) return exponentForm(v, digits - 1).replace(/\.?0+e/, 'e');
  return String(Number(v.toPrecision(digits)));
}

// Steps of tics: 1, 2 or 5 times a power of ten, the smallest of at least
// `raw`.
function niceStep(raw) {
  if (!(raw > 0) || !Number.isFinite(raw)) return {size: 1, exponent: 0};
  for (let k = Math.floor(Math.log10(raw)); ; ++k) {
    for (const m of [1, 2, 5]) {
      if (m * 10 ** k >= raw * (1 - 1e-9)) return {size: m * 10 ** k, exponent: k};
    }
  }
}

// Values i * step within [low, high].
function multiples(low, high, step) {
  const out = [];
  for (let i = Math.ceil(low / step - 1e-9); i <= Math.floor(high / step + 1e-9); ++i) out.push(i * step);
  return out;
}

// Labels of a linear bar: fixed with as many decimals as the step needs
// below a million (whole numbers below a billion), else each with the digits
// down to the step's.
function linearLabel(v, step, magnitude) {
  if (v === 0) return '0';
  const e = Math.floor(Math.log10(magnitude));
  if ((e < 6 && step.exponent >= -4) || (e < 9 && step.exponent >= 0)) {
    return v.toFixed(Math.max(0, -step.exponent));
  }
  const digits = Math.floor(Math.log10(Math.abs(v))) - step.exponent + 1;
  return general(v, Math.min(17, Math.max(1, digits)));
}

// A power of ten (or a sign and one) as a label: 0.001 to 1000 as they are,
// beyond in exponent form: 1e+04, -1e-05.
function powerLabel(v) {
  return Math.abs(Math.log10(Math.abs(v))) <= 3.5 ? general(v, 6) : exponentForm(v, 0);
}

// Keeps tics at least `gap` apart (in bar lengths), tic `anchor` first,
// then outward from it.
function spaced(tics, anchor, gap) {
  if (tics.length === 0) return tics;
  tics.sort((a, b) => a.position - b.position);
  const kept = [tics[anchor]];
  for (let i = anchor + 1, last = tics[anchor].position; i < tics.length; ++i) {
    if (tics[i].position - last >= gap) {
      kept.push(tics[i]);
      last = tics[i].position;
    }
  }
  for (let i = anchor - 1, last = tics[anchor].position; i >= 0; --i) {
    if (last - tics[i].position >= gap) {
      kept.push(tics[i]);
      last = tics[i].position;
    }
  }
  return kept.sort((a, b) => a.position - b.position);
}

function linearTics(scale, gap) {
  // Halved: the range of doubles may be wider than the largest double.
  const count = Math.max(1, Math.floor(1 / gap));
  const step = niceStep(((scale.high / 2 - scale.low / 2) / count) * 2);
  const magnitude = Math.max(Math.abs(scale.low), Math.abs(scale.high));
  const tics = multiples(scale.low, scale.high, step.size)
      .map((v) => ({position: position(scale, v), label: linearLabel(v, step, magnitude)}));
  return spaced(tics, 0, gap);
}

// The colour bar's tics, at least `gap` apart: powers of ten on a log
// scale; 0 and plus and minus the linear part's width times powers of ten
// on a symmetric one.
export function colourTics(scale, gap) {
  let tics = [];
  let anchor = 0;
  if (scale.kind === 'log') {
    const low = Math.log10(scale.low), high = Math.log10(scale.high);
    const every = Math.max(1, niceStep(gap * (high - low)).size);
    for (const k of multiples(low, high, every)) tics.push({position: position(scale, 10 ** k), label: powerLabel(10 ** k)});
  } else if (scale.kind === 'symlog') {
    // Each decade far from 0 takes ln 10 of the transformed span.
    const every = Math.max(1, niceStep((gap * scale.span) / Math.LN10).size);
    if (scale.low <= 0 && scale.high >= 0) tics.push({position: position(scale, 0), label: '0'});
    for (let j = 0; ; j += every) {
      const v = scale.width * 10 ** j;
      if (!Number.isFinite(v) || (v > scale.high && -v < scale.low)) break;
      if (v <= scale.high && v >= scale.low) tics.push({position: position(scale, v), label: powerLabel(v)});
      if (-v >= scale.low && -v <= scale.high) tics.push({position: position(scale, -v), label: powerLabel(-v)});
    }
    tics.sort((a, b) => a.position - b.position);
    anchor = Math.max(0, tics.findIndex((t) => t.label === '0'));
  }
  tics = spaced(tics, Math.min(anchor, Math.max(0, tics.length - 1)), gap);
  return tics.length < 2 ? linearTics(scale, gap) : tics;
}

// Draws the grid of the table in `bytes` on `canvas`; returns the scale's
// title and the key, or null when the bytes hold no row.
export function drawColourMap(canvas, bytes) {
  const rows = parseRows(bytes);
  if (rows.count === 0) return null;
  const grid = makeGrid(rows);
  const scale = grid.numbers.length ? chooseScale(grid.numbers) : null;
  const g = canvas.getContext('2d');
  const W = canvas.width, H = canvas.height;
  const font = 13;
  g.font = `${font}px sans-serif`;
  const top = 10, bottom = H - 3 * font;
  // Labels of the bar a line and a half apart.
  const tics = scale ? colourTics(scale, (1.5 * font) / (bottom - top)) : [];
  const yLabels = [grid.ys[0], grid.ys[grid.ys.length - 1]].map((v) => general(v, 6));
  const barLabelWidth = Math.max(0, ...tics.map((t) => g.measureText(t.label).width));
  const left = 16 + Math.max(...yLabels.map((t) => g.measureText(t).width)) + 8;
  const right = W - (24 + 16 + 6 + barLabelWidth + 8);

  g.fillStyle = css(rgb(kBackground));
  g.fillRect(0, 0, W, H);

  // The cells: an image of one pixel per cell, drawn without smoothing.
  const nx = grid.xs.length, ny = grid.ys.length;
  const image = g.createImageData(nx, ny);
  for (let j = 0; j < ny; ++j) {
    for (let i = 0; i < nx; ++i) {
      const u = grid.cells[j * nx + i];
      const c = u === Infinity ? rgb(kBackground) : Number.isNaN(u) ? rgb(kNotANumber) : colourAt(position(scale, u));
      const at = ((ny - 1 - j) * nx + i) * 4;  // y upwards
      image.data[at] = c[0];
      image.data[at + 1] = c[1];
      image.data[at + 2] = c[2];
      image.data[at + 3] = 255;
    }
  }
  const cells = document.createElement('canvas');
  cells.width = nx;
  cells.height = ny;
  cells.getContext('2d').putImageData(image, 0, 0);
  g.imageSmoothingEnabled = false;
  g.drawImage(cells, left, top, right - left, bottom - top);
  g.strokeStyle = '#000';
  g.strokeRect(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);

  // The axes: their ends and names.
  g.fillStyle = '#000';
  g.textBaseline = 'top';
  g.textAlign = 'left';
  g.fillText(general(grid.xs[0], 6), left, bottom + 4);
  g.textAlign = 'right';
  g.fillText(general(grid.xs[nx - 1], 6), right, bottom + 4);
  g.textAlign = 'center';
  g.fillText('x', (left + right) / 2, bottom + 4);
  g.textBaseline = 'middle';
  g.textAlign = 'right';
  g.fillText(yLabels[1], left - 6, top + font / 2);
  g.fillText(yLabels[0], left - 6, bottom - font / 2);
  g.fillText('y', left - 6, (top + bottom) / 2);

  // The colour bar and its labels.
  if (scale) {
    const barLeft = right + 24, barRight = barLeft + 16;
    for (let y = top; y < bottom; ++y) {
      g.fillStyle = css(colourAt(1 - (y - top) / (bottom - top)));
      g.fillRect(barLeft, y, barRight - barLeft, 1);
    }
    g.strokeStyle = '#000';
    g.strokeRect(barLeft + 0.5, top + 0.5, barRight - barLeft - 1, bottom - top - 1);
    g.fillStyle = '#000';
    g.textAlign = 'left';
    for (const t of tics) {
      const y = bottom - t.position * (bottom - top);
      g.fillRect(barRight, Math.round(y), 4, 1);
      g.fillText(t.label, barRight + 6, Math.min(bottom - font / 2, Math.max(top + font / 2, y)));
    }
  }
  const key = grid.notANumber ? ['not a number', css(rgb(kNotANumber))] : null;
  return {title: scale ? scaleTitle(scale) : 'u: no number in the table', key};
}
