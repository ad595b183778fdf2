// Disk images made from nothing, for the page's tests and its benchmark.

// A disk information block: its code and the identification string, the rest zeros.
export function diskInfo() {
  const info = Buffer.alloc(56);
  info[0] = 0x01;
  info.write('*NINTENDO-HVC*', 1, 'latin1');
  return info;
}

// A file's header block: number and ID `i`, a name from it, a load address, the data length and
// a kind that turns with `i`.
function fileHeader(i, length) {
  const header = Buffer.alloc(16);
  header[0] = 0x03;
  header[1] = i;
  header[2] = i;
  header.write(('F' + i.toString(16).padStart(2, '0')).padEnd(8, '.'), 3, 'latin1');
  header.writeUInt16LE(0x6000 + i * 16, 11);
  header.writeUInt16LE(length, 13);
  header[15] = i % 3;
  return header;
}

// A file's data block: its code, then `length` bytes of `i`.
function fileData(i, length) {
  const data = Buffer.alloc(1 + length, i);
  data[0] = 0x04;
  return data;
}

// An FDS side of `files` files of `length` bytes, filled with zeros to its 65500 bytes.
export function fdsSide(files, length, info = diskInfo()) {
  const blocks = [info, Buffer.from([0x02, files])];
  for (let i = 0; i < files; ++i) blocks.push(fileHeader(i, length), fileData(i, length));
  const side = Buffer.concat(blocks);
  return Buffer.concat([side, Buffer.alloc(Math.max(0, 65500 - side.length))]);
}

// The 16-byte FDS file header for `count` sides.
export function fdsHeader(count) {
  const header = Buffer.alloc(16);
  header.write('FDS\x1a', 'latin1');
  header[4] = count;
  return header;
}

// An FDS file of the sides given, with its header.
export function fdsFile(sides) {
  return Buffer.concat([fdsHeader(sides.length), ...sides]);
}

// An MGD1 image of `files` files of `length` bytes, each block followed by its trailer.
export function mgd1Image(files, length) {
  const trailer = Buffer.alloc(2);
  const blocks = [Buffer.from([0, 0, (0x80 + files) & 0xff]), diskInfo(), trailer, Buffer.from([0x02, files]), trailer];
  for (let i = 0; i < files; ++i) blocks.push(fileHeader(i, length), trailer, fileData(i, length), trailer);
  return Buffer.concat(blocks);
}
