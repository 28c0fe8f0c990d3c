// The batch panel's worker: runs of the shared batch mode on files,
// off the page's thread, so the page stays usable and a run can be
// cancelled by ending the worker. A worker whose run ended takes the next
// run, with its core already started.
//
// In: { type: "run", module: WebAssembly.Module, input: Blob, keys: [...],
//       values: [...], separator, name } starts a run with the options'
//       keys and texts; { type: "certificates", module, files: [Blob],
//       names: [...], keys, values, separator } a run on mill certificates
//       (certificates.js), with the same answers; { type: "buffer", bytes } hands
//       back an output buffer the page is done with; a run waits while the
//       page holds MAX_BUFFERS_OUT of them.
// Out: { type: "progress", done, total } and { type: "output", bytes:
//       ArrayBuffer (transferred), size } as the run goes on, then
//       { type: "done", status, stderr, rows, failed } (the rows read and
//       those that failed) or { type: "failed", message }.
//       The output is the bytes of the "output" messages in their order.
"use strict";

// Served as files, the worker loads its three companions; in cecalc.html they
// come in the same text as the worker itself.
if (typeof createCecalcCore === "undefined") {
  importScripts("cecalc_core.js", "core_bridge.js", "certificates.js");
}

// The input is read from its Blob as a stream, without waiting between
// reads, so the browser reads the file while the core computes what came
// before; each piece goes to the core as it comes, at most this much.
const READ_BYTES = 1 << 20;
// The output is gathered into buffers of this size, each handed to the page
// (transferred, not copied) once it is full or a piece of the input is
// done: the page makes the result's Blob from them while the run goes on,
// and hands them back to be filled again. Memory that was used before
// costs far less than new memory, which the system must first map.
const OUTPUT_BYTES = 4 << 20;
// Enough for the buffers on their way between page and worker; a page held
// up for a while gets new ones, and those beyond this are let go.
const MAX_SPARE_BUFFERS = 4;
// The most buffers the page may hold before the run waits for one back: a
// page that writes the output to a file takes each only as fast as the file
// does, and the run is not to gather the rest in memory meanwhile.
const MAX_BUFFERS_OUT = 8;
const PROGRESS_INTERVAL_MS = 100;
// cecalc_batch_continue's answer while the run waits for more input.
const WAITING = -1;

let core = null;
const spareBuffers = [];
// The buffers the page holds, and the run waiting for one of them.
let buffersOut = 0;
let bufferBack = null;
// The stream the run reads, with its reader, held here: Chromium can
// collect a stream whose read is pending when nothing but that read holds
// it, and the read then never ends, so that a run of a large file waited
// for ever near its end.
let reading = null;

// A reader of the Blob that fills a buffer of ours where the browser can
// (a byte stream), else one that hands out the browser's own chunks.
function openReader(blob) {
  const stream = blob.stream();
  try {
    const reader = stream.getReader({ mode: "byob" });
    let buffer = new ArrayBuffer(READ_BYTES);
    return {
      stream,
      reader,
      async read() {
        const { done, value } = await reader.read(new Uint8Array(buffer));
        if (value) buffer = value.buffer;  // the read hands the buffer back
        return done ? null : value;
      },
      cancel: () => reader.cancel(),
    };
  } catch (error) {
    const reader = stream.getReader();
    return {
      stream,
      reader,
      async read() {
        const { done, value } = await reader.read();
        return done ? null : value;
      },
      cancel: () => reader.cancel(),
    };
  }
}

