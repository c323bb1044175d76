// The browser build's decoder of one code page 932 unit, for
// web_text.cpp: the browser's Shift_JIS decoder, which gives every
// two-byte unit the character code page 932 gives it.
mergeInto(LibraryManager.library, {
  $tuneripShiftJis: "new TextDecoder('shift_jis', {fatal: true})",
  tunerip_decode_cp932_unit__deps: ['$tuneripShiftJis'],
  tunerip_decode_cp932_unit: function (unit, len) {
    try {
      var text = tuneripShiftJis.decode(HEAPU8.subarray(unit, unit + len));
      return text.length === 1 ? text.charCodeAt(0) : -1;
    } catch (e) {
      return -1;
    }
  },
});
