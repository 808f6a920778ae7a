// What the page's test needs around it: a static file server on the loopback
// address, and Debian's chromium, headless, driven through its DevTools
// protocol over a pipe (no port, nothing downloaded).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// Serves the files of `root` as the README says to: Python's http.server,
// on a free port of the loopback address. Resolves to the server process
// and the page's address.
export function serve(root) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', root],
                       {stdio: ['ignore', 'pipe', 'ignore']});
  return new Promise((resolve, reject) => {
    let said = '';
    server.on('error', reject);
    server.on('exit', () => reject(new Error(`the file server ended: ${said}`)));
    server.stdout.on('data', (d) => {
      said += d;
      const port = /port (\d+)/.exec(said);
      if (port) resolve({server, url: `http://127.0.0.1:${port[1]}/`});
    });
  });
}

// The chromium on the PATH, or the one CHROMIUM names.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// A headless chromium with a profile of its own, and one page in it.
export class Browser {
  static async launch(executable) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'numcon-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      '--remote-debugging-pipe', '--window-size=1000,1200', 'about:blank',
    ];
    // Chromium's sandbox does not start for root; a user keeps it.
    if (process.getuid?.() === 0) args.unshift('--no-sandbox');
    const child = spawn(executable, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const b = new Browser(child, profile);
    const {targetInfos} = await b.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const {sessionId} = await b.send('Target.attachToTarget', {targetId: page.targetId, flatten: true});
    b.session = sessionId;
    await b.page('Page.enable');
    await b.page('Runtime.enable');
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.next = 1;
    this.calls = new Map();
    this.listeners = [];
    this.history = [];  // every event so far
    this.log = [];  // what chromium says on its standard error
    let pending = '';
    child.stdio[4].on('data', (chunk) => {
      pending += chunk.toString('utf8');
      let end;
      while ((end = pending.indexOf('\0')) >= 0) {
        this.receive(JSON.parse(pending.slice(0, end)));
        pending = pending.slice(end + 1);
      }
    });
    child.stderr.on('data', (d) => this.log.push(d.toString()));
    this.exited = new Promise((resolve) => child.on('exit', resolve));
  }

  receive(message) {
    if (message.id && this.calls.has(message.id)) {
      const {resolve, reject, method} = this.calls.get(message.id);
      this.calls.delete(message.id);
      if (message.error) reject(new Error(`${method}: ${message.error.message}`));
      else resolve(message.result);
      return;
    }
    this.history.push(message);
    for (const l of [...this.listeners]) l(message);
  }

  // A command to the browser, or (page) to the page's session.
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.calls.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  page(method, params = {}) {
    return this.send(method, params, this.session);
  }

  // The first event of this name, from the history's entry `since` on, for
  // which `test` holds: one that has come already or the next one to come.
  event(method, since = this.history.length, test = () => true, timeoutMs = 30000) {
    const fits = (m) => m.method === method && test(m.params);
    const past = this.history.slice(since).find(fits);
    if (past) return Promise.resolve(past.params);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${method} within ${timeoutMs} ms`)), timeoutMs);
      const listener = (m) => {
        if (!fits(m)) return;
        clearTimeout(timer);
        this.listeners.splice(this.listeners.indexOf(listener), 1);
        resolve(m.params);
      };
      this.listeners.push(listener);
    });
  }

  async navigate(url) {
    const loaded = this.event('Page.loadEventFired');
    await this.page('Page.navigate', {url});
    await loaded;
  }

  // The value of a JavaScript expression in the page (awaited if a Promise).
  async evaluate(expression) {
    const r = await this.page('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (r.exceptionDetails) {
      throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    }
    return r.result.value;
  }

  // Polls `expression` until it is true; false when the time is up.
  async until(expression, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (await this.evaluate(expression)) return true;
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;
  }

  // A click of the mouse in the middle of the element `selector`.
  async click(selector) {
    const box = await this.evaluate(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2};
    })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.page('Input.dispatchMouseEvent', {type, x: box.x, y: box.y, button: 'left', clickCount: 1});
    }
  }

  // Keys as a keyboard sends them: each character, Enter, Backspace and the
  // control keys.
  async type(text) {
    const special = {
      '\r': {key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r'},
      '\x7f': {key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8},
      '\x04': {key: 'd', code: 'KeyD', windowsVirtualKeyCode: 68, modifiers: 2},
    };
    for (const c of text) {
      const key = special[c] ?? {key: c, text: c, unmodifiedText: c};
      await this.page('Input.dispatchKeyEvent', {type: 'keyDown', ...key});
      await this.page('Input.dispatchKeyEvent', {type: 'keyUp', ...key, text: undefined});
    }
  }

  async close() {
    try {
      await this.send('Browser.close');
    } catch {
      this.child.kill();
    }
    await this.exited;
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}
