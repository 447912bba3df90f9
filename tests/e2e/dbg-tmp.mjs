import { startDisplay, startProgram, inPage, sleep } from './harness.mjs';
const screen = await startDisplay();
const app = await startProgram(screen, {});
const pos = async () => { const [, x, y] = (await screen.xdotool('getwindowgeometry', app.window)).match(/Position: (\d+),(\d+)/); return {x:+x,y:+y}; };
try {
  await inPage(app.driver, () => {
    const area = document.createElement('div');
    area.setAttribute('data-tolvia-drag-region', '');
    area.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:60px;background:#345';
    document.body.append(area);
    window.__ev = [];
    for (const t of ['mousedown','mouseup','click','dblclick']) document.addEventListener(t, (e) => __ev.push(t + e.detail), true);
  });
  const mode = process.argv[2];
  let p = await pos();
  if (mode !== 'nomove') {
    await screen.xdotool('mousemove', String(p.x + 100), String(p.y + 30));
    await screen.xdotool('mousedown', '1'); await sleep(200);
    for (let i = 1; i <= 5; i++) { await screen.xdotool('mousemove', String(p.x + 100 + i * 30), String(p.y + 30 + i * 16)); await sleep(30); }
    await screen.xdotool('mouseup', '1');
    await sleep(800);
    p = await pos();
  }
  await screen.xdotool('mousemove', String(p.x + 100), String(p.y + 30));
  await sleep(600);
  await screen.xdotool('click', '--repeat', '2', '--delay', '60', '1');
  await sleep(1000);
  console.log(mode, await inPage(app.driver, () => __ev), await inPage(app.driver, () => window.__TOLVIA__.window.isMaximized()));
} finally { await app.stop(); await screen.stop(); }
