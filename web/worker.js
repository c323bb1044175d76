// The Web Worker that runs the tool. The build puts the module
// (createTunerip) and this file into one function, whose text the page
// starts as a worker from a blob URL, which works from file:// as well as
// from a server (web/worker_function.cmake).
//
// A run: the page sends {type: 'run', drops: [File]}. Each drop is handed
// to the tool as it is, a D88 image or an archive (the tool tells them
// apart by their bytes, and reads each image inside an archive as it does
// natively): the worker runs the tool once for each drop, `tunerip --json
// -b -- NAME`, in a module of its own (the tool keeps its reader and
// buffers in statics, set up once per process), and the page is told from
// the tool's JSON lines alone, as they are printed; each of the tool's
// images (an archive's members, each) is an image of the page:
//   {type: 'drop', drop, name, problem}  once per drop, before its images:
//                                    why it was not run ({code, detail}) or
//                                    null;
//   {type: 'passed', drop, name, why} a member of the drop's archive passed
//                                    over (`why` the code of the tool's
//                                    note: not-an-image, archive-not-opened);
//   {type: 'problem', drop, problem}  the archive's structure was lost
//                                    (the tool's failure outside an image):
//                                    {code: 'damaged-archive', detail};
//   {type: 'start', image, drop, name, source, size}  as each image's run
//                                    starts (name: the member's name in its
//                                    archive, or the drop's; source: the
//                                    archive it came from, or null; size:
//                                    its bytes, 0 where not known);
//   {type: 'message', image, message} each `disk`, `warning`, `failure` and
//                                    `note` line of the tool, parsed (a
//                                    disk's sectors packed, packedSectors);
//   {type: 'files', image, files}     the files written so far, a batch at a
//                                    time: each file's `file` line (its runs
//                                    packed, packedRuns) and its bytes
//                                    ({message, bytes, at}: a Uint8Array of
//                                    a buffer of its own, transferred, or
//                                    null and the offset of its bytes in the
//                                    buffer of the next `arena` message;
//                                    a file not written has neither);
//   {type: 'arena', image, buffer}    the bytes of the files sent with an
//                                    offset since the last (an ArrayBuffer,
//                                    transferred, not copied);
//   {type: 'progress', image, files}  the files so far, at most every
//                                    kProgressInterval;
//   {type: 'image', image, result}    when the image is done: {name,
//                                    folder, status, fault, elapsed,
//                                    outcome, stderr};
//   {type: 'done'}                    at the end;
//   {type: 'crashed', why}            in its place, where the run itself
//                                    failed past the images' own.
// Each file leaves the module's file system as its `file` line is printed,
// so that the module holds no more than the drop, the image read and the
// file being written. `folder` is the folder of its files, as its `image` line names
// it, `status` the tool's exit status (null, with the fault, where
// the module failed before it ended; for each image of an archive, the
// status the tool gives an image alone: 0 where it finished, else 1),
// `elapsed` the milliseconds its main took, `outcome` that of its
// `image_end` line, `stderr` what the tool said on standard error where it
// gave no line at all (else null). A drop named `-` is passed as `./-`,
// not taken for standard input.
//
// One drop holds at most kDropLimit bytes of images all told: the dropped
// files are taken in order while their sizes together stay within it (a
// file past it is not run: `too-large`), and the tool itself reads no
// member of an archive past the same bound. The tool reads one image at a
// time, and each leaves the module as it ends.

'use strict';

// Progress messages at most this often, in milliseconds.
const kProgressInterval = 50;
// The bytes of a run's standard error kept, for a run that gives no line.
const kStderrBytes = 16 * 1024;
// The name the tool takes for standard input, and how an image of that
// name is passed to it.
const kStdinName = '-';
const kStdinNameAsFile = './-';
// The most one drop may hold, in bytes, all its images together: the
// tool's own bound of an archive's member.
const kDropLimit = 2 * 1024 * 1024 * 1024;
// The files of a run go to the page in buffers of at most this many bytes,
// the first of kFirstArenaBytes, each next one twice the last.
const kBatchBytes = 16 * 1024 * 1024;
const kFirstArenaBytes = 1024 * 1024;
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

