// The message field's cost a key against the search box's, in the same window: bursts of 300 real
// key presses, alternating between the two fields; the median of the rounds' ratios is checked, so a
// round that other work on the machine slowed moves one ratio, not the result.
//   node composer-keys.bench.mjs   (environment as for the e2e tests, plus TRELM_BENCH_X_KEYS)
import { launchApp } from '../../tests/e2e/support/app.mjs';
import { startFakeService } from '../../tests/e2e/support/fake-service.mjs';
import { submitCredentials } from '../../tests/e2e/support/signin.mjs';
import { composerField, waitForOpenConversation } from '../../tests/e2e/support/chat.mjs';
import { INPUT_PROBE, burstCost } from './keys.mjs';

const KEYS = 300;
const ROUNDS = 5;
const LIMIT = 1.3;

const mid = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const service = await startFakeService({ name: 'composer-keys-bench' });
const app = await launchApp({ name: 'composer-keys-bench' });
let failed = false;
try {
  await submitCredentials(app.driver, { email: 'demo@trelm.test', password: 'trelm-demo' });
  await waitForOpenConversation(app.driver);
  await composerField(app.driver);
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
  failed = ratio > LIMIT;
} finally {
  await app.close();
  await service.stop();
}
process.exit(failed ? 1 : 0);
