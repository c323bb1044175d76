// The page in headless Chromium, against a native build of the tool.
//
// Each case drops images on the page (or gives them to its file picker),
// waits for the run, downloads the ZIP the page offers, and compares every
// file in it byte for byte with the files the native tool writes for the
// same image, the page's names with the names the tool makes for Windows,
// and the disks, files, messages and maps shown with the native tool's
// --json lines. The site
// is served on 127.0.0.1, and opened once from file://; the page may load
// its own files and nothing else.
//
// Environment: TUNERIP_SITE (the site folder), TUNERIP_NATIVE (the native
// tool), TUNERIP_IMAGES (sample.d88 and the images of make_web_images),
// TUNERIP_SCRATCH (a folder to work in), TUNERIP_SCREENSHOT (where the
// screenshot goes), TUNERIP_CHROMIUM (the browser; default: chromium on
// PATH).
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const url = require('node:url');
const zlib = require('node:zlib');
const fflate = require('fflate');
const {launchChromium, testRunner} = require('./chromium.js');

const site = process.env.TUNERIP_SITE;
const native = process.env.TUNERIP_NATIVE;
const images = process.env.TUNERIP_IMAGES;
const scratch = process.env.TUNERIP_SCRATCH;
const screenshot = process.env.TUNERIP_SCREENSHOT;

// A run of the page may take this long, in milliseconds.
const kRunTimeout = 60000;
// The general-purpose flag of a ZIP entry whose name is UTF-8.
const kUtf8NameFlag = 0x0800;
// The status bytes of a sound sector: normal data, deleted data.
const kSoundStatuses = [0x00, 0x10];

// The names that names.d88 stores, as the native tool on this system
// writes them (the disk's bytes, a separator as `_`), beside the names the
// page gives them: code page 932 decoded, with the Windows rules.
const kNames = [
  ['835c83748367', 'ソフト'],
  ['434f4e', '_CON'],
  ['415f42', 'A_B'],
  ['454e442e', 'END_'],
  ['513f', 'Q_'],
  ['82a08160', 'あ～'],
  ['b1b2b3', 'ｱｲｳ'],
  ['fd58', '_X'],
  ['4e494e454259544553', 'NINEBYTES'],
];

function freshDir(dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  return dir;
}

// The native tool over one image, as the page runs it: the image under its
// own name in a fresh folder, the working one, with `--json -b`. Its
// status, its JSON lines, the folder -b made (null if none), the files in
// it keyed by the hex of each name's bytes, and their `file` lines keyed
// alike.
function nativeRun(image) {
  const dir = freshDir(path.join(scratch, 'native', path.basename(image)));
  fs.copyFileSync(path.join(images, image), path.join(dir, image));
  const run = childProcess.spawnSync(native, ['--json', '-b', '--', image], {cwd: dir});
  const lines = run.stdout.toString('utf8').split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  const folder = fs.readdirSync(dir, {withFileTypes: true}).find((entry) => entry.isDirectory())?.name ?? null;
  const files = new Map();
  if (folder !== null) {
    const inside = path.join(dir, folder);
    for (const name of fs.readdirSync(inside, {encoding: 'buffer'})) {
      files.set(name.toString('hex'), fs.readFileSync(Buffer.concat([Buffer.from(inside + '/'), name])));
    }
  }
  const fileLines = new Map();
  for (const line of lines) {
    if (line.type === 'file' && line.written) {
      fileLines.set(line.written_as_bytes ?? Buffer.from(line.written_as).toString('hex'), line);
    }
  }
  return {status: run.status, lines, folder, files, fileLines};
}

// The native tool over an archive, as the page runs it (a drop is handed
// to the tool as it is): `bytes` under `name` in a fresh folder, the
// working one, with `--json -b`. For each of its images (its members), in
// order, what nativeRun gives for an image: its lines (from its `image`
// line to its `image_end`), the last part of its folder, its files keyed by
// the hex of each name's bytes (read where its `file` line says it went)
// and their lines; and all the run's lines.
function nativeArchiveRun(name, bytes) {
  const dir = freshDir(path.join(scratch, 'native-archive', name));
  fs.writeFileSync(path.join(dir, name), bytes);
  const run = childProcess.spawnSync(native, ['--json', '-b', '--', name], {cwd: dir});
  const lines = run.stdout.toString('utf8').split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
  const images = [];
  let current = null;
  for (const line of lines) {
    if (line.type === 'image') {
      current = {status: run.status, lines: [], folder: line.folder.split('/').pop(), files: new Map(),
                 fileLines: new Map()};
      images.push(current);
    }
    if (current === null) continue;
    current.lines.push(line);
    if (line.type === 'file' && line.written) {
      const key = line.written_as_bytes ?? Buffer.from(line.written_as).toString('hex');
      const written = line.path_bytes ? Buffer.concat([Buffer.from(dir + '/'), Buffer.from(line.path_bytes, 'hex')])
                                      : path.join(dir, line.path);
      current.fileLines.set(key, line);
      current.files.set(key, fs.readFileSync(written));
    }
    if (line.type === 'image_end') current = null;
  }
  return {images, lines};
}

// The site on 127.0.0.1: its own files, nothing else; every request asked
// is kept.
function serve(requests) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain'};
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- The page ---------------------------------------------------------------

// What the pages' scripts threw and did not catch, for a test at the end:
// a fault of the page's own (its warm-up at load, say) that no other test
// would see.
const pageErrors = [];

async function openPage(browser, address, downloads, languages = null) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(`${address}: ${error.message}`));
  if (languages) {
    await page.evaluateOnNewDocument((languages) => {
      Object.defineProperty(navigator, 'languages', {get: () => languages});
    }, languages);
  }
  const seen = [];
  page.on('request', (request) => seen.push(request.url()));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await page.goto(address, {waitUntil: 'load'});
  return {page, seen};
}

// Drops the images, File objects made in the page from their bytes, on the
// drop area, as a drag from the desktop does. Each is a name in the images'
// folder, or {name, bytes}.
async function dropImages(page, names, ...later) {
  const drops = [names, ...later].map((list) => list.map((entry) => {
    const {name, bytes} = typeof entry === 'string' ? {name: entry, bytes: fs.readFileSync(path.join(images, entry))}
                                                     : entry;
    return {name, base64: Buffer.from(bytes).toString('base64')};
  }));
  // Drops after the first come at once, while its run goes on.
  await page.evaluate((drops) => {
    for (const files of drops) {
      const transfer = new DataTransfer();
      for (const {name, base64} of files) {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], name));
      }
      const target = document.getElementById('drop');
      target.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: transfer}));
      target.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));
    }
  }, drops);
}