// The files' bytes on their way out of the module: the module's file
// system writes each file the tool writes straight into the end of one
// buffer (the arena), after the file before it, so that the bytes are
// copied once out of the module's memory and no buffer is made per file;
// the buffer goes to the page whole, with the files whose lines have come
// (`take`), and the next file starts a fresh one, larger up to kBatchBytes
// (a small image's files are sent in a small buffer). The tool writes each
// file at once: any other write (a file's second, one past the arena's
// largest size) first has the file's bytes moved into a buffer of their
// own, as the file system makes them. The image, written before the run,
// is never in it.
class FileArena {
  constructor() {
    this.bytes = new Uint8Array(0);
    this.used = 0;
    this.nextSize = kFirstArenaBytes;
    // The nodes whose bytes lie in the arena and whose lines have not come.
    this.open = new Set();
  }

  // Puts `bytes`, the first written to the node's file, into the arena;
  // false where they cannot go there. `makeRoom` hands on what the arena
  // holds, when they do not fit after it.
  write(node, bytes, position, makeRoom) {
    if (position !== 0 || node.usedBytes !== 0 || bytes.length > kBatchBytes) return false;
    if (this.used + bytes.length > this.bytes.length) {
      if (this.used > 0) makeRoom();
      let size = this.nextSize;
      while (size < bytes.length) size *= 2;
      this.bytes = new Uint8Array(Math.min(size, kBatchBytes));
      this.nextSize = Math.min(size * 2, kBatchBytes);
    }
    this.bytes.set(bytes, this.used);
    node.contents = this.bytes.subarray(this.used, this.used + bytes.length);
    node.usedBytes = bytes.length;
    this.used += bytes.length;
    this.open.add(node);
    return true;
  }

  // Before the file system writes a node itself: its bytes out of the
  // arena into a buffer of their own.
  release(node) {
    if (this.open.delete(node)) node.contents = node.contents.slice();
  }

  // A file whose line has come: its bytes, a view of the arena's buffer or
  // of one of their own, to be handed on as they are.
  take(node) {
    this.open.delete(node);
    return node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
  }

  holds(bytes) {
    return bytes.buffer === this.bytes.buffer;
  }

  // Before the arena's buffer goes to the page: the bytes of files still
  // open copied out into buffers of their own; the next file takes a fresh
  // buffer.
  handOver() {
    for (const node of this.open) node.contents = node.contents.slice();
    this.open.clear();
    this.bytes = new Uint8Array(0);
    this.used = 0;
  }

  // Has the module's file system write its files through the arena: the
  // stream operations its files are opened with (made when its first node
  // was) are the ones to wrap.
  install(MEMFS, makeRoom) {
    const files = MEMFS.ops_table.file.stream;
    const write = files.write;
    files.write = (stream, buffer, offset, length, position, canOwn) => {
      const node = stream.node;
      // The module's bytes as bytes (the file system is given its signed
      // view), so that they are copied as a block, not converted one by one.
      const bytes = new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
      if (length > 0 && this.write(node, bytes, position, makeRoom)) {
        node.timestamp = Date.now();
        return length;
      }
      this.release(node);
      return write(stream, buffer, offset, length, position, canOwn);
    };
  }
}

// The tool's WebAssembly, compiled once, as the worker starts, for all the
// modules it makes: they share its code, and so whatever of it the browser
// has made fast (see warmUp).
const toolCode = (() => {
  const text = atob(kToolWasm);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return WebAssembly.compile(bytes);
})();

// A module of the tool, ready to run: made before it is needed (see
// nextModule), its standard output's writes going to `output.write`, whole,
// not a byte at a time as a device of the file system would pass them;
// standard error, which says what the lines say, is kept (its first
// kStderrBytes) for a run that gives no line at all.
function makeModule() {
  const output = {write: () => {}, errors: new ByteSink()};
  const keepError = (byte) => {
    if (byte !== null && output.errors.length < kStderrBytes) output.errors.append([byte]);
  };
  let failed;
  const instantiated = new Promise((resolve, reject) => {
    failed = reject;
  });
  const made = createTunerip({
    instantiateWasm: (imports, receive) => {
      toolCode.then((code) => WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code)))
        .catch(failed);
      return {};
    },
    preRun: [
      (module) => {
        module.FS.init(() => null, () => {}, keepError);
        const stdout = module.FS.getStream(1);
        stdout.stream_ops = {
          ...stdout.stream_ops,
          write: (stream, buffer, offset, length) => {
            output.write(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
            return length;
          },
        };
      },
    ],
  });
  const ready = Promise.race([made, instantiated]).then((tool) => ({tool, output}));
  // A module that cannot be made says so where it is taken.
  ready.catch(() => {});
  return ready;
}

