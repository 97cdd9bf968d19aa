// The stand-in service for a test file: the trelm-fake-service program on the loopback origin that
// the e2e build of trelm-chat has compiled in (TRELM_E2E_SERVICE_ORIGIN).
//
//   const service = await startFakeService();          // the demo account, the default
//   await service.control({ op: 'billing', email: 'demo@trelm.test', blocked: true });
//   const app = await launchApp();
//   ...
//   await app.close();
//   await service.stop();

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createWriteStream } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { connect } from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { artifactsDir, eventually, requiredEnv } from './app.mjs';

const START_MS = 15_000;
// The line the stand-in logs for each frame a client sends on a chat socket.
const CHAT_FRAME = /^trelm-fake-service: chat frame \S+ (.*)$/;
// The port lies in Linux's ephemeral range: a client connection that happened to leave it in
// TIME_WAIT (the WebDriver client makes thousands) blocks the listener for up to a minute.
const PORT_BUSY_MS = 75_000;

function accepts(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function exited(child) {
  if (child.exitCode === null && child.signalCode === null) {
    await once(child, 'exit');
  }
}

// Starts the program and waits until it accepts connections; while the port is held by a closed
// connection, starts it again.
async function spawnListening(port, args, log, logPath) {
  const busyUntil = Date.now() + PORT_BUSY_MS;
  for (;;) {
    let output = '';
    const child = spawn(requiredEnv('TRELM_E2E_FAKE_SERVICE'), ['--port', String(port), ...args], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    for (const stream of [child.stdout, child.stderr]) {
      stream.on('data', (chunk) => {
        output += chunk;
        log.write(chunk);
      });
    }
    const deadline = Date.now() + START_MS;
    while (!(await accepts(port))) {
      if (child.exitCode !== null || Date.now() > deadline) {
        child.kill('SIGKILL');
        await exited(child);
        if (output.includes('Address already in use') && Date.now() < busyUntil) {
          await sleep(1_000);
          break;
        }
        log.end();
        throw new Error(`the stand-in service did not start (log: ${logPath})`);
      }
      await sleep(50);
    }
    if (child.exitCode === null) {
      return child;
    }
  }
}

// Starts the stand-in on the compiled-in origin's port with `args` (by default the demo account
// and the test control route) and waits until it accepts connections. Its output goes to the
// artifacts folder.
//
// `chatFrames()` gives the frames the app sent on its chat sockets, as the stand-in logged them.
// `control(command)` sends one command to the stand-in's test control route
// (tests/fake-service/include/fake_service/test_control.hpp) and gives its answer: failed or held
// answers of a server function, held chat events, blocked billing, generated conversations,
// records added to the organisation's lists, the chat's next answers as given events, requests
// counted by path, clearing what was scripted.
//
// A test that means "while the call is out" holds it instead of guessing a delay:
//
//   await service.hold({ path: '/api/chat/conversations/messages' });  // or { event: 'done' }
//   ... the app asks ...
//   await service.waitUntilHeld({ path: '/api/chat/conversations/messages' });
//   ... check what the page shows meanwhile ...
//   assert.equal(await service.release({ path: '/api/chat/conversations/messages' }), 1);
export async function startFakeService({ args = ['--demo', '--test-control'],
  name = 'fake-service' } = {}) {
  const origin = new URL(requiredEnv('TRELM_E2E_SERVICE_ORIGIN'));
  const port = Number(origin.port || (origin.protocol === 'https:' ? 443 : 80));
  if (await accepts(port)) {
    throw new Error(`something already listens on ${origin.origin}: is another e2e run going on?`);
  }
  await mkdir(artifactsDir(), { recursive: true });
  const logPath = path.join(artifactsDir(), `${name}-${Date.now()}.log`);
  const log = createWriteStream(logPath);
  await once(log, 'open');
  const child = await spawnListening(port, args, log, logPath);
  async function control(command) {
    const answer = await fetch(`${origin.origin}/_stand-in/control`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(command),
    });
    if (!answer.ok) {
      throw new Error(`control ${JSON.stringify(command)}: ${answer.status} ${await answer.text()}`);
    }
    return answer.json();
  }
  // `held` is a server function's path ({ path }) or a chat event's type ({ event }).
  const heldCount = async (held) => (await control({ op: 'held', ...held })).held;
  return {
    origin: origin.origin,
    logPath,
    control,
    // Every answer of the server function, or every chat event of the type, waits from now until
    // `release`.
    async hold(held) {
      await control({ op: 'hold', ...held });
    },
    // Resolves once `count` answers wait at the hold.
    async waitUntilHeld(held, { count = 1, timeout = 15_000 } = {}) {
      await eventually(async () => (await heldCount(held)) >= count, {
        timeout,
        message: `nothing came to be held at ${JSON.stringify(held)}`,
      });
    },
    // Lets the held answers go and ends the hold; gives how many waited.
    async release(held) {
      return (await control({ op: 'release', ...held })).released;
    },
    // How many requests the stand-in received whose path matches `pattern` ("*": any one
    // segment), WebSocket upgrades included.
    async requests(pattern) {
      return (await control({ op: 'requests', path: pattern })).count;
    },
    // The frames the app sent on its chat sockets, in order, as the stand-in logged them.
    async chatFrames() {
      const output = await readFile(logPath, 'utf8');
      return output.split('\n').map((line) => CHAT_FRAME.exec(line)).filter(Boolean)
        .map((match) => match[1]);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await Promise.race([once(child, 'exit'), sleep(5_000)]);
      }
      log.end();
    },
  };
}
