// The web process's CPU for a streamed answer of 2,000 blocks, against plain JavaScript doing the
// same DOM appends at the same pace in the same window: the program's answer streams through the
// service, then a script builds the same turn (the answer's own elements and classes, so the
// chat's stylesheet applies alike) next to it and appends the same tokens, a block a paragraph.
// Rounds alternate the two; the median of the rounds' ratios is checked.
//   node stream-cpu.bench.mjs   (environment as for the e2e tests)
import { eventually } from '../../tests/e2e/support/app.mjs';
import { submitMessage, waitForReplyEnd } from '../../tests/e2e/support/chat.mjs';
import { cpuSecondsOf } from '../../tests/e2e/support/process-cpu.mjs';
import { mid, runChatBench, scriptedAnswer } from './session.mjs';

const BLOCKS = 2000;
const ROUNDS = 3;
const LIMIT = 1.2;
const WEB_PROCESS = /WebProces/;
const POLL = { timeout: 120_000, interval: 200 };

// Five tokens a block, each block a paragraph of its own.
function answerTokens() {
  const tokens = [];
  for (let block = 1; block <= BLOCKS; ++block) {
    tokens.push(`${block === 1 ? '' : '\n\n'}Block`, ` ${block}`, ' streams', ' its', ' words.');
  }
  return tokens;
}

// Appends `tokens` over `durationMs` into a copy of the last answer's turn: a token starting a
// paragraph opens a block, the others grow the open paragraph's text.
const PLAIN_STREAM = `
const [tokens, durationMs] = arguments;
const transcript = document.getElementById('chat-transcript');
const turns = transcript.querySelectorAll('.chat-turn.assistant');
const model = turns[turns.length - 1];
const turn = model.cloneNode(false);
for (const part of model.children) {
  if (!part.matches('.chat-msg.md')) turn.appendChild(part.cloneNode(true));
}
const message = document.createElement('div');
message.className = model.querySelector('.chat-msg.md').className;
turn.appendChild(message);
const caret = document.createElement('span');
caret.className = 'chat-caret';
turn.appendChild(caret);
transcript.appendChild(turn);
window.__plainTurn = turn;
window.__plainDone = false;
let text = null;
let next = 0;
const start = performance.now();
function open(piece) {
  const block = document.createElement('div');
  block.className = 'md-block';
  const paragraph = document.createElement('p');
  text = document.createTextNode(piece);
  paragraph.appendChild(text);
  block.appendChild(paragraph);
  message.appendChild(block);
  requestAnimationFrame(() => { transcript.scrollTop = transcript.scrollHeight; });
}
function tick() {
  const due = Math.min(tokens.length, Math.ceil(((performance.now() - start) / durationMs) * tokens.length));
  for (; next < due; ++next) {
    const token = tokens[next];
    if (text === null || token.startsWith('\\n\\n')) open(token.replace(/^\\n\\n/, ''));
    else text.appendData(token);
  }
  if (next < tokens.length) { setTimeout(tick, 1); return; }
  caret.remove();
  window.__plainDone = true;
}
tick();`;

async function frameworkRound(app, service, tokens, round) {
  // Two tokens a millisecond: the answer streams in about 6 s.
  const frames = scriptedAnswer(tokens, { perPause: 2, requestId: `req_cpu_${round}` });
  await service.control({ op: 'answer', frames });
  const cpu = await cpuSecondsOf(app, WEB_PROCESS);
  const started = performance.now();
  await submitMessage(app.driver, `Blocks, round ${round}`);
  await waitForReplyEnd(app.driver, POLL);
  return {
    cpu: (await cpuSecondsOf(app, WEB_PROCESS)) - cpu,
    ms: performance.now() - started,
  };
}

async function plainRound(app, tokens, durationMs) {
  const cpu = await cpuSecondsOf(app, WEB_PROCESS);
  await app.driver.executeScript(PLAIN_STREAM, tokens, durationMs);
  await eventually(() => app.driver.executeScript('return window.__plainDone'), POLL);
  const spent = (await cpuSecondsOf(app, WEB_PROCESS)) - cpu;
  await app.driver.executeScript('window.__plainTurn.remove()');
  return spent;
}

await runChatBench('stream-cpu-bench', async (app, service) => {
  const tokens = answerTokens();
  const ratios = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const framework = await frameworkRound(app, service, tokens, round);
    const plain = await plainRound(app, tokens, framework.ms);
    ratios.push(framework.cpu / plain);
    console.log(
      `round ${round}: ${(framework.ms / 1000).toFixed(1)} s; web process ${framework.cpu.toFixed(2)} ` +
        `s CPU for the program, ${plain.toFixed(2)} s for plain JavaScript: ${ratios[round].toFixed(2)}`,
    );
  }
  const ratio = mid(ratios);
  console.log(`program/plain JavaScript (median of rounds): ${ratio.toFixed(2)} (limit ${LIMIT})`);
  return ratio <= LIMIT;
});
