// The page's tests, in headless Chromium: the window as a user works it, the
// reference vectors through the JavaScript interface, the batch panel
// against cecalc-cli, the served page, the page at every width and zoom, by
// keyboard, to axe-core, in both languages, printed and installed. Then the
// main flows and the reference vectors again in Firefox ESR. Prints "N
// passed, N failed".
//
//   node page_test.js
//
// Environment: CECALC_WEB_DIR, the built page (build/web); CECALC_CLI and
// CECALC_GEN, the native cecalc-cli and cecalc-gen-compositions to compare
// with (build/dev/cli/...); CECALC_CHROMIUM and CECALC_FIREFOX, the
// browsers (else found on PATH); CECALC_SCREENSHOTS, the folder to write the
// README's pictures of the page to (else none); CECALC_TEST_FILTER, a part
// of the names of the tests to run ("[firefox]" those in Firefox).
"use strict";

const assert = require("assert/strict");
const { execFileSync } = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { pathToFileURL } = require("url");
const { launch, launchFirefox } = require("./browser");
const { serve } = require("../serve");

const root = path.resolve(__dirname, "../..");
const pageDir = path.resolve(process.env.CECALC_WEB_DIR || path.join(root, "build/web"));
const cli = process.env.CECALC_CLI || path.join(root, "build/dev/cli/cecalc-cli");
const generator = process.env.CECALC_GEN || path.join(root, "build/dev/cli/cecalc-gen-compositions");
const webWorkbook = process.env.CECALC_WEB_WORKBOOK || path.join(root, "build/dev/web/web_workbook");
const singleFile = pathToFileURL(path.join(pageDir, "cecalc.html")).href;
const work = fs.mkdtempSync(path.join(os.tmpdir(), "cecalc-web-test-"));

const TYPICAL_STEEL = ["0.16", "1.40", "0.35", "0.20", "0.10", "0.05", "0.02", "0.15", "0.0005",
                       "0.03", "0.015", "0"];
// The report of the typical steel, as the desktop shows it.
const TYPICAL_REPORT = [
  "第一个：国际焊接协会推荐（CE(IIW)）结果为0.450666666666667",
  "第二个：日本推荐（JIS、WES）结果为0.446845238095238",
  "第三个：日本伊藤的裂纹敏感指数Pcm结果为0.265333333333333",
  "第四个：美国金属学会推荐CE结果为0.455705128205128",
  "第五个：美国金属学会推荐CE评定淬火碳钢结果为0.474",
  "第六个：美国海军推荐结果为0.509",
  "第七个：美国焊接协会提出的（AWS）结果为0.472788461538462",
  "第八个：前苏联提出的公式结果为0.475538461538462",
  "第九个：捷克使用的公式结果为0.458205128205128",
  "第十个：英国的碳当量计算公式结果为0.450666666666667",
].join("\r");
const DIVIDER = "-".repeat(27) + "\r\n";
const TYPICAL_CLIPBOARD = DIVIDER + "cecalc\r\n" + DIVIDER + TYPICAL_REPORT + "\r\n" + DIVIDER +
                          "OK   \r\n" + DIVIDER;

// A test runs in Chromium; with { firefox: true } in Firefox too.
const tests = [];
function test(name, options, fn) {
  if (fn === undefined) [options, fn] = [{}, options];
  tests.push({ name, fn, firefox: options.firefox === true });
}

// --- Helpers ----------------------------------------------------------------

let browser;
let engine = "chromium";  // the browser the tests run in: "chromium" or "firefox"
let clipboardReader;  // a page of an origin allowed to read the clipboard

// language: the browser's language; hooks: the page's test hooks
// (globalThis.cecalcTestHooks), set before its scripts run.
async function openPage(url = singleFile, { language, hooks } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  page.on("request", (request) => {
    const scheme = new URL(request.url()).protocol;
    const own = url.startsWith("file:") ? ["file:", "data:", "blob:"] : ["http:", "data:", "blob:"];
    if (!own.includes(scheme) ||
        (scheme === "http:" && !request.url().startsWith(new URL(url).origin))) {
      problems.push(`request elsewhere: ${request.url()}`);
    }
  });
  if (hooks) {
    await page.evaluateOnNewDocument((values) => { globalThis.cecalcTestHooks = values; }, hooks);
  }
  if (engine === "firefox") {
    // Each Blob by the address made for it, for runPanel.
    await page.evaluateOnNewDocument(() => {
      const blobs = new Map();
      const createObjectURL = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        const url = createObjectURL(blob);
        blobs.set(url, blob);
        return url;
      };
      globalThis.cecalcTestBlobs = blobs;
    });
  }
  if (language) {
    await page.evaluateOnNewDocument((lang) => {
      Object.defineProperty(navigator, "language", { get: () => lang });
      Object.defineProperty(navigator, "languages", { get: () => [lang] });
    }, language);
  }
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "true",
                             { timeout: 20000 });
  page.problems = problems;
  return page;
}

async function closePage(page) {
  const problems = page.problems;
  await page.close();
  assert.deepEqual(problems, [], "the page reported problems");
}

const fieldIds = Array.from({ length: 12 }, (_, i) => `Edit${i + 1}`);

async function fieldValues(page) {
  return page.evaluate((ids) => ids.map((id) => document.getElementById(id).value), fieldIds);
}

async function focusedId(page) {
  return page.evaluate(() => document.activeElement && document.activeElement.id);
}

async function openDialog(page) {
  return page.evaluate(() => {
    const open = document.querySelector("dialog[open]");
    return open && open.id;
  });
}

// Types the twelve texts the way a user does: into the focused C field,
// then Tab to each next one.
async function typeFields(page, texts) {
  for (let i = 0; i < texts.length; ++i) {
    await page.keyboard.type(texts[i]);
    if (i + 1 < texts.length) await page.keyboard.press("Tab");
  }
}

// The clipboard is the browser's, read and written from a page of its own
// that has the focus for it; the page under test gets the focus back.
async function readClipboard(page) {
  await clipboardReader.bringToFront();
  const text = await clipboardReader.evaluate(() => navigator.clipboard.readText());
  await page.bringToFront();
  return text;
}

async function writeClipboard(page, text) {
  await clipboardReader.bringToFront();
  await clipboardReader.evaluate((value) => navigator.clipboard.writeText(value), text);
  await page.bringToFront();
}

function runCli(args, input) {
  try {
    const stdout = execFileSync(cli, args, { input, maxBuffer: 1 << 30, stdio: ["pipe", "pipe", "pipe"] });
    return { status: 0, stdout: stdout.toString("utf8"), stderr: "" };
  } catch (error) {
    if (typeof error.status !== "number") throw error;
    return { status: error.status, stdout: error.stdout.toString("utf8"),
             stderr: error.stderr.toString("utf8") };
  }
}

// cecalc-cli run from a folder, its file named as the page names it.
function runCliIn(dir, args) {
  const saved = process.cwd();
  process.chdir(dir);
  try {
    return runCli(args);
  } finally {
    process.chdir(saved);
  }
}

function readJsonLines(file) {
  return fs.readFileSync(path.join(root, "calc/testdata", file), "utf8")
    .split("\n").filter((line) => line.trim() !== "").map((line) => JSON.parse(line));
}

// The error box's rule, for the expected texts: a period after a message
// whose last character is above ".".
function errorBoxText(message) {
  return message !== "" && message.charCodeAt(message.length - 1) > 46 ? message + "." : message;
}

// Downloads go to a folder of the test's own.
async function allowDownloads(page, dir) {
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
}

