// The console's pages in chromium against a real serve: each case does what a user does in
// the page and checks the result where the shell sees it (status, state dump, message list,
// render), or does something in the shell and checks the page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { url, work, inst, tool, toolJson, until, launch, loggedInPage } from "./harness.mjs";

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

const status = () => toolJson("status", inst, "--json");
const dumpMessages = (dir) => toolJson("state", "dump", dir).messages;

test("a wrong password is refused and the right one logs in", async () => {
  const page = await (await browser.newContext()).newPage();
  const first = await page.goto(url + "/");
  assert.equal(first.status(), 401, "the app's page without a session");
  await page.fill("#password", "not the password at all");
  await page.click("button[type=submit]");
  await page.waitForSelector("#login-error:text('wrong password')");
  assert.equal(page.url(), url + "/");
  await page.fill("#password", process.env.CONSOLE_PASSWORD);
  await page.click("button[type=submit]");
  await page.waitForSelector("#now-state:text('playing')");
  await page.context().close();
});

test("the messages page follows an edit made in a shell", async () => {
  // How soon is measured by bench/console_cost.sh; here only that it follows, unasked.
  const page = await loggedInPage(browser);
  await page.goto(url + "/#messages");
  await page.waitForSelector("#message-rows tr");
  tool("edit", inst, "--message", "1", "--name", "Busy Lines");
  await page.waitForSelector("#message-rows td:text('Busy Lines')");
  // The now page follows a change of the level made in the shell.
  await page.goto(url + "/#now");
  tool("settings", inst, "--level", "61");
  await page.waitForSelector("#now-level:text('61')");
  await page.context().close();
});

test("Pause and Resume on the now page hold and play the programme", async () => {
  const page = await loggedInPage(browser);
  await page.click("#pause");
  await until(() => status().state === "paused", 10000, "status to say paused");
  await page.waitForSelector("#now-state:text('paused')");
  assert.ok(await page.isDisabled("#pause"));
  await page.click("#resume");
  await until(() => status().state === "playing", 10000, "status to say playing");
  await page.waitForSelector("#now-state:text('playing')");
  await page.context().close();
});

test("the level slider changes what status says", async () => {
  const page = await loggedInPage(browser);
  await page.goto(url + "/#settings");
  await page.waitForSelector("#level-value:not(:text('…'))");
  await page.focus("#level");
  await page.fill("#level", "40");
  await page.waitForSelector("#settings-result:text('Stored.')");
  assert.equal(status().level, 40);
  // The keyboard alone: one step up.
  await page.focus("#level");
  await page.keyboard.press("ArrowRight");
  await until(() => status().level === 41, 10000, "level 41 after ArrowRight");
  // The device list is the settings dialog's; another one chosen is what the player plays on.
  const keys = await page.$$eval("#device option", (os) => os.map((o) => [o.value, o.textContent]));
  const other = keys.find(([, text]) => !text.endsWith("(default)"));
  assert.ok(other, keys.join());
  await page.selectOption("#device", other[0]);
  await until(() => other[1].endsWith("(" + status().device.key + ")"), 20000, "the other device");
  await page.selectOption("#device", keys.find(([, text]) => text.endsWith("(default)"))[0]);
  await until(() => status().device.key === "default", 20000, "the default device again");
  await page.context().close();
});

test("a schedule typed in the page gives the record the same text gives through edit", async () => {
  const page = await loggedInPage(browser);
  await page.goto(url + "/#messages");
  await page.click("button[aria-label='Edit the schedule of Hold']");
  await page.fill("#ed-from", "9am");
  await page.fill("#ed-to", "5:30pm");
  await page.fill("#ed-expiry_date", "31/12/99");
  await page.uncheck("#ed-days input[value=Sat]");
  await page.uncheck("#ed-days input[value=Sun]");
  await page.click("#editor button[type=submit]");
  await page.waitForSelector("#editor", { state: "hidden" });
  tool("edit", path.join(work, "twin"), "--message", "0", "--from", "9am", "--to", "5:30pm",
    "--expiry-date", "31/12/99", "--days", "Mon,Tue,Wed,Thu,Fri");
  // The record as stored, but for the count the rotation keeps while it plays.
  const schedule = (dir) => { const { wait_count, ...rest } = dumpMessages(dir)[0]; return rest; };
  assert.deepEqual(schedule(inst), schedule(path.join(work, "twin")));
  // The times and dates are read leniently; a name with a character the 8-bit table cannot
  // store is refused, in the words the shell hears.
  await page.click("button[aria-label='Edit the schedule of Hold']");
  await page.fill("#ed-name", "Hold \u0100");
  await page.click("#editor button[type=submit]");
  await page.waitForSelector("#editor-result.error");
  const said = await page.textContent("#editor-result");
  assert.match(said, /^Failed: /);
  let shell = "";
  try { tool("edit", inst, "--message", "0", "--name", "Hold \u0100"); } catch (e) { shell = e.stderr; }
  assert.ok(shell.includes(said.replace("Failed: ", "")), `page "${said}", shell "${shell}"`);
  await page.context().close();
});

