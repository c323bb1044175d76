// The Web Worker that runs the tool, and makes the ZIPs. The build puts
// this file, the module (createTunerip) and the ZIP library (fflate) into
// one function whose text the page starts as a worker from a blob URL,
// which works from file:// as well as from a server.
//
// A run: the page sends {type: 'run', drops: [File]}. Each drop is a D88
// image, a ZIP archive (each D88 image inside it, at any depth) or a gzip
// file (unpacked first, then taken as either). For each image the worker
// runs the tool once, in a module of its own (the tool keeps its reader and
// buffers in statics, set up once per process), and answers with
//   {type: 'drop', drop, name, passed, problem}  once per drop, before its
//                                    images: what an archive held that is no
//                                    image ({name, why}), and why nothing
//                                    could be taken from it ({code, detail})
//                                    or null;
//   {type: 'start', image, drop, name, source}   as each image's run starts
//                                    (source: the archive it came from, or
//                                    null);
//   {type: 'progress', image, files}  while the tool runs;
//   {type: 'files', image, blob, files}  for the files the tool wrote, a
//                                    batch at a time: their bytes one after
//                                    another in one Blob, and each file's
//                                    {name, size, offset, crc32, complete,
//                                    damaged} (crc32, complete and damaged
//                                    null where the tool's output does not
//                                    say); a Blob each would cost more than
//                                    the run on thousands of small files;
//   {type: 'message', image, message} once per warning, failure and note:
//                                    {kind, code, message, english, detail};
//   {type: 'image', image, result}    when the image is done: {name, folder,
//                                    status, fault, elapsed, outcome, disks,
//                                    stdout};
//   {type: 'done'}                    at the end.
// `folder` is the folder the tool made beside the image (`-b`; null where it
// wrote nothing), `status` the tool's exit status (null, with the fault,
// where the module failed before it ended), `elapsed` the milliseconds its
// main took, `outcome` 'finished', 'warnings' or 'stopped', `disks` the
// tool's --verbose line for each disk, `stdout` what it printed, as bytes
// (Shift_JIS).
//
// A ZIP: the page sends {type: 'zip', id, entries: [{path, blob, offset,
// size}]} (each file's bytes at `offset` in `blob`); the worker answers
// with {type: 'zip-progress', id, done, total} (bytes) as it goes and
// {type: 'zip-done', id, blob}, or {type: 'zip-failed', id, error}. The
// ZIP is store-only, streamed from the Blobs a window at a time.
//
// The benchmark's runs send {images: [{name, bytes}], zip: false} and get
// only the 'image' and 'done' messages, each result with the sizes of its
// files (files: [{name, size}]).
'use strict';

// Progress messages at most this often, in milliseconds.
const kProgressInterval = 50;
// The most one drop may unpack to, in bytes, all its images together.
const kDropUnpackLimit = 2 * 1024 * 1024 * 1024;
// A ZIP being made goes into a Blob in parts of about this many bytes.
const kZipPartBytes = 64 * 1024 * 1024;
// The files of a run go to the page in Blobs of about this many bytes, and
// a ZIP reads its Blobs in windows of as many.
const kBatchBytes = 16 * 1024 * 1024;
// The last four bytes of a gzip file: the unpacked size, modulo 2^32.
const kGzipSizeTrailer = 4;
// A gzip file's first two bytes.
const kGzipMagic = [0x1f, 0x8b];
// The compression methods of ZIP entries that can be unpacked: stored and
// deflated.
const kZipStored = 0;
const kZipDeflated = 8;

// The tool's completion message: a run that printed it visited every disk.
const kDone = '切り出しが完了しました.';
// A --verbose line about one disk: `disk N "NAME": WHAT`.
const kDiskLine = /^disk \d+ "/;
// The note of a run that found no disk in its image; the run still ends
// with status 0.
const kNoDisk = '認識できるディスクがありませんでした.';
// The line after each failure message: `tunerip: PATH: REASON`.
const kDetailLine = /^tunerip: /;

const shiftJis = new TextDecoder('shift_jis');

// The bytes a stream receives, in a buffer that doubles as it fills.
class ByteSink {
  constructor() {
    this.bytes = new Uint8Array(4096);
    this.length = 0;
  }
  push(byte) {
    if (this.length === this.bytes.length) {
      const grown = new Uint8Array(this.bytes.length * 2);
      grown.set(this.bytes);
      this.bytes = grown;
    }
    this.bytes[this.length++] = byte;
  }
  result() {
    return this.bytes.slice(0, this.length);
  }
}

