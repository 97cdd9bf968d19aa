// A resting screen costs next to nothing: the whole process tree (the program and WebKit's
// processes) stays under 2 % of one core while the sign-in form or the signed-in page waits.

import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';
import { launchApp } from './support/app.mjs';
import { startFakeService } from './support/fake-service.mjs';
import { idleCpuShare } from './support/process-cpu.mjs';
import { signedInEmail, submitCredentials, waitForSignInForm } from './support/signin.mjs';

const IDLE_LIMIT = 0.02;
// Start-up work (first paint, fonts, the profile), a sign-in's loads and the garbage collections
// that follow them are over by then.
const SETTLE_MS = 10_000;

let service;
let app;

before(async () => {
  service = await startFakeService({ name: 'idle-service' });
  app = await launchApp({ name: 'idle' });
});

after(async () => {
  await app?.close();
  await service?.stop();
});

// Resting means what a screen costs for as long as it waits: a busy loop, an endless animation or
// a polling timer shows in every window measured, while a one-off burst (the machine's, or work a
// sign-in left behind) passes. So the screen gets up to three windows to show it rests.
const WINDOWS = 3;

async function assertIdle(screen) {
  await sleep(SETTLE_MS);
  const measured = [];
  for (let window = 0; window < WINDOWS; window += 1) {
    const { share, perProcess } = await idleCpuShare(app, { seconds: 10 });
    console.log(`idle CPU on ${screen}: ${(share * 100).toFixed(2)} % of one core`, perProcess);
    if (share < IDLE_LIMIT) {
      return;
    }
    measured.push(`${(share * 100).toFixed(2)} % ${JSON.stringify(perProcess)}`);
  }
  assert.fail(`${screen}, in every window: ${measured.join('; ')}`);
}

test('the sign-in form at rest', async () => {
  await waitForSignInForm(app.driver);
  await assertIdle('the sign-in form');
});

test('the signed-in page at rest', async () => {
  await submitCredentials(app.driver, { email: 'demo@trelm.test', password: 'trelm-demo' });
  assert.equal(await signedInEmail(app.driver), 'demo@trelm.test');
  await assertIdle('the signed-in page');
});

test('with reduced motion the sign-in screen does not animate at all', async () => {
  // GTK's "enable animations" setting off: the web view reports prefers-reduced-motion.
  const config = await mkdtemp(path.join(os.tmpdir(), 'trelm-e2e-config-'));
  await mkdir(path.join(config, 'gtk-3.0'));
  await writeFile(path.join(config, 'gtk-3.0', 'settings.ini'),
    '[Settings]\ngtk-enable-animations=0\n');
  const still = await launchApp({ name: 'idle-reduced-motion', env: { XDG_CONFIG_HOME: config } });
  try {
    await waitForSignInForm(still.driver);
    // Every animation and transition is instant.
    const motion = await still.driver.executeScript(`return {
      reduce: matchMedia('(prefers-reduced-motion: reduce)').matches,
      lasting: document.getAnimations()
        .filter((a) => a.effect.getComputedTiming().endTime > 1).length,
    }`);
    assert.deepEqual(motion, { reduce: true, lasting: 0 });
  } finally {
    await still.close();
    await rm(config, { recursive: true, force: true });
  }
});
