// The page's colour map chooses its scale as the plot tool does: for tables
// that tabfun1 writes (and one with cells that are not numbers), the title
// that the page shows must be the one tabplot draws on its colour bar, and
// both must name the key of cells without a number, or neither.
// Usage: node scale_against_tabplot.mjs NATIVE_BUILD (skips without the
// native build's tabplot or without gnuplot)
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {chooseScale, makeGrid, parseRows, scaleTitle} from '../colour_map.js';
import {skip} from './skip.mjs';

const [nativeBuild] = process.argv.slice(2).map((p) => path.resolve(p));
const tabfun1 = path.join(nativeBuild, 'tabfun1', 'tabfun1');
const tabplot = path.join(nativeBuild, 'tabplot', 'tabplot');
if (!fs.existsSync(tabplot)) skip(`no tabplot in ${nativeBuild}: cmake --workflow --preset ci first`);
if (spawnSync('gnuplot', ['--version']).status !== 0) skip('no gnuplot (Debian: gnuplot-nox)');

const row = (x, y, u) => ` ${x.padStart(15)}   ${y.padStart(15)}    ${u.padStart(15)}   \r\n`;
const kTables = [
  {grid: '1 2 0.1\n1 2 0.1\n', why: 'exp(-y) + x only: less than three decades'},
  {grid: '8 20 0.5\n4 5 0.5\n', why: 'exp(x) + cos(x) only: all above 0, many decades'},
  {grid: '0 10 0.1\n0 10 0.1\n', why: 'all three branches: both signs, many decades'},
  {grid: '0 80 0.8\n0 10 0.1\n', why: 'the README grid, coarser: u up to 5e34'},
  {rows: row('1.000000', '1.000000', '2.000000') + row('1.000000', '2.000000', '***************') +
         row('2.000000', '1.000000', '1#INF') + row('2.000000', '2.000000', '3.000000'),
   why: 'cells whose u is not a number'},
];

let failed = 0;
for (const t of kTables) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'numcon-scale-'));
  const rows = path.join(dir, 'rows.txt');
  if (t.grid) spawnSync(tabfun1, [rows], {input: t.grid});
  else fs.writeFileSync(rows, t.rows);
  const drawn = spawnSync(tabplot, [rows, path.join(dir, 'map.svg')], {encoding: 'utf8'});
  const svg = fs.existsSync(path.join(dir, 'map.svg')) ? fs.readFileSync(path.join(dir, 'map.svg'), 'utf8') : '';
  const theirs = /u \([^<]*\)/.exec(svg)?.[0];
  const grid = makeGrid(parseRows(fs.readFileSync(rows)));
  const ours = scaleTitle(chooseScale(grid.numbers));
  const faults = [];
  if (drawn.status !== 0) faults.push(`tabplot ended with ${drawn.status}: ${drawn.stderr}`);
  if (ours !== theirs) faults.push(`the page says "${ours}", tabplot "${theirs}"`);
  if ((grid.notANumber > 0) !== svg.includes('not a number')) faults.push('the key of cells without a number differs');
  console.log(`${faults.length ? 'FAIL' : 'ok  '} ${t.why}: ${ours}`);
  for (const f of faults) console.log(`  ${f}`);
  if (faults.length) ++failed;
  fs.rmSync(dir, {recursive: true, force: true});
}
console.log(`${kTables.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