async function pickImages(page, names) {
  const input = await page.$('#picker');
  await input.uploadFile(...names.map((name) => path.join(images, name)));
}

// What the page shows for each image once the run is done, and its maps
// made (each a task after the frame that first shows it).
async function shown(page) {
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done',
                             {timeout: kRunTimeout});
  await page.waitForFunction(() => !document.querySelector('figure.disk-map[aria-busy]'), {timeout: kRunTimeout});
  return page.evaluate(() =>
    [...document.querySelectorAll('#results section.image')].map((section) => ({
      name: section.querySelector('h2').textContent,
      source: section.querySelector('.source')?.textContent ?? null,
      outcome: section.querySelector('.outcome').textContent,
      heading: section.querySelector('.problems')?.previousElementSibling.textContent ?? null,
      problems: [...section.querySelectorAll('.problems li')].map((li) => ({
        message: li.querySelector('.message').textContent,
        original: li.querySelector('.original')?.textContent ?? null,
        detail: li.querySelector('.detail')?.textContent ?? null,
        count: li.querySelector('.count')?.textContent ?? null,
      })),
      notes: [...section.querySelectorAll('.note .message')].map((p) => p.textContent),
      disks: [...section.querySelectorAll('.disks p.disk')].map((p) => p.textContent),
      maps: section.querySelectorAll('.disks figure.disk-map').length,
      files: [...section.querySelectorAll('.files tbody tr')].map((tr) => ({
        name: tr.querySelector('a').textContent,
        download: tr.querySelector('a').download,
        size: tr.querySelector('.size').textContent,
        crc32: tr.querySelector('.crc32').textContent,
        complete: tr.querySelector('.complete').firstChild.textContent,
      })),
      zip: section.querySelector('.zip-control')?.dataset.zip ?? null,
      stderr: section.querySelector('pre.stderr')?.textContent ?? null,
    })));
}

// What the page shows for each drop that was not a bare image: its name,
// what came of it, and what it passed over.
function shownDrops(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#results section.source')].map((section) => ({
      name: section.querySelector('h2').textContent,
      text: section.querySelector('p').textContent,
      passed: [...section.querySelectorAll('.passed li')].map((li) => li.querySelector('.name').textContent),
    })));
}

