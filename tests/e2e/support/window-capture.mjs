// Pictures of the program's window as the X server shows it. WebDriver's own screenshot waits
// forever for a page drawn without compositing, which is how the program draws under software
// rendering, so the window is read from the display with xwd and turned into a PNG here.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';

/** The process ids below `ancestor` (children, grandchildren, …). */
function descendants(ancestor) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The command name sits in parentheses and may hold spaces: the parent id follows the last ")".
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(name), parent);
    } catch {
      // ended meanwhile
    }
  }
  const found = new Set();
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!found.has(pid) && (parent === ancestor || found.has(parent))) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return found;
}

/**
 * The program's main window: the mapped top-level window of its class, the one of a process below
 * `ancestor` when several programs show one. (GTK does not always set the process id property, so
 * a single candidate is taken as it is.)
 */
function windowOf(ancestor) {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  const candidates = [...tree.matchAll(/^\s+(0x[0-9a-f]+) .*\("[^"]*tallyhour[^"]*" .*?(\d+)x(\d+)\+/gim)]
    .map(([, id, width, height]) => ({ id, area: Number(width) * Number(height) }))
    .filter(({ id }) => /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' })))
    .sort((a, b) => b.area - a.area);
  if (candidates.length === 1) return candidates[0].id;
  const pids = descendants(ancestor);
  for (const { id } of candidates) {
    const owner = execFileSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' }).match(/= (\d+)/);
    if (owner && pids.has(Number(owner[1]))) return id;
  }
  throw new Error(`the program's window was not found among ${candidates.length} candidates`);
}

/**
 * The pixels of an XWD dump (ZPixmap, 32 bits a pixel, as the X server keeps a 24-bit window) as
 * PNG scanlines: each row of RGB behind its filter byte (0, none).
 */
function scanlines(dump) {
  const field = (index) => dump.readUInt32BE(index * 4);
  const [headerSize, format, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [
    field(0), field(2), field(4), field(5), field(7), field(11), field(12),
  ];
  if (format !== 2 || bitsPerPixel !== 32) {
    throw new Error(`unexpected window dump: format ${format}, ${bitsPerPixel} bits a pixel`);
  }
  const channels = [field(14), field(15), field(16)].map((mask) => ({ mask, shift: 31 - Math.clz32(mask & -mask) }));
  const pixel = byteOrder === 0 ? (at) => dump.readUInt32LE(at) : (at) => dump.readUInt32BE(at);
  const pixels = headerSize + field(19) * 12;
  const rowLength = width * 3 + 1;
  const rows = Buffer.alloc(height * rowLength);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const value = pixel(pixels + y * bytesPerLine + x * 4);
      channels.forEach(({ mask, shift }, channel) => {
        rows[y * rowLength + 1 + x * 3 + channel] = (value & mask) >>> shift;
      });
    }
  }
  return { width, height, rows };
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const check = Buffer.alloc(4);
  check.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, check]);
}

function encodePng({ width, height, rows }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits a channel, RGB, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(rows)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A PNG of the window of the program started below the process `ancestor`. */
export function captureWindow(ancestor) {
  const dump = execFileSync('xwd', ['-silent', '-id', windowOf(ancestor)], { maxBuffer: 256 * 1024 * 1024 });
  return encodePng(scanlines(dump));
}