async function waitForFile(file, timeoutMs = 60000) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no download ${file}`);
}

// One run of the batch panel: the file chosen, the options set, Compute,
// then the result saved. Returns the saved bytes and the panel's texts.
async function runPanel(page, file, { json = false, xlsx = false, extras = false, separator = "" } = {}) {
  const downloads = fs.mkdtempSync(path.join(work, "downloads-"));
  if (engine === "chromium") await allowDownloads(page, downloads);
  const input = await page.$("#batch-file");
  await input.uploadFile(...[].concat(file));
  await page.select("#batch-separator", separator);
  await page.click(`input[name="batch-format"][value="${xlsx ? "xlsx" : json ? "json" : "csv"}"]`);
  const extrasBox = await page.$("#batch-extras");
  if ((await extrasBox.evaluate((box) => box.checked)) !== extras) await extrasBox.click();
  await page.click("#batch-start");
  await page.waitForFunction(() => !document.getElementById("batch-download").hidden ||
                                   /Stopped|Cancelled|failed/.test(document.getElementById("batch-status").textContent),
                             { timeout: 120000 });
  const status = await page.$eval("#batch-status", (element) => element.textContent);
  const messages = await page.$eval("#batch-messages", (element) => element.textContent);
  const hint = await page.$eval("#batch-hint", (element) => element.hidden ? null : element.textContent);
  const name = await page.$eval("#batch-download", (element) => element.download);
  if (engine === "firefox") {
    // The bytes behind the Save link, where the browser's downloads are not
    // at hand: the Blob the link's address was made for (the page's policy
    // lets it fetch no blob: address).
    const bytes = await page.$eval("#batch-download", async (link) => {
      const buffer = await globalThis.cecalcTestBlobs.get(link.href).arrayBuffer();
      let text = "";
      for (const byte of new Uint8Array(buffer)) text += String.fromCharCode(byte);
      return btoa(text);
    });
    return { bytes: Buffer.from(bytes, "base64"), status, messages, hint, name };
  }
  await page.click("#batch-download");
  const saved = path.join(downloads, name);
  await waitForFile(saved);
  return { bytes: fs.readFileSync(saved), status, messages, hint, name };
}

// The extras panel's inputs: the interface's name of each condition, the
// option of cecalc-cli --extras it stands for, and the page's input.
const EXTRAS_INPUTS = {
  thickness: ["--thickness", "#thickness"],
  hydrogen: ["--hydrogen", "#hydrogen"],
  heatInput: ["--heat-input", "#heat-input"],
  arc: ["--arc", "#arc"],
  workingTemperature: ["--working-temperature", "#working-temperature"],
  joint: ["--joint", "#joint"],
  shapeFactor: ["--shape-factor", "#shape-factor"],
  t85Target: ["--t85-target", "#t85-target"],
};

function optionWords(conditions) {
  return Object.entries(conditions).map(([key, value]) => `${EXTRAS_INPUTS[key][0]}=${value}`);
}

// The command line's words in the page's: each option replaced by the key
// the page's interface gives it.
const PAGE_KEYS = [...Object.entries(EXTRAS_INPUTS).map(([key, [option]]) => [option, key]),
                   ["--extras", "extras"], ["--separator", "separator"], ["--decimal", "decimal"],
                   ["--jobs", "jobs"]];
function inKeys(text) {
  return PAGE_KEYS.reduce((result, [option, key]) => result.split(option).join(key), text);
}

// What the page says where cecalc-cli writes this on standard error: each
// message without the program's name in front and without the pointer to
// --help after a usage error, in the page's words.
function pageMessages(stderr) {
  return inKeys(stderr.replace(/^cecalc-cli: /gm, "")
    .replace(/^Try 'cecalc-cli --help' for more information\.\n/gm, ""));
}

// What the page shows for cecalc-cli --extras with these conditions: the
// lines after the report's ten, or the message after the program's name
// (of a usage error its first line) in the page's words, with the error
// box's period. status is cecalc-cli's exit status.
function nativeExtras(fields, conditions) {
  const run = runCli(["--extras", ...optionWords(conditions), "--", ...fields]);
  if (run.status === 0) {
    assert.equal(run.stderr, "");
    return { status: 0, answer: { lines: run.stdout.split("\n").slice(10).join("\n") } };
  }
  assert.equal(run.stdout, "");
  const message = run.stderr.split("\n")[0];
  assert.ok(message.startsWith("cecalc-cli: "), run.stderr);
  return { status: run.status,
           answer: { error: errorBoxText(inKeys(message.slice("cecalc-cli: ".length))) } };
}

async function setFields(page, texts) {
  await page.evaluate((ids, values) => ids.forEach((id, i) => {
    document.getElementById(id).value = values[i];
  }), fieldIds, texts);
}

// Fills the extras panel as a user does: the heat input's mode chosen, each
// condition typed into its input, the others emptied.
async function fillExtras(page, conditions) {
  await page.select("#heat-input-mode", conditions.arc !== undefined ? "arc" : "typed");
  for (const [key, [, selector]] of Object.entries(EXTRAS_INPUTS)) {
    await page.$eval(selector, (input) => { input.value = ""; });
    if (conditions[key] !== undefined) await page.type(selector, conditions[key]);
  }
}

// --- The window, as a user works it -------------------------------------

// The names the fields are read out by, in English.
const FIELD_NAMES = ["C, carbon, mass %", "Mn, manganese, mass %", "Si, silicon, mass %",
                     "Ni, nickel, mass %", "Cr, chromium, mass %", "Mo, molybdenum, mass %",
                     "V, vanadium, mass %", "Cu, copper, mass %", "B, boron, mass %",
                     "Nb, niobium, mass %", "P, phosphorus, mass %", "Co, cobalt, mass %"];

test("opens from disk with nothing from elsewhere, the window at its stored layout", { firefox: true }, async () => {
  const page = await openPage();
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]',
                                  (meta) => meta.content);
  assert.match(policy, /default-src 'none'/);
  assert.doesNotMatch(policy, /https?:|\*/);
  const layout = await page.evaluate(() => globalThis.CECALC_FORM1_LAYOUT);
  assert.equal(layout.length, 29);
  const placed = await page.evaluate((rows) => rows.slice(1).map((row) => {
    const element = document.getElementById(row.name);
    return { name: row.name, left: element.offsetLeft, top: element.offsetTop,
             width: element.offsetWidth, height: element.offsetHeight,
             text: element instanceof HTMLInputElement ? element.value : element.textContent };
  }), layout);
  for (const [i, row] of layout.slice(1).entries()) {
    assert.deepEqual(placed[i], { name: row.name, left: row.left, top: row.top, width: row.width,
                                  height: row.height, text: row.kind === "edit" ? "" : row.caption });
  }
  assert.equal(await page.$eval("#form1-caption", (element) => element.textContent),
               "碳当量计算公式系列");
  assert.equal(await page.$eval("#Label1", (element) => element.textContent), "  碳当量计算计算公式合集");
  assert.equal(await page.$eval("#Button1", (element) => element.textContent), "计算");
  assert.equal(await page.$eval("#Button2", (element) => element.textContent), "退出");
  assert.equal(await focusedId(page), "Edit1");
  const labels = await page.evaluate((ids) => ids.map((id) =>
    document.getElementById(id).getAttribute("aria-label")), fieldIds);
  assert.deepEqual(labels, FIELD_NAMES);
  await closePage(page);
});

test("typical steel: type, Tab to Calculate, Space, the report, Ctrl+C, Enter", { firefox: true }, async () => {
  const page = await openPage();
  await typeFields(page, TYPICAL_STEEL);
  await page.keyboard.press("Tab");
  assert.equal(await focusedId(page), "Button1");
  await page.keyboard.press(" ");
  assert.equal(await openDialog(page), "report-dialog");
  assert.equal(await focusedId(page), "report-ok");
  assert.equal(await page.$eval("#report-caption", (element) => element.textContent), "cecalc");
  assert.equal(await page.$eval("#report-message", (element) => element.textContent),
               TYPICAL_REPORT.replaceAll("\r", "\n"));

  // The clipboard is read through Chromium's permissions.
  if (engine === "chromium") {
    await writeClipboard(page, "before");
    await page.keyboard.down("Control");
    await page.keyboard.down("Shift");
    await page.keyboard.press("KeyC");
    await page.keyboard.up("Shift");
    assert.equal(await readClipboard(page), "before", "Ctrl+Shift+C copies nothing");
    await page.keyboard.press("KeyC");
    await page.keyboard.up("Control");
    assert.equal(await readClipboard(page), TYPICAL_CLIPBOARD);
    assert.equal(await openDialog(page), "report-dialog", "the dialog stays open");
    await page.keyboard.down("Control");
    await page.keyboard.press("KeyC");
    await page.keyboard.up("Control");
    assert.equal(await readClipboard(page), TYPICAL_CLIPBOARD, "twice gives the same");
  }

  await page.keyboard.press("Enter");
  assert.equal(await openDialog(page), null);
  assert.equal(await focusedId(page), "Button1");
  assert.deepEqual(await fieldValues(page), TYPICAL_STEEL);
  // Calculate again: the same report; Esc and a click on OK close too.
  await page.keyboard.press("Enter");
  assert.equal(await page.$eval("#report-message", (element) => element.textContent),
               TYPICAL_REPORT.replaceAll("\r", "\n"));
  await page.keyboard.press("Escape");
  assert.equal(await openDialog(page), null);
  await page.click("#Button1");
  await page.click("#report-ok");
  assert.equal(await openDialog(page), null);
  assert.equal(await focusedId(page), "Button1");
  await closePage(page);
});

test("Calculate on empty fields: the error box, the fields kept, focus back on Calculate", { firefox: true }, async () => {
  const page = await openPage();
  await page.click("#Button1");
  assert.equal(await openDialog(page), "error-box");
  assert.equal(await page.$eval("#error-message", (element) => element.textContent),
               "'' is not a valid floating point value.");
  assert.equal(await page.$eval("#error-caption", (element) => element.textContent), "cecalc");
  // While the box is open, the window takes no keys.
  await page.keyboard.type("9");
  assert.deepEqual(await fieldValues(page), Array(12).fill(""));
  await page.keyboard.press("Escape");
  assert.equal(await openDialog(page), null);
  assert.equal(await focusedId(page), "Button1");
  // Two failures in a row: two boxes, one after the other.
  await page.keyboard.press(" ");
  assert.equal(await openDialog(page), "error-box");
  await page.keyboard.press(" ");
  assert.equal(await openDialog(page), null);
  assert.deepEqual(await fieldValues(page), Array(12).fill(""));
  await closePage(page);
});

test("a field holding markup is shown as text, never run", { firefox: true }, async () => {
  const page = await openPage();
  const markup = '<b>1</b><img src=x onerror="window.pwned=1">&amp;';
  await page.evaluate(() => { window.pwned = 0; });
  await page.keyboard.type("0.1");
  await page.keyboard.press("Tab");
  await page.keyboard.type(markup);
  await page.click("#Button1");
  assert.equal(await page.$eval("#error-message", (element) => element.textContent),
               `'${markup}' is not a valid floating point value.`);
  assert.equal(await page.$eval("#error-message", (element) => element.children.length), 0);
  assert.equal(await page.evaluate(() => window.pwned), 0);
  await page.keyboard.press("Enter");
  assert.equal((await fieldValues(page))[1], markup);
  await closePage(page);
});

async function shiftTab(page) {
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
}

test("keys: Tab through the window and on, arrows on buttons, Enter in a field does nothing", { firefox: true }, async () => {
  const page = await openPage();
  await shiftTab(page);
  assert.equal(await focusedId(page), "language", "Shift+Tab from C leaves the window");
  await page.keyboard.press("Tab");
  assert.equal(await focusedId(page), "Edit1");
  await page.focus("#Button2");
  await page.keyboard.press("ArrowRight");
  assert.equal(await focusedId(page), "Edit1", "Right on Exit reaches C");
  for (let i = 0; i < 12; ++i) await page.keyboard.press("Tab");
  assert.equal(await focusedId(page), "Button1");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await focusedId(page), "Edit12", "Left on Calculate reaches Co");
  await page.keyboard.press("Tab");
  await page.keyboard.press("ArrowDown");
  assert.equal(await focusedId(page), "Button2");
  await page.keyboard.press("ArrowUp");
  assert.equal(await focusedId(page), "Button1");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  assert.equal(await focusedId(page), "separator", "Tab after Exit goes on into the panels");
  await shiftTab(page);
  assert.equal(await focusedId(page), "Button2", "Shift+Tab from the panels comes back to Exit");
  await page.keyboard.press("ArrowRight");
  // Enter in a field presses nothing.
  await page.keyboard.type("0.5");
  await page.keyboard.press("Enter");
  assert.equal(await openDialog(page), null);
  // Entering a field by keyboard selects its text; a click only places the caret.
  await page.keyboard.press("Tab");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  const selection = await page.$eval("#Edit1", (edit) => [edit.selectionStart, edit.selectionEnd]);
  assert.deepEqual(selection, [0, 3]);
  // F6 is the browser's: the page takes no key of its own outside the window.
  const taken = await page.evaluate(() => {
    const event = new KeyboardEvent("keydown", { key: "F6", bubbles: true, cancelable: true });
    return !document.activeElement.dispatchEvent(event);
  });
  assert.equal(taken, false, "F6 is left to the browser");
  await closePage(page);
});

test("the link reproduces the inputs, in the fragment", { firefox: true }, async () => {
  const page = await openPage();
  await typeFields(page, TYPICAL_STEEL);
  await page.type("#thickness", "20");
  await page.type("#hydrogen", "5");
  await page.type("#heat-input", "1.0");
  const cooling = { workingTemperature: "20", joint: "tee", shapeFactor: "0.45", t85Target: "5:15" };
  for (const [key, value] of Object.entries(cooling)) await page.type(EXTRAS_INPUTS[key][1], value);
  await page.click("#link-make");
  const link = await page.$eval("#link", (input) => input.value);
  assert.ok(link.startsWith(singleFile + "#"), link);
  await closePage(page);

  const again = await openPage(link);
  assert.deepEqual(await fieldValues(again), TYPICAL_STEEL);
  assert.equal(await again.$eval("#thickness", (input) => input.value), "20");
  await again.click("#Button1");
  assert.equal(await again.$eval("#report-message", (element) => element.textContent),
               TYPICAL_REPORT.replaceAll("\r", "\n"));
  await again.keyboard.press("Enter");
  await again.click("#extras-calculate");
  const extras = await again.$eval("#extras-result", (element) => element.textContent);
  assert.match(extras, /EN 1011-2方法B的最低预热温度（℃）为/);
  const conditions = { thickness: "20", hydrogen: "5", heatInput: "1.0", ...cooling };
  const restored = await again.evaluate((inputs) => Object.fromEntries(Object.entries(inputs).map(
    ([key, [, selector]]) => [key, document.querySelector(selector).value])), EXTRAS_INPUTS);
  assert.deepEqual(restored, { ...conditions, arc: "" });
  const native = nativeExtras(TYPICAL_STEEL, conditions);
  assert.equal(native.status, 0, native.answer.error);
  assert.equal(extras, native.answer.lines);
  assert.match(extras, /达到目标t8\/5的最大热输入/);
  // Markup in the link is text too.
  await again.goto(`${singleFile}#C=${encodeURIComponent("<i>x</i>")}`);
  await again.waitForFunction(() => document.documentElement.dataset.ready === "true");
  assert.equal(await again.$eval("#Edit1", (input) => input.value), "<i>x</i>");
  await closePage(again);
});

test("the decimal separator follows the browser language and can be changed", { firefox: true }, async () => {
  const page = await openPage(singleFile, { language: "de-DE" });
  const texts = TYPICAL_STEEL.map((text) => text.replace(".", ","));
  await typeFields(page, texts);
  await page.click("#Button1");
  assert.equal(await page.$eval("#report-message", (element) => element.textContent),
               TYPICAL_REPORT.replaceAll("\r", "\n").replaceAll("0.", "0,"));
  await page.keyboard.press("Enter");
  await page.select("#separator", ".");
  await page.click("#Button1");
  assert.equal(await page.$eval("#error-message", (element) => element.textContent),
               "'0,16' is not a valid floating point value.");
  await page.keyboard.press("Enter");
  await closePage(page);
});

test("a link opens the same in a browser of another language", async () => {
  const commas = TYPICAL_STEEL.map((text) => text.replace(".", ","));
  const cases = [
    { from: "en-US", to: "de-DE", fields: TYPICAL_STEEL, heatInput: "1.5", separator: "." },
    { from: "de-DE", to: "en-US", fields: commas, heatInput: "1,5", separator: "," },
  ];
  for (const c of cases) {
    const page = await openPage(singleFile, { language: c.from });
    await typeFields(page, c.fields);
    await fillExtras(page, { ...PREHEAT, heatInput: c.heatInput });
    await page.click("#extras-calculate");
    const extras = await page.$eval("#extras-result", (element) => element.textContent);
    assert.match(extras, /预热温度/);
    await page.click("#link-make");
    const link = await page.$eval("#link", (input) => input.value);
    await closePage(page);

    const again = await openPage(link, { language: c.to });
    assert.deepEqual(await fieldValues(again), c.fields, c.from);
    await again.click("#Button1");
    assert.equal(await again.$eval("#report-message", (element) => element.textContent),
                 TYPICAL_REPORT.replaceAll("\r", "\n").replaceAll("0.", `0${c.separator}`), c.from);
    await again.keyboard.press("Enter");
    await again.click("#extras-calculate");
    assert.equal(await again.$eval("#extras-result", (element) => element.textContent), extras, c.from);
    assert.equal(await again.$eval("#separator", (select) => select.value), c.separator);
    await closePage(again);
  }
});

test("Exit clears the fields, the panels and the link, and starts afresh", { firefox: true }, async () => {
  const page = await openPage(`${singleFile}#C=0.2&Mn=1`);
  assert.equal(await page.$eval("#Edit1", (input) => input.value), "0.2");
  // A second entry in the tab's history: Firefox closes a tab of one entry
  // as a tab a script opened, and so would Exit here.
  await page.evaluate(() => history.pushState(null, "", location.href));
  await page.type("#thickness", "20");
  await page.click("#Button2");
  assert.deepEqual(await fieldValues(page), Array(12).fill(""));
  assert.equal(await page.$eval("#thickness", (input) => input.value), "");
  assert.equal(await page.evaluate(() => location.hash), "");
  assert.equal(await page.$eval("#exit-note", (note) => note.hidden), false);
  assert.equal(await focusedId(page), "Edit1");
  await closePage(page);
});

// --- The reference vectors through the interface -------------------------

test("every report vector through cecalc.calculate", { firefox: true }, async () => {
  const page = await openPage();
  const cases = [...readJsonLines("report.jsonl"), ...readJsonLines("report-order.jsonl")];
  const answers = await page.evaluate((list) =>
    list.map((c) => cecalc.calculate(c.texts, ".")), cases);
  for (const [i, c] of cases.entries()) {
    const expected = c.error !== undefined ? { error: errorBoxText(c.error) }
                                           : { report: c.lines.join("\r") };
    assert.deepEqual(answers[i], expected, JSON.stringify(c.texts));
  }
  assert.ok(cases.length > 500);
  await closePage(page);
});

test("the interface takes numbers and lists for the conditions, and refuses other types", async () => {
  const page = await openPage();
  const answers = await page.evaluate(async (texts) => {
    const commas = texts.map((text) => text.replace(".", ","));
    const refused = async (call) => {
      try {
        await call();
        return null;
      } catch (error) {
        return `${error.name}: ${error.message}`;
      }
    };
    return {
      typed: cecalc.extras(texts, ".", { thickness: 20, hydrogen: 5, arc: [24, 200, 5, 135],
                                         workingTemperature: 100, joint: "butt",
                                         t85Target: [5, 15] }),
      text: cecalc.extras(texts, ".", { thickness: "20", hydrogen: "5", arc: "24:200:5:135",
                                        workingTemperature: "100", joint: "butt",
                                        t85Target: "5:15" }),
      // A number is written with the separator it is read with.
      comma: cecalc.extras(commas, ",", { thickness: 12.5, hydrogen: 5, heatInput: 1.5 }),
      commaText: cecalc.extras(commas, ",", { thickness: "12,5", hydrogen: "5", heatInput: "1,5" }),
      unknown: cecalc.extras(texts, ".", { jont: "tee" }),
      // A workbook or JSON Lines, not both.
      workbook: await cecalc.batch("C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n" + texts.join(",") + "\n",
                                   { xlsx: true, json: true })
        .then((r) => ({ status: r.status, stderr: r.stderr, size: r.blob.size })),
      refused: await Promise.all([
        refused(() => cecalc.extras(texts, ".", { thickness: {} })),
        refused(() => cecalc.extras(texts, ".", { thickness: NaN })),
        refused(() => cecalc.extras(texts, ".", { arc: [] })),
        refused(() => cecalc.extras(texts, ".", { t85Target: [5, [15]] })),
        refused(() => cecalc.batch("", { json: "yes" })),
        refused(() => cecalc.batch("", { xlsx: "f" })),
        refused(() => cecalc.certificates([new Blob(["{}"])], {})),
      ]),
    };
  }, TYPICAL_STEEL);
  assert.ok(answers.typed.lines.includes("达到目标t8/5的最小热输入"), JSON.stringify(answers.typed));
  assert.deepEqual(answers.typed, answers.text);
  assert.ok(answers.comma.lines.includes("EN 1011-2方法B的最低预热温度"), JSON.stringify(answers.comma));
  assert.deepEqual(answers.comma, answers.commaText);
  assert.deepEqual(answers.unknown, { error: "unknown condition 'jont'" });
  assert.deepEqual(answers.workbook, { status: 2, stderr: "give either json or xlsx, not both\n", size: 0 });
  assert.deepEqual(answers.refused, [
    "TypeError: cecalc: thickness must be a text, a finite number or a list of them",
    "TypeError: cecalc: thickness must be a text, a finite number or a list of them",
    "TypeError: cecalc: arc must be a text, a finite number or a list of them",
    "TypeError: cecalc: t85Target must be a text, a finite number or a list of them",
    "TypeError: cecalc: json must be true or false",
    "TypeError: cecalc: xlsx must be true or false",
    "TypeError: cecalc: each certificate must be a File, or a Blob with a name",
  ]);
  await closePage(page);
});

