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

// Calls `call` with UTF-8 copies of `texts` in the module's memory, freed after it returns.
function withTexts(m, texts, call) {
  const held = texts.map((text) => textIn(m, text));
  try {
    return call(...held);
  } finally {
    for (const at of held) m._free(at);
  }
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

// The bytes [offset, offset + length) of file `id`; throws where they cannot all be read.
function bytesOf(id, offset, length) {
  const bytes = new Uint8Array(reader.readAsArrayBuffer(files.get(id).slice(offset, offset + length)));
  if (bytes.length !== length) throw new Error('the file changed while it was read');
  return bytes;
}

// The most bytes hashed at once: more than the largest side, and what SHA-1 of the browser's, which
// takes its bytes whole, may hold without straining a phone. A larger file is not hashed whole.
const kMostHashed = 32 << 20;

// Bytes go through the converter's CRC-32 this many at a time.
const kCrcPiece = 1 << 20;

// The CRC-32, by the converter's own code, and the SHA-1, by the browser's, of [offset, offset +
// length) of file `id`, each as lower-case hex; null for one that cannot be had here.
async function hashOf(m, id, offset, length) {
  if (length > kMostHashed) return { crc32: null, sha1: null };
  const bytes = bytesOf(id, offset, length);
  const at = m._malloc(kCrcPiece);
  let crc = 0;
  try {
    for (let from = 0; from < bytes.length; from += kCrcPiece) {
      const piece = bytes.subarray(from, from + kCrcPiece);
      m.HEAPU8.set(piece, at);
      crc = m._dsktwin_crc32(at, piece.length, crc) >>> 0;
    }
  } finally {
    m._free(at);
  }
  const hexOf = (digest) => Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
  // Only a secure context has the browser's digests; a page from disk or localhost is one.
  const sha1 = globalThis.crypto?.subtle
    ? hexOf(new Uint8Array(await crypto.subtle.digest('SHA-1', bytes)))
    : null;
  return { crc32: crc.toString(16).padStart(8, '0'), sha1 };
}

// Parts of a side built from an archive are held as files of their own under these ids, apart
// from those of the files given to the page.
let nextHeldId = -1;

// Builds a side from the zip archive `file`: its entries beside the manifest are the folder.
// Only the archive's end, its directory, the manifest and the entries the manifest names are
// read, each inflated no further than it may be long, so that no archive, however it inflates,
// takes more than a side's worth of memory.
async function build(m, message) {
  const { file } = message;
  const read = (offset, length) => {
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + length)));
    if (bytes.length !== length) throw new Error('the file changed while it was read');
    return bytes;
  };
  const manifestName = m.UTF8ToString(m._dsktwin_manifest_name());
  const held = [];
  // An entry too long to be what it is named as is held empty under its own length: the converter
  // refuses it by that length, before it reads a byte.
  const hold = (name, bytes, length) => {
    const id = nextHeldId--;
    files.set(id, new Blob(bytes ? [bytes] : []));
    held.push({ id, name, length });
  };
  let readable = true;
  try {
    const entries = zipEntries(read, file.size);
    // The manifest may stand in a folder of the archive: its folder is the side's.
    const manifests = entries.filter((entry) => entry.name === manifestName || entry.name.endsWith('/' + manifestName));
    manifests.sort((a, b) => a.name.length - b.name.length);
    if (manifests.length > 0) {
      const folder = manifests[0].name.slice(0, -manifestName.length);
      const inFolder = new Map(entries.filter((entry) => entry.name.startsWith(folder)).map((entry) => [entry.name.slice(folder.length), entry]));
      const text = await zipEntry(read, file.size, manifests[0], m._dsktwin_manifest_most());
      hold(manifestName, text, manifests[0].length);
      let named = [];
      try {
        const doc = JSON.parse(new TextDecoder().decode(text ?? new Uint8Array()));
        const data = Array.isArray(doc?.files) ? doc.files.map((entry) => [entry?.data, m._dsktwin_data_most()]) : [];
        named = [...data, [doc?.after?.data, m._dsktwin_after_most()]];
      } catch {
        // a manifest that is no JSON, which the converter tells of
      }
      for (const [name, most] of named) {
        if (typeof name !== 'string' || !inFolder.has(name) || held.some((entry) => entry.name === name)) continue;
        const entry = inFolder.get(name);
        hold(name, await zipEntry(read, file.size, entry, most), entry.length);
      }
    }
  } catch {
    // told by the converter, as a file that cannot be read
    readable = false;
  }
  const count = held.length;
  const ids = m._malloc(4 * Math.max(count, 1));
  const names = m._malloc(4 * Math.max(count, 1));
  const lengths = m._malloc(8 * Math.max(count, 1));
  const texts = held.map((entry) => textIn(m, entry.name));
  held.forEach((entry, i) => {
    m.HEAP32[(ids >> 2) + i] = entry.id;
    m.HEAP32[(names >> 2) + i] = texts[i];
    m.HEAPF64[(lengths >> 3) + i] = entry.length;
  });
  const name = textIn(m, message.name);
  const output = textIn(m, message.output);
  const result = m._dsktwin_build(names, ids, lengths, count, name, readable ? 1 : 0, output);
  for (const at of [ids, names, lengths, name, output, ...texts]) m._free(at);
  for (const entry of held) {
    files.delete(entry.id);
    pieces.forget(entry.id);
  }
  return taken(m, result);
}

async function run(m, message) {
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
    case 'convert':
      return taken(m, withTexts(m, [message.name, message.to ?? '', message.output],
        (name, to, output) => m._dsktwin_convert(message.id, name, message.side, to, output)));
    case 'extract': {
      const { json } = taken(m, withTexts(m, [message.name, message.folder],
        (name, folder) => m._dsktwin_extract(message.id, name, message.side, folder)));
      const extracted = JSON.parse(json);
      if (!extracted.ok) return { json };
      const entries = extracted.files.map(({ name, offset, length }) => ({ name, bytes: bytesOf(message.id, offset, length) }));
      entries.push({ name: extracted.manifestName, bytes: new TextEncoder().encode(extracted.manifest) });
      return { json, bytes: makeZip(entries) };
    }
    case 'build':
      return build(m, message);
    case 'zip':
      return { bytes: makeZip(message.entries) };
    case 'bytes': {
      const file = files.get(message.id);
      const end = Math.min(file.size, message.offset + message.length);
      return { bytes: bytesOf(message.id, message.offset, Math.max(0, end - message.offset)) };
    }
    case 'hash': {
      const file = files.get(message.id);
      const length = message.length ?? file.size;
      return hashOf(m, message.id, message.offset ?? 0, Math.min(length, file.size - (message.offset ?? 0)));
    }
    case 'listing':
      return taken(m, withTexts(m, [message.name], (name) => m._dsktwin_list_json(message.id, name)));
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
      const to = textIn(m, message.to ?? '');
      const result = m._dsktwin_join(ids, names, count, message.into ?? -1, message.first ?? 1, to, output);
      for (const at of [ids, names, output, to, ...held]) m._free(at);
      return taken(m, result);
    }
  }
  throw new Error('unknown request ' + message.op);
}

onmessage = async ({ data }) => {
  const m = await ready;
  try {
    const answer = await run(m, data);
    answer.request = data.request;
    postMessage(answer, answer.bytes ? [answer.bytes.buffer] : []);
  } catch (e) {
    postMessage({ request: data.request, error: String(e) });
  }
};
