// The message field's cost a key against the search box's, in the same window: bursts of 300 real
// key presses, alternating between the two fields; the median of the rounds' ratios is checked, so a
// round that other work on the machine slowed moves one ratio, not the result.
//   node composer-keys.bench.mjs   (environment as for the e2e tests, plus TRELM_BENCH_X_KEYS)
import { INPUT_PROBE, burstCost } from './keys.mjs';
import { mid, runChatBench } from './session.mjs';

const KEYS = 300;
const ROUNDS = 5;
const LIMIT = 1.3;

await runChatBench('composer-keys-bench', async (app) => {
  await app.driver.executeScript(INPUT_PROBE);
  const composer = [];
  const search = [];
  for (let round = 0; round < ROUNDS; ++round) {
    composer.push(await burstCost(app, '#chat-input', KEYS));
    search.push(await burstCost(app, '.chat-thread-search', KEYS));
    console.log(`round ${round}: composer ${composer[round].toFixed(2)} ms/key, ` +
      `search box ${search[round].toFixed(2)} ms/key`);
  }
  const ratio = mid(composer.map((c, round) => c / search[round]));
  console.log(`composer/search box (median of the rounds' ratios): ${ratio.toFixed(2)} ` +
    `(limit ${LIMIT})`);
  return ratio <= LIMIT;
});
