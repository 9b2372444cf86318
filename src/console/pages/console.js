// The console's page: the player's status as its event stream tells it, and the commands of the
// table sent to /api with this session's token. Every failure is said in words where the user
// looks: the answer's own error line, as qorlum-tool would print it.
"use strict";

const state = { csrf: "", dir: "", status: { running: false }, messages: [], editing: null };
const $ = (id) => document.getElementById(id);

async function api(method, path, body, raw) {
  const headers = { "X-CSRF-Token": state.csrf };
  if (body !== undefined && !raw) {
    headers["Content-Type"] = "application/json";
  }
  let reply;
  try {
    reply = await fetch(path, {
      method, headers,
      body: body === undefined ? undefined : raw ? body : JSON.stringify(body),
    });
  } catch (e) {
    return { ok: false, error: "the console does not answer (" + e.message + ")" };
  }
  if (reply.status === 401) {
    window.location.assign("/login");
    return { ok: false, error: "not logged in" };
  }
  try {
    return await reply.json();
  } catch (e) {
    return { ok: false, error: "the console answered " + reply.status + " " + reply.statusText };
  }
}

function say(id, answer, done) {
  const el = $(id);
  el.className = answer.ok ? "note" : "error";
  el.textContent = answer.ok ? done : "Failed: " + answer.error;
}

// ---- pages

function showPage() {
  const page = (window.location.hash || "#now").slice(1);
  for (const link of document.querySelectorAll("header nav a")) {
    if (link.dataset.page === page) {
      link.setAttribute("aria-current", "page");
    } else {
      link.removeAttribute("aria-current");
    }
  }
  for (const name of ["now", "messages", "settings", "user", "pack"]) {
    $("page-" + name).hidden = name !== page;
  }
  if (page === "messages") loadMessages();
  if (page === "settings") loadSettings();
  if (page === "user") loadUserMessages();
}

// ---- now

const clockTime = (epoch) =>
  typeof epoch === "number" ? new Date(epoch * 1000).toLocaleTimeString() : "?";

function renderStatus(s) {
  state.status = s;
  const banner = $("player-banner");
  const running = s.running === true;
  banner.hidden = running;
  banner.textContent = running ? "" :
    "No player runs in " + state.dir + ": nothing is playing. Start it (qorlum-tool serve, " +
    "or the window); this page follows it as soon as it runs.";
  for (const b of document.querySelectorAll("[data-needs-player]")) b.disabled = !running;
  if (!running) {
    for (const id of ["now-state", "now-music", "now-message", "now-next", "now-level",
      "now-output", "now-silent", "now-channel", "now-waiting", "now-import", "now-save"]) {
      $(id).textContent = "—";
    }
    $("now-state").textContent = "no player running";
    $("now-trouble").textContent = "";
    return;
  }
  $("now-state").textContent = s.state + (s.importing ? ", importing" : "") +
    (s.silent_since ? " since " + clockTime(s.silent_since) : "");
  $("now-music").textContent = typeof s.music === "number" ? "background music " + (s.music + 1) : "none";
  $("now-message").textContent = s.message || "none";
  if (s.next) {
    const at = typeof s.next_in_seconds === "number"
      ? " at " + new Date(Date.now() + s.next_in_seconds * 1000).toLocaleTimeString() : "";
    $("now-next").textContent = s.next + at;
  } else {
    $("now-next").textContent = "no message is due";
  }
  $("now-level").textContent = String(s.level);
  const d = s.device || {};
  const lost = s.state === "output lost" || s.state === "output retrying";
  $("now-output").textContent = (d.name || d.key || "none") + (lost ? " (lost, retrying)" : "");
  $("now-silent").textContent = (s.silent_today_seconds || 0) + " s";
  const sub = s.subscription;
  $("now-channel").textContent = sub ? sub.url + (sub.last_result ? ", " + sub.last_result : "") : "none";
  $("now-waiting").textContent = sub && sub.waiting
    ? "sequence " + sub.waiting.sequence + " goes live at " + clockTime(sub.waiting.go_live) : "none";
  $("now-import").textContent = s.last_import
    ? s.last_import.result + " at " + clockTime(s.last_import.at) : "none since the player started";
  $("now-save").textContent = s.last_save
    ? (s.last_save.ok ? "saved" : "failed") + " at " + clockTime(s.last_save.at)
    : "none since the player started";
  const trouble = [];
  if (s.nothing_to_play) trouble.push("Nothing to play: no message and no music holds audio; load a pack.");
  if (s.read_only) trouble.push("Read-only: changes are not saved.");
  if (s.save_failing) trouble.push("The changes could not be saved; the player tries again.");
  if (s.pack_out_of_date) trouble.push("The messages are out of date.");
  $("now-trouble").textContent = trouble.join(" ");
  $("pause").disabled = s.state === "paused";
  $("resume").disabled = s.state !== "paused";
}

