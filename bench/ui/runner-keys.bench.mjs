// Keys while the runner on this machine works as hard as a service can make it (sixteen glob
// searches at once, more waiting, none of them needing an approval) against the same keys at rest,
// in the same window: real key presses into the search box one every 30 ms, rounds alternating
// between rest and the searches, the medians of the rounds compared.
//   node runner-keys.bench.mjs   (environment as for the e2e tests, plus TRELM_BENCH_X_KEYS)
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { eventually } from '../../tests/e2e/support/app.mjs';
import { INPUT_PROBE, median, pacedLatencies } from './keys.mjs';
import { mid, runChatBench } from './session.mjs';

const SEARCH_BOX = '.chat-thread-search';
const KEYS = 100;
const INTERVAL_MS = 30;
const ROUNDS = 5;
// The searches share the memory bus and the caches with the window whatever their priority: a
// key a few milliseconds later than at rest is far below a frame; what must not happen is keys
// waiting behind the searches for a processor, a tenth of a second and more.
const MEDIAN_LIMIT = 3;
const WORST_LIMIT_MS = 100;
// Sixteen run at once (the runner's limit); the rest wait, so that the pool stays busy while the
// keys are typed.
const SEARCHES = 48;
// A folder of 20,000 files of 150-byte names and a link to itself, and a pattern that goes
// through the link 4,000 times: each search lists the folder at every step, as a search that uses
// its whole budget does.
const FILES = 20_000;
const PATTERN = `b/${'?/'.repeat(4000)}zzz`;

function workspace() {
  const root = mkdtempSync(path.join(os.tmpdir(), 'trelm-bench-runner-keys-'));
  const folder = path.join(root, 'b');
  mkdirSync(folder);
  symlinkSync('.', path.join(folder, 's'));
  for (let i = 0; i < FILES; ++i) {
    writeFileSync(path.join(folder, `${'abcdefghij'.repeat(14)}-${i}.txt`), '');
  }
  return root;
}

const results = async (service) => (await service.control({ op: 'runner_results' })).count;

// Latencies of keys typed while the searches run; they must still be running when the keys end.
async function keysWhileSearching(app, service) {
  const before = await results(service);
  await service.control({ op: 'runner_calls', tool: 'fs.glob', args: { pattern: PATTERN },
    count: SEARCHES });
  const latencies = await pacedLatencies(app, SEARCH_BOX, KEYS, INTERVAL_MS);
  const doneDuring = (await results(service)) - before;
  await eventually(async () => (await results(service)) - before >= SEARCHES, {
    timeout: 300_000,
    interval: 200,
    message: 'the searches did not all answer',
  });
  if (doneDuring >= SEARCHES) throw new Error('the searches ended before the keys did');
  return { latencies, doneDuring };
}

const root = workspace();
process.on('exit', () => rmSync(root, { recursive: true, force: true }));
await runChatBench('runner-keys-bench', async (app, service) => {
  await eventually(async () => {
    try {
      return (await results(service)) >= 0;
    } catch {
      return false;
    }
  }, { timeout: 60_000, interval: 200, message: 'the runner did not connect' });
  await app.driver.executeScript(INPUT_PROBE);
  const rest = [];
  const busy = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const atRest = await pacedLatencies(app, SEARCH_BOX, KEYS, INTERVAL_MS);
    const { latencies: during, doneDuring } = await keysWhileSearching(app, service);
    rest.push({ median: median(atRest), worst: atRest[atRest.length - 1] });
    busy.push({ median: median(during), worst: during[during.length - 1] });
    console.log(
      `round ${round}: at rest median ${rest[round].median.toFixed(1)} ms, worst ` +
        `${rest[round].worst.toFixed(1)} ms; ${SEARCHES} searches (${doneDuring} done during ` +
        `the keys) median ${busy[round].median.toFixed(1)} ms, worst ` +
        `${busy[round].worst.toFixed(1)} ms`,
    );
  }
  const restMedian = Math.max(mid(rest.map((r) => r.median)), 1);
  const ratio = mid(busy.map((r) => r.median)) / restMedian;
  const worst = mid(busy.map((r) => r.worst));
  console.log(
    `searching/rest median (medians of rounds): ${ratio.toFixed(2)} (limit ${MEDIAN_LIMIT}); ` +
      `worst key while searching (median of rounds): ${worst.toFixed(1)} ms (limit ` +
      `${WORST_LIMIT_MS})`,
  );
  return ratio <= MEDIAN_LIMIT && worst <= WORST_LIMIT_MS;
}, { env: { TRELM_CHAT_WORKSPACES: root } });
