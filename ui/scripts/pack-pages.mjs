// Packs the built pages into a C++ source: every file Brotli-compressed, in a
// table found through a perfect hash of its path.
//   node scripts/pack-pages.mjs <built folder> <output .cpp>
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [, , folder, output] = process.argv;
if (!folder || !output) {
  console.error('usage: pack-pages.mjs <built folder> <output .cpp>');
  process.exit(2);
}

function filesUnder(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

// FNV-1a over the path's bytes, started from the seed, with a final mix so that
// the low bits depend on all of them; packed_pages.cpp has the same function.
function hash(seed, bytes) {
  let h = (2166136261 ^ seed) >>> 0;
  for (const byte of bytes) h = Math.imul(h ^ byte, 16777619) >>> 0;
  h = Math.imul(h ^ (h >>> 16), 0x85ebca6b) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35) >>> 0;
  return (h ^ (h >>> 16)) >>> 0;
}

const files = filesUnder(folder)
  .map((path) => ({ path: '/' + relative(folder, path).split(sep).join('/'), data: readFileSync(path) }))
  .sort((a, b) => (a.path < b.path ? -1 : 1));
if (files.length === 0) {
  console.error(`no files under ${folder}`);
  process.exit(1);
}

let slots = 1;
while (slots < files.length * 2) slots *= 2;
let seed = 0;
let table;
for (;; seed++) {
  if (seed === 1_000_000) {
    console.error('no perfect hash found');
    process.exit(1);
  }
  table = new Array(slots).fill(0);
  const fits = files.every((file, index) => {
    const slot = hash(seed, Buffer.from(file.path)) % slots;
    if (table[slot]) return false;
    table[slot] = index + 1;
    return true;
  });
  if (fits) break;
}

const cString = (text) => JSON.stringify(text);
const byteRows = (bytes) => {
  const rows = [];
  for (let i = 0; i < bytes.length; i += 16) rows.push('    ' + [...bytes.subarray(i, i + 16)].join(', ') + ',');
  return rows.join('\n');
};

const arrays = files.map((file, index) => {
  const packed = brotliCompressSync(file.data, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: file.data.length,
    },
  });
  file.packedSize = packed.length;
  return `// ${file.path}\nconst std::uint8_t file${index}[] = {\n${byteRows(packed)}\n};`;
});

const source = `// Made by pack-pages.mjs from the built pages; do not edit.
#include "shell/pages/packed_pages.h"

namespace quillet::shell::pages {
namespace {

${arrays.join('\n\n')}

const PackedFile files[] = {
${files.map((file, index) => `    {${cString(file.path)}, {file${index}, ${file.packedSize}}, ${file.data.length}},`).join('\n')}
};

// Index + 1 of the file whose path hashes to the slot; 0 for none.
const std::uint16_t slots[] = {${table.join(', ')}};

}  // namespace

std::span<const PackedFile> packed_files() { return files; }
std::span<const std::uint16_t> packed_slots() { return slots; }
std::uint32_t packed_seed() { return ${seed}u; }

}  // namespace quillet::shell::pages
`;
writeFileSync(output, source);
