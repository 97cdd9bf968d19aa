// CPU use of a launched program's whole process tree (trelm-chat and WebKit's web and network
// processes under it), read from /proc.
//
//   const share = await idleCpuShare(app, { seconds: 10 }); // 0.01 = 1 % of one core

import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';
import { processTable, processTree } from './processes.mjs';

const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// Fields of /proc/<pid>/stat after the command name (which may hold spaces and parentheses).
async function statFields(pid) {
  try {
    const text = await readFile(`/proc/${pid}/stat`, 'utf8');
    return text.slice(text.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null; // the process has ended
  }
}

async function homeOf(pid) {
  try {
    const environ = await readFile(`/proc/${pid}/environ`, 'utf8');
    const entry = environ.split('\0').find((item) => item.startsWith('HOME='));
    return entry?.slice('HOME='.length) ?? null;
  } catch {
    return null;
  }
}

async function commandOf(pid) {
  try {
    return (await readFile(`/proc/${pid}/comm`, 'utf8')).trim();
  } catch {
    return null;
  }
}

// The program started for `app` (found by its own HOME folder) and every process under it.
export async function programTree(app) {
  const table = await processTable();
  let root = null;
  for (const { pid, name } of table) {
    if (name === 'trelm-chat' && (await homeOf(pid)) === app.home) {
      root = pid;
      break;
    }
  }
  if (root === null) {
    throw new Error('the program of this launch is not running');
  }
  return [...processTree(table, root)];
}

// CPU seconds spent so far by each process, its reaped children included.
async function cpuSeconds(pids) {
  const spent = new Map();
  for (const pid of pids) {
    const fields = await statFields(pid);
    if (fields) {
      // utime, stime, cutime, cstime: fields 14 to 17 of the whole line.
      const ticks = fields.slice(11, 15).reduce((sum, value) => sum + Number(value), 0);
      spent.set(pid, ticks / TICKS_PER_SECOND);
    }
  }
  return spent;
}

// The program tree's CPU time over `seconds` of wall time, as a share of one core. Also gives
// each process's share, to tell which one is busy.
export async function idleCpuShare(app, { seconds = 10 } = {}) {
  const pids = await programTree(app);
  const before = await cpuSeconds(pids);
  const started = performance.now();
  await sleep(seconds * 1000);
  const after = await cpuSeconds(pids);
  const elapsed = (performance.now() - started) / 1000;
  const perProcess = {};
  let total = 0;
  for (const [pid, spent] of after) {
    const share = (spent - (before.get(pid) ?? 0)) / elapsed;
    perProcess[`${await commandOf(pid)}[${pid}]`] = Number(share.toFixed(4));
    total += share;
  }
  return { share: total, perProcess };
}

// CPU seconds spent so far by the program's processes whose command name matches `pattern` (the
// web process: /WebProces/), summed.
export async function cpuSecondsOf(app, pattern) {
  const pids = await programTree(app);
  const spent = await cpuSeconds(pids);
  let total = 0;
  for (const [pid, seconds] of spent) {
    if (pattern.test((await commandOf(pid)) ?? '')) total += seconds;
  }
  return total;
}
