// The virtual display itself, for what WebDriver cannot do: real mouse and keyboard input through
// the X server (xdotool), and pictures of the screen compared pixel by pixel (ImageMagick). Used
// where a WebDriver session cannot follow, such as after the page's web process ended.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Runs xdotool against `display`, e.g. xdotool(display, 'mousemove', 100, 200, 'click', 3).
export async function xdotool(display, ...args) {
  await run('xdotool', args.map(String), { env: { ...process.env, DISPLAY: display } });
}

// The centre of an element on the screen (the window opens at the screen's top left), for the X
// server's own pointer.
export async function centreOf(element) {
  const rect = await element.getRect();
  return [Math.round(rect.x + rect.width / 2), Math.round(rect.y + rect.height / 2)];
}

// Saves the window's area of the screen (the window opens at the top left) as a PNG.
export async function grabScreen(display, file, { width = 1180, height = 820 } = {}) {
  await run('import', ['-display', display, '-window', 'root', '-crop', `${width}x${height}+0+0`,
    file]);
  return file;
}

// How many pixels of two pictures differ by more than `fuzz` (a percentage of the colour range),
// within `region` ("WxH+X+Y") when given.
export async function differingPixels(first, second, { fuzz = 8, region } = {}) {
  const part = (file) => (region ? `${file}[${region}]` : file);
  // compare exits with status 1 when the pictures differ; the count is on standard error either way.
  const result = await run('compare', ['-metric', 'AE', '-fuzz', `${fuzz}%`, part(first),
    part(second), 'null:']).catch((error) => error);
  const count = Number.parseFloat(String(result.stderr).trim());
  if (Number.isNaN(count)) throw new Error(`compare failed: ${result.stderr}`);
  return count;
}
