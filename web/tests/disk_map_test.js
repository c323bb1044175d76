// The disk map in headless Chromium, on its own: a small page with the
// site's disk_map.js and disk_map.css between two buttons, and messages of
// the tool's --json form made here (a disk of four tracks and two files
// over it: a sector both files read, one the dump flagged, one short, one
// missing). The marks are checked through the DOM's record of them and
// through the canvas's pixels, the keyboard through what the live line
// says.
//
// Environment: TUNERIP_SITE (the site folder), TUNERIP_SCRATCH (a folder to
// work in), TUNERIP_CHROMIUM (the browser; default: chromium on PATH).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {launchChromium, testRunner} = require('./chromium.js');

const site = process.env.TUNERIP_SITE;
const scratch = process.env.TUNERIP_SCRATCH;

// The test page: the map's files as the site has them, CSP as strict as
// the site's own page.
const kPage = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self'; style-src 'self'">
<title>disk map</title>
<link rel="stylesheet" href="style.css">
<link rel="stylesheet" href="disk_map.css">
<script src="disk_map.js"></script>
</head>
<body><main><button id="before">before</button><div id="maps"></div><button id="after">after</button></main></body>
</html>`;

// --- The messages ---------------------------------------------------------------

const sector = (track, c, h, r, status = 0x00, length = 256) => ({track, c, h, r, n: 1, status, length});

// Four tracks of four 256-byte sectors. Track 0's R 2 holds deleted data
// (status 0x10: sound); track 1's R 2 is flagged (0xB0); track 2 is stored
// out of order of R, its R 4 short; track 3 has no R 5.
const kDisk = {
  type: 'disk', index: 1, offset: 688, size: 17024, name: 'TEST', name_bytes: '54455354',
  write_protect: 0, media: 0, kind: 'C/D', why: '',
  sectors: [
    sector(0, 0, 0, 1), sector(0, 0, 0, 2, 0x10), sector(0, 0, 0, 3), sector(0, 0, 0, 4),
    sector(1, 0, 1, 1), sector(1, 0, 1, 2, 0xb0), sector(1, 0, 1, 3), sector(1, 0, 1, 4),
    sector(2, 1, 0, 3), sector(2, 1, 0, 1), sector(2, 1, 0, 4, 0x00, 100), sector(2, 1, 0, 2),
    sector(3, 1, 1, 1), sector(3, 1, 1, 2), sector(3, 1, 1, 3), sector(3, 1, 1, 4),
  ],
};

function file(name, from, damaged) {
  return {type: 'file', disk: 1, name, name_bytes: Buffer.from(name).toString('hex'), written_as: name,
          path: `TEST/${name}`, size: 0, crc32: '00000000', written: true, refused: null,
          complete: damaged.length === 0, header: null, missing: [], flagged: [], from, damaged};
}

// ALPHA: tracks 0 and 1 whole. BETA: track 1's R 4 again, track 2, and
// track 3 from R 4 on, where the read stops at the missing R 5.
const kAlpha = file('ALPHA', [{track: 0, c: 0, h: 0, r: 1, count: 4, n: 1},
                             {track: 1, c: 0, h: 1, r: 1, count: 4, n: 1}],
                    [{c: 0, h: 1, r: 2, n: 1, state: 'flagged', status: 0xb0}]);
const kBeta = file('BETA', [{track: 1, c: 0, h: 1, r: 4, count: 1, n: 1}, {track: 2, c: 1, h: 0, r: 1, count: 4, n: 1},
                            {track: 3, c: 1, h: 1, r: 4, count: 2, n: 1}],
                   [{c: 1, h: 0, r: 4, n: 1, state: 'short', status: 0x00},
                    {c: 1, h: 1, r: 5, n: 1, state: 'missing', status: null}]);
// A file of another disk, which the map passes over.
const kOther = {...file('OTHER', [{track: 0, c: 0, h: 0, r: 3, count: 1, n: 1}], []), disk: 2};

const kMarks = [
  {track: '1', c: '0', h: '1', r: '2', n: '1', state: 'flagged', status: '0xB0', files: '["ALPHA"]'},
  {track: '2', c: '1', h: '0', r: '4', n: '1', state: 'short', status: '0x00', files: '["BETA"]'},
  {track: '3', c: '1', h: '1', r: '5', n: '1', state: 'missing', status: '', files: '["BETA"]'},
];

// --- The browser ------------------------------------------------------------------

function serve() {
  const files = {'/style.css': 'text/css', '/disk_map.css': 'text/css', '/disk_map.js': 'text/javascript'};
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname;
    if (name === '/') {
      response.writeHead(200, {'Content-Type': 'text/html'}).end(kPage);
    } else if (name in files) {
      response.writeHead(200, {'Content-Type': files[name]}).end(fs.readFileSync(path.join(site, name)));
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A page with the map of kDisk made from `files` then given `later` by
// update(), as `window.map`.
async function openMap(browser, address, {files = [kAlpha], later = [kBeta], language = 'en', width = 800} = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.setViewport({width, height: 800});
  await page.goto(address, {waitUntil: 'load'});
  await page.evaluate((disk, files, later, language) => {
    window.map = createDiskMap(disk, files, diskMapTexts[language]);
    document.getElementById('maps').append(window.map.element);
    window.updates = later.map((file) => window.map.update(file));
  }, kDisk, files, later, language);
  await frames(page);
  return {page, errors};
}

// The maps in the page made (each in a task after the frame that first
// shows it), and two frames: a map draws on the next one.
async function frames(page) {
  await page.waitForFunction(() => !document.querySelector('figure.disk-map[aria-busy]'));
  return page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

const details = (page) => page.$eval('.disk-map-cell', (p) => p.textContent);
const active = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.className);

async function press(page, key, modifier) {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
}

// The pixel of the canvas at (fx, fy) of a sector's cell, as [R, G, B, A].
function pixel(page, [c, h, r], fx, fy) {
  return page.evaluate((c, h, r, fx, fy) => {
    const box = window.map.sectorBox(c, h, r);
    const canvas = window.map.canvas;
    const rect = canvas.getBoundingClientRect();
    const scale = canvas.width / rect.width;
    const x = Math.floor((box.x - rect.left + box.width * fx) * scale);
    const y = Math.floor((box.y - rect.top + box.height * fy) * scale);
    return [...canvas.getContext('2d').getImageData(x, y, 1, 1).data];
  }, c, h, r, fx, fy);
}

function rgb(css) {
  return css.match(/\d+/g).slice(0, 3).map(Number);
}

// --- Cases ----------------------------------------------------------------------------

async function main() {
  fs.rmSync(scratch, {recursive: true, force: true});
  fs.mkdirSync(scratch, {recursive: true});
  const server = await serve();
  const address = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium(path.join(scratch, 'profile'), ['--force-device-scale-factor=1']);
  const {test, finish} = testRunner();

  await test('the marks, the summary and the legend, from the messages and a later file', async () => {
    const {page, errors} = await openMap(browser, address, {later: [kBeta, kOther]});
    assert.deepEqual(await page.evaluate(() => window.updates), [true, false]);
    const marks = await page.$$eval('.disk-map-marks li', (items) => items.map((li) => ({...li.dataset})));
    assert.deepEqual(marks, kMarks);
    assert.equal(await page.$eval('.disk-map-summary', (e) => e.textContent),
                 'Disk 1: 4 tracks, 16 sectors; 2 files; 1 flagged, 1 short, 1 missing.');
    assert.deepEqual(await page.$$eval('.disk-map-legend .disk-map-name', (s) => s.map((e) => e.textContent)),
                     ['ALPHA', 'BETA']);
    // The sector both read, in both; the missing one, in BETA's cells.
    const cells = await page.evaluate(() => ({alpha: window.map.cellsOfFile('ALPHA'),
                                              beta: window.map.cellsOfFile('BETA')}));
    const shared = {track: 1, c: 0, h: 1, r: 4, n: 1, state: 'sound', status: 0, length: 256, files: ['ALPHA', 'BETA']};
    assert.deepEqual(cells.alpha[7], shared);
    assert.deepEqual(cells.beta[0], shared);
    assert.equal(cells.alpha.length, 8);
    assert.deepEqual(cells.beta.map((cell) => [cell.track, cell.r, cell.state]),
                     [[1, 4, 'sound'], [2, 1, 'sound'], [2, 2, 'sound'], [2, 3, 'sound'], [2, 4, 'short'],
                      [3, 4, 'sound'], [3, 5, 'missing']]);
    assert.deepEqual(await page.evaluate(() => window.map.cellsOfFile('NONE')), []);
    // Cells in order of R whatever the stored order; the missing R 5 an
    // extra cell at the end of track 3's row.
    const xs = await page.evaluate(() => [[1, 0, 1], [1, 0, 2], [1, 0, 3], [1, 0, 4], [1, 1, 4], [1, 1, 5]]
      .map(([c, h, r]) => window.map.sectorBox(c, h, r).x));
    assert.ok(xs[0] < xs[1] && xs[1] < xs[2] && xs[2] < xs[3], `track 2 in order of R: ${xs}`);
    assert.ok(xs[5] > xs[4] && xs[5] > xs[3], `track 3's missing R 5 after R 4: ${xs}`);
    // A read of a track that holds no sector at all: a row of its own, at
    // its place, and no track more in the summary.
    const lone = await page.evaluate((disk) => {
      const read = {disk: 1, name: 'GAMMA', from: [{track: 9, c: 4, h: 1, r: 1, count: 1, n: 1}],
                    damaged: [{c: 4, h: 1, r: 1, n: 1, state: 'missing', status: null}]};
      const map = createDiskMap(disk, [read]);
      const box = (c, h, r) => map.sectorBox(c, h, r).y;
      return {summary: map.summary(), cells: map.cellsOfFile('GAMMA'),
              below: box(4, 1, 1) > box(1, 1, 1), rows: (box(4, 1, 1) - box(0, 0, 1)) / (box(0, 1, 1) - box(0, 0, 1))};
    }, kDisk);
    assert.deepEqual(lone, {
      summary: 'Disk 1: 4 tracks, 16 sectors; 1 file; 1 flagged, 1 short, 1 missing.',
      cells: [{track: 9, c: 4, h: 1, r: 1, n: 1, state: 'missing', status: null, length: null, files: ['GAMMA']}],
      below: true, rows: 4,
    });
    assert.deepEqual(errors, []);
    await page.close();
  });

  await test('the canvas: files in their colours, both in a shared cell, grey, and the marks as shapes', async () => {
    const {page, errors} = await openMap(browser, address);
    const [alpha, beta] = (await page.$$eval('.disk-map-legend .disk-map-swatch',
                                            (s) => s.map((e) => getComputedStyle(e).backgroundColor))).map(rgb);
    const colour = async (id, fx, fy) => (await pixel(page, id, fx, fy)).slice(0, 3);
    assert.deepEqual(await colour([0, 0, 1], 0.5, 0.5), alpha);
    // Deleted data is sound: no mark.
    assert.deepEqual(await colour([0, 0, 2], 0.5, 0.5), alpha);
    assert.deepEqual(await colour([1, 0, 1], 0.5, 0.5), beta);
    assert.deepEqual(await colour([0, 1, 4], 0.2, 0.5), alpha);
    assert.deepEqual(await colour([0, 1, 4], 0.8, 0.5), beta);
    const unused = await colour([1, 1, 1], 0.5, 0.5);
    assert.ok(unused[0] === unused[1] && unused[1] === unused[2] && unused[0] > 100, `grey: ${unused}`);
    // Flagged: crossed out, dark where the strokes cross.
    const cross = await colour([0, 1, 2], 0.5, 0.5);
    assert.ok(Math.max(...cross) < 100, `the flagged cell is crossed: ${cross}`);
    // Short: the lower corner cut away, the rest in the file's colour.
    assert.equal((await pixel(page, [1, 0, 4], 0.95, 0.9))[3], 0);
    assert.deepEqual(await colour([1, 0, 4], 0.1, 0.2), beta);
    // Missing: empty inside.
    assert.equal((await pixel(page, [1, 1, 5], 0.5, 0.4))[3], 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  await test('one tab stop; the arrow keys move the current cell and the live line says it', async () => {
    const {page, errors} = await openMap(browser, address);
    assert.equal(await page.$eval('.disk-map-cell', (p) => p.getAttribute('aria-live')), 'polite');
    const label = await page.$eval('.disk-map-canvas', (c) => ({
      role: c.getAttribute('role'), tabIndex: c.tabIndex,
      label: document.getElementById(c.getAttribute('aria-labelledby')).textContent,
      description: document.getElementById(c.getAttribute('aria-describedby')).textContent,
    }));
    assert.deepEqual(label, {role: 'application', tabIndex: 0,
                             label: 'Disk 1: 4 tracks, 16 sectors; 2 files; 1 flagged, 1 short, 1 missing.',
                             description: 'Arrow keys move from sector to sector; Home and End go to the ends of a ' +
                                          'track, Page Up and Page Down eight tracks.'});
    await page.focus('#before');
    await press(page, 'Tab');
    assert.equal(await active(page), 'disk-map-canvas');
    assert.equal(await details(page), 'C0 H0 R1 N1 (track 0): status 0x00; in ALPHA');
    const steps = [
      [['ArrowRight'], 'C0 H0 R2 N1 (track 0): status 0x10; in ALPHA'],
      [['ArrowDown'], 'C0 H1 R2 N1 (track 1): status 0xB0, flagged by the dump; in ALPHA'],
      [['End'], 'C0 H1 R4 N1 (track 1): status 0x00; in ALPHA, BETA'],
      [['ArrowRight'], 'C0 H1 R4 N1 (track 1): status 0x00; in ALPHA, BETA'],
      [['ArrowDown'], 'C1 H0 R4 N1 (track 2): 100 of 256 bytes, short (status 0x00); in BETA'],
      [['ArrowDown'], 'C1 H1 R4 N1 (track 3): status 0x00; in BETA'],
      [['End'], 'C1 H1 R5 N1 (track 3): not in the dump, though a read asked for it; in BETA'],
      [['ArrowUp'], 'C1 H0 R4 N1 (track 2): 100 of 256 bytes, short (status 0x00); in BETA'],
      [['Home'], 'C1 H0 R1 N1 (track 2): status 0x00; in BETA'],
      [['PageDown'], 'C1 H1 R1 N1 (track 3): status 0x00; in no file'],
      [['PageUp'], 'C0 H0 R1 N1 (track 0): status 0x00; in ALPHA'],
      [['End', 'Control'], 'C1 H1 R5 N1 (track 3): not in the dump, though a read asked for it; in BETA'],
      [['Home', 'Control'], 'C0 H0 R1 N1 (track 0): status 0x00; in ALPHA'],
    ];
    for (const [[key, modifier], said] of steps) {
      await press(page, key, modifier);
      assert.equal(await details(page), said, `after ${modifier ? modifier + '+' : ''}${key}`);
    }
    assert.equal(await page.$eval('.disk-map-canvas', (c) => c.dataset.current), '0 0 0 1 1');
    await press(page, 'Tab');
    assert.equal(await active(page), 'after');
    await press(page, 'Tab', 'Shift');
    assert.equal(await active(page), 'disk-map-canvas');
    await press(page, 'Tab', 'Shift');
    assert.equal(await active(page), 'before');
    assert.deepEqual(errors, []);
    await page.close();
  });

  await test('a damaged file links to its cells: focusSector, focusFile; the pointer shows a cell', async () => {
    const {page, errors} = await openMap(browser, address);
    assert.equal(await page.evaluate(() => window.map.focusSector(1, 1, 5)), true);
    assert.equal(await active(page), 'disk-map-canvas');
    assert.equal(await details(page), 'C1 H1 R5 N1 (track 3): not in the dump, though a read asked for it; in BETA');
    assert.equal(await page.evaluate(() => window.map.focusSector(9, 9, 9)), false);
    assert.equal(await page.evaluate(() => window.map.focusFile('ALPHA')), true);
    assert.equal(await details(page), 'C0 H1 R2 N1 (track 1): status 0xB0, flagged by the dump; in ALPHA');
    assert.equal(await page.evaluate(() => window.map.focusFile('NONE')), false);
    const box = await page.evaluate(() => window.map.sectorBox(1, 0, 4));
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await details(page), 'C1 H0 R4 N1 (track 2): 100 of 256 bytes, short (status 0x00); in BETA');
    const other = await page.evaluate(() => window.map.sectorBox(1, 1, 2));
    await page.mouse.click(other.x + other.width / 2, other.y + other.height / 2);
    await page.mouse.move(0, 0);
    assert.equal(await details(page), 'C1 H1 R2 N1 (track 3): status 0x00; in no file');
    await press(page, 'ArrowLeft');
    assert.equal(await details(page), 'C1 H1 R1 N1 (track 3): status 0x00; in no file');
    assert.deepEqual(errors, []);
    await page.close();
  });

  await test('in Japanese, and switched to English', async () => {
    const {page, errors} = await openMap(browser, address, {files: [kAlpha, kBeta], later: [], language: 'ja'});
    const summary = () => page.$eval('.disk-map-summary', (e) => e.textContent);
    assert.equal(await summary(), 'ディスク 1: 4 トラック、16 セクタ、ファイル 2 個。エラー 1、データ不足 1、欠落 1。');
    assert.deepEqual(await page.$$eval('.disk-map-marks li', (items) => items.map((li) => li.textContent)), [
      'C0 H1 R2 N1（トラック 1）: ステータス 0xB0、ダンプがエラーと記録。ファイル: ALPHA',
      'C1 H0 R4 N1（トラック 2）: 256 バイト中 100 バイト、データ不足（ステータス 0x00）。ファイル: BETA',
      'C1 H1 R5 N1（トラック 3）: ダンプになし（読み込みが求めたセクタ）。ファイル: BETA',
    ]);
    await page.evaluate(() => window.map.setTexts(diskMapTexts.en));
    assert.equal(await summary(), 'Disk 1: 4 tracks, 16 sectors; 2 files; 1 flagged, 1 short, 1 missing.');
    assert.deepEqual(await page.$$eval('.disk-map-key li', (items) => items.map((li) => li.textContent)),
                     ['flagged by the dump', 'short', 'missing', 'in two files', 'in no file']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  await test('a wide disk at 390 px: the page does not scroll sideways, the map scrolls to the current cell',
             async () => {
    const page = await browser.newPage();
    await page.setViewport({width: 390, height: 700});
    await page.goto(address, {waitUntil: 'load'});
    // 160 tracks of 26 sectors, one file over all of them, none damaged.
    const result = await page.evaluate(() => {
      const sectors = [];
      for (let track = 0; track < 160; ++track) {
        for (let r = 1; r <= 26; ++r) {
          sectors.push({track, c: track >> 1, h: track & 1, r, n: 1, status: 0, length: 256});
        }
      }
      const from = [...Array(160).keys()].map((track) => ({track, c: track >> 1, h: track & 1, r: 1, count: 26, n: 1}));
      const map = createDiskMap({index: 0, sectors}, [{disk: 0, name: 'ALL', written_as: 'ALL', from, damaged: []}]);
      document.getElementById('maps').append(map.element);
      window.map = map;
      return map.summary();
    });
    assert.equal(result, 'Disk 0: 160 tracks, 4,160 sectors; 1 file; no damaged sector.');
    await frames(page);
    const widths = () => page.evaluate(() => {
      const box = document.querySelector('.disk-map-box');
      return {page: document.documentElement.scrollWidth, box: box.clientWidth, inside: box.scrollWidth,
              left: box.scrollLeft, top: box.scrollTop};
    });
    const before = await widths();
    assert.ok(before.page <= 390, `the page is ${before.page} px wide`);
    assert.ok(before.inside > before.box, 'the map scrolls within its box');
    await page.evaluate(() => window.map.canvas.focus());
    await press(page, 'End', 'Control');
    assert.equal(await details(page), 'C79 H1 R26 N1 (track 159): status 0x00; in ALL');
    const after = await widths();
    assert.ok(after.left > 0 && after.top > 0, `scrolled to the last cell: ${JSON.stringify(after)}`);
    const box = await page.evaluate(() => window.map.sectorBox(79, 1, 26));
    const view = await page.evaluate(() => document.querySelector('.disk-map-box').getBoundingClientRect().toJSON());
    assert.ok(box.x >= view.left && box.x + box.width <= view.right &&
              box.y >= view.top && box.y + box.height <= view.bottom, 'the current cell is in view');
    await page.close();
  });

  await browser.close();
  server.close();
  finish();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