// The module the next image runs in: one is made as the worker starts,
// while the page waits for a drop, and the next in a task of its own once
// one is taken (after the run that takes it has started), so that an image
// does not wait for its module to be made and started.
let nextModule = makeModule();

function takeModule() {
  const taken = nextModule ?? makeModule();
  nextModule = null;
  setTimeout(() => {
    nextModule ??= makeModule();
  });
  return taken;
}

// One run of the tool over one drop, the `index`-th of the run: the drop
// under its own name in a folder of its own, /in/INDEX/, which is also the
// working folder, so that the tool's messages name it as it was named;
// `-b` puts the files into the folder beside it. The tool's --json lines go
// to `onMessage` as they are printed, each parsed, with the module's file
// system: each file leaves it then (the tool has closed it before it says
// so); `prepare` is given the file system once the drop is in place,
// before the tool runs.
async function runDrop(drop, index, {onMessage, prepare}) {
  const decoder = new TextDecoder('utf-8');
  const {tool, output} = await takeModule();
  const FS = tool.FS;
  const lines = new LineSplitter((bytes) => onMessage(parseLine(bytes, decoder), FS));
  output.write = (bytes) => lines.write(bytes);
  const input = `/in/${index}`;
  FS.mkdirTree(input);
  FS.writeFile(`${input}/${drop.name}`, drop.bytes, {canOwn: true});
  FS.chdir(input);
  prepare(FS);
  const started = performance.now();
  // A fault inside the module (a trap, an abort) ends the run with no
  // status: the page says so.
  let status = null;
  let fault = null;
  try {
    status = tool.callMain(['--json', '-b', '--', drop.name === kStdinName ? kStdinNameAsFile : drop.name]);
  } catch (e) {
    fault = String(e);
  }
  return {status, fault, elapsed: performance.now() - started, stderr: shiftJis.decode(output.errors.bytes.subarray(0, output.errors.length))};
}

// The files of one image on their way to the page: their `file` lines as
// they come, a batch at a time (so that the page has each before anything
// the tool says after it), and their bytes once the arena is full or the
// image done, its buffer transferred, not copied. A file in the arena is
// sent as where it lies there (`at`), in the buffer of the next `arena`
// message; one of its own (too large for the arena) with its bytes.
class FileBatch {
  // `image`: the page's image the files are of, set as each starts.
  constructor(image, out) {
    this.image = image;
    this.out = out;
    this.arena = new FileArena();
    this.files = [];
    // The buffers of the batch's files of their own, and their bytes.
    this.buffers = [];
    this.bytes = 0;
  }
  // Has the module's file system write the files into the arena; a new
  // file that does not fit sends it.
  install(FS) {
    this.arena.install(FS.filesystems.MEMFS, () => this.sendArena());
  }
  // A file whose line has come, and its node in the file system (none for a
  // file not written).
  add(message, node) {
    const bytes = node ? this.arena.take(node) : null;
    if (bytes === null) {
      this.files.push({message, bytes: null});
    } else if (this.arena.holds(bytes)) {
      this.files.push({message, bytes: null, at: bytes.byteOffset});
    } else {
      if (this.bytes + bytes.length > kBatchBytes) this.flush();
      this.files.push({message, bytes});
      this.buffers.push(bytes.buffer);
      this.bytes += bytes.length;
    }
  }
  // The lines so far, with the bytes of files of their own.
  flush() {
    if (this.files.length === 0) return;
    this.out.postMessage({type: 'files', image: this.image, files: this.files}, this.buffers);
    this.files = [];
    this.buffers = [];
    this.bytes = 0;
  }
  // The arena's buffer, after the lines of the files in it.
  sendArena() {
    this.flush();
    if (this.arena.used === 0) return;
    const buffer = this.arena.bytes.buffer;
    this.arena.handOver();
    this.out.postMessage({type: 'arena', image: this.image, buffer}, [buffer]);
  }
  finish() {
    this.sendArena();
  }
}

// A disk's sectors and a file's runs, the most numerous of the tool's
// objects, go to the page packed: their fields one after another in one
// Int32Array, as the disk map reads them (disk_map.js, eachSector and
// eachRun), which costs both sides of the message a fraction of what the
// objects do. A sector's status and length are numbers in a `disk` line.
// A sector's fields, in the order packed: the order the tool declares and
// writes them in (tool/report/disk_listing.h, kSectorFields), which the
// reader of a disk line below relies on (web/tests/disk_line_test.js
// holds the two together).
const kSectorFields = ['track', 'c', 'h', 'r', 'n', 'status', 'length'];

