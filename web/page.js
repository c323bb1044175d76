// The page: takes images (bare, or in archives, which the tool opens
// itself) from a drop or the file picker, has the worker run the tool over
// each, and shows what
// the tool said and the files it wrote, in English or Japanese. Nothing
// here knows the disks: the page is built from the tool's --json lines
// alone, which the worker hands over as they come: each disk's line (drawn
// as a map, disk_map.js), each file's line (with its bytes, a view of a
// buffer it shares with other files), and each warning, failure and note,
// kept as {kind, code, message, english, path, reason}. A file becomes a Blob
// only when it is saved, alone or in a ZIP, which the page makes itself
// (fflate) from the files' bytes. The one name rule here is
// the Windows form of the folder names taken from image names
// (windowsName).
'use strict';

// The page's own text, one table per language. Functions take what varies.
const kText = {
  en: {
    title: 'tunerip: the files of D88 disk images',
    language: 'Language',
    intro: 'Cuts the data files out of D88 floppy-disk images: the fixed files of disks A and B, and every ' +
           'file on disks C and D. It runs in this browser; nothing is uploaded.',
    dropHint: 'Drop one or more D88 images or archives of them (ZIP, LZH, 7z, .gz) here, or',
    choose: 'Choose images…',
    reading: (n) => `Reading ${count('en', n, 'file', 'files')}…`,
    running: (name, files) => `${name}: ${count('en', files, 'file', 'files')} so far…`,
    done: (n) => `Done: ${count('en', n, 'image', 'images')}.`,
    crashed: (why) => `The tool could not run in this browser: ${why}`,
    finished: 'Finished.',
    warnings: 'Finished with warnings.',
    stopped: (why) => `Stopped: ${why}`,
    fault: (fault) => `the tool failed in this browser (${fault})`,
    exitStatus: (status) => `exit status ${status}`,
    fromArchive: (name) => `From ${name}.`,
    failures: 'Failures',
    warningsHeading: 'Warnings',
    times: (n) => `×${numberText(n, 'en')}`,
    disksFound: 'Disks found',
    noDisk: 'No disk in this image.',
    disk: (d) => `Disk ${d.index} “${d.name}”${d.kind === null ? '' : ` (${d.kind})`}: ${d.why}`,
    disks: (first, last, d) => `Disks ${first} to ${last} (${numberText(last - first + 1, 'en')}) “${d.name}”: ${d.why}`,
    quoted: (name) => `“${name}”`,
    stop: 'Stop',
    stoppedRun: (n) => `Stopped: ${count('en', n, 'image', 'images')} shown.`,
    cancelled: 'Stopped before it ended: the files it had written are listed.',
    replaceRun: 'Images are still being read. Stop that run and show the new drop in place of its results?',
    toolSaid: 'The tool gave no result; it said:',
    files: 'Files',
    noFile: 'No file was written.',
    name: 'Name',
    bytes: 'Bytes',
    crc32: 'CRC-32',
    complete: 'Complete',
    yes: 'yes',
    no: 'no',
    ranges: (missing, flagged, header) => `no: ${[
      header === 'missing' && 'its header (the 6 bytes before its data that give its length) missing',
      header === 'flagged' && 'its header (the 6 bytes before its data that give its length) from a sector the dump flagged',
      missing && `bytes ${missing} missing (zeros)`,
      flagged && `bytes ${flagged} from sectors the dump flagged`].filter(Boolean).join('; ')}`,
    showOnMap: (name) => `Show ${name} on the map`,
    zipImage: (n, zip) => (n === 1 ? `Download the file as ${zip}`
                                   : `Download all ${count('en', n, 'file', 'files')} as ${zip}`),
    zipRun: (zip) => `Download the files of every image as ${zip} (a folder per image)`,
    zipMaking: (zip, percent) => `Making ${zip}: ${percent} %`,
    zipSave: (zip, size) => `Save ${zip} (${size})`,
    zipFailed: (zip, why) => `${zip} could not be made: ${why}`,
    zipTooBigRun: 'The files of every image would pass 4 GiB or 65,535 files, more than a ZIP can hold ' +
                  'here: download one ZIP per image instead.',
    zipTooBigImage: 'These files would pass 4 GiB or 65,535 files, more than a ZIP can hold here: ' +
                    'download them one by one.',
    showAll: (n) => `Show all ${count('en', n, 'file', 'files')}`,
    skipFiles: (n) => `Skip the list of ${count('en', n, 'file', 'files')}`,
    filesEnd: (name) => `End of the files of ${name}.`,
    taken: (n) => `${count('en', n, 'image', 'images')} taken from it.`,
    passedOver: 'Passed over',
    why: {
      'not-an-image': 'not a D88 image (.d88, .d77, .d68, .88d, .d98, .d8u)',
      'archive-not-opened': 'an archive inside the archive is not opened',
    },
    problem: {
      'unreadable': 'The browser could not read this file (is it a folder?).',
      'damaged-archive': 'This archive is damaged: nothing after the damage could be taken.',
      'too-large': 'This file would take the drop past the 2 GiB of images that one drop may hold: it was passed over.',
    },
  },
  ja: {
    title: 'tunerip: D88 ディスクイメージのファイル',
    language: '言語',
    intro: 'D88 フロッピーディスクイメージからデータファイルを切り出します。ディスク A と B の決まったファイル、' +
           'ディスク C と D のすべてのファイルです。このブラウザの中で動き、何もアップロードしません。',
    dropHint: 'D88 イメージかそのアーカイブ (ZIP、LZH、7z、.gz) をここにドロップするか、',
    choose: 'イメージを選ぶ…',
    reading: (n) => `${count('ja', n, '個のファイル')}を読み込んでいます…`,
    running: (name, files) => `${name}: これまでに${count('ja', files, '個のファイル')}…`,
    done: (n) => `完了: ${count('ja', n, '個のイメージ')}。`,
    crashed: (why) => `このブラウザではツールを実行できませんでした: ${why}`,
    finished: '完了しました。',
    warnings: '警告付きで完了しました。',
    stopped: (why) => `中断しました: ${why}`,
    fault: (fault) => `ツールがこのブラウザの中で異常終了しました (${fault})`,
    exitStatus: (status) => `終了ステータス ${status}`,
    fromArchive: (name) => `${name} から。`,
    failures: 'エラー',
    warningsHeading: '警告',
    times: (n) => `×${numberText(n, 'ja')}`,
    disksFound: '見つかったディスク',
    noDisk: 'このイメージにはディスクがありません。',
    disk: (d) => `ディスク ${d.index}「${d.name}」${d.kind === null ? '' : ` (${d.kind})`}: ${japaneseReason(d.why)}`,
    disks: (first, last, d) => `ディスク ${first}～${last} (${numberText(last - first + 1, 'ja')} 枚)「${d.name}」: ` +
                               japaneseReason(d.why),
    quoted: (name) => `「${name}」`,
    stop: '中止',
    stoppedRun: (n) => `中止しました: ${count('ja', n, '個のイメージ')}を表示しています。`,
    cancelled: '終わる前に中止しました。書き出したファイルを一覧にしています。',
    replaceRun: 'まだイメージを読み込んでいます。その実行を中止し、結果を新しくドロップしたものに置き換えますか?',
    toolSaid: 'ツールは結果を出さずに、次のように出力しました:',
    files: 'ファイル',
    noFile: '書き出したファイルはありません。',
    name: '名前',
    bytes: 'バイト',
    crc32: 'CRC-32',
    complete: '完全',
    yes: 'はい',
    no: 'いいえ',
    ranges: (missing, flagged, header) => `いいえ: ${[
      header === 'missing' && 'ヘッダー (データの前にあり長さを記録した 6 バイト) が欠落',
      header === 'flagged' && 'ヘッダー (データの前にあり長さを記録した 6 バイト) はダンプがエラーと記録したセクタから',
      missing && `バイト ${missing} が欠落 (0 で埋めました)`,
      flagged && `バイト ${flagged} はダンプがエラーと記録したセクタから`].filter(Boolean).join('。')}`,
    showOnMap: (name) => `${name} をマップで表示`,
    zipImage: (n, zip) => (n === 1 ? `ファイルを ${zip} でダウンロード`
                                   : `${count('ja', n, '個のファイル')}をまとめて ${zip} でダウンロード`),
    zipRun: (zip) => `すべてのイメージのファイルを ${zip} でダウンロード (イメージごとにフォルダー)`,
    zipMaking: (zip, percent) => `${zip} を作っています: ${percent} %`,
    zipSave: (zip, size) => `${zip} を保存 (${size})`,
    zipFailed: (zip, why) => `${zip} を作れませんでした: ${why}`,
    zipTooBigRun: 'すべてのイメージのファイルは 4 GiB または 65,535 ファイルを超え、ここで作れる ZIP に収まりません。' +
                  'イメージごとの ZIP をダウンロードしてください。',
    zipTooBigImage: 'これらのファイルは 4 GiB または 65,535 ファイルを超え、ここで作れる ZIP に収まりません。' +
                    '一つずつダウンロードしてください。',
    showAll: (n) => `${count('ja', n, '個のファイル')}をすべて表示`,
    skipFiles: (n) => `${count('ja', n, '個のファイル')}の一覧を飛ばす`,
    filesEnd: (name) => `${name} のファイルの一覧の終わり。`,
    taken: (n) => `${count('ja', n, '個のイメージ')}を取り出しました。`,
    passedOver: '取り出さなかったもの',
    why: {
      'not-an-image': 'D88 イメージ (.d88、.d77、.d68、.88d、.d98、.d8u) ではありません',
      'archive-not-opened': 'アーカイブの中のアーカイブは開きません',
    },
    problem: {
      'unreadable': 'ブラウザがこのファイルを読めませんでした (フォルダーではありませんか)。',
      'damaged-archive': 'このアーカイブは壊れています。壊れた所から後は取り出せませんでした。',
      'too-large': 'このファイルでドロップのイメージが一度に扱える 2 GiB を超えるため、取り出しませんでした。',
    },
  },
};
// The tool's own reasons, which its lines give in English alone (a disk's
// `why`, a refused name's `refused`, a failure's `reason`), in Japanese:
// each a pattern of the English and its Japanese; a reason none matches
// (a system's text the table does not know) is shown as it is.
const kTrackOne = String.raw`track 1 has (\d+) sectors?`;
const kJapaneseReasons = [
  [/^passed over: track 1 is absent$/, () => '対象外: トラック 1 がありません'],
  [new RegExp(String.raw`^passed over: ${kTrackOne}, neither (\d+) nor (\d+)$`),
   (n, a, b) => `対象外: トラック 1 のセクタが ${n} 個で、${a} 個でも ${b} 個でもありません`],
  [new RegExp(String.raw`^passed over: ${kTrackOne}, but track 0 has no marker sector \((.*)\)$`),
   (n, id) => `対象外: トラック 1 のセクタは ${n} 個ですが、トラック 0 に目印のセクタ (${id}) がありません`],
  [new RegExp(String.raw`^passed over: ${kTrackOne}, but the marker sector holds only (\d+) bytes?$`),
   (n, bytes) => `対象外: トラック 1 のセクタは ${n} 個ですが、目印のセクタには ${bytes} バイトしかありません`],
  [new RegExp(String.raw`^passed over: ${kTrackOne}, but the marker is (0x[0-9A-F]{2}), neither A nor B$`),
   (n, marker) => `対象外: トラック 1 のセクタは ${n} 個ですが、目印が ${marker} で、A でも B でもありません`],
  [new RegExp(String.raw`^passed over: ${kTrackOne} or more, but allocation-table byte 0 is (0x[0-9A-F]{2}) and ` +
              String.raw`directory byte 0 \((0x[0-9A-F]{2})\) is odd$`),
   (n, fat, dir) => `対象外: トラック 1 のセクタは ${n} 個以上ですが、アロケーションテーブルのバイト 0 が ${fat} で、` +
                    `ディレクトリのバイト 0 (${dir}) が奇数です`],
  [new RegExp(String.raw`^disk ([AB]): ${kTrackOne} and the marker is [AB]$`),
   (letter, n) => `ディスク ${letter}: トラック 1 のセクタが ${n} 個で、目印は ${letter}`],
  [new RegExp(String.raw`^disk C or D: ${kTrackOne} or more, and the allocation table and directory pass the test$`),
   (n) => `ディスク C か D: トラック 1 のセクタが ${n} 個以上で、アロケーションテーブルとディレクトリが検査に通りました`],
  [/^not a valid file name$/, () => 'ファイル名として使えません'],
  [/^is a folder$/, () => '同じ名前のフォルダーがあります'],
  [/^would replace the image$/, () => 'イメージを上書きしてしまいます'],
  [/^File name too long$/, () => 'ファイル名が長すぎます'],
  [/^Invalid argument$/, () => '無効な引数です'],
  [/^No such file or directory$/, () => 'ファイルもフォルダーもありません'],
  [/^Not a directory$/, () => 'フォルダーではありません'],
  [/^Is a directory$/, () => 'フォルダーです'],
  [/^No space left on device$/, () => '空き容量がありません'],
  [/^Permission denied$/, () => 'アクセスが拒否されました'],
];