// Clicks the link whose download name is `name`, or the button that makes
// the ZIP of that name (the page saves it once made), and reads the file
// the browser saved.
async function download(page, downloads, name) {
  const target = path.join(downloads, name);
  fs.rmSync(target, {force: true});
  await page.evaluate((name) => {
    const link = [...document.querySelectorAll('a[download]')].find((a) => a.download === name) ??
                 [...document.querySelectorAll('button.zip')].find((b) => b.dataset.zip === name);
    link.click();
  }, name);
  const deadline = Date.now() + kRunTimeout;
  while (!fs.existsSync(target)) {
    if (Date.now() > deadline) throw new Error(`no download of ${name}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return fs.readFileSync(target);
}

// The entries of a ZIP, each with its bytes, whether its name carries the
// UTF-8 flag and its CRC-32 (read from the central directory).
function unzip(bytes) {
  const entries = fflate.unzipSync(new Uint8Array(bytes));
  const flags = new Map();
  const crcs = new Map();
  const view = Buffer.from(bytes);
  const central = Buffer.from([0x50, 0x4b, 0x01, 0x02]);
  for (let at = view.indexOf(central); at >= 0; at = view.indexOf(central, at + central.length)) {
    const flag = view.readUInt16LE(at + 8);
    const length = view.readUInt16LE(at + 28);
    const name = view.subarray(at + 46, at + 46 + length).toString('utf8');
    flags.set(name, flag);
    crcs.set(name, view.readUInt32LE(at + 16));
  }
  return {entries, flags, crcs};
}

// A ZIP of `entries` ({name, bytes, shiftJis, stored}), deflated unless
// `stored`; an entry with
// `shiftJis` (its name's bytes, in hex) is stored under those bytes without
// the UTF-8 flag, as Japanese archivers write names. (fflate writes the
// name given, flagged only when it is not ASCII: a placeholder of as many
// ASCII bytes is written, then overwritten in both headers.)
function zipOf(entries) {
  const files = {};
  const placeholders = [];
  entries.forEach(({name, bytes, shiftJis, stored}, i) => {
    const data = [new Uint8Array(bytes), {level: stored ? 0 : 6}];
    if (shiftJis) {
      const raw = Buffer.from(shiftJis, 'hex');
      const placeholder = `${i}`.padStart(raw.length, '#');
      placeholders.push([Buffer.from(placeholder), raw]);
      files[placeholder] = data;
    } else {
      files[name] = data;
    }
  });
  const zip = Buffer.from(fflate.zipSync(files));
  for (const [placeholder, raw] of placeholders) {
    let found = 0;
    for (let at = zip.indexOf(placeholder); at >= 0; at = zip.indexOf(placeholder, at + raw.length)) {
      raw.copy(zip, at);
      ++found;
    }
    assert.equal(found, 2, 'the placeholder name in both headers');
  }
  return zip;
}

// The accessibility rules axe-core checks, over the page as it is: none
// broken.
async function checkAccessible(page, what) {
  const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  for (const width of [1280, 390]) {
    await page.setViewport({width, height: 900});
    // The page's policy allows no script but its own; the test's
    // evaluation is not subject to it.
    if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axe);
    const violations = await page.evaluate(async () => {
      const found = await window.axe.run(document, {resultTypes: ['violations']});
      return found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    assert.deepEqual(violations, [], `${what} at ${width} px`);
    // Nothing overruns the page sideways.
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= width, `${what} at ${width} px: ${wide} px wide`);
  }
}

// --- Checks -------------------------------------------------------------------

// A warning's text with the file it names quoted, as the page shows it:
// “NAME” in English, 「NAME」 in Japanese.
function quoted(text, line, lang) {
  if (line.file === null || line.file === undefined) return text;
  const around = {'part-unread': {en: ['Part of ', ' could not be read.'], ja: ['', 'の一部を読み込めませんでした.']},
                  'not-written': {en: ['Could not write ', '.'], ja: ['', 'を書き出せませんでした.']}}[line.code][lang];
  const [open, close] = lang === 'en' ? ['“', '”'] : ['「', '」'];
  assert.ok(text.startsWith(around[0]) && text.endsWith(around[1]), text);
  return around[0] + open + text.slice(around[0].length, text.length - around[1].length) + close + around[1];
}

// The warnings and failures of a run's lines as the English page lists
// them: each in English with the tool's Japanese beside it, a failure with
// its path and reason, a refused name's warning with why, identical ones
// once, with their number.
function expectedProblems(lines) {
  const groups = new Map();
  const refused = new Map();
  for (const line of lines) {
    if (line.type === 'file' && line.refused !== null) refused.set(`${line.disk} ${line.name}`, line.refused);
    if (line.type !== 'warning' && line.type !== 'failure') continue;
    let detail = null;
    if (line.type === 'failure') detail = `${line.path}: ${line.reason}`;
    if (line.code === 'not-written') detail = refused.get(`${line.disk} ${line.file}`);
    const item = {message: quoted(line.english, line, 'en'), original: quoted(line.message, line, 'ja'), detail};
    const key = JSON.stringify(item);
    groups.set(key, {...item, count: (groups.get(key)?.count ?? 0) + 1});
  }
  return [...groups.values()].map((g) => ({...g, count: g.count > 1 ? `×${g.count}` : null}));
}

// The English page's line for a disk.
function diskText(d) {
  return `Disk ${d.index} “${d.name}”${d.kind === null ? '' : ` (${d.kind})`}: ${d.why}`;
}

// The English page's lines for the disks of a run, and how many maps: a
// disk of no sector has none, and a row of such disks passed over, of one
// name and reason, is one line.
function expectedDisks(lines) {
  const groups = [];
  for (const d of lines.filter((line) => line.type === 'disk')) {
    const last = groups[groups.length - 1]?.at(-1);
    const bare = (x) => x.sectors.length === 0 && x.kind === null;
    if (last && bare(last) && bare(d) && last.name === d.name && last.why === d.why && d.index === last.index + 1) {
      groups[groups.length - 1].push(d);
    } else {
      groups.push([d]);
    }
  }
  return {
    texts: groups.map((g) => (g.length === 1 ? diskText(g[0])
                                             : `Disks ${g[0].index} to ${g.at(-1).index} (${g.length}) “${g[0].name}”: ` +
                                               g[0].why)),
    maps: groups.filter((g) => g[0].sectors.length > 0).length,
  };
}

// The page's account of one image against the native run over `image` (or
// the native run given, one of nativeArchiveRun's images), the English
// page's. `names` maps the hex of a native name to the page's
// name (identity when absent); `shownAs` is the image's name on the page
// and `folder` the name the page gives the tool's folder, where they differ
// from the native run's; `problems` false where the warnings name files as
// only the browser's build names them.
async function checkImage(page, result, image, names = new Map(),
                          {shownAs = image, folder = null, problems = true} = {}) {
  const expected = typeof image === 'string' ? nativeRun(image) : image;
  const {lines} = expected;
  assert.equal(result.name, shownAs);
  const disks = expectedDisks(lines);
  assert.deepEqual(result.disks, disks.texts);
  assert.equal(result.maps, disks.maps);
  assert.deepEqual(result.notes, lines.filter((line) => line.type === 'note').map((line) => line.english));
  if (problems) assert.deepEqual(result.problems, expectedProblems(lines));
  assert.equal(result.zip, expected.files.size > 0 ? `${folder ?? expected.folder}.zip` : null);
  const pageName = (hex) => names.get(hex) ?? Buffer.from(hex, 'hex').toString('latin1');
  const want = new Map([...expected.files].map(([hex, bytes]) => [pageName(hex), bytes]));
  const wantLines = new Map([...expected.fileLines].map(([hex, line]) => [pageName(hex), line]));
  assert.deepEqual(result.files.map((f) => f.name).sort(), [...want.keys()].sort());
  for (const file of result.files) {
    const line = wantLines.get(file.name);
    assert.equal(file.download, file.name);
    assert.equal(file.size, want.get(file.name).length.toLocaleString('en'));
    assert.equal(file.crc32, line.crc32);
    assert.equal(file.complete === 'yes', line.complete, `${file.name}: complete`);
  }
  return {expected, want};
}

// Every file of a ZIP, under `prefix`, is the native file of that name.
function checkZip(zip, want, prefix = '') {
  const {entries, flags, crcs} = unzip(zip);
  const files = Object.keys(entries).filter((name) => !name.endsWith('/'));
  assert.deepEqual(files.sort(), [...want.keys()].map((name) => prefix + name).sort());
  for (const [name, bytes] of want) {
    assert.ok(Buffer.from(entries[prefix + name]).equals(bytes), `${prefix}${name}: bytes differ`);
    assert.equal(crcs.get(prefix + name), zlib.crc32(bytes), `${prefix}${name}: CRC-32`);
    const ascii = /^[\x20-\x7e]*$/.test(prefix + name);
    assert.equal((flags.get(prefix + name) & kUtf8NameFlag) !== 0, !ascii, `${prefix}${name}: UTF-8 flag`);
  }
}

function checkRequests(seen, allowed) {
  for (const address of seen) {
    assert.ok(address.startsWith('blob:') || allowed(address), `a request outside the site: ${address}`);
  }
}

// --- Cases ----------------------------------------------------------------------

async function main() {
  freshDir(scratch);
  const requests = [];
  const server = await serve(requests);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const siteFiles = new Set(fs.readdirSync(site));
  const ownFile = (address) => {
    const u = new URL(address);
    return u.origin === origin && siteFiles.has(u.pathname.slice(1) || 'index.html');
  };
  const browser = await launchChromium(freshDir(path.join(scratch, 'profile')));
  const downloads = freshDir(path.join(scratch, 'downloads'));
  const {test, finish} = testRunner();

  await test('the sample image, dropped: every file, its name and its bytes, and the messages', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    // The page can open no connection, not even to its own server.
    const fetched = await page.evaluate((address) => fetch(address).then(() => 'fetched', () => 'refused'),
                                        origin + '/index.html');
    assert.equal(fetched, 'refused');
    // The language, then the file picker, are the first stops of the
    // keyboard.
    for (const id of ['language', 'picker']) {
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), id);
    }
    await checkAccessible(page, 'the English page before a run');
    // The bar's values as the run goes: it moves within the one image.
    await page.evaluate(() => {
      window.progressSeen = [];
      const bar = document.getElementById('progress');
      new MutationObserver(() => window.progressSeen.push(bar.value / bar.max))
        .observe(bar, {attributes: true, attributeFilter: ['value', 'max']});
    });
    await dropImages(page, ['sample.d88']);
    const [result] = await shown(page);
    const shares = await page.evaluate(() => window.progressSeen);
    assert.ok(shares.some((share) => share > 0 && share < 1), `the bar: ${shares}`);
    assert.equal(result.outcome, 'Finished.');
    assert.equal(result.disks.length, 4);
    const {want} = await checkImage(page, result, 'sample.d88');
    assert.equal(want.size, 19);
    assert.equal(result.zip, 'sample.zip');
    checkZip(await download(page, downloads, 'sample.zip'), want);
    assert.ok((await download(page, downloads, 'BOSS')).equals(want.get('BOSS')));
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a damaged image, from the file picker: the warnings set apart, status in words', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await pickImages(page, ['damaged.d88']);
    const [result] = await shown(page);
    assert.equal(result.outcome, 'Finished with warnings.');
    assert.equal(result.problems.length, 2);
    const {want} = await checkImage(page, result, 'damaged.d88');
    checkZip(await download(page, downloads, 'damaged.zip'), want);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a name no system can create: passed over with a warning and why, the files after it written',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['stopped.d88']);
    const [result] = await shown(page);
    const {expected, want} = await checkImage(page, result, 'stopped.d88');
    assert.equal(expected.status, 1);
    assert.deepEqual([...want.keys()], ['FIRST', 'LAST']);
    // The warning in English beside the tool's Japanese, with why its file
    // line says the name was refused.
    assert.deepEqual(result.problems, [{message: 'Could not write “.”.', original: '「.」を書き出せませんでした.',
                                        detail: 'not a valid file name', count: null}]);
    assert.equal(result.heading, 'Warnings');
    assert.equal(result.outcome, 'Finished with warnings.');
    checkZip(await download(page, downloads, 'stopped.zip'), want);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a text file: no disk, no file, finished, with the tool\'s note set apart', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['notes.txt']);
    const [result] = await shown(page);
    assert.equal(result.outcome, 'Finished.');
    // The tool notes where the file ends: inside what would be a disk header.
    assert.deepEqual(result.notes, ['image ends 39 bytes into the header of disk 0; nothing after it is read',
                                    'No disk could be recognised.']);
    assert.deepEqual(result.problems, []);
    assert.deepEqual(result.disks, []);
    assert.equal(result.zip, null);
    await checkImage(page, result, 'notes.txt');
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('two images at once after an earlier run: one ZIP with a folder each, Windows names', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['notes.txt']);
    await shown(page);
    await dropImages(page, ['damaged.d88', 'names.d88']);
    await page.waitForFunction(() => document.querySelectorAll('#results section.image').length === 2 &&
                                   document.getElementById('status').textContent.startsWith('Done'),
                               {timeout: kRunTimeout});
    const [damaged, names] = await shown(page);
    const first = await checkImage(page, damaged, 'damaged.d88');
    const second = await checkImage(page, names, 'names.d88', new Map(kNames));
    assert.deepEqual(names.files.map((f) => f.name), kNames.map(([, name]) => name));
    checkZip(await download(page, downloads, 'names.zip'), second.want);
    assert.ok((await download(page, downloads, 'あ～')).equals(second.want.get('あ～')));
    const zip = await download(page, downloads, 'tunerip-files.zip');
    checkZip(zip, new Map([...[...first.want].map(([n, b]) => ['damaged/' + n, b]),
                           ...[...second.want].map(([n, b]) => ['names/' + n, b])]));
    if (screenshot) {
      await page.setViewport({width: 800, height: 1000});
      await page.screenshot({path: screenshot});
    }
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('two images of one name and a text file: a folder each, the second with " (2)"', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['sample.d88', 'notes.txt', 'sample.d88']);
    await page.waitForFunction(() => document.querySelectorAll('#results section.image').length === 3 &&
                                   document.getElementById('status').textContent.startsWith('Done'),
                               {timeout: kRunTimeout});
    const [first, notes, second] = await shown(page);
    const {want} = await checkImage(page, first, 'sample.d88');
    await checkImage(page, notes, 'notes.txt');
    await checkImage(page, second, 'sample.d88', new Map(), {folder: 'sample (2)'});
    checkZip(await download(page, downloads, 'tunerip-files.zip'),
             new Map([...[...want].map(([n, b]) => ['sample/' + n, b]),
                      ...[...want].map(([n, b]) => ['sample (2)/' + n, b])]));
    checkRequests(seen, ownFile);
    await page.close();
  });

  const read = (name) => fs.readFileSync(path.join(images, name));

  await test('a ZIP of images in folders, one named in Shift_JIS without the UTF-8 flag, and a .gz', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    // ゲーム/ソフト.D88, whose ソ ends in 0x5C, a backslash in ASCII.
    const shiftJisName = '8351815b8380' + '2f' + '835c83748367' + '2e443838';
    const archive = zipOf([
      {shiftJis: shiftJisName, bytes: read('sample.d88')},
      {name: 'disks/', bytes: []},
      {name: 'disks/deep/サンプル.d88', bytes: read('damaged.d88')},
      {name: 'disks/readme.txt', bytes: Buffer.from('Not an image.\n')},
      {name: 'disks/inner.zip', bytes: zipOf([{name: 'x.d88', bytes: read('sample.d88')}])},
    ]);
    // Its record in the central directory, without the UTF-8 flag.
    const record = archive.lastIndexOf(Buffer.from(shiftJisName, 'hex')) - 46;
    assert.equal(archive.readUInt32LE(record), 0x02014b50);
    assert.equal(archive.readUInt16LE(record + 8) & kUtf8NameFlag, 0);
    const gz = Buffer.from(fflate.gzipSync(new Uint8Array(read('names.d88'))));
    await dropImages(page, [{name: 'games.zip', bytes: archive}, {name: 'names.d88.gz', bytes: gz}]);
    const [soft, deep, names] = await shown(page);
    // The tool read each as it does natively: the same images, folders,
    // lines and files as its native run over the archive.
    const games = nativeArchiveRun('games.zip', archive);
    const gzipped = nativeArchiveRun('names.d88.gz', gz);
    assert.equal(games.images.length, 2);
    assert.deepEqual(games.images.map((image) => image.folder), ['ソフト', 'サンプル']);
    const first = await checkImage(page, soft, games.images[0], new Map(), {shownAs: 'ゲーム/ソフト.D88'});
    const second = await checkImage(page, deep, games.images[1], new Map(), {shownAs: 'disks/deep/サンプル.d88'});
    const third = await checkImage(page, names, gzipped.images[0], new Map(kNames), {shownAs: 'names.d88'});
    // And the files are those of the bare images.
    assert.deepEqual(first.want, (await checkImage(page, soft, 'sample.d88', new Map(),
                                                   {shownAs: 'ゲーム/ソフト.D88', folder: 'ソフト'})).want);
    assert.deepEqual([soft.source, deep.source, names.source],
                     ['From games.zip.', 'From games.zip.', 'From names.d88.gz.']);
    assert.deepEqual(await shownDrops(page), [
      {name: 'games.zip', text: '2 images taken from it.', passed: ['disks/readme.txt', 'disks/inner.zip']},
      {name: 'names.d88.gz', text: '1 image taken from it.', passed: []},
    ]);
    checkZip(await download(page, downloads, 'ソフト.zip'), first.want);
    checkZip(await download(page, downloads, 'tunerip-files.zip'),
             new Map([...[...first.want].map(([n, b]) => ['ソフト/' + n, b]),
                      ...[...second.want].map(([n, b]) => ['サンプル/' + n, b]),
                      ...[...third.want].map(([n, b]) => ['names/' + n, b])]));
    await checkAccessible(page, 'after a run over archives');
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a damaged ZIP, a bad CRC and a file that only looks like gzip beside a good image: as natively',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    // A ZIP whose central directory is cut; one whose first member (stored)
    // has a byte changed, which its CRC-32 shows, the second intact.
    const good = zipOf([{name: 'a.d88', bytes: read('sample.d88')}]);
    const badCrc = zipOf([{name: 'first.d88', bytes: read('sample.d88'), stored: true},
                          {name: 'second.d88', bytes: read('names.d88')}]);
    const changed = badCrc.indexOf(Buffer.from('TUNE DISK'));
    assert.ok(changed > 0);
    badCrc[changed] ^= 0x20;
    const drops = [{name: 'broken.zip', bytes: good.subarray(0, good.length - 30)},
                   {name: 'crc.zip', bytes: badCrc},
                   {name: 'broken.d88.gz', bytes: Buffer.from('Not gzip at all.\n')}];
    await dropImages(page, [drops[0], drops[1], 'sample.d88', drops[2]]);
    const results = await shown(page);
    const runs = drops.map(({name, bytes}) => nativeArchiveRun(name, bytes));
    const expected = [...runs[0].images, ...runs[1].images, nativeRun('sample.d88'), ...runs[2].images];
    assert.equal(results.length, expected.length);
    const pageName = (native) => native.lines[0].member ?? native.lines[0].path;
    for (let i = 0; i < results.length; ++i) {
      await checkImage(page, results[i], expected[i], i === 2 ? new Map(kNames) : new Map(),
                       {shownAs: pageName(expected[i])});
    }
    // The bad CRC: the member's files all marked as read in part, the
    // member after it whole.
    assert.equal(results[1].name, 'first.d88');
    assert.ok(results[1].problems.some((p) => p.message === 'Part of “PROG” could not be read.'));
    assert.equal(results[1].outcome, 'Finished with warnings.');
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a member whose central record claims 3 GiB, as natively; a drop past 2 GiB in all is not run',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    // The size the archive claims for its second member, unpacked: 3 GiB
    // (the central directory's field at 24).
    const claimed = 3 * 1024 * 1024 * 1024;
    const archive = zipOf([{name: 'a/first.d88', bytes: read('sample.d88')},
                           {name: 'b/huge.d88', bytes: read('damaged.d88'), stored: true}]);
    const central = archive.lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
    assert.equal(archive.toString('latin1', central + 46, central + 46 + 10), 'b/huge.d88');
    archive.writeUInt32LE(claimed, central + 24);
    await dropImages(page, [{name: 'big.zip', bytes: archive}]);
    const [first, huge] = await shown(page);
    const big = nativeArchiveRun('big.zip', archive);
    await checkImage(page, first, big.images[0], new Map(), {shownAs: 'a/first.d88'});
    await checkImage(page, huge, big.images[1], new Map(), {shownAs: 'b/huge.d88'});
    // A file of 2 GiB and a byte (a Blob of one part many times over, which
    // costs the page no more than the part) is not read; the image after
    // it is.
    await page.evaluate((sample) => {
      const part = new Blob([new Uint8Array(1024 * 1024)]);
      const huge = new File([...Array(2048).fill(part), new Uint8Array(1)], 'huge.d88');
      const transfer = new DataTransfer();
      transfer.items.add(huge);
      transfer.items.add(new File([new Uint8Array(sample)], 'sample.d88'));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true,
                                                                           dataTransfer: transfer}));
    }, [...read('sample.d88')]);
    const [after] = await shown(page);
    await checkImage(page, after, 'sample.d88');
    assert.deepEqual(await shownDrops(page), [
      {name: 'huge.d88',
       text: 'This file would take the drop past the 2 GiB of images that one drop may hold: it was passed over.',
       passed: []},
    ]);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('an LZH and a 7z: each member\'s files byte for byte those of the native run over the archive',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['game.lzh', 'disk.7z']);
    const [game, disk] = await shown(page);
    const lzh = nativeArchiveRun('game.lzh', read('game.lzh'));
    const sevenZip = nativeArchiveRun('disk.7z', read('disk.7z'));
    const {want: gameFiles} = await checkImage(page, game, lzh.images[0], new Map(), {shownAs: 'GAME.D88'});
    // A name the 7z keeps in UTF-16, made UTF-8 in the module's locale.
    const {want: diskFiles} = await checkImage(page, disk, sevenZip.images[0], new Map(),
                                               {shownAs: 'ディスク/マーク.d88'});
    assert.deepEqual([game.source, disk.source], ['From game.lzh.', 'From disk.7z.']);
    assert.deepEqual(await shownDrops(page), [
      {name: 'game.lzh', text: '1 image taken from it.', passed: []},
      {name: 'disk.7z', text: '1 image taken from it.', passed: []},
    ]);
    checkZip(await download(page, downloads, 'tunerip-files.zip'),
             new Map([...[...gameFiles].map(([n, b]) => ['game/' + n, b]),
                      ...[...diskFiles].map(([n, b]) => ['disk/' + n, b])]));
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('images named CON, <img …>, with an ESC and con: Windows folder and ZIP names, " (2)"', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    const names = ['CON.d88', '<img src=x onerror=alert(1)>.d88', 'name\x1b[31mesc.d88', 'con.d88'];
    const folders = ['_CON', '_img src=x onerror=alert(1)_', 'name_[31mesc', '_con (2)'];
    await dropImages(page, names.map((name) => ({name, bytes: read('sample.d88')})));
    const shownImages = await shown(page);
    assert.equal(shownImages.length, names.length);
    let want = null;
    for (let i = 0; i < names.length; ++i) {
      ({want} = await checkImage(page, shownImages[i], 'sample.d88', new Map(),
                                 {shownAs: names[i], folder: folders[i]}));
    }
    // The names are text, never markup.
    assert.equal(await page.evaluate(() => document.querySelectorAll('#results img').length), 0);
    checkZip(await download(page, downloads, '_CON.zip'), want);
    checkZip(await download(page, downloads, 'tunerip-files.zip'),
             new Map(folders.flatMap((folder) => [...want].map(([n, b]) => [`${folder}/${n}`, b]))));
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('the Japanese page, then the English: identical warnings once, a long list, the Tab order',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads, ['ja-JP', 'ja']);
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');
    assert.equal(await page.title(), 'tunerip: D88 ディスクイメージのファイル');
    assert.equal(await page.$eval('label[for=language]', (e) => e.textContent), '言語');
    await checkAccessible(page, 'the Japanese page before a run');
    await dropImages(page, ['many.d88']);
    let [result] = await shown(page);
    assert.equal(await page.$eval('#status', (e) => e.textContent), '完了: 1 個のイメージ。');
    assert.equal(result.outcome, '警告付きで完了しました。');
    assert.equal(result.heading, '警告');
    assert.deepEqual(result.problems,
                     [{message: '「TWIN」の一部を読み込めませんでした.', original: null, detail: null, count: '×2'}]);
    // TWIN, two entries of disk 0, is one name in its map's legend and
    // caption, and once in what its cells say.
    const legend = await page.$$eval('.disk-map-legend', (lists) =>
      [...lists[0].querySelectorAll('.disk-map-name')].map((e) => e.textContent));
    assert.equal(legend.filter((name) => name === 'TWIN').length, 1);
    assert.equal(new Set(legend).size, legend.length);
    assert.match(await page.$eval('.disk-map-summary', (e) => e.textContent), /ファイル 109 個/);
    // The first files, and the rest behind a button.
    assert.equal(result.files.length, 200);
    await page.focus('button.show-all');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('.files tbody tr').length === 219);
    // The keyboard's place: the first file added.
    assert.ok(await page.evaluate(() => document.activeElement === document.querySelectorAll('.files a.file')[200]));
    await checkAccessible(page, 'the Japanese page after a run');

    await page.select('#language', 'en');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await page.title(), 'tunerip: the files of D88 disk images');
    await page.waitForFunction(() => document.querySelectorAll('.files tbody tr').length === 219);
    [result] = await shown(page);
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'Done: 1 image.');
    assert.equal(result.outcome, 'Finished with warnings.');
    assert.equal(result.heading, 'Warnings');
    const {want} = await checkImage(page, result, 'many.d88');

    // The image's ZIP button, then the link past the list, then the list.
    await page.focus('button.zip');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'skip');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), result.files[0].name);
    await page.focus('a.skip');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'files-end-0');
    // Then the first disk's map, one stop.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'disk-map-canvas');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelectorAll('.disk-map-canvas')[1]), true);
    checkZip(await download(page, downloads, 'many.zip'), want);
    await checkAccessible(page, 'the English page after a run');
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('an image of four disks and 500 files: every file, its CRC-32 and its bytes', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['four.d88']);
    const [result] = await shown(page);
    assert.equal(result.outcome, 'Finished.');
    assert.equal(result.maps, 4);
    // Every row, not only the first ones.
    await page.click('button.show-all');
    await page.waitForFunction(() => document.querySelectorAll('.files tbody tr').length === 500);
    const [all] = await shown(page);
    const {want} = await checkImage(page, all, 'four.d88');
    assert.equal(want.size, 500);
    checkZip(await download(page, downloads, 'four.zip'), want);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a damaged file named with a lone lead byte: its warning whole, in English and in Japanese',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['lone.d88']);
    let [result] = await shown(page);
    // The warning names the file as written, in its Windows form here (the
    // native run's names it as POSIX writes it, and is not compared).
    const name = 'AB_';
    assert.deepEqual(result.problems, [{message: `Part of “${name}” could not be read.`,
                                        original: `「${name}」の一部を読み込めませんでした.`, detail: null, count: null}]);
    const {want} = await checkImage(page, result, 'lone.d88', new Map([['414283', name]]), {problems: false});
    await page.select('#language', 'ja');
    [result] = await shown(page);
    assert.deepEqual(result.problems,
                     [{message: `「${name}」の一部を読み込めませんでした.`, original: null, detail: null, count: null}]);
    // The choice is kept for the next page: English again.
    await page.select('#language', 'en');
    checkZip(await download(page, downloads, 'lone.zip'), want);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a file whose header is missing or flagged says so; an image named -, its own image', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['header.d88', {name: '-', bytes: read('sample.d88')}]);
    const [header, dash] = await shown(page);
    await checkImage(page, header, 'header.d88');
    const complete = (name) => header.files.find((f) => f.name === name).complete;
    const what = 'its header (the 6 bytes before its data that give its length)';
    assert.equal(complete('STAGE2'), `no: ${what} missing`);
    assert.equal(complete('VOICE1'), `no: ${what} from a sector the dump flagged; bytes 0–250 from sectors the dump flagged`);
    const {want} = await checkImage(page, dash, 'sample.d88', new Map(), {shownAs: '-', folder: '-_files'});
    checkZip(await download(page, downloads, '-_files.zip'), want);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('failures outside the tool\'s run, and a run that gives no line: each a failed image, the rest run',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    // The next worker made from a script whose first image fails in the
    // file system, before the tool runs, and whose second gives the tool a
    // command line it refuses (no line, only its usage).
    await page.evaluate(() => {
      spare.terminate();
      spare = null;
      workerUrl = null;
      const source = tuneripWorker.toString();
      const failing = source
        .replace('FS.writeFile(`${input}/${drop.name}`',
                 'if (index === 0) throw new Error(\'injected\');\nFS.writeFile(`${input}/${drop.name}`')
        .replace('tool.callMain([\'--json\', \'-b\', \'--\', ',
                 'tool.callMain([...(index === 1 ? [\'--bogus\'] : [\'--json\', \'-b\']), \'--\', ');
      if (failing.split('\n').length !== source.split('\n').length + 1 || !failing.includes('--bogus')) {
        throw new Error('the worker\'s script is not as the test expects');
      }
      tuneripWorker = {toString: () => failing};
    });
    await dropImages(page, ['sample.d88', 'sample.d88', 'sample.d88']);
    const [failed, refused, good] = await shown(page);
    assert.equal(failed.outcome, 'Stopped: the tool failed in this browser (injected)');
    assert.deepEqual(failed.files, []);
    assert.equal(refused.outcome, 'Stopped: exit status 1');
    assert.match(refused.stderr, /^Usage: tunerip /);
    assert.equal(good.stderr, null);
    await checkImage(page, good, 'sample.d88');
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'Done: 3 images.');
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('a run stopped, and a drop during a run: kept unless the reader says to replace it', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    const asked = [];
    let answer = false;
    page.on('dialog', (dialog) => {
      asked.push(dialog.message());
      return answer ? dialog.accept() : dialog.dismiss();
    });
    await dropImages(page, ['sample.d88'], ['notes.txt']);
    let results = await shown(page);
    assert.deepEqual(results.map((r) => r.name), ['sample.d88']);
    assert.deepEqual(asked, ['Images are still being read. Stop that run and show the new drop in place of its results?']);
    answer = true;
    await dropImages(page, ['many.d88'], ['notes.txt']);
    results = await shown(page);
    assert.deepEqual(results.map((r) => r.name), ['notes.txt']);
    assert.equal(asked.length, 2);
    // Stopped once the first of three images is shown.
    await page.evaluate(() => {
      const observer = new MutationObserver(() => {
        if (!document.querySelector('#results section.image')) return;
        observer.disconnect();
        document.getElementById('stop').click();
      });
      observer.observe(document.getElementById('results'), {childList: true});
    });
    await dropImages(page, ['sample.d88', 'damaged.d88', 'names.d88']);
    await page.waitForFunction(() => document.getElementById('status').dataset.state === 'stopped');
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'Stopped: 1 image shown.');
    assert.equal(await page.$eval('#stop', (e) => getComputedStyle(e).display), 'none');
    assert.equal(await page.$$eval('#results section.image', (s) => s.length), 1);
    // The next drop runs as ever, asking nothing.
    await dropImages(page, ['sample.d88']);
    await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done');
    const [again] = await shown(page);
    await checkImage(page, again, 'sample.d88');
    assert.equal(asked.length, 2);
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('the Japanese page: the tool\'s reasons in Japanese, an image of zeros as one line, at 390 px',
             async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await page.select('#language', 'ja');
    await dropImages(page, ['stopped.d88', {name: 'zeros.d88', bytes: Buffer.alloc(2000000)}, 'marked.d88']);
    const [stopped, zeros] = await shown(page);
    assert.deepEqual(stopped.disks, ['ディスク 0「STOPS」 (C/D): ディスク C か D: トラック 1 のセクタが 16 個以上で、' +
                                     'アロケーションテーブルとディレクトリが検査に通りました']);
    assert.deepEqual(stopped.problems, [{message: '「.」を書き出せませんでした.', original: null,
                                         detail: 'ファイル名として使えません', count: null}]);
    // 64 disks passed over alike: one line, no map, no tab stop.
    assert.deepEqual(zeros.disks, ['ディスク 0～63 (64 枚)「」: 対象外: トラック 1 がありません']);
    assert.equal(zeros.maps, 0);
    assert.equal(await page.$$eval('section.image', (s) => s[1].querySelectorAll('[tabindex], canvas').length), 0);
    await checkAccessible(page, 'the Japanese page after a refused name, zeros and damage');
    await page.setViewport({width: 390, height: 900});
    if (screenshot) await page.screenshot({path: screenshot.replace(/\.png$/, '-390.ja.png'), fullPage: true});
    await page.select('#language', 'en');
    const [english, englishZeros] = await shown(page);
    assert.deepEqual(english.disks, (await checkImage(page, english, 'stopped.d88')).expected.lines
      .filter((line) => line.type === 'disk').map(diskText));
    assert.deepEqual(englishZeros.disks, ['Disks 0 to 63 (64) “”: passed over: track 1 is absent']);
    if (screenshot) await page.screenshot({path: screenshot.replace(/\.png$/, '-390.png'), fullPage: true});
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('the map of a damaged image: flagged, short and missing cells where the tool says', async () => {
    const {page, seen} = await openPage(browser, origin + '/', downloads);
    await dropImages(page, ['marked.d88']);
    const [result] = await shown(page);
    const {expected} = await checkImage(page, result, 'marked.d88');
    // What each disk's map marks, from the tool's lines: each sector header
    // flagged or short, then what each file's reads found (a missing
    // sector, a short one), keyed by disk and ID.
    const want = new Map();
    const key = (disk, c, h, r, n) => `${disk} ${c} ${h} ${r} ${n}`;
    for (const line of expected.lines) {
      if (line.type === 'disk') {
        for (const sector of line.sectors) {
          const short = sector.length < 128 << sector.n;
          const flagged = !kSoundStatuses.includes(sector.status);
          if (!short && !flagged) continue;
          want.set(key(line.index, sector.c, sector.h, sector.r, sector.n),
                   {state: short ? 'short' : 'flagged', status: sector.status});
        }
      } else if (line.type === 'file') {
        for (const d of line.damaged) want.set(key(line.disk, d.c, d.h, d.r, d.n), {state: d.state, status: d.status});
      }
    }
    assert.deepEqual(new Set([...want.values()].map((w) => w.state)), new Set(['flagged', 'short', 'missing']));
    const marks = await page.evaluate(() =>
      [...document.querySelectorAll('.disk-map-marks')].flatMap((list, disk) =>
        [...list.children].map((li) => ({disk, ...li.dataset}))));
    const hex = (status) => (status === null ? '' : '0x' + status.toString(16).toUpperCase().padStart(2, '0'));
    assert.deepEqual(new Map(marks.map((m) => [key(m.disk, m.c, m.h, m.r, m.n), {state: m.state, status: m.status}])),
                     new Map([...want].map(([k, w]) => [k, {state: w.state, status: hex(w.status)}])));
    // Disk B's map shows its first damaged cell (track 56) without being
    // scrolled.
    const adpcm = [...expected.fileLines.values()].find((line) => line.name === 'ADPCM');
    const first = adpcm.damaged[0];
    await page.evaluate(() => document.querySelectorAll('figure.disk-map')[1].scrollIntoView());
    await page.waitForFunction((d) => {
      const cell = run.images[0].maps.get(1).sectorBox(d.c, d.h, d.r, d.n);
      const box = document.querySelectorAll('.disk-map-box')[1].getBoundingClientRect();
      return cell.y >= box.top && cell.y + cell.height <= box.bottom;
    }, {timeout: 5000}, first);
    await page.evaluate(() => [...document.querySelectorAll('button.show-on-map')]
      .find((b) => b.textContent === 'Show ADPCM on the map').click());
    const current = await page.evaluate(() => ({
      canvas: [...document.querySelectorAll('.disk-map-canvas')].indexOf(document.activeElement),
      cell: document.activeElement.dataset.current,
      said: document.activeElement.closest('figure').querySelector('.disk-map-cell').textContent,
    }));
    assert.equal(current.canvas, adpcm.disk);
    assert.match(current.cell, new RegExp(` ${first.c} ${first.h} ${first.r} ${first.n}$`));
    assert.match(current.said, /flagged by the dump; in ADPCM$/);
    assert.equal(result.files.find((f) => f.name === 'ADPCM').complete,
                 `no: bytes ${adpcm.missing.map(([a, b]) => `${a.toLocaleString('en')}–${b.toLocaleString('en')}`)} ` +
                 `missing (zeros); bytes ${adpcm.flagged.map(([a, b]) => `${a.toLocaleString('en')}–${b.toLocaleString('en')}`)} ` +
                 'from sectors the dump flagged');
    await checkAccessible(page, 'the English page after a run, with its maps');
    if (screenshot) {
      // From the warnings on, past the files, to the map of disk B, its
      // flagged cell current.
      const shoot = async (file) => {
        await page.evaluate(() => document.querySelector('.problems').previousElementSibling.scrollIntoView());
        await page.screenshot({path: screenshot.replace(/\.png$/, file)});
      };
      await page.setViewport({width: 1000, height: 2200});
      await page.evaluate(() => document.querySelector('button.show-on-map').click());
      await shoot('-map.png');
      await page.select('#language', 'ja');
      await page.evaluate(() => [...document.querySelectorAll('button.show-on-map')][0].click());
      await shoot('-map.ja.png');
      await page.select('#language', 'en');
    }
    checkRequests(seen, ownFile);
    await page.close();
  });

  await test('the page\'s ZIP of files in shared buffers: parts crossed, empty files, CRC-32s given, in order',
             async () => {
    const {page} = await openPage(browser, origin + '/', downloads);
    // 40 MiB in one buffer (more than two of the ZIP's 16 MiB parts), cut
    // into files that end inside, at and across part edges, with empty ones
    // between; then files of a second buffer, one with its CRC-32 given as
    // the tool gives it, and an empty one of its own.
    const mib = 1024 * 1024;
    const cuts = [[0, 10 * mib], [10 * mib, 0], [10 * mib, 6 * mib], [16 * mib, 20 * mib], [36 * mib, 4 * mib],
                  [40 * mib, 0]];
    const zip = await page.evaluate(async (cuts, mib) => {
      const big = new Uint8Array(40 * mib);
      for (let i = 0; i < big.length; i += 4096) big.fill((i / 4096) & 0xff, i, i + 4096);
      const second = new TextEncoder().encode('abcdefgh');
      const entries = cuts.map(([offset, size], i) => ({path: `big/${i}`, bytes: big.subarray(offset, offset + size)}));
      entries.push({path: 'small/abc', bytes: second.subarray(0, 3), crc32: '352441c2'},
                   {path: 'small/defgh', bytes: second.subarray(3)},
                   {path: 'empty', bytes: new Uint8Array(0)});
      const progress = [];
      const blob = await makeZip(entries, (done) => progress.push(done));
      if (progress.length < 2 || progress.some((done, i) => i > 0 && done <= progress[i - 1])) {
        throw new Error(`progress: ${progress}`);
      }
      // The page's reckoning of a ZIP's size, by which it refuses one past
      // 4 GiB, is the size made.
      if (zipBytes(entries) !== blob.size) throw new Error(`${zipBytes(entries)} bytes foreseen, ${blob.size} made`);
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    }, cuts, mib);
    const big = Buffer.alloc(40 * mib);
    for (let i = 0; i < big.length; i += 4096) big.fill((i / 4096) & 0xff, i, i + 4096);
    const want = new Map(cuts.map(([offset, size], i) => [`big/${i}`, big.subarray(offset, offset + size)]));
    want.set('small/abc', Buffer.from('abc'));
    want.set('small/defgh', Buffer.from('defgh'));
    want.set('empty', Buffer.alloc(0));
    const bytes = Buffer.from(zip, 'base64');
    checkZip(bytes, want);
    assert.deepEqual(Object.keys(unzip(bytes).entries), [...want.keys()]);
    await page.close();
  });

  await test('the site opened from file://', async () => {
    const address = url.pathToFileURL(path.join(site, 'index.html')).href;
    const {page, seen} = await openPage(browser, address, downloads);
    await dropImages(page, ['sample.d88']);
    const [result] = await shown(page);
    const {want} = await checkImage(page, result, 'sample.d88');
    checkZip(await download(page, downloads, 'sample.zip'), want);
    checkRequests(seen, (a) => a.startsWith(url.pathToFileURL(site).href + '/') &&
                              siteFiles.has(decodeURIComponent(a.slice(url.pathToFileURL(site).href.length + 1))));
    await page.close();
  });

  await test('the server was asked for nothing but the site\'s files', async () => {
    for (const request of requests) {
      const name = new URL(request, origin).pathname.slice(1) || 'index.html';
      assert.ok(siteFiles.has(name), `asked for ${request}`);
    }
  });

  await test('no page threw an error', async () => {
    assert.deepEqual(pageErrors, []);
  });

  await browser.close();
  server.close();
  finish();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