// --- Drops: images, ZIP archives, gzip files -------------------------------

// The parts of a path in an archive, as a path under the run's folder:
// either separator, and no empty, `.` or `..` part, so that nothing lands
// outside it.
function safePath(name) {
  return name.split(/[/\\]/).filter((part) => part !== '' && part !== '.' && part !== '..')
    .map((part) => part.replaceAll('\0', '_')).join('/');
}

function hasExtension(name, extension) {
  return name.toLowerCase().endsWith(extension);
}

// What one drop stands for: {images: [{name, bytes, source}], passed:
// [{name, why}], problem}. A bare file is one image, whatever its name (the
// tool says whether it holds a disk); a ZIP stands for each entry named
// `.d88`, in any case, its other entries passed over; a gzip file is
// unpacked and then taken as a ZIP or an image.
async function expandDrop(drop) {
  const name = drop.name || 'image';
  const taken = {images: [], passed: [], problem: null};
  let bytes;
  try {
    bytes = new Uint8Array(await drop.arrayBuffer());
  } catch (e) {
    taken.problem = {code: 'unreadable', detail: String(e)};
    return taken;
  }
  let inner = name;
  if (hasExtension(name, '.gz')) {
    inner = name.slice(0, -3);
    if (bytes.length < kGzipMagic.length + kGzipSizeTrailer || bytes[0] !== kGzipMagic[0] ||
        bytes[1] !== kGzipMagic[1]) {
      taken.problem = {code: 'damaged-gzip', detail: 'not a gzip file'};
      return taken;
    }
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const size = view.getUint32(bytes.length - kGzipSizeTrailer, true);
    if (size > kDropUnpackLimit) {
      taken.problem = {code: 'too-large', detail: null};
      return taken;
    }
    try {
      bytes = fflate.gunzipSync(bytes);
    } catch (e) {
      taken.problem = {code: 'damaged-gzip', detail: String(e.message ?? e)};
      return taken;
    }
  }
  if (!hasExtension(inner, '.zip')) {
    taken.images.push({name: inner, bytes, source: inner === name ? null : name});
    return taken;
  }
  // The entries in the archive's order, each name decoded as UTF-8 where
  // the entry says so (its language-encoding flag) and as code page 932
  // where it does not, as Japanese archivers write them.
  const wanted = [];
  let total = 0;
  const filter = (entry) => {
    if (entry.name.endsWith('/') || entry.name.endsWith('\\')) return false;
    let why = null;
    if (hasExtension(entry.name, '.zip')) {
      why = 'archive-in-archive';
    } else if (!hasExtension(entry.name, '.d88')) {
      why = 'not-an-image';
    } else if (entry.compression !== kZipStored && entry.compression !== kZipDeflated) {
      why = 'unknown-method';
    } else if (total + entry.originalSize > kDropUnpackLimit) {
      why = 'too-large';
    }
    if (why !== null) {
      taken.passed.push({name: entry.name, why});
      return false;
    }
    total += entry.originalSize;
    wanted.push(entry.name);
    return true;
  };
  let entries;
  try {
    entries = fflate.unzipSync(bytes, {filter, filenameDecoder: (raw) => shiftJis.decode(raw)});
  } catch (e) {
    taken.passed = [];
    taken.problem = {code: 'damaged-zip', detail: String(e.message ?? e)};
    return taken;
  }
  for (const entry of wanted) {
    if (entries[entry]) taken.images.push({name: safePath(entry), bytes: entries[entry], source: name});
  }
  return taken;
}

// --- The tool -------------------------------------------------------------------

// The regular files of `dir`, in the order they were made (each file's node
// number counts up as files are created; a file replaced by the tool is the
// one that replaced it).
function filesIn(FS, dir) {
  const files = [];
  for (const name of FS.readdir(dir)) {
    const path = dir + '/' + name;
    const node = FS.lookupPath(path).node;
    if (FS.isFile(node.mode)) files.push({name, node: node.id, path});
  }
  files.sort((a, b) => a.node - b.node);
  return files;
}

