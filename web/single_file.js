// Writes cecalc.html: the page with its style sheet, its scripts and the
// WebAssembly inside, one file that opens from disk with no network.
//
//   node single_file.js PAGE_DIR OUTPUT
//
// PAGE_DIR holds the served page (index.html and the files it names). The
// scripts become inline scripts, each allowed by its hash in the content
// security policy, so the file runs its own code and nothing else; the
// worker's script and the WebAssembly (in base64) go in as text that is
// never run as it stands.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const path = require("path");

const [pageDir, output] = process.argv.slice(2);
if (!pageDir || !output) {
  console.error("usage: node single_file.js PAGE_DIR OUTPUT");
  process.exit(2);
}

const read = (name) => fs.readFileSync(path.join(pageDir, name), "utf8");

// Text inside a script or style element ends at the first "</script" or
// "</style"; "<!--" and "<script" change how the parser reads on. None may
// occur, or the file would not be the page.
function inlineable(name, text) {
  if (/<\/script|<\/style|<!--|<script/i.test(text)) {
    throw new Error(`${name} holds text that cannot stand inside the page`);
  }
  return text;
}

const hash = (text) => `'sha256-${crypto.createHash("sha256").update(text, "utf8").digest("base64")}'`;

let html = read("index.html");
const scriptHashes = [];
const styleHashes = [];

// The icon goes in as a data address; the manifest, which serves the
// installed page and needs a server, stays out.
const iconPattern = /<link rel="icon" href="([^"]+)" type="([^"]+)">/;
const manifestPattern = /<link rel="manifest" href="[^"]+">\n/;
if (!iconPattern.test(html) || !manifestPattern.test(html)) {
  throw new Error("index.html names no icon or no manifest");
}
html = html.replace(iconPattern, (match, name, type) =>
  `<link rel="icon" href="data:${type};base64,${fs.readFileSync(path.join(pageDir, name)).toString("base64")}" type="${type}">`);
html = html.replace(manifestPattern, "");

html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g, (match, name) => {
  const css = inlineable(name, read(name));
  styleHashes.push(hash(css));
  return `<style>${css}</style>`;
});

let scriptCount = 0;
html = html.replace(/<script src="([^"]+)"><\/script>/g, (match, name) => {
  const js = inlineable(name, read(name));
  scriptHashes.push(hash(js));
  scriptCount += 1;
  return `<script id="inline-${name}">${js}</script>`;
});
if (scriptCount === 0 || styleHashes.length === 0) {
  throw new Error("index.html names no script or no style sheet");
}

// Data for the page, before its first script: the worker's own script and
// the WebAssembly.
const worker = inlineable("batch_worker.js", read("batch_worker.js"));
const wasm = fs.readFileSync(path.join(pageDir, "cecalc_core.wasm")).toString("base64");
const data =
  `<script type="text/plain" id="inline-batch_worker.js">${worker}</script>\n` +
  `<script type="application/octet-stream" id="cecalc-core-wasm">${wasm}</script>\n`;
const firstScript = html.indexOf("<script id=");
html = html.slice(0, firstScript) + data + html.slice(firstScript);

// The policy of the single file: its own scripts and style by hash, the
// worker from the page's own blob, no connection anywhere.
const policy = [
  "default-src 'none'",
  `script-src ${scriptHashes.join(" ")} 'wasm-unsafe-eval'`,
  `style-src ${styleHashes.join(" ")}`,
  "img-src data:",
  "worker-src blob:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");
const policyPattern = /(<meta http-equiv="Content-Security-Policy" content=")[^"]*(")/;
if (!policyPattern.test(html)) throw new Error("index.html has no content security policy");
html = html.replace(policyPattern, `$1${policy}$2`);

fs.writeFileSync(output, html);