function packedSectors(sectors) {
  const packed = new Int32Array(sectors.length * kSectorFields.length);
  let i = 0;
  for (const s of sectors) {
    for (const field of kSectorFields) packed[i++] = s[field];
  }
  return packed;
}

// A disk's line is the tool's longest by far (a header per sector, up to
// 16,384 of them): its sectors are read from the line's bytes straight into
// their packed form, without an object per sector, and the rest of the line
// is parsed as JSON, its `sectors` as []. A line not as the tool writes it
// (its fields in another order, a number not a plain decimal) is parsed
// whole, and packed after.
const utf8 = new TextEncoder();
const kDiskLineStart = utf8.encode('{"type":"disk",');
const kSectorsKey = utf8.encode('"sectors":[');
const kSectorKeys = kSectorFields.map((field) => utf8.encode(`"${field}":`));
const kComma = 0x2c;
const kOpenBrace = 0x7b;
const kCloseBrace = 0x7d;
const kCloseBracket = 0x5d;
const kDigitZero = 0x30;
const kDigitNine = 0x39;

function startsWith(bytes, at, prefix) {
  if (at + prefix.length > bytes.length) return false;
  for (let i = 0; i < prefix.length; ++i) {
    if (bytes[at + i] !== prefix[i]) return false;
  }
  return true;
}

function indexOfBytes(bytes, wanted) {
  for (let at = bytes.indexOf(wanted[0]); at >= 0; at = bytes.indexOf(wanted[0], at + 1)) {
    if (startsWith(bytes, at, wanted)) return at;
  }
  return -1;
}

// The sectors of a disk line from `at`, just past its `[`: {packed, end},
// `end` the index of its `]`; null where the line is not as the tool
// writes it.
function sectorsFromBytes(bytes, at) {
  let packed = new Int32Array(kSectorKeys.length * 256);
  let used = 0;
  let i = at;
  while (bytes[i] !== kCloseBracket) {
    if (used > 0 && bytes[i++] !== kComma) return null;
    if (bytes[i++] !== kOpenBrace) return null;
    if (used + kSectorKeys.length > packed.length) {
      const grown = new Int32Array(packed.length * 2);
      grown.set(packed);
      packed = grown;
    }
    for (let f = 0; f < kSectorKeys.length; ++f) {
      if (f > 0 && bytes[i++] !== kComma) return null;
      if (!startsWith(bytes, i, kSectorKeys[f])) return null;
      i += kSectorKeys[f].length;
      const first = i;
      let value = 0;
      while (i < bytes.length && bytes[i] >= kDigitZero && bytes[i] <= kDigitNine) {
        value = value * 10 + (bytes[i++] - kDigitZero);
      }
      if (i === first || i - first > 9) return null;
      packed[used++] = value;
    }
    if (bytes[i++] !== kCloseBrace) return null;
    if (i >= bytes.length) return null;
  }
  return {packed: packed.slice(0, used), end: i};
}

// One of the tool's lines, as a message: a disk line's sectors packed.
function parseLine(bytes, decoder) {
  if (startsWith(bytes, 0, kDiskLineStart)) {
    const key = indexOfBytes(bytes, kSectorsKey);
    const sectors = key < 0 ? null : sectorsFromBytes(bytes, key + kSectorsKey.length);
    if (sectors !== null) {
      const message = JSON.parse(decoder.decode(bytes.subarray(0, key + kSectorsKey.length)) +
                                 decoder.decode(bytes.subarray(sectors.end)));
      message.sectors = sectors.packed;
      return message;
    }
  }
  const message = JSON.parse(decoder.decode(bytes));
  if (message.type === 'disk') message.sectors = packedSectors(message.sectors);
  return message;
}

function packedRuns(runs) {
  const packed = new Int32Array(runs.length * 6);
  let i = 0;
  for (const run of runs) {
    packed[i++] = run.track;
    packed[i++] = run.c;
    packed[i++] = run.h;
    packed[i++] = run.r;
    packed[i++] = run.n;
    packed[i++] = run.count;
  }
  return packed;
}

// The notes of an archive's members passed over, by their code.
const kPassedOver = new Set(['not-an-image', 'archive-not-opened']);

