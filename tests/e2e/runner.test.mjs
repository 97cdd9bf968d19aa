// After sign-in this machine's runner is registered with the service and holds its control
// tunnel; its files sit in the per-user configuration folder, readable by the member alone; and
// signing out stops it.

import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { eventually, launchApp } from './support/app.mjs';
import { startFakeService } from './support/fake-service.mjs';
import {
  callService,
  serviceSession,
  signedInEmail,
  signOut,
  submitCredentials,
  waitForSignInForm,
} from './support/signin.mjs';

const DEMO = { email: 'demo@trelm.test', password: 'trelm-demo' };

let service;
let app;
let token;

before(async () => {
  service = await startFakeService({ name: 'runner-service' });
  app = await launchApp({ name: 'runner' });
  token = await serviceSession(service.origin, DEMO.email, DEMO.password);
});

after(async () => {
  await app?.close();
  await service?.stop();
});

const runners = () => callService(service.origin, 'chat/runners/list', { token });

async function modeOf(file) {
  return (await stat(file)).mode & 0o777;
}

test('signing in registers this machine\'s runner, which holds its tunnel', async () => {
  assert.deepEqual(await runners(), []);
  await submitCredentials(app.driver, DEMO);
  assert.equal(await signedInEmail(app.driver), DEMO.email);

  const online = await eventually(async () => {
    const list = await runners();
    return list.length === 1 && list[0].online ? list[0] : null;
  }, { timeout: 20_000, message: 'no runner came online' });
  assert.equal(online.name, 'linux desktop');
  assert.equal(online.platform, 'linux');
});

test('the runner\'s files are the member\'s alone', async () => {
  const folder = path.join(app.home, 'config', 'trelm-chat');
  const token_file = path.join(folder, 'runner-token');
  await eventually(async () => (await stat(token_file)).isFile(), {
    message: 'no runner-token file',
  });
  assert.equal(await modeOf(folder), 0o700);
  assert.equal(await modeOf(path.join(folder, 'config.json')), 0o600);
  assert.equal(await modeOf(token_file), 0o600);
});

test('signing out stops the runner; signing in again brings the same runner back', async () => {
  const [before] = await runners();
  await signOut(app.driver);
  await waitForSignInForm(app.driver);
  await eventually(async () => !(await runners())[0].online, {
    timeout: 15_000,
    message: 'the runner stayed online after sign-out',
  });

  await submitCredentials(app.driver, DEMO);
  await signedInEmail(app.driver);
  const back = await eventually(async () => {
    const list = await runners();
    return list.length === 1 && list[0].online ? list[0] : null;
  }, { timeout: 20_000, message: 'the runner did not come back' });
  assert.equal(back.id, before.id);
});