function japaneseReason(reason) {
  for (const [pattern, japanese] of kJapaneseReasons) {
    const found = pattern.exec(reason);
    if (found) return japanese(...found.slice(1));
  }
  return reason;
}

// The disk map's strings in the page's tables.
for (const language of Object.keys(kText)) Object.assign(kText[language], diskMapTexts[language]);
const kLanguages = Object.keys(kText);
// Where the reader's choice of language is kept between visits.
const kLanguageKey = 'tunerip-language';

// Files listed at first; the rest behind "show all N files".
const kFilesShown = 200;
// Rows added to a list at a time, between which the page stays responsive.
const kRowsPerPiece = 200;
// A list of more files than this gets a link that skips past it.
const kSkipLinkFrom = 10;
// What a ZIP without ZIP64 can hold: entries, and bytes in all.
const kZipMaxEntries = 0xffff;
const kZipMaxBytes = 0xffffffff;
// The bytes a store-only ZIP entry takes beside its name and data: the
// local header, the data descriptor and the central directory's record;
// and the end record.
const kZipLocalHeader = 30;
const kZipDataDescriptor = 16;
const kZipCentralRecord = 46;
const kZipEndRecord = 22;
// The run's ZIP.
const kRunZipName = 'tunerip-files.zip';
// The fields of a disk's sector as the worker packs them (track first), and
// of a file's run (track first).
const kSectorFields = 7;
const kRunFields = 6;
// A ZIP is made into Blobs of about this many bytes, a pause between them.
const kZipPartBytes = 16 * 1024 * 1024;