test("only \".\" and \",\" are decimal separators, for every call that takes one", async () => {
  const page = await openPage();
  const answers = await page.evaluate(async (texts) => {
    const refused = async (call) => {
      try {
        await call();
        return "accepted";
      } catch (error) {
        return `${error.name}: ${error.message}`;
      }
    };
    const csv = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n" + texts.join(",") + "\n";
    const results = {};
    for (const separator of ["1", "0", "e", "-", " ", "+", ";", "", "..", 46]) {
      results[JSON.stringify(separator)] = [
        await refused(() => cecalc.calculate(texts, separator)),
        await refused(() => cecalc.extras(texts, separator, {})),
        await refused(() => cecalc.batch(csv, { decimalSeparator: separator })),
      ];
    }
    const commas = texts.map((text) => text.replace(".", ","));
    results.point = cecalc.calculate(texts, ".");
    results.comma = cecalc.calculate(commas, ",");
    return results;
  }, TYPICAL_STEEL);
  const refusal = 'TypeError: cecalc: the decimal separator must be "." or ","';
  for (const separator of ["1", "0", "e", "-", " ", "+", ";", "", "..", 46]) {
    assert.deepEqual(answers[JSON.stringify(separator)], [refusal, refusal, refusal],
                     JSON.stringify(separator));
  }
  assert.deepEqual(answers.point, { report: TYPICAL_REPORT });
  assert.deepEqual(answers.comma, { report: TYPICAL_REPORT.replaceAll("0.", "0,") });
  await closePage(page);
});

test("every extras vector through cecalc.extras", async () => {
  const page = await openPage();
  const cases = readJsonLines("extras.jsonl");
  const answers = await page.evaluate((list) => list.map((c) => cecalc.extras(c.fields, ".", {
    thickness: c.thickness, hydrogen: c.hydrogen, heatInput: c.heat_input, arc: c.arc,
  })), cases);
  for (const [i, c] of cases.entries()) {
    let lines = `第十一个：欧洲标准EN 1011-2的碳当量CET结果为${c.cet_text}\n` +
                `第十二个：百合冈的碳当量CEN结果为${c.cen_text}\n`;
    if (c.preheat_text !== undefined) {
      lines += `EN 1011-2方法B的最低预热温度（℃）为${c.preheat_text}\n`;
      if (c.note) lines += `超出方法B适用范围的输入：${c.note}\n`;
    }
    assert.deepEqual(answers[i], { lines }, c.name);
  }
  await closePage(page);
});

// The S355 plate of the README's worked example.
const S355 = ["0.17", "1.45", "0.30", "0.10", "0.08", "0.02", "0.01", "0.12", "0.0003", "0.02",
              "0.015", "0"];
const PREHEAT = { thickness: "20", hydrogen: "5", heatInput: "1.5" };
// status: cecalc-cli's exit status, so that a case cannot turn into another
// kind unseen; contains: a part of the lines the case is there for.
const EXTRAS_CASES = [
  { name: "the worked example: butt weld, 5 to 15 s", fields: S355, status: 0,
    conditions: { thickness: "20", hydrogen: "5", heatInput: "1.0", workingTemperature: "100",
                  joint: "butt", t85Target: "5:15" }, contains: "达到目标t8/5的最小热输入" },
  { name: "a T-joint whose window has a hole", status: 0,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "tee", shapeFactor: "0.45",
                  t85Target: "5:15" }, contains: "（kJ/mm）时t8/5不在目标内" },
  { name: "a corner joint, the heat input from the arc", status: 0,
    conditions: { thickness: "20", hydrogen: "5", arc: "24:200:5:135", workingTemperature: "150",
                  joint: "Corner", shapeFactor: "0.8" }, contains: "t8/5的热流为" },
  { name: "bead on a thin plate: two-dimensional heat flow", status: 0,
    conditions: { thickness: "5", hydrogen: "10", heatInput: "2", workingTemperature: "20",
                  joint: "bead" }, contains: "t8/5的热流为2D" },
  { name: "an unknown joint", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "lap" } },
  { name: "a joint name holding markup", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "<b>tee</b>" } },
  { name: "a reversed target", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "bead", t85Target: "15:5" } },
  { name: "a target of one time", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "bead", t85Target: "5" } },
  { name: "a target time of zero", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "bead", t85Target: "0:5" } },
  { name: "a target the corner joint's t8/5 jumps across", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "corner", shapeFactor: "0.9",
                  t85Target: "7:8" } },
  { name: "a working temperature of 500 °C", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "500", joint: "bead" } },
  { name: "a working temperature that is not a number", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "2O", joint: "bead" } },
  { name: "a corner joint without its shape factor", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "corner" } },
  { name: "a T-joint's shape factor out of range", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "tee", shapeFactor: "0.7" } },
  { name: "a shape factor for a joint with fixed factors", status: 1,
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "butt", shapeFactor: "0.9" } },
  { name: "the cooling inputs without the preheat's", status: 2,
    conditions: { workingTemperature: "20", joint: "tee" } },
  { name: "the cooling inputs with part of the preheat's", status: 2,
    conditions: { thickness: "20", workingTemperature: "20", joint: "bead" } },
  { name: "no joint", status: 2, conditions: { ...PREHEAT, workingTemperature: "20" } },
  { name: "a bad field and a usage error: the usage error first", status: 2,
    fields: ["abc", ...TYPICAL_STEEL.slice(1)], conditions: { ...PREHEAT, joint: "bead" } },
  { name: "a bad field and good conditions: the field's error", status: 1,
    fields: ["abc", ...TYPICAL_STEEL.slice(1)],
    conditions: { ...PREHEAT, workingTemperature: "20", joint: "bead" } },
];

test("the cooling time through cecalc.extras and the extras panel is cecalc-cli --extras", { firefox: true }, async () => {
  const page = await openPage();
  await page.select("#separator", ".");
  for (const c of EXTRAS_CASES) {
    const fields = c.fields || TYPICAL_STEEL;
    const native = nativeExtras(fields, c.conditions);
    assert.equal(native.status, c.status, `${c.name}: ${JSON.stringify(native.answer)}`);
    if (c.contains) assert.ok(native.answer.lines.includes(c.contains), c.name);
    const answer = await page.evaluate((texts, conditions) => cecalc.extras(texts, ".", conditions),
                                       fields, c.conditions);
    assert.deepEqual(answer, native.answer, c.name);

    // Typed into the panel in Chromium for every case, in Firefox (whose
    // keys go one by one over its protocol) for the first few.
    if (engine === "firefox" && EXTRAS_CASES.indexOf(c) >= 4) continue;
    await setFields(page, fields);
    await fillExtras(page, c.conditions);
    await page.click("#extras-calculate");
    const shown = await page.$eval("#extras-result", (element) => ({
      text: element.textContent, error: element.classList.contains("error"),
      children: element.children.length }));
    assert.deepEqual(shown, { text: native.answer.lines ?? native.answer.error,
                              error: native.status !== 0, children: 0 }, c.name);
  }
  await closePage(page);
});

// A file whose rows bring cooling inputs of their own, good and bad, beside
// the options that serve the rest.
function coolingFile() {
  const rows = execFileSync(generator, ["300", "11"]).toString("utf8").trimEnd().split("\n");
  const own = [["", "", ""], ["150", "butt", ""], ["20", "tee", "0.5"], ["", "corner", ""],
               ["600", "bead", ""], ["20", "lap", ""], ["", "Corner", "0.8"]];
  const text = rows.map((row, i) =>
    [row, ...(i === 0 ? ["working_temperature_c", "joint", "shape_factor_f2"]
                      : own[i % own.length])].join(",")).join("\n") + "\n";
  const file = path.join(work, "cooling.csv");
  fs.writeFileSync(file, text);
  return file;
}

const BATCH_COOLING = { ...PREHEAT, workingTemperature: "100", joint: "tee", shapeFactor: "0.45",
                        t85Target: "5:15" };

test("cecalc.batch takes the cooling options as cecalc-cli --csv --extras does", { firefox: true }, async () => {
  const file = coolingFile();
  const text = fs.readFileSync(file, "utf8");
  const page = await openPage();
  const runs = [
    { json: false, conditions: BATCH_COOLING, status: 1 },
    { json: true, conditions: BATCH_COOLING, status: 1 },
    { json: false, conditions: { ...BATCH_COOLING, arc: "24:200:5:135", heatInput: undefined },
      status: 1 },
    { json: false, conditions: { ...BATCH_COOLING, t85Target: "15:5" }, status: 2 },
    { json: false, conditions: { workingTemperature: "20" }, status: 2, extras: false },
  ];
  for (const run of runs) {
    const conditions = Object.fromEntries(
      Object.entries(run.conditions).filter(([, value]) => value !== undefined));
    const extras = run.extras !== false;
    const native = runCliIn(work, ["--csv", ...(run.json ? ["--json"] : []),
                                   ...(extras ? ["--extras"] : []), ...optionWords(conditions),
                                   "--jobs", "1", "cooling.csv"]);
    assert.equal(native.status, run.status, native.stderr);
    if (run.status === 1) assert.match(native.stdout, /T85_S/);
    const answer = await page.evaluate((input, options) =>
      cecalc.batch(input, options).then((r) => ({ status: r.status, stderr: r.stderr, output: r.output })),
      text, { ...conditions, json: run.json, extras, decimalSeparator: ".", name: "cooling.csv" });
    assert.deepEqual(answer, { status: native.status, stderr: pageMessages(native.stderr),
                               output: inKeys(native.stdout) }, JSON.stringify(run));
  }
  await closePage(page);
});

test("the batch panel passes the extras panel's cooling inputs when its box is checked", async () => {
  const file = coolingFile();
  const page = await openPage();
  await page.select("#separator", ".");
  await fillExtras(page, BATCH_COOLING);
  for (const extras of [true, false]) {
    const native = runCliIn(work, ["--csv", ...(extras ? ["--extras", ...optionWords(BATCH_COOLING)] : []),
                                   "--jobs", "1", "cooling.csv"]);
    const run = await runPanel(page, file, { extras });
    assert.ok(run.bytes.equals(Buffer.from(inKeys(native.stdout), "utf8")),
              `the outputs differ (${run.bytes.length} and ${Buffer.byteLength(native.stdout)} bytes)`);
    assert.equal(run.messages, pageMessages(native.stderr));
    assert.match(run.status, new RegExp(`exit status ${native.status}`));
  }
  await closePage(page);
});

// --- The batch panel against cecalc-cli ----------------------------------

let compositions;  // a generated file of 20,000 rows
function compositionFile() {
  if (!compositions) {
    compositions = path.join(work, "heats.csv");
    fs.writeFileSync(compositions, execFileSync(generator, ["20000", "7"], { maxBuffer: 1 << 30 }));
  }
  return compositions;
}

for (const options of [{ json: false, extras: false }, { json: true, extras: false },
                       { json: false, extras: true }, { json: true, extras: true }]) {
  const flags = ["--csv", ...(options.json ? ["--json"] : []),
                 ...(options.extras ? ["--extras"] : [])];
  test(`the batch panel on 20,000 rows is cecalc-cli ${flags.join(" ")} byte for byte`,
       { firefox: !options.json && !options.extras }, async () => {
    const file = compositionFile();
    const native = runCli([...flags, "--jobs", "1", file]);
    assert.equal(native.status, 0, native.stderr);
    const page = await openPage();
    const run = await runPanel(page, file, options);
    assert.equal(run.name, options.json ? "heats-ce.jsonl" : "heats-ce.csv");
    assert.ok(run.bytes.equals(Buffer.from(native.stdout, "utf8")),
              `the outputs differ (${run.bytes.length} and ${Buffer.byteLength(native.stdout)} bytes)`);
    assert.match(run.status, /exit status 0/);
    await closePage(page);
  });
}

test("a file larger than the worker's reads and output buffers is cecalc-cli --csv", async () => {
  // 100,000 rows: several reads of the input (at most 1 MiB each) and
  // several buffers of output, so that records and output lines straddle
  // their ends. The file is chosen
  // as a user would, and the output compared by its digest.
  const file = path.join(work, "large.csv");
  fs.writeFileSync(file, execFileSync(generator, ["100000", "13"], { maxBuffer: 1 << 30 }));
  const native = execFileSync(cli, ["--csv", "--jobs", "1", file], { maxBuffer: 1 << 30 });
  const page = await openPage();
  await (await page.$("#batch-file")).uploadFile(file);
  const answer = await page.evaluate(async () => {
    const input = document.getElementById("batch-file").files[0];
    const result = await cecalc.batch(input, { decimalSeparator: ".", text: false });
    const digest = await crypto.subtle.digest("SHA-256", await result.blob.arrayBuffer());
    return { status: result.status, stderr: result.stderr, size: result.blob.size,
             sha256: Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("") };
  });
  assert.deepEqual(answer, { status: 0, stderr: "", size: native.length,
                             sha256: crypto.createHash("sha256").update(native).digest("hex") });
  await closePage(page);
});

// The page's bound on a held result, in these tests: 1 MiB, which the
// 20,000 rows' output is well above.
const SMALL_LIMIT = { heldOutputLimit: 1 << 20 };

