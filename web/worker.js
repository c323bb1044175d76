// The Web Worker that runs the tool, and makes the ZIPs. The build puts
// this file, the module (createTunerip) and the ZIP library (fflate) into
// one function whose text the page starts as a worker from a blob URL,
// which works from file:// as well as from a server.
//
// A run: the page sends {type: 'run', drops: [File], port} to one worker
// and {type: 'relay', port} to another, the two ends of one channel; the
// first runs the tool and sends what it finds through the channel, the
// second (the relay) passes it on to the page, making the Blobs of the
// files on its own core meanwhile. Each drop is a D88
// image, a ZIP archive (each D88 image inside it, at any depth) or a gzip
// file (unpacked first, then taken as either). For each image the worker
// runs the tool once, `tunerip --json -b -- NAME`, in a module of its own
// (the tool keeps its reader and buffers in statics, set up once per
// process), and the page is told from the tool's JSON lines alone, as
// they are printed:
//   {type: 'drop', drop, name, passed, problem}  once per drop, before its
//                                    images: what an archive held that is no
//                                    image ({name, why}), and why nothing
//                                    could be taken from it ({code, detail})
//                                    or null;
//   {type: 'start', image, drop, name, source}   as each image's run starts
//                                    (source: the archive it came from, or
//                                    null);
//   {type: 'message', image, message} each `disk`, `warning`, `failure` and
//                                    `note` line of the tool, parsed;
//   {type: 'files', image, blob, files}  the files written so far, a batch
//                                    at a time: their bytes one after
//                                    another in one Blob, and each file's
//                                    `file` line with its offset there
//                                    ({message, offset}; a file not written
//                                    has no bytes);
//   {type: 'progress', image, files}  the files so far, at most every
//                                    kProgressInterval;
//   {type: 'image', image, result}    when the image is done: {name,
//                                    folder, status, fault, elapsed,
//                                    outcome};
//   {type: 'done'}                    at the end.
// Each file leaves the module's file system as its `file` line is printed,
// so that the module holds no more than the image and the file being
// written. `folder` is the folder of its files, as its `image` line names
// it, `status` the tool's exit status (null, with the fault, where
// the module failed before it ended), `elapsed` the milliseconds its main
// took, `outcome` that of its `image_end` line.
//
// A ZIP: the page sends {type: 'zip', id, entries: [{path, blob, offset,
// size, crc32}]} (each file's bytes at `offset` in `blob`, and their CRC-32
// as the tool gave it, in hex, or none); the worker answers
// with {type: 'zip-progress', id, done, total} (bytes) as it goes and
// {type: 'zip-done', id, blob}, or {type: 'zip-failed', id, error}. The
// ZIP is store-only, streamed from the Blobs a window at a time.

'use strict';

// Progress messages at most this often, in milliseconds.
const kProgressInterval = 50;
// The most one drop may unpack to, in bytes, all its images together.
const kDropUnpackLimit = 2 * 1024 * 1024 * 1024;
// A ZIP being made goes into a Blob in parts of about this many bytes.
const kZipPartBytes = 16 * 1024 * 1024;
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

const shiftJis = new TextDecoder('shift_jis');

