// The console's doors: without a session every page and API answers 401; a change from another
// origin or without the session's token is refused; paths that climb or hide a slash read
// nothing; an upload past its bound is cut off with an answer and leaves nothing; a flood of
// connections and a slow client neither stop the console for a logged-in user nor reach the
// player.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import net from "node:net";
import { readdirSync, existsSync } from "node:fs";
import path from "node:path";
import { url, inst, toolJson, session } from "./harness.mjs";

const { hostname: host, port } = new URL(url);

// One request as raw bytes, so that nothing between normalises the path; the status and body.
function raw(request) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), host, () => socket.write(request));
    let data = "";
    socket.setEncoding("latin1");
    socket.on("data", (d) => { data += d; });
    socket.on("end", () => resolve({ status: Number(data.split(" ")[1]), text: data }));
    socket.on("error", reject);
    socket.setTimeout(20000, () => { socket.destroy(); reject(new Error("no answer")); });
  });
}

const routes = [
  ["GET", "/"], ["GET", "/static/console.js"], ["GET", "/api/session"], ["GET", "/api/status"],
  ["GET", "/api/events"], ["GET", "/api/messages"], ["POST", "/api/messages/edit"],
  ["POST", "/api/messages/rate"], ["POST", "/api/pause"], ["POST", "/api/resume"],
  ["GET", "/api/settings"], ["POST", "/api/settings"],
  ["GET", "/api/user-messages"], ["POST", "/api/user-messages"], ["GET", "/api/user-messages/audio?index=0"],
  ["POST", "/api/user-messages/delete"], ["POST", "/api/pack"], ["POST", "/api/logout"],
  ["GET", "/api/no-such-route"], ["GET", "/static/no-such-file.js"],
];

test("every page and API without a session answers 401", async () => {
  for (const [method, route] of routes) {
    for (const cookie of [undefined, "qorlum_console=" + "0".repeat(64)]) {
      const reply = await fetch(url + route, {
        method, headers: { Origin: url, ...(cookie ? { Cookie: cookie } : {}) },
        body: method === "POST" ? "{}" : undefined,
      });
      assert.equal(reply.status, 401, `${method} ${route} with ${cookie ? "a made-up" : "no"} cookie`);
    }
  }
  for (const open of ["/login", "/static/login.js", "/static/console.css"]) {
    assert.equal((await fetch(url + open)).status, 200, open);
  }
});

test("a change from another origin or without the session's token is refused", async () => {
  const s = await session();
  const levelBefore = toolJson("status", inst, "--json").level;
  const cases = [
    ["another origin", { Origin: "http://evil.example", "X-CSRF-Token": s.csrf }],
    ["no origin", { "X-CSRF-Token": s.csrf }],
    ["no token", { Origin: url }],
    ["a wrong token", { Origin: url, "X-CSRF-Token": "0".repeat(64) }],
  ];
  for (const [what, headers] of cases) {
    const reply = await fetch(url + "/api/settings", {
      method: "POST", headers: { Cookie: s.cookie, "Content-Type": "application/json", ...headers },
      body: JSON.stringify({ level: 3 }),
    });
    assert.equal(reply.status, 403, what);
  }
  const login = await fetch(url + "/api/login", {
    method: "POST", headers: { Origin: "http://evil.example" },
    body: JSON.stringify({ password: process.env.CONSOLE_PASSWORD }),
  });
  assert.equal(login.status, 403, "a login from another origin");
  assert.equal(toolJson("status", inst, "--json").level, levelBefore);
  // With both, the change lands.
  const ok = await fetch(url + "/api/settings", {
    method: "POST",
    headers: { Cookie: s.cookie, Origin: url, "X-CSRF-Token": s.csrf, "Content-Type": "application/json" },
    body: JSON.stringify({ level: levelBefore }),
  });
  assert.equal(ok.status, 200);
});