// The lines of a stream, each decoded on its own.
function decodedLines(bytes) {
  const lines = [];
  let start = 0;
  for (let i = 0; i <= bytes.length; ++i) {
    if (i === bytes.length || bytes[i] === 0x0a) {
      if (i > start) lines.push(shiftJis.decode(bytes.subarray(start, i)));
      start = i + 1;
    }
  }
  return lines;
}

// What the tool's text said: its --verbose disk lines, its warnings,
// failures and notes as message objects, and the outcome of the run. (A
// failure message is followed by a line naming the path and the reason.)
function messagesOf(status, stdout, stderr) {
  const lines = decodedLines(stderr);
  const disks = lines.filter((line) => kDiskLine.test(line));
  const finished = status === 0 || (status !== null && shiftJis.decode(stdout).includes(kDone));
  const messages = [];
  for (const line of lines) {
    const last = messages[messages.length - 1];
    if (kDiskLine.test(line)) continue;
    if (line === kNoDisk) {
      messages.push({kind: 'note', code: 'nothing-known', message: line, english: null, detail: null});
    } else if (kDetailLine.test(line) && last && last.kind === 'warning') {
      last.kind = 'failure';
      last.detail = line;
    } else {
      messages.push({kind: kDetailLine.test(line) ? 'failure' : 'warning', code: null, message: line,
                     english: null, detail: null});
    }
  }
  const outcome = status === null ? 'stopped' : status === 0 ? 'finished' : finished ? 'warnings' : 'stopped';
  return {disks, messages, outcome};
}

// One run of the tool over one image, the `index`-th of the run: the image
// under its own name (its path in an archive) in a folder of its own,
// /in/INDEX/, which is also the working folder, so that the tool's messages
// name the image as it was named; `-b` puts the files into the folder
// beside it, whose name is the result's folder (null where the tool made
// none).
async function runImage(image, index, onLine) {
  const stdout = new ByteSink();
  const stderr = new ByteSink();
  const tool = await createTunerip({
    preRun: [
      (module) =>
        module.FS.init(
          () => null,
          (byte) => {
            stdout.push(byte);
            if (byte === 0x0a) onLine();
          },
          (byte) => stderr.push(byte)),
    ],
  });
  const FS = tool.FS;
  const input = `/in/${index}`;
  const slash = image.name.lastIndexOf('/');
  const dir = slash < 0 ? input : `${input}/${image.name.slice(0, slash)}`;
  FS.mkdirTree(dir);
  FS.writeFile(`${input}/${image.name}`, image.bytes, {canOwn: true});
  FS.chdir(input);
  const started = performance.now();
  // A fault inside the module (a trap, an abort) ends the run with no
  // status: the page says so.
  let status = null;
  let fault = null;
  try {
    status = tool.callMain(['--verbose', '-b', '--', image.name]);
  } catch (e) {
    fault = String(e);
  }
  const elapsed = performance.now() - started;
  const folder = FS.readdir(dir).find((name) =>
    name !== '.' && name !== '..' && FS.isDir(FS.lookupPath(`${dir}/${name}`).node.mode)) ?? null;
  return {
    FS,
    name: image.name,
    folder,
    status,
    fault,
    elapsed,
    stdout: stdout.result(),
    stderr: stderr.result(),
    files: folder === null ? [] : filesIn(FS, `${dir}/${folder}`),
  };
}

function progressCounter(image) {
  let files = 0;
  let last = 0;
  return () => {
    ++files;
    const now = performance.now();
    if (now - last < kProgressInterval) return;
    last = now;
    self.postMessage({type: 'progress', image, files});
  };
}

// The files of one image on their way to the page: their bytes gathered
// into one Blob per kBatchBytes.
class FileBatch {
  constructor(image) {
    this.image = image;
    this.parts = [];
    this.files = [];
    this.bytes = 0;
  }
  add(name, bytes) {
    if (this.bytes + bytes.length > kBatchBytes) this.flush();
    this.files.push({name, size: bytes.length, offset: this.bytes, crc32: null, complete: null, damaged: null});
    this.parts.push(bytes);
    this.bytes += bytes.length;
  }
  flush() {
    if (this.files.length === 0) return;
    const blob = new Blob(this.parts, {type: 'application/octet-stream'});
    self.postMessage({type: 'files', image: this.image, blob, files: this.files});
    this.parts = [];
    this.files = [];
    this.bytes = 0;
  }
}

