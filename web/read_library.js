// The converter's one way out of its memory: a read of the page's file, answered by the worker
// that holds it (Module.readFile), so that only the bytes the walk asks for are read.
mergeInto(LibraryManager.library, {
  dsktwin_read: function (file, offset, buf, n) {
    const bytes = Module.readFile(file, offset, n);
    if (bytes === null) return -1;
    HEAPU8.set(bytes, buf);
    return bytes.length;
  },
});
