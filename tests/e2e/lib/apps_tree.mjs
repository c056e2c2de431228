// A temporary tree of installed applications for the suites and the benchmark: desktop entries
// under XDG data folders, their icons in a temporary hicolor theme, stand-in programs on PATH.
import { mkdirSync, writeFileSync, copyFileSync, chmodSync, renameSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "./harness.mjs";

/** The system data folder of the tree; put it first in XDG_DATA_DIRS. */
export function makeAppsTree(homeInfo, entries) {
  const sys = join(homeInfo.home, "sys-data");
  const apps = join(sys, "applications");
  const icons = join(sys, "icons", "hicolor", "32x32", "apps");
  const bin = join(homeInfo.home, "apps-bin");
  const log = join(homeInfo.home, "apps.log");
  for (const d of [apps, icons, bin]) mkdirSync(d, { recursive: true });
  writeFileSync(
    join(sys, "icons", "hicolor", "index.theme"),
    "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n",
  );
  const write = (dir, e) => {
    const program = join(bin, e.exec);
    writeFileSync(program, `#!/bin/sh\nprintf '%s\\t%s\\n' "${e.exec}" "$*" >> '${log}'\n`);
    chmodSync(program, 0o755);
    if (e.icon) copyFileSync(join(repoRoot, "host", "icons", "32x32.png"), join(icons, `${e.icon}.png`));
    // Written aside and renamed, so a folder watcher never reads half an entry.
    writeFileSync(
      join(dir, `.${e.id}.tmp`),
      `[Desktop Entry]\nType=Application\nName=${e.name}\nExec=${e.exec}\n` +
        (e.icon ? `Icon=${e.icon}\n` : "") +
        (e.extra || ""),
    );
    renameSync(join(dir, `.${e.id}.tmp`), join(dir, e.id));
  };
  for (const e of entries) write(apps, e);
  return {
    env: { XDG_DATA_DIRS: `${sys}:/usr/share`, PATH: `${bin}:${process.env.PATH}` },
    /** Installs one more entry in the user's own folder, as a package manager would. */
    add: (e) => {
      const userApps = join(homeInfo.env.XDG_DATA_HOME, "applications");
      mkdirSync(userApps, { recursive: true });
      write(userApps, e);
    },
    log,
  };
}