test("High on an inactive message makes it play", async () => {
  tool("rotation", inst, "--message", "1", "--rate", "inactive");
  const page = await loggedInPage(browser);
  await page.goto(url + "/#messages");
  const high = "button[aria-label='High rate for Busy Lines']";
  await page.waitForSelector("button[aria-label='Inactive rate for Busy Lines'][aria-pressed=true]");
  // Once what plays now has ended it never plays while inactive.
  await until(() => status().message !== "Busy Lines", 90000, "Busy Lines to end");
  for (let i = 0; i < 20; i++) {
    assert.notEqual(status().message, "Busy Lines");
    await new Promise((r) => setTimeout(r, 250));
  }
  await page.click(high);
  await page.waitForSelector(high + "[aria-pressed=true]");
  await until(() => status().message === "Busy Lines", 90000, "Busy Lines to play");
  await page.context().close();
});

test("a WAV uploaded becomes a user message that render plays", async () => {
  const before = toolJson("message", "list", inst).length;
  const page = await loggedInPage(browser);
  await page.goto(url + "/#user");
  await page.setInputFiles("#upload-file", path.join(work, "talk.wav"));
  await page.fill("#upload-name", "Uploaded");
  await page.click("#upload-form button[type=submit]");
  await page.waitForSelector("#user-result:text('Added Uploaded')", { timeout: 60000 });
  const list = toolJson("message", "list", inst);
  assert.equal(list.length, before + 1);
  const added = list.find((m) => m.name === "Uploaded");
  assert.ok(added && added.length > 2 * 11025, "the upload's audio is whole");
  // The page's preview is the processed audio as stored: a WAV head, then the file's signed
  // 8-bit samples as 8-bit WAV has them (unsigned).
  await page.waitForSelector("#preview-box:not([hidden])");
  const preview = await page.context().request.get(url + await page.getAttribute("#preview", "src"));
  assert.equal(preview.headers()["content-type"], "audio/wav");
  const wav = await preview.body();
  const stored = readFileSync(path.join(inst, `afl${String(added.slot).padStart(3, "0")}.aud`));
  assert.equal(wav.toString("latin1", 0, 4), "RIFF");
  assert.equal(wav.readUInt32LE(24), 11025);
  assert.equal(wav.readUInt16LE(34), 8);
  assert.equal(wav.readUInt32LE(40), added.length);
  const unsigned = Buffer.from(stored.subarray(0, added.length).map((b) => b ^ 0x80));
  assert.ok(wav.subarray(44).equals(unsigned), "the preview is not the stored audio");
  // Rendered alone (the others inactive), the programme plays it.
  for (const m of toolJson("rotation", inst, "--json")) {
    tool("rotation", inst, "--message", String(m.index), "--rate", m.index === added.index ? "high" : "inactive");
  }
  const events = path.join(work, "render-events.jsonl");
  tool("render", inst, "--start", String(Math.floor(Date.now() / 1000)), "--seconds", "120",
    "--out", path.join(work, "render.raw"), "--events", events);
  const played = readFileSync(events, "utf8").trim().split("\n").map((l) => JSON.parse(l));
  assert.ok(played.some((e) => e.current_message === added.index), "the render never plays it");
  await page.context().close();
});