function follow() {
  const events = new EventSource("/api/events");
  events.addEventListener("status", (e) => {
    $("page-error").textContent = "";
    renderStatus(JSON.parse(e.data));
    if (!$("page-messages").hidden && state.editing === null) loadMessages();
  });
  events.addEventListener("error", () => {
    $("page-error").textContent = "The console's live updates are interrupted; reconnecting…";
  });
}

// ---- messages

const rates = [["inactive", "Inactive"], ["normal", "Normal"], ["high", "High"]];
const days = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const importances = [["very-low", "Very Low"], ["low", "Low"], ["normal", "Normal"],
  ["high", "High"], ["very-high", "Very High"]];
const textFields = ["name", "commence_date", "commence_time", "expiry_date", "expiry_time", "from", "to"];

function cell(row, label, content) {
  const td = document.createElement("td");
  td.dataset.label = label;
  if (typeof content === "string") td.textContent = content; else td.append(...content);
  row.append(td);
  return td;
}

function button(text, onclick, extra) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  b.addEventListener("click", onclick);
  if (extra) extra(b);
  return b;
}

async function loadMessages() {
  const answer = await api("GET", "/api/messages");
  const rows = $("message-rows");
  rows.replaceChildren();
  if (!answer.ok) {
    $("page-error").textContent = "The messages cannot be shown: " + answer.error;
    return;
  }
  state.messages = answer.result;
  for (const m of answer.result) {
    const tr = document.createElement("tr");
    tr.dataset.index = m.index;
    cell(tr, "Message", m.name + (m.user_message ? " (user message)" : ""));
    const group = rates.map(([rate, label]) => button(label, () => setRate(m.index, rate), (b) => {
      b.className = "plain";
      b.setAttribute("aria-pressed", String(m.rate === rate));
      b.setAttribute("aria-label", label + " rate for " + m.name);
      b.dataset.rate = rate;
      b.dataset.needsPlayer = "";
    }));
    cell(tr, "Rotation rate", group).className = "rates";
    cell(tr, "Schedule", [button("Edit", () => openEditor(m), (b) => {
      b.setAttribute("aria-label", "Edit the schedule of " + m.name);
      b.dataset.needsPlayer = "";
    })]);
    rows.append(tr);
  }
}

async function setRate(index, rate) {
  const answer = await api("POST", "/api/messages/rate", { index, rate });
  if (!answer.ok) {
    $("page-error").textContent = "The rate was not changed: " + answer.error;
  }
  loadMessages();
}

function openEditor(m) {
  state.editing = m;
  $("editor-title").textContent = "Schedule of " + m.name;
  for (const f of textFields) $("ed-" + f).value = m[f];
  const dayBox = $("ed-days");
  dayBox.replaceChildren(Object.assign(document.createElement("legend"), { textContent: "Days" }));
  for (const d of days) {
    const label = document.createElement("label");
    const box = Object.assign(document.createElement("input"), { type: "checkbox", value: d });
    box.checked = m.days.includes(d);
    label.append(box, " " + d);
    dayBox.append(label);
  }
  const imp = $("ed-importance");
  imp.replaceChildren(Object.assign(document.createElement("legend"), { textContent: "Importance" }));
  for (const [value, text] of importances) {
    const label = document.createElement("label");
    const radio = Object.assign(document.createElement("input"), { type: "radio", name: "importance", value });
    radio.checked = m.importance === value;
    label.append(radio, " " + text);
    imp.append(label);
  }
  $("editor-result").textContent = "";
  $("editor").hidden = false;
  $("ed-name").focus();
}

