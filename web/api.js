// window.cecalc: the calculator's JavaScript interface. The page itself uses
// it, and so can tests and a user's own page:
//
//   await cecalc.ready;
//   cecalc.calculate(texts, separator)        -> { report } or { error }
//   cecalc.extras(texts, separator, conditions) -> { lines } or { error }
//   cecalc.curves(texts, separator, conditions) -> { preheat, cooling } or { error }
//   await cecalc.batch(input, options)        -> { output, blob, status, stderr, rows, failed }
//                                                (with options.output: { written, status, ... })
//   await cecalc.certificates(files, options) -> the same, for mill certificate files
//   await cecalc.certificateFields(file, separator) -> { analyses } or { error }
//   cecalc.languageSeparator(language)        -> the decimal separator of a language
//
// Every answer comes from the same C++ core and shared commands as the
// desktop program and cecalc-cli, compiled to WebAssembly: the same texts
// give the same digits, and the same messages in the interface's own words.
"use strict";

(function () {
  const FIELD_COUNT = 12;
  // The batch's options that the page's own code takes; the others go to
  // the core, which knows their keys.
  const PAGE_OPTIONS = new Set(["decimalSeparator", "signal", "onProgress", "name", "text", "output"]);
  // The options that are on or off.
  const SWITCHES = new Set(["json", "extras", "xlsx"]);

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

  // The decimal separators the page reads and writes numbers with. Any other
  // character would be taken by the core as the separator all the same, and
  // a digit, a sign, an "e" or a space there reads numbers as something else.
  const DECIMAL_SEPARATORS = [".", ","];

  // The decimal separator of a language as its number format writes it,
  // where that is "." or ",", else "." (as the desktop takes "." where the
  // locale's is not one ASCII character).
  function languageSeparator(language) {
    try {
      const parts = new Intl.NumberFormat(language).formatToParts(1.5);
      const decimal = parts.find((part) => part.type === "decimal");
      if (decimal && DECIMAL_SEPARATORS.includes(decimal.value)) return decimal.value;
    } catch (error) {
      // An unknown language tag: the default below.
    }
    return ".";
  }

  function separatorCode(separator) {
    const chosen = separator === undefined ? languageSeparator(navigator.language) : separator;
    if (!DECIMAL_SEPARATORS.includes(chosen)) {
      throw new TypeError('cecalc: the decimal separator must be "." or ","');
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

  // A value as the core reads it: a text as it stands, a finite number
  // written with the decimal separator, or (for arc and t85Target) a list of
  // them, joined by ":" as in every locale.
  function valueText(key, value, separator, list = true) {
    if (typeof value === "string") return value;
    if (typeof value === "number" && Number.isFinite(value)) {
      return String(value).replace(".", separator);
    }
    if (list && Array.isArray(value) && value.length > 0) {
      return value.map((item) => valueText(key, item, separator, false)).join(":");
    }
    throw new TypeError(`cecalc: ${key} must be a text, a finite number or a list of them`);
  }

  // The keys and texts the core takes for an object's entries: a switch
  // that is true stands by its key, one that is false or a value that is
  // null or left out is not given, and with emptyIsAbsent neither is an
  // empty text, as an empty field of the page is. A key the core does not
  // know gets its error there.
  function keyTexts(object, separator, { emptyIsAbsent = false, skip = new Set() } = {}) {
    const keys = [];
    const values = [];
    for (const [key, value] of Object.entries(object)) {
      if (skip.has(key) || value === undefined || value === null || value === false ||
          (emptyIsAbsent && value === "")) {
        continue;
      }
      if (SWITCHES.has(key) && value !== true) {
        throw new TypeError(`cecalc: ${key} must be true or false`);
      }
      keys.push(key);
      values.push(value === true ? "" : valueText(key, value, separator));
    }
    return { keys, values };
  }

  // conditions: the welding conditions by their keys (thickness, hydrogen,
  // heatInput, arc, workingTemperature, joint, shapeFactor, t85Target), each
  // a text as its field takes it or a number; left out, null or empty, it is
  // not given.
  function extras(texts, separator, conditions = {}) {
    requireCore();
    checkTexts(texts);
    const code = separatorCode(separator);
    const { keys, values } = keyTexts(conditions, String.fromCharCode(code), { emptyIsAbsent: true });
    const status = cecalcBridge.withTexts(core, [texts, keys, values], (array, keyArray, valueArray) =>
      core._cecalc_extras(array, code, keyArray, valueArray, keys.length));
    const text = cecalcBridge.resultText(core);
    return status === 0 ? { lines: text } : { error: text };
  }

  // The samples of the extras' two curves, as the core computes them: each
  // null where its inputs are not all given (the preheat's for the first,
  // the cooling time's too for the second). preheat: { points: [[d, Tp]...],
  // mark: [d, Tp], method: [10, 90] }; cooling: { points: [[Q, t85, 2 or
  // 3]...], mark: [Q, t85], transition (the Q where the heat flow turns
  // from 3-D to 2-D, or null), target: [t1, t2] or null, window: { min,
  // max, hole: [a, b] or null } or null }.
  function curves(texts, separator, conditions = {}) {
    requireCore();
    checkTexts(texts);
    const code = separatorCode(separator);
    const { keys, values } = keyTexts(conditions, String.fromCharCode(code), { emptyIsAbsent: true });
    const status = cecalcBridge.withTexts(core, [texts, keys, values], (array, keyArray, valueArray) =>
      core._cecalc_curves(array, code, keyArray, valueArray, keys.length));
    const text = cecalcBridge.resultText(core);
    return status === 0 ? JSON.parse(text) : { error: text };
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
    const names = ["cecalc_core.js", "core_bridge.js", "certificates.js", "batch_worker.js"];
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

  // The most of a result the page holds for a download, in bytes. Chromium
  // keeps the Blobs of all its pages within a bound of its own: measured on
  // headless Chromium, a result of 478 MiB built as the worker sends it was
  // kept, one of 518 MiB was lost whole, every piece of it unreadable, while
  // the page went on as if it had it. The page cannot ask a browser what it
  // will keep, so it stops short of that with room to spare (other pages'
  // Blobs count too) and reads the result once before it says it has it; a
  // result written to a file as it comes (the output option) has no such
  // bound. Tests set a smaller one through
  // globalThis.cecalcTestHooks.heldOutputLimit rather than make 400 MiB.
  const HELD_OUTPUT_LIMIT = 400 * 1024 * 1024;

  function heldOutputLimit() {
    const hooks = globalThis.cecalcTestHooks;
    return hooks && Number.isFinite(hooks.heldOutputLimit) ? hooks.heldOutputLimit : HELD_OUTPUT_LIMIT;
  }

  function mebibytes(bytes) {
    const value = bytes / (1024 * 1024);
    return `${Number.isInteger(value) ? value : value.toFixed(1)} MiB`;
  }

  // The error of a result the browser cannot hand over: its name says so,
  // limit is the page's bound in bytes, and lost the size of a result below
  // it that the browser lost all the same (else null).
  function resultTooLarge(message, limit, lost = null) {
    const error = new RangeError(`cecalc: ${message}`);
    error.name = "ResultTooLargeError";
    error.limit = limit;
    error.lost = lost;
    return error;
  }

  // Whether the browser still has a Blob it was given: one it dropped
  // throws on every read, so reading its first and last byte tells.
  async function readable(blob) {
    if (blob.size === 0) return true;
    try {
      await blob.slice(0, 1).arrayBuffer();
      await blob.slice(blob.size - 1).arrayBuffer();
      return true;
    } catch (error) {
      return false;
    }
  }

  // The held result as the worker's buffers come: a stream the browser
  // reads into the result's Blob while the run goes on. A buffer goes back
  // to the worker (giveBack) once the browser asks for the next, which it
  // does when it has taken all of the last; a Blob whose size is not that of
  // the buffers' bytes is not handed over (below). A Blob made of each
  // buffer in turn, or a copy of each for the stream, costs the page's
  // thread several times as much: new memory, which the system maps page by
  // page.
  function heldResult(giveBack) {
    const waiting = [];
    let taken = null;
    let ended = false;
    let wake = null;
    const next = (controller) => {
      if (taken !== null) {
        giveBack(taken);
        taken = null;
      }
      if (waiting.length > 0) {
        const { bytes, buffer } = waiting.shift();
        taken = buffer;
        controller.enqueue(bytes);
        return undefined;
      }
      if (ended) {
        controller.close();
        return undefined;
      }
      return new Promise((resolve) => { wake = resolve; }).then(() => next(controller));
    };
    let fail = null;
    const stream = new ReadableStream({
      start(controller) { fail = (error) => controller.error(error); },
      pull: next,
    }, { highWaterMark: 0 });
    const blob = new Response(stream).blob();
    blob.catch(() => {});
    const rouse = () => {
      if (wake !== null) {
        const resolve = wake;
        wake = null;
        resolve();
      }
    };
    return {
      add(bytes, buffer) {
        waiting.push({ bytes, buffer });
        rouse();
      },
      // The Blob, once every buffer is in; null where the browser could not
      // keep it.
      finish() {
        ended = true;
        rouse();
        return blob.catch(() => null);
      },
      cancel(error) {
        ended = true;
        waiting.length = 0;
        fail(error);
        rouse();
      },
    };
  }

  // Runs the batch mode on input in a worker. options: the batch's (json,
  // extras: true or false; separator: "comma", "semicolon" or "tab";
  // decimal: "comma" or "point", the rows' decimal separator; jobs;
  // the welding conditions by their keys, as for extras), and the page's:
  // decimalSeparator (by default the browser language's), name (the input's
  // name in messages, by default "standard input"), signal (an AbortSignal
  // that cancels the run), onProgress ({ done, total } in bytes of the
  // input), text (false: no output text, only the Blob), output (a
  // WritableStream, such as a file's from showSaveFilePicker: the output is
  // written to it as it comes instead of being held, and the stream closed
  // at the end, aborted when the run is cancelled or fails). Resolves to the
  // output (held: as a Blob, and as text unless text is false; written: its
  // size in bytes), the exit status (as cecalc-cli gives it), the messages,
  // and the rows read and how many of them failed. A held result larger
  // than the browser can hand over rejects with a ResultTooLargeError (its
  // limit, and lost where the browser lost a smaller one). With xlsx: true
  // the output is a workbook (.xlsx), held as a Blob only.
  async function batch(input, options = {}) {
    await ready;
    return runInWorker({ type: "run", input: inputBlob(input), name: options.name ?? null }, options);
  }

  // Runs the batch mode on mill certificate files (Files, or Blobs given a
  // name property), one row per chemical analysis as cecalc-cli
  // --certificates writes them, in the worker. options: those of batch,
  // and belowLimit ("limit" or "zero"); a field separator given is the
  // output's. Resolves as batch does.
  async function certificates(files, options = {}) {
    await ready;
    const list = Array.from(files ?? [], (file) => {
      if (!(file instanceof Blob) || typeof file.name !== "string") {
        throw new TypeError("cecalc: each certificate must be a File, or a Blob with a name");
      }
      return file;
    });
    // A Blob's own name property is not carried to the worker: the names
    // go beside.
    return runInWorker({ type: "certificates", files: list, names: list.map((file) => file.name) },
                       options);
  }

  // One certificate file read for the window's fields: resolves to
  // { analyses: [{ certificate, heat, analysis, contents: twelve texts with
  // the separator, note, error }] }, or { error } with the error box's text
  // where the file cannot be read.
  async function certificateFields(file, separator) {
    await ready;
    if (!(file instanceof Blob)) throw new TypeError("cecalc: the certificate must be a File or a Blob");
    const code = separatorCode(separator);
    const name = typeof file.name === "string" ? file.name : "certificate";
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      return { error: boxText(`${name}: cannot be read: ${error.message}`) };
    }
    const space = core._cecalc_certificates_space(bytes.length);
    if (space === 0) return { error: boxText(`${name}: no memory to read it`) };
    core.HEAPU8.set(bytes, space);
    const status = cecalcBridge.withTexts(core, [[name]], (nameText) =>
      core._cecalc_certificate_fields(nameText, bytes.length, code));
    const text = cecalcBridge.resultText(core);
    return status === 0 ? { analyses: JSON.parse(text) } : { error: boxText(text.trimEnd()) };
  }

  // The error box's rule: a period after a message whose last character is
  // above ".".
  function boxText(message) {
    return message !== "" && message.charCodeAt(message.length - 1) > 46 ? message + "." : message;
  }

  // A run of the worker: run is the message that starts it, without the
  // module and the options' keys, which are added here.
  async function runInWorker(run, options) {
    const separator = separatorCode(options.decimalSeparator);
    const { keys, values } = keyTexts(options, String.fromCharCode(separator), { skip: PAGE_OPTIONS });
    const stream = options.output;
    if (stream !== undefined && !(stream instanceof WritableStream)) {
      throw new TypeError("cecalc: output must be a WritableStream");
    }
    const signal = options.signal;
    if (signal && signal.aborted) throw new DOMException("The batch run was cancelled", "AbortError");
    const limit = heldOutputLimit();
    const writer = stream === undefined ? null : stream.getWriter();
    const worker = idleWorker || startWorker();
    idleWorker = null;
    let onAbort = null;
    let finished = false;
    let held = null;
    try {
      // The output, read into the result's Blob as it comes or written to
      // the stream in turn, while the worker goes on; each buffer goes back
      // to be filled again once its bytes are taken.
      const giveBack = (bytes) => worker.postMessage({ type: "buffer", bytes }, [bytes]);
      held = writer === null ? heldResult(giveBack) : null;
      let size = 0;
      let written = Promise.resolve();
      const answer = await new Promise((resolve, reject) => {
        const fail = (error) => {
          reject(error);
          // The run stops here: nothing more is taken from it.
          worker.onmessage = null;
        };
        onAbort = () => fail(new DOMException("The batch run was cancelled", "AbortError"));
        if (signal) signal.addEventListener("abort", onAbort, { once: true });
        worker.onmessage = (event) => {
          const message = event.data;
          if (message.type === "output") {
            const bytes = new Uint8Array(message.bytes, 0, message.size);
            size += message.size;
            if (writer !== null) {
              written = written.then(() => writer.write(bytes)).then(() => giveBack(message.bytes));
              written.catch(fail);
            } else if (size > limit) {
              fail(resultTooLarge(
                `the result is larger than ${mebibytes(limit)}, more than this browser can hand ` +
                "over as a download; write it to a file as it is computed, or run cecalc-cli", limit));
            } else {
              held.add(bytes, message.bytes);
            }
          } else if (message.type === "progress") {
            if (options.onProgress) options.onProgress({ done: message.done, total: message.total });
          } else if (message.type === "done") {
            written.then(() => resolve(message), fail);
          } else {
            fail(new Error(`cecalc: the batch run failed: ${message.message}`));
          }
        };
        worker.onerror = (event) => {
          event.preventDefault();
          fail(new Error(`cecalc: the batch worker failed: ${event.message}`));
        };
        worker.postMessage({ ...run, module: compiled, keys, values, separator });
      });
      finished = true;
      const result = { status: answer.status, stderr: answer.stderr, rows: answer.rows,
                       failed: answer.failed };
      if (writer !== null) {
        await writer.close();
        result.written = size;
        return result;
      }
      const output = await held.finish();
      // Before the run is said to be done: the browser may have dropped
      // what it was given.
      if (output === null || output.size !== size || !(await readable(output))) {
        throw resultTooLarge(
          `this browser could not keep the result of ${mebibytes(size)} to hand over as a ` +
          "download; write it to a file as it is computed, or run cecalc-cli", limit, size);
      }
      result.blob = output;
      if (options.text !== false && !options.xlsx) result.output = await output.text();
      return result;
    } catch (error) {
      if (writer !== null) await writer.abort(error).catch(() => {});
      if (held !== null) held.cancel(error);
      throw error;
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

  window.cecalc = Object.freeze({ ready, calculate, extras, curves, batch, certificates,
                                  certificateFields, languageSeparator });
})();
