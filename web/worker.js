// The Web Worker that runs the tool. The build puts this file, the module
// (createTunerip) and the ZIP library (fflate) into one function whose text
// the page starts as a worker from a blob URL, which works from file:// as
// well as from a server.
//
// The page sends {images: [{name, bytes}]}; for each image the worker runs
// the tool once, in a module of its own (the tool keeps its reader and
// buffers in statics, set up once per process), and answers with
//   {type: 'progress', image, images, files}  while the tool runs,
//   {type: 'image', image, result}            after each image, and
//   {type: 'done', zip}                       at the end: one ZIP with a
//                                             folder per image, or null for
//                                             a single image.
// A result is {name, folder, status, fault, elapsed, stdout, stderr, files, zip}:
// the folder the tool made beside the image (`-b`; null where it wrote
// nothing), the tool's exit status (null, with the fault, where the module failed
// before it ended), the milliseconds its main took, its two streams
// as the bytes it wrote (Shift_JIS), the files it wrote ({name, bytes}, in
// the order it made them) and a ZIP of them. With {zip: false} the worker
// makes no ZIP and hands back each file's size in place of its bytes (the
// benchmark's runs).
'use strict';

// Progress messages at most this often, in milliseconds.
const kProgressInterval = 50;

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

// The regular files of `dir`, in the order they were made (each file's node
// number counts up as files are created; a file replaced by the tool is the
// one that replaced it).
function filesIn(FS, dir) {
  const files = [];
  for (const name of FS.readdir(dir)) {
    const path = dir + '/' + name;
    const node = FS.lookupPath(path).node;
    if (FS.isFile(node.mode)) files.push({name, node: node.id, bytes: FS.readFile(path)});
  }
  files.sort((a, b) => a.node - b.node);
  return files.map(({name, bytes}) => ({name, bytes}));
}

// One run of the tool over one image, the `index`-th of the drop: the image
// under its own name in a folder of its own, /in/INDEX/, which is also the
// working folder, so that the tool's messages name the image as it was
// named; `-b` puts the files into the folder beside it, whose name is the
// result's folder (null where the tool made none).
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
  FS.mkdirTree(input);
  FS.writeFile(`${input}/${image.name}`, new Uint8Array(image.bytes), {canOwn: true});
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
  const folder = FS.readdir(input).find((name) =>
    name !== '.' && name !== '..' && FS.isDir(FS.lookupPath(`${input}/${name}`).node.mode)) ?? null;
  return {
    name: image.name,
    folder,
    status,
    fault,
    elapsed,
    stdout: stdout.result(),
    stderr: stderr.result(),
    files: folder === null ? [] : filesIn(FS, `${input}/${folder}`),
  };
}

// The folder names of a run's ZIP, one per image that has files: a name
// taken by an earlier image gets " (2)", " (3)" and so on.
function uniqueFolders(results) {
  const taken = new Set();
  return results.map(({folder}) => {
    if (folder === null) return null;
    let name = folder;
    for (let n = 2; taken.has(name.toLowerCase()); ++n) name = `${folder} (${n})`;
    taken.add(name.toLowerCase());
    return name;
  });
}

function zipOf(files) {
  const entries = {};
  for (const {name, bytes} of files) entries[name] = bytes;
  return fflate.zipSync(entries);
}

self.onmessage = async (event) => {
  const images = event.data.images;
  const results = [];
  for (let i = 0; i < images.length; ++i) {
    let files = 0;
    let last = 0;
    const onLine = () => {
      ++files;
      const now = performance.now();
      if (now - last < kProgressInterval) return;
      last = now;
      self.postMessage({type: 'progress', image: i, images: images.length, files});
    };
    self.postMessage({type: 'progress', image: i, images: images.length, files: 0});
    const result = await runImage(images[i], i, onLine);
    const zipped = event.data.zip !== false;
    result.zip = zipped ? zipOf(result.files) : null;
    if (!zipped) result.files = result.files.map(({name, bytes}) => ({name, size: bytes.length}));
    results.push(result);
    const transfer = [result.stdout.buffer, result.stderr.buffer];
    if (result.zip) transfer.push(result.zip.buffer);
    self.postMessage({type: 'image', image: i, result}, transfer);
  }
  let zip = null;
  if (results.length > 1 && event.data.zip !== false) {
    const entries = {};
    uniqueFolders(results).forEach((folder, i) => {
      if (folder === null) return;
      entries[folder] = {};
      for (const {name, bytes} of results[i].files) entries[folder][name] = bytes;
    });
    zip = fflate.zipSync(entries);
  }
  self.postMessage({type: 'done', zip}, zip ? [zip.buffer] : []);
};
