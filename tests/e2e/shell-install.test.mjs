// What `cmake --install` puts on the desktop: the program, its entry covering
// every media extension, the file types the desktop lacks, and the icons.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { ROOT, makeProfile } from './harness.mjs';

const IMAGES = 'jpg jpeg png gif webp bmp avif ico svg tif tiff heic heif cur'.split(' ');
const VIDEOS = ('mp4 m4v mov webm mkv avi wmv asf flv f4v mpeg mpg mpe m2v m1v mp2v ts m2ts mts m2t 3gp 3g2 ogv ' +
  'ogg rm rmvb vob mxf hevc h265 h264 265 264 dat divx xvid wtv amv nsv nut dv y4m m2p mod tod mjpg mjpeg qt').split(' ');

const run = promisify(execFile);
let prefix, profile;
before(async () => {
  profile = await makeProfile();
  prefix = path.join(profile.dir, 'usr');
  await run('cmake', ['--install', path.join(ROOT, 'build'), '--prefix', prefix]);
});
after(() => profile?.remove());

test('installs the program, its desktop entry and the icons', async () => {
  await access(path.join(prefix, 'bin/tolvia'));
  for (const size of ['32x32', '128x128', '256x256'])
    await access(path.join(prefix, `share/icons/hicolor/${size}/apps/com.tolvia.viewer.png`));
  await access(path.join(prefix, 'share/icons/hicolor/scalable/apps/com.tolvia.viewer.svg'));
  const entry = await readFile(path.join(prefix, 'share/applications/com.tolvia.viewer.desktop'), 'utf8');
  assert.match(entry, /^Exec=tolvia %f$/m);
  assert.match(entry, /^Name=Tolvia$/m);
  assert.match(entry, /^Icon=com\.tolvia\.viewer$/m);
});

test('the entry names a type for each of the 62 media extensions', async () => {
  const entry = await readFile(path.join(prefix, 'share/applications/com.tolvia.viewer.desktop'), 'utf8');
  const listed = new Set(entry.match(/^MimeType=(.*)$/m)[1].split(';').filter(Boolean));
  // The types a desktop gives each extension: its own database and ours.
  const typesOf = new Map();
  const add = (ext, type) => typesOf.set(ext, [...(typesOf.get(ext) || []), type]);
  for (const line of (await readFile('/usr/share/mime/globs2', 'utf8')).split('\n')) {
    const m = line.match(/^\d+:([^:]+):\*\.([^:]+)$/);
    if (m) add(m[2].toLowerCase(), m[1]);
  }
  const ours = await readFile(path.join(prefix, 'share/mime/packages/com.tolvia.viewer.xml'), 'utf8');
  for (const block of ours.matchAll(/<mime-type type="([^"]+)">([\s\S]*?)<\/mime-type>/g))
    for (const glob of block[2].matchAll(/pattern="\*\.([^"]+)"/g)) add(glob[1], block[1]);
  assert.equal(IMAGES.length + VIDEOS.length, 62);
  const uncovered = [...IMAGES, ...VIDEOS].filter((ext) => !(typesOf.get(ext) || []).some((t) => listed.has(t)));
  // Extensions that other kinds of file share are told by their content (below).
  assert.deepEqual(uncovered, ['dat', 'mod']);
});

test('the installed types claim no extension other files share: a file is typed by its content there', async () => {
  const mime = path.join(prefix, 'share/mime');
  await run('update-mime-database', [mime]);
  const dir = path.join(profile.dir, 'typed');
  await mkdir(dir);
  const ffmpeg = (format, name) =>
    run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=64x48:rate=10', '-t', '0.5', '-f', format, path.join(dir, name)]);
  await ffmpeg('vob', 'vcd.dat');
  await ffmpeg('mpegts', 'clip.ts');
  await writeFile(path.join(dir, 'numbers.dat'), '1 2 3\n4 5 6\n');
  await writeFile(path.join(dir, 'app.ts'), 'const x: number = 1;\nexport default x;\n');
  const env = { ...process.env, ...profile.env, XDG_DATA_DIRS: `${path.join(prefix, 'share')}:/usr/share` };
  const typeOf = async (name) =>
    (await run('gio', ['info', '-a', 'standard::content-type', path.join(dir, name)], { env })).stdout.match(/content-type: (\S+)/)[1];
  assert.equal(await typeOf('numbers.dat'), 'text/plain');
  assert.equal(await typeOf('vcd.dat'), 'video/mpeg');
  assert.equal(await typeOf('clip.ts'), 'video/mp2t');
  assert.doesNotMatch(await typeOf('app.ts'), /^video\//);
});

test('the desktop entry is valid and names one main category', async () => {
  const entry = path.join(prefix, 'share/applications/com.tolvia.viewer.desktop');
  const { stdout, stderr } = await run('desktop-file-validate', [entry]);
  assert.equal(stdout + stderr, '');
  assert.match(await readFile(entry, 'utf8'), /^Categories=Graphics;Viewer;$/m);
});
