// The map of one disk: a row per track, a cell per sector in order of R,
// each cell in the colour of the file (or files) it went into, grey when no
// file used it, and marked when the dump flagged it, when it was short, or
// when a file's read asked for it and the dump has no such sector (a cell of
// its own at the end of its track's row, in order of R). Built from the
// tool's --json messages only: the `disk` message gives the sectors, each
// `file` message what its reads visited (`from`) and what of it was not
// sound (`damaged`); the sectors and the runs as the tool prints them or
// packed (see eachSector).
//
// One canvas draws every cell in one pass, so that a disk of thousands of
// sectors costs no DOM node per cell. Its cells are made from the messages
// only once the map is in the page and a frame has shown it (or when asked
// for, by the API), in a task of their own, so that a page shows its list
// of files first: until then the figure is aria-busy. The canvas is one tab
// stop; the arrow keys move a current cell over it, whose details a live line says. The
// summary labels the canvas, and a visually hidden list names every marked
// cell, for screen readers and for tests.
//
//   const map = createDiskMap(diskMessage, fileMessages, texts);
//   container.append(map.element);
//   map.update(fileMessage);         // a file of this disk, as it arrives
//   map.focusSector(c, h, r);        // or map.focusFile(name)
//   map.cellsOfFile(name);           // what the file's reads visited
//   map.setTexts(otherLanguage);
//   numberText(n, locale);           // a number as the map and the page write it
//
// `texts` is one language's table of the page's strings; the map's own are
// in `diskMapTexts`, one table per language, for the page to merge into its
// own. A key the table lacks is taken from the English one.
'use strict';

const diskMapTexts = {
  en: {
    mapLocale: 'en',
    mapSummary: 'Disk {disk}: {tracks}, {sectors}; {files}; {damage}.',
    mapTracks: ['{n} track', '{n} tracks'],
    mapSectors: ['{n} sector', '{n} sectors'],
    mapFiles: ['{n} file', '{n} files'],
    mapFlaggedCount: '{n} flagged',
    mapShortCount: '{n} short',
    mapMissingCount: '{n} missing',
    mapNoDamage: 'no damaged sector',
    mapListSeparator: ', ',
    mapHint: 'Arrow keys move from sector to sector; Home and End go to the ends of a track, ' +
             'Page Up and Page Down eight tracks.',
    mapCell: '{id}: {state}; {files}',
    mapCellId: 'C{c} H{h} R{r} N{n} (track {track})',
    mapCellSound: 'status {status}',
    mapCellFlagged: 'status {status}, flagged by the dump',
    mapCellShort: '{length} of {size} bytes, short (status {status})',
    mapCellMissing: 'not in the dump, though a read asked for it',
    mapCellFiles: 'in {files}',
    mapCellUnused: 'in no file',
    mapLegend: 'Files',
    mapKey: 'Marks',
    mapKeyFlagged: 'flagged by the dump',
    mapKeyShort: 'short',
    mapKeyMissing: 'missing',
    mapKeyShared: 'in two files',
    mapKeyUnused: 'in no file',
    mapMarked: 'Damaged sectors',
  },
  ja: {
    mapLocale: 'ja',
    mapSummary: 'ディスク {disk}: {tracks}、{sectors}、{files}。{damage}。',
    mapTracks: '{n} トラック',
    mapSectors: '{n} セクタ',
    mapFiles: 'ファイル {n} 個',
    mapFlaggedCount: 'エラー {n}',
    mapShortCount: 'データ不足 {n}',
    mapMissingCount: '欠落 {n}',
    mapNoDamage: '損傷したセクタなし',
    mapListSeparator: '、',
    mapHint: '矢印キーでセクタを移動します。Home と End でトラックの端へ、Page Up と Page Down で 8 トラックずつ移ります。',
    mapCell: '{id}: {state}。{files}',
    mapCellId: 'C{c} H{h} R{r} N{n}（トラック {track}）',
    mapCellSound: 'ステータス {status}',
    mapCellFlagged: 'ステータス {status}、ダンプがエラーと記録',
    mapCellShort: '{size} バイト中 {length} バイト、データ不足（ステータス {status}）',
    mapCellMissing: 'ダンプになし（読み込みが求めたセクタ）',
    mapCellFiles: 'ファイル: {files}',
    mapCellUnused: 'どのファイルにも使われていない',
    mapLegend: 'ファイル',
    mapKey: '記号',
    mapKeyFlagged: 'ダンプがエラーと記録',
    mapKeyShort: 'データ不足',
    mapKeyMissing: '欠落',
    mapKeyShared: '2 つのファイルに使用',
    mapKeyUnused: '未使用',
    mapMarked: '損傷したセクタ',
  },
};