async function saveEditor(event) {
  event.preventDefault();
  const m = state.editing;
  if (!m) return;
  // Only what was changed goes, as the window's editor takes only its modified edits.
  const change = { index: m.index };
  for (const f of textFields) {
    if ($("ed-" + f).value !== m[f]) change[f] = $("ed-" + f).value;
  }
  const ticked = [...$("ed-days").querySelectorAll("input:checked")].map((b) => b.value);
  if (ticked.join() !== m.days.join()) change.days = ticked;
  const chosen = $("ed-importance").querySelector("input:checked");
  if (chosen && chosen.value !== m.importance) change.importance = chosen.value;
  const answer = await api("POST", "/api/messages/edit", change);
  say("editor-result", answer, "Saved.");
  if (answer.ok) {
    state.editing = null;
    $("editor").hidden = true;
    await loadMessages();
    $("editor-result").textContent = "";
    $("page-error").textContent = "";
  }
}

// ---- settings

async function loadSettings() {
  const answer = await api("GET", "/api/settings");
  if (!answer.ok) {
    $("settings-result").className = "error";
    $("settings-result").textContent = "The settings cannot be shown: " + answer.error;
    return;
  }
  const s = answer.result;
  $("level").value = s.on_hold_level;
  $("level-value").textContent = s.on_hold_level;
  const select = $("device");
  select.replaceChildren();
  for (const d of s.devices) {
    const option = Object.assign(document.createElement("option"), { value: d.id, textContent: d.name + " (" + d.key + ")" });
    option.selected = d.playing;
    select.append(option);
  }
}

async function changeSettings(change) {
  const answer = await api("POST", "/api/settings", change);
  say("settings-result", answer, "Stored.");
  loadSettings();
}

// ---- user messages

async function loadUserMessages() {
  const answer = await api("GET", "/api/user-messages");
  const rows = $("user-rows");
  rows.replaceChildren();
  if (!answer.ok) {
    say("user-result", answer, "");
    return;
  }
  for (const m of answer.result) {
    const tr = document.createElement("tr");
    cell(tr, "Message", m.name);
    cell(tr, "Length", (m.length / 11025).toFixed(1) + " s");
    cell(tr, "Actions", [
      button("Rename or schedule", () => {
        window.location.hash = "#messages";
        setTimeout(() => { const e = state.messages.find((x) => x.index === m.index); if (e) openEditor(e); }, 300);
      }, (b) => b.setAttribute("aria-label", "Rename or schedule " + m.name)),
      button("Preview", () => preview(m), (b) => {
        b.className = "plain";
        b.setAttribute("aria-label", "Preview " + m.name);
      }),
      button("Delete", () => deleteUserMessage(m), (b) => {
        b.className = "plain";
        b.setAttribute("aria-label", "Delete " + m.name);
      }),
    ]);
    rows.append(tr);
  }
}

// The processed audio, as the callers will hear it.
function preview(m) {
  const audio = $("preview");
  $("preview-title").textContent = "Preview of " + m.name;
  audio.src = "/api/user-messages/audio?index=" + m.index + "&at=" + Date.now();
  audio.onerror = () => { say("user-result", { ok: false, error: "the preview cannot be played; reload the page" }, ""); };
  $("preview-box").hidden = false;
  audio.play().catch(() => {});
}

async function deleteUserMessage(m) {
  if (!window.confirm("Delete the user message " + m.name + "?")) return;
  const answer = await api("POST", "/api/user-messages/delete", { index: m.index });
  say("user-result", answer, "Deleted " + m.name + ".");
  loadUserMessages();
}

async function addUserMessage(blob, name) {
  $("user-result").className = "note";
  $("user-result").textContent = "Sending and processing for the telephone…";
  const answer = await api("POST", "/api/user-messages?name=" + encodeURIComponent(name), blob, true);
  say("user-result", answer, answer.ok
    ? "Added " + answer.result.name + " (speech level " + answer.result.speech_level + ")." : "");
  await loadUserMessages();
  if (answer.ok) {
    preview(answer.result);
  }
}

