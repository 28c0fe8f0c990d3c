// The page: the main window as its stored layout has it, with its focus and
// keys, the report dialog and the error box; then the extras, the batch
// panel and the link. Everything it computes goes through window.cecalc.
//
// Every text a user typed or loaded is put into the page as text
// (textContent, value), never as markup.
"use strict";

(function () {
  // The application title, which both boxes carry as their caption: the
  // desktop program's, derived from its executable's name.
  const APPLICATION_TITLE = "cecalc";
  const REPORT_BUTTONS = ["OK"];

  const layout = globalThis.CECALC_FORM1_LAYOUT;
  const client = document.getElementById("form1-client");
  const controls = new Map();
  let edits = [];
  let tabOrder = [];
  let lastWindowControl = null;
  let coreReady = false;

  // --- The window, built from its stored layout ------------------------

  function place(element, row) {
    element.style.left = `${row.left}px`;
    element.style.top = `${row.top}px`;
    element.style.width = `${row.width}px`;
    element.style.height = `${row.height}px`;
  }

  function applyFont(element, font) {
    if (!font) return;
    element.style.fontSize = `${-font.height}px`;
    element.style.fontWeight = font.bold ? "bold" : "normal";
  }

  // The element of a field is named by the label that stands 24 pixels
  // above it, its left edge within the field's span.
  function labelAbove(row) {
    return layout.find((other) => other.kind === "label" && other.top === row.top - 24 &&
                                  other.left >= row.left && other.left < row.left + row.width);
  }

  function buildWindow() {
    const windowRow = layout[0];
    document.getElementById("form1-caption").textContent = windowRow.caption;
    applyFont(client, windowRow.font);
    for (const row of layout.slice(1)) {
      let element;
      if (row.kind === "label") {
        element = document.createElement("div");
        element.className = row.layout === "center" ? "label band" : "label";
        element.textContent = row.caption;
        applyFont(element, row.font);
      } else if (row.kind === "edit") {
        element = document.createElement("input");
        element.type = "text";
        element.className = "edit";
        element.autocomplete = "off";
        element.spellcheck = false;
        const label = labelAbove(row);
        if (label) element.setAttribute("aria-label", label.caption);
        edits.push(element);
      } else {
        element = document.createElement("button");
        element.type = "button";
        element.className = "button";
        element.textContent = row.caption;
      }
      element.id = row.name;
      place(element, row);
      client.append(element);
      controls.set(row.name, { element, row });
    }
    tabOrder = [...controls.values()]
      .filter(({ row }) => row.tabOrder >= 0)
      .sort((a, b) => a.row.tabOrder - b.row.tabOrder)
      .map(({ element }) => element);
  }

  // Entering a field by keyboard selects its whole text; a click only
  // places the caret.
  function focusControl(element) {
    element.focus();
    if (element instanceof HTMLInputElement) element.select();
  }

  function moveFocus(from, step) {
    const index = tabOrder.indexOf(from);
    const next = tabOrder[(index + step + tabOrder.length) % tabOrder.length];
    focusControl(next);
  }

  function onWindowKey(event) {
    const target = event.target;
    if (!tabOrder.includes(target)) return;
    if (event.key === "Tab") {
      // Tab with Ctrl or Alt moves no focus.
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      moveFocus(target, event.shiftKey ? -1 : 1);
    } else if (target instanceof HTMLButtonElement && !event.altKey) {
      const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
      if (step) {
        event.preventDefault();
        moveFocus(target, step);
      }
    }
    // Enter in a field presses no button: there is no form to submit.
  }

  // --- The report dialog and the error box ------------------------------

  function showModal(dialog, focusTarget) {
    const returnFocus = document.activeElement;
    dialog.showModal();
    focusTarget.focus();
    dialog.addEventListener("close", () => {
      if (returnFocus instanceof HTMLElement && returnFocus.isConnected) returnFocus.focus();
    }, { once: true });
  }

  function noModifier(event) {
    return !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
  }

  // Enter and Esc without Shift, Ctrl or Alt close a box; Space closes it
  // through its focused button.
  function closeOnKeys(dialog, onKey) {
    dialog.addEventListener("keydown", (event) => {
      if (onKey && onKey(event)) return;
      if (event.key === "Enter" || event.key === "Escape") {
        event.preventDefault();
        if (noModifier(event)) dialog.close();
      } else if (event.key === "Tab") {
        // One button: the focus stays on it.
        event.preventDefault();
      }
    });
    // The close request of the browser (Esc pressed again) closes too.
    dialog.addEventListener("cancel", (event) => {
      event.preventDefault();
      dialog.close();
    });
  }

  // What Ctrl+C copies: with D a line of 27 hyphens and CR LF, D, the
  // caption, CR LF, D, the text exactly as shown (its lone CRs kept), CR LF,
  // D, each button caption without "&" and three spaces, CR LF, D.
  function reportClipboardText(caption, text, buttons) {
    const lineEnd = "\r\n";
    const divider = "-".repeat(27) + lineEnd;
    const captions = buttons.map((button) => button.replaceAll("&", "") + "   ").join("");
    return divider + caption + lineEnd + divider + text + lineEnd + divider + captions +
           lineEnd + divider;
  }

  // The system's beep: a short tone, where the browser lets the page sound.
  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      gain.gain.value = 0.05;
      oscillator.frequency.value = 880;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      oscillator.stop(audio.currentTime + 0.08);
    } catch (error) {
      // No sound: the copy goes on.
    }
  }

  // Puts text on the clipboard as plain text, or fails. The copy event of a
  // key press needs no permission and works on a page opened from disk.
  function writeClipboard(text) {
    let written = false;
    const onCopy = (event) => {
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
      written = true;
    };
    document.addEventListener("copy", onCopy, true);
    try {
      document.execCommand("copy");
    } catch (error) {
      written = false;
    } finally {
      document.removeEventListener("copy", onCopy, true);
    }
    if (written) return Promise.resolve();
    if (navigator.clipboard && navigator.clipboard.writeText) return navigator.clipboard.writeText(text);
    return Promise.reject(new Error("no clipboard"));
  }

  const reportDialog = document.getElementById("report-dialog");
  const reportMessage = document.getElementById("report-message");
  const reportOk = document.getElementById("report-ok");
  let reportText = "";

  function showReportDialog(text) {
    reportText = text;
    // The text wraps in a box half as wide as the screen, as the desktop
    // dialog's does.
    reportMessage.style.maxWidth = `${Math.floor(screen.width / 2)}px`;
    // CR LF, a lone CR and a lone LF each start a line.
    reportMessage.textContent = text.replace(/\r\n|\r/g, "\n");
    showModal(reportDialog, reportOk);
  }

  const errorBox = document.getElementById("error-box");
  const errorMessage = document.getElementById("error-message");
  const errorOk = document.getElementById("error-ok");

  // The text is the error box's already: the period rule is the core's.
  function showErrorBox(text) {
    errorMessage.textContent = text;
    showModal(errorBox, errorOk);
  }

  function setUpBoxes() {
    for (const id of ["report-caption", "error-caption"]) {
      document.getElementById(id).textContent = APPLICATION_TITLE;
    }
    reportOk.addEventListener("click", () => reportDialog.close());
    errorOk.addEventListener("click", () => errorBox.close());
    closeOnKeys(reportDialog, (event) => {
      const isC = event.code === "KeyC" || event.key === "c" || event.key === "C";
      if (!(isC && event.ctrlKey)) return false;
      event.preventDefault();
      if (event.shiftKey || event.altKey || event.metaKey) return true;
      beep();
      writeClipboard(reportClipboardText(APPLICATION_TITLE, reportText, REPORT_BUTTONS))
        .catch(() => showErrorBox("Cannot open clipboard."));
      return true;
    });
    closeOnKeys(errorBox);
  }

  // --- The decimal separator ---------------------------------------------

  const separatorChoice = document.getElementById("separator");
  const separatorNote = document.getElementById("separator-note");

  function currentSeparator() {
    return separatorChoice.value === "auto" ? cecalc.languageSeparator(navigator.language)
                                            : separatorChoice.value;
  }

  function showSeparator() {
    separatorNote.textContent = separatorChoice.value === "auto"
      ? `(${navigator.language}: “${currentSeparator()}”)` : "";
  }

  // --- Calculate and Exit -------------------------------------------------

  function fieldTexts() {
    return edits.map((edit) => edit.value);
  }

  function button1Click() {
    const answer = cecalc.calculate(fieldTexts(), currentSeparator());
    if (answer.error !== undefined) {
      showErrorBox(answer.error);
    } else {
      showReportDialog(answer.report);
    }
  }

  // A page cannot end itself as the window ends the program: Exit ends the
  // session instead. It stops a batch run, clears every field and panel and
  // the link in the address, and closes the tab where the browser allows it
  // (a tab a script opened); otherwise the page stands as freshly opened.
  function button2Click() {
    cancelBatch();
    for (const edit of edits) edit.value = "";
    clearExtras();
    clearBatch();
    separatorChoice.value = "auto";
    showSeparator();
    linkField.value = "";
    history.replaceState(null, "", location.pathname + location.search);
    window.close();
    document.getElementById("exit-note").hidden = false;
    focusControl(edits[0]);
  }

  // --- Extras --------------------------------------------------------------

  const extrasInputs = {
    thickness: document.getElementById("thickness"),
    hydrogen: document.getElementById("hydrogen"),
    heatInput: document.getElementById("heat-input"),
    arc: document.getElementById("arc"),
    workingTemperature: document.getElementById("working-temperature"),
    joint: document.getElementById("joint"),
    shapeFactor: document.getElementById("shape-factor"),
    t85Target: document.getElementById("t85-target"),
  };
  const heatInputMode = document.getElementById("heat-input-mode");
  const extrasResult = document.getElementById("extras-result");

  function showHeatInputMode() {
    const arc = heatInputMode.value === "arc";
    extrasInputs.heatInput.disabled = arc;
    extrasInputs.arc.disabled = !arc;
  }

  // Each input is the welding condition its key names; of the heat input,
  // the mode's.
  function extrasConditions() {
    const conditions = {};
    for (const [key, input] of Object.entries(extrasInputs)) conditions[key] = input.value;
    const arc = heatInputMode.value === "arc";
    if (arc) conditions.heatInput = ""; else conditions.arc = "";
    return conditions;
  }

  function calculateExtras() {
    const answer = cecalc.extras(fieldTexts(), currentSeparator(), extrasConditions());
    extrasResult.classList.toggle("error", answer.error !== undefined);
    extrasResult.textContent = answer.error !== undefined ? answer.error : answer.lines;
  }

  function clearExtras() {
    for (const input of Object.values(extrasInputs)) input.value = "";
    heatInputMode.value = "typed";
    showHeatInputMode();
    extrasResult.textContent = "";
    extrasResult.classList.remove("error");
  }

  // --- Batch ----------------------------------------------------------------

  const batchFile = document.getElementById("batch-file");
  const dropZone = document.getElementById("drop-zone");
  const batchFileName = document.getElementById("batch-file-name");
  const batchStart = document.getElementById("batch-start");
  const batchSaveStart = document.getElementById("batch-save-start");
  const batchCancel = document.getElementById("batch-cancel");
  const batchProgress = document.getElementById("batch-progress");
  const batchStatus = document.getElementById("batch-status");
  const batchMessages = document.getElementById("batch-messages");
  const batchHint = document.getElementById("batch-hint");
  const batchDownload = document.getElementById("batch-download");
  const batchExtras = document.getElementById("batch-extras");
  const batchSeparator = document.getElementById("batch-separator");
  let chosenFile = null;
  // Every file chosen: several, or one named .json or .xml, are certificates.
  let chosenFiles = [];
  let running = null;
  let downloadUrl = null;

  function chooseFile(file, ...others) {
    chosenFile = file || null;
    chosenFiles = chosenFile ? [chosenFile, ...others] : [];
    batchFileName.textContent = chosenFiles.length > 1 ? cecalcCertificates.choiceText(chosenFiles)
      : chosenFile ? `${chosenFile.name} (${chosenFile.size} bytes)` : "";
    batchStart.disabled = chosenFile === null || running !== null;
    batchSaveStart.disabled = batchStart.disabled;
  }

  function batchFormat() {
    return document.querySelector('input[name="batch-format"]:checked').value;
  }

  function outputName(inputName, json) {
    const base = cecalcCertificates.isCertificateChoice(chosenFiles)
      ? cecalcCertificates.outputBase(chosenFiles) : inputName.replace(/\.[^.]*$/, "") || "cecalc";
    return `${base}-ce.${batchFormat() === "xlsx" ? "xlsx" : json ? "jsonl" : "csv"}`;
  }

  function statusText({ status, rows, failed }) {
    if (status === 0) return "Finished: every row computed (exit status 0).";
    if (status === 1 && failed === rows) {
      return "Finished: every row failed, each says why in its error column (exit status 1).";
    }
    if (status === 1) return "Finished: some rows failed, each says why in its error column (exit status 1).";
    return "Stopped: the file could not be computed (exit status 2).";
  }

  // The first rows of a file: at most this much of it, cut after its last
  // whole line.
  const PROBE_BYTES = 64 << 10;

  async function firstRows(file) {
    const head = file.slice(0, PROBE_BYTES);
    if (head.size === file.size) return head;
    const bytes = new Uint8Array(await head.arrayBuffer());
    const end = bytes.lastIndexOf(10);
    return end < 0 ? head : head.slice(0, end + 1);
  }

  // After a run whose every row failed: whether the file's numbers are
  // written with the other decimal separator. Its first rows are computed
  // again, without the extras (whose conditions are written with the page's
  // separator), once with each separator: the hint is given where they all
  // fail with the page's and not all with the other.
  async function otherSeparatorFits(file, options) {
    const other = options.decimalSeparator === "." ? "," : ".";
    const head = await firstRows(file);
    const probe = (decimalSeparator) => {
      const probeOptions = { decimalSeparator, name: options.name, text: false };
      if (options.separator !== undefined) probeOptions.separator = options.separator;
      return cecalc.batch(head, probeOptions);
    };
    const same = await probe(options.decimalSeparator);
    if (same.status !== 1 || same.failed !== same.rows) return null;
    const swapped = await probe(other);
    return swapped.status !== 2 && swapped.failed < swapped.rows ? other : null;
  }

  function separatorHintText(separator) {
    const name = separator === "," ? "comma" : "point";
    return `Every row failed with “${currentSeparator()}” as the decimal separator, and the ` +
      `file's first rows compute with “${separator}”: its numbers look written with a ` +
      `decimal ${name}. Choose “${separator}” under Decimal separator above and compute again.`;
  }

  // Where the browser lets a page write a file the user picks, the panel
  // offers to write the output there as it is computed, which is bounded by
  // the disk alone; a result held for the Save link is bounded by what the
  // browser keeps (cecalc.batch checks it).
  const canWriteFiles = typeof window.showSaveFilePicker === "function";
  const WORKBOOK_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

  function mebibytes(bytes) {
    const value = bytes / (1024 * 1024);
    return `${Number.isInteger(value) ? value : value.toFixed(1)} MiB`;
  }

  function tooLargeText(error) {
    return (error.lost === null
      ? "Stopped: the result is larger than this browser can hand over as a download " +
        `(at most ${mebibytes(error.limit)}). `
      : `Stopped: this browser could not keep the result of ${mebibytes(error.lost)} to hand ` +
        `over as a download (the page holds at most ${mebibytes(error.limit)}, this browser less). `) +
      (canWriteFiles ? "“Compute into a file…” writes it to a file as it is computed."
                     : "cecalc-cli computes it; or split the file into smaller ones.");
  }

  function batchOptions(json) {
    const options = { json, decimalSeparator: currentSeparator(), name: chosenFile.name, text: false };
    if (batchSeparator.value !== "") options.separator = batchSeparator.value;
    if (batchFormat() === "xlsx") options.xlsx = true;
    if (batchExtras.checked) {
      options.extras = true;
      const conditions = extrasConditions();
      for (const [key, value] of Object.entries(conditions)) {
        if (value !== "") options[key] = value;
      }
    }
    return options;
  }

  function showRunning(running) {
    batchProgress.hidden = !running;
    batchCancel.disabled = !running;
    batchStart.disabled = running || chosenFile === null;
    batchSaveStart.disabled = running || chosenFile === null;
  }

  // Compute, the result held for the Save link.
  function startBatch() {
    if (!chosenFile || running) return;
    runBatch(new AbortController(), batchFormat() === "json", null);
  }

  // Compute into a file…: the file is picked first, while the click lets
  // the page open the picker.
  async function startBatchIntoFile() {
    if (!chosenFile || running) return;
    const controller = new AbortController();
    running = controller;
    showRunning(true);
    batchProgress.hidden = true;
    clearBatchResult();
    const json = batchFormat() === "json";
    let handle;
    let stream;
    try {
      handle = await window.showSaveFilePicker({
        suggestedName: outputName(chosenFile.name, json),
        types: [batchFormat() === "xlsx" ? { description: cecalcCertificates.workbookType(), accept: { [WORKBOOK_TYPE]: [".xlsx"] } }
          : json ? { description: "JSON Lines", accept: { "application/jsonl": [".jsonl"] } }
                 : { description: "CSV", accept: { "text/csv": [".csv"] } }],
      });
      stream = await handle.createWritable();
    } catch (error) {
      running = null;
      showRunning(false);
      batchStatus.textContent = error.name === "AbortError" ? "No file chosen: nothing was computed."
                                                            : `Cannot write the file: ${error.message}`;
      return;
    }
    if (controller.signal.aborted) {
      await stream.abort().catch(() => {});
      running = null;
      showRunning(false);
      batchStatus.textContent = "Cancelled.";
      return;
    }
    await runBatch(controller, json, { stream, name: handle.name });
  }

  // One run of the panel. target: the file the output is written to (its
  // stream and name), or null to hold it for the Save link.
  async function runBatch(controller, json, target) {
    const options = batchOptions(json);
    running = controller;
    options.signal = controller.signal;
    if (target !== null) options.output = target.stream;
    options.onProgress = ({ done, total }) => {
      batchProgress.value = total === 0 ? 1 : done / total;
      batchStatus.textContent = `${Math.round(batchProgress.value * 100)} %`;
    };
    clearBatchResult();
    batchProgress.value = 0;
    showRunning(true);
    batchStatus.textContent = "Computing…";
    const file = chosenFile;
    const certificates = cecalcCertificates.isCertificateChoice(chosenFiles);
    const xlsx = options.xlsx === true;
    try {
      const result = certificates ? await cecalc.certificates(chosenFiles, options)
                                  : await cecalc.batch(file, options);
      const hintSeparator = !certificates && result.status === 1 && result.rows > 0 && result.failed === result.rows
        ? await otherSeparatorFits(file, options).catch(() => null) : null;
      batchStatus.textContent = statusText(result) + (target === null ? ""
        : result.written > 0 ? ` Written to ${target.name} (${result.written} bytes).`
        : ` Nothing was written to ${target.name}.`);
      batchMessages.textContent = result.stderr;
      if (hintSeparator !== null) {
        batchHint.textContent = separatorHintText(hintSeparator);
        batchHint.hidden = false;
      }
      // A run that stopped before writing anything leaves nothing to save; one
      // that stopped on the way (the file could not be read to its end) leaves
      // the rows before, as cecalc-cli writes them, and says so.
      if (target === null && result.blob.size > 0) {
        downloadUrl = URL.createObjectURL(
          new Blob([result.blob], { type: xlsx ? WORKBOOK_TYPE : json ? "application/jsonl" : "text/csv" }));
        batchDownload.href = downloadUrl;
        batchDownload.download = outputName(file.name, json);
        batchDownload.textContent = result.status === 2
          ? `Save what was written before it stopped (${batchDownload.download})`
          : `Save ${batchDownload.download}`;
        batchDownload.hidden = false;
      }
    } catch (error) {
      batchStatus.textContent = error.name === "AbortError" ? "Cancelled."
        : error.name === "ResultTooLargeError" ? tooLargeText(error) : String(error.message);
    } finally {
      if (running === controller) running = null;
      showRunning(false);
    }
  }

  function cancelBatch() {
    if (running) running.abort();
  }

  function clearBatchResult() {
    batchMessages.textContent = "";
    batchHint.textContent = "";
    batchHint.hidden = true;
    batchDownload.hidden = true;
    batchDownload.removeAttribute("href");
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
  }

  function clearBatch() {
    clearBatchResult();
    batchFile.value = "";
    chooseFile(null);
    batchStatus.textContent = "";
    batchExtras.checked = false;
    batchSeparator.value = "";
    document.querySelector('input[name="batch-format"][value="csv"]').checked = true;
  }

  function setUpBatch() {
    batchFile.addEventListener("change", () => chooseFile(...batchFile.files));
    for (const type of ["dragenter", "dragover"]) {
      dropZone.addEventListener(type, (event) => {
        event.preventDefault();
        dropZone.classList.add("over");
      });
    }
    dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
    dropZone.addEventListener("drop", (event) => {
      event.preventDefault();
      dropZone.classList.remove("over");
      if (event.dataTransfer.files.length > 0) chooseFile(...event.dataTransfer.files);
    });
    batchStart.addEventListener("click", startBatch);
    batchSaveStart.hidden = !canWriteFiles;
    batchSaveStart.addEventListener("click", startBatchIntoFile);
    batchCancel.addEventListener("click", cancelBatch);
  }

  // --- The link -------------------------------------------------------------

  const linkField = document.getElementById("link");

  // The fragment names each field by its element's symbol, then the decimal
  // separator its numbers were written with (the browser language's, where
  // that is the choice, as it stands: opened in a browser of another
  // language, the link reads them the same) and the extras' inputs that are
  // filled in.
  function fieldSymbols() {
    return edits.map((edit) => edit.getAttribute("aria-label") || edit.id);
  }

  function inputsFragment() {
    const params = new URLSearchParams();
    fieldSymbols().forEach((symbol, i) => params.set(symbol, edits[i].value));
    params.set("separator", currentSeparator());
    if (heatInputMode.value === "arc") params.set("mode", "arc");
    for (const [key, input] of Object.entries(extrasInputs)) {
      if (input.value !== "") params.set(key, input.value);
    }
    return params.toString();
  }

  function makeLink() {
    const fragment = inputsFragment();
    history.replaceState(null, "", "#" + fragment);
    linkField.value = location.href;
    linkField.select();
  }

  function applyFragment() {
    const fragment = location.hash.replace(/^#/, "");
    if (fragment === "") return;
    const params = new URLSearchParams(fragment);
    fieldSymbols().forEach((symbol, i) => {
      if (params.has(symbol)) edits[i].value = params.get(symbol);
    });
    const separator = params.get("separator");
    if (separator !== null && [...separatorChoice.options].some((o) => o.value === separator)) {
      separatorChoice.value = separator;
    }
    heatInputMode.value = params.get("mode") === "arc" ? "arc" : "typed";
    showHeatInputMode();
    showSeparator();
    for (const [key, input] of Object.entries(extrasInputs)) {
      input.value = params.get(key) ?? "";
    }
  }

  // --- Leaving the window with the keyboard --------------------------------

  // F6 moves between the window, whose Tab goes round its own controls, and
  // the panels of the page.
  function onPageKey(event) {
    if (event.key !== "F6" || document.querySelector("dialog[open]")) return;
    event.preventDefault();
    if (tabOrder.includes(document.activeElement)) {
      separatorChoice.focus();
    } else {
      focusControl(lastWindowControl || edits[0]);
    }
  }

  // --- Start ----------------------------------------------------------------

  function start() {
    buildWindow();
    setUpBoxes();
    client.addEventListener("keydown", onWindowKey);
    client.addEventListener("focusin", (event) => {
      if (tabOrder.includes(event.target)) lastWindowControl = event.target;
    });
    document.addEventListener("keydown", onPageKey);
    const button1 = controls.get("Button1").element;
    const button2 = controls.get("Button2").element;
    // A click gives the button the focus, as in the window, so the focus
    // comes back to it when the box closes.
    button1.addEventListener("click", () => {
      button1.focus();
      if (coreReady) button1Click(); else cecalc.ready.then(button1Click);
    });
    button2.addEventListener("click", button2Click);
    separatorChoice.addEventListener("change", showSeparator);
    window.addEventListener("languagechange", showSeparator);
    heatInputMode.addEventListener("change", showHeatInputMode);
    document.getElementById("extras-calculate").addEventListener("click", () => {
      if (coreReady) calculateExtras(); else cecalc.ready.then(calculateExtras);
    });
    document.getElementById("link-make").addEventListener("click", makeLink);
    window.addEventListener("hashchange", applyFragment);
    setUpBatch();
    cecalcCertificates.showTexts();
    cecalcCertificates.setUpWindowDrop({ target: document.getElementById("form1"), edits,
                                         currentSeparator, showErrorBox, showModal });
    showHeatInputMode();
    showSeparator();
    applyFragment();
    focusControl(edits[0]);
    const loading = document.getElementById("loading");
    cecalc.ready.then(() => {
      coreReady = true;
      loading.hidden = true;
      document.documentElement.dataset.ready = "true";
      performance.mark("cecalc-usable");
    }, (error) => {
      loading.textContent = `The calculator could not start: ${error.message}`;
    });
  }

  start();
})();
