// The browser half of bench/web.sh: what a user of the page waits for, in
// headless Chromium. For each image, after one untimed run, a fresh page
// takes the image from its file picker RUNS times to be timed, and RUNS
// times more to have the browser's memory sampled: timed are the picker's
// change to "Done" (every file listed and downloadable), and the click on
// the image's ZIP button to the ZIP made; the memory (the PSS of all the
// browser's processes, from /proc) is sampled all the while in the other
// runs, and the idle page's taken before the image is given. The two are
// kept apart because the sampler slows the browser down: reading a
// process's smaps_rollup holds its memory map's lock, which the browser's
// own allocations then wait for. Prints one line per image: its name, the
// median milliseconds to "Done" and to the ZIP, the ZIP's bytes, the median
// peak memory over the idle page in MB (in all, and until "Done"), the idle
// page's, and the number of files listed.
//   node web_bench.js RUNS IMAGE...
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {launchChromium} = require('../web/tests/chromium.js');

const site = process.env.TUNERIP_SITE;
const scratch = process.env.TUNERIP_SCRATCH;
// How often the browser's memory is read, in milliseconds.
const kSampleInterval = 20;
// A run may take this long, in milliseconds.
const kTimeout = 300000;
const kMegabyte = 1e6;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The process `root` and all below it.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone already.
    }
  }
  const tree = [];
  const todo = [root];
  while (todo.length > 0) {
    const pid = todo.pop();
    tree.push(pid);
    todo.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// The proportional set size of the processes, in bytes: each shared page
// counted once over all of them.
function pss(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]) * 1024;
    } catch {
      // Gone already.
    }
  }
  return total;
}

// The browser's peak memory while `body` runs, and the peak until
// `mark()` is called (body's first argument); none, unless `sampled`.
async function peakDuring(browser, sampled, body) {
  if (!sampled) return {result: await body(() => {}), peak: 0, marked: 0};
  let peak = 0;
  let marked = null;
  let pids = processTree(browser.process().pid);
  let samples = 0;
  const timer = setInterval(() => {
    // New processes (a worker's, a renderer's) are looked for now and then.
    if (++samples % 10 === 0) pids = processTree(browser.process().pid);
    peak = Math.max(peak, pss(pids));
  }, kSampleInterval);
  try {
    const result = await body(() => {
      marked = peak;
    });
    peak = Math.max(peak, pss(processTree(browser.process().pid)));
    return {result, peak, marked};
  } finally {
    clearInterval(timer);
  }
}

async function main() {
  const runs = Number(process.argv[2]);
  const images = process.argv.slice(3);
  const server = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : path.basename(request.url);
    const file = path.join(site, name);
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    const type = name.endsWith('.html') ? 'text/html' : name.endsWith('.css') ? 'text/css' : 'text/javascript';
    response.writeHead(200, {'Content-Type': type}).end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await launchChromium(fs.mkdtempSync(path.join(scratch, 'profile-')));

  for (const image of images) {
    const name = path.basename(image, '.d88');
    const done = [];
    const zip = [];
    const peaks = [];
    const runPeaks = [];
    const idles = [];
    let files = 0;
    let zipBytes = 0;
    for (let i = -1; i < 2 * runs; ++i) {
      // The first RUNS are timed, the next RUNS sampled.
      const sampled = i >= runs;
      const page = await browser.newPage();
      // The ZIP is made, not saved to disk.
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'deny'});
      await page.goto(`http://127.0.0.1:${server.address().port}/`, {waitUntil: 'load'});
      await page.evaluate(() => {
        window.benchTimes = {};
        document.getElementById('picker').addEventListener('change', () => {
          window.benchTimes.picked = performance.now();
        }, {capture: true});
        new MutationObserver(() => {
          if (document.getElementById('status').dataset.state === 'done' && !window.benchTimes.done) {
            window.benchTimes.done = performance.now();
          }
        }).observe(document.getElementById('status'), {attributes: true});
        // The ZIP made is its link, in place of the button.
        new MutationObserver(() => {
          if (!window.benchTimes.zipped && document.querySelector('a.zip.saved')) {
            window.benchTimes.zipped = performance.now();
          }
        }).observe(document.getElementById('results'), {subtree: true, childList: true});
      });
      await new Promise((resolve) => setTimeout(resolve, 500));
      const idle = pss(processTree(browser.process().pid));
      const {result, peak, marked} = await peakDuring(browser, sampled, async (mark) => {
        await (await page.$('#picker')).uploadFile(image);
        await page.waitForFunction(() => window.benchTimes.done, {timeout: kTimeout, polling: 10});
        mark();
        const listed = await page.evaluate(() => {
          window.benchTimes.zip = performance.now();
          document.querySelector('button.zip').click();
          return document.querySelectorAll('.files tbody tr').length;
        });
        await page.waitForFunction(() => document.querySelector('a.zip.saved'), {timeout: kTimeout, polling: 10});
        return page.evaluate((listed) => {
          const t = window.benchTimes;
          const shown = document.querySelector('button.show-all')?.textContent.match(/[\d,]+/)[0];
          return {done: t.done - t.picked, zip: t.zipped - t.zip,
                  files: shown ? Number(shown.replaceAll(',', '')) : listed,
                  zipBytes: Number(document.querySelector('a.zip.saved').dataset.size)};
        }, listed);
      });
      await page.close();
      if (i < 0) continue;
      if (sampled) {
        peaks.push(peak - idle);
        runPeaks.push(marked - idle);
        idles.push(idle);
      } else {
        done.push(result.done);
        zip.push(result.zip);
      }
      files = result.files;
      zipBytes = result.zipBytes;
    }
    console.log(`${name} ${median(done).toFixed(1)} ${median(zip).toFixed(1)} ${zipBytes} ` +
                `${(median(peaks) / kMegabyte).toFixed(1)} ${(median(runPeaks) / kMegabyte).toFixed(1)} ` +
                `${(median(idles) / kMegabyte).toFixed(1)} ${files}`);
  }
  await browser.close();
  server.close();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