// The page's share of one drop's messages, the `drop`-th, whose images are
// the page's from `firstImage` on: each `image` line starts an image of
// the page, its `image_end` ends it; the `disk`, `warning`, `failure` and
// `note` lines of an image as they come (a disk's map is drawn from its
// line); each written file's bytes out of the module's file system into a
// batch, its line with them; the files so far at most every
// kProgressInterval. Outside an image, a member passed over and a failure
// (the archive's structure lost) are the drop's.
function dropReporter(drop, name, size, firstImage, out) {
  const batch = new FileBatch(null, out);
  const prefixes = [`${name}/`, `${kStdinNameAsFile}/`];
  const inArchive = (path) => prefixes.reduce((p, prefix) => (p.startsWith(prefix) ? p.slice(prefix.length) : p),
                                              path);
  let images = 0;
  let lines = 0;
  let elapsed = 0;
  // The image going on: {index, name, folder, files, last}.
  let current = null;
  const start = (imageName, source, imageSize, folder) => {
    current = {index: firstImage + images++, name: imageName, folder, files: 0, last: 0};
    batch.image = current.index;
    out.postMessage({type: 'start', image: current.index, drop, name: imageName, source, size: imageSize});
  };
  const end = (result) => {
    try {
      batch.finish();
    } finally {
      // The page lists the files whose bytes did not come without them.
      out.postMessage({type: 'image', image: current.index,
                       result: {name: current.name, folder: current.folder, elapsed, ...result}});
      current = null;
    }
  };
  const onMessage = (message, FS) => {
    ++lines;
    if (message.type === 'image') {
      const member = message.member !== undefined;
      start(member ? message.member : name, member ? name : null, member ? 0 : size, message.folder);
    } else if (message.type === 'image_end') {
      end({status: message.outcome === 'finished' ? 0 : 1, fault: null, outcome: message.outcome, stderr: null});
    } else if (message.type === 'summary') {
      // The run's own.
    } else if (current === null) {
      if (message.type === 'note' && kPassedOver.has(message.code)) {
        out.postMessage({type: 'passed', drop, name: inArchive(message.path), why: message.code});
      } else if (message.type === 'failure') {
        out.postMessage({type: 'problem', drop, problem: {code: 'damaged-archive', detail: message.reason}});
      }
    } else if (message.type === 'file') {
      message.from = packedRuns(message.from);
      const node = message.written ? FS.lookupPath(message.path).node : null;
      batch.add(message, node);
      if (node) FS.unlink(message.path);
      ++current.files;
      const now = performance.now();
      if (now - current.last >= kProgressInterval) {
        current.last = now;
        batch.flush();
        out.postMessage({type: 'progress', image: current.index, files: current.files});
      }
    } else {
      // A warning belongs after its file: the file goes first.
      batch.flush();
      out.postMessage({type: 'message', image: current.index, message});
    }
  };
  // The run's end: an image the run did not end (the module failed in it)
  // ends with the run's fault; a run that gave no image at all is the
  // drop's image, with what the tool said on standard error where it gave
  // no line at all.
  const finish = ({status, fault, stderr, elapsed: took}) => {
    elapsed = took;
    if (current !== null) end({status: null, fault, outcome: 'stopped', stderr: null});
    if (images === 0) {
      start(name, null, size, null);
      end({status, fault, outcome: 'stopped', stderr: lines === 0 && stderr !== '' ? stderr : null});
    }
  };
  return {onMessage, prepare: (FS) => batch.install(FS), finish, images: () => images};
}

// --- Warming up -------------------------------------------------------------

// The browser compiles the module's WebAssembly and the worker's script as
// they are first called, and makes them fast only once they have run a
// while: a first run of the tool takes two to three times what a later one
// does, which on a small image is most of the wait. So the worker runs the
// tool over an image of its own kWarmUpRuns times as it starts, while the
// page waits for a drop, its lines handled as a run's are and then dropped.
// The modules are instances of one compiled module (toolCode), and share
// what the browser has made fast (10 to 12 ms off a first drop:
// bench/README.md).
const kWarmUpRuns = 3;
// The image: disks A and B as the tool knows them, their bytes zeros but
// for the marker that tells them apart. A D88 disk is a header (its size
// and a table of track offsets), then each track's sectors, each a header
// (its ID, the track's sector count, the data's length) and its data.
const kDiskHeaderBytes = 688;
const kDiskSizeField = 0x1c;
const kTrackTableField = 0x20;
const kSectorHeaderBytes = 16;
const kSectorCountField = 4;
const kSectorLengthField = 14;
// Track 0: 16 sectors of 256 bytes (size code 1), the 15th with the marker
// at byte 9; tracks 1 to 79: 5 sectors of 1,024 bytes (size code 3).
const kWarmUpTracks = 80;
const kFirstTrack = {count: 16, n: 1};
const kOtherTracks = {count: 5, n: 3};
const kMarkerSector = 15;
const kMarkerByte = 9;

