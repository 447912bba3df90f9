// Pictures made at test time: ImageMagick for the common kinds, heif-enc for HEIC.
import { execFile } from 'node:child_process';
import { rm } from 'node:fs/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * Writes a width x height picture of one colour, of the kind the file's
 * extension names. A pattern of ImageMagick's (e.g. "gradient:red-blue") may
 * stand in for the colour.
 */
export async function makePicture(file, width, height, fill) {
  const source = fill.includes(':') ? fill : `xc:${fill}`;
  if (!file.toLowerCase().endsWith('.heic')) {
    await run('convert', ['-size', `${width}x${height}`, source, file]);
    return file;
  }
  const png = `${file}.source.png`;
  await run('convert', ['-size', `${width}x${height}`, source, png]);
  await run('heif-enc', ['-q', '90', '-o', file, png]);
  await rm(png);
  return file;
}

/** An uncompressed RGB TIFF of noise: a picture whose PNG hardly shrinks. */
export async function makeNoiseTiff(file, width, height) {
  const bands = [0, 1, 2].map((i) => `${file}.band${i}.v`);
  for (const band of bands) await run('vips', ['gaussnoise', band, String(width), String(height), '--sigma', '40']);
  await run('vips', ['bandjoin', bands.join(' '), `${file}.rgb.v`]);
  await run('vips', ['cast', `${file}.rgb.v`, `${file}[compression=none]`, 'uchar']);
  await Promise.all([...bands, `${file}.rgb.v`].map((f) => rm(f)));
  return file;
}
