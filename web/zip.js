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

async function inflated(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The files of the archive `bytes`, a Uint8Array, as a Map from name to bytes, its folders left
// out; throws an Error saying why where it is no archive it can read.
async function readZip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const decoder = new TextDecoder('utf-8', { fatal: true });
  // The end record stands last, before a comment of at most 65535 bytes.
  let end = -1;
  for (let at = bytes.length - 22; at >= 0 && at >= bytes.length - 22 - 0xffff; --at) {
    if (view.getUint32(at, true) === kEnd) {
      end = at;
      break;
    }
  }
  if (end < 0) throw new Error('no zip archive');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const files = new Map();
  for (let i = 0; i < count; ++i) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== kCentral) throw new Error('a zip entry is cut short');
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const packed = view.getUint32(at + 20, true);
    const length = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + skip;
    if (name.endsWith('/')) continue;
    if (local + 30 > bytes.length || view.getUint32(local, true) !== kLocal) throw new Error('a zip entry is cut short');
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (start + packed > bytes.length) throw new Error('a zip entry is cut short');
    const stored = bytes.subarray(start, start + packed);
    let content;
    if (method === kStored) content = stored.slice();
    else if (method === kDeflated) content = await inflated(stored);
    else throw new Error('a zip entry packed in a way not read here');
    if (content.length !== length || crc32(content) !== crc) throw new Error('a zip entry is damaged');
    files.set(name, content);
  }
  return files;
}

if (typeof module === 'object') module.exports = { makeZip, readZip, crc32 };