// The ZIP library (fflate), shipped once, inside worker.js.
tuneripZipLibrary();

const drop = document.getElementById('drop');
const picker = document.getElementById('picker');
const statusLine = document.getElementById('status');
const progress = document.getElementById('progress');
const runZip = document.getElementById('run-zip');
const stopButton = document.getElementById('stop');
const results = document.getElementById('results');
const languageSwitch = document.getElementById('language');
const utf8 = new TextEncoder();

let language = chosenLanguage();
let worker = null;
let urls = [];
// The run shown: its drops and images, and the status line's state.
let run = null;

function count(lang, n, one, many = one) {
  const number = numberText(n, lang);
  return lang === 'ja' ? `${number} ${one}` : `${number} ${n === 1 ? one : many}`;
}

function text() {
  return kText[language];
}

function chosenLanguage() {
  let kept = null;
  try {
    kept = localStorage.getItem(kLanguageKey);
  } catch {
    // Storage may be closed to a page opened from disk.
  }
  if (kLanguages.includes(kept)) return kept;
  for (const wanted of navigator.languages ?? [navigator.language]) {
    const base = String(wanted).toLowerCase().split('-')[0];
    if (kLanguages.includes(base)) return base;
  }
  return 'en';
}

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  for (const child of children) e.append(child);
  return e;
}

function urlOf(blob) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  return url;
}

function sizeText(bytes) {
  const units = [text().bytes, 'KB', 'MB', 'GB'];
  let unit = 0;
  let n = bytes;
  while (n >= 1000 && unit < units.length - 1) {
    n /= 1000;
    ++unit;
  }
  return unit === 0 ? `${numberText(bytes, language)} ${units[0]}` : `${n.toFixed(1)} ${units[unit]}`;
}

// --- Names -----------------------------------------------------------------------

