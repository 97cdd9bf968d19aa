// Keys while a long answer streams against the same keys at rest, in the same window: real key
// presses into the search box one every 30 ms, rounds alternating between rest and streaming, the
// medians of the rounds compared. Seven rounds, so that a slow stretch of the machine during two or
// three of them does not decide the result.
//   node stream-keys.bench.mjs   (environment as for the e2e tests, plus TRELM_BENCH_X_KEYS)
import { eventually } from '../../tests/e2e/support/app.mjs';
import { submitMessage, waitForReplyEnd } from '../../tests/e2e/support/chat.mjs';
import { INPUT_PROBE, median, pacedLatencies } from './keys.mjs';
import { mid, runChatBench, scriptedAnswer } from './session.mjs';

const SEARCH_BOX = '.chat-thread-search';
const KEYS = 100;
const INTERVAL_MS = 30;
const ROUNDS = 7;
const MEDIAN_LIMIT = 2;
const WORST_LIMIT_MS = 100;
// Keys start once this many blocks of the answer show, so that all of them fall inside the stream.
const BLOCKS_BEFORE_KEYS = 20;
// The answer: Markdown paragraphs, a word a token, 250 tokens a second (faster than most models
// answer), about 12 kB streamed over some 9 s; the keys take 3-4 s of its middle. At a thousand
// tokens a second, a message each, handling the messages themselves on the UI thread leaves keys
// a few milliseconds behind on a machine with slow system calls, whatever the page does.
const ANSWER_TOKENS = 2200;
const MS_PER_TOKEN = 4;

function answerTokens() {
  const tokens = ['#', ' A', ' long', ' answer'];
  for (let paragraph = 1; tokens.length < ANSWER_TOKENS; ++paragraph) {
    const text = `\n\nParagraph ${paragraph} goes on about streaming: every word arrives as its own ` +
      'token, and the page must keep up without growing slower.';
    tokens.push(...text.split(/(?= )/));
  }
  return tokens.slice(0, ANSWER_TOKENS);
}

async function answerBlocks(driver) {
  return driver.executeScript(
    "const turns = document.querySelectorAll('.chat-turn.assistant .chat-msg.md');" +
      "return turns.length ? turns[turns.length - 1].querySelectorAll('.md-block, :scope > *').length : 0",
  );
}

async function streaming(driver) {
  return driver.executeScript("return document.querySelector('.chat-caret') !== null");
}

// Latencies of the keys typed while the long answer streams; the answer is let to end after.
async function keysWhileStreaming(app, service, round) {
  const frames = scriptedAnswer(answerTokens(), {
    pauseMs: MS_PER_TOKEN,
    requestId: `req_keys_${round}`,
  });
  await service.control({ op: 'answer', frames });
  await submitMessage(app.driver, `A long one, round ${round}`);
  await eventually(async () => (await answerBlocks(app.driver)) >= BLOCKS_BEFORE_KEYS, {
    timeout: 30_000,
    interval: 20,
    message: 'the long answer did not start streaming',
  });
  const latencies = await pacedLatencies(app, SEARCH_BOX, KEYS, INTERVAL_MS);
  const stillStreaming = await streaming(app.driver);
  await waitForReplyEnd(app.driver, { timeout: 120_000 });
  if (!stillStreaming) throw new Error('the answer ended before the keys did');
  return latencies;
}

await runChatBench('stream-keys-bench', async (app, service) => {
  await app.driver.executeScript(INPUT_PROBE);
  const rest = [];
  const stream = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const atRest = await pacedLatencies(app, SEARCH_BOX, KEYS, INTERVAL_MS);
    const during = await keysWhileStreaming(app, service, round);
    rest.push({ median: median(atRest), worst: atRest[atRest.length - 1] });
    stream.push({ median: median(during), worst: during[during.length - 1] });
    console.log(
      `round ${round}: at rest median ${rest[round].median.toFixed(1)} ms, worst ` +
        `${rest[round].worst.toFixed(1)} ms; streaming median ${stream[round].median.toFixed(1)} ` +
        `ms, worst ${stream[round].worst.toFixed(1)} ms`,
    );
  }
  // The rest median counts as at least a millisecond: below that the ratio would measure the
  // clock's resolution, not the page.
  const restMedian = Math.max(mid(rest.map((r) => r.median)), 1);
  const ratio = mid(stream.map((r) => r.median)) / restMedian;
  const worst = mid(stream.map((r) => r.worst));
  console.log(
    `streaming/rest median (medians of rounds): ${ratio.toFixed(2)} (limit ${MEDIAN_LIMIT}); ` +
      `worst key while streaming (median of rounds): ${worst.toFixed(1)} ms (limit ${WORST_LIMIT_MS})`,
  );
  return ratio <= MEDIAN_LIMIT && worst <= WORST_LIMIT_MS;
});
