// The pieces of files that the worker reads for the walk: each read of a file costs about as
// much as a megabyte or two of its bytes, so the walk's many small reads are served from few
// large ones, of which a few are kept, the one used longest ago given up first.
'use strict';

// A reader of files in pieces of `size` bytes that keeps at most `kept` of them; `load(file,
// from, to)` reads bytes [from, to) of a file, fewer at its end, and throws where it cannot.
function makePieceReader(load, size, kept) {
  const pieces = new Map(); // "id:index" -> Uint8Array, least recently used first

  function pieceOf(file, id, index) {
    const key = id + ':' + index;
    let piece = pieces.get(key);
    if (piece !== undefined) {
      pieces.delete(key);
    } else {
      try {
        piece = load(file, index * size, (index + 1) * size);
      } catch (e) {
        return null; // gone, a folder, or refused
      }
      if (pieces.size >= kept) pieces.delete(pieces.keys().next().value);
    }
    pieces.set(key, piece);
    return piece;
  }

  return {
    // Copies up to `n` bytes at `offset` of `file`, known as `id`, into `target` at `at`; how
    // many, fewer only at the file's end, or -1 where it cannot be read.
    readInto(file, id, offset, n, target, at) {
      let got = 0;
      while (got < n) {
        const index = Math.floor((offset + got) / size);
        const piece = pieceOf(file, id, index);
        if (piece === null) return -1;
        const from = offset + got - index * size;
        const take = Math.min(n - got, piece.length - from);
        if (take <= 0) break;
        target.set(piece.subarray(from, from + take), at + got);
        got += take;
      }
      return got;
    },
    // Gives up the pieces of file `id`.
    forget(id) {
      for (const key of [...pieces.keys()]) if (key.startsWith(id + ':')) pieces.delete(key);
    },
    // How many pieces are kept.
    get held() {
      return pieces.size;
    },
  };
}

if (typeof module === 'object') module.exports = { makePieceReader };
