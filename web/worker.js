// The worker beside the page: it holds the files dropped on the page and runs the converter over
// them. A worker may read a file synchronously, a piece at a time (pieces.js), so the walk reads
// only the pieces that hold the bytes it asks for, as the command line does, however large the
// file.
'use strict';

// Pieces of a file are read this large, and five kept: they hold the largest side and the bytes
// looked at after it.
const kPiece = 4 * 1024 * 1024;
const kPiecesKept = 5;

const files = new Map(); // id -> File
const reader = new FileReaderSync();
const pieces = makePieceReader(
  (file, from, to) => new Uint8Array(reader.readAsArrayBuffer(file.slice(from, to))),
  kPiece,
  kPiecesKept,
);

// Copies up to `n` bytes at `offset` of file `id` into `target` at `at`; how many, or -1.
function readInto(id, offset, n, target, at) {
  const file = files.get(id);
  return file === undefined ? -1 : pieces.readInto(file, id, offset, n, target, at);
}

const ready = createDsktwin({ readInto });

// A UTF-8 copy of `text` in the module's memory, freed by the caller.
function textIn(m, text) {
  const size = m.lengthBytesUTF8(text) + 1;
  const at = m._malloc(size);
  m.stringToUTF8(text, at, size);
  return at;
}

// The console lines and output of a result, which is then freed.
function taken(m, result) {
  const json = m.UTF8ToString(m._dsktwin_result_json(result));
  const size = m._dsktwin_result_size(result);
  const at = m._dsktwin_result_bytes(result);
  const bytes = m.HEAPU8.slice(at, at + size);
  m._dsktwin_result_free(result);
  return { json, bytes };
}

function run(m, message) {
  switch (message.op) {
    case 'add':
      files.set(message.id, message.file);
      return {};
    case 'remove':
      files.delete(message.id);
      pieces.forget(message.id);
      return {};
    case 'inspect': {
      const name = textIn(m, message.name);
      const text = m._dsktwin_inspect(message.id, name, files.get(message.id).size);
      m._free(name);
      const json = m.UTF8ToString(text);
      m._dsktwin_free(text);
      return { json };
    }
    case 'convert': {
      const name = textIn(m, message.name);
      const output = textIn(m, message.output);
      const result = m._dsktwin_convert(message.id, name, message.side, output);
      m._free(name);
      m._free(output);
      return taken(m, result);
    }
    case 'join': {
      const count = message.ids.length;
      const ids = m._malloc(4 * Math.max(count, 1));
      const names = m._malloc(4 * Math.max(count, 1));
      const held = message.names.map((name) => textIn(m, name));
      for (let i = 0; i < count; ++i) {
        m.HEAP32[(ids >> 2) + i] = message.ids[i];
        m.HEAP32[(names >> 2) + i] = held[i];
      }
      const output = textIn(m, message.output);
      const result = m._dsktwin_join(ids, names, count, output);
      for (const at of [ids, names, output, ...held]) m._free(at);
      return taken(m, result);
    }
  }
  throw new Error('unknown request ' + message.op);
}

onmessage = async ({ data }) => {
  const m = await ready;
  try {
    const answer = run(m, data);
    answer.request = data.request;
    postMessage(answer, answer.bytes ? [answer.bytes.buffer] : []);
  } catch (e) {
    postMessage({ request: data.request, error: String(e) });
  }
};