async function run(drops) {
  let image = 0;
  for (let d = 0; d < drops.length; ++d) {
    const {images, passed, problem} = await expandDrop(drops[d]);
    self.postMessage({type: 'drop', drop: d, name: drops[d].name, passed, problem});
    while (images.length > 0) {
      const next = images.shift();
      self.postMessage({type: 'start', image, drop: d, name: next.name, source: next.source});
      const result = await runImage(next, image, progressCounter(image));
      const batch = new FileBatch(image);
      for (const {name, path} of result.files) {
        batch.add(name, result.FS.readFile(path));
        result.FS.unlink(path);
      }
      batch.flush();
      const {disks, messages, outcome} = messagesOf(result.status, result.stdout, result.stderr);
      for (const message of messages) self.postMessage({type: 'message', image, message});
      const {name, folder, status, fault, elapsed, stdout} = result;
      self.postMessage({type: 'image', image, result: {name, folder, status, fault, elapsed, outcome, disks, stdout}},
                       [stdout.buffer]);
      ++image;
    }
  }
  self.postMessage({type: 'done'});
}

// The benchmark's runs: the tool's main over each image, timed.
async function bench(images) {
  for (let i = 0; i < images.length; ++i) {
    const result = await runImage({name: images[i].name, bytes: new Uint8Array(images[i].bytes)}, i, () => {});
    const files = result.files.map(({name, path}) => ({name, size: result.FS.stat(path).size}));
    self.postMessage({type: 'image', image: i, result: {status: result.status, elapsed: result.elapsed, files}});
  }
  self.postMessage({type: 'done'});
}

// --- ZIPs ---------------------------------------------------------------------------

// A store-only ZIP of the entries, each file's bytes read from its Blob in
// windows of kBatchBytes (one read for many small files); what it has made
// so far is kept in Blobs of kZipPartBytes.
async function makeZip(id, entries) {
  const total = entries.reduce((sum, {size}) => sum + size, 0);
  const parts = [];
  let chunks = [];
  let pending = 0;
  let error = null;
  const zip = new fflate.Zip((err, data) => {
    if (err) {
      error = err;
      return;
    }
    chunks.push(data);
    pending += data.length;
    if (pending >= kZipPartBytes) {
      parts.push(new Blob(chunks));
      chunks = [];
      pending = 0;
    }
  });
  let done = 0;
  let last = 0;
  const add = ({path}) => {
    const file = new fflate.ZipPassThrough(path);
    zip.add(file);
    return file;
  };
  // Runs of entries in one Blob, in order, are read together.
  for (let first = 0; first < entries.length && !error;) {
    const blob = entries[first].blob;
    let end = first;
    while (end < entries.length && entries[end].blob === blob) ++end;
    let next = first;
    let open = null;
    for (let at = entries[first].offset; next < end && !error;) {
      const window = new Uint8Array(await blob.slice(at, at + kBatchBytes).arrayBuffer());
      let i = 0;
      // Each entry's bytes from the window, up to the window's end.
      while (next < end) {
        const entry = entries[next];
        const from = Math.max(at + i, entry.offset) - at;
        if (from > window.length || (from === window.length && entry.size > 0)) break;
        if (!open) open = add(entry);
        const take = Math.min(window.length, entry.offset + entry.size - at) - from;
        const final = at + from + take === entry.offset + entry.size;
        open.push(window.subarray(from, from + take), final);
        i = from + take;
        if (!final) break;
        open = null;
        ++next;
      }
      if (window.length === 0 && next < end) {
        error = new Error('a file is shorter than it was');
        break;
      }
      at += window.length;
      done += window.length;
      const now = performance.now();
      if (now - last >= kProgressInterval) {
        last = now;
        self.postMessage({type: 'zip-progress', id, done: Math.min(done, total), total});
      }
    }
    first = end;
  }
  zip.end();
  if (error) {
    self.postMessage({type: 'zip-failed', id, error: String(error.message ?? error)});
    return;
  }
  parts.push(new Blob(chunks));
  self.postMessage({type: 'zip-done', id, blob: new Blob(parts, {type: 'application/zip'})});
}

self.onmessage = async ({data}) => {
  if (data.type === 'run') {
    await run(data.drops);
  } else if (data.type === 'zip') {
    await makeZip(data.id, data.entries);
  } else {
    await bench(data.images);
  }
};