// Bytes gathered in a buffer that doubles as it fills.
class ByteSink {
  constructor() {
    this.bytes = new Uint8Array(4096);
    this.length = 0;
  }
  append(bytes) {
    if (this.length + bytes.length > this.bytes.length) {
      const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + bytes.length));
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    this.bytes.set(bytes, this.length);
    this.length += bytes.length;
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

// The bytes of a stream a line at a time: each whole line, without its line
// end, to `onLine` as it comes. A line is passed as it lies in the write
// that holds it; only a line split over writes is copied.
class LineSplitter {
  constructor(onLine) {
    this.pending = new ByteSink();
    this.onLine = onLine;
  }
  write(bytes) {
    let start = 0;
    for (let end = bytes.indexOf(0x0a); end >= 0; end = bytes.indexOf(0x0a, start)) {
      if (this.pending.length === 0) {
        this.onLine(bytes.subarray(start, end));
      } else {
        this.pending.append(bytes.subarray(start, end));
        this.onLine(this.pending.bytes.subarray(0, this.pending.length));
        this.pending.length = 0;
      }
      start = end + 1;
    }
    if (start < bytes.length) this.pending.append(bytes.subarray(start));
  }
}

// The most a file's buffer in the module's file system may hold beyond the
// file, which grows it by doubling, for the buffer to be handed on as it
// is; past it the file is copied out.
const kMostSlack = 64 * 1024;

// A file's bytes as the module's file system holds them: a view of a
// buffer of the file's own (the file system gives each file one), to be
// handed on without a copy once the file is unlinked (the Blob they go into
// copies them once), else a copy.
function contentsOf(FS, path) {
  const node = FS.lookupPath(path).node;
  const contents = node.contents;
  if (ArrayBuffer.isView(contents) && contents.byteOffset === 0 &&
      contents.buffer.byteLength <= 2 * node.usedBytes + kMostSlack) {
    return contents.subarray(0, node.usedBytes);
  }
  return FS.readFile(path);
}

// One run of the tool over one image, the `index`-th of the run: the image
// under its own name (its path in an archive) in a folder of its own,
// /in/INDEX/, which is also the working folder, so that the tool's messages
// name the image as it was named; `-b` puts the files into the folder
// beside it. The tool's --json lines go to `onMessage` as they are printed,
// each parsed, with the module's file system: each file leaves it then (the
// tool has closed it before it says so).
async function runImage(image, index, onMessage) {
  const decoder = new TextDecoder('utf-8');
  let FS = null;
  const lines = new LineSplitter((bytes) => onMessage(JSON.parse(decoder.decode(bytes)), FS));
  // Standard output's writes go to the splitter whole, not a byte at a
  // time as a device of the file system would pass them; standard error,
  // which says what the lines say, is dropped.
  const tool = await createTunerip({
    preRun: [
      (module) => {
        module.FS.init(() => null, () => {}, () => {});
        const stdout = module.FS.getStream(1);
        stdout.stream_ops = {
          ...stdout.stream_ops,
          write: (stream, buffer, offset, length) => {
            lines.write(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
            return length;
          },
        };
      },
    ],
  });
  FS = tool.FS;
  const input = `/in/${index}`;
  const slash = image.name.lastIndexOf('/');
  FS.mkdirTree(slash < 0 ? input : `${input}/${image.name.slice(0, slash)}`);
  FS.writeFile(`${input}/${image.name}`, image.bytes, {canOwn: true});
  FS.chdir(input);
  const started = performance.now();
  // A fault inside the module (a trap, an abort) ends the run with no
  // status: the page says so.
  let status = null;
  let fault = null;
  try {
    status = tool.callMain(['--json', '-b', '--', image.name]);
  } catch (e) {
    fault = String(e);
  }
  return {status, fault, elapsed: performance.now() - started};
}

// The files of one image on their way to the page, with their `file`
// messages, a batch of about kBatchBytes at a time: their buffers handed to
// the relay (transferred, not copied), which puts their bytes one after
// another into one Blob while the tool goes on (a Blob each would cost more
// than the run on thousands of small files).
class FileBatch {
  constructor(image, out) {
    this.image = image;
    this.out = out;
    this.parts = [];
    this.files = [];
    this.bytes = 0;
  }
  add(message, bytes) {
    if (this.bytes + bytes.length > kBatchBytes) this.flush();
    this.files.push({message, offset: this.bytes});
    if (bytes.length > 0) this.parts.push(bytes);
    this.bytes += bytes.length;
  }
  flush() {
    if (this.files.length === 0) return;
    const buffers = [...new Set(this.parts.map((part) => part.buffer))];
    this.out.postMessage({type: 'batch', image: this.image, parts: this.parts, files: this.files}, buffers);
    this.parts = [];
    this.files = [];
    this.bytes = 0;
  }
}

// The page's share of one image's messages: the `disk`, `warning`,
// `failure` and `note` lines as they come (a disk's map is drawn from its
// line); each written file's bytes out of the module's file system into a
// batch, its line with them; the files so far at most every
// kProgressInterval.
function imageReporter(image, out) {
  const batch = new FileBatch(image, out);
  let files = 0;
  let last = 0;
  let end = null;
  let folder = null;
  const onMessage = (message, FS) => {
    if (message.type === 'file') {
      let bytes = new Uint8Array(0);
      if (message.written) {
        bytes = contentsOf(FS, message.path);
        FS.unlink(message.path);
      }
      batch.add(message, bytes);
      ++files;
      const now = performance.now();
      if (now - last >= kProgressInterval) {
        last = now;
        batch.flush();
        out.postMessage({type: 'progress', image, files});
      }
    } else if (message.type === 'image') {
      folder = message.folder;
    } else if (message.type === 'image_end') {
      end = message;
    } else if (message.type === 'summary') {
      // The run's own: one image a run here.
    } else {
      // A warning belongs after its file: the file goes first.
      batch.flush();
      out.postMessage({type: 'message', image, message});
    }
  };
  return {onMessage, finish: () => batch.flush(), end: () => end, folder: () => folder};
}

async function run(drops, out) {
  let image = 0;
  for (let d = 0; d < drops.length; ++d) {
    const {images, passed, problem} = await expandDrop(drops[d]);
    out.postMessage({type: 'drop', drop: d, name: drops[d].name, passed, problem});
    while (images.length > 0) {
      const next = images.shift();
      out.postMessage({type: 'start', image, drop: d, name: next.name, source: next.source});
      const reporter = imageReporter(image, out);
      const {status, fault, elapsed} = await runImage(next, image, reporter.onMessage);
      reporter.finish();
      const end = reporter.end();
      out.postMessage({type: 'image', image, result: {name: next.name, folder: reporter.folder(), status, fault,
                                                       elapsed, outcome: end?.outcome ?? 'stopped'}});
      ++image;
    }
  }
  out.postMessage({type: 'done'});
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
  const add = ({path, crc32}) => {
    const file = new fflate.ZipPassThrough(path);
    // A file whose CRC-32 the tool gave (that of ZIP, over the bytes it
    // wrote) is not read a second time for it: the entry's CRC engine is
    // one that gives that value.
    if (crc32 !== undefined) file.c = {p() {}, d: () => Number.parseInt(crc32, 16)};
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

// The relay: passes the run's messages on to the page in their order,
// each batch of files as a Blob.
function relay(port) {
  port.onmessage = ({data}) => {
    if (data.type !== 'batch') {
      self.postMessage(data);
      return;
    }
    const blob = new Blob(data.parts, {type: 'application/octet-stream'});
    self.postMessage({type: 'files', image: data.image, blob, files: data.files});
  };
}

self.onmessage = async ({data}) => {
  if (data.type === 'run') {
    await run(data.drops, data.port);
  } else if (data.type === 'relay') {
    relay(data.port);
  } else if (data.type === 'zip') {
    await makeZip(data.id, data.entries);
  }
};