function warmUpDisk(marker) {
  const layout = (track) => (track === 0 ? kFirstTrack : kOtherTracks);
  let size = kDiskHeaderBytes;
  for (let t = 0; t < kWarmUpTracks; ++t) {
    const {count, n} = layout(t);
    size += count * (kSectorHeaderBytes + (128 << n));
  }
  const bytes = new Uint8Array(size);
  const view = new DataView(bytes.buffer);
  view.setUint32(kDiskSizeField, size, true);
  let at = kDiskHeaderBytes;
  for (let t = 0; t < kWarmUpTracks; ++t) {
    const {count, n} = layout(t);
    view.setUint32(kTrackTableField + 4 * t, at, true);
    for (let r = 1; r <= count; ++r) {
      bytes.set([t >> 1, t & 1, r, n], at);
      view.setUint16(at + kSectorCountField, count, true);
      view.setUint16(at + kSectorLengthField, 128 << n, true);
      if (t === 0 && r === kMarkerSector) bytes[at + kSectorHeaderBytes + kMarkerByte] = marker.charCodeAt(0);
      at += kSectorHeaderBytes + (128 << n);
    }
  }
  return bytes;
}

// Set once a drop has come: the warm-up gives way.
let dropped = false;

async function warmUp() {
  const [a, b] = [warmUpDisk('A'), warmUpDisk('B')];
  // One image for every run: each module's file system takes it as it is,
  // and the tool only reads it.
  const bytes = new Uint8Array(a.length + b.length);
  bytes.set(a);
  bytes.set(b, a.length);
  const discard = {postMessage: () => {}};
  for (let i = 0; i < kWarmUpRuns && !dropped; ++i) {
    const reporter = dropReporter(i, 'warm-up.d88', bytes.length, i, discard);
    try {
      reporter.finish(await runDrop({name: 'warm-up.d88', bytes}, i, reporter));
    } catch {
      // A warm-up that fails costs the first run its speed, nothing else.
    }
  }
}

// One drop's run, to its images' `image` messages. A failure outside the
// tool's own run (a module that cannot be made, the file system, a message
// that cannot be sent) ends the image going on, or the drop, as a fault,
// as one inside it does; the run goes on with the next drop. Returns the
// number of images it had.
async function runOne(drop, index, firstImage, out) {
  const reporter = dropReporter(index, drop.name, drop.bytes.length, firstImage, out);
  let ran;
  try {
    ran = await runDrop(drop, index, reporter);
  } catch (e) {
    ran = {status: null, fault: String(e?.message ?? e), elapsed: 0, stderr: ''};
  }
  reporter.finish(ran);
  return reporter.images();
}

async function run(drops, out) {
  let image = 0;
  let total = 0;
  for (let d = 0; d < drops.length; ++d) {
    const name = drops[d].name || 'image';
    let problem = null;
    let bytes = null;
    if (total + drops[d].size > kDropLimit) {
      problem = {code: 'too-large', detail: null};
    } else {
      total += drops[d].size;
      try {
        bytes = new Uint8Array(await drops[d].arrayBuffer());
      } catch (e) {
        problem = {code: 'unreadable', detail: String(e?.message ?? e)};
      }
    }
    out.postMessage({type: 'drop', drop: d, name, problem});
    if (problem === null) image += await runOne({name, bytes}, d, image, out);
  }
  out.postMessage({type: 'done'});
}

// Whatever fails past the images' own runs reaches the page, which would
// otherwise wait for ever: the page's `onerror` sees no rejection of this
// handler.
self.onmessage = async ({data}) => {
  if (data.type !== 'run') return;
  dropped = true;
  try {
    await warmingUp;
    await run(data.drops, self);
  } catch (e) {
    self.postMessage({type: 'crashed', why: String(e?.message ?? e)});
  }
};

const warmingUp = warmUp();
