// Shared by the benchmarks in the real program: the stand-in service and the program started, the
// demo member signed in with a conversation open, the measurement run, and both stopped after.
import { launchApp } from '../../tests/e2e/support/app.mjs';
import { startFakeService } from '../../tests/e2e/support/fake-service.mjs';
import { submitCredentials } from '../../tests/e2e/support/signin.mjs';
import { composerField, waitForOpenConversation } from '../../tests/e2e/support/chat.mjs';

// Runs `measure(app, service)`, which returns whether its checks held, and exits with the result
// (an error thrown fails it too). `env` adds to the program's environment.
export async function runChatBench(name, measure, { env = {} } = {}) {
  const service = await startFakeService({ name });
  const app = await launchApp({ name, env });
  let held = false;
  try {
    await submitCredentials(app.driver, { email: 'demo@trelm.test', password: 'trelm-demo' });
    await waitForOpenConversation(app.driver);
    await composerField(app.driver);
    held = await measure(app, service);
  } finally {
    await app.close();
    await service.stop();
  }
  process.exit(held ? 0 : 1);
}

// The stand-in's frames for a scripted answer: the tokens in groups of `perPause`, each group
// followed by a pause of `pauseMs` milliseconds, then the answer's end.
export function scriptedAnswer(tokens, { perPause = 1, pauseMs = 1, requestId }) {
  const frames = [];
  tokens.forEach((text, i) => {
    frames.push({ type: 'token', text, sub: null });
    if (i % perPause === perPause - 1) frames.push({ pause_ms: pauseMs });
  });
  frames.push({
    type: 'done', input_tokens: 1, output_tokens: tokens.length, request_id: requestId,
    decision: null, use_case: null,
  });
  return frames;
}

// The middle value of a round's figures (of an even count, the upper of the two middle ones).
export const mid = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
