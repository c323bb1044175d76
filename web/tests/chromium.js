// Headless Chromium for the page's tests and its bench: found on PATH (or
// TUNERIP_CHROMIUM), started through puppeteer-core with the flags a
// machine with no network wants, and the tests' own small runner.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

function findChromium() {
  if (process.env.TUNERIP_CHROMIUM) return process.env.TUNERIP_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH: set TUNERIP_CHROMIUM');
}

// A browser with a profile in `profileDir`, `extra` flags added. Nothing
// reaches out to the network; Chromium will not start as root without
// --no-sandbox, which turns off the browser's own protection: only then.
function launchChromium(profileDir, extra = []) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profileDir}`, ...extra];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: findChromium(), headless: true, args});
}

// `test(name, body)` runs one case and says "ok" or "not ok" with its
// error; `finish()` says the counts and sets the exit status.
function testRunner() {
  let passed = 0;
  let failed = 0;
  const test = async (name, body) => {
    try {
      await body();
      ++passed;
      console.log(`ok - ${name}`);
    } catch (error) {
      ++failed;
      console.log(`not ok - ${name}\n${error.stack}`);
    }
  };
  const finish = () => {
    console.log(`${passed} passed, ${failed} failed`);
    process.exitCode = failed === 0 ? 0 : 1;
  };
  return {test, finish};
}

module.exports = {findChromium, launchChromium, testRunner};
