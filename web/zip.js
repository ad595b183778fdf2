// Zip archives, made and read in the page: a side's folder goes out as one download, and a side
// is built from one. Entries are written stored, as their bytes, with UTF-8 names and one fixed
// date, so the same folder gives the same archive; stored and deflated entries are read.
'use strict';

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// Record signatures, and the fields every entry shares.
const kLocal = 0x04034b50;
const kCentral = 0x02014b50;
const kEnd = 0x06054b50;
const kVersion = 20; // 2.0: stored and deflated entries, folders
const kUtf8Names = 0x0800;
const kDate = 0x0021; // 1980-01-01, the first day an archive can name
const kStored = 0;
const kDeflated = 8;

// An archive of `entries`, each { name, bytes }, as one Uint8Array.
function makeZip(entries) {
  const encoder = new TextEncoder();
  const chunks = [];
  const central = [];
  let offset = 0;
  for (const { name, bytes } of entries) {
    const encoded = encoder.encode(name);
    const crc = crc32(bytes);
    const local = new DataView(new ArrayBuffer(30));
    [
      [0, kLocal, 4], [4, kVersion, 2], [6, kUtf8Names, 2], [8, kStored, 2], [10, 0, 2], [12, kDate, 2],
      [14, crc, 4], [18, bytes.length, 4], [22, bytes.length, 4], [26, encoded.length, 2], [28, 0, 2],
    ].forEach(([at, value, size]) => (size === 4 ? local.setUint32(at, value, true) : local.setUint16(at, value, true)));
    const record = new DataView(new ArrayBuffer(46));
    [
      [0, kCentral, 4], [4, kVersion, 2], [6, kVersion, 2], [8, kUtf8Names, 2], [10, kStored, 2], [12, 0, 2],
      [14, kDate, 2], [16, crc, 4], [20, bytes.length, 4], [24, bytes.length, 4], [28, encoded.length, 2],
      [30, 0, 2], [32, 0, 2], [34, 0, 2], [36, 0, 2], [38, 0, 4], [42, offset, 4],
    ].forEach(([at, value, size]) => (size === 4 ? record.setUint32(at, value, true) : record.setUint16(at, value, true)));
    chunks.push(new Uint8Array(local.buffer), encoded, bytes);
    central.push(new Uint8Array(record.buffer), encoded);
    offset += 30 + encoded.length + bytes.length;
  }
  const size = central.reduce((sum, chunk) => sum + chunk.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  [[0, kEnd, 4], [4, 0, 2], [6, 0, 2], [8, entries.length, 2], [10, entries.length, 2], [12, size, 4], [16, offset, 4], [20, 0, 2]]
    .forEach(([at, value, width]) => (width === 4 ? end.setUint32(at, value, true) : end.setUint16(at, value, true)));
  const whole = new Uint8Array(offset + size + 22);
  let at = 0;
  for (const chunk of [...chunks, ...central, new Uint8Array(end.buffer)]) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

// The bytes that the deflated `bytes` inflate to, or null as soon as they pass `most`: a small
// archive that inflates to gigabytes is stopped at once, holding no more than `most`.
async function inflatedAtMost(bytes, most) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > most) {
      await reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const whole = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

// The entries of an archive whose bytes `read(offset, length)` gives, `size` bytes in all, from
// its central directory alone, each { name, method, crc, packed, length, local }; its folders
// left out. Throws an Error saying why where it is no archive it can read. Only the archive's
// end is read, and its directory.
function zipEntries(read, size) {
  const tail = Math.min(size, 22 + 0xffff);
  const end = read(size - tail, tail);
  const endView = new DataView(end.buffer, end.byteOffset, end.byteLength);
  // The end record stands last, before a comment of at most 65535 bytes.
  let at = -1;
  for (let k = end.length - 22; k >= 0; --k) {
    if (endView.getUint32(k, true) === kEnd) {
      at = k;
      break;
    }
  }
  if (at < 0) throw new Error('no zip archive');
  const count = endView.getUint16(at + 10, true);
  const directorySize = endView.getUint32(at + 12, true);
  const directoryAt = endView.getUint32(at + 16, true);
  if (directoryAt + directorySize > size) throw new Error('a zip entry is cut short');
  const directory = read(directoryAt, directorySize);
  const view = new DataView(directory.buffer, directory.byteOffset, directory.byteLength);
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const entries = [];
  for (let i = 0, k = 0; i < count; ++i) {
    if (k + 46 > directory.length || view.getUint32(k, true) !== kCentral) throw new Error('a zip entry is cut short');
    const nameLength = view.getUint16(k + 28, true);
    if (k + 46 + nameLength > directory.length) throw new Error('a zip entry is cut short');
    const entry = {
      name: decoder.decode(directory.subarray(k + 46, k + 46 + nameLength)),
      method: view.getUint16(k + 10, true),
      crc: view.getUint32(k + 16, true),
      packed: view.getUint32(k + 20, true),
      length: view.getUint32(k + 24, true),
      local: view.getUint32(k + 42, true),
    };
    k += 46 + nameLength + view.getUint16(k + 30, true) + view.getUint16(k + 32, true);
    if (!entry.name.endsWith('/')) entries.push(entry);
  }
  return entries;
}

// The content of `entry` of the archive that `read` gives, `size` bytes long, checked against
// its CRC; null where it would pass `most` bytes, found before it is read or as soon as it is
// inflated past them. Throws where the archive is damaged.
async function zipEntry(read, size, entry, most) {
  if (entry.length > most) return null;
  // Deflate adds a few bytes a block at most: packed bytes far past the content are no entry.
  if (entry.packed > entry.length + entry.length / 100 + 1024) throw new Error('a zip entry is damaged');
  if (entry.local + 30 > size) throw new Error('a zip entry is cut short');
  const local = read(entry.local, 30);
  const view = new DataView(local.buffer, local.byteOffset, local.byteLength);
  if (view.getUint32(0, true) !== kLocal) throw new Error('a zip entry is cut short');
  const start = entry.local + 30 + view.getUint16(26, true) + view.getUint16(28, true);
  if (start + entry.packed > size) throw new Error('a zip entry is cut short');
  const stored = read(start, entry.packed);
  let content;
  if (entry.method === kStored) content = stored.slice();
  else if (entry.method === kDeflated) content = await inflatedAtMost(stored, entry.length);
  else throw new Error('a zip entry packed in a way not read here');
  if (content === null || content.length !== entry.length || crc32(content) !== entry.crc) throw new Error('a zip entry is damaged');
  return content;
}

// The files of the archive `bytes`, a Uint8Array, as a Map from name to bytes, its folders left
// out; throws an Error saying why where it is no archive it can read.
async function readZip(bytes) {
  const read = (offset, length) => bytes.subarray(offset, offset + length);
  const files = new Map();
  for (const entry of zipEntries(read, bytes.length))
    files.set(entry.name, await zipEntry(read, bytes.length, entry, Number.MAX_SAFE_INTEGER));
  return files;
}

if (typeof module === 'object') module.exports = { makeZip, readZip, zipEntries, zipEntry, crc32 };