// Resolves once the tasks already queued for this worker have run.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// Sets the core's output up for a run: the host's write gathers the output
// into buffers; the function returned hands the one being filled to the page.
function attachOutput() {
  let output = null;
  let filled = 0;
  buffersOut = 0;
  const sendOutput = () => {
    if (filled === 0) return;
    buffersOut += 1;
    self.postMessage({ type: "output", bytes: output.buffer, size: filled }, [output.buffer]);
    output = null;
    filled = 0;
  };
  core.cecalcHost = {
    write(data, size) {
      try {
        const end = data + size;
        while (data < end) {
          if (output === null) output = new Uint8Array(spareBuffers.pop() || new ArrayBuffer(OUTPUT_BYTES));
          const length = Math.min(end - data, output.length - filled);
          output.set(core.HEAPU8.subarray(data, data + length), filled);
          filled += length;
          data += length;
          if (filled === output.length) sendOutput();
        }
        return 0;
      } catch (error) {
        return -1;  // no memory for the output: the run ends with its message
      }
    },
  };
  return sendOutput;
}

// Waits while the page holds as many output buffers as it may.
async function roomForOutput() {
  while (buffersOut >= MAX_BUFFERS_OUT) await new Promise((resolve) => { bufferBack = resolve; });
}

async function run({ module, input, keys, values, separator, name }) {
  if (core === null) core = await cecalcBridge.instantiate(module);
  const total = input.size;
  let done = 0;
  let lastProgress = 0;
  const sendOutput = attachOutput();

  let status = cecalcBridge.withTexts(core, [keys, values, [name]], (keyArray, valueArray, nameText) =>
    core._cecalc_batch_start(keyArray, valueArray, keys.length, separator, nameText));
  if (status !== 0) {
    self.postMessage({ type: "done", status, stderr: cecalcBridge.resultText(core), rows: 0, failed: 0 });
    return;
  }
  const reader = openReader(input);
  reading = reader;
  status = WAITING;
  while (status === WAITING) {
    // Reads the browser has ready end in a microtask, which would keep the
    // messages waiting till the run ends: the output buffers the page hands
    // back come in here, before the next piece needs one.
    await nextTask();
    await roomForOutput();
    let piece;
    try {
      piece = await reader.read();
    } catch (error) {
      // The file went away or changed while it was read.
      status = core._cecalc_batch_continue(-1);
      break;
    }
    if (piece === null) {
      // A stream that ends short of the size the file had when it was
      // chosen read a file that was cut meanwhile: the rest cannot be read,
      // and its last row may be cut too.
      status = core._cecalc_batch_continue(done < total ? -1 : 0);
      break;
    }
    const space = core._cecalc_batch_space(piece.length);
    if (space === 0) throw new RangeError("out of memory for the input");
    core.HEAPU8.set(piece, space);
    status = core._cecalc_batch_continue(piece.length);
    done += piece.length;
    sendOutput();
    const now = Date.now();
    if (now - lastProgress >= PROGRESS_INTERVAL_MS) {
      lastProgress = now;
      self.postMessage({ type: "progress", done, total });
    }
  }
  // A run that ended before its input (a header without the element
  // columns, say) reads no further.
  if (done < total) reader.cancel().catch(() => {});
  reading = null;
  const stderr = cecalcBridge.resultText(core);
  const rows = core._cecalc_batch_rows();
  const failed = core._cecalc_batch_failed_rows();
  sendOutput();
  self.postMessage({ type: "progress", done, total });
  self.postMessage({ type: "done", status, stderr, rows, failed });
}

self.onmessage = async (event) => {
  const message = event.data;
  if (message.type === "buffer") {
    if (message.bytes.byteLength === OUTPUT_BYTES && spareBuffers.length < MAX_SPARE_BUFFERS) {
      spareBuffers.push(message.bytes);
    }
    buffersOut = Math.max(0, buffersOut - 1);
    if (bufferBack !== null) {
      bufferBack();
      bufferBack = null;
    }
    return;
  }
  try {
    if (message.type === "certificates") {
      if (core === null) core = await cecalcBridge.instantiate(message.module);
      await cecalcCertificates.runInWorker(core, message, { attachOutput, roomForOutput, nextTask });
    } else {
      await run(message);
    }
  } catch (error) {
    self.postMessage({ type: "failed", message: String(error && error.message ? error.message : error) });
  }
};
