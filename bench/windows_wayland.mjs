// Window rows natively on Wayland: "search_windows" round trips at the bridge p50/p99, one per
// keystroke of typed words, with ten GTK client windows under a headless sway, the program a
// layer surface there and the windows read through the compositor's foreign-toplevel protocol.
// Usage: node bench/windows_wayland.mjs [rounds]
import { App, programPath } from "../tests/e2e/lib/harness.mjs";
import { barReady } from "../tests/e2e/lib/page_helpers.mjs";
import { homeWithPosition } from "../tests/e2e/lib/window_helpers.mjs";
import { SwaySession, giveTo } from "../tests/e2e/lib/sway.mjs";
import { waitFor } from "../tests/e2e/lib/harness.mjs";

const rounds = Number(process.argv[2] || 10);
const WORDS = ["bench window 7", "window", "nothing"];

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const client = (title) => `
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title=${JSON.stringify(title)})
w.show_all()
Gtk.main()
`;

const session = await new SwaySession().start();
const { home } = homeWithPosition("0 0");
let app;
try {
  for (let i = 0; i < 10; i++) session.spawn("python3", ["-c", client(`bench window ${i}`)], { GDK_BACKEND: "wayland" });
  await waitFor(async () => (await session.windows()).length === 10, { what: "ten windows", timeoutMs: 30000 });
  giveTo(session.user, home.home);
  app = new App(session, { home, program: session.own(programPath) });
  await app.start();
  await app.use("index.html");
  await barReady(app, 30000);
  const listed = await app.invoke("search_windows", { query: "bench window" });
  console.log(`rows for "bench window": ${listed.ok ? listed.value.map((w) => w.title).join(", ") : JSON.stringify(listed)}`);
  const t = (
    await app.execAsync(
      `(async () => {
        const [words, repeat] = arguments;
        const t = [];
        for (let r = 0; r < repeat; r++)
          for (const word of words)
            for (let i = 1; i <= word.length; i++) {
              const s = performance.now();
              await window.hostBridge.invoke("search_windows", { query: word.slice(0, i) });
              t.push(performance.now() - s);
            }
        done(t);
      })();`,
      [WORDS, rounds],
    )
  ).sort((a, b) => a - b);
  console.log(`search_windows (10 GTK windows under sway), ${t.length} keystrokes: p50 ${percentile(t, 50).toFixed(2)} ms, p99 ${percentile(t, 99).toFixed(2)} ms, max ${t.at(-1).toFixed(2)} ms`);
} finally {
  await app?.stop();
  await session.stop();
  home.remove();
}
