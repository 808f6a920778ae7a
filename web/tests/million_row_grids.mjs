// The two tabulations on grids of about a million points, under node and
// natively: every byte of standard output, standard error, the exit status
// and unit 1's file must agree. The grids reach every branch of both
// functions and most of the elementary functions' range.
// Usage: node million_row_grids.mjs NATIVE_BUILD WASM_BUILD (skips without
// the native build)
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {skip} from './skip.mjs';

const [nativeBuild, wasmBuild] = process.argv.slice(2).map((p) => path.resolve(p));

const kGrids = [
  {program: 'tabfun1', input: '0 80 0.08\n0 10 0.01\n', args: ['rows.txt'], why: '1001 x 1001 rows to unit 1'},
  {program: 'tabfun2', input: '0.01 10 0.01\n0.01 10 0.01\n', args: [], why: 'about 999 x 999 rows to the console'},
];

// Standard output into a file: a pipe read whole into memory is slow.
function run(command, args, input, dir) {
  const out = fs.openSync(path.join(dir, 'stdout'), 'w');
  const r = spawnSync(command, args, {cwd: dir, input, stdio: ['pipe', out, 'pipe'], env: {LC_ALL: 'C'}});
  fs.closeSync(out);
  const unit1 = path.join(dir, 'rows.txt');
  return {out: fs.readFileSync(path.join(dir, 'stdout')), err: r.stderr, status: r.status,
          unit1: fs.existsSync(unit1) ? fs.readFileSync(unit1) : Buffer.alloc(0)};
}

for (const g of kGrids) {
  if (!fs.existsSync(path.join(nativeBuild, g.program, g.program))) {
    skip(`no native ${g.program} in ${nativeBuild}: build it first (cmake --workflow --preset ci)`);
  }
}

let failed = 0;
for (const g of kGrids) {
  const dirs = [0, 1].map(() => fs.mkdtempSync(path.join(os.tmpdir(), 'grid_')));
  const native = run(path.join(nativeBuild, g.program, g.program), g.args, g.input, dirs[0]);
  const wasm = run(process.execPath, [path.join(wasmBuild, g.program, `${g.program}.js`), ...g.args],
                   g.input, dirs[1]);
  const faults = [];
  for (const what of ['out', 'err', 'unit1']) {
    if (!native[what].equals(wasm[what])) {
      let i = 0;
      while (native[what][i] === wasm[what][i]) ++i;
      faults.push(`${what} differs at byte ${i} of ${native[what].length} (native), ${wasm[what].length} (node)`);
    }
  }
  if (native.status !== wasm.status) faults.push(`status ${wasm.status}, native ${native.status}`);
  if (native.out.length + native.unit1.length < 50e6) faults.push('the grid wrote less than expected');
  console.log(`${faults.length ? 'FAIL' : 'ok  '} ${g.program} ${g.why}`);
  for (const f of faults) console.log(`  ${f}`);
  if (faults.length) ++failed;
  for (const d of dirs) fs.rmSync(d, {recursive: true, force: true});
}
console.log(`${kGrids.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
