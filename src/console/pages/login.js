// The login form: the password goes to /api/login; the session's cookie comes back.
"use strict";
document.getElementById("login-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const error = document.getElementById("login-error");
  error.textContent = "";
  const password = document.getElementById("password").value;
  try {
    const reply = await fetch("/api/login", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ password }),
    });
    const answer = await reply.json();
    if (answer.ok) {
      window.location.assign("/");
      return;
    }
    error.textContent = "Not logged in: " + answer.error;
  } catch (e) {
    error.textContent = "The console does not answer: " + e.message;
  }
  document.getElementById("password").select();
});