// The Windows form of a name, as the tool gives the names of the files it
// writes (tool/names.cpp, windows_name_rules): each character Windows
// forbids in a name, `< > : " / \ | ? *` and the control characters, as
// `_`; a trailing dot or space as `_`; and a `_` in front of a device name
// (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9, in any
// case, whatever follows its first dot).
function windowsName(name) {
  let out = name.replace(/[<>:"/\\|?*\x00-\x1f\x7f]/g, '_');
  if (out.endsWith('.') || out.endsWith(' ')) out = out.slice(0, -1) + '_';
  const stem = out.split('.')[0].replace(/[a-z]/g, (c) => c.toUpperCase());
  if (['CON', 'PRN', 'AUX', 'NUL', 'CONIN$', 'CONOUT$'].includes(stem) || /^(COM|LPT)[1-9]$/.test(stem)) {
    out = '_' + out;
  }
  return out;
}

// A name not yet in `taken` (compared ignoring case, as Windows and macOS
// do): the name itself, or the name with " (2)", " (3)" and so on.
function uniqueName(name, taken) {
  let unique = name;
  for (let n = 2; taken.has(unique.toLowerCase()); ++n) unique = `${name} (${n})`;
  taken.add(unique.toLowerCase());
  return unique;
}

// --- ZIPs ------------------------------------------------------------------------------

// The bytes of the store-only ZIP of `entries` ({path, bytes, crc32}), as
// fflate streams it.
function zipBytes(entries) {
  let total = kZipEndRecord;
  for (const {path, bytes} of entries) {
    const name = utf8.encode(path).length;
    total += kZipLocalHeader + kZipDataDescriptor + kZipCentralRecord + 2 * name + bytes.length;
  }
  return total;
}

function zipEntry(path, file) {
  return {path, bytes: file.bytes, crc32: file.message.crc32};
}

function zipFits(entries) {
  return entries.length <= kZipMaxEntries && zipBytes(entries) <= kZipMaxBytes;
}

// The ZIPs asked for, by name: {state: 'making'|'ready'|'failed', done,
// total, url, size, error}. Each is made once; a ZIP being made shows its
// progress wherever its button is.
let zips = new Map();
let zipIds = 0;

function startZip(name, entries, holder) {
  if (zips.has(name)) return;
  const zip = {id: ++zipIds, state: 'making', done: 0, total: entries.reduce((sum, e) => sum + e.bytes.length, 0),
               holder, autoSave: true};
  zips.set(name, zip);
  renderZip(name);
  const shown = () => zips.get(name) === zip;
  makeZip(entries, (done) => {
    zip.done = done;
    if (shown()) renderZip(name);
  }).then((blob) => {
    zip.state = 'ready';
    zip.url = urlOf(blob);
    zip.size = blob.size;
  }, (error) => {
    zip.state = 'failed';
    zip.error = String(error.message ?? error);
  }).then(() => {
    if (shown()) renderZip(name);
  });
}

// The store-only ZIP of the entries, made a part at a time, each part a
// Blob of about kZipPartBytes with a pause between, so that the page goes
// on responding; `onProgress(bytes)` as it goes. Each file is passed
// through as it lies (the tool gave its CRC-32, that of ZIP, so it is not
// read a second time for it; fflate reckons that of an entry without one);
// the Blobs copy the bytes once.
async function makeZip(entries, onProgress) {
  const parts = [];
  let chunks = [];
  let pending = 0;
  let failed = null;
  const zip = new fflate.Zip((error, data) => {
    if (error) {
      failed = error;
      return;
    }
    chunks.push(data);
    pending += data.length;
  });
  let done = 0;
  for (const {path, bytes, crc32} of entries) {
    if (crc32 === undefined) {
      const file = new fflate.ZipPassThrough(path);
      zip.add(file);
      file.push(bytes, true);
    } else {
      // Stored, its size and CRC known: a ZipInputFile of fflate's, its one
      // chunk handed to the `ondata` that Zip.add gives it.
      const file = {filename: path, size: bytes.length, crc: Number.parseInt(crc32, 16), compression: 0};
      zip.add(file);
      file.ondata(null, bytes, true);
    }
    done += bytes.length;
    if (failed) throw failed;
    if (pending >= kZipPartBytes) {
      parts.push(new Blob(chunks));
      chunks = [];
      pending = 0;
      onProgress(done);
      await new Promise((resolve) => setTimeout(resolve));
    }
  }
  zip.end();
  if (failed) throw failed;
  parts.push(new Blob(chunks));
  return new Blob(parts, {type: 'application/zip'});
}

// The button that asks for the ZIP `name` of `entries`, or its progress, or
// the link that saves it, in `holder`.
function zipControl(name, entries, label, tooBig) {
  const holder = element('div', {className: 'zip-control'});
  holder.dataset.zip = name;
  if (!zipFits(entries)) {
    holder.append(element('p', {className: 'too-big'}, tooBig));
    return holder;
  }
  holder.zipEntries = entries;
  holder.zipLabel = label;
  const zip = zips.get(name);
  if (zip) zip.holder = holder;
  fillZip(holder, name);
  return holder;
}

function fillZip(holder, name) {
  const zip = zips.get(name);
  const t = text();
  if (!zip) {
    const button = element('button', {type: 'button', className: 'button zip'}, holder.zipLabel);
    button.dataset.zip = name;
    button.addEventListener('click', () => startZip(name, holder.zipEntries, holder));
    holder.replaceChildren(button);
  } else if (zip.state === 'making') {
    const percent = zip.total === 0 ? 0 : Math.floor((100 * zip.done) / zip.total);
    const label = element('span', {className: 'zip-making', id: `zip-${zip.id}`, tabIndex: -1},
                          t.zipMaking(name, percent));
    const bar = element('progress', {max: Math.max(zip.total, 1), value: zip.done});
    bar.setAttribute('aria-labelledby', label.id);
    // The keyboard's place stays where the button was.
    const hadFocus = holder.contains(document.activeElement);
    holder.replaceChildren(bar, label);
    if (hadFocus) label.focus();
  } else if (zip.state === 'ready') {
    const link = element('a', {href: zip.url, download: name, className: 'button zip saved'},
                         t.zipSave(name, sizeText(zip.size)));
    link.dataset.size = zip.size;
    const hadFocus = holder.contains(document.activeElement);
    holder.replaceChildren(link);
    if (hadFocus) link.focus();
    if (zip.autoSave) {
      zip.autoSave = false;
      link.click();
    }
  } else {
    holder.replaceChildren(element('p', {className: 'too-big'}, t.zipFailed(name, zip.error)));
  }
}

function renderZip(name) {
  const zip = zips.get(name);
  if (zip?.holder?.isConnected) fillZip(zip.holder, name);
}

// --- One image ---------------------------------------------------------------------

// The identical messages of an image as one, with how many times each came.
function collapsed(messages) {
  const groups = new Map();
  for (const message of messages) {
    const key = JSON.stringify([message.kind, message.code, message.message, message.english, message.path,
                                message.reason]);
    const group = groups.get(key);
    if (group) {
      ++group.count;
    } else {
      groups.set(key, {message, count: 1});
    }
  }
  return [...groups.values()];
}

// The tool's messages that name a file, as their text lies around the name
// (whatever form the name takes there): the page quotes the name, so that
// `.`, `..` and an empty name read as names.
const kNamedMessages = {
  'part-unread': {ja: ['', 'の一部を読み込めませんでした.'], en: ['Part of ', ' could not be read.']},
  'not-written': {ja: ['', 'を書き出せませんでした.'], en: ['Could not write ', '.']},
};

function quoteName(message, code, lang) {
  const around = kNamedMessages[code]?.[lang];
  if (!around || !message) return message;
  const [before, after] = around;
  if (message.length < before.length + after.length || !message.startsWith(before) || !message.endsWith(after)) {
    return message;
  }
  return before + kText[lang].quoted(message.slice(before.length, message.length - after.length)) + after;
}

// A failure's path and reason, or a refused name's reason, the reason in
// the reader's language.
function detailText(message) {
  if (message.reason === null) return null;
  const reason = language === 'ja' ? japaneseReason(message.reason) : message.reason;
  return message.path === null ? reason : `${message.path}: ${reason}`;
}

// A warning, failure or note in the reader's language, with the tool's own
// words beside it where they differ.
function messageItem({message, count}) {
  const t = text();
  const item = element('li', {className: message.kind});
  if (language !== 'ja' && message.english) {
    item.append(element('span', {className: 'message'}, message.english), ' ',
                element('span', {className: 'original', lang: 'ja'}, message.message));
  } else {
    item.append(element('span', {className: 'message', lang: 'ja'}, message.message));
  }
  const detail = detailText(message);
  if (detail) item.append(' ', element('span', {className: 'detail'}, detail));
  if (count > 1) item.append(' ', element('span', {className: 'count'}, t.times(count)));
  return item;
}

function messageText(message) {
  return language !== 'ja' && message.english ? message.english : message.message;
}

function outcomeText(image) {
  const t = text();
  const {result} = image;
  if (result.cancelled) return t.cancelled;
  if (result.status === null) return t.stopped(t.fault(result.fault));
  if (result.outcome === 'finished') return t.finished;
  if (result.outcome === 'warnings') return t.warnings;
  const failures = image.messages.filter((m) => m.kind === 'failure');
  const last = failures[failures.length - 1] ?? image.messages[image.messages.length - 1];
  if (!last) return t.stopped(t.exitStatus(result.status));
  const detail = detailText(last);
  return t.stopped(detail ? `${messageText(last)} (${detail})` : messageText(last));
}

function rangesText(ranges) {
  return ranges.map(([from, to]) => `${numberText(from, language)}–${numberText(to, language)}`).join(', ');
}

function completeText(file) {
  const t = text();
  const {complete, missing, flagged, header} = file.message;
  if (complete) return t.yes;
  return t.ranges(rangesText(missing), rangesText(flagged), header);
}

// A file's link is given the URL of a Blob of its bytes when it is first
// about to be used (pointed at, focused, pressed, its menu opened), not
// when it is made: a Blob and a URL for each of thousands of files would
// cost more than the run. The events are taken
// on their way down, before the link acts on them.
const fileOfLink = new WeakMap();
const kLinkEvents = ['pointerover', 'focusin', 'pointerdown', 'click', 'contextmenu'];

function giveLinkItsUrl(event) {
  const link = event.target instanceof Element ? event.target.closest('a.file') : null;
  const file = link && fileOfLink.get(link);
  if (!file) return;
  fileOfLink.delete(link);
  link.href = urlOf(new Blob([file.bytes], {type: 'application/octet-stream'}));
}

// A file's row: its link, size, CRC-32 and whether it is complete; a file
// that is not links to its cells on its disk's map.
function fileRow(file, image) {
  const t = text();
  const link = element('a', {href: '#', download: file.name, className: 'file'}, file.name);
  fileOfLink.set(link, file);
  const complete = element('td', {className: `complete ${file.message.complete ? '' : 'partial'}`}, completeText(file));
  const map = image.maps.get(file.message.disk);
  if (!file.message.complete && map) {
    const button = element('button', {type: 'button', className: 'button show-on-map'}, t.showOnMap(file.name));
    button.addEventListener('click', () => map.focusFile(file.message));
    complete.append(' ', button);
  }
  return element('tr', {}, element('td', {}, link),
                 element('td', {className: 'size'}, numberText(file.size, language)),
                 element('td', {className: 'crc32'}, file.message.crc32), complete);
}

// Adds the rows of files[from, to) to `body`, a piece at a time, each piece
// in a task of its own.
function addRows(body, image, from, to) {
  const {files} = image;
  const end = Math.min(to, from + kRowsPerPiece);
  const piece = document.createDocumentFragment();
  for (let i = from; i < end; ++i) piece.append(fileRow(files[i], image));
  body.append(piece);
  if (end < to) {
    setTimeout(() => {
      if (body.isConnected) addRows(body, image, end, to);
    });
  }
}

function imageSection(image, index) {
  const t = text();
  const {result, files} = image;
  const kind = result.status === null ? 'stopped' : result.outcome;
  const section = element('section', {className: `image ${kind}`});
  section.append(element('h2', {}, image.name));
  if (image.source) section.append(element('p', {className: 'source'}, t.fromArchive(image.source)));
  section.append(element('p', {className: `outcome ${kind}`}, outcomeText(image)));
  if (result.stderr) {
    section.append(element('p', {}, t.toolSaid), element('pre', {className: 'stderr', lang: 'ja'}, result.stderr));
  }

  const notes = image.messages.filter((m) => m.kind === 'note');
  const problems = image.messages.filter((m) => m.kind !== 'note');
  for (const group of collapsed(notes)) {
    section.append(element('p', {className: 'note'}, ...messageItem(group).childNodes));
  }
  if (problems.length > 0) {
    const heading = problems.some((m) => m.kind === 'failure') ? t.failures : t.warningsHeading;
    section.append(element('h3', {}, heading));
    section.append(element('ul', {className: 'problems'}, ...collapsed(problems).map(messageItem)));
  }
  section.append(element('h3', {}, t.files));
  if (files.length > 0) {
    // The ZIP comes first, so that the keyboard reaches it before the list,
    // and a long list can be skipped.
    const entries = files.map((file) => zipEntry(file.name, file));
    section.append(zipControl(`${image.zipFolder}.zip`, entries, t.zipImage(files.length, `${image.zipFolder}.zip`),
                              t.zipTooBigImage));
    const endId = `files-end-${index}`;
    if (files.length > kSkipLinkFrom) {
      section.append(element('p', {}, element('a', {href: `#${endId}`, className: 'skip'}, t.skipFiles(files.length))));
    }
    const head = element('tr', {}, element('th', {scope: 'col'}, t.name),
                         element('th', {scope: 'col', className: 'size'}, t.bytes),
                         element('th', {scope: 'col'}, t.crc32), element('th', {scope: 'col'}, t.complete));
    const body = element('tbody');
    section.append(element('table', {className: 'files'}, element('thead', {}, head), body));
    const shown = image.showAll ? files.length : Math.min(files.length, kFilesShown);
    if (shown < files.length) {
      const more = element('button', {type: 'button', className: 'button show-all'}, t.showAll(files.length));
      more.addEventListener('click', () => {
        image.showAll = true;
        more.remove();
        addRows(body, image, shown, files.length);
        // The keyboard goes on from the first file added.
        body.rows[shown]?.querySelector('a')?.focus();
      });
      section.append(element('p', {}, more));
    }
    addRows(body, image, 0, shown);
    const end = element('p', {id: endId, tabIndex: -1, className: 'visually-hidden'}, t.filesEnd(image.name));
    section.append(end);
  } else {
    section.append(element('p', {className: 'files none'}, t.noFile));
  }
  section.append(element('h3', {}, t.disksFound));
  if (image.disks.length > 0) {
    // Each disk with its map; the maps are made once, as the disks' lines
    // come, and moved into each new rendering. Disks of no sector have
    // none, and a row of them alike (an image of zeros gives 64) is one
    // line.
    section.append(element('ul', {className: 'disks'}, ...diskGroups(image.disks).map((group) => {
      const [disk] = group;
      const map = image.maps.get(disk.index);
      if (!map) {
        const line = group.length === 1 ? t.disk(disk) : t.disks(disk.index, group[group.length - 1].index, disk);
        return element('li', {className: 'empty'}, element('p', {className: 'disk'}, line));
      }
      map.setTexts(t);
      return element('li', {}, element('p', {className: 'disk'}, t.disk(disk)), map.element);
    })));
  } else {
    section.append(element('p', {className: 'disks none'}, t.noDisk));
  }

  return section;
}

// The disks as they are listed: each disk on its own, but a row of disks
// of no sector, passed over, of one name and one reason, together.
function diskGroups(disks) {
  const groups = [];
  const alike = (a, b) => a.sectorCount === 0 && b.sectorCount === 0 && a.kind === null && b.kind === null &&
                          a.name === b.name && a.why === b.why && b.index === a.index + 1;
  for (const disk of disks) {
    const last = groups[groups.length - 1];
    if (last && alike(last[last.length - 1], disk)) last.push(disk);
    else groups.push([disk]);
  }
  return groups;
}

// What a drop came to where it was no bare image: the images taken from an
// archive, what it passed over, or why nothing could be taken.
function dropSection(d) {
  const t = text();
  const section = element('section', {className: `source ${d.problem ? 'stopped' : ''}`});
  section.append(element('h2', {}, d.name));
  if (d.problem) {
    section.append(element('p', {className: 'outcome stopped'}, t.problem[d.problem.code]));
    if (d.problem.detail) section.append(element('p', {className: 'detail'}, d.problem.detail));
  } else {
    section.append(element('p', {}, t.taken(d.images)));
  }
  if (d.passed.length > 0) {
    section.append(element('h3', {}, t.passedOver));
    section.append(element('ul', {className: 'passed'},
                           ...d.passed.map(({name, why}) =>
                             element('li', {}, element('span', {className: 'name'}, name), ': ', t.why[why]))));
  }
  return section;
}

// --- The page as a whole --------------------------------------------------------------

function renderStatus() {
  if (!run) {
    statusLine.textContent = '';
    return;
  }
  const t = text();
  const s = run.status;
  statusLine.dataset.state = s.state;
  if (s.state === 'reading') statusLine.textContent = t.reading(s.drops);
  if (s.state === 'running') statusLine.textContent = t.running(s.name, s.files);
  if (s.state === 'done') statusLine.textContent = t.done(run.images.length);
  if (s.state === 'stopped') statusLine.textContent = t.stoppedRun(run.images.length);
  if (s.state === 'crashed') statusLine.textContent = t.crashed(s.why);
}

// Whether a run is going on, which a new drop would replace.
function running() {
  return run !== null && (run.status.state === 'reading' || run.status.state === 'running');
}

function renderRunZip() {
  runZip.replaceChildren();
  if (!run || running() || run.status.state === 'crashed' || run.images.length < 2) return;
  const entries = [];
  for (const image of run.images) {
    for (const file of image.files) entries.push(zipEntry(`${image.zipFolder}/${file.name}`, file));
  }
  if (entries.length === 0) return;
  runZip.append(zipControl(kRunZipName, entries, text().zipRun(kRunZipName), text().zipTooBigRun));
}

function renderDrop(index) {
  const d = run.drops[index];
  const shownAlone = d.problem === null && d.passed.length === 0 && !d.archive;
  const section = shownAlone ? null : dropSection(d);
  if (d.section) d.section.replaceWith(section ?? document.createComment(''));
  else if (section) results.append(section);
  d.section = section;
}

function renderImage(index) {
  const image = run.images[index];
  const section = imageSection(image, index);
  if (image.section) image.section.replaceWith(section);
  else results.append(section);
  image.section = section;
}

function renderText() {
  const t = text();
  document.documentElement.lang = language;
  document.title = t.title;
  languageSwitch.value = language;
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = t[e.dataset.text];
}

// Everything in the language chosen: the page's own text, and each image
// shown so far.
function render() {
  renderText();
  renderStatus();
  if (!run) return;
  run.drops.forEach((d, i) => {
    if (d.section) renderDrop(i);
  });
  run.images.forEach((image, i) => {
    if (image.section) renderImage(i);
  });
  renderRunZip();
}

// An image as its run starts: what the worker's messages will fill in.
function newImage(name, source, size = 0) {
  return {name, source, files: [], pending: [], byName: new Map(), disks: [], maps: new Map(), refused: new Map(),
          messages: [], result: null, size, position: 0};
}

// A file's line from the tool, with its bytes: listed when it was written
// (a later file of the same name replaced it, as it did on the disk the
// tool wrote to), and fed to its disk's map either way.
function takeFile(image, message, bytes, at) {
  image.maps.get(message.disk)?.update(message);
  // How far into the image the run is: as far into its disk as the track
  // of the file's last read.
  const disk = image.disks[image.disks.length - 1];
  const {from} = message;
  if (disk?.index === message.disk && disk.tracks > 0 && from?.length >= kRunFields) {
    const track = from[from.length - kRunFields];
    image.position = Math.max(image.position, disk.offset + (disk.size * Math.min(1, (track + 1) / disk.tracks)));
  }
  // The map keeps the runs until it makes its cells, then the cells the
  // reads visited; the line is kept without them.
  message.from = null;
  if (message.refused !== null) image.refused.set(`${message.disk} ${message.name}`, message.refused);
  if (!message.written) return;
  const file = {name: message.written_as, size: message.size, message, bytes};
  // Bytes still in the worker's buffer come with it, before the image ends.
  if (bytes === null) {
    file.at = at;
    image.pending.push(file);
  }
  const earlier = image.byName.get(file.name);
  if (earlier === undefined) {
    image.byName.set(file.name, image.files.length);
    image.files.push(file);
  } else {
    image.files[earlier] = file;
  }
}

// A disk's line gets a map; a warning, failure or note is kept as a
// message object, a failure's detail its path and reason, a refused name's
// warning's why its file line says it was refused (that line comes first),
// the name a warning gives quoted.
function takeMessage(image, message) {
  if (message.type === 'disk') {
    // The map keeps the sectors until it makes its cells (once it has been
    // shown); the line is kept without them. A disk of no sector has no
    // map.
    const {sectors} = message;
    message.sectorCount = ArrayBuffer.isView(sectors) ? sectors.length / kSectorFields : sectors.length;
    message.tracks = 0;
    for (let i = 0; i < sectors.length; i += kSectorFields) message.tracks = Math.max(message.tracks, sectors[i] + 1);
    if (message.sectorCount > 0) image.maps.set(message.index, createDiskMap(message, [], text()));
    message.sectors = null;
    image.disks.push(message);
    image.position = Math.max(image.position, message.offset);
    return;
  }
  const {type: kind, code} = message;
  let path = null;
  let reason = null;
  if (kind === 'failure') ({path, reason} = message);
  if (code === 'not-written') reason = image.refused.get(`${message.disk} ${message.file}`) ?? null;
  image.messages.push({kind, code, message: quoteName(message.message, code, 'ja'),
                       english: quoteName(message.english, code, 'en'), path, reason});
}

// The worker of the next run, started while the page waits, so that a
// drop does not wait for its script.
let spare = null;

// The workers' script, made once (some 350 KB): the URL of a Blob of it.
let workerUrl = null;

function startWorker() {
  if (workerUrl === null) {
    const source = `(${tuneripWorker.toString()})();\n`;
    workerUrl = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  }
  return new Worker(workerUrl);
}

// The bar under the drop area: the drops done, and the share of the
// current drop its images have come to (each image by how far into its
// bytes the disks and files so far lie).
function renderProgress() {
  const p = run.progress;
  const image = run.images[run.images.length - 1];
  let within = 0;
  if (p.images > 0) {
    const share = image && image.result === null && image.size > 0 ? Math.min(1, image.position / image.size) : 0;
    within = (p.imagesDone + share) / p.images;
  }
  progress.max = p.drops;
  progress.value = Math.min(p.drops, p.drop + within);
}

// The run shown lets go of all it holds before the next: its worker, if it
// still runs, its ZIPs and the files' URLs, and its sections, with the
// files' bytes.
function releaseRun() {
  if (worker) {
    worker.onmessage = null;
    worker.onerror = null;
    worker.terminate();
    worker = null;
  }
  run = null;
  zips = new Map();
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  results.replaceChildren();
  runZip.replaceChildren();
}

// The end of a run, done, stopped or failed: the next run's worker is
// started once this is shown, in a task after the next frame.
function endRun(state) {
  progress.hidden = true;
  stopButton.hidden = true;
  run.status = state;
  renderStatus();
  renderRunZip();
  requestAnimationFrame(() => setTimeout(() => {
    spare ??= startWorker();
  }));
}

// The reader stops the run: the images done stay, the one running is shown
// as stopped with the files whose bytes had come, and no other is started.
function stopRun() {
  if (!running()) return;
  worker.onmessage = null;
  worker.onerror = null;
  worker.terminate();
  worker = null;
  run.images.forEach((image, i) => {
    if (image.result !== null) return;
    image.files = image.files.filter((file) => file.bytes);
    image.result = {name: image.name, folder: null, status: null, fault: null, elapsed: 0, outcome: 'stopped',
                    stderr: null, cancelled: true};
    // The folder -b names after the image, its extension dropped.
    const folder = image.name.split('/').pop().replace(/(.)\.[^.]*$/, '$1');
    if (image.files.length > 0) image.zipFolder = uniqueName(windowsName(folder), run.folders);
    renderImage(i);
  });
  endRun({state: 'stopped'});
}

function start(files) {
  if (files.length === 0) return;
  // A run going on is replaced only if the reader says so.
  if (running() && !window.confirm(text().replaceRun)) return;
  releaseRun();
  // The worker is given the drops first, so that it reads them while the
  // page is made ready for the run.
  const current = spare ?? startWorker();
  worker = current;
  spare = null;
  current.postMessage({type: 'run', drops: files});
  progress.hidden = false;
  progress.removeAttribute('value');
  stopButton.hidden = false;
  run = {drops: [], images: [], folders: new Set(), status: {state: 'reading', drops: files.length},
         progress: {drops: files.length, drop: 0, images: 0, imagesDone: 0}};
  renderStatus();

  const fail = (why) => {
    current.terminate();
    worker = null;
    endRun({state: 'crashed', why});
  };
  current.onmessage = ({data}) => {
    if (data.type === 'drop') {
      // Whether it is an archive the tool says, as its images come.
      run.drops[data.drop] = {name: data.name, passed: [], problem: data.problem, archive: false, images: 0};
      run.progress = {...run.progress, drop: data.drop, images: 1, imagesDone: 0};
      renderProgress();
      renderDrop(data.drop);
    } else if (data.type === 'passed') {
      const d = run.drops[data.drop];
      d.archive = true;
      d.passed.push({name: data.name, why: data.why});
      renderDrop(data.drop);
    } else if (data.type === 'problem') {
      run.drops[data.drop].problem = data.problem;
      renderDrop(data.drop);
    } else if (data.type === 'start') {
      run.images[data.image] = newImage(data.name, data.source, data.size);
      const d = run.drops[data.drop];
      ++d.images;
      if (data.source !== null) d.archive = true;
      // An archive's images, as many as it has: the bar's share of the
      // drop starts again with each.
      run.progress = {...run.progress, imagesDone: 0};
      if (d.archive) renderDrop(data.drop);
      run.status = {state: 'running', name: data.name, files: 0};
      renderStatus();
    } else if (data.type === 'progress') {
      run.status.files = data.files;
      renderStatus();
      renderProgress();
    } else if (data.type === 'files') {
      const image = run.images[data.image];
      for (const {message, bytes, at} of data.files) takeFile(image, message, bytes, at);
    } else if (data.type === 'arena') {
      const image = run.images[data.image];
      for (const file of image.pending) file.bytes = new Uint8Array(data.buffer, file.at, file.size);
      image.pending = [];
    } else if (data.type === 'message') {
      takeMessage(run.images[data.image], data.message);
      if (data.message.type === 'disk') renderProgress();
    } else if (data.type === 'image') {
      const image = run.images[data.image];
      image.result = data.result;
      ++run.progress.imagesDone;
      renderProgress();
      // Files whose bytes never came (the run failed before they were
      // sent) are not listed.
      if (image.pending.length > 0) {
        image.files = image.files.filter((file) => file.bytes);
        image.pending = [];
      }
      // The folder -b made, its last part, as the image's ZIP and its
      // folder in the run's ZIP (the image's name where the run made none).
      if (image.files.length > 0) {
        const folder = data.result.folder ?? image.name;
        image.zipFolder = uniqueName(windowsName(folder.split('/').pop()), run.folders);
      }
      renderImage(data.image);
    } else if (data.type === 'done') {
      current.terminate();
      worker = null;
      endRun({state: 'done'});
    } else if (data.type === 'crashed') {
      fail(data.why);
    }
  };
  current.onerror = (event) => fail(event.message);
}

stopButton.addEventListener('click', stopRun);

languageSwitch.addEventListener('change', () => {
  language = languageSwitch.value;
  try {
    localStorage.setItem(kLanguageKey, language);
  } catch {
    // Kept for this visit only.
  }
  render();
});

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

// The browser compiles the page's script as it first runs, and makes it
// fast only once it has run a while: the first run's lines, maps and list
// would take twice what a later run's do, most of the wait on a small
// image. So the page makes them once as it loads, for an image of its own,
// out of the document: a disk of two sectors, a file of one with a
// warning, as the worker gives them (1 to 3 ms off a first drop:
// bench/README.md).
function warmUp() {
  const image = newImage('warm-up.d88', null);
  // Two sectors of track 0, packed as the worker packs them: track, C, H,
  // R, N, status, length.
  const sectors = new Int32Array([0, 0, 0, 1, 1, 0, 256, 0, 0, 0, 2, 1, 0x10, 128]);
  takeMessage(image, {type: 'disk', index: 0, offset: 0, size: 0, name: 'WARM UP', name_bytes: '', write_protect: 0,
                      media: 0, kind: 'A', why: '', sectors});
  takeFile(image, {type: 'file', disk: 0, name: 'FILE', name_bytes: '', written_as: 'FILE', path: 'warm-up/FILE',
                   size: 256, crc32: '0d968558', written: true, refused: null, complete: false, header: null,
                   missing: [[128, 255]], flagged: [[0, 127]], from: new Int32Array([0, 0, 0, 1, 1, 2]),
                   damaged: [{c: 0, h: 0, r: 2, n: 1, state: 'short', status: 0x10}]}, new Uint8Array(256));
  takeMessage(image, {type: 'warning', disk: 0, file: 'FILE', code: 'part-unread', message: '', english: ''});
  image.result = {name: image.name, folder: 'warm-up', status: 1, fault: null, elapsed: 0, outcome: 'warnings'};
  image.zipFolder = 'warm-up';
  imageSection(image, 0);
}

for (const type of kLinkEvents) results.addEventListener(type, giveLinkItsUrl, {capture: true});
// The number formats are set up now, not on the run's first line.
for (const lang of kLanguages) numberText(0, lang);
render();
spare = startWorker();
setTimeout(warmUp);
