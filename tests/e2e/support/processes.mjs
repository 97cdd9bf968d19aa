// The processes below a launched program, read from /proc: to end its web process as a crash
// would, or to add up the CPU time of the program's whole tree.
//
//   const [web] = await descendants(app.driverPid, 'WebKitWebProces');
//   process.kill(web, 'SIGKILL');

import { readdir, readFile } from 'node:fs/promises';

// Every process as { pid, parent, name }, the name as the kernel keeps it (at most 15
// characters).
export async function processTable() {
  const table = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      table.push({ pid: Number(entry), parent, name });
    } catch {
      // ended meanwhile
    }
  }
  return table;
}

// The pids of `root` and of every process below it in `table`.
export function processTree(table, root) {
  const below = new Set([root]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const { pid, parent } of table) {
      if (below.has(parent) && !below.has(pid)) {
        below.add(pid);
        grew = true;
      }
    }
  }
  return below;
}

// The pids of the processes below `root` whose name (as the kernel keeps it, at most 15
// characters) is `name`.
export async function descendants(root, name) {
  const table = await processTable();
  const below = processTree(table, root);
  return table.filter(({ pid, name: n }) => below.has(pid) && n === name).map(({ pid }) => pid);
}