test("a held result larger than the page keeps is refused with the limit; written to a stream it is whole", async () => {
  const file = compositionFile();
  const native = execFileSync(cli, ["--csv", "--json", "--extras", "--jobs", "1", file],
                              { maxBuffer: 1 << 30 });
  assert.ok(native.length > 4 * SMALL_LIMIT.heldOutputLimit);
  const page = await openPage(singleFile, { hooks: SMALL_LIMIT });
  await (await page.$("#batch-file")).uploadFile(file);
  const answer = await page.evaluate(async () => {
    const input = document.getElementById("batch-file").files[0];
    const options = { json: true, extras: true, decimalSeparator: "." };
    const outcome = (promise) => promise.then((result) => ({ result }),
                                              (error) => ({ error: `${error.name}: ${error.message}`,
                                                            limit: error.limit, lost: error.lost }));
    const held = await outcome(cecalc.batch(input, options));

    const chunks = [];
    let closed = false;
    const stream = new WritableStream({
      write(chunk) { chunks.push(chunk.slice()); },
      close() { closed = true; },
    });
    const { result } = await outcome(cecalc.batch(input, { ...options, output: stream }));
    const digest = await crypto.subtle.digest("SHA-256", await new Blob(chunks).arrayBuffer());
    const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");

    // A stream that cannot take the second piece: the run ends with its error.
    let writes = 0;
    const full = new WritableStream({
      write() { if (++writes === 2) throw new Error("the disk is full"); },
    });
    const failed = await outcome(cecalc.batch(input, { ...options, output: full }));

    // Cancelled while it writes: the stream is aborted, not closed.
    const controller = new AbortController();
    let aborted = false;
    let cancelledClosed = false;
    const cancelled = new WritableStream({
      write() { controller.abort(); },
      close() { cancelledClosed = true; },
      abort() { aborted = true; },
    });
    const cancel = await outcome(cecalc.batch(input, { ...options, output: cancelled,
                                                       signal: controller.signal }));
    const after = await cecalc.batch("C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n0.1,1,0,0,0,0,0,0,0,0,0,0\n",
                                     { decimalSeparator: "." });
    return { held, result, closed, pieces: chunks.length, sha256, failed: failed.error,
             cancel: cancel.error, aborted, cancelledClosed, after: [after.status, after.blob.size > 0] };
  });
  assert.deepEqual(answer, {
    held: { error: "ResultTooLargeError: cecalc: the result is larger than 1 MiB, more than this " +
                   "browser can hand over as a download; write it to a file as it is computed, or " +
                   "run cecalc-cli", limit: SMALL_LIMIT.heldOutputLimit, lost: null },
    result: { status: 0, stderr: "", rows: 20000, failed: 0, written: native.length },
    closed: true,
    pieces: answer.pieces,
    sha256: crypto.createHash("sha256").update(native).digest("hex"),
    failed: "Error: the disk is full",
    cancel: "AbortError: The batch run was cancelled",
    aborted: true,
    cancelledClosed: false,
    after: [0, true],
  });
  assert.ok(answer.pieces > 1, `${answer.pieces} pieces`);
  await closePage(page);
});

test("a result of over 500 MiB held is refused, at the page's bound and where the browser lost it", async () => {
  // 2.1 million rows, 203 MB: about 518 MiB of output, which Chromium
  // loses when it holds it as the page's Blobs.
  // Written straight to files: gathered through a pipe, half a gigabyte
  // takes node several times as long as the program.
  const toFile = (program, args, file) => {
    const fd = fs.openSync(file, "w");
    try {
      execFileSync(program, args, { stdio: ["ignore", fd, "inherit"] });
    } finally {
      fs.closeSync(fd);
    }
  };
  const file = path.join(work, "huge.csv");
  const nativeFile = path.join(work, "huge-native.csv");
  toFile(generator, ["2100000", "23"], file);
  toFile(cli, ["--csv", "--jobs", "1", file], nativeFile);
  const nativeSize = fs.statSync(nativeFile).size;
  assert.ok(nativeSize > 500 * (1 << 20), `${nativeSize} bytes`);
  const sha256 = crypto.createHash("sha256").update(fs.readFileSync(nativeFile)).digest("hex");
  fs.rmSync(nativeFile);
  const held = (page) => page.evaluate(async () => {
    const input = document.getElementById("batch-file").files[0];
    try {
      const result = await cecalc.batch(input, { decimalSeparator: ".", text: false });
      const digest = await crypto.subtle.digest("SHA-256", await result.blob.arrayBuffer());
      return { status: result.status, size: result.blob.size,
               sha256: Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("") };
    } catch (error) {
      return { error: error.name, message: error.message, limit: error.limit, lost: error.lost };
    }
  });
  // At the page's own bound.
  const page = await openPage();
  await (await page.$("#batch-file")).uploadFile(file);
  assert.deepEqual(await held(page), {
    error: "ResultTooLargeError", message: "cecalc: the result is larger than 400 MiB, more than " +
      "this browser can hand over as a download; write it to a file as it is computed, or run cecalc-cli",
    limit: 400 * (1 << 20), lost: null });
  await closePage(page);
  // Past it, which a test hook lifts: whole, or refused as lost, and never
  // handed over as if the browser had it.
  const unbound = await openPage(singleFile, { hooks: { heldOutputLimit: 2 ** 40 } });
  await (await unbound.$("#batch-file")).uploadFile(file);
  const answer = await held(unbound);
  if (answer.error === undefined) {
    assert.deepEqual(answer, { status: 0, size: nativeSize, sha256 });
  } else {
    assert.deepEqual(answer, { error: "ResultTooLargeError", message: "cecalc: this browser could " +
      `not keep the result of ${(nativeSize / (1 << 20)).toFixed(1)} MiB to hand over as a ` +
      "download; write it to a file as it is computed, or run cecalc-cli",
      limit: 2 ** 40, lost: nativeSize });
    // The panel says so, and offers no Save link.
    await unbound.select("#separator", ".");
    assert.deepEqual(await computeInPanel(unbound, file), {
      status: `Stopped: this browser could not keep the result of ${(nativeSize / (1 << 20)).toFixed(1)} ` +
        "MiB to hand over as a download (the page holds at most 1048576 MiB, this browser less). " +
        "“Compute into a file…” writes it to a file as it is computed.",
      messages: "", save: null });
  }
  await closePage(unbound);
  fs.rmSync(file);
});

test("the batch panel writes the result into the file picked, where a held one is too large", async () => {
  const file = compositionFile();
  const native = execFileSync(cli, ["--csv", "--json", "--extras", "--jobs", "1", file],
                              { maxBuffer: 1 << 30 });
  // Served, where the browser's own file system for pages is at hand: the
  // picker (which a headless browser cannot show) hands out a file there.
  const server = await serve(pageDir, 0);
  try {
    const page = await openPage(`http://127.0.0.1:${server.address().port}/`, { hooks: SMALL_LIMIT });
    await page.evaluate(() => {
      window.pickerOptions = [];
      window.showSaveFilePicker = async (options) => {
        window.pickerOptions.push(options);
        const folder = await navigator.storage.getDirectory();
        return folder.getFileHandle(options.suggestedName, { create: true });
      };
    });
    await page.select("#separator", ".");
    await (await page.$("#batch-file")).uploadFile(file);
    await page.click('input[name="batch-format"][value="json"]');
    await page.click("#batch-extras");
    const finished = () => page.waitForFunction(() => /^(Finished|Stopped|Cancelled|No file)/.test(
      document.getElementById("batch-status").textContent), { timeout: 120000 });
    await page.click("#batch-save-start");
    await finished();
    const written = await page.evaluate(async () => {
      const folder = await navigator.storage.getDirectory();
      const bytes = await (await (await folder.getFileHandle("heats-ce.jsonl")).getFile()).arrayBuffer();
      const digest = await crypto.subtle.digest("SHA-256", bytes);
      return {
        status: document.getElementById("batch-status").textContent,
        save: document.getElementById("batch-download").hidden,
        suggested: window.pickerOptions.map((options) => options.suggestedName),
        size: bytes.byteLength,
        sha256: Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join(""),
      };
    });
    assert.deepEqual(written, {
      status: `Finished: every row computed (exit status 0). Written to heats-ce.jsonl (${native.length} bytes).`,
      save: true, suggested: ["heats-ce.jsonl"], size: native.length,
      sha256: crypto.createHash("sha256").update(native).digest("hex") });

    // Held for the Save link, the same result is refused, with the limit.
    await page.click("#batch-start");
    await finished();
    assert.deepEqual(await page.evaluate(() => [document.getElementById("batch-status").textContent,
                                                document.getElementById("batch-download").hidden]),
                     ["Stopped: the result is larger than this browser can hand over as a download " +
                      "(at most 1 MiB). “Compute into a file…” writes it to a file as it is computed.",
                      true]);
    await closePage(page);
  } finally {
    server.close();
  }
});

test("the save picker closed without a file computes nothing", async () => {
  // The browser's own picker: headless, it ends as a user's Cancel does.
  const page = await openPage();
  await (await page.$("#batch-file")).uploadFile(compositionFile());
  assert.equal(await page.$eval("#batch-save-start", (button) => button.hidden), false);
  await page.click("#batch-save-start");
  await page.waitForFunction(() => document.getElementById("batch-status").textContent !== "");
  assert.deepEqual(await page.evaluate(() => ({
    status: document.getElementById("batch-status").textContent,
    save: document.getElementById("batch-download").hidden,
    buttons: ["batch-start", "batch-save-start", "batch-cancel"].map((id) =>
      document.getElementById(id).disabled),
  })), { status: "No file chosen: nothing was computed.", save: true, buttons: [false, false, true] });
  await closePage(page);
});

test("bad files get the command line's status and messages, and the page stays usable", { firefox: true }, async () => {
  const header = "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n";
  const files = {
    "empty.csv": Buffer.alloc(0),
    "binary.csv": Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 131 + 7) % 256)),
    "not-csv.csv": Buffer.from("this is not a table\n\"open quote,\n"),
    "some-bad.csv": Buffer.from(header + "0.1,1,0,0,0,0,0,0,0,0,0,0\nabc,1,0,0,0,0,0,0,0,0,0,0\n"),
  };
  const page = await openPage();
  for (const [name, bytes] of Object.entries(files)) {
    const file = path.join(work, name);
    fs.writeFileSync(file, bytes);
    const native = runCliIn(work, ["--csv", "--jobs", "1", name]);
    const answer = await page.evaluate(async (text, fileName) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const result = await cecalc.batch(bytes, { decimalSeparator: ".", name: fileName });
      return { status: result.status, stderr: result.stderr, output: result.output };
    }, bytes.toString("base64"), name);
    assert.deepEqual(answer, { status: native.status, stderr: pageMessages(native.stderr),
                               output: native.stdout }, name);
  }
  assert.deepEqual(await page.evaluate(() => cecalc.calculate(Array(12).fill("0"), ".").report.split("\r").length), 10);
  await closePage(page);

});

// Compute in the batch panel on a file, up to the status line's last word.
async function computeInPanel(page, file, done = /^(Finished|Stopped|Cancelled)/) {
  await (await page.$("#batch-file")).uploadFile(file);
  await page.click("#batch-start");
  await page.waitForFunction((pattern) => new RegExp(pattern).test(
    document.getElementById("batch-status").textContent), { timeout: 120000 }, done.source);
  return page.evaluate(() => ({
    status: document.getElementById("batch-status").textContent,
    messages: document.getElementById("batch-messages").textContent,
    save: document.getElementById("batch-download").hidden ? null
      : document.getElementById("batch-download").textContent,
  }));
}

test("a run that stopped before writing anything offers nothing to save", async () => {
  const files = {
    "empty.csv": "",
    "no-elements.csv": "heat,grade\nH1,S235\n",
    "no-separator.csv": "C;Mn;Si;Ni;Cr;Mo;V;Cu;B;Nb;P;Co\n",
  };
  const page = await openPage();
  for (const [name, text] of Object.entries(files)) {
    fs.writeFileSync(path.join(work, name), text);
    const native = runCliIn(work, ["--csv", "--jobs", "1", ...(name === "no-separator.csv" ? ["--separator", "tab"] : []), name]);
    assert.deepEqual([native.status, native.stdout], [2, ""], name);
    await page.select("#batch-separator", name === "no-separator.csv" ? "tab" : "");
    assert.deepEqual(await computeInPanel(page, path.join(work, name)), {
      status: "Stopped: the file could not be computed (exit status 2).",
      messages: pageMessages(native.stderr), save: null }, name);
  }
  await closePage(page);
});

test("a file cut while it is read stops the run, which offers the rows before", async () => {
  const file = path.join(work, "cut.csv");
  fs.writeFileSync(file, execFileSync(generator, ["600000", "17"], { maxBuffer: 1 << 30 }));
  const native = execFileSync(cli, ["--csv", "--jobs", "1", file], { maxBuffer: 1 << 30 });
  const downloads = fs.mkdtempSync(path.join(work, "downloads-"));
  const page = await openPage();
  await allowDownloads(page, downloads);
  await page.select("#separator", ".");
  await (await page.$("#batch-file")).uploadFile(file);
  await page.click("#batch-start");
  await page.waitForFunction(() => /^[1-9]\d* %$/.test(document.getElementById("batch-status").textContent),
                             { polling: 5 });
  fs.truncateSync(file, 1000);
  await page.waitForFunction(() => /^(Finished|Stopped)/.test(document.getElementById("batch-status").textContent),
                             { timeout: 120000 });
  const shown = await page.evaluate(() => ({
    status: document.getElementById("batch-status").textContent,
    messages: document.getElementById("batch-messages").textContent,
    save: document.getElementById("batch-download").textContent,
  }));
  assert.deepEqual(shown, { status: "Stopped: the file could not be computed (exit status 2).",
                            messages: "cannot read cut.csv\n",
                            save: "Save what was written before it stopped (cut-ce.csv)" });
  await page.click("#batch-download");
  await waitForFile(path.join(downloads, "cut-ce.csv"));
  const saved = fs.readFileSync(path.join(downloads, "cut-ce.csv"));
  assert.ok(saved.length > 0 && saved.length < native.length, `${saved.length} bytes`);
  assert.ok(native.subarray(0, saved.length).equals(saved), "the rows before are cecalc-cli's");
  assert.equal(saved[saved.length - 1], 10, "whole rows only");
  await closePage(page);
});

