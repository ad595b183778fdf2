// The converter's one way out of its memory: a read of the page's file, answered by the worker
// that holds it (Module.readInto), so that only the pieces the walk asks for are read.
mergeInto(LibraryManager.library, {
  dsktwin_read: function (file, offset, buf, n) {
    return Module.readInto(file, offset, n, HEAPU8, buf);
  },
});
