// The page in a real browser: headless chromium opens it from a local
// server, and each run below is typed into its terminal key by key, as a
// person would, each line only once the screen shows what it shows on Linux
// at that moment. The same run is made with the native program on a
// pseudo-terminal (script(1)); its bytes, drawn by the same terminal code in
// the page, must give the same screen, and the file the page offers for
// download must hold the native program's unit 1, byte for byte.
//
// Usage: node page_test.mjs SITE NATIVE_BUILD SCREENSHOT
// Skips (skip.mjs) when chromium or the native build is not there.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {Browser, findChromium, serve} from './browser.mjs';
import {kRuns, onTerminal} from './dialogues.mjs';
import {skip} from './skip.mjs';

const [site, nativeBuild, screenshot] = process.argv.slice(2).map((p) => path.resolve(p));

// Helpers run in the page: its terminal's screen, and the screen that given
// bytes make in a terminal of the same kind and size.
const kPageHelpers = `(async () => {
  const {Terminal} = await import('./xterm/xterm.js');
  const screen = (t) => {
    const b = t.buffer.active, lines = [];
    for (let i = 0; i < b.length; ++i) lines.push(b.getLine(i).translateToString(true));
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    return {text: lines.join('\\n'), cursor: [b.cursorX, b.baseY + b.cursorY]};
  };
  globalThis.numconTest = {
    screen: () => screen(globalThis.numconTerminal),
    render: (base64) => new Promise((resolve) => {
      const o = globalThis.numconTerminal.options;
      const t = new Terminal({cols: o.cols, rows: o.rows, scrollback: o.scrollback});
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      t.write(bytes, () => { const s = screen(t); t.dispose(); resolve(s); });
    }),
  };
  return true;
})()`;

const same = (a, b) => a.text === b.text && a.cursor[0] === b.cursor[0] && a.cursor[1] === b.cursor[1];
const show = (s) => `${JSON.stringify(s.text)} with the cursor at ${s.cursor}`;

async function pageRun(browser, run, native, downloads) {
  const faults = [];
  await browser.evaluate(`(() => {
    const select = document.getElementById('program');
    select.value = ${JSON.stringify(run.program)};
    select.dispatchEvent(new Event('change'));
  })()`);
  await browser.click('#run');
  await browser.click('#terminal');
  for (let i = 0; i < run.steps.length; ++i) {
    const want = await browser.evaluate(`numconTest.render(${JSON.stringify(native.before[i].toString('base64'))})`);
    const deadline = Date.now() + 30000;
    let got;
    while (!same(got = await browser.evaluate('numconTest.screen()'), want) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
    }
    if (!same(got, want)) {
      faults.push(`before line ${i + 1} the page shows ${show(got)}, Linux ${show(want)}`);
      return faults;
    }
    await browser.type(run.steps[i][1]);
  }
  if (!await browser.until(`!document.getElementById('status').textContent.includes('running')`)) {
    faults.push('the program did not end');
    return faults;
  }
  const want = await browser.evaluate(`numconTest.render(${JSON.stringify(native.stream.toString('base64'))})`);
  const got = await browser.evaluate('numconTest.screen()');
  if (!same(got, want)) faults.push(`at the end the page shows ${show(got)}, Linux ${show(want)}`);
  const status = await browser.evaluate(`document.getElementById('status').textContent`);
  if (!status.includes(`(status ${native.status})`)) faults.push(`the page says "${status}", Linux's status is ${native.status}`);

  const offered = await browser.evaluate(`!document.getElementById('files').hidden`);
  if (offered !== Boolean(run.unit1)) faults.push(offered ? 'a file is offered, but none was made' : 'no file is offered');
  if (run.unit1 && offered) {
    const since = browser.history.length;
    await browser.click('#downloads a');
    const {guid, suggestedFilename} = await browser.event('Browser.downloadWillBegin', since);
    const progress = await browser.event('Browser.downloadProgress', since,
                                         (p) => p.guid === guid && p.state !== 'inProgress');
    const file = path.join(downloads, suggestedFilename);
    const wanted = fs.readFileSync(path.join(native.dir, run.unit1));
    if (progress.state !== 'completed' || suggestedFilename !== run.unit1) {
      faults.push(`the download of ${suggestedFilename} ended ${progress.state}`);
    } else if (!fs.readFileSync(file).equals(wanted)) {
      faults.push(`the downloaded ${run.unit1} differs from Linux's (${fs.statSync(file).size} and ${wanted.length} bytes)`);
    }
    fs.rmSync(file, {force: true});
  }
  if (run.screenshot) {
    const picture = await browser.page('Page.captureScreenshot', {format: 'png', captureBeyondViewport: true});
    fs.mkdirSync(path.dirname(screenshot), {recursive: true});
    fs.writeFileSync(screenshot, Buffer.from(picture.data, 'base64'));
    console.log(`screenshot: ${screenshot}`);
  }
  return faults;
}

const chromium = findChromium();
if (!chromium) skip('no chromium on the PATH (or in CHROMIUM)');
if (!fs.existsSync(path.join(nativeBuild, 'tabfun1', 'tabfun1'))) {
  skip(`no native build in ${nativeBuild}: cmake --workflow --preset ci first`);
}

const natives = await Promise.all(kRuns.map((r) => onTerminal([path.join(nativeBuild, r.program, r.program)], r)));
const {server, url} = await serve(site);
const browser = await Browser.launch(chromium);
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'numcon-downloads-'));
let failed = 0;
try {
  await browser.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
  await browser.navigate(url);
  await browser.evaluate(kPageHelpers);
  for (let i = 0; i < kRuns.length; ++i) {
    const faults = await pageRun(browser, kRuns[i], natives[i], downloads);
    console.log(`${faults.length ? 'FAIL' : 'ok  '} ${kRuns[i].program}: ${kRuns[i].why}`);
    for (const f of faults) console.log(`  ${f}`);
    if (faults.length) ++failed;
  }
} finally {
  if (failed) console.log(`chromium said:\n${browser.log.join('').slice(-2000)}`);
  await browser.close();
  server.kill();
  for (const d of [downloads, ...natives.map((n) => n.dir)]) fs.rmSync(d, {recursive: true, force: true});
}
console.log(`${kRuns.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
