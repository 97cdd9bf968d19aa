// A stand-in for the system browser: a small program that records each URL it is given. Hand its
// path to the app as BROWSER (xdg-open starts $BROWSER with the URL when no desktop is running).
//
//   const browser = await createUrlRecorder();
//   const app = await launchApp({ env: { BROWSER: browser.command } });
//   ... assert.deepEqual(await browser.urls(), ['https://...']);

import { chmod, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { eventually } from './app.mjs';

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
  const urls = async () => {
    try {
      return (await readFile(record, 'utf8')).split('\n').filter((line) => line !== '');
    } catch {
      return [];
    }
  };
  let markers = 0;
  return {
    command,
    // The URLs opened so far, in order.
    urls,
    // Clicks a link to a new https address and waits until the program has handed it to this
    // browser; gives the address. The program decides what the page asks of it (links, page
    // loads, downloads) in the order asked: once the marker is here, whatever the page asked
    // before it has been dealt with, so what did not happen will not.
    async passMarkerLink(driver) {
      const url = `https://example.org/marker-${++markers}`;
      await driver.executeScript(`
        const link = document.createElement('a');
        link.id = 'marker-link';
        link.href = arguments[0];
        link.target = '_blank';
        link.textContent = 'marker';
        link.style = 'position:fixed;right:8px;bottom:8px;z-index:99';
        document.body.appendChild(link);
      `, url);
      await driver.findElement(By.id('marker-link')).click();
      await eventually(async () => (await urls()).includes(url), {
        message: 'the marker link did not reach the system browser',
      });
      await driver.executeScript("document.getElementById('marker-link').remove()");
      return url;
    },
    async remove() {
      await rm(folder, { recursive: true, force: true });
    },
  };
}