test("paths that climb or hide a slash read nothing outside", async () => {
  const s = await session();
  const paths = [
    "/static/../console-password", "/static/../../../../etc/passwd", "/../console-password",
    "/static/%2e%2e/%2e%2e/etc/passwd", "/static/..%2fconsole-password",
    "/static%2fconsole.js", "/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/static/console.js%00.css",
    "/static//console.js/../../console-password", "/..\\console-password",
  ];
  for (const p of paths) {
    for (const cookie of ["", `Cookie: ${s.cookie}\r\n`]) {
      const reply = await raw(`GET ${p} HTTP/1.1\r\nHost: ${host}:${port}\r\n${cookie}Connection: close\r\n\r\n`);
      assert.ok([400, 401, 404].includes(reply.status), `${p}: ${reply.status}`);
      assert.doesNotMatch(reply.text, /argon2id|root:x:|qorlum_console\b.*function/, p);
    }
  }
});

test("an upload past its bound is cut off with an answer and nothing is kept", async () => {
  const s = await session();
  const before = toolJson("message", "list", inst).length;
  const headers = `Host: ${host}:${port}\r\nCookie: ${s.cookie}\r\nOrigin: ${url}\r\nX-CSRF-Token: ${s.csrf}\r\n`;
  // Announced too large: refused before a byte is taken.
  const announced = await raw(`POST /api/user-messages HTTP/1.1\r\n${headers}Content-Length: ${21 * 1024 * 1024}\r\nConnection: close\r\n\r\n`);
  assert.equal(announced.status, 413);
  // Streamed without a length: cut off once past 20 MiB, answered while the client still sends.
  const streamed = await new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), host);
    let answer = "";
    let sent = 0;
    const size = 64 * 1024;
    const chunk = Buffer.concat([Buffer.from(size.toString(16) + "\r\n"), Buffer.alloc(size, 0x41),
      Buffer.from("\r\n")]);
    socket.setEncoding("latin1");
    socket.on("data", (d) => { answer += d; });
    socket.on("error", () => resolve({ answer, sent }));
    socket.on("close", () => resolve({ answer, sent }));
    socket.setTimeout(60000, () => { socket.destroy(); reject(new Error("no answer")); });
    const more = () => {
      while (!answer && sent < 64 * 1024 * 1024) {
        sent += size;
        if (!socket.write(chunk)) {
          socket.once("drain", more);
          return;
        }
      }
    };
    socket.write(`POST /api/user-messages HTTP/1.1\r\n${headers}Transfer-Encoding: chunked\r\n\r\n`, more);
  });
  // The answer, when it outran the reset of a connection still sending.
  assert.ok(streamed.answer === "" || /^HTTP\/1\.1 413 /.test(streamed.answer), streamed.answer);
  assert.ok(streamed.sent < 64 * 1024 * 1024, "the upload was never cut off");
  const uploads = path.join(inst, "console-uploads");
  assert.deepEqual(existsSync(uploads) ? readdirSync(uploads) : [], []);
  assert.equal(toolJson("message", "list", inst).length, before);
});

test("500 connections and a slow client neither stop the console nor reach the player", async () => {
  const s = await session();
  const player = () => {
    // The connections on the player's socket: the console's watch, and at most one request.
    const out = execFileSync("ss", ["-xH", "state", "connected", "src", path.join(inst, "qorlum.sock")], { encoding: "utf8" });
    return out.split("\n").filter((l) => l.trim()).length;
  };
  const flood = [];
  for (let i = 0; i < 500; i++) {
    flood.push(await new Promise((resolve) => {
      const c = net.connect(Number(port), host, () => {
        c.write(`GET /api/status HTTP/1.1\r\nHost: ${host}\r\n`); // never finished
        resolve(c);
      });
      c.on("error", () => resolve(c));
    }));
  }
  const slow = net.connect(Number(port), host);
  slow.on("error", () => {});
  const request = `POST /api/settings HTTP/1.1\r\nHost: ${host}\r\nCookie: ${s.cookie}\r\n`;
  let sent = 0;
  const drip = setInterval(() => { if (sent < request.length) slow.write(request[sent++]); }, 200);
  try {
    for (let i = 0; i < 5; i++) {
      const reply = await fetch(url + "/api/status", { headers: { Cookie: s.cookie } });
      assert.equal(reply.status, 200);
      assert.equal((await reply.json()).status.running, true);
      assert.ok(player() <= 2, `${player()} connections on the player's socket`);
    }
  } finally {
    clearInterval(drip);
    slow.destroy();
    for (const c of flood) c.destroy();
  }
});
