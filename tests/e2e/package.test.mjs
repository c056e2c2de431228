// The Debian package as a user's machine sees it: CPack builds it from the build directory's
// install rules, dpkg unpacks it into a temporary root (never into the real system), and the
// unpacked program is started from its own menu entry, then from the start-at-login entry it
// writes, under a virtual display. Debian's package checker and AppStream's validator judge the
// package and its software-centre metadata. The RPM package made by the same rules is read with
// rpm without installing it.
//
// The build directory is the one of the program under test (ZB_BIN), or ZB_BUILD_DIR.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { mkdtempSync, readdirSync, readFileSync, writeFileSync, existsSync, readlinkSync, rmSync, openSync, closeSync } from "node:fs";
import { createHash } from "node:crypto";
import { gunzipSync } from "node:zlib";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { Display, makeHome, programPath, repoRoot, waitFor, xWindowInfo } from "./lib/harness.mjs";

const execFileP = promisify(execFile);
const buildDir = process.env.ZB_BUILD_DIR || dirname(programPath);

async function run(cmd, args, opts = {}) {
  return execFileP(cmd, args, { maxBuffer: 64 << 20, ...opts });
}

/** The exit code and output of a command that is allowed to fail. */
async function runStatus(cmd, args, opts = {}) {
  try {
    const { stdout, stderr } = await run(cmd, args, opts);
    return { code: 0, stdout, stderr };
  } catch (e) {
    if (typeof e.code !== "number") throw e;
    return { code: e.code, stdout: e.stdout, stderr: e.stderr };
  }
}

/** Key/value pairs of a deb822 paragraph; continuation lines are joined with "\n". */
function parseControl(text) {
  const fields = {};
  let last;
  for (const line of text.split("\n")) {
    if (/^\s/.test(line) && last) fields[last] += "\n" + line.trim();
    else if (line.includes(":")) {
      last = line.slice(0, line.indexOf(":"));
      fields[last] = line.slice(line.indexOf(":") + 1).trim();
    }
  }
  return fields;
}

/** The keys of a desktop entry's [Desktop Entry] group. */
function parseDesktopEntry(text) {
  const keys = {};
  let inGroup = false;
  for (const line of text.split("\n")) {
    if (line.startsWith("[")) inGroup = line.trim() === "[Desktop Entry]";
    else if (inGroup && line.includes("=") && !line.startsWith("#")) {
      keys[line.slice(0, line.indexOf("=")).trim()] = line.slice(line.indexOf("=") + 1).trim();
    }
  }
  return keys;
}

/** The program of an Exec value: string escapes undone, then one level of Exec quoting. */
function execProgram(value) {
  const unescaped = value.replace(/\\([\\stnr])/g, (_, c) => ({ "\\": "\\", s: " ", t: "\t", n: "\n", r: "\r" })[c]);
  if (!unescaped.startsWith('"')) return unescaped.split(" ")[0];
  let out = "";
  for (let i = 1; i < unescaped.length; i++) {
    const c = unescaped[i];
    if (c === "\\") out += unescaped[++i];
    else if (c === '"') return out;
    else out += c;
  }
  throw new Error(`unterminated quoting in ${value}`);
}

function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG", `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

const stateOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "")[0];
  } catch {
    return null;
  }
};