test("semicolon and tab files, found from the header or chosen, as cecalc-cli reads them", async () => {
  const csv = execFileSync(generator, ["200", "5"]).toString("utf8");
  const files = {
    // Spreadsheets write a decimal comma between semicolons.
    "semicolon.csv": csv.replaceAll(",", ";").replaceAll(".", ","),
    "tab.tsv": csv.replaceAll(",", "\t"),
  };
  const page = await openPage();
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(work, name);
    fs.writeFileSync(file, text);
    const native = runCliIn(work, ["--csv", "--jobs", "1", name]);
    assert.equal(native.status, 0, native.stderr);
    const found = await page.evaluate((input, fileName) =>
      cecalc.batch(input, { decimalSeparator: ".", name: fileName })
        .then((r) => ({ status: r.status, stderr: r.stderr, output: r.output })), text, name);
    assert.deepEqual(found, { status: 0, stderr: "", output: native.stdout }, name);
  }
  // Semicolons with decimal points: every row fails, and the message says
  // how to read them; the key decimal does, as --decimal.
  fs.writeFileSync(path.join(work, "semicolon-points.csv"), csv.replaceAll(",", ";"));
  const points = fs.readFileSync(path.join(work, "semicolon-points.csv"), "utf8");
  for (const decimal of [undefined, "point", "comma"]) {
    const native = runCliIn(work, ["--csv", "--jobs", "1", ...(decimal ? ["--decimal", decimal] : []),
                                   "semicolon-points.csv"]);
    assert.equal(native.status, decimal === "point" ? 0 : 1, native.stderr);
    if (decimal === undefined) assert.match(native.stderr, /give --decimal point\n$/);
    const answer = await page.evaluate((input, key) =>
      cecalc.batch(input, { decimalSeparator: ".", name: "semicolon-points.csv", decimal: key })
        .then((r) => ({ status: r.status, stderr: r.stderr, output: r.output })), points, decimal);
    assert.deepEqual(answer, { status: native.status, stderr: pageMessages(native.stderr),
                               output: native.stdout }, `decimal ${decimal}`);
  }
  // Chosen in the panel, as --separator.
  const run = await runPanel(page, path.join(work, "semicolon.csv"), { separator: "semicolon" });
  const native = runCliIn(work, ["--csv", "--jobs", "1", "--separator", "semicolon", "semicolon.csv"]);
  assert.ok(run.bytes.equals(Buffer.from(native.stdout, "utf8")), "the panel's output differs");
  await closePage(page);
});

test("a run whose every row failed says so, with a hint where the file's decimal separator is the other", async () => {
  const csv = execFileSync(generator, ["200", "5"]).toString("utf8");
  const rows = csv.trimEnd().split("\n").length - 1;
  // The file with the carbon content (the third column) of the rows that
  // spoils picks spoilt.
  assert.match(csv, /^heat,grade,C,/);
  const spoilt = (spoils) => csv.split("\n").map((line, i) =>
    i > 0 && line !== "" && spoils(i) ? line.replace(/^([^,]*,[^,]*,)[^,]*/, "$1abc") : line).join("\n");
  const files = {
    // Decimal commas between tabs, read with ".".
    "commas.tsv": csv.replaceAll(",", "\t").replaceAll(".", ","),
    // Decimal points between commas, read with ",", as a browser in German reads them.
    "points.csv": csv,
    // Every row's carbon content is no number at all.
    "no-numbers.csv": spoilt(() => true),
    // Every other row's.
    "some.csv": spoilt((i) => i % 2 === 0),
  };
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(work, name), text);
  const page = await openPage();
  const everyRow = "Finished: every row failed, each says why in its error column (exit status 1).";
  const someRows = "Finished: some rows failed, each says why in its error column (exit status 1).";
  const hint = (page, file) => `Every row failed with “${page}” as the decimal separator, and the ` +
    `file's first rows compute with “${file}”: its numbers look written with a decimal ` +
    `${file === "," ? "comma" : "point"}. Choose “${file}” under Decimal separator above and compute again.`;
  const runs = [
    { file: "commas.tsv", separator: ".", status: everyRow, hint: hint(".", ","), failed: rows },
    { file: "commas.tsv", separator: ".", extras: true, status: everyRow, hint: hint(".", ","),
      failed: rows },
    { file: "points.csv", separator: ",", status: everyRow, hint: hint(",", "."), failed: rows },
    { file: "no-numbers.csv", separator: ".", status: everyRow, hint: null, failed: rows },
    { file: "no-numbers.csv", separator: ",", status: everyRow, hint: null, failed: rows },
    { file: "some.csv", separator: ".", status: someRows, hint: null, failed: rows / 2 },
  ];
  await fillExtras(page, PREHEAT);
  for (const run of runs) {
    await page.select("#separator", run.separator);
    const shown = await runPanel(page, path.join(work, run.file), { extras: run.extras });
    assert.deepEqual({ status: shown.status, messages: shown.messages, hint: shown.hint },
                     { status: run.status, messages: `${run.failed} of ${rows} rows failed\n`,
                       hint: run.hint }, JSON.stringify(run));
  }
  // As the hint says: the other separator computes every row.
  await page.select("#separator", ",");
  const again = await runPanel(page, path.join(work, "commas.tsv"));
  assert.deepEqual([again.status, again.messages, again.hint],
                   ["Finished: every row computed (exit status 0).", "", null]);
  await closePage(page);
});

test("the batch can be cancelled, and the page goes on", async () => {
  const big = path.join(work, "big.csv");
  fs.writeFileSync(big, execFileSync(generator, ["300000", "3"], { maxBuffer: 1 << 30 }));
  const page = await openPage();
  await (await page.$("#batch-file")).uploadFile(big);
  await page.click("#batch-start");
  await page.waitForFunction(() => !document.getElementById("batch-progress").hidden);
  await page.click("#batch-cancel");
  await page.waitForFunction(() => document.getElementById("batch-status").textContent === "Cancelled.");
  assert.equal(await page.$eval("#batch-download", (link) => link.hidden), true);
  // The next runs start afresh, the second in the worker the first leaves.
  const small = path.join(work, "after-cancel.csv");
  fs.writeFileSync(small, execFileSync(generator, ["3000", "4"]));
  for (const flags of [["--extras"], ["--json"]]) {
    const native = runCli(["--csv", "--jobs", "1", ...flags, small]);
    const run = await page.evaluate((text, json) =>
      cecalc.batch(text, { json, extras: !json, decimalSeparator: "." })
        .then((r) => [r.status, r.stderr, r.output]), fs.readFileSync(small, "utf8"), flags[0] === "--json");
    assert.deepEqual(run, [0, "", native.stdout], flags.join(" "));
  }
  await page.focus("#Edit1");
  await typeFields(page, TYPICAL_STEEL);
  await page.click("#Button1");
  assert.equal(await page.$eval("#report-message", (element) => element.textContent),
               TYPICAL_REPORT.replaceAll("\r", "\n"));
  await closePage(page);
});

// --- Mill certificates ---------------------------------------------------------

const certificateDir = path.join(root, "commands/testdata/certificates");
const certificateNames = fs.readdirSync(certificateDir).sort();

// cecalc.certificates on files given by name and bytes (base64), as Files.
async function pageCertificates(page, files, options) {
  return page.evaluate(async (list, opts) => {
    const files = list.map(([name, data]) =>
      new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    const result = await cecalc.certificates(files, { decimalSeparator: ".", ...opts });
    return { status: result.status, stderr: result.stderr, output: result.output,
             rows: result.rows, failed: result.failed };
  }, files.map(([name, bytes]) => [name, bytes.toString("base64")]), options);
}

for (const options of [{ json: false, extras: false }, { json: true, extras: false },
                       { json: false, extras: true }]) {
  const flags = [...(options.json ? ["--json"] : []), ...(options.extras ? ["--extras"] : [])];
  test(`certificates chosen together in the batch panel are cecalc-cli --certificates ${flags.join(" ")}`, async () => {
    const native = runCliIn(certificateDir, ["--certificates", "--jobs", "1", ...flags, ...certificateNames]);
    assert.equal(native.status, 0, native.stderr);
    const page = await openPage();
    const run = await runPanel(page, certificateNames.map((name) => path.join(certificateDir, name)), options);
    assert.equal(run.name, options.json ? "certificates-ce.jsonl" : "certificates-ce.csv");
    assert.equal(run.bytes.toString("utf8"), native.stdout);
    assert.match(run.status, /exit status 0/);
    // One certificate alone is saved under its own name.
    const one = await runPanel(page, path.join(certificateDir, "mc-0.5-plate.xml"), options);
    assert.equal(one.name, options.json ? "mc-0.5-plate-ce.jsonl" : "mc-0.5-plate-ce.csv");
    assert.equal(one.bytes.toString("utf8"),
                 runCliIn(certificateDir, ["--certificates", ...flags, "mc-0.5-plate.xml"]).stdout);
    await closePage(page);
  });
}

test("cecalc.certificates: the options, bad files and their rows, as cecalc-cli --certificates", async () => {
  const dir = fs.mkdtempSync(path.join(work, "certificates-"));
  const files = certificateNames.map((name) => [name, fs.readFileSync(path.join(certificateDir, name))]);
  files.push(["cut.json", Buffer.from('{"Certificate": {"CommercialTransaction": {')],
             ["table.xml", Buffer.from("<table><row>1</row></table>")],
             ["heats.json", Buffer.from("C,Mn\n0.1,1\n")]);
  for (const [name, bytes] of files) fs.writeFileSync(path.join(dir, name), bytes);
  const names = files.map(([name]) => name);
  const page = await openPage();
  for (const [options, flags] of [
    [{}, []],
    [{ belowLimit: "zero", separator: "semicolon", decimal: "comma" },
     ["--below-limit", "zero", "--separator", "semicolon", "--decimal", "comma"]],
    [{ extras: true, hydrogen: "5", heatInput: "1.2", json: true },
     ["--extras", "--hydrogen", "5", "--heat-input", "1.2", "--json"]],
  ]) {
    const native = runCliIn(dir, ["--certificates", "--jobs", "1", ...flags, ...names]);
    assert.equal(native.status, 1, native.stderr);
    const answer = await pageCertificates(page, files, options);
    assert.deepEqual(answer, { status: 1, stderr: pageMessages(native.stderr), output: native.stdout,
                               rows: 9, failed: 3 }, JSON.stringify(options));
  }
  // Usage errors, before any file, in the page's keys.
  for (const [options, flags] of [[{ belowLimit: "half" }, ["--below-limit", "half"]],
                                  [{ thickness: "10" }, ["--thickness", "10"]]]) {
    const native = runCliIn(dir, ["--certificates", ...flags, ...names]);
    const answer = await pageCertificates(page, files, options);
    assert.equal(answer.status, native.status);
    assert.equal(answer.output, "");
  }
  assert.deepEqual(await pageCertificates(page, files, { belowLimit: "half" }).then((a) => a.stderr),
                   "belowLimit needs limit or zero, not 'half'\n");
  await closePage(page);
});

test("a certificate the browser cannot read gets its row; progress and Cancel as for a CSV file", async () => {
  const dir = fs.mkdtempSync(path.join(work, "certificates-"));
  for (const name of certificateNames) fs.copyFileSync(path.join(certificateDir, name), path.join(dir, name));
  const gone = path.join(dir, "gone.json");
  fs.copyFileSync(path.join(certificateDir, "mc-0.4-tube.json"), gone);
  // Beyond the largest certificate read: said by its size, not read.
  const big = path.join(dir, "zz-big.xml");
  fs.closeSync(fs.openSync(big, "w"));
  fs.truncateSync(big, 65 << 20);
  const page = await openPage();
  const downloads = fs.mkdtempSync(path.join(work, "downloads-"));
  await allowDownloads(page, downloads);
  await (await page.$("#batch-file")).uploadFile(gone, ...certificateNames.map((name) => path.join(dir, name)), big);
  fs.rmSync(gone);
  await page.click("#batch-start");
  await page.waitForFunction(() => /^Finished/.test(document.getElementById("batch-status").textContent),
                             { timeout: 60000 });
  const native = runCliIn(dir, ["--certificates", "gone.json", ...certificateNames, "zz-big.xml"]);
  await page.click("#batch-download");
  await waitForFile(path.join(downloads, "certificates-ce.csv"));
  const saved = fs.readFileSync(path.join(downloads, "certificates-ce.csv"), "utf8");
  const [header, goneRow, ...rows] = saved.split("\n");
  const [nativeHeader, nativeGone, ...nativeRows] = native.stdout.split("\n");
  assert.equal(header, nativeHeader);
  assert.deepEqual(rows, nativeRows);
  assert.ok(rows.some((row) => row.endsWith(",zz-big.xml: is 65.0 MiB; a certificate is read up to 64 MiB")));
  const cells = nativeGone.slice(0, nativeGone.indexOf(",gone.json: cannot be read: No such file"));
  assert.ok(cells.startsWith("gone.json,"), nativeGone);
  assert.ok(goneRow.startsWith(cells + ","), goneRow);
  assert.match(goneRow.slice(cells.length + 1), /^"?gone\.json: cannot be read: .+/, goneRow);
  assert.match(await page.$eval("#batch-status", (e) => e.textContent), /some rows failed/);
  // Many certificates: progress on the way, and Cancel ends the run.
  const outcome = await page.evaluate(async (text) => {
    const files = Array.from({ length: 3000 }, (_, i) => new File([text], `c${i}.json`));
    const controller = new AbortController();
    const seen = [];
    let error = null;
    try {
      await cecalc.certificates(files, {
        decimalSeparator: ".", signal: controller.signal,
        onProgress: ({ done, total }) => {
          seen.push([done, total]);
          if (done > 0) controller.abort();
        },
      });
    } catch (caught) {
      error = `${caught.name}: ${caught.message}`;
    }
    const after = await cecalc.certificates(files.slice(0, 50), { decimalSeparator: "." });
    return { error, seen: seen.length > 0 && seen[0][0] > 0 && seen[0][0] < seen[0][1],
             after: [after.status, after.rows] };
  }, fs.readFileSync(path.join(certificateDir, "mc-0.4-tube.json"), "latin1"));
  assert.deepEqual(outcome, { error: "AbortError: The batch run was cancelled", seen: true, after: [0, 50] });
  await closePage(page);
});

// The page's workbook is the one its bridge writes natively (web_workbook),
// which web_xlsx_libreoffice holds to cecalc-cli --xlsx as LibreOffice shows
// them.
test("the batch panel saves CSV batches and certificates as the workbook of the native bridge", async () => {
  const file = path.join(work, "workbook.csv");
  fs.writeFileSync(file, Buffer.concat([execFileSync(generator, ["3000", "9"]),
                                        Buffer.from("H1,caf\xe9,0.1,x\n", "latin1")]));
  const nativeBook = (args, options) => {
    try {
      return execFileSync(webWorkbook, args, { maxBuffer: 1 << 30, stdio: ["pipe", "pipe", "pipe"], ...options });
    } catch (error) {
      if (error.status !== 1) throw error;
      return error.stdout;
    }
  };
  const page = await openPage();
  const csvRun = await runPanel(page, file, { xlsx: true, extras: true });
  assert.equal(csvRun.name, "workbook-ce.xlsx");
  assert.match(csvRun.status, /some rows failed/);
  assert.match(csvRun.messages, /^workbook\.csv: text that is not UTF-8 was read as Windows-1252 for the workbook/);
  const native = nativeBook(["csv", "xlsx", "extras"], { input: fs.readFileSync(file) });
  assert.ok(native.subarray(0, 2).toString() === "PK" && csvRun.bytes.equals(native),
            `the workbooks differ (${csvRun.bytes.length} and ${native.length} bytes)`);
  const certificates = await runPanel(page, certificateNames.map((name) => path.join(certificateDir, name)),
                                      { xlsx: true });
  assert.equal(certificates.name, "certificates-ce.xlsx");
  assert.ok(certificates.bytes.equals(nativeBook(["certificates", "xlsx", "--", ...certificateNames],
                                                 { cwd: certificateDir })));
  await closePage(page);
});

// Drops a file (name and text) on the element at selector, as a user's drop.
async function dropFile(page, selector, name, text) {
  await page.evaluate((sel, fileName, content) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([content], fileName));
    const target = document.querySelector(sel);
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, selector, name, text);
}

// The twelve element columns of cecalc-cli --certificates for a file, each
// analysis's.
function nativeElements(name) {
  const run = runCliIn(certificateDir, ["--certificates", "--json", name]);
  const symbols = ["C", "Mn", "Si", "Ni", "Cr", "Mo", "V", "Cu", "B", "Nb", "P", "Co"];
  return run.stdout.trim().split("\n").map((line) => JSON.parse(line))
    .map((row) => symbols.map((symbol) => row[symbol]));
}

test("a certificate dropped on the window fills its fields, with a chooser for several analyses", async () => {
  const page = await openPage();
  const others = { thickness: "20", hydrogen: "5" };
  await page.type("#thickness", others.thickness);
  await page.type("#hydrogen", others.hydrogen);
  const windowState = () => page.evaluate(() => ({
    open: [...document.querySelectorAll("dialog")].filter((d) => d.open).map((d) => d.id),
    thickness: document.getElementById("thickness").value,
    hydrogen: document.getElementById("hydrogen").value,
    extras: document.getElementById("extras-result").textContent,
  }));
  // One analysis: no chooser, the fields at once.
  const tube = fs.readFileSync(path.join(certificateDir, "mc-0.4-tube.xml"), "utf8");
  await dropFile(page, "#Edit3", "mc-0.4-tube.xml", tube);
  await page.waitForFunction(() => document.getElementById("Edit1").value !== "");
  assert.deepEqual(await fieldValues(page), nativeElements("mc-0.4-tube.xml")[0]);
  assert.deepEqual(await windowState(), { open: [], ...others, extras: "" });
  // Several: the chooser lists heat and analysis; the second is taken, in
  // the page's decimal separator.
  await page.select("#separator", ",");
  const plate = fs.readFileSync(path.join(certificateDir, "mc-0.5-plate.json"), "utf8");
  await dropFile(page, "#form1-client", "mc-0.5-plate.json", plate);
  await page.waitForSelector("#certificate-chooser[open]");
  const choices = await page.$$eval("#certificate-analysis option", (options) => options.map((o) => o.textContent));
  assert.equal(choices.length, 2);
  assert.ok(choices[0].includes("241187 241188") && choices[0].includes("Heat analysis 241187"), choices[0]);
  assert.ok(choices[1].includes("Product analysis, plate 3"), choices[1]);
  await page.select("#certificate-analysis", "1");
  await page.click("#certificate-ok");
  await page.waitForFunction(() => !document.getElementById("certificate-chooser").open);
  const expected = nativeElements("mc-0.5-plate.json")[1].map((text) => text.replace(".", ","));
  assert.deepEqual(await fieldValues(page), expected);
  // Esc closes the chooser and changes nothing.
  await dropFile(page, "#Edit1", "mc-0.5-plate.json", plate);
  await page.waitForSelector("#certificate-chooser[open]");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => !document.getElementById("certificate-chooser").open);
  assert.deepEqual(await fieldValues(page), expected);
  // What cannot be read: the error box with the reason, the fields kept.
  for (const [name, text, reason] of [
    ["notes.json", "this is no certificate", /^notes\.json: /],
    ["cut.xml", "<Certificate><Inspection>", /^cut\.xml: /],
  ]) {
    await dropFile(page, "#Edit5", name, text);
    await page.waitForSelector("#error-box[open]");
    const message = await page.$eval("#error-message", (element) => element.textContent);
    assert.match(message, reason);
    await page.click("#error-ok");
    assert.deepEqual(await fieldValues(page), expected);
  }
  assert.deepEqual(await windowState(), { open: [], ...others, extras: "" });
  // The fields compute as typed ones do.
  await page.click("#Button1");
  await page.waitForSelector("#report-dialog[open]");
  await page.keyboard.press("Enter");
  await closePage(page);
});

