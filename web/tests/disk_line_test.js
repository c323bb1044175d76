// The worker's reader of a disk line against the tool's lines, in Node.js:
// the worker's script (web/worker.js) is run on its own, with no module
// and no page, and each `disk` line the native tool prints for the test
// images is read as the worker reads it. The worker reads a line's
// sectors from its bytes in the order the tool declares and writes them
// (tool/report/disk_listing.h, kSectorFields; tests/json_line_test.cpp
// holds the writer to it): each line is to be read that way, not parsed
// whole, and to give what the line's JSON says.
//
// Environment: TUNERIP_WORKER (web/worker.js), TUNERIP_NATIVE (the native
// tool), TUNERIP_IMAGES (the test images), TUNERIP_SCRATCH (a folder to
// work in).
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const images = process.env.TUNERIP_IMAGES;
const scratch = process.env.TUNERIP_SCRATCH;

// The worker's script in a context of its own: a module that is never
// made, so that it runs nothing but its own definitions.
function workerParser() {
  const never = () => new Promise(() => {});
  const context = vm.createContext({
    TextDecoder, TextEncoder, atob, performance, kToolWasm: '', self: {}, setTimeout: () => {},
    WebAssembly: {compile: never}, createTunerip: never,
  });
  vm.runInContext(fs.readFileSync(process.env.TUNERIP_WORKER, 'utf8'), context);
  return vm.runInContext('({kSectorFields, kSectorsKey, parseLine, sectorsFromBytes, indexOfBytes})', context);
}

// The `disk` lines of the native tool's run over `image`, as it prints them.
function diskLines(image) {
  const dir = path.join(scratch, path.basename(image));
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const run = childProcess.spawnSync(path.resolve(process.env.TUNERIP_NATIVE), ['--json', '-n', '--', path.resolve(image)],
                                     {cwd: dir});
  if (run.error) throw run.error;
  const lines = [];
  let start = 0;
  for (let end = run.stdout.indexOf(0x0a); end >= 0; end = run.stdout.indexOf(0x0a, start)) {
    const line = run.stdout.subarray(start, end);
    if (JSON.parse(line).type === 'disk') lines.push(new Uint8Array(line));
    start = end + 1;
  }
  return lines;
}

const worker = workerParser();
const decoder = new TextDecoder('utf-8');
let sectors = 0;
const names = fs.readdirSync(images).filter((name) => name.endsWith('.d88')).sort();
for (const name of names) {
  for (const bytes of diskLines(path.join(images, name))) {
    const line = JSON.parse(decoder.decode(bytes));
    for (const sector of line.sectors) assert.deepEqual(Object.keys(sector), [...worker.kSectorFields], name);
    // Read from the bytes, not parsed whole.
    const at = worker.indexOfBytes(bytes, worker.kSectorsKey) + worker.kSectorsKey.length;
    assert.notEqual(worker.sectorsFromBytes(bytes, at), null, `${name}: disk ${line.index} not read from its bytes`);
    const message = worker.parseLine(bytes, decoder);
    assert.deepEqual(Array.from(message.sectors), line.sectors.flatMap((s) => worker.kSectorFields.map((f) => s[f])));
    assert.equal(JSON.stringify({...message, sectors: line.sectors}), JSON.stringify(line), name);
    sectors += line.sectors.length;
  }
}
assert.ok(sectors > 0, 'no sector listed');
console.log(`ok - ${sectors} sectors of the disk lines of ${names.join(', ')}, read as the worker reads them`);
