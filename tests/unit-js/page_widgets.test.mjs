import { test } from "node:test";
import assert from "node:assert/strict";
import { loadPage, flush } from "./page_loader.mjs";

test("load text rounds halves up, treats a null CPU as 0 and never shows NaN", async () => {
  const cases = [
    [{ cpuUsage: 7.4, ramUsed: 48, ramTotal: 100 }, "CPU 7% · RAM 48%"],
    [{ cpuUsage: 12.5, ramUsed: 1, ramTotal: 8 }, "CPU 13% · RAM 13%"],
    [{ cpuUsage: null, ramUsed: 8589934592, ramTotal: 17179869184 }, "CPU 0% · RAM 50%"],
    [{ cpuUsage: 99.6, ramUsed: 0, ramTotal: 0 }, "CPU 100% · RAM --"],
  ];
  for (const [stats, text] of cases) {
    const page = await loadPage({ host: { get_system_stats: () => stats } });
    assert.equal(page.$("cpu-stats").textContent, text, JSON.stringify(stats));
  }
});

test("the load shows a dash until the first answer and the failure text on failure", async () => {
  let answer;
  const page = await loadPage({ host: { get_system_stats: () => new Promise((_, reject) => { answer = reject; }) } });
  assert.equal(page.$("cpu-stats").textContent, "—");
  answer("boom");
  await flush();
  assert.equal(page.$("cpu-stats").textContent, "CPU -- · RAM --");
});

test("an earlier load answer arriving after a later one does not cover it", async () => {
  const held = [];
  const page = await loadPage({ host: { get_system_stats: () => new Promise((resolve) => held.push(resolve)) } });
  page.run("refreshStats()");
  await flush();
  assert.equal(held.length, 2, "the start-up refresh and the one asked");
  held[1]({ cpuUsage: 20, ramUsed: 1, ramTotal: 4 });
  await flush();
  held[0]({ cpuUsage: 90, ramUsed: 3, ramTotal: 4 });
  await flush();
  assert.equal(page.$("cpu-stats").textContent, "CPU 20% · RAM 25%");
});

test("a usable host answer sets icon, temperature and title without asking the fallback", async () => {
  const fetched = [];
  const fetch = (url) => { fetched.push(url); return Promise.reject(new TypeError("offline")); };
  const cases = [
    [{ temp: "12", condition: "Sunny", city: "Lyon", icon: "☀️" }, ["☀️", "12°", "Lyon — Sunny"]],
    [{ temp: "--", condition: "Clear", city: "--", icon: "☀️" }, ["☀️", "--°", "-- — Clear"]],
    [{ temp: "3", condition: "", city: "", icon: "⛅" }, ["⛅", "3°", "Paris — "]],
  ];
  for (const [report, [icon, temp, title]] of cases) {
    const page = await loadPage({ fetch, host: { get_weather: () => report } });
    assert.deepEqual([page.$("weather-icon").textContent, page.$("weather-temp").textContent, page.$("weather").title], [icon, temp, title]);
  }
  assert.deepEqual(fetched, []);
});

test("the page asks no one but the host: a failed or empty report says the weather is unavailable", async () => {
  const fetched = [];
  const fetch = async (url) => (fetched.push(url), { json: async () => ({}) });
  const cases = [
    ["the host fails", () => { throw "http 503 Service Unavailable"; }],
    ["no icon", () => ({ temp: "5", condition: "x", city: "y", icon: "" })],
    ["no temperature", () => ({ temp: "", condition: "x", city: "y", icon: "☀️" })],
  ];
  for (const [name, get_weather] of cases) {
    const page = await loadPage({ fetch, store: { "zb-city": "Lyon" }, host: { get_weather } });
    assert.deepEqual([page.$("weather-icon").textContent, page.$("weather-temp").textContent, page.$("weather").title], ["⛅", "Météo indisponible", "Lyon — Météo indisponible"], name);
  }
  assert.deepEqual(fetched, []);
});

test("the weather switch hides at once, stops refreshes, and on again shows and refreshes", async () => {
  const page = await loadPage({ store: { "zb-weather-enabled": "off" } });
  const count = () => page.commands().filter((c) => c === "get_weather").length;
  assert.equal(page.$("weather").style.display, "none");
  assert.equal(count(), 0);
  await page.clock.advance(900000);
  assert.equal(count(), 0, "the timer fires but does nothing");
  page.run("weatherEnabled = true; refreshWeatherVisibility(); refreshWeather()");
  await flush();
  assert.equal(page.$("weather").style.display, "");
  assert.equal(count(), 1);
});

test("the weather city is the stored one, or Paris when empty", async () => {
  for (const [stored, asked] of [["Lyon", "Lyon"], ["", "Paris"]]) {
    const seen = [];
    await loadPage({ store: { "zb-city": stored }, host: { get_weather: (a) => { seen.push(a.city); return { temp: "1", icon: "☀️", city: "", condition: "" }; } } });
    assert.deepEqual(seen, [asked]);
  }
});