// --- Served as files --------------------------------------------------------

test("served on 127.0.0.1, index.html computes and its worker runs", { firefox: true }, async () => {
  const server = await serve(pageDir, 0);
  try {
    const url = `http://127.0.0.1:${server.address().port}/`;
    const page = await openPage(url);
    const answer = await page.evaluate((texts) => cecalc.calculate(texts, "."), TYPICAL_STEEL);
    assert.deepEqual(answer, { report: TYPICAL_REPORT });
    const file = path.join(work, "small.csv");
    fs.writeFileSync(file, execFileSync(generator, ["50", "1"]));
    const native = runCli(["--csv", "--json", "--jobs", "1", file]);
    const run = await page.evaluate(async (text) =>
      cecalc.batch(text, { json: true, decimalSeparator: "." }).then((r) => [r.status, r.output]),
      fs.readFileSync(file, "utf8"));
    assert.deepEqual(run, [0, native.stdout]);
    // The worker loads the certificates' script beside it.
    const files = certificateNames.map((name) => [name, fs.readFileSync(path.join(certificateDir, name))]);
    const certificates = await pageCertificates(page, files, {});
    assert.equal(certificates.output, runCliIn(certificateDir, ["--certificates", ...certificateNames]).stdout);
    await closePage(page);
  } finally {
    server.close();
  }
});

// Every character the page shows that the program wrote: the reports and
// messages of the reference vectors, the extras' lines and messages of every
// case above, the window's captions, batch messages, and the page's own
// texts.
async function printedCharacters(page) {
  const reports = [...readJsonLines("report.jsonl"), ...readJsonLines("report-order.jsonl")];
  const vectors = readJsonLines("extras.jsonl");
  const texts = await page.evaluate(async (reportCases, extrasVectors, extrasCases, typical) => {
    const all = [document.body.innerText, document.title];
    for (const c of reportCases) all.push(Object.values(cecalc.calculate(c.texts, "."))[0]);
    for (const c of extrasVectors) {
      all.push(Object.values(cecalc.extras(c.fields, ".", {
        thickness: c.thickness, hydrogen: c.hydrogen, heatInput: c.heat_input, arc: c.arc }))[0]);
    }
    for (const c of extrasCases) {
      all.push(Object.values(cecalc.extras(c.fields || typical, ".", c.conditions))[0]);
    }
    for (const row of globalThis.CECALC_FORM1_LAYOUT) all.push(row.caption || "");
    for (const input of ["", "\u0000\u0001", "a,b\n1,2\n", "C,Mn\n\"open"]) {
      all.push((await cecalc.batch(input, { decimalSeparator: "." })).stderr);
    }
    return all;
  }, reports, vectors, EXTRAS_CASES, TYPICAL_STEEL);
  return [...new Set([...texts.join("")])].filter((c) => !/\s/.test(c)).sort();
}

// The characters of chars that a text element draws with no ink: each is
// put into it in a span of its own, the element is photographed, and every
// span's box in the photograph must hold a pixel unlike its corner.
async function inklessCharacters(page, selector, chars) {
  const element = await page.$(selector);
  const saved = await element.evaluate((target, list) => {
    // Kept through the style object: the page's policy refuses style attributes.
    const before = { html: target.innerHTML, style: target.style.cssText };
    target.textContent = "";
    for (const c of list) {
      const span = document.createElement("span");
      span.textContent = c;
      span.style.marginRight = "6px";
      target.append(span);
    }
    // Room for them all, in as many lines as they take.
    Object.assign(target.style, { display: "block", whiteSpace: "normal", wordBreak: "break-all",
                                  height: "auto", width: "660px", maxWidth: "none",
                                  overflow: "visible" });
    return before;
  }, chars);
  const picture = await element.screenshot({ encoding: "base64" });
  const empty = await element.evaluate(async (target, png, before) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const origin = target.getBoundingClientRect();
    const inkless = [];
    for (const span of target.children) {
      const box = span.getBoundingClientRect();
      const x = Math.round(box.left - origin.left);
      const y = Math.round(box.top - origin.top);
      const width = Math.max(1, Math.round(box.width));
      const height = Math.max(1, Math.round(box.height));
      const pixels = context.getImageData(x, y, width, height).data;
      let ink = false;
      for (let i = 0; i < pixels.length && !ink; i += 4) {
        ink = [0, 1, 2].some((k) => Math.abs(pixels[i + k] - pixels[k]) > 48);
      }
      if (!ink) inkless.push(span.textContent);
    }
    target.innerHTML = before.html;
    target.style.cssText = before.style;
    return inkless;
  }, picture, saved);
  return empty;
}

test("every character the program prints has ink, in each text's font", async () => {
  const page = await openPage();
  await page.setViewport({ width: 1024, height: 900 });
  const chars = await printedCharacters(page);
  for (const c of ["℃", "°", "（", "、", "：", "焊"]) assert.ok(chars.includes(c), c);
  // Probes of the window's labels and its title bar, where their place
  // leaves room for every character; the boxes open.
  await page.evaluate(() => {
    const probes = [["probe-label", "label", "form1-client"], ["probe-band", "label band", "form1-client"],
                    ["probe-title", "title-bar", "settings"]];
    for (const [id, className, parent] of probes) {
      const probe = document.createElement("div");
      probe.id = id;
      probe.className = className;
      Object.assign(probe.style, { left: "0px", top: "0px" });
      document.getElementById(parent).append(probe);
    }
  });
  const elements = ["#extras-result", "#batch-messages", ".panel .note", "#probe-label", "#probe-band",
                    "#probe-title"];
  const found = {};
  for (const selector of elements) found[selector] = await inklessCharacters(page, selector, chars);
  for (const [dialog, message] of [["#report-dialog", "#report-message"], ["#error-box", "#error-message"]]) {
    await page.$eval(dialog, (box) => box.showModal());
    found[message] = await inklessCharacters(page, message, chars);
    await page.$eval(dialog, (box) => box.close());
  }
  assert.deepEqual(found, Object.fromEntries([...elements, "#report-message", "#error-message"]
    .map((selector) => [selector, []])));
  await closePage(page);
});

// --- The page as people use web pages ---------------------------------------

// The viewport of a screen of this width at this zoom: the page's CSS pixels
// are the screen's divided by the zoom.
async function setScreen(page, width, height, zoom = 1) {
  await page.setViewport({ width: Math.round(width / zoom), height: Math.round(height / zoom),
                           deviceScaleFactor: zoom });
  // The page fits itself to the new width before the next frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// What does not fit the width: elements shown that reach past the page's
// sides, or past the box that cuts them off; and the rows of text of the
// report's message.
function layoutProblems() {
  const width = document.documentElement.clientWidth;
  const problems = [];
  if (document.documentElement.scrollWidth > width) {
    problems.push(`the page scrolls sideways: ${document.documentElement.scrollWidth} > ${width}`);
  }
  const windowBox = document.getElementById("form1").getBoundingClientRect();
  for (const element of document.querySelectorAll("body *")) {
    if (element.closest("dialog:not([open]), option, datalist, script, #print-view")) continue;
    const box = element.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    const name = element.id || element.tagName.toLowerCase();
    if (box.left < -0.5 || box.right > width + 0.5) {
      problems.push(`${name} reaches past the page: ${box.left.toFixed(1)} to ${box.right.toFixed(1)} of ${width}`);
    }
    if (element.closest("#form1-client") &&
        (box.left < windowBox.left - 0.5 || box.right > windowBox.right + 0.5 ||
         box.top < windowBox.top - 0.5 || box.bottom > windowBox.bottom + 0.5)) {
      problems.push(`${name} is cut off by the window`);
    }
  }
  return problems;
}

// The rows of text a block is drawn in.
function textRows(selector) {
  const range = document.createRange();
  range.selectNodeContents(document.querySelector(selector));
  return new Set([...range.getClientRects()].map((box) => Math.round(box.top))).size;
}

const SCREENS = [
  { width: 320, height: 640, zoom: 1 }, { width: 390, height: 844, zoom: 1 },
  { width: 768, height: 1024, zoom: 1 }, { width: 1280, height: 800, zoom: 1 },
  { width: 1280, height: 800, zoom: 0.5 }, { width: 1280, height: 800, zoom: 2 },
  { width: 1280, height: 800, zoom: 4 },
];

test("every width from 320 px and zoom from 50 % to 400 %: nothing cut off, the window whole, its controls tall enough to tap", async () => {
  const page = await openPage();
  await setFields(page, TYPICAL_STEEL);
  await fillExtras(page, { ...PREHEAT, workingTemperature: "20", joint: "tee", shapeFactor: "0.45",
                           t85Target: "5:15" });
  await page.click("#extras-calculate");
  for (const screen of SCREENS) {
    const name = `${screen.width} px at ${screen.zoom * 100} %`;
    await setScreen(page, screen.width, screen.height, screen.zoom);
    assert.deepEqual(await page.evaluate(layoutProblems), [], name);
    const shape = await page.evaluate(() => {
      const box = document.getElementById("form1").getBoundingClientRect();
      const room = document.querySelector("main").clientWidth;
      return { width: box.width, height: box.height, room };
    });
    // The window's proportions, as large as the page lets it be.
    assert.ok(Math.abs(shape.width / shape.height - 696 / 480) < 0.005, `${name}: ${JSON.stringify(shape)}`);
    assert.ok(Math.abs(shape.width - Math.min(696, shape.room)) < 0.5, `${name}: ${JSON.stringify(shape)}`);
    // Drawn smaller, each field and button is pressed through a zone at
    // least 44 pixels tall that covers no other control.
    const taps = await page.evaluate(() => [...document.querySelectorAll("#form1-client .tap-zone")]
      .filter((zone) => !zone.hidden).map((zone) => {
        const control = zone.nextElementSibling;
        zone.scrollIntoView({ block: "center" });
        const box = zone.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const hits = [box.top + 1, box.bottom - 1].map((y) => document.elementFromPoint(x, y));
        return { id: control.id, height: box.height,
                 covered: hits.every((hit) => hit === zone || hit === control),
                 hits: hits.map((hit) => hit && (hit.id || hit.className)) };
      }));
    if (shape.width < 696) {
      assert.equal(taps.length, 14, name);
      for (const tap of taps) {
        assert.ok(tap.height >= 43.5 && tap.covered, `${name}: ${JSON.stringify(tap)}`);
      }
    } else {
      assert.equal(taps.length, 0, name);
    }
    // The report fits the screen, each of its lines whole where the width
    // allows; the error box fits too.
    await page.$eval("#Button1", (button) => button.click());
    const report = await page.evaluate(() => {
      const box = document.getElementById("report-dialog").getBoundingClientRect();
      return { left: box.left, right: box.right, width: document.documentElement.clientWidth };
    });
    assert.ok(report.left >= 0 && report.right <= report.width, `${name}: ${JSON.stringify(report)}`);
    const rows = await page.evaluate(textRows, "#report-message");
    if (screen.width / screen.zoom >= 600) assert.equal(rows, 10, name);
    else assert.ok(rows > 10 && rows <= 20, `${name}: ${rows} rows`);
    await page.keyboard.press("Enter");
    await page.$eval("#Edit1", (edit) => { edit.value = "<" + "x".repeat(300) + ">"; });
    await page.$eval("#Button1", (button) => button.click());
    const error = await page.evaluate(() => {
      const box = document.getElementById("error-box").getBoundingClientRect();
      return box.left >= 0 && box.right <= document.documentElement.clientWidth;
    });
    assert.ok(error, name);
    await page.keyboard.press("Enter");
    await page.$eval("#Edit1", (edit, value) => { edit.value = value; }, TYPICAL_STEEL[0]);
  }
  // The panels stand in one column on a phone, labels above their inputs.
  await setScreen(page, 390, 844);
  const column = await page.evaluate(() => {
    const label = document.querySelector('label[for="thickness"]').getBoundingClientRect();
    const input = document.getElementById("thickness").getBoundingClientRect();
    return input.top >= label.bottom - 0.5;
  });
  assert.ok(column);
  // A tap on a field's zone, above the field, goes into the field.
  const zone = await page.$eval("#Edit8", (edit) => {
    const box = edit.previousElementSibling.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + 2 };
  });
  await page.mouse.click(zone.x, zone.y);
  assert.equal(await focusedId(page), "Edit8");
  await closePage(page);
  // The panels' Chinese texts fit as well.
  const chinese = await openPage(singleFile, { language: "zh-CN" });
  await setScreen(chinese, 320, 640);
  assert.deepEqual(await chinese.evaluate(layoutProblems), [], "320 px, in Chinese");
  // A touch screen wide enough for the window at its size has the zones too.
  await chinese.setViewport({ width: 768, height: 1024, hasTouch: true, isMobile: true });
  await chinese.waitForFunction(() => document.documentElement.dataset.ready === "true");
  const zones = await chinese.evaluate(() => [...document.querySelectorAll("#form1-client .tap-zone")]
    .filter((zone) => !zone.hidden).map((zone) => Math.round(zone.getBoundingClientRect().height)));
  assert.deepEqual(zones, Array(14).fill(44));
  await closePage(chinese);
});

