// The desktop's real file index on a display's session bus: Tracker 3's file miner indexing
// one folder, with its settings (a key file), database and temporary folder in a folder of
// its own (the miner skips anything under its temporary folder). Its metadata extractor's name
// is held by a stand-in, so the bus starts no extractor, and no extractor starts a miner of
// the test's own environment.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { pathToFileURL } from "node:url";
import { waitFor } from "./harness.mjs";

const MINER = "org.freedesktop.Tracker3.Miner.Files";

/** Starts the miner on `busEnv`'s bus, indexing `folder` until at least `files` entries under it are in. */
export async function startFileIndex(busEnv, state, folder, files) {
  for (const d of ["config/glib-2.0/settings", "tmp", "home", "cache", "data"]) mkdirSync(join(state, d), { recursive: true });
  writeFileSync(join(state, "config/glib-2.0/settings/keyfile"),
    `[org/freedesktop/tracker/miner/files]\nindex-recursive-directories=['${folder}']\nindex-single-directories=@as []\n` +
    "initial-sleep=0\nenable-monitors=false\nindex-applications=false\nindex-removable-devices=false\n");
  const env = { ...process.env, ...busEnv };
  const lines = [];
  const extractor = spawn("/usr/bin/python3", [new URL("./session_standins.py", import.meta.url).pathname, "index-extractor"],
                          { env, stdio: ["ignore", "pipe", "inherit"] });
  createInterface({ input: extractor.stdout }).on("line", (l) => lines.push(JSON.parse(l)));
  await waitFor(() => lines.some((l) => l.ready), { what: "the extractor's name held" });
  const miner = spawn("/usr/libexec/tracker-miner-fs-3", [], {
    env: { ...env, HOME: join(state, "home"), XDG_CONFIG_HOME: join(state, "config"), XDG_CACHE_HOME: join(state, "cache"),
           XDG_DATA_HOME: join(state, "data"), GSETTINGS_BACKEND: "keyfile", TMPDIR: join(state, "tmp") },
    stdio: "ignore",
  });
  const owned = () => execFileSync("gdbus", ["call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus",
                                             "-m", "org.freedesktop.DBus.NameHasOwner", MINER], { env, encoding: "utf8" }).includes("true");
  await waitFor(owned, { what: "the file miner on the bus", timeoutMs: 30000 });
  const prefix = pathToFileURL(folder).href + "/";
  const count = () => {
    const out = execFileSync("tracker3", ["sparql", "-b", MINER, "-q",
      `SELECT (COUNT(?u) AS ?n) WHERE { GRAPH tracker:FileSystem { ?f a nfo:FileDataObject ; nie:url ?u . FILTER (STRSTARTS(?u, "${prefix}")) } }`],
      { env, encoding: "utf8" });
    return Number((out.match(/\d+/g) || ["0"]).at(-1));
  };
  await waitFor(() => count() >= files, { what: `${files} files indexed`, timeoutMs: 60000, intervalMs: 200 });
  return {
    stop() {
      miner.kill("SIGTERM");
      extractor.kill("SIGTERM");
    },
  };
}
