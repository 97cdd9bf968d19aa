// Shared by the benchmarks of keys in the real program: real key presses through the X server
// (x_keys), and the page's own record of when each input reached the field.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { eventually, first } from '../../tests/e2e/support/app.mjs';

const run = promisify(execFile);

// Records every input event with the page's wall clock (the epoch, as x_keys reports it).
export const INPUT_PROBE = `
window.__benchInputs = [];
document.addEventListener('input', (e) => {
  window.__benchInputs.push({ t: performance.timeOrigin + performance.now(), n: e.target.value.length });
}, true);`;

// Letters and a space every seventh key: words, as typed.
export function letters(n) {
  let s = '';
  for (let i = 0; i < n; ++i) s += i % 7 === 6 ? ' ' : String.fromCharCode(97 + ((i * 7) % 26));
  return s;
}

export async function typeKeys(app, intervalMs, text) {
  const { stdout } = await run(process.env.TRELM_BENCH_X_KEYS, [String(intervalMs), text], {
    env: { ...process.env, DISPLAY: app.display },
  });
  return JSON.parse(stdout).sent;
}

async function focusAndReset(driver, css) {
  await (await first(driver, css)).click();
  await sleep(200);
  await driver.executeScript('window.__benchInputs = []');
}

async function clearField(driver, css) {
  await driver.executeScript(
    "const f = document.querySelector(arguments[0]); f.value = '';" +
      "f.dispatchEvent(new Event('input', { bubbles: true }));",
    css,
  );
  await sleep(300);
}

// Milliseconds a key for a burst of n keys as fast as the X server takes them: from the first key
// sent to the last one in the field.
export async function burstCost(app, css, n) {
  const { driver } = app;
  await focusAndReset(driver, css);
  const sent = await typeKeys(app, 0, letters(n));
  const inputs = await eventually(
    async () => {
      const p = await driver.executeScript('return window.__benchInputs');
      return p.length > 0 && p[p.length - 1].n >= n ? p : null;
    },
    { timeout: 90_000, interval: 50 },
  );
  await clearField(driver, css);
  return (inputs[inputs.length - 1].t - sent[0]) / n;
}

// Key-to-field latencies (ms, sorted) of n keys one every intervalMs.
export async function pacedLatencies(app, css, n, intervalMs) {
  const { driver } = app;
  await focusAndReset(driver, css);
  const sent = await typeKeys(app, intervalMs, letters(n));
  const inputs = await eventually(
    async () => {
      const p = await driver.executeScript('return window.__benchInputs');
      return p.length >= n ? p : null;
    },
    { timeout: 90_000, interval: 50 },
  );
  await clearField(driver, css);
  return inputs.slice(0, n).map((e, i) => e.t - sent[i]).sort((a, b) => a - b);
}

export const median = (sorted) => sorted[Math.floor(sorted.length / 2)];