test("a message recorded in the page through the fake capture becomes a processed user message", async () => {
  const capture = await launch(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
    "--use-file-for-fake-audio-capture=" + path.join(work, "speech.wav")]);
  try {
  const page = await loggedInPage(capture, { permissions: ["microphone"] });
  const before = toolJson("message", "list", inst).length;
  await page.goto(url + "/#user");
  await page.fill("#record-name", "Recorded");
  await page.click("#record-start");
  await page.waitForSelector("#record-state:text('Recording')");
  await page.waitForTimeout(5000);
  await page.click("#record-stop");
  await page.waitForSelector("#user-result:text('Added Recorded')", { timeout: 60000 });
  const list = toolJson("message", "list", inst);
  assert.equal(list.length, before + 1);
  const recorded = list.find((m) => m.name === "Recorded");
  assert.ok(recorded.length > 3 * 11025, `the recording holds ${recorded.length} samples`);
  } finally {
    await capture.close();
  }
});

test("a pack uploaded is imported and a damaged one refused with the programme unchanged", async () => {
  const page = await loggedInPage(browser);
  await page.goto(url + "/#pack");
  await page.setInputFiles("#pack-file", path.join(work, "damaged.qor"));
  const before = dumpMessages(inst);
  await page.click("#pack-form button[type=submit]");
  await page.waitForSelector("#pack-result.error", { timeout: 120000 });
  assert.match(await page.textContent("#pack-result"), /^Failed: /);
  assert.deepEqual(dumpMessages(inst), before);
  await page.setInputFiles("#pack-file", path.join(work, "second.qor"));
  await page.click("#pack-form button[type=submit]");
  await page.waitForSelector("#pack-result:text('Imported.')", { timeout: 120000 });
  const names = toolJson("rotation", inst, "--json").map((m) => m.name);
  assert.ok(names.includes("Opening") && names.includes("Website"), names.join());
  assert.ok(names.includes("Uploaded"), "the user messages stay");
  await page.context().close();
});

test("no serious or critical accessibility violation on any page", async () => {
  const axe = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  const page = await loggedInPage(browser, { bypassCSP: true });
  const check = async (where) => {
    await page.evaluate(axe);
    const result = await page.evaluate(() => window.axe.run());
    const bad = result.violations.filter((v) => v.impact === "serious" || v.impact === "critical");
    assert.deepEqual(bad.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`), [], where);
  };
  for (const hash of ["#now", "#messages", "#settings", "#user", "#pack"]) {
    await page.goto(url + "/" + hash);
    await page.waitForTimeout(500);
    await check(hash);
  }
  const login = await (await browser.newContext({ bypassCSP: true })).newPage();
  await login.goto(url + "/login");
  await login.evaluate(axe);
  const result = await login.evaluate(() => window.axe.run());
  assert.deepEqual(result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => v.id), [], "login");
  await page.context().close();
});

test("screenshots at a phone's and a desktop's width", async () => {
  const out = process.env.CONSOLE_SHOTS;
  if (!out) return;
  for (const [width, height] of [[390, 844], [1280, 800]]) {
    const page = await loggedInPage(browser, { viewport: { width, height } });
    for (const hash of ["now", "messages"]) {
      await page.goto(url + "/#" + hash);
      await page.waitForTimeout(700);
      await page.screenshot({ path: path.join(out, `console-${hash}-${width}.png`), fullPage: true });
    }
    await page.context().close();
  }
});

test("the player stopped: the page says so", async () => {
  const page = await loggedInPage(browser);
  execFileSync("kill", [process.env.SERVE_PID]);
  await page.waitForSelector("#player-banner:text('No player runs')", { timeout: 20000 });
  await page.goto(url + "/#settings");
  await page.waitForSelector("#settings-result:text('no player runs')", { timeout: 20000 });
  await page.context().close();
});

test("failed logins are rate-limited, and the limit is said in words", async () => {
  const attempt = (password) => fetch(url + "/api/login", {
    method: "POST", headers: { "Content-Type": "application/json", Origin: url },
    body: JSON.stringify({ password }),
  });
  let reply;
  for (let i = 0; i < 10; i++) {
    reply = await attempt("a wrong password " + i);
    if (reply.status === 429) break;
    assert.equal(reply.status, 401);
  }
  assert.equal(reply.status, 429, "ten wrong passwords in a row were all checked");
  assert.ok(Number(reply.headers.get("retry-after")) > 0);
  assert.match((await reply.json()).error, /too many failed logins; wait \d+ s/);
  // While it lasts, the right password waits too: the limit is not a way to test guesses.
  assert.equal((await attempt(process.env.CONSOLE_PASSWORD)).status, 429);
});
