// The browser build's figures, beside the native program in the same run.
//
//   node bench.js [ROWS]
//
// Environment as for test/page_test.js (CECALC_WEB_DIR, CECALC_CLI,
// CECALC_GEN, CECALC_CHROMIUM). Each time is the median of several runs;
// the machine is shared, so single runs vary. The page's batch reads the
// input file as a user hands it over (a file input), and, beside it, a Blob
// made of the same bytes just before the run.
"use strict";

const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { pathToFileURL } = require("url");
const { launch } = require("./test/browser");

const root = path.resolve(__dirname, "..");
const pageDir = path.resolve(process.env.CECALC_WEB_DIR || path.join(root, "build/web"));
const cli = process.env.CECALC_CLI || path.join(root, "build/release/cli/cecalc-cli");
const generator = process.env.CECALC_GEN || path.join(root, "build/release/cli/cecalc-gen-compositions");
const rows = Number(process.argv[2] || 200000);
const RUNS = 7;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "cecalc-web-bench-"));
  const file = path.join(work, "heats.csv");
  fs.writeFileSync(file, execFileSync(generator, [String(rows), "11"], { maxBuffer: 1 << 30 }));
  const input = fs.readFileSync(file);

  const runNative = () => {
    const start = process.hrtime.bigint();
    const run = spawnSync(cli, ["--csv", "--jobs", "1", file], { stdio: ["ignore", "ignore", "inherit"] });
    if (run.status !== 0) throw new Error(`cecalc-cli exited with ${run.status}`);
    return Number(process.hrtime.bigint() - start) / 1e9;
  };
  const nativeSeconds = [];

  const { browser, close } = await launch();
  try {
    const url = pathToFileURL(path.join(pageDir, "cecalc.html")).href;
    const usableMs = [];
    for (let i = 0; i < RUNS; ++i) {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => document.documentElement.dataset.ready === "true");
      usableMs.push(await page.evaluate(() => performance.getEntriesByName("cecalc-usable")[0].startTime));
      await page.close();
    }

    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "true");
    // The input as a user hands it over: a file chosen from the disk.
    await page.evaluate(() => {
      const chooser = document.createElement("input");
      chooser.type = "file";
      chooser.id = "bench-input";
      chooser.hidden = true;
      document.body.append(chooser);
    });
    await (await page.$("#bench-input")).uploadFile(file);
    const pageRun = (fromFile) =>
      page.evaluate(
        async (fromFile, base64) => {
          // A Blob made of bytes is taken in by the browser after it is
          // made, and can be read only once it is all in: that wait counts
          // in its time.
          const input = fromFile
            ? document.getElementById("bench-input").files[0]
            : new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]);
          const start = performance.now();
          const result = await cecalc.batch(input, { decimalSeparator: ".", text: false });
          const elapsed = (performance.now() - start) / 1000;
          if (result.status !== 0) throw new Error(`the page's batch gave ${result.status}: ${result.stderr}`);
          return elapsed;
        },
        fromFile,
        fromFile ? "" : input.toString("base64"),
      );
    const pageSeconds = [];
    const blobSeconds = [];
    // The native program and the page take turns, so that a burst of other
    // work slows both alike.
    for (let i = 0; i < RUNS; ++i) {
      nativeSeconds.push(runNative());
      pageSeconds.push(await pageRun(true));
      blobSeconds.push(await pageRun(false));
    }

    const nativeRate = rows / median(nativeSeconds);
    const pageRate = rows / median(pageSeconds);
    const size = fs.statSync(path.join(pageDir, "cecalc.html")).size;
    console.log(`rows: ${rows}, medians of ${RUNS} runs, the native program and the page in turn`);
    console.log(`cecalc-cli --csv --jobs 1 (x87):  ${median(nativeSeconds).toFixed(3)} s  ${Math.round(nativeRate)} rows/s`);
    console.log(`page batch, a file chosen:        ${median(pageSeconds).toFixed(3)} s  ${Math.round(pageRate)} rows/s  (${(pageRate / nativeRate).toFixed(2)} x native; goal 0.35 x)`);
    // The first run of a page compiles the core's hot code to its faster
    // form and maps the memory the later runs use again.
    const firstRate = rows / pageSeconds[0];
    console.log(`  its first run on the page:        ${pageSeconds[0].toFixed(3)} s  ${Math.round(firstRate)} rows/s  (${(firstRate / nativeRate).toFixed(2)} x native)`);
    const blobRate = rows / median(blobSeconds);
    console.log(`page batch, a Blob made just now: ${median(blobSeconds).toFixed(3)} s  ${Math.round(blobRate)} rows/s  (${(blobRate / nativeRate).toFixed(2)} x native)`);
    console.log(`cecalc.html opened to usable:     ${median(usableMs).toFixed(0)} ms`);
    console.log(`cecalc.html size:                 ${size} bytes (${(size / 1048576).toFixed(2)} MiB; goal under 1.25 MiB)`);
  } finally {
    await close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
