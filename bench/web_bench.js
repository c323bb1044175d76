// The browser half of bench/web.sh: the site's worker in headless Chromium
// over each image, RUNS times after one untimed run; prints one line per
// image: its name, the median milliseconds of the tool's main for the
// first and for the second image of a drop, and the number of files
// written.
//   node web_bench.js RUNS IMAGE...
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const site = process.env.TUNERIP_SITE;
const scratch = process.env.TUNERIP_SCRATCH;
// The small image is run five times as often.
const kTypicalFactor = 5;

function findChromium() {
  if (process.env.TUNERIP_CHROMIUM) return process.env.TUNERIP_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH: set TUNERIP_CHROMIUM');
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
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
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${fs.mkdtempSync(path.join(scratch, 'profile-'))}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: findChromium(), headless: true, args});
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);

  for (const image of images) {
    const name = path.basename(image, '.d88');
    const n = name === 'typical' ? kTypicalFactor * runs : runs;
    // The image goes into the page once, through a file input of its own.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.id = 'bench-image';
      document.body.append(input);
    });
    await (await page.$('#bench-image')).uploadFile(image);
    const cold = [];
    const warm = [];
    let files = 0;
    // One run first, untimed: the caches warm. Each run is a fresh worker
    // given the image twice, as a drop of two copies: the first is what a
    // drop costs (the module's code still at its first tier), the second
    // what each further image of a drop costs.
    for (let i = -1; i < n; ++i) {
      const result = await page.evaluate(async () => {
        const input = document.getElementById('bench-image');
        const bytes = await input.files[0].arrayBuffer();
        const source = `(${tuneripWorker.toString()})()`;
        const worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
        const results = [];
        const done = new Promise((resolve) => {
          worker.onmessage = ({data}) => {
            if (data.type === 'image') results.push(data.result);
            if (data.type === 'done') resolve();
          };
        });
        const images = [{name: 'first.d88', bytes: bytes.slice(0)}, {name: 'second.d88', bytes}];
        worker.postMessage({images, zip: false}, images.map((image) => image.bytes));
        await done;
        worker.terminate();
        return results.map((r) => ({elapsed: r.elapsed, status: r.status, files: r.files.length}));
      });
      for (const r of result) {
        if (r.status !== 0) throw new Error(`${image} in the browser: status ${r.status}`);
      }
      if (i < 0) continue;
      cold.push(result[0].elapsed);
      warm.push(result[1].elapsed);
      files = result[0].files;
    }
    await page.evaluate(() => document.getElementById('bench-image').remove());
    console.log(`${name} ${median(cold).toFixed(1)} ${median(warm).toFixed(1)} ${files}`);
  }
  await browser.close();
  server.close();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