describe("Debian package", () => {
  let work;
  let deb;
  let root;
  let exe;
  let control;
  const started = [];

  before(async () => {
    // CPack reads its configuration before it brings the build up to date, so a change to the
    // install rules would only reach the second package: bring it up to date first.
    await run("cmake", ["--build", buildDir, "-j", "2"], { timeout: 1800000 });
    const config = join(buildDir, "CPackConfig.cmake");
    assert.ok(existsSync(config), `${config} is missing: configure the build directory with the program`);
    work = mkdtempSync(join(tmpdir(), "zb-package-"));
    await run("cpack", ["-G", "DEB", "--config", config, "-B", join(work, "out")], { timeout: 600000 });
    const debs = readdirSync(join(work, "out")).filter((f) => f.endsWith(".deb"));
    assert.equal(debs.length, 1, `one package made: ${debs}`);
    deb = join(work, "out", debs[0]);
    // A space in the root makes the start-at-login entry quote the installed path.
    root = join(work, "unpacked root");
    await run("dpkg", ["-x", deb, root]);
    exe = join(root, "usr/bin/zibrel-toolbar");
    control = parseControl((await run("dpkg-deb", ["-f", deb])).stdout);
  });

  after(() => {
    for (const pid of started) if (stateOf(pid) && stateOf(pid) !== "Z") process.kill(pid, "SIGKILL");
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("control fields name the package, its version and a Maintainer", async () => {
    const arch = (await run("dpkg", ["--print-architecture"])).stdout.trim();
    assert.equal(control.Package, "zibrel-toolbar");
    assert.equal(control.Version, "1.0.0");
    assert.equal(control.Architecture, arch);
    assert.equal(control.Section, "utils");
    assert.equal(control.Priority, "optional");
    assert.match(control.Maintainer, /^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$/);
    assert.equal(control.Homepage, "https://zibrel.com");
    const [summary, ...long] = control.Description.split("\n");
    assert.equal(summary, "Zibrel Toolbar - barre de recherche et de lancement Zibrel");
    assert.ok(long.join(" ").length > 80, "a long description follows the summary");
    // Package managers show the description as written, one leading blank added to each line.
    for (const line of long) assert.ok(line.length + 1 < 80, `a long description line under 80 columns: ${line}`);
    assert.equal(readdirSync(dirname(deb)).filter((f) => f.endsWith(".deb"))[0], `zibrel-toolbar_1.0.0_${arch}.deb`);
  });

  test("Depends names the runtime libraries, and each is satisfied on this Debian system", async () => {
    assert.ok(control.Depends, "the package has a Depends field");
    const deps = control.Depends.split(",").map((group) =>
      group.split("|").map((alt) => {
        const m = alt.trim().match(/^([a-z0-9][a-z0-9+.-]+)(?::\S+)?(?:\s*\((<<|<=|=|>=|>>)\s*([^)\s]+)\))?$/);
        assert.ok(m, `well-formed dependency: ${alt}`);
        return { name: m[1], op: m[2], version: m[3] };
      }),
    );
    const names = deps.flat().map((d) => d.name);
    for (const lib of [
      "libwebkit2gtk-4.1-0",
      "libgtk-3-0",
      "libdbusmenu-glib4",
      "libcurl4",
      "libpsl5",
      "libbrotli1",
      "libx11-6",
      "libxtst6",
      "libgtk-layer-shell0",
      "libwayland-client0",
    ]) {
      assert.ok(names.includes(lib), `Depends names ${lib}: ${control.Depends}`);
    }
    for (const group of deps) {
      let satisfied = false;
      for (const { name, op, version } of group) {
        const q = await runStatus("dpkg-query", ["-W", "-f=${db:Status-Status} ${Version}\n", name]);
        const installed = q.code === 0 ? q.stdout.split("\n").find((l) => l.startsWith("installed ")) : undefined;
        if (!installed) continue;
        if (!op || (await runStatus("dpkg", ["--compare-versions", installed.split(" ")[1], op, version])).code === 0) {
          satisfied = true;
        }
      }
      assert.ok(satisfied, `satisfied here: ${group.map((d) => `${d.name} ${d.op ?? ""} ${d.version ?? ""}`).join(" | ")}`);
    }
  });

  test("the package holds exactly the program's files, under /usr, owned by root, the program stripped", async () => {
    const rows = (await run("dpkg-deb", ["-c", deb])).stdout
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const [mode, owner, size, , , path] = line.split(/\s+/);
        return { mode, owner, size: Number(size), path: path.replace(/^\.\//, "") };
      });
    const files = rows.filter((r) => !r.mode.startsWith("d"));
    // Installed-Size is in KiB of disk use: the bytes' sum, plus at most a 4 KiB block per file
    // and directory.
    const bytes = files.reduce((sum, r) => sum + r.size, 0);
    const installedSize = Number(control["Installed-Size"]);
    assert.ok(installedSize >= bytes / 1024 && installedSize <= bytes / 1024 + 4 * (rows.length + 1), `Installed-Size ${installedSize} for ${bytes} bytes`);
    assert.deepEqual(files.map((r) => r.path).sort(), [
      "usr/bin/zibrel-toolbar",
      // The calculation module, opened by the program at the first calculation.
      "usr/lib/zibrel-toolbar/modules/zibrel-calc.so",
      "usr/share/applications/zibrel-toolbar.desktop",
      "usr/share/doc/zibrel-toolbar/changelog.gz",
      "usr/share/doc/zibrel-toolbar/copyright",
      "usr/share/icons/hicolor/128x128/apps/zibrel-toolbar.png",
      "usr/share/icons/hicolor/256x256/apps/zibrel-toolbar.png",
      "usr/share/icons/hicolor/32x32/apps/zibrel-toolbar.png",
      "usr/share/icons/hicolor/scalable/apps/zibrel-toolbar.svg",
      "usr/share/man/man1/zibrel-toolbar.1.gz",
      "usr/share/metainfo/com.zibrel.toolbar.metainfo.xml",
    ]);
    for (const r of rows) {
      assert.equal(r.owner, "root/root", r.path);
      assert.ok(r.path === "" || r.path.startsWith("usr/"), r.path);
      const want = r.mode.startsWith("d") || r.path === "usr/bin/zibrel-toolbar" ? /^[d-]rwxr-xr-x$/ : /^-rw-r--r--$/;
      assert.match(r.mode, want, r.path);
    }
    const kind = (await run("file", ["-b", exe])).stdout;
    assert.match(kind, /ELF .* executable/);
    assert.match(kind, /, stripped/);
  });

  test("the installed program prints its version and usage", async () => {
    const version = await run(exe, ["--version"]);
    assert.equal(version.stdout, `zibrel-toolbar ${control.Version}\n`);
    const help = await run(exe, ["--help"]);
    assert.match(help.stdout, /^Usage: zibrel-toolbar /);
    const wrong = await runStatus(exe, ["--no-such-option"]);
    assert.equal(wrong.code, 2);
  });

  test("each theme icon has its directory's size, and the scalable one draws by itself", () => {
    const hicolor = join(root, "usr/share/icons/hicolor");
    for (const size of [32, 128, 256]) {
      assert.deepEqual(pngSize(join(hicolor, `${size}x${size}/apps/zibrel-toolbar.png`)), [size, size]);
    }
    const svg = readFileSync(join(hicolor, "scalable/apps/zibrel-toolbar.svg"), "utf8");
    assert.match(svg, /<svg [^>]*viewBox="0 0 (\d+) \1"/, "a square drawing");
    assert.doesNotMatch(svg, /<image|href=["'](?!#)|@import|url\((?!#)/, "no outside reference");
  });

  test("the desktop entry is valid and names the installed program and icon", async () => {
    const file = join(root, "usr/share/applications/zibrel-toolbar.desktop");
    const check = await runStatus("desktop-file-validate", [file]);
    assert.deepEqual([check.code, check.stdout + check.stderr], [0, ""]);
    const entry = parseDesktopEntry(readFileSync(file, "utf8"));
    assert.equal(entry.Type, "Application");
    assert.equal(entry.Name, "Zibrel Toolbar");
    assert.ok(existsSync(join(root, "usr/bin", execProgram(entry.Exec))), `Exec names the installed program: ${entry.Exec}`);
    assert.ok(existsSync(join(root, "usr/share/icons/hicolor/256x256/apps", `${entry.Icon}.png`)), entry.Icon);
    assert.ok(entry.Comment && entry["Comment[fr]"] && entry.Comment !== entry["Comment[fr]"], "comments in English and French");
    assert.match(entry.Categories, /(^|;)Utility;/);
  });

  test("the manual page renders without warnings and documents every option of --help", async () => {
    const source = gunzipSync(readFileSync(join(root, "usr/share/man/man1/zibrel-toolbar.1.gz")));
    const lint = await new Promise((resolve) => {
      const p = execFile("groff", ["-man", "-ww", "-z"], (err, stdout, stderr) => resolve({ err, stderr }));
      p.stdin.end(source);
    });
    assert.equal(lint.err, null);
    assert.equal(lint.stderr, "");
    const text = await new Promise((resolve, reject) => {
      const p = execFile("groff", ["-man", "-Tascii", "-P", "-cbou"], (err, stdout) => (err ? reject(err) : resolve(stdout)));
      p.stdin.end(source);
    });
    assert.match(text, new RegExp(`zibrel-toolbar ${control.Version.replace(/\./g, "\\.")}`), "the page's version is the package's");
    const help = (await run(exe, ["--help"])).stdout;
    const options = [...help.matchAll(/^\s+(--[a-z-]+)/gm)].map((m) => m[1]);
    assert.ok(options.includes("--verbose") && options.includes("--version"), `options read from --help: ${options}`);
    for (const option of options) assert.ok(text.includes(option), `the manual page documents ${option}`);
  });

  test("lintian, Debian's package checker, reports no error and no warning", async () => {
    const lint = await runStatus("lintian", ["--fail-on", "error,warning", "--tag-display-limit", "0", deb], { timeout: 600000 });
    const report = lint.stdout + lint.stderr;
    assert.equal(lint.code, 0, report);
    assert.doesNotMatch(report, /^[EW]: /m, report);
  });

  test("md5sums lists every file of the package with the digest of its bytes", async () => {
    const listed = new Map(
      (await run("dpkg-deb", ["-I", deb, "md5sums"])).stdout
        .split("\n")
        .filter(Boolean)
        .map((line) => [line.slice(34), line.slice(0, 32)]),
    );
    const files = (await run("dpkg-deb", ["-c", deb])).stdout
      .split("\n")
      .filter((line) => line.startsWith("-"))
      .map((line) => line.split(/\s+/)[5].replace(/^\.\//, ""));
    assert.deepEqual([...listed.keys()].sort(), files.sort());
    for (const file of files) {
      assert.equal(listed.get(file), createHash("md5").update(readFileSync(join(root, file))).digest("hex"), file);
    }
  });

  /** The newest entry of the package's changelog, read by dpkg's own parser. */
  async function latestChange() {
    const text = gunzipSync(readFileSync(join(root, "usr/share/doc/zibrel-toolbar/changelog.gz")));
    const file = join(work, "changelog");
    writeFileSync(file, text);
    return parseControl((await run("dpkg-parsechangelog", ["-l", file])).stdout);
  }

  test("the changelog's newest entry is this version, released, in dpkg's format", async () => {
    const entry = await latestChange();
    assert.equal(entry.Source, control.Package);
    assert.equal(entry.Version, control.Version);
    assert.notEqual(entry.Distribution, "UNRELEASED");
    assert.match(entry.Maintainer, /^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$/);
    assert.ok(!Number.isNaN(Date.parse(entry.Date)), entry.Date);
    assert.ok(entry.Changes.trim().length > 0, "the entry says what changed");
  });

  /** The paragraphs of a deb822 file, such as a machine-readable copyright file. */
  function paragraphs(text) {
    return text.split(/\n\s*\n/).filter((p) => p.trim()).map(parseControl);
  }

  test("the copyright file states the notice the program shows, and the licence of the code compiled in", async () => {
    const text = readFileSync(join(root, "usr/share/doc/zibrel-toolbar/copyright"), "utf8");
    const [header, ...rest] = paragraphs(text);
    assert.equal(header.Format, "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    assert.equal(header["Upstream-Name"], "Zibrel Toolbar");
    const files = rest.filter((p) => p.Files);
    const licences = new Map(rest.filter((p) => !p.Files && p.License).map((p) => [p.License.split("\n")[0], p.License]));

    // The settings panel's notice is "© <year> <holder>" followed by the rights sentence.
    const page = readFileSync(join(repoRoot, "src/index.html"), "utf8");
    const holder = page.match(/© <span id="legal-year">\d{4}<\/span> ([^·<]+?) ·/)[1];
    const i18n = readFileSync(join(repoRoot, "src/i18n.js"), "utf8");
    const rights = [...i18n.matchAll(/"footer\.rights": "([^"]+)"/g)].map((m) => m[1]);
    const [english, french] = [rights.find((r) => r.endsWith("All rights reserved")), rights.find((r) => r.endsWith("Tous droits réservés"))];
    assert.ok(english && french, `the rights notices of the pages: ${rights}`);
    const renderer = readFileSync(join(repoRoot, "src/renderer.js"), "utf8");
    const site = renderer.match(/const MAKER_SITE = "([^"]+)"/)[1];
    const terms = site + renderer.match(/"legal-tos": MAKER_SITE \+ "([^"]+)"/)[1];
    const year = new Date((await latestChange()).Date).getUTCFullYear();

    const all = files.find((p) => p.Files === "*");
    assert.equal(all.Copyright, `${year} ${holder}`);
    const own = licences.get(all.License);
    assert.ok(own, `a licence paragraph for ${all.License}`);
    for (const notice of [`© ${year} ${holder}`, english, french, terms]) assert.ok(own.includes(notice), `${all.License} states ${notice}`);

    // Every licence named is given in full, or by its file in /usr/share/common-licenses.
    for (const p of files) {
      const [name, ...body] = p.License.split("\n");
      for (const short of name.split(/ (?:and|or) /)) {
        const given = licences.has(short) || (body.join(" ").includes(`/usr/share/common-licenses/${short}`) && existsSync(`/usr/share/common-licenses/${short}`));
        assert.ok(given, `the text of ${short} (files ${p.Files})`);
      }
    }

    // The JSON library is compiled into the executable: its exceptions' texts are in it.
    const strings = (await run("strings", [exe])).stdout;
    assert.ok(strings.includes("[json.exception."), "the JSON library is in the executable");
    const program = files.findLast((p) => p.Files.split(/\s+/).includes("usr/bin/zibrel-toolbar"));
    assert.ok(program, "a paragraph for the executable");
    assert.match(program.Copyright, new RegExp(`^${year} ${holder}$`, "m"));
    assert.match(program.Copyright, /Niels Lohmann/);
    assert.deepEqual(program.License.split(" and "), [all.License, "Expat"]);
    assert.match(licences.get("Expat"), /Permission is hereby granted, free of charge/);
  });

  test("the AppStream metadata validates and agrees with the menu entry, the changelog and the screenshots", async () => {
    const file = join(root, "usr/share/metainfo/com.zibrel.toolbar.metainfo.xml");
    // The file alone, then the installed tree, where the menu entry it launches is checked too.
    for (const args of [["validate", file], ["validate-tree", root]]) {
      const check = await runStatus("appstreamcli", [args[0], "--no-net", "--pedantic", "--no-color", args[1]]);
      const report = check.stdout + check.stderr;
      assert.equal(check.code, 0, report);
      assert.doesNotMatch(report, /^\s*[EW]: /m, report);
    }

    // The developer's own <name> is left out, so <name> is the application's.
    const xml = readFileSync(file, "utf8").replace(/<developer\b[\s\S]*?<\/developer>/, "");
    const one = (re) => {
      const all = [...xml.matchAll(new RegExp(re, "g"))];
      assert.equal(all.length, 1, `one ${re}`);
      return all[0];
    };
    assert.equal(one(/<id>([^<]*)<\/id>/)[1], "com.zibrel.toolbar");
    assert.equal(one(/<component type="([^"]*)">/)[1], "desktop-application");
    const desktopId = one(/<launchable type="desktop-id">([^<]*)<\/launchable>/)[1];
    const entry = parseDesktopEntry(readFileSync(join(root, "usr/share/applications", desktopId), "utf8"));
    assert.equal(one(/<name>([^<]*)<\/name>/)[1], entry.Name);
    assert.equal(one(/<binary>([^<]*)<\/binary>/)[1], execProgram(entry.Exec));
    assert.match(one(/<categories>([\s\S]*?)<\/categories>/)[1], /<category>Utility<\/category>/);
    assert.equal(one(/<url type="homepage">([^<]*)<\/url>/)[1], control.Homepage);
    assert.match(one(/<content_rating type="([^"]*)"/)[1], /^oars-1\.[01]$/);
    assert.match(one(/<project_license>([^<]*)<\/project_license>/)[1], /^LicenseRef-proprietary=https:\/\//);

    const releases = [...xml.matchAll(/<release version="([^"]+)" date="([^"]+)"/g)];
    assert.ok(releases.length >= 1, "a release history");
    const change = await latestChange();
    assert.deepEqual(releases[0].slice(1), [control.Version, new Date(change.Date).toISOString().slice(0, 10)]);

    // Software centres show the repository's own screenshots of the bar and the settings panel.
    const shots = [...xml.matchAll(/<image type="source" width="(\d+)" height="(\d+)">([^<]+)<\/image>/g)];
    assert.deepEqual(shots.map((m) => m[3].replace(/^.*\//, "")), ["bar.png", "settings.png"]);
    for (const [, width, height, url] of shots) {
      assert.match(url, /^https:\/\/[^/]+\//);
      assert.equal(dirname(url), dirname(shots[0][3]), "one base address");
      assert.deepEqual([Number(width), Number(height)], pngSize(join(repoRoot, "docs", url.replace(/^.*\//, ""))), url);
    }
  });

  describe("started from its entries under a virtual display", () => {
    let display;
    let home;
    let env;

    before(async () => {
      display = await new Display().start();
      home = makeHome();
      env = {
        ...process.env,
        ...display.env,
        ...home.env,
        XDG_DATA_DIRS: `${join(root, "usr/share")}:/usr/share`,
        // Everything the program reaches out to stays on this machine.
        ZB_WEATHER_BASE: "http://127.0.0.1:9",
        http_proxy: "http://127.0.0.1:9",
        https_proxy: "http://127.0.0.1:9",
      };
      delete env.WAYLAND_DISPLAY;
    });
    after(async () => {
      await display?.stop();
      home?.remove();
    });

    /** Opens a desktop entry as a launcher does; answers the started program's bar window. */
    async function launch(entry, path, logName) {
      const log = join(home.home, logName);
      const fd = openSync(log, "a");
      const gio = spawn("gio", ["launch", entry], { env: { ...env, PATH: path }, stdio: ["ignore", fd, fd] });
      const code = await new Promise((r) => gio.on("exit", r));
      closeSync(fd);
      assert.equal(code, 0, `gio launch ${entry}: ${readFileSync(log, "utf8")}`);
      const bar = await waitFor(
        async () => {
          const ids = (await display.x("xdotool", ["search", "--all", "--name", "Zibrel Toolbar"]).catch(() => ""))
            .split("\n")
            .filter(Boolean);
          for (const id of ids) {
            const role = await display.x("xprop", ["-id", id, "WM_WINDOW_ROLE"]).catch(() => "");
            if (!role.includes('"main"')) continue;
            const info = await xWindowInfo(display, id);
            if (info.mapped && info.width === 1860 && info.height === 64) return info;
          }
          return null;
        },
        { what: "the bar mapped at 1860 x 64", timeoutMs: 30000, intervalMs: 100 },
      );
      const pid = Number((await display.x("xprop", ["-id", bar.id, "_NET_WM_PID"])).match(/= (\d+)/)[1]);
      started.push(pid);
      const wmClass = (await display.x("xprop", ["-id", bar.id, "WM_CLASS"])).match(/= "([^"]*)", "([^"]*)"/);
      return { bar, pid, wmClass: wmClass.slice(1), log };
    }

    async function end(pid) {
      process.kill(pid, "SIGTERM");
      await waitFor(() => [null, "Z"].includes(stateOf(pid)), { what: `process ${pid} to end` });
      started.splice(started.indexOf(pid), 1);
      await waitFor(async () => !(await display.x("xdotool", ["search", "--all", "--name", "Zibrel Toolbar"]).catch(() => "")).trim(), {
        what: "its windows to go",
      });
    }

    const autostartEntry = () => join(home.env.XDG_CONFIG_HOME, "autostart", "zibrel-toolbar.desktop");

    test("from the menu entry, with the program found on PATH: the bar shows, run by the installed file", async () => {
      const menuEntry = join(root, "usr/share/applications/zibrel-toolbar.desktop");
      const { pid, wmClass, log } = await launch(menuEntry, `${join(root, "usr/bin")}:${process.env.PATH}`, "menu.log");
      assert.equal(readlinkSync(`/proc/${pid}/exe`), exe);
      assert.equal(wmClass[1], parseDesktopEntry(readFileSync(menuEntry, "utf8")).StartupWMClass, "docks match the window to the entry");
      // The page turns the start-at-login switch on at the first start.
      await waitFor(() => existsSync(autostartEntry()), { what: "the start-at-login entry" });
      await end(pid);
      assert.match(readFileSync(log, "utf8"), /^zibrel-toolbar 1\.0\.0: started \(tray: /m);
    });

    test("the start-at-login entry is valid and starts the installed program without PATH help", async () => {
      const check = await runStatus("desktop-file-validate", [autostartEntry()]);
      assert.deepEqual([check.code, check.stdout + check.stderr], [0, ""]);
      const entry = parseDesktopEntry(readFileSync(autostartEntry(), "utf8"));
      assert.equal(execProgram(entry.Exec), exe);
      const { pid } = await launch(autostartEntry(), "/usr/bin:/bin", "autostart.log");
      assert.equal(readlinkSync(`/proc/${pid}/exe`), exe);
      await end(pid);
    });
  });
});

describe("RPM package", () => {
  let work;
  let rpm;
  const query = async (...args) => (await run("rpm", ["-qp", ...args, rpm])).stdout;

  before(async () => {
    await run("cmake", ["--build", buildDir, "-j", "2"], { timeout: 1800000 });
    work = mkdtempSync(join(tmpdir(), "zb-rpm-"));
    await run("cpack", ["-G", "RPM", "--config", join(buildDir, "CPackConfig.cmake"), "-B", join(work, "out")], { timeout: 600000 });
    const rpms = readdirSync(join(work, "out")).filter((f) => f.endsWith(".rpm"));
    assert.equal(rpms.length, 1, `one package made: ${rpms}`);
    rpm = join(work, "out", rpms[0]);
  });

  after(() => {
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the header names the package, its version, licence, home page and summary", async () => {
    const arch = (await run("uname", ["-m"])).stdout.trim();
    assert.equal(rpm.slice(dirname(rpm).length + 1), `zibrel-toolbar-1.0.0-1.${arch}.rpm`);
    const fields = (await query("--queryformat", "%{NAME}\\n%{VERSION}\\n%{RELEASE}\\n%{ARCH}\\n%{URL}\\n%{LICENSE}\\n%{SUMMARY}\\n")).split("\n");
    assert.deepEqual(fields.slice(0, 7), [
      "zibrel-toolbar",
      "1.0.0",
      "1",
      arch,
      "https://zibrel.com",
      "LicenseRef-proprietary AND MIT",
      "Zibrel Toolbar - barre de recherche et de lancement Zibrel",
    ]);
    const description = await query("--queryformat", "%{DESCRIPTION}");
    assert.match(description, /^A thin, frameless bar/);
    assert.match(await query("--changelog"), /^\* \w{3} \w{3} \d\d \d{4} [^<>]+ <[^<>@\s]+@[^<>@\s]+> - 1\.0\.0-1\n- \S/);
  });

  test("the package holds the program's files, owned by root, with the documentation and licence marked", async () => {
    assert.deepEqual((await query("-l")).split("\n").filter(Boolean), [
      "/usr/bin/zibrel-toolbar",
      "/usr/lib/zibrel-toolbar",
      "/usr/lib/zibrel-toolbar/modules",
      "/usr/lib/zibrel-toolbar/modules/zibrel-calc.so",
      "/usr/share/applications/zibrel-toolbar.desktop",
      "/usr/share/doc/zibrel-toolbar",
      "/usr/share/doc/zibrel-toolbar/changelog.gz",
      "/usr/share/doc/zibrel-toolbar/copyright",
      "/usr/share/icons/hicolor/128x128/apps/zibrel-toolbar.png",
      "/usr/share/icons/hicolor/256x256/apps/zibrel-toolbar.png",
      "/usr/share/icons/hicolor/32x32/apps/zibrel-toolbar.png",
      "/usr/share/icons/hicolor/scalable/apps/zibrel-toolbar.svg",
      "/usr/share/man/man1/zibrel-toolbar.1.gz",
      "/usr/share/metainfo/com.zibrel.toolbar.metainfo.xml",
    ]);
    // --dump: path size mtime digest mode owner group isconfig isdoc rdev symlink
    for (const line of (await query("--dump")).split("\n").filter(Boolean)) {
      const [path, , , , mode, owner, group] = line.split(" ");
      const folder = path.endsWith("/zibrel-toolbar") || path === "/usr/lib/zibrel-toolbar/modules";
      const want = path === "/usr/bin/zibrel-toolbar" ? "0100755" : folder ? "040755" : "0100644";
      assert.deepEqual([mode, owner, group], [want, "root", "root"], path);
    }
    const flags = Object.fromEntries(
      (await query("--queryformat", "[%{FILENAMES} %{FILEFLAGS:fflags}\\n]"))
        .split("\n")
        .filter(Boolean)
        .map((line) => line.split(" ")),
    );
    assert.match(flags["/usr/share/doc/zibrel-toolbar/changelog.gz"], /d/);
    assert.match(flags["/usr/share/doc/zibrel-toolbar/copyright"], /l/);
  });

  test("requirements name every shared library the program loads, WebKitGTK and GTK among them", async () => {
    const requires = (await query("-R")).split("\n").map((l) => l.trim()).filter(Boolean);
    const needed = [...(await run("readelf", ["-d", join(buildDir, "zibrel-toolbar")])).stdout.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
    for (const lib of ["libwebkit2gtk-4.1.so.0", "libgtk-3.so.0", "libcurl.so.4", "libX11.so.6", "libXtst.so.6", "libgtk-layer-shell.so.0"]) {
      assert.ok(needed.includes(lib), `the program loads ${lib}: ${needed}`);
    }
    for (const lib of needed) {
      assert.ok(requires.some((r) => r.startsWith(`${lib}(`) || r === lib), `the package requires ${lib}: ${requires.join(", ")}`);
    }
  });
});

describe("the screenshots' address of the AppStream metadata", () => {
  let work;
  before(() => {
    work = mkdtempSync(join(tmpdir(), "zb-metainfo-"));
  });
  after(() => {
    if (work) rmSync(work, { recursive: true, force: true });
  });

  /** Configures a fresh build directory (nothing is built) with the given screenshots' address. */
  const configure = (dir, base) =>
    runStatus("cmake", ["-S", repoRoot, "-B", join(work, dir), "-DZB_BUILD_TESTS=OFF", `-DZB_SCREENSHOT_BASE_URL=${base}`], { timeout: 300000 });

  test("a repository's raw-file address is taken as given, a trailing slash dropped, and the result validates", async () => {
    const setup = await configure("raw", "https://example.org/owner/repo/raw/v1.0.0/docs/");
    assert.equal(setup.code, 0, setup.stderr);
    const file = join(work, "raw/packaging/com.zibrel.toolbar.metainfo.xml");
    const urls = [...readFileSync(file, "utf8").matchAll(/<image type="source"[^>]*>([^<]+)<\/image>/g)].map((m) => m[1]);
    assert.deepEqual(urls, ["https://example.org/owner/repo/raw/v1.0.0/docs/bar.png", "https://example.org/owner/repo/raw/v1.0.0/docs/settings.png"]);
    const check = await runStatus("appstreamcli", ["validate", "--no-net", "--no-color", file]);
    assert.equal(check.code, 0, check.stdout + check.stderr);
  });

  test("an address that is not HTTPS stops the configuration with a message naming the variable", async () => {
    const setup = await configure("plain", "http://example.org/docs");
    assert.notEqual(setup.code, 0);
    assert.match(setup.stderr, /ZB_SCREENSHOT_BASE_URL must be an https:\/\/ address: http:\/\/example\.org\/docs/);
    assert.ok(!existsSync(join(work, "plain/packaging/com.zibrel.toolbar.metainfo.xml")), "no metadata written");
  });
});
