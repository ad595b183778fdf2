// The worker's reader of files in pieces, over bytes in memory: what it copies, where a file
// ends or cannot be read, and that it keeps no more pieces than it may.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const { makePieceReader } = createRequire(import.meta.url)('../../web/pieces.js');

const kSize = 16;
const kKept = 3;
const file = Buffer.from(Array.from({ length: 100 }, (_, i) => i));

// A reader over `file` that records every piece it loads.
function reader() {
  const loads = [];
  const pieces = makePieceReader(
    (bytes, from, to) => {
      if (bytes === null) throw new Error('cannot be read');
      loads.push(from);
      return new Uint8Array(bytes.subarray(from, to));
    },
    kSize,
    kKept,
  );
  const read = (offset, n, bytes = file) => {
    const target = new Uint8Array(n + 2).fill(0xee);
    const got = pieces.readInto(bytes, 1, offset, n, target, 1);
    return { got, target, copied: [...target.subarray(1, 1 + Math.max(got, 0))] };
  };
  return { pieces, loads, read };
}

const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);

test('reads copy the bytes asked for, across pieces and up to the end of the file', () => {
  const cases = [
    // offset, n, bytes expected
    [0, 5, range(0, 5)],
    [14, 5, range(14, 19)],
    [3, 40, range(3, 43)],
    [95, 10, range(95, 100)],
    [100, 4, []],
    [130, 4, []],
    [7, 0, []],
  ];
  for (const [offset, n, expected] of cases) {
    const { read } = reader();
    const { got, target, copied } = read(offset, n);
    assert.equal(got, expected.length, `at ${offset}, ${n}`);
    assert.deepEqual(copied, expected, `at ${offset}, ${n}`);
    assert.equal(target[0], 0xee, 'nothing before the place given');
    assert.equal(target[1 + got], 0xee, 'nothing after what was read');
  }
});

test('a file that cannot be read gives -1', () => {
  assert.equal(reader().read(0, 4, null).got, -1);
});

test('each piece is loaded once while kept, and no more are kept than allowed', () => {
  const { pieces, loads, read } = reader();
  read(0, 4);
  read(5, 4);
  read(12, 8); // pieces 0 and 1
  assert.deepEqual(loads, [0, 16]);
  read(40, 1);
  read(64, 1); // piece 0 was used longest ago and goes
  assert.equal(pieces.held, kKept);
  read(20, 1); // piece 1, kept
  assert.deepEqual(loads, [0, 16, 32, 64]);
  read(0, 1); // piece 2 was used longest ago, piece 1 just now
  read(20, 1);
  assert.deepEqual(loads, [0, 16, 32, 64, 0]);
  assert.equal(pieces.held, kKept);
  pieces.forget(1);
  assert.equal(pieces.held, 0);
  read(20, 1);
  assert.deepEqual(loads.at(-1), 16);
});