// The page's Tab stops from the language choice on, in order, until the
// focus comes round to it again.
async function tabStops(page, backwards = false) {
  await page.focus("#language");
  const stops = [];
  for (let i = 0; i < 60; ++i) {
    if (backwards) await shiftTab(page); else await page.keyboard.press("Tab");
    const stop = await page.evaluate(() => {
      const element = document.activeElement;
      if (element === null || element === document.body) return null;
      return element.id || `${element.name}=${element.value}`;
    });
    if (stop === "language") return stops;
    if (stop !== null) stops.push(stop);
  }
  throw new Error(`the focus never came back: ${stops.join(" ")}`);
}

test("Tab goes from the window into the panels and back in the page's order; the drop zone is a button", async () => {
  const page = await openPage();
  const window = [...fieldIds, "Button1", "Button2"];
  const panels = ["separator", "thickness", "hydrogen", "heat-input-mode", "heat-input",
                  "working-temperature", "joint", "shape-factor", "t85-target", "extras-calculate",
                  "drop-zone", "batch-separator", "batch-format=csv", "batch-extras", "link-make", "link"];
  assert.deepEqual(await tabStops(page), [...window, ...panels]);
  assert.deepEqual(await tabStops(page, true), [...window, ...panels].reverse());
  // The drop zone: a button named for what it does; Enter and Space open
  // the file chooser, and the file chosen is the batch's.
  assert.deepEqual(await page.$eval("#drop-zone", (zone) => [zone.tagName, zone.textContent]),
                   ["BUTTON", "Choose a CSV file, or drop it here"]);
  const file = path.join(work, "chooser.csv");
  fs.writeFileSync(file, "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n0.1,1,0,0,0,0,0,0,0,0,0,0\n");
  // The chooser is taken over before any key, so that none opens unseen.
  const session = await page.createCDPSession();
  await session.send("Page.enable");
  await session.send("Page.setInterceptFileChooserDialog", { enabled: true });
  for (const key of ["Enter", " "]) {
    await page.focus("#drop-zone");
    const opened = new Promise((resolve) => session.once("Page.fileChooserOpened", resolve));
    await page.keyboard.press(key);
    const { backendNodeId } = await Promise.race([opened, new Promise((resolve, reject) =>
      setTimeout(() => reject(new Error(`${JSON.stringify(key)} opened no file chooser`)), 20000))]);
    await session.send("DOM.setFileInputFiles", { files: [file], backendNodeId });
    await page.waitForFunction(() => !document.getElementById("batch-start").disabled);
    assert.equal(await page.$eval("#batch-file-name", (element) => element.textContent),
                 `chooser.csv (${fs.statSync(file).size} bytes)`, key);
    await page.click("#Button2");
  }
  await closePage(page);
});

const AXE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// axe-core's findings on the page as it stands: the rules of WCAG 2.1 A and
// AA that it breaks, each with the elements.
async function axeViolations(page) {
  await page.evaluate(AXE);
  return page.evaluate(async () => {
    const result = await axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
    });
    return result.violations.map((violation) =>
      `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
}

test("axe-core finds no WCAG 2.1 A or AA violation: opened, report, error, extras, batch, in both languages", async () => {
  for (const language of ["en-US", "zh-CN"]) {
    const page = await openPage(singleFile, { language });
    await page.select("#separator", ".");
    const found = {};
    found.opened = await axeViolations(page);
    await setFields(page, TYPICAL_STEEL);
    await page.click("#Button1");
    found.report = await axeViolations(page);
    await page.keyboard.press("Enter");
    await page.$eval("#Edit1", (edit) => { edit.value = "x"; });
    await page.click("#Button1");
    found.error = await axeViolations(page);
    await page.keyboard.press("Enter");
    await setFields(page, TYPICAL_STEEL);
    await fillExtras(page, { ...PREHEAT, workingTemperature: "20", joint: "bead", t85Target: "5:15" });
    await page.click("#extras-calculate");
    found.extras = await axeViolations(page);
    const file = path.join(work, "axe.csv");
    fs.writeFileSync(file, execFileSync(generator, ["100", "3"]));
    await computeInPanel(page, file, /^(Finished|完成)/);
    found.batch = await axeViolations(page);
    await setScreen(page, 390, 844);
    found.phone = await axeViolations(page);
    assert.deepEqual(found, { opened: [], report: [], error: [], extras: [], batch: [], phone: [] }, language);
    // What a screen reader is told: the report dialog says the report, each
    // part is marked in its language, headings give the outline.
    const told = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      window: document.getElementById("form1").lang,
      dialog: [document.getElementById("report-dialog").getAttribute("role"),
               document.getElementById("report-dialog").getAttribute("aria-describedby")],
      headings: [...document.querySelectorAll("h1, h2")].filter((h) => !h.closest("dialog, #print-view"))
        .map((h) => h.tagName + " " + h.textContent),
      progress: document.getElementById("batch-progress").getAttribute("aria-label"),
    }));
    const zh = language === "zh-CN";
    assert.deepEqual(told, {
      lang: zh ? "zh-Hans" : "en", window: "zh-Hans", dialog: ["alertdialog", "report-message"],
      headings: zh ? ["H1 cecalc：钢的碳当量", "H2 碳当量计算公式系列", "H2 小数点",
                      "H2 附加计算：CET、CEN、预热温度（EN 1011-2 方法B）和冷却时间 t8/5（附录D）",
                      "H2 批量计算：成分的 CSV 文件", "H2 这些输入的链接"]
                   : ["H1 cecalc: the carbon equivalents of a steel", "H2 碳当量计算公式系列",
                      "H2 Decimal separator",
                      "H2 Extras: CET, CEN, the preheat (EN 1011-2 method B) and the cooling time t8/5 (Annex D)",
                      "H2 Batch: a CSV file of compositions", "H2 Link to these inputs"],
      progress: zh ? "批量计算的进度" : "Progress of the batch" }, language);
    await closePage(page);
  }
});

test("the panels speak English and Simplified Chinese, from the browser or chosen, kept in the link; the window stays Chinese", async () => {
  // The two tables: the same keys, each text with the same values to put in.
  const texts = await (async () => {
    const page = await openPage();
    const tables = await page.evaluate(() => globalThis.CECALC_TEXTS);
    await closePage(page);
    return tables;
  })();
  assert.deepEqual(Object.keys(texts).sort(), ["en", "zh-Hans"]);
  const values = (text) => (text.match(/\{\w+\}/g) || []).sort();
  assert.deepEqual(Object.keys(texts["zh-Hans"]).sort(), Object.keys(texts.en).sort());
  for (const key of Object.keys(texts.en)) {
    assert.deepEqual(values(texts["zh-Hans"][key]), values(texts.en[key]), key);
    assert.notEqual(texts["zh-Hans"][key], "", key);
  }
  const windowTexts = () => [...document.querySelectorAll("#form1 .label, #form1 .button, #form1-caption")]
    .map((element) => element.textContent);
  const english = await openPage(singleFile, { language: "en-GB" });
  const expectedWindow = await english.evaluate(windowTexts);
  const shown = (page) => page.evaluate(() => [...document.querySelectorAll("[data-text]")]
    .filter((element) => element.dataset.text !== "language.auto")
    .map((element) => [element.dataset.text, element.textContent]));
  const expected = (table) => Object.fromEntries(Object.entries(table).map(([key, text]) => [key, text.replaceAll("`", "")]));
  for (const [key, text] of await shown(english)) assert.equal(text, expected(texts.en)[key], key);
  await closePage(english);

  // From the browser's language: Chinese of any region reads the simplified texts.
  for (const language of ["zh-CN", "zh-TW"]) {
    const page = await openPage(singleFile, { language });
    for (const [key, text] of await shown(page)) assert.equal(text, expected(texts["zh-Hans"])[key], `${language} ${key}`);
    assert.deepEqual(await page.evaluate(windowTexts), expectedWindow);
    assert.equal(await page.$eval("#Edit1", (edit) => edit.getAttribute("aria-label")), "C，碳，质量分数 %");
    // The report and the program's messages are the program's.
    await typeFields(page, TYPICAL_STEEL);
    await page.click("#Button1");
    assert.equal(await page.$eval("#report-message", (element) => element.textContent),
                 TYPICAL_REPORT.replaceAll("\r", "\n"));
    await page.keyboard.press("Enter");
    const file = path.join(work, "all-bad.csv");
    fs.writeFileSync(file, "C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\nabc,1,0,0,0,0,0,0,0,0,0,0\n");
    assert.deepEqual(await computeInPanel(page, file, /^完成/), {
      status: "完成：所有行均失败，每行的 error 列说明原因（退出状态 1）。",
      messages: "1 of 1 rows failed\n", save: "保存 all-bad-ce.csv" });
    // Chosen on the page: the texts said so far are said again.
    await page.select("#language", "en");
    assert.equal(await page.$eval("#batch-status", (element) => element.textContent),
                 "Finished: every row failed, each says why in its error column (exit status 1).");
    assert.equal(await page.$eval("#batch-download", (element) => element.textContent), "Save all-bad-ce.csv");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    await page.click("#link-make");
    const link = await page.$eval("#link", (input) => input.value);
    assert.match(link, /[#&]lang=en(&|$)/);
    await closePage(page);
    // The link opens in the language chosen, in a browser of the other.
    const again = await openPage(link, { language });
    assert.equal(await again.$eval("#batch-heading", (element) => element.textContent),
                 "Batch: a CSV file of compositions");
    assert.deepEqual(await fieldValues(again), TYPICAL_STEEL);
    await closePage(again);
  }
});

// The pages of a PDF.
function pdfPages(pdf) {
  return (Buffer.from(pdf).toString("latin1").match(/\/Type\s*\/Page\b(?!s)/g) || []).length;
}

test("printed: the inputs and the last result on one page, with no dialog and no placeholder", async () => {
  const page = await openPage();
  await page.select("#separator", ".");
  await setFields(page, TYPICAL_STEEL);
  const printedView = () => page.evaluate(() => ({
    shown: [...document.querySelectorAll("body > *")].filter((element) =>
      element.tagName !== "SCRIPT" && getComputedStyle(element).display !== "none").map((element) => element.id),
    text: document.getElementById("print-view").innerText,
  }));
  const printed = async () => {
    await page.emulateMediaType("print");
    const view = await printedView();
    assert.equal(pdfPages(await page.pdf({ format: "A4" })), 1);
    await page.emulateMediaType("screen");
    return view;
  };
  // The report with its dialog open.
  await page.click("#Button1");
  let view = await printed();
  assert.deepEqual(view.shown, ["print-view"]);
  for (const line of TYPICAL_REPORT.split("\r")) assert.ok(view.text.includes(line), line);
  for (const value of TYPICAL_STEEL.slice(0, 11)) assert.ok(view.text.includes(value), value);
  await page.click("#report-ok");
  // The extras' lines, with the conditions given and none of the
  // placeholders of those left empty.
  await fillExtras(page, { ...PREHEAT, workingTemperature: "20", joint: "tee", shapeFactor: "0.45" });
  await page.click("#extras-calculate");
  view = await printed();
  const lines = await page.$eval("#extras-result", (element) => element.textContent);
  for (const line of lines.trimEnd().split("\n")) assert.ok(view.text.includes(line), line);
  assert.ok(view.text.includes("Working temperature T0 (°C, −273.15 to below 500)\t20"), view.text);
  assert.ok(!view.text.includes("5:15") && !view.text.includes("24:200:5:135"), view.text);
  assert.ok(!view.text.includes("第一个"), "the report before is not printed with them");
  // The batch's summary.
  const file = path.join(work, "print.csv");
  fs.writeFileSync(file, execFileSync(generator, ["2000", "9"]));
  await computeInPanel(page, file);
  view = await printed();
  assert.ok(view.text.includes("File: print.csv"), view.text);
  assert.ok(view.text.includes("Finished: every row computed (exit status 0)."), view.text);
  await closePage(page);
});

test("served: a manifest, the program's icon and a service worker; installable, and it opens offline", async () => {
  const server = await serve(pageDir, 0);
  try {
    const origin = `http://127.0.0.1:${server.address().port}`;
    const page = await openPage(`${origin}/`);
    // The served page's own files only; the manifest among them, which the
    // policy has to name (default-src 'none' refuses it).
    assert.equal(await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content),
                 "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
                 "img-src 'self' data:; connect-src 'self'; worker-src 'self' blob:; manifest-src 'self'; " +
                 "base-uri 'none'; form-action 'none'");
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      return (await fetch(link.href)).json();
    });
    assert.deepEqual([manifest.start_url, manifest.display, manifest.icons],
                     ["./", "standalone", [{ src: "cecalc.svg", sizes: "any", type: "image/svg+xml", purpose: "any" }]]);
    const icon = await page.evaluate(async () => {
      const response = await fetch(document.querySelector('link[rel="icon"]').href);
      return [response.headers.get("content-type"), await response.text()];
    });
    assert.deepEqual(icon, ["image/svg+xml", fs.readFileSync(path.join(root, "data/cecalc.svg"), "utf8")]);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    const session = await page.createCDPSession();
    const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, []);
    // Offline, the page opens from what its worker kept, and computes.
    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === "true", { timeout: 20000 });
    assert.deepEqual(await page.evaluate((texts) => cecalc.calculate(texts, "."), TYPICAL_STEEL),
                     { report: TYPICAL_REPORT });
    await page.setOfflineMode(false);
    await closePage(page);
  } finally {
    server.close();
  }
  // The one file from disk: the icon inside it, no manifest, no worker.
  const page = await openPage();
  const single = await page.evaluate(() => ({
    icon: document.querySelector('link[rel="icon"]').href.slice(0, 26),
    manifest: document.querySelector('link[rel="manifest"]') !== null,
  }));
  assert.deepEqual(single, { icon: "data:image/svg+xml;base64,", manifest: false });
  await closePage(page);
});

