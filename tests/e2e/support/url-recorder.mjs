// A stand-in for the system browser: a small program that records each URL it is given. Hand its
// path to the app as BROWSER (xdg-open starts $BROWSER with the URL when no desktop is running).
//
//   const browser = await createUrlRecorder();
//   const app = await launchApp({ env: { BROWSER: browser.command } });
//   ... assert.deepEqual(await browser.urls(), ['https://...']);

import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

// With `fetch` set it also fetches each URL, as a browser opening the page would.
export async function createUrlRecorder({ fetch = false } = {}) {
  const folder = await mkdtemp(path.join(os.tmpdir(), 'trelm-browser-'));
  const command = path.join(folder, 'browser');
  const record = path.join(folder, 'urls.txt');
  const recordLine = `printf '%s\\n' "$1" >> '${record}'\n`;
  const fetchLine =
    'exec curl --silent --show-error --location --max-time 30 --output /dev/null -- "$1"\n';
  await writeFile(command, `#!/bin/sh\n${recordLine}${fetch ? fetchLine : ''}`);
  await chmod(command, 0o755);
  return {
    command,
    // The URLs opened so far, in order.
    async urls() {
      try {
        return (await readFile(record, 'utf8')).split('\n').filter((line) => line !== '');
      } catch {
        return [];
      }
    },
    async remove() {
      await rm(folder, { recursive: true, force: true });
    },
  };
}
