// What the console's tests share: the console and the installation web_console.sh started, the
// tool run as a shell would, a session made through the API, and Debian's chromium.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";
import path from "node:path";

export const url = process.env.CONSOLE_URL;
export const password = process.env.CONSOLE_PASSWORD;
export const work = process.env.CONSOLE_WORK;
export const inst = path.join(work, "inst");
const toolPath = process.env.QORLUM_TOOL;

// The tool's standard output; it throws with the tool's error line when the exit is not 0.
export function tool(...args) {
  return execFileSync(toolPath, args, { encoding: "utf8", cwd: work });
}
export const toolJson = (...args) => JSON.parse(tool(...args));

// Polls `probe` until it returns something truthy, for at most `ms` (a bound for a loaded
// machine, not a speed goal).
export async function until(probe, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const got = await probe();
    if (got) return got;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A session made as the login page makes it: the cookie and the token.
export async function session() {
  const reply = await fetch(url + "/api/login", {
    method: "POST",
    headers: { "Content-Type": "application/json", Origin: url },
    body: JSON.stringify({ password }),
  });
  const answer = await reply.json();
  if (!answer.ok) throw new Error("login: " + answer.error);
  const cookie = reply.headers.get("set-cookie").split(";")[0];
  return { cookie, csrf: answer.csrf };
}

export async function launch(extraArgs = []) {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: extraArgs });
}

// A page logged in through the login form.
export async function loggedInPage(browser, options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  await page.goto(url + "/login");
  await page.fill("#password", password);
  await page.click("button[type=submit]");
  await page.waitForURL(url + "/");
  await page.waitForSelector("#now-state:not(:text('…'))");
  return page;
}