test("Exit during a run or with an unsaved result asks first; closing the tab asks too", async () => {
  const page = await openPage();
  await page.select("#separator", ".");
  await setFields(page, TYPICAL_STEEL);
  const small = path.join(work, "unsaved.csv");
  fs.writeFileSync(small, execFileSync(generator, ["500", "2"]));
  await computeInPanel(page, small);
  // Stay keeps everything.
  await page.click("#Button2");
  assert.equal(await openDialog(page), "exit-confirm");
  assert.equal(await page.$eval("#exit-confirm-text", (element) => element.textContent),
               "The batch's result has not been saved: Exit throws it away.");
  await page.keyboard.press("Escape");
  assert.equal(await openDialog(page), null);
  assert.deepEqual(await fieldValues(page), TYPICAL_STEEL);
  assert.equal(await page.$eval("#batch-download", (link) => link.hidden), false);
  assert.equal(await focusedId(page), "Button2");
  // Closing the tab asks as browsers do.
  const asked = new Promise((resolve) => page.once("dialog", async (dialog) => {
    resolve(dialog.type());
    await dialog.dismiss();
  }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, "beforeunload");
  assert.equal(page.isClosed(), false, "the tab stays open");
  // Exit asked again goes.
  await page.click("#Button2");
  await page.click("#exit-confirm-exit");
  assert.deepEqual(await fieldValues(page), Array(12).fill(""));
  assert.equal(await page.$eval("#batch-download", (link) => link.hidden), true);
  // During a run.
  const big = path.join(work, "running.csv");
  fs.writeFileSync(big, execFileSync(generator, ["300000", "3"], { maxBuffer: 1 << 30 }));
  await (await page.$("#batch-file")).uploadFile(big);
  await page.click("#batch-start");
  await page.waitForFunction(() => !document.getElementById("batch-progress").hidden);
  await page.click("#Button2");
  assert.equal(await page.$eval("#exit-confirm-text", (element) => element.textContent),
               "A batch is being computed: Exit stops it and its result is lost.");
  await page.click("#exit-confirm-exit");
  await page.waitForFunction(() => document.getElementById("batch-cancel").disabled);
  // The run stopped leaves nothing on the page that starts afresh.
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(await page.evaluate(() => [document.getElementById("batch-status").textContent,
                                              document.getElementById("batch-download").hidden]), ["", true]);
  // Saved, the result goes without a question.
  await computeInPanel(page, small);
  const downloads = fs.mkdtempSync(path.join(work, "downloads-"));
  await allowDownloads(page, downloads);
  await page.click("#batch-download");
  await page.click("#Button2");
  assert.equal(await openDialog(page), null);
  assert.equal(await page.$eval("#batch-download", (link) => link.hidden), true);
  await closePage(page);
});

// The README's pictures of the page: a desktop's and a phone's, each with the
// report of the typical steel.
test("pictures of the page, on a desktop and on a phone", async () => {
  const target = process.env.CECALC_SCREENSHOTS;
  for (const [name, width, height] of [["web-page.png", 1024, 600], ["web-phone.png", 390, 844]]) {
    const page = await openPage();
    await setScreen(page, width, height);
    await typeFields(page, TYPICAL_STEEL);
    await page.keyboard.press("Tab");
    await page.keyboard.press(" ");
    const picture = path.join(work, name);
    await page.screenshot({ path: picture });
    assert.ok(fs.statSync(picture).size > 1000);
    if (target) fs.copyFileSync(picture, path.join(target, name));
    await page.keyboard.press("Enter");
    await closePage(page);
  }
});

// --- Run ----------------------------------------------------------------------

// --- The extras' curves (curves.js) --------------------------------------

const CURVE_CONDITIONS = { thickness: "20", hydrogen: "5", heatInput: "1.2",
                           workingTemperature: "120", joint: "tee", shapeFactor: "0.5",
                           t85Target: "5:15" };

// The value of the line of cecalc-cli --extras that starts with label.
function nativeLineValue(conditions, label) {
  const lines = nativeExtras(TYPICAL_STEEL, conditions).answer.lines;
  const line = lines.split("\n").find((text) => text.startsWith(label));
  return line === undefined ? null : line.slice(label.length);
}

test("the extras' curves: the core's samples, each cecalc-cli --extras at its point", async () => {
  const page = await openPage();
  const curves = await page.evaluate((texts, conditions) => cecalc.curves(texts, ".", conditions),
                                     TYPICAL_STEEL, CURVE_CONDITIONS);
  assert.ok(curves.preheat && curves.cooling, JSON.stringify(curves).slice(0, 200));
  assert.deepEqual(curves.preheat.mark[0], 20);
  assert.deepEqual(curves.preheat.method, [10, 90]);
  assert.ok(curves.preheat.points[0][0] <= 5 && curves.preheat.points.at(-1)[0] >= 90);
  const preheat = curves.preheat.points;
  for (const [x, y] of [preheat[0], preheat[Math.floor(preheat.length / 2)], preheat.at(-1)]) {
    assert.equal(nativeLineValue({ ...CURVE_CONDITIONS, thickness: String(x) },
                                 "EN 1011-2方法B的最低预热温度（℃）为"), String(y), `d = ${x}`);
  }
  const cooling = curves.cooling.points;
  for (const [x, y, flow] of [cooling[0], cooling[Math.floor(cooling.length / 2)], cooling.at(-1)]) {
    const conditions = { ...CURVE_CONDITIONS, heatInput: String(x) };
    // cecalc-cli prints 15 digits.
    assert.equal(Number(nativeLineValue(conditions, "EN 1011-2附录D的冷却时间t8/5（秒）为")),
                 Number(y.toPrecision(15)), `Q = ${x}`);
    assert.equal(nativeLineValue(conditions, "t8/5的热流为"), `${flow}D`, `Q = ${x}`);
  }
  assert.ok(curves.cooling.transition > cooling[0][0] && curves.cooling.transition < cooling.at(-1)[0]);
  assert.deepEqual(curves.cooling.target, [5, 15]);
  assert.ok(curves.cooling.window.min < curves.cooling.window.max);
  // Without the cooling inputs the one curve; with a bad value none.
  const preheatOnly = await page.evaluate((texts) => cecalc.curves(texts, ".",
    { thickness: "20", hydrogen: "5", heatInput: "1.2" }), TYPICAL_STEEL);
  assert.ok(preheatOnly.preheat && preheatOnly.cooling === null);
  const bad = await page.evaluate((texts) => cecalc.curves(texts, ".",
    { thickness: "-1", hydrogen: "5", heatInput: "1.2" }), TYPICAL_STEEL);
  assert.deepEqual(bad, nativeExtras(TYPICAL_STEEL,
                                     { thickness: "-1", hydrogen: "5", heatInput: "1.2" }).answer);
  await closePage(page);
});

// What the panel shows of its curves: per SVG its title, axis labels,
// ticks, the shaded bands, the change of heat flow, the mark, its size.
async function shownCurves(page) {
  return page.$$eval("#extras-curves svg", (svgs) => svgs.map((svg) => ({
    title: svg.querySelector("title").textContent,
    axes: [...svg.querySelectorAll(".axis-label")].map((text) => text.textContent),
    ticks: svg.querySelectorAll(".tick").length,
    paths: [...svg.querySelectorAll("path")].map((path) => path.getAttribute("class")),
    windowBands: svg.querySelectorAll(".window-band").length,
    targetBands: svg.querySelectorAll(".target-band").length,
    flowChange: svg.querySelectorAll(".flow-change").length,
    marks: svg.querySelectorAll(".mark").length,
    width: svg.getBoundingClientRect().width,
    // The text's size on the screen: its size in the picture, scaled as drawn.
    fontSize: Number(svg.getAttribute("font-size")) * svg.getBoundingClientRect().width /
              svg.viewBox.baseVal.width,
  })));
}

test("the extras panel draws both curves as SVG, at a phone's width too, and saves them", async () => {
  const page = await openPage();
  await page.select("#separator", ".");
  await setFields(page, TYPICAL_STEEL);
  await fillExtras(page, CURVE_CONDITIONS);
  await page.click("#extras-calculate");
  let shown = await shownCurves(page);
  assert.equal(shown.length, 2);
  assert.match(shown[0].title, /Preheat|预热/);
  assert.deepEqual(shown[0].axes.map((text) => /\((mm|°C)\)|（(mm|°C)）/.test(text)), [true, true]);
  assert.ok(shown[0].ticks >= 6 && shown[1].ticks >= 6, JSON.stringify(shown));
  assert.equal(shown[0].marks, 1);
  assert.equal(shown[1].marks, 1);
  assert.ok(shown[1].paths.includes("curve-2d") && shown[1].paths.includes("curve-3d"));
  assert.ok(shown[1].windowBands >= 1);
  assert.equal(shown[1].targetBands, 1);
  assert.equal(shown[1].flowChange, 1);
  // A phone's width: each curve within it, its text as large.
  await page.setViewport({ width: 360, height: 740 });
  // After the page's own redrawing at the new width.
  await new Promise((resolve) => setTimeout(resolve, 400));
  await page.click("#extras-calculate");
  shown = await shownCurves(page);
  for (const curve of shown) {
    assert.ok(curve.width <= 360, `${curve.width}`);
    assert.ok(curve.fontSize >= 11, `${curve.fontSize}`);
  }
  // Saved as PNG: the SVG drawn on a canvas.
  const png = await page.evaluate(async () => {
    const blob = await cecalcCurves.pngOf(document.querySelector("#extras-curves svg"));
    return { type: blob.type, size: blob.size };
  });
  assert.equal(png.type, "image/png");
  assert.ok(png.size > 1000, `${png.size}`);
  const svgButtons = await page.$$eval("#extras-curves .curve-save-svg", (buttons) => buttons.length);
  assert.equal(svgButtons, 2);
  // A bad value: its message, and no curve.
  await fillExtras(page, { ...CURVE_CONDITIONS, thickness: "2O" });
  await page.click("#extras-calculate");
  assert.equal((await shownCurves(page)).length, 0);
  assert.match(await page.$eval("#extras-result", (element) => element.textContent), /thickness: /);
  await closePage(page);
});


async function runTests(list, prefix) {
  let passed = 0;
  let failed = 0;
  for (const { name, fn } of list) {
    const start = Date.now();
    try {
      await fn();
      passed += 1;
      console.log(`ok    ${prefix}${name} (${Date.now() - start} ms)`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL  ${prefix}${name}\n      ${String(error.stack || error).split("\n").join("\n      ")}`);
    }
  }
  return { passed, failed };
}

async function main() {
  const filter = process.env.CECALC_TEST_FILTER || "";
  let passed = 0;
  let failed = 0;
  const count = (result) => {
    passed += result.passed;
    failed += result.failed;
  };
  try {
    const chromiumTests = tests.filter(({ name }) => name.includes(filter));
    if (chromiumTests.length > 0) {
      const launched = await launch();
      browser = launched.browser;
      const clipboardServer = await serve(work, 0);
      try {
        const origin = `http://127.0.0.1:${clipboardServer.address().port}`;
        await browser.defaultBrowserContext().overridePermissions(origin, [
          "clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
        fs.writeFileSync(path.join(work, "clipboard.html"), "<!DOCTYPE html><title>clipboard</title>");
        clipboardReader = await browser.newPage();
        await clipboardReader.goto(`${origin}/clipboard.html`);
        count(await runTests(chromiumTests, ""));
      } finally {
        clipboardServer.close();
        await launched.close();
      }
    }
    // The main flows and the reference vectors in the other engine.
    const firefoxTests = tests.filter(({ name, firefox }) =>
      firefox && (`[firefox] ${name}`.includes(filter)));
    if (firefoxTests.length > 0) {
      engine = "firefox";
      const launched = await launchFirefox();
      browser = launched.browser;
      try {
        count(await runTests(firefoxTests, "[firefox] "));
      } finally {
        await launched.close();
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
