// The release command: a Debian package signed with minisign and its latest.json, made with a
// key made here; the package's program, unpacked with dpkg -x, runs and finds FFmpeg.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { ROOT, inPage, makeProfile, startDisplay, startProgram } from './harness.mjs';
import { H264, makeVideo } from './helpers/video.mjs';

const run = promisify(execFile);
const BASE = 'https://127.0.0.1:47829/releases';
const NAME = 'tolvia_0.2.2_amd64.deb';
let files, out, key;

before(async () => {
  files = await makeProfile();
  key = path.join(files.dir, 'release');
  await run('minisign', ['-G', '-W', '-p', `${key}.pub`, '-s', `${key}.key`]);
  out = path.join(files.dir, 'out');
  await run('bash', [path.join(ROOT, 'scripts/release.sh'), `${key}.key`, out, BASE], { maxBuffer: 1 << 24 });
});
after(() => files?.remove());

test('the release is the package, its minisign signature and a manifest naming both for linux-x86_64-deb', async () => {
  const manifest = JSON.parse(await readFile(path.join(out, 'latest.json'), 'utf8'));
  assert.deepEqual(Object.keys(manifest), ['version', 'notes', 'pub_date', 'platforms']);
  assert.equal(manifest.version, '0.2.2');
  assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  const entry = manifest.platforms['linux-x86_64-deb'];
  assert.equal(entry.url, `${BASE}/${NAME}`);
  // The signature minisign itself accepts with the release's public key.
  const signature = path.join(files.dir, 'manifest.minisig');
  await writeFile(signature, Buffer.from(entry.signature, 'base64'));
  await run('minisign', ['-V', '-q', '-p', `${key}.pub`, '-m', path.join(out, NAME), '-x', signature]);

  const pkg = path.join(out, NAME);
  const depends = (await run('dpkg-deb', ['-f', pkg, 'Depends'])).stdout.split(',').map((d) => d.trim().split(' ')[0]);
  for (const needed of ['ffmpeg', 'gstreamer1.0-libav', 'gstreamer1.0-plugins-bad', 'libtesseract5', 'tesseract-ocr-eng',
    'tesseract-ocr-chi-sim',
    'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libcurl4', 'libsodium23'])
    assert.ok(depends.includes(needed), `Depends names ${needed}: ${depends.join(', ')}`);
  // Everything it depends on is there on this machine.
  await run('dpkg', ['--dry-run', '-i', pkg]);
  const listed = (await run('dpkg-deb', ['-c', pkg])).stdout;
  for (const file of ['./usr/bin/tolvia', './usr/lib/tolvia/web-extensions/libtolvia-page.so',
    './usr/share/applications/com.tolvia.viewer.desktop',
    './usr/share/mime/packages/com.tolvia.viewer.xml', './usr/share/icons/hicolor/256x256/apps/com.tolvia.viewer.png'])
    assert.match(listed, new RegExp(` ${file.replaceAll('.', '\\.')}\n`));
});

test('the packaged program is built with the release key, runs, and plays a video through FFmpeg', async () => {
  const root = path.join(files.dir, 'root');
  await mkdir(root);
  await run('dpkg', ['-x', path.join(out, NAME), root]);
  const program = path.join(root, 'usr/bin/tolvia');
  const releaseKey = (await readFile(`${key}.pub`)).toString('base64');
  assert.ok((await readFile(program)).includes(releaseKey), 'the program holds the release public key');

  const video = path.join(files.dir, 'clip.mkv');
  await makeVideo(video, { seconds: 2, codec: H264 });
  const screen = await startDisplay();
  const app = await startProgram(screen, { binary: program, args: [video] });
  try {
    const { value, error } = await inPage(app.driver, async (file) => {
      const info = await window.__TOLVIA__.invoke('prepare_video_playback', { path: file, forceTranscode: true });
      const reply = await fetch(info.url);
      const bytes = (await reply.arrayBuffer()).byteLength;
      return { transcode: info.transcode, duration: info.duration, status: reply.status, bytes };
    }, video);
    assert.equal(error, undefined);
    assert.equal(value.transcode, true);
    assert.ok(Math.abs(value.duration - 2) < 0.2, `the probed duration ${value.duration}`);
    assert.equal(value.status, 200);
    assert.ok(value.bytes > 1000, `${value.bytes} bytes streamed`);
    // The installed web process finds the page extension: a large preview comes into the page as its bytes.
    const tiff = path.join(files.dir, 'noise.tif');
    await run('convert', ['-size', '1600x1200', 'xc:', '+noise', 'Random', '-depth', '8', '-compress', 'none', tiff]);
    const kept = await inPage(app.driver, async (file) => {
      const held = await window.__TOLVIA__.invokeHeld('decode_image_preview', { path: file });
      const img = new Image();
      img.src = held.url;
      await img.decode();
      return { url: held.url, width: img.naturalWidth };
    }, tiff);
    assert.equal(kept.error, undefined);
    assert.match(kept.value.url, /^blob:/);
    assert.equal(kept.value.width, 1600);
  } finally {
    await app.stop();
    await screen.stop();
  }
});