// A number in a locale's form, by a number format made once for each
// locale (toLocaleString makes one each time it is called).
const numberText = (() => {
  const formats = new Map();
  return (n, locale) => {
    let format = formats.get(locale);
    if (format === undefined) {
      format = new Intl.NumberFormat(locale);
      formats.set(locale, format);
    }
    return format.format(n);
  };
})();

const createDiskMap = (() => {
  // The layout, in CSS pixels: a cell, the gap between cells (wide enough
  // for the focus ring, which is drawn in it), the track labels' column and
  // the margin round it all.
  const kCellWidth = 16;
  const kCellHeight = 10;
  const kGap = 3;
  const kLabelWidth = 52;
  const kMargin = 4;
  const kLabelFont = '10px ui-monospace, monospace';
  // The canvas's pixels: at most this many, and at most two to a CSS pixel,
  // so that a disk of 164 long tracks stays a few megabytes on a phone's
  // screen too (a little soft there, rather than forty megabytes sharp).
  const kMostPixels = 2 ** 21;
  const kMostPixelRatio = 2;
  // The rows Page Up and Page Down move by.
  const kPageRows = 8;
  // The tracks left in sight above the first damaged one, where the box is
  // scrolled to it.
  const kRevealRows = 3;
  // The status bytes of a sound sector: normal data, deleted data.
  const kSoundStatuses = [0x00, 0x10];
  // A sector holds 128 << N bytes; N beyond this is no size a read can
  // fill, and is kept from overflowing.
  const kLargestSizeCode = 24;
  // The files' colours: the Okabe–Ito set, then Paul Tol's muted one, told
  // apart with the common colour blindnesses; far more files than colours
  // reuse them, the details and the legend telling them apart.
  const kFileColours = ['#e69f00', '#56b4e9', '#009e73', '#f0e442', '#0072b2', '#d55e00', '#cc79a7',
                        '#882255', '#44aa99', '#117733', '#999933', '#aa4499', '#332288', '#88ccee',
                        '#ddcc77'];
  const kUnusedColour = '#a0a0a0';
  // The fields of a packed sector (track, C, H, R, N, status, length) and
  // of a packed run (track, C, H, R, N, count).
  const kSectorFields = 7;
  const kRunFields = 6;

  let maps = 0;

  function sectorSize(n) {
    return 128 * 2 ** Math.min(n, kLargestSizeCode);
  }

  function hexByte(value) {
    return '0x' + value.toString(16).toUpperCase().padStart(2, '0');
  }

  // Stripes of the given colours side by side over a rectangle.
  function stripes(ctx, x, y, width, height, colours) {
    colours.forEach((colour, i) => {
      const from = Math.round((width * i) / colours.length);
      const to = Math.round((width * (i + 1)) / colours.length);
      ctx.fillStyle = colour;
      ctx.fillRect(x + from, y, to - from, height);
    });
  }

  // One cell, its marks as shapes so that they do not rest on colour: a
  // missing sector is an empty dashed box (the files that asked for it a
  // strip along its foot), a short one has its lower corner cut off, a
  // flagged one is crossed out.
  function paintCell(ctx, x, y, colours, marks, ink) {
    const w = kCellWidth;
    const h = kCellHeight;
    if (marks.missing) {
      ctx.save();
      ctx.setLineDash([2, 2]);
      ctx.strokeStyle = ink;
      ctx.lineWidth = 1;
      ctx.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1);
      ctx.restore();
      stripes(ctx, x + 3, y + h - 4, w - 6, 2, colours);
      return;
    }
    stripes(ctx, x, y, w, h, colours.length > 0 ? colours : [kUnusedColour]);
    if (marks.short) {
      ctx.save();
      ctx.globalCompositeOperation = 'destination-out';
      ctx.beginPath();
      ctx.moveTo(x + w * 0.4, y + h);
      ctx.lineTo(x + w, y + h * 0.2);
      ctx.lineTo(x + w, y + h);
      ctx.closePath();
      ctx.fill();
      ctx.restore();
      ctx.beginPath();
      ctx.moveTo(x + w * 0.4, y + h);
      ctx.lineTo(x + w, y + h * 0.2);
      ctx.strokeStyle = ink;
      ctx.lineWidth = 1;
      ctx.stroke();
    }
    if (marks.flagged) {
      ctx.beginPath();
      ctx.moveTo(x + 2, y + 1.5);
      ctx.lineTo(x + w - 2, y + h - 1.5);
      ctx.moveTo(x + w - 2, y + 1.5);
      ctx.lineTo(x + 2, y + h - 1.5);
      ctx.lineCap = 'round';
      ctx.strokeStyle = '#fff';
      ctx.lineWidth = 3.5;
      ctx.stroke();
      ctx.strokeStyle = '#000';
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
  }

  // A small canvas with one cell on it, for the key.
  function swatch(colours, marks, ink) {
    const canvas = document.createElement('canvas');
    const scale = window.devicePixelRatio || 1;
    canvas.width = Math.ceil(kCellWidth * scale);
    canvas.height = Math.ceil(kCellHeight * scale);
    canvas.style.width = `${kCellWidth}px`;
    canvas.style.height = `${kCellHeight}px`;
    canvas.className = 'disk-map-swatch';
    canvas.setAttribute('aria-hidden', 'true');
    const ctx = canvas.getContext('2d');
    ctx.scale(scale, scale);
    paintCell(ctx, 0, 0, colours, marks, ink);
    return canvas;
  }

  // A disk's sectors and a file's runs, the most numerous of the tool's
  // objects, come as the tool's lines have them or packed (packedSectors,
  // packedRuns): their fields one after another in one Int32Array, which a
  // worker hands over for a fraction of what the objects cost. Each is
  // passed to `visit` field by field; the count is returned.
  function eachSector(sectors, visit) {
    if (!ArrayBuffer.isView(sectors)) {
      for (const s of sectors ?? []) visit(s.track, s.c, s.h, s.r, s.n, s.status, s.length);
      return (sectors ?? []).length;
    }
    for (let i = 0; i < sectors.length; i += kSectorFields) {
      visit(sectors[i], sectors[i + 1], sectors[i + 2], sectors[i + 3], sectors[i + 4], sectors[i + 5], sectors[i + 6]);
    }
    return sectors.length / kSectorFields;
  }

  function eachRun(runs, visit) {
    if (!ArrayBuffer.isView(runs)) {
      for (const run of runs ?? []) visit(run.track, run.c, run.h, run.r, run.n, run.count);
      return;
    }
    for (let i = 0; i < runs.length; i += kRunFields) {
      visit(runs[i], runs[i + 1], runs[i + 2], runs[i + 3], runs[i + 4], runs[i + 5]);
    }
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  return function createDiskMap(disk, files = [], texts = diskMapTexts.en) {
    const id = `disk-map-${++maps}`;
    let table = texts;

    function say(key, values = {}) {
      let text = table[key] ?? diskMapTexts.en[key];
      if (Array.isArray(text)) text = text[values.n === 1 ? 0 : 1];
      const locale = table.mapLocale ?? diskMapTexts.en.mapLocale;
      return text.replace(/\{(\w+)\}/g, (whole, name) => {
        const value = values[name];
        if (value === undefined) return whole;
        return typeof value === 'number' ? numberText(value, locale) : String(value);
      });
    }

    // --- The model ------------------------------------------------------
    // rows: a row per track, in track order, its cells in order of R (a
    // track's sectors in stored order where R repeats). A cell: its track
    // and ID, the sector header's status and length (null when missing),
    // the files it went into (indices into `fed`) and its marks.
    const rows = [];
    const rowOfTrack = new Map();
    // The first cell of each track and ID, as a read finds a sector.
    const cellOfId = new Map();
    const fed = [];
    // Each name's colour, in the order the names first come: entries of one
    // name (a damaged directory can give one 128 times) share a colour, a
    // line of the legend and a place in what a cell says.
    const colourOfName = new Map();
    const fedFiles = new Set();
    let sectorCount = 0;

    // A track and sector ID as one number, exact in a double (C, H and N
    // are bytes, R below 65,536 however far a run counts on), so that the
    // hundreds of thousands of reads of a disk look up no strings.
    const idKey = (track, c, h, r, n) => ((track * 256 + c) * 256 + h) * 16777216 + r * 256 + n;

    function rowFor(track, c, h) {
      let row = rowOfTrack.get(track);
      if (row) return row;
      row = {track, c, h, cells: []};
      rowOfTrack.set(track, row);
      // The rows are in track order, and a disk's tracks come in order: a
      // new one most often goes last.
      let at = rows.length;
      if (at > 0 && rows[at - 1].track > track) at = rows.findIndex((other) => other.track > track);
      rows.splice(at, 0, row);
      return row;
    }

    function addCell(track, c, h, r, n, status, length) {
      const row = rowFor(track, c, h);
      const missing = status === null;
      const cell = {track, c, h, r, n, status, length, files: [], missing,
                    flagged: !missing && !kSoundStatuses.includes(status),
                    short: !missing && length < sectorSize(n)};
      // Likewise a track's cells, in order of R, which its sectors mostly
      // come in.
      let at = row.cells.length;
      if (at > 0 && row.cells[at - 1].r > r) at = row.cells.findIndex((other) => other.r > r);
      row.cells.splice(at, 0, cell);
      const key = idKey(track, c, h, r, n);
      if (!cellOfId.has(key)) cellOfId.set(key, cell);
      return cell;
    }

    // The messages, kept until the cells are made from them (then null): the
    // disk's sectors, and each file with its runs (the page keeps its file
    // lines without them).
    let sectors = disk.sectors;
    let waiting = [];
    const made = () => waiting === null;

    // The cells, the files' colours and the legend, made once, before
    // anything that reads them.
    function make() {
      if (made()) return;
      sectorCount = eachSector(sectors, addCell);
      sectors = null;
      const files = waiting;
      waiting = null;
      for (const {file, from} of files) takeFile(file, from);
      figure.removeAttribute('aria-busy');
      showMarks();
    }

    // A damaged sector of a file: the cell its reads visited with that ID,
    // else any cell of that ID; a missing one that no run names goes in
    // the track whose sectors carry its C and H, or a track of its own.
    function cellOfDamage(visited, d) {
      const same = (cell) => cell.c === d.c && cell.h === d.h && cell.r === d.r && cell.n === d.n;
      const cell = visited.find(same) ?? [...cellOfId.values()].find(same);
      if (cell) return cell;
      const row = rows.find((other) => other.c === d.c && other.h === d.h);
      return addCell(row ? row.track : d.c * 2 + d.h, d.c, d.h, d.r, d.n, null, null);
    }

    function takeFile(file, from) {
      const index = fed.length;
      const name = file.written_as ?? file.name;
      const fresh = !colourOfName.has(name);
      if (fresh) colourOfName.set(name, kFileColours[colourOfName.size % kFileColours.length]);
      fed.push({file, name, colour: colourOfName.get(name), cells: []});
      const visited = fed[index].cells;
      // A cell is the file's once, however many of its reads visit it: the
      // last file a cell went into is the last of its list.
      const visit = (cell) => {
        if (cell.files[cell.files.length - 1] === index) return;
        visited.push(cell);
        cell.files.push(index);
      };
      eachRun(from, (track, c, h, first, n, count) => {
        for (let r = first; r < first + count; ++r) {
          visit(cellOfId.get(idKey(track, c, h, r, n)) ?? addCell(track, c, h, r, n, null, null));
        }
      });
      for (const d of file.damaged ?? []) {
        const cell = cellOfDamage(visited, d);
        visit(cell);
        if (d.state === 'missing') {
          cell.missing = true;
        } else {
          if (d.state === 'short') cell.short = true;
          if (d.status !== null && d.status !== undefined && !kSoundStatuses.includes(d.status)) {
            cell.flagged = true;
          }
        }
      }
      if (fresh) legend.append(legendEntry(fed[index]));
    }

    // The names of the files a cell went into, each once, in order.
    function namesOf(cell) {
      return [...new Set(cell.files.map((i) => fed[i].name))];
    }

    // The state of a cell, one word, as the --json messages name it: a
    // sector both short and flagged is short.
    function stateOf(cell) {
      if (cell.missing) return 'missing';
      if (cell.short) return 'short';
      if (cell.flagged) return 'flagged';
      return 'sound';
    }

    function describe(cell) {
      const status = cell.status === null ? '' : hexByte(cell.status);
      const state = {
        missing: () => say('mapCellMissing'),
        short: () => say('mapCellShort', {length: cell.length, size: sectorSize(cell.n), status}),
        flagged: () => say('mapCellFlagged', {status}),
        sound: () => say('mapCellSound', {status}),
      }[stateOf(cell)]();
      const names = namesOf(cell).join(say('mapListSeparator'));
      return say('mapCell', {
        id: say('mapCellId', {c: cell.c, h: cell.h, r: cell.r, n: cell.n, track: cell.track}),
        state,
        files: names === '' ? say('mapCellUnused') : say('mapCellFiles', {files: names}),
      });
    }

    function counts() {
      const count = {flagged: 0, short: 0, missing: 0};
      for (const row of rows) {
        for (const cell of row.cells) {
          const state = stateOf(cell);
          if (state !== 'sound') ++count[state];
        }
      }
      return count;
    }

    function summary() {
      const count = counts();
      const damage = [];
      if (count.flagged > 0) damage.push(say('mapFlaggedCount', {n: count.flagged}));
      if (count.short > 0) damage.push(say('mapShortCount', {n: count.short}));
      if (count.missing > 0) damage.push(say('mapMissingCount', {n: count.missing}));
      return say('mapSummary', {
        disk: disk.index,
        tracks: say('mapTracks', {n: rows.filter((row) => row.cells.some((cell) => cell.status !== null)).length}),
        sectors: say('mapSectors', {n: sectorCount}),
        files: say('mapFiles', {n: colourOfName.size}),
        damage: damage.length > 0 ? damage.join(say('mapListSeparator')) : say('mapNoDamage'),
      });
    }

    // --- The elements ---------------------------------------------------
    const figure = element('figure', 'disk-map');
    figure.setAttribute('aria-busy', 'true');
    const caption = element('figcaption', 'disk-map-summary');
    caption.id = `${id}-summary`;
    const box = element('div', 'disk-map-box');
    const canvas = element('canvas', 'disk-map-canvas');
    canvas.tabIndex = 0;
    canvas.setAttribute('role', 'application');
    canvas.setAttribute('aria-labelledby', caption.id);
    const hint = element('p', 'disk-map-hint');
    hint.id = `${id}-hint`;
    canvas.setAttribute('aria-describedby', hint.id);
    const details = element('p', 'disk-map-cell');
    details.setAttribute('aria-live', 'polite');
    const legend = element('ul', 'disk-map-legend');
    const key = element('ul', 'disk-map-key');
    const marked = element('ul', 'disk-map-marks visually-hidden');
    box.append(canvas);
    figure.append(caption, box, details, hint, legend, key, marked);

    function legendEntry(entry) {
      const item = element('li');
      const mark = element('span', 'disk-map-swatch');
      mark.style.backgroundColor = entry.colour;
      mark.setAttribute('aria-hidden', 'true');
      item.append(mark, element('span', 'disk-map-name', entry.name));
      return item;
    }

    function showTexts() {
      legend.setAttribute('aria-label', say('mapLegend'));
      key.setAttribute('aria-label', say('mapKey'));
      marked.setAttribute('aria-label', say('mapMarked'));
      hint.textContent = say('mapHint');
      showKey();
    }

    // The key's cells are drawn in the ink of the page's text, which an
    // element has only once it is in the document: drawn as the map is
    // first drawn (a page of many disks draws only those in sight), and
    // again when the ink changes; a change of language changes only the
    // key's words.
    const keyEntries = [
      [[kFileColours[0]], {flagged: true}, 'mapKeyFlagged'],
      [[kFileColours[0]], {short: true}, 'mapKeyShort'],
      [[kFileColours[0]], {missing: true}, 'mapKeyMissing'],
      [[kFileColours[0], kFileColours[1]], {}, 'mapKeyShared'],
      [[], {}, 'mapKeyUnused'],
    ];
    let keyInk = null;
    function showKey(ink = null) {
      if (key.children.length === 0) {
        key.replaceChildren(...keyEntries.map(() => {
          const item = element('li');
          const cell = element('span', 'disk-map-key-cell');
          cell.setAttribute('aria-hidden', 'true');
          item.append(cell, element('span', ''));
          return item;
        }));
      }
      if (ink !== null && ink !== keyInk) {
        keyInk = ink;
        keyEntries.forEach(([colours, marks], i) => key.children[i].firstChild.replaceWith(swatch(colours, marks, ink)));
      }
      keyEntries.forEach(([, , text], i) => {
        key.children[i].lastChild.textContent = say(text);
      });
    }

    // The summary, and the DOM's record of the marks: a list item per marked
    // cell, its ID, state, status and files in data attributes and its
    // details as text.
    function showMarks() {
      marksPending = false;
      if (!made()) return;
      caption.textContent = summary();
      const items = [];
      for (const row of rows) {
        for (const cell of row.cells) {
          const state = stateOf(cell);
          if (state === 'sound') continue;
          const item = element('li', '', describe(cell));
          Object.assign(item.dataset, {
            track: cell.track, c: cell.c, h: cell.h, r: cell.r, n: cell.n, state,
            status: cell.status === null ? '' : hexByte(cell.status),
            files: JSON.stringify(namesOf(cell)),
          });
          items.push(item);
        }
      }
      marked.replaceChildren(...items);
    }

    // --- Drawing ----------------------------------------------------------
    let current = null;
    let hovered = null;
    let focused = false;
    let drawPending = false;
    let marksPending = false;
    // Whether the canvas is in or near the viewport (always, where the
    // browser cannot say).
    let onScreen = typeof IntersectionObserver !== 'function';
    if (!onScreen) {
      new IntersectionObserver((entries) => {
        onScreen = entries[entries.length - 1].isIntersecting;
        if (onScreen) redraw();
      }, {rootMargin: '50% 0px'}).observe(canvas);
    }
    // Whether the box has been scrolled to the first damaged track, which
    // is done once, as the map is first drawn.
    let revealed = false;

    // The first damaged cell, in the order of the rows.
    function firstDamaged() {
      for (const row of rows) {
        const cell = row.cells.find((other) => stateOf(other) !== 'sound');
        if (cell) return cell;
      }
      return null;
    }

    // A box that does not show the first damaged track is scrolled to it,
    // a few tracks above it in sight, unless the reader has a cell already.
    function revealDamage() {
      revealed = true;
      const cell = firstDamaged();
      if (!cell || current) return;
      const {y} = cellOrigin(cell);
      const ratio = canvas.getBoundingClientRect().height / layoutSize().height || 1;
      const bottom = (y + kCellHeight + kMargin) * ratio;
      if (bottom > box.scrollTop + box.clientHeight) {
        box.scrollTop = Math.max(0, (y - kRevealRows * (kCellHeight + kGap)) * ratio);
      }
    }

    function cellOrigin(cell) {
      const rowIndex = rows.indexOf(rowOfTrack.get(cell.track));
      const column = rows[rowIndex].cells.indexOf(cell);
      return {x: kMargin + kLabelWidth + column * (kCellWidth + kGap),
              y: kMargin + rowIndex * (kCellHeight + kGap)};
    }

    function layoutSize() {
      const columns = Math.max(1, ...rows.map((row) => row.cells.length));
      return {width: kMargin * 2 + kLabelWidth + columns * (kCellWidth + kGap) - kGap,
              height: kMargin * 2 + Math.max(1, rows.length) * (kCellHeight + kGap) - kGap};
    }

    function draw() {
      drawPending = false;
      // A map out of the document is drawn once it is in it (setTexts(),
      // which the page calls as it puts the map in place, draws it again),
      // and one off the screen once it comes near: a page of many disks
      // draws only those in sight.
      if (!canvas.isConnected) return;
      if (!made()) {
        setTimeout(() => {
          make();
          redraw();
        });
        return;
      }
      if (marksPending) showMarks();
      if (!onScreen) return;
      const size = layoutSize();
      const scale = Math.min(window.devicePixelRatio || 1, kMostPixelRatio,
                             Math.sqrt(kMostPixels / (size.width * size.height)));
      const width = Math.ceil(size.width * scale);
      const height = Math.ceil(size.height * scale);
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        canvas.style.width = `${size.width}px`;
        canvas.style.height = `${size.height}px`;
      }
      const ctx = canvas.getContext('2d');
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      ctx.clearRect(0, 0, size.width, size.height);
      const ink = getComputedStyle(canvas).color || '#000';
      if (ink !== keyInk) showKey(ink);
      ctx.font = kLabelFont;
      ctx.textBaseline = 'middle';
      rows.forEach((row, i) => {
        const y = kMargin + i * (kCellHeight + kGap);
        ctx.fillStyle = ink;
        ctx.fillText(`C${row.c} H${row.h}`, kMargin, y + kCellHeight / 2);
        row.cells.forEach((cell, column) => {
          paintCell(ctx, kMargin + kLabelWidth + column * (kCellWidth + kGap), y,
                    namesOf(cell).map((name) => colourOfName.get(name)), cell, ink);
        });
      });
      if (hovered && hovered !== current) {
        const {x, y} = cellOrigin(hovered);
        ctx.strokeStyle = ink;
        ctx.lineWidth = 1;
        ctx.strokeRect(x - 1.5, y - 1.5, kCellWidth + 3, kCellHeight + 3);
      }
      // The focus ring lies in the gap round the cell, on the page's
      // background: drawn in the ink of its text, it shows on any file's
      // colour and in either scheme.
      if (focused && current) {
        const {x, y} = cellOrigin(current);
        ctx.strokeStyle = ink;
        ctx.lineWidth = 2;
        ctx.strokeRect(x - 2, y - 2, kCellWidth + 4, kCellHeight + 4);
      }
      if (!revealed) revealDamage();
    }

    function redraw() {
      if (drawPending) return;
      drawPending = true;
      requestAnimationFrame(draw);
    }

    // --- The current cell -------------------------------------------------
    function scrollToCell(cell) {
      const {x, y} = cellOrigin(cell);
      const ratio = canvas.getBoundingClientRect().width / layoutSize().width || 1;
      const left = (x - kMargin) * ratio;
      const right = (x + kCellWidth + kMargin) * ratio;
      const top = (y - kMargin) * ratio;
      const bottom = (y + kCellHeight + kMargin) * ratio;
      if (left < box.scrollLeft) box.scrollLeft = left;
      else if (right > box.scrollLeft + box.clientWidth) box.scrollLeft = right - box.clientWidth;
      if (top < box.scrollTop) box.scrollTop = top;
      else if (bottom > box.scrollTop + box.clientHeight) box.scrollTop = bottom - box.clientHeight;
    }

    function select(cell) {
      if (!cell) return;
      current = cell;
      canvas.dataset.current = `${cell.track} ${cell.c} ${cell.h} ${cell.r} ${cell.n}`;
      details.textContent = describe(cell);
      scrollToCell(cell);
      redraw();
    }

    function position(cell) {
      const rowIndex = rows.indexOf(rowOfTrack.get(cell.track));
      return {rowIndex, column: rows[rowIndex].cells.indexOf(cell)};
    }

    function at(rowIndex, column) {
      const row = rows[Math.max(0, Math.min(rows.length - 1, rowIndex))];
      return row.cells[Math.max(0, Math.min(row.cells.length - 1, column))];
    }

    function move(event) {
      if (!current) return false;
      const {rowIndex, column} = position(current);
      const last = rows.length - 1;
      const moves = {
        ArrowLeft: () => at(rowIndex, column - 1),
        ArrowRight: () => at(rowIndex, column + 1),
        ArrowUp: () => at(rowIndex - 1, column),
        ArrowDown: () => at(rowIndex + 1, column),
        PageUp: () => at(rowIndex - kPageRows, column),
        PageDown: () => at(rowIndex + kPageRows, column),
        Home: () => (event.ctrlKey ? at(0, 0) : at(rowIndex, 0)),
        End: () => (event.ctrlKey ? at(last, rows[last].cells.length - 1) : at(rowIndex, Infinity)),
      };
      if (!(event.key in moves) || event.altKey || event.metaKey) return false;
      select(moves[event.key]());
      return true;
    }

    function cellAtPoint(clientX, clientY) {
      make();
      const rect = canvas.getBoundingClientRect();
      const size = layoutSize();
      const x = ((clientX - rect.left) * size.width) / rect.width - kMargin - kLabelWidth;
      const y = ((clientY - rect.top) * size.height) / rect.height - kMargin;
      if (x < 0 || y < 0) return null;
      const row = rows[Math.floor(y / (kCellHeight + kGap))];
      if (!row || y % (kCellHeight + kGap) >= kCellHeight || x % (kCellWidth + kGap) >= kCellWidth) return null;
      return row.cells[Math.floor(x / (kCellWidth + kGap))] ?? null;
    }

    canvas.addEventListener('keydown', (event) => {
      if (move(event)) event.preventDefault();
    });
    canvas.addEventListener('focus', () => {
      make();
      focused = true;
      if (!current) current = rows[0]?.cells[0] ?? null;
      select(current);
    });
    canvas.addEventListener('blur', () => {
      focused = false;
      redraw();
    });
    canvas.addEventListener('pointermove', (event) => {
      const cell = cellAtPoint(event.clientX, event.clientY);
      if (cell === hovered) return;
      hovered = cell;
      if (cell) details.textContent = describe(cell);
      else if (current && focused) details.textContent = describe(current);
      redraw();
    });
    canvas.addEventListener('pointerleave', () => {
      hovered = null;
      details.textContent = current && focused ? describe(current) : '';
      redraw();
    });
    canvas.addEventListener('pointerdown', (event) => {
      const cell = cellAtPoint(event.clientX, event.clientY);
      if (!cell) return;
      current = cell;
      // A click focuses the canvas by itself; focus() is for a canvas that
      // has it already, so that the cell is selected either way.
      if (document.activeElement === canvas) select(cell);
    });

    // --- The API ------------------------------------------------------------
    function fileOf(which) {
      make();
      if (typeof which === 'object' && which !== null) return fed.find((entry) => entry.file === which);
      return fed.find((entry) => entry.name === which) ?? fed.find((entry) => entry.file.name === which);
    }

    const publicCell = (cell) => ({
      track: cell.track, c: cell.c, h: cell.h, r: cell.r, n: cell.n, state: stateOf(cell),
      status: cell.status, length: cell.length, files: namesOf(cell),
    });

    function focusCell(cell) {
      if (!cell) return false;
      current = cell;
      if (document.activeElement === canvas) select(cell);
      else canvas.focus();
      return true;
    }

    const map = {
      element: figure,
      canvas,
      // Adds a file message; one of another disk, or one given before, is
      // passed over (false).
      update(file) {
        if (file.disk !== undefined && file.disk !== disk.index) return false;
        if (fedFiles.has(file)) return false;
        fedFiles.add(file);
        if (!made()) {
          waiting.push({file, from: file.from});
          return true;
        }
        takeFile(file, file.from);
        // The record of the marks is made again with the next drawing, once
        // for all the files of a frame.
        marksPending = true;
        if (focused && current && current.files.includes(fed.length - 1)) details.textContent = describe(current);
        redraw();
        return true;
      },
      // Makes the sector of this ID (the first, where a track repeats it) the
      // current cell and focuses the map; false if the map has none.
      focusSector(c, h, r, n) {
        make();
        for (const row of rows) {
          const cell = row.cells.find((x) => x.c === c && x.h === h && x.r === r && (n === undefined || x.n === n));
          if (cell) return focusCell(cell);
        }
        return false;
      },
      // Focuses a file's first damaged cell, else its first; by its message
      // or its name (`written_as`, else `name`).
      focusFile(which) {
        const entry = fileOf(which);
        if (!entry) return false;
        return focusCell(entry.cells.find((cell) => stateOf(cell) !== 'sound') ?? entry.cells[0]);
      },
      // The cells a file's reads visited, in the order read.
      cellsOfFile(which) {
        const entry = fileOf(which);
        return entry ? entry.cells.map(publicCell) : [];
      },
      // The box of a sector's cell in the viewport (the first of that ID).
      sectorBox(c, h, r, n) {
        make();
        for (const row of rows) {
          const cell = row.cells.find((x) => x.c === c && x.h === h && x.r === r && (n === undefined || x.n === n));
          if (!cell) continue;
          const {x, y} = cellOrigin(cell);
          // Where the canvas is laid out, as the page scales it; else in
          // CSS pixels from its corner.
          const rect = canvas.getBoundingClientRect();
          const ratio = rect.width > 0 ? rect.width / layoutSize().width : 1;
          return {x: rect.left + x * ratio, y: rect.top + y * ratio,
                  width: kCellWidth * ratio, height: kCellHeight * ratio};
        }
        return null;
      },
      summary: () => {
        make();
        return summary();
      },
      // Puts the map's words in another language; the page calls it as it
      // puts the map in place, in the language the map has already or
      // another: the map is drawn again either way.
      setTexts(other) {
        if (other !== table) {
          table = other;
          showTexts();
          showMarks();
          details.textContent = current && focused ? describe(current) : '';
        }
        redraw();
      },
    };

    showTexts();
    for (const file of files) map.update(file);
    // Drawn on the next frame, by when the page has put the map in place
    // and its colours are known.
    redraw();
    return map;
  };
})();