// Web Audio to 16-bit PCM, kept as one WAV file: the tool's reader resamples it.
const recording = { context: null, stream: null, node: null, chunks: [] };

async function startRecording() {
  try {
    recording.stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  } catch (e) {
    $("record-state").textContent = "No microphone could be opened: " + e.message;
    return;
  }
  recording.context = new AudioContext();
  const source = recording.context.createMediaStreamSource(recording.stream);
  recording.node = recording.context.createScriptProcessor(4096, 1, 1);
  recording.chunks = [];
  recording.node.onaudioprocess = (e) => recording.chunks.push(new Float32Array(e.inputBuffer.getChannelData(0)));
  source.connect(recording.node);
  recording.node.connect(recording.context.destination);
  $("record-start").disabled = true;
  $("record-stop").disabled = false;
  $("record-state").textContent = "Recording…";
}

function wavOf(chunks, rate) {
  const count = chunks.reduce((n, c) => n + c.length, 0);
  const view = new DataView(new ArrayBuffer(44 + count * 2));
  const text = (at, s) => { for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i)); };
  text(0, "RIFF"); view.setUint32(4, 36 + count * 2, true); text(8, "WAVE");
  text(12, "fmt "); view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, rate, true); view.setUint32(28, rate * 2, true); view.setUint16(32, 2, true);
  view.setUint16(34, 16, true); text(36, "data"); view.setUint32(40, count * 2, true);
  let at = 44;
  for (const c of chunks) {
    for (const x of c) {
      const v = Math.max(-1, Math.min(1, x));
      view.setInt16(at, Math.round(v < 0 ? v * 32768 : v * 32767), true);
      at += 2;
    }
  }
  return new Blob([view], { type: "audio/wav" });
}

async function stopRecording() {
  recording.node.disconnect();
  for (const t of recording.stream.getTracks()) t.stop();
  const rate = recording.context.sampleRate;
  await recording.context.close();
  $("record-start").disabled = false;
  $("record-stop").disabled = true;
  $("record-state").textContent = "Recorded " + (recording.chunks.reduce((n, c) => n + c.length, 0) / rate).toFixed(1) + " s.";
  await addUserMessage(wavOf(recording.chunks, rate), $("record-name").value);
}

// ---- pack

async function loadPack(event) {
  event.preventDefault();
  const file = $("pack-file").files[0];
  if (!file) return;
  $("pack-result").className = "note";
  $("pack-result").textContent = "Sending and importing…";
  const answer = await api("POST", "/api/pack", file, true);
  say("pack-result", answer, "Imported.");
}

// ---- start

async function start() {
  const session = await api("GET", "/api/session");
  if (!session.ok) return;
  state.csrf = session.csrf;
  state.dir = session.dir;
  for (const b of [$("record-start")]) b.dataset.needsPlayer = "";
  $("logout").addEventListener("click", async () => {
    await api("POST", "/api/logout");
    window.location.assign("/login");
  });
  $("editor").addEventListener("submit", saveEditor);
  $("ed-cancel").addEventListener("click", () => { state.editing = null; $("editor").hidden = true; });
  $("level").addEventListener("input", () => { $("level-value").textContent = $("level").value; });
  $("level").addEventListener("change", () => changeSettings({ level: $("level").value }));
  $("device").addEventListener("change", () => changeSettings({ device: $("device").value }));
  $("upload-form").addEventListener("submit", (e) => {
    e.preventDefault();
    const file = $("upload-file").files[0];
    if (file) addUserMessage(file, $("upload-name").value);
  });
  $("pause").addEventListener("click", async () =>
    say("now-result", await api("POST", "/api/pause"), "Paused: the callers hear silence until Resume."));
  $("resume").addEventListener("click", async () =>
    say("now-result", await api("POST", "/api/resume"), "Playing again."));
  $("record-start").addEventListener("click", startRecording);
  $("record-stop").addEventListener("click", stopRecording);
  $("pack-form").addEventListener("submit", loadPack);
  window.addEventListener("hashchange", showPage);
  showPage();
  follow();
}

start();
