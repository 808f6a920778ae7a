// The programs under node on a terminal: each dialogue of dialogues.mjs
// typed into the native program and into the WebAssembly one run by node,
// both on a pseudo-terminal; every byte the terminal receives (the prompts,
// the echo of what is typed, the rows, the diagnostics), the exit status and
// unit 1's file must agree.
// Usage: node terminal_runs.mjs NATIVE_BUILD WASM_BUILD (skips without the
// native build)
import fs from 'node:fs';
import path from 'node:path';

import {kRuns, onTerminal} from './dialogues.mjs';
import {skip} from './skip.mjs';

const [nativeBuild, wasmBuild] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(nativeBuild, 'tabfun1', 'tabfun1'))) {
  skip(`no native build in ${nativeBuild}: cmake --workflow --preset ci first`);
}

let failed = 0;
for (const run of kRuns) {
  const [native, wasm] = await Promise.all([
    onTerminal([path.join(nativeBuild, run.program, run.program)], run),
    onTerminal([process.execPath, path.join(wasmBuild, run.program, `${run.program}.js`)], run),
  ]);
  const faults = [];
  if (!native.stream.equals(wasm.stream)) {
    let i = 0;
    while (native.stream[i] === wasm.stream[i]) ++i;
    const show = (b) => JSON.stringify(b.subarray(Math.max(0, i - 20), i + 40).toString('latin1'));
    faults.push(`the terminal's bytes differ at ${i}: native ${show(native.stream)}, node ${show(wasm.stream)}`);
  }
  if (native.status !== wasm.status) faults.push(`status ${wasm.status}, native ${native.status}`);
  if (run.unit1) {
    const [a, b] = [native, wasm].map((r) => fs.readFileSync(path.join(r.dir, run.unit1)));
    if (!a.equals(b)) faults.push(`${run.unit1} differs (${b.length} bytes, native ${a.length})`);
  }
  console.log(`${faults.length ? 'FAIL' : 'ok  '} ${run.program}: ${run.why}`);
  for (const f of faults) console.log(`  ${f}`);
  if (faults.length) ++failed;
  for (const r of [native, wasm]) fs.rmSync(r.dir, {recursive: true, force: true});
}
console.log(`${kRuns.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
