// The page: takes images from a drop or the file picker, has the worker run
// the tool over each, and shows what the tool said and the files it wrote.
// Nothing here knows the disks or the name rules: the tool made the files
// and their names, and its messages are shown as it wrote them, decoded
// from Shift_JIS by the browser.
'use strict';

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

const drop = document.getElementById('drop');
const picker = document.getElementById('picker');
const statusLine = document.getElementById('status');
const progress = document.getElementById('progress');
const runZip = document.getElementById('run-zip');
const results = document.getElementById('results');

let worker = null;
let urls = [];

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  for (const child of children) e.append(child);
  return e;
}

function linkTo(bytes, name, text, className) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  urls.push(url);
  return element('a', {href: url, download: name, className}, text);
}

function lines(text) {
  return text.split('\n').filter((line, i, all) => line !== '' || i < all.length - 1);
}

function plural(n, one, many) {
  return `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
}

// What the run came to, in words: finished, finished with warnings, or
// stopped and why (the tool's last failure message and the line after it
// that names the file and the reason).
function outcome(status, fault, out, problems) {
  if (status === null) return {kind: 'stopped', text: `Stopped: the tool failed in this browser (${fault}).`};
  if (status === 0) return {kind: 'finished', text: 'Finished.'};
  if (out.includes(kDone)) return {kind: 'warnings', text: 'Finished with warnings.'};
  let detail = problems.length - 1;
  while (detail >= 0 && !kDetailLine.test(problems[detail])) --detail;
  if (detail > 0) return {kind: 'stopped', text: `Stopped: ${problems[detail - 1]} (${problems[detail]})`};
  const why = problems.length > 0 ? problems[problems.length - 1] : `exit status ${status}`;
  return {kind: 'stopped', text: `Stopped: ${why}`};
}

function showImage(result) {
  const out = shiftJis.decode(result.stdout);
  const err = lines(shiftJis.decode(result.stderr));
  const disks = err.filter((line) => kDiskLine.test(line));
  const notes = err.filter((line) => line === kNoDisk);
  const problems = err.filter((line) => !kDiskLine.test(line) && line !== kNoDisk);
  const end = outcome(result.status, result.fault, out, problems);

  const section = element('section', {className: `image ${end.kind}`});
  section.append(element('h2', {}, result.name));
  section.append(element('p', {className: `outcome ${end.kind}`}, end.text));
  for (const line of notes) section.append(element('p', {className: 'note'}, line));
  if (problems.length > 0) {
    section.append(element('h3', {}, end.kind === 'stopped' ? 'Failures' : 'Warnings'));
    section.append(element('ul', {className: 'problems'},
                           ...problems.map((line) => element('li', {}, line))));
  }
  section.append(element('h3', {}, 'Disks found'));
  if (disks.length > 0) {
    section.append(element('ul', {className: 'disks'},
                           ...disks.map((line) => element('li', {}, line))));
  } else {
    section.append(element('p', {className: 'disks none'}, 'No disk in this image.'));
  }

  section.append(element('h3', {}, 'Files'));
  if (result.files.length > 0) {
    const rows = result.files.map(({name, bytes}) =>
      element('tr', {},
              element('td', {}, linkTo(bytes, name, name, 'file')),
              element('td', {className: 'size'}, bytes.length.toLocaleString('en'))));
    section.append(element('table', {className: 'files'},
                           element('thead', {},
                                   element('tr', {}, element('th', {}, 'Name'),
                                           element('th', {className: 'size'}, 'Bytes'))),
                           element('tbody', {}, ...rows)));
    section.append(element('p', {},
                           linkTo(result.zip, `${result.folder}.zip`,
                                  `Download all ${plural(result.files.length, 'file', 'files')} as ${result.folder}.zip`,
                                  'button zip')));
  } else {
    section.append(element('p', {className: 'files none'}, 'No file was written.'));
  }

  section.append(element('details', {},
                         element('summary', {}, 'Messages'),
                         element('pre', {className: 'messages'}, out)));
  results.append(section);
}

function start(files) {
  if (files.length === 0) return;
  if (worker) worker.terminate();
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  results.replaceChildren();
  runZip.replaceChildren();
  progress.hidden = false;
  progress.removeAttribute('value');
  statusLine.textContent = `Reading ${plural(files.length, 'image', 'images')}…`;

  const source = `(${tuneripWorker.toString()})()`;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const current = new Worker(url);
  worker = current;
  URL.revokeObjectURL(url);
  let names = [];
  current.onmessage = ({data}) => {
    // A run that a later drop replaced has nothing more to show.
    if (worker !== current) return;
    if (data.type === 'progress') {
      progress.max = data.images;
      progress.value = data.image;
      statusLine.textContent = `Image ${data.image + 1} of ${data.images}, ${names[data.image]}: ` +
                               `${plural(data.files, 'file', 'files')} so far…`;
    } else if (data.type === 'image') {
      showImage(data.result);
    } else if (data.type === 'done') {
      progress.hidden = true;
      statusLine.textContent = `Done: ${plural(names.length, 'image', 'images')}.`;
      if (data.zip) {
        runZip.append(linkTo(data.zip, 'tunerip-files.zip',
                             'Download the files of every image as tunerip-files.zip (a folder per image)',
                             'button zip'));
      }
      current.terminate();
      worker = null;
    }
  };
  current.onerror = (event) => {
    progress.hidden = true;
    statusLine.textContent = `The tool could not run in this browser: ${event.message}`;
  };
  // A folder dropped with the images cannot be read: it is named, and left
  // out of the run.
  Promise.allSettled(files.map((file) => file.arrayBuffer())).then((reads) => {
    if (worker !== current) return;
    const images = [];
    reads.forEach((read, i) => {
      if (read.status === 'fulfilled') {
        images.push({name: files[i].name || 'image', bytes: read.value});
      } else {
        results.append(element('section', {className: 'image stopped'},
                               element('h2', {}, files[i].name),
                               element('p', {className: 'outcome stopped'},
                                       'Stopped: the browser could not read this file (is it a folder?).')));
      }
    });
    names = images.map((image) => image.name);
    current.postMessage({images}, images.map((image) => image.bytes));
  });
}

picker.addEventListener('change', () => {
  start([...picker.files]);
  picker.value = '';
});

// A file dropped anywhere on the page is taken, not opened by the browser.
window.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
window.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) drop.classList.remove('over');
});
window.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  start([...event.dataTransfer.files]);
});
