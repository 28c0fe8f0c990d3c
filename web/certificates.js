// Mill certificates (EN 10168, JSON or XML) on the page: their batch run in
// the batch worker, one file after the other through the core; which files
// the batch panel takes as certificates; and one certificate dropped on the
// window, which fills its twelve fields. Loaded by the page and by the batch
// worker alike; the core reads and checks every certificate, as cecalc-cli
// --certificates does.
//
// Every text a certificate brings is put into the page as text, never as
// markup.
"use strict";

var cecalcCertificates = (function () {
  // The texts this file shows, from the page's table (texts.js) in the
  // page's language; the worker shows none.
  function texts() {
    const table = globalThis.CECALC_TEXTS[document.documentElement.lang === "zh-Hans" ? "zh-Hans" : "en"];
    const text = (key, values = {}) =>
      table[`certificates.${key}`].replace(/\{(\w+)\}/g, (whole, name) => String(values[name]));
    return {
      workbookType: text("workbookType"),
      chooserCaption: text("chooserCaption"),
      chooserPrompt: text("chooserPrompt"),
      chooserOk: text("chooserOk"),
      chooserCancel: text("chooserCancel"),
      analysisLine: (heat, analysis, certificate) =>
        [heat && text("heat", { heat }), analysis, certificate && text("certificate", { certificate })]
          .filter(Boolean).join(" · "),
    };
  }

  // --- In the batch worker --------------------------------------------------

  const PROGRESS_INTERVAL_MS = 100;
  // The largest certificate the core reads (kMaxDataFileBytes): a larger
  // file is not read, and the core writes its row by its size.
  const MAX_CERTIFICATE_BYTES = 64 << 20;

  // Why the browser could not read a file, for its row.
  function readProblem(error) {
    return String(error && error.message ? error.message : error);
  }

  // One run: each file read whole (a certificate is a few MiB at most) and
  // handed to the core, which writes its rows; a file the browser cannot
  // read gets its row saying so. io: the worker's output (attachOutput,
  // roomForOutput, nextTask). Posts the messages a CSV run posts.
  async function runInWorker(core, { files, names, keys, values, separator }, io) {
    const sendOutput = io.attachOutput();
    const total = files.reduce((sum, file) => sum + file.size, 0);
    let status = cecalcBridge.withTexts(core, [keys, values], (keyArray, valueArray) =>
      core._cecalc_certificates_start(keyArray, valueArray, keys.length, separator));
    if (status !== 0) {
      self.postMessage({ type: "done", status, stderr: cecalcBridge.resultText(core), rows: 0, failed: 0 });
      return;
    }
    let done = 0;
    let lastProgress = 0;
    for (let i = 0; i < files.length; ++i) {
      // The buffers the page hands back come in before the next file.
      await io.nextTask();
      await io.roomForOutput();
      let bytes = null;
      let problem = null;
      if (files[i].size <= MAX_CERTIFICATE_BYTES) {
        try {
          bytes = new Uint8Array(await files[i].arrayBuffer());
        } catch (error) {
          problem = readProblem(error);
        }
      }
      if (bytes !== null) {
        const space = core._cecalc_certificates_space(bytes.length);
        if (space === 0) throw new RangeError(`out of memory for ${names[i]}`);
        core.HEAPU8.set(bytes, space);
      }
      status = cecalcBridge.withTexts(core, [[names[i]], [problem]], (name, readError) =>
        core._cecalc_certificates_add(name, bytes === null ? files[i].size : bytes.length, readError));
      if (status !== 0) {
        sendOutput();
        self.postMessage({ type: "done", status, stderr: cecalcBridge.resultText(core), rows: 0, failed: 0 });
        return;
      }
      done += files[i].size;
      sendOutput();
      const now = Date.now();
      if (now - lastProgress >= PROGRESS_INTERVAL_MS) {
        lastProgress = now;
        self.postMessage({ type: "progress", done, total });
      }
    }
    status = core._cecalc_certificates_finish();
    const stderr = cecalcBridge.resultText(core);
    const rows = core._cecalc_batch_rows();
    const failed = core._cecalc_batch_failed_rows();
    sendOutput();
    self.postMessage({ type: "progress", done, total });
    self.postMessage({ type: "done", status, stderr, rows, failed });
  }

  // --- On the page ------------------------------------------------------------

  const CERTIFICATE_NAME = /\.(json|xml)$/i;

  // Whether the files chosen for the batch panel are certificates: several
  // files at once, or one named .json or .xml (the core finds the form from
  // the content).
  function isCertificateChoice(files) {
    return files.length > 1 || (files.length === 1 && CERTIFICATE_NAME.test(files[0].name));
  }

  // What the panel says of several files chosen: a part for the page's say.
  function choiceText(files) {
    return ["certificates.files", { count: files.length,
                                    bytes: files.reduce((sum, file) => sum + file.size, 0) }];
  }

  // The name the result is saved under.
  function outputBase(files) {
    return files.length === 1 ? files[0].name.replace(/\.[^.]*$/, "") || "certificates" : "certificates";
  }

  // The chooser among a certificate's analyses: resolves to the index
  // chosen, or null when it is closed without one.
  let chooser = null;
  function chooseAnalysis(analyses, showModal) {
    const t = texts();
    if (chooser === null) {
      chooser = document.createElement("dialog");
      chooser.id = "certificate-chooser";
      chooser.className = "message-dialog";
      chooser.setAttribute("aria-labelledby", "certificate-chooser-caption");
      const bar = document.createElement("div");
      bar.className = "title-bar";
      const caption = document.createElement("span");
      caption.id = "certificate-chooser-caption";
      bar.append(caption);
      const prompt = document.createElement("label");
      prompt.className = "message";
      prompt.htmlFor = "certificate-analysis";
      const list = document.createElement("select");
      list.id = "certificate-analysis";
      const buttons = document.createElement("div");
      buttons.className = "buttons";
      const ok = document.createElement("button");
      ok.type = "button";
      ok.id = "certificate-ok";
      const cancel = document.createElement("button");
      cancel.type = "button";
      cancel.id = "certificate-cancel";
      buttons.append(ok, cancel);
      chooser.append(bar, prompt, list, buttons);
      document.body.append(chooser);
    }
    chooser.querySelector("#certificate-chooser-caption").textContent = t.chooserCaption;
    chooser.querySelector("label").textContent = t.chooserPrompt;
    const list = chooser.querySelector("#certificate-analysis");
    const ok = chooser.querySelector("#certificate-ok");
    const cancel = chooser.querySelector("#certificate-cancel");
    ok.textContent = t.chooserOk;
    cancel.textContent = t.chooserCancel;
    list.replaceChildren(...analyses.map((analysis, i) => {
      const option = document.createElement("option");
      option.value = String(i);
      option.textContent = t.analysisLine(analysis.heat, analysis.analysis, analysis.certificate);
      return option;
    }));
    list.size = Math.min(analyses.length, 8);
    list.value = "0";
    return new Promise((resolve) => {
      let answer = null;
      const onOk = () => {
        answer = Number(list.value);
        chooser.close();
      };
      const onCancel = () => chooser.close();
      const onKey = (event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          if (event.target !== cancel) onOk();
        }
      };
      ok.addEventListener("click", onOk);
      cancel.addEventListener("click", onCancel);
      list.addEventListener("dblclick", onOk);
      chooser.addEventListener("keydown", onKey);
      chooser.addEventListener("close", () => {
        ok.removeEventListener("click", onOk);
        cancel.removeEventListener("click", onCancel);
        list.removeEventListener("dblclick", onOk);
        chooser.removeEventListener("keydown", onKey);
        resolve(answer);
      }, { once: true });
      showModal(chooser, list);
    });
  }

  // A certificate dropped on the window fills its twelve fields from its
  // first chemical analysis (a chooser when there are several), with the
  // page's decimal separator; nothing else of the window changes. What
  // cannot be read shows the error box. page: { target, edits,
  // currentSeparator, showErrorBox, showModal }.
  function setUpWindowDrop(page) {
    const { target } = page;
    const carriesFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes("Files");
    for (const type of ["dragenter", "dragover"]) {
      target.addEventListener(type, (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
      });
    }
    target.addEventListener("drop", (event) => {
      if (!carriesFiles(event) || event.dataTransfer.files.length === 0) return;
      event.preventDefault();
      fillFields(event.dataTransfer.files[0], page);
    });
  }

  async function fillFields(file, page) {
    await cecalc.ready;
    const answer = await cecalc.certificateFields(file, page.currentSeparator());
    if (answer.error !== undefined) {
      page.showErrorBox(answer.error);
      return;
    }
    const { analyses } = answer;
    const index = analyses.length > 1 ? await chooseAnalysis(analyses, page.showModal) : 0;
    if (index === null) return;
    const analysis = analyses[index];
    if (analysis === undefined || analysis.error !== "") {
      const message = analysis === undefined ? `${file.name}: no chemical analysis` : analysis.error;
      // The error box's period rule.
      page.showErrorBox(message.charCodeAt(message.length - 1) > 46 ? message + "." : message);
      return;
    }
    analysis.contents.forEach((text, i) => { page.edits[i].value = text; });
  }

  function workbookType() {
    return texts().workbookType;
  }

  return { workbookType, runInWorker, isCertificateChoice, choiceText, outputBase, setUpWindowDrop, fillFields };
})();
