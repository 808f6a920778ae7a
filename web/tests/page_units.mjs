// The page's own logic under node: the terminal's line editing, and the
// colour map's reading of a table and its choice of scale.
import assert from 'node:assert/strict';
import test from 'node:test';

import {chooseScale, makeGrid, parseRows, position} from '../colour_map.js';
import {TypedLines} from '../terminal_input.js';

const text = (bytes) => new TextDecoder().decode(bytes);

// Types `keys` and makes `reads` reads of the given sizes, the first read
// before any key (it must wait); returns what each read got and the echo.
async function session(keys, reads) {
  let echo = '';
  const lines = new TypedLines((t) => (echo += t));
  const got = [];
  const first = lines.read(reads[0]);
  for (const k of keys) lines.key(k);
  got.push(text(await first));
  for (const n of reads.slice(1)) got.push(text(await lines.read(n)));
  return {got, echo};
}

test('line editing', async (t) => {
  const cases = [
    {keys: ['1 2 3\r'], reads: [100], got: ['1 2 3\n'], echo: '1 2 3\r\n', why: 'Enter hands over the line and its line end'},
    {keys: ['1 2', '\x7f', '\x7f', '\x7f', '\x7f', '7\r'], reads: [100], got: ['7\n'], echo: '1 2\b \b\b \b\b \b7\r\n',
     why: 'Backspace takes back one character, and nothing at the start of the line'},
    {keys: ['abc\x15x\r'], reads: [100], got: ['x\n'], echo: 'abc\b \b\b \b\b \bx\r\n', why: 'Ctrl-U takes back the line'},
    {keys: ['\x04'], reads: [100], got: [''], echo: '', why: 'Ctrl-D at the start of a line: the end of the input'},
    {keys: ['12\x04', '\x04'], reads: [100, 100], got: ['12', ''], echo: '12',
     why: 'Ctrl-D within a line hands it over without a line end; a second one ends the input'},
    {keys: ['line one\rline two\r'], reads: [100, 100], got: ['line one\n', 'line two\n'], echo: 'line one\r\nline two\r\n',
     why: 'lines typed ahead wait, and a read takes one line only'},
    {keys: ['abcdefghij\r'], reads: [4, 4, 100], got: ['abcd', 'efgh', 'ij\n'], echo: 'abcdefghij\r\n',
     why: 'a read shorter than the line leaves the rest for the next'},
    {keys: ['\x1b[A', '\x1b[D', 'ok\r'], reads: [100], got: ['ok\n'], echo: 'ok\r\n', why: 'arrow keys do nothing'},
    {keys: ['\x07\t5\r'], reads: [100], got: ['5\n'], echo: '5\r\n', why: 'other control characters are not typed'},
    {keys: ['ввод\r'], reads: [100], got: ['ввод\n'], echo: 'ввод\r\n', why: 'letters beyond ASCII reach the program as UTF-8'},
    {keys: ['я\x7f!\r'], reads: [100], got: ['!\n'], echo: 'я\b \b!\r\n', why: 'Backspace takes back a whole character'},
  ];
  for (const c of cases) {
    await t.test(c.why, async () => {
      const {got, echo} = await session(c.keys, c.reads);
      assert.deepEqual(got, c.got);
      assert.equal(echo, c.echo);
    });
  }
});

test('a terminal holds lines of up to 4095 bytes and a line end', async () => {
  const {got} = await session(['x'.repeat(5000) + '\r'], [8192]);
  assert.equal(got[0], 'x'.repeat(4095) + '\n');
});

// Rows as tabfun1 writes them: a blank, x, y and u in 15 columns each.
const field = (s) => s.padStart(15);
const table = (rows) => new TextEncoder().encode(
    rows.map(([x, y, u]) => ` ${field(x)}   ${field(y)}    ${field(u)}   \r\n`).join(''));

test('reading the table', () => {
  const rows = parseRows(table([
    ['0.000000E+00', '0.000000E+00', '1.000000'],
    ['0.000000E+00', '5.000000E-01', '-6.065307E-01'],
    ['1.000000', '0.000000E+00', '***************'],
    ['1.000000', '5.000000E-01', '1#INF'],
  ]));
  assert.equal(rows.count, 4);
  assert.deepEqual(Array.from(rows.x), [0, 0, 1, 1]);
  assert.deepEqual(Array.from(rows.y), [0, 0.5, 0, 0.5]);
  assert.deepEqual(Array.from(rows.u), [1, -0.6065307, NaN, NaN]);
  const grid = makeGrid(rows);
  assert.deepEqual(Array.from(grid.xs), [0, 1]);
  assert.deepEqual(Array.from(grid.ys), [0, 0.5]);
  assert.equal(grid.notANumber, 2);
  assert.deepEqual(grid.numbers, [1, -0.6065307]);
  // A cell no row gives keeps the mark of none.
  assert.equal(makeGrid(parseRows(table([['0', '0', '1'], ['1', '1', '2']]))).cells[1], Infinity);
});

test('the scale the values call for', async (t) => {
  const cases = [
    {numbers: [1, 2, 999], kind: 'linear', why: 'all above 0, less than a factor of 1000'},
    {numbers: [1, 2, 1000], kind: 'log', why: 'all above 0, a factor of 1000 exactly'},
    {numbers: [3e-5, 5e34], kind: 'log', why: 'the README grid: u from about 0 to 5e34'},
    {numbers: [0, 1, 2], kind: 'linear', why: 'a zero: not a log scale, and small magnitudes'},
    {numbers: [-1, 1, 500], kind: 'linear', why: 'changing sign, the largest below 1000 times the median'},
    {numbers: [-1, 1, 2, 5000], kind: 'symlog', why: 'changing sign, the largest 1000 times the median or more'},
    {numbers: [-5, -4], kind: 'linear', why: 'all below 0, close together'},
  ];
  for (const c of cases) {
    await t.test(c.why, () => assert.equal(chooseScale(c.numbers).kind, c.kind));
  }
  await t.test('each end of the range at an end of the bar', () => {
    for (const numbers of [[1, 2, 999], [1, 10, 1e6], [-1, 1, 2, 5000]]) {
      const s = chooseScale(numbers);
      assert.equal(position(s, Math.min(...numbers)), 0);
      assert.equal(position(s, Math.max(...numbers)), 1);
    }
  });
  await t.test('symmetric: the linear part a power of ten at the small magnitudes', () => {
    const s = chooseScale([-0.03, 0.05, 2, 5000, 7000, 9000]);
    assert.equal(s.kind, 'symlog');
    assert.equal(s.width, 0.01);
    assert.ok(Math.abs(position(s, 0) - (0 - s.offset) / s.span) < 1e-12);
  });
  await t.test('one value everywhere: a band around it', () => {
    const s = chooseScale([4, 4, 4]);
    assert.equal(s.kind, 'linear');
    assert.deepEqual([s.low, s.high], [3.96, 4.04]);
  });
});
