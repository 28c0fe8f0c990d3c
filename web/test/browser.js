// Starts Debian's Chromium headless for the page's tests and benchmark, and
// Debian's Firefox ESR, which puppeteer drives over WebDriver BiDi, for the
// tests that the page runs in both.
//
// The browser is CECALC_CHROMIUM when that is set, else the first of
// chromium, chromium-browser, google-chrome on PATH; and CECALC_FIREFOX,
// else firefox-esr or firefox on PATH. Each one's profile, HOME and caches
// live in a temporary folder that goes with it, and it is told not to reach
// out anywhere (no updates, no sync, no first-run pages).
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

function findOnPath(names) {
  for (const name of names) {
    for (const dir of (process.env.PATH || "").split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (error) {
        // Not here.
      }
    }
  }
  return null;
}

function findChromium() {
  const found = process.env.CECALC_CHROMIUM || findOnPath(["chromium", "chromium-browser", "google-chrome"]);
  if (!found) throw new Error("no Chromium found: install Debian's chromium or set CECALC_CHROMIUM");
  return found;
}

function findFirefox() {
  const found = process.env.CECALC_FIREFOX || findOnPath(["firefox-esr", "firefox"]);
  if (!found) throw new Error("no Firefox found: install Debian's firefox-esr or set CECALC_FIREFOX");
  return found;
}

function temporaryHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
  };
  return { home, env };
}

function closer(browser, home) {
  return async () => {
    await browser.close();
    fs.rmSync(home, { recursive: true, force: true });
  };
}

async function launch() {
  const { home, env } = temporaryHome("cecalc-chromium-");
  const args = [
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-gpu",
    "--no-default-browser-check",
    `--user-data-dir=${path.join(home, "profile")}`,
  ];
  // Chromium's sandbox refuses to run as root; as any other user it stays.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    env,
  });
  return { browser, close: closer(browser, home) };
}

// Firefox with a profile of its own (puppeteer's, in the temporary folder),
// which turns off its updates, its reports and every service it would call.
async function launchFirefox() {
  const { home, env } = temporaryHome("cecalc-firefox-");
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: findFirefox(),
    headless: true,
    userDataDir: path.join(home, "profile"),
    env,
    extraPrefsFirefox: {
      "app.update.enabled": false,
      "browser.shell.checkDefaultBrowser": false,
      "datareporting.policy.dataSubmissionEnabled": false,
      "toolkit.telemetry.enabled": false,
      "network.captive-portal-service.enabled": false,
      "network.connectivity-service.enabled": false,
      "browser.safebrowsing.malware.enabled": false,
      "browser.safebrowsing.phishing.enabled": false,
      "extensions.update.enabled": false,
      "browser.download.useDownloadDir": true,
      "browser.download.dir": path.join(home, "downloads"),
      "browser.download.folderList": 2,
    },
  });
  return { browser, close: closer(browser, home) };
}

module.exports = { launch, launchFirefox, findChromium, findFirefox };
