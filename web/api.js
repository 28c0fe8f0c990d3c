// window.cecalc: the calculator's JavaScript interface. The page itself uses
// it, and so can tests and a user's own page:
//
//   await cecalc.ready;
//   cecalc.calculate(texts, separator)        -> { report } or { error }
//   cecalc.extras(texts, separator, conditions) -> { lines } or { error }
//   await cecalc.batch(input, options)        -> { output, blob, status, stderr }
//   cecalc.languageSeparator(language)        -> the decimal separator of a language
//
// Every answer comes from the same C++ core as the desktop program and
// cecalc-cli, compiled to WebAssembly: the same texts give the same digits
// and the same messages.
"use strict";

(function () {
  const FIELD_COUNT = 12;
  // The options of the API that are not the command line's.
  const PAGE_OPTIONS = new Set(["decimalSeparator", "signal", "onProgress", "name", "text"]);

  let core = null;
  let compiled = null;

  // cecalc.html holds the WebAssembly itself, in base64; served as files,
  // the page fetches it from beside itself.
  async function wasmBytes() {
    const holder = document.getElementById("cecalc-core-wasm");
    if (holder) {
      const binary = atob(holder.textContent.trim());
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      return bytes;
    }
    const response = await fetch("cecalc_core.wasm");
    if (!response.ok) throw new Error(`cannot load cecalc_core.wasm: ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  const ready = (async () => {
    compiled = await WebAssembly.compile(await wasmBytes());
    core = await cecalcBridge.instantiate(compiled);
  })();

  function requireCore() {
    if (core === null) throw new Error("cecalc is not loaded yet: await cecalc.ready first");
  }

  function checkTexts(texts) {
    if (!Array.isArray(texts) || texts.length !== FIELD_COUNT ||
        !texts.every((text) => typeof text === "string")) {
      throw new TypeError(`cecalc: texts must be an array of ${FIELD_COUNT} strings`);
    }
  }

  // The decimal separator of a language as its number format writes it,
  // where that is one character of ASCII, else ".": the rule the desktop
  // applies to the locale's separator.
  function languageSeparator(language) {
    try {
      const parts = new Intl.NumberFormat(language).formatToParts(1.5);
      const decimal = parts.find((part) => part.type === "decimal");
      if (decimal && decimal.value.length === 1 && decimal.value.charCodeAt(0) < 128) {
        return decimal.value;
      }
    } catch (error) {
      // An unknown language tag: the default below.
    }
    return ".";
  }

  function separatorCode(separator) {
    const chosen = separator === undefined ? languageSeparator(navigator.language) : separator;
    if (typeof chosen !== "string" || chosen.length !== 1 ||
        chosen.charCodeAt(0) < 32 || chosen.charCodeAt(0) > 126) {
      throw new TypeError("cecalc: the separator must be one printable ASCII character");
    }
    return chosen.charCodeAt(0);
  }

  function calculate(texts, separator) {
    requireCore();
    checkTexts(texts);
    const code = separatorCode(separator);
    const status = cecalcBridge.withTexts(core, [texts], (array) =>
      core._cecalc_calculate(array, code));
    const text = cecalcBridge.resultText(core);
    return status === 0 ? { report: text } : { error: text };
  }

  // The command line's words for the options: json: true is "--json",
  // thickness: 20 is "--thickness=20", heatInput is "--heat-input",
  // t85Target is "--t85-target". A name cecalc-cli does not know is passed
  // on too, and gets its usage error. With emptyIsAbsent an empty text is an
  // option not given, as an empty field of the page is.
  function commandLineWords(options, { emptyIsAbsent = false } = {}) {
    const words = [];
    for (const [key, value] of Object.entries(options)) {
      if (PAGE_OPTIONS.has(key) || value === undefined || value === null || value === false ||
          (emptyIsAbsent && value === "")) {
        continue;
      }
      const name = "--" + key.replace(/[A-Z]/g, (letter) => "-" + letter.toLowerCase());
      words.push(value === true ? name : `${name}=${value}`);
    }
    return words;
  }

  // conditions: the options of cecalc-cli --extras, named as for the batch
  // (thickness, hydrogen, heatInput, arc, workingTemperature, joint,
  // shapeFactor, t85Target), each a text as the option takes it; left out or
  // empty, the option is not given.
  function extras(texts, separator, conditions = {}) {
    requireCore();
    checkTexts(texts);
    const code = separatorCode(separator);
    const words = commandLineWords(conditions, { emptyIsAbsent: true });
    const status = cecalcBridge.withTexts(core, [texts, words], (array, wordArray) =>
      core._cecalc_extras(array, code, wordArray, words.length));
    const text = cecalcBridge.resultText(core);
    return status === 0 ? { lines: text } : { error: text };
  }

  function inputBlob(input) {
    if (input instanceof Blob) return input;
    if (typeof input === "string" || input instanceof ArrayBuffer || ArrayBuffer.isView(input)) {
      return new Blob([input]);
    }
    throw new TypeError("cecalc: the batch input must be a string, a Blob or bytes");
  }

  // cecalc.html carries the worker's scripts inside itself; served as
  // files, the worker loads them.
  let workerUrl = null;
  function startWorker() {
    const names = ["cecalc_core.js", "core_bridge.js", "batch_worker.js"];
    const inline = names.map((name) => document.getElementById("inline-" + name));
    if (inline.some((element) => element === null)) return new Worker("batch_worker.js");
    if (workerUrl === null) {
      const source = inline.map((element) => element.textContent).join("\n;\n");
      workerUrl = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    }
    return new Worker(workerUrl);
  }

  // A worker whose run ended waits here for the next, its core started and
  // its memory in use already; a run that was cancelled or failed ends its
  // worker instead.
  let idleWorker = null;

  // Runs cecalc-cli --csv on input in a worker. options: the command line's
  // (json, separator, extras, thickness, hydrogen, heatInput, arc,
  // workingTemperature, joint, shapeFactor, t85Target, jobs),
  // and the page's: decimalSeparator (by default the browser language's),
  // name (the input's name in messages, by default "standard input"), signal (an AbortSignal that cancels the run), onProgress
  // ({ done, total } in bytes of the input), text (false: no output text,
  // only the Blob). Resolves to the output, the exit status and what
  // cecalc-cli writes on standard error.
  async function batch(input, options = {}) {
    await ready;
    const blob = inputBlob(input);
    const separator = separatorCode(options.decimalSeparator);
    const args = commandLineWords(options);
    const signal = options.signal;
    if (signal && signal.aborted) throw new DOMException("The batch run was cancelled", "AbortError");
    const worker = idleWorker || startWorker();
    idleWorker = null;
    let onAbort = null;
    let finished = false;
    try {
      // The output's pieces, each made a Blob as it comes, while the worker
      // goes on; each buffer goes back to be filled again.
      const pieces = [];
      const answer = await new Promise((resolve, reject) => {
        onAbort = () => reject(new DOMException("The batch run was cancelled", "AbortError"));
        if (signal) signal.addEventListener("abort", onAbort, { once: true });
        worker.onmessage = (event) => {
          const message = event.data;
          if (message.type === "output") {
            pieces.push(new Blob([new Uint8Array(message.bytes, 0, message.size)]));
            worker.postMessage({ type: "buffer", bytes: message.bytes }, [message.bytes]);
          } else if (message.type === "progress") {
            if (options.onProgress) options.onProgress({ done: message.done, total: message.total });
          } else if (message.type === "done") {
            resolve(message);
          } else {
            reject(new Error(`cecalc: the batch run failed: ${message.message}`));
          }
        };
        worker.onerror = (event) => {
          event.preventDefault();
          reject(new Error(`cecalc: the batch worker failed: ${event.message}`));
        };
        worker.postMessage({ type: "run", module: compiled, input: blob, args, separator,
                             name: options.name ?? null });
      });
      finished = true;
      const output = new Blob(pieces);
      const result = { blob: output, status: answer.status, stderr: answer.stderr };
      if (options.text !== false) result.output = await output.text();
      return result;
    } finally {
      worker.onmessage = null;
      worker.onerror = null;
      // Ending the worker is what cancels: the run stops wherever it is.
      if (finished && idleWorker === null) {
        idleWorker = worker;
      } else {
        worker.terminate();
      }
      if (signal && onAbort) signal.removeEventListener("abort", onAbort);
    }
  }

  window.cecalc = Object.freeze({ ready, calculate, extras, batch, languageSeparator });
})();
