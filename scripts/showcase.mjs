// Starts the program on a virtual display, waits for the bar, and saves screenshots of the
// bar and of the open settings panel into artifacts/ (used by scripts/run.sh without a display).
import { Display, App, waitFor, sleep } from "../tests/e2e/lib/harness.mjs";

const display = await new Display().start();
const app = new App(display);
try {
  await app.start();
  await waitFor(async () => (await app.window("main"))?.mapped, { what: "the bar", timeoutMs: 20000 });
  await sleep(800);
  console.log("bar shown:", JSON.stringify(await app.window("main")));
  console.log("screenshot:", await display.screenshot("bar.png"));
  await app.use("index.html");
  await app.exec(`document.getElementById("settings-btn").click()`);
  await waitFor(async () => (await app.window("main"))?.height > 64, { what: "the settings panel" });
  await sleep(800);
  console.log("screenshot:", await display.screenshot("settings.png"));
} finally {
  await app.stop();
  await display.stop();
}
