// The page's replacements for emscripten's own JavaScript functions (linked with --js-library).
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas's drawing buffer as its CSS size times this ratio. A phone of DPR 3 would
  // draw nine pixels for every CSS pixel, which the eye cannot tell from four on a phone's screen
  // and which costs a phone's GPU more than twice the fill; two is the most the game draws at. A
  // phone of ratio 2 or less (most low-end phones are 1.5 to 2) draws at its own.
  emscripten_get_device_pixel_ratio__sig: 'd',
  emscripten_get_device_pixel_ratio: function() {
    var ratio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    return Math.min(ratio, 2.0);
  },
});
