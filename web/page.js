// The page: the main window as its stored layout has it, with its focus and
// keys, the report dialog and the error box; then the extras, the batch
// panel and the link; and what the page is printed as. Everything it
// computes goes through window.cecalc.
//
// The window, its report and the program's messages keep the program's
// texts; the page's own texts are those of texts.js, in the language chosen.
// Every text a user typed or loaded is put into the page as text
// (textContent, value), never as markup.
"use strict";

(function () {
  // The application title, which both boxes carry as their caption: the
  // desktop program's, derived from its executable's name.
  const APPLICATION_TITLE = "cecalc";
  const REPORT_BUTTONS = ["OK"];
  // The least height, in pixels on the screen, of what a finger presses.
  const TAP_HEIGHT = 44;

  const layout = globalThis.CECALC_FORM1_LAYOUT;
  const client = document.getElementById("form1-client");
  const controls = new Map();
  let edits = [];
  // The element symbol above each field: its name in the link.
  let symbols = [];
  let tabOrder = [];
  let coreReady = false;

  // --- The page's texts ----------------------------------------------------

  const TEXTS = globalThis.CECALC_TEXTS;
  const languageChoice = document.getElementById("language");
  let language = "en";

  // The first of the browser's languages that the page speaks; Chinese of
  // any region reads the simplified texts.
  function browserLanguage() {
    for (const tag of navigator.languages || [navigator.language]) {
      const primary = String(tag).toLowerCase().split("-")[0];
      if (primary === "zh") return "zh-Hans";
      if (primary === "en") return "en";
    }
    return "en";
  }

  function chosenLanguage() {
    return languageChoice.value === "auto" ? browserLanguage() : languageChoice.value;
  }

  // The text of a key in the page's language, each {name} replaced by its value.
  function t(key, values = {}) {
    const text = TEXTS[language][key];
    if (text === undefined) throw new Error(`cecalc: no text "${key}"`);
    return text.replace(/\{(\w+)\}/g, (match, name) => String(values[name]));
  }

  // Puts a text of the table into an element: as text, with the parts
  // between backquotes as code.
  function putText(element, text) {
    element.replaceChildren(...text.split("`").map((part, i) => {
      if (i % 2 === 0) return document.createTextNode(part);
      const code = document.createElement("code");
      code.textContent = part;
      return code;
    }));
  }

  // What each status line says, as keys and values, so that it can be said
  // again in another language. A part is [key, values] or a text of the
  // program's own.
  const said = new Map();

  function render(parts) {
    return parts.map((part) => typeof part === "string" ? part : t(part[0], part[1])).join("");
  }

  function say(element, ...parts) {
    said.set(element, parts);
    element.textContent = render(parts);
  }

  function applyTexts() {
    language = chosenLanguage();
    document.documentElement.lang = language;
    for (const element of document.querySelectorAll("[data-text]")) {
      putText(element, t(element.dataset.text, {
        language: TEXTS[browserLanguage()]["language.name"],
      }));
    }
    for (const element of document.querySelectorAll("[data-label]")) {
      element.setAttribute("aria-label", t(element.dataset.label));
    }
    // The fields stand in the Chinese window; their names are the page's.
    edits.forEach((edit, i) => {
      edit.lang = language;
      edit.setAttribute("aria-label", t(`field.${symbols[i]}`));
    });
    for (const [element, parts] of said) element.textContent = render(parts);
    showSeparator();
    renderPrintView();
    cecalcCurves.redraw();
  }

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
        symbols.push(label ? label.caption : row.name);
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
    buildTapZones();
  }

  // --- The window's size ---------------------------------------------------

  // Where the page is narrower than the window, the window is drawn smaller
  // as a whole, its proportions kept; its frame in the page takes the size
  // it is drawn at.
  const windowFrame = document.getElementById("form1-frame");
  const windowElement = document.getElementById("form1");
  let windowScale = 1;

  function fitWindow() {
    const { width, height } = layout[0];
    const room = windowFrame.parentElement.clientWidth;
    const scale = Math.min(1, room / width);
    windowScale = scale;
    windowFrame.style.width = `${width * scale}px`;
    windowFrame.style.height = `${height * scale}px`;
    windowElement.style.transform = scale === 1 ? "" : `scale(${scale})`;
    placeTapZones();
  }

  // A window drawn small has small fields and buttons, and so does a touch
  // screen's: each is also pressed through a zone of its column that makes
  // it at least TAP_HEIGHT pixels tall on the screen. The zones go down the
  // window row by row, each below the zones above it in its column, so that
  // none covers another control or zone.
  const coarsePointer = window.matchMedia("(pointer: coarse)");
  const tapZones = [];

  function buildTapZones() {
    for (const control of tabOrder) {
      const zone = document.createElement("div");
      zone.className = "tap-zone";
      zone.setAttribute("aria-hidden", "true");
      zone.addEventListener("click", () => {
        if (control instanceof HTMLButtonElement) control.click(); else control.focus();
      });
      client.insertBefore(zone, control);
      tapZones.push({ zone, row: controls.get(control.id).row });
    }
  }

  function placeTapZones() {
    const shown = windowScale < 1 || coarsePointer.matches;
    const placed = [];
    for (const { zone, row } of [...tapZones].sort((a, b) => a.row.top - b.row.top)) {
      zone.hidden = !shown;
      const height = Math.max(row.height, TAP_HEIGHT / windowScale);
      let top = Math.max(0, row.top + row.height - height);
      for (const other of placed) {
        if (other.left < row.left + row.width && row.left < other.right) top = Math.max(top, other.bottom);
      }
      const bottom = Math.min(top + height, client.clientHeight);
      placed.push({ left: row.left, right: row.left + row.width,
                    bottom: Math.max(bottom, row.top + row.height) });
      place(zone, { left: row.left, top, width: row.width, height: bottom - top });
    }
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

  // Tab and Shift+Tab go through the window in its tab order; from its last
  // control Tab, and from its first Shift+Tab, go on into the page as the
  // browser takes them. The arrow keys on a button go round the window.
  function onWindowKey(event) {
    const target = event.target;
    if (!tabOrder.includes(target)) return;
    if (event.key === "Tab") {
      // Tab with Ctrl or Alt moves no focus.
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      const index = tabOrder.indexOf(target);
      if (event.shiftKey ? index === 0 : index === tabOrder.length - 1) return;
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
    // CR LF, a lone CR and a lone LF each start a line.
    reportMessage.textContent = text.replace(/\r\n|\r/g, "\n");
    showModal(reportDialog, reportOk);
    // The text wraps in a box half as wide as the screen, as the desktop
    // dialog's does; where that is narrower than its longest line (a phone's
    // screen), the box is as wide as that line, as far as the page has room.
    reportMessage.classList.add("measure");
    const range = document.createRange();
    range.selectNodeContents(reportMessage);
    const longest = Math.ceil(range.getBoundingClientRect().width) + 1;
    reportMessage.classList.remove("measure");
    const style = getComputedStyle(reportMessage);
    const room = document.documentElement.clientWidth - 16 - 2 - parseFloat(style.marginLeft) -
                 parseFloat(style.marginRight);
    reportMessage.style.maxWidth = `${Math.max(Math.floor(screen.width / 2), Math.min(longest, room))}px`;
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
      ? t("separator.note", { language: navigator.language, separator: currentSeparator() }) : "";
  }

  // --- Calculate and Exit -------------------------------------------------

  function fieldTexts() {
    return edits.map((edit) => edit.value);
  }

  function button1Click() {
    const answer = cecalc.calculate(fieldTexts(), currentSeparator());
    if (answer.error !== undefined) {
      printResult({ kind: "report", text: answer.error, lang: "en" });
      showErrorBox(answer.error);
    } else {
      printResult({ kind: "report", text: answer.report.replace(/\r\n|\r/g, "\n"), lang: "zh-Hans" });
      showReportDialog(answer.report);
    }
  }

  // Exit during a batch run, or with a result not saved yet, asks first.
  const exitConfirm = document.getElementById("exit-confirm");

  function button2Click() {
    if (running === null && !unsavedResult) {
      exitSession();
      return;
    }
    say(document.getElementById("exit-confirm-text"), [running !== null ? "confirm.running" : "confirm.unsaved"]);
    showModal(exitConfirm, document.getElementById("exit-confirm-stay"));
  }

  function setUpExitConfirm() {
    document.getElementById("exit-confirm-stay").addEventListener("click", () => exitConfirm.close());
    document.getElementById("exit-confirm-exit").addEventListener("click", () => {
      exitConfirm.close();
      exitSession();
    });
    // Closing or reloading the tab asks the browser's question.
    window.addEventListener("beforeunload", (event) => {
      if (running === null && !unsavedResult) return;
      event.preventDefault();
      event.returnValue = "";
    });
  }

  // A page cannot end itself as the window ends the program: Exit ends the
  // session instead. It stops a batch run, clears every field and panel and
  // the link in the address, and closes the tab where the browser allows it
  // (a tab a script opened); otherwise the page stands as freshly opened.
  function exitSession() {
    cancelBatch();
    // The run stopped says nothing more on the page that starts afresh.
    running = null;
    for (const edit of edits) edit.value = "";
    clearExtras();
    clearBatch();
    separatorChoice.value = "auto";
    showSeparator();
    linkField.value = "";
    history.replaceState(null, "", location.pathname + location.search);
    printed = null;
    renderPrintView();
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
  const extrasCurves = document.getElementById("extras-curves");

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
    const failed = answer.error !== undefined;
    extrasResult.classList.toggle("error", failed);
    extrasResult.textContent = failed ? answer.error : answer.lines;
    // The lines are the program's Chinese; its messages are English.
    extrasResult.lang = failed ? "en" : "zh-Hans";
    printResult({ kind: "extras", text: extrasResult.textContent, lang: extrasResult.lang });
    // The curves (curves.js), from the same inputs.
    cecalcCurves.draw(extrasCurves, cecalc.curves(fieldTexts(), currentSeparator(), extrasConditions()),
                      currentSeparator());
  }

  function clearExtras() {
    for (const input of Object.values(extrasInputs)) input.value = "";
    heatInputMode.value = "typed";
    showHeatInputMode();
    extrasResult.textContent = "";
    extrasResult.removeAttribute("lang");
    extrasResult.classList.remove("error");
    cecalcCurves.clear(extrasCurves);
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
  // A result held for the Save link that was not saved yet.
  let unsavedResult = false;

  function chooseFile(file, ...others) {
    chosenFile = file || null;
    chosenFiles = chosenFile ? [chosenFile, ...others] : [];
    if (chosenFiles.length > 1) say(batchFileName, cecalcCertificates.choiceText(chosenFiles));
    else if (chosenFile) say(batchFileName, ["batch.file", { name: chosenFile.name, size: chosenFile.size }]);
    else say(batchFileName);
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
    if (status === 0) return ["batch.finished"];
    if (status === 1 && failed === rows) return ["batch.allFailed"];
    if (status === 1) return ["batch.someFailed"];
    return ["batch.stopped"];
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
    return ["batch.hint", { page: currentSeparator(), file: separator,
                            name: t(separator === "," ? "batch.hint.comma" : "batch.hint.point") }];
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
    return [error.lost === null ? ["batch.tooLarge", { limit: mebibytes(error.limit) }]
                                : ["batch.lost", { lost: mebibytes(error.lost), limit: mebibytes(error.limit) }],
            [canWriteFiles ? "batch.intoFile" : "batch.useCli"]];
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
      say(batchStatus, error.name === "AbortError" ? ["batch.noFile"]
                                                   : ["batch.cannotWrite", { message: error.message }]);
      return;
    }
    if (controller.signal.aborted) {
      await stream.abort().catch(() => {});
      running = null;
      showRunning(false);
      say(batchStatus, ["batch.cancelled"]);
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
    // Whether the run is still the panel's: Exit lets go of it.
    const current = () => running === controller;
    options.onProgress = ({ done, total }) => {
      if (!current()) return;
      batchProgress.value = total === 0 ? 1 : done / total;
      say(batchStatus, ["batch.percent", { percent: Math.round(batchProgress.value * 100) }]);
    };
    clearBatchResult();
    batchProgress.value = 0;
    showRunning(true);
    say(batchStatus, ["batch.computing"]);
    const file = chosenFile;
    const certificates = cecalcCertificates.isCertificateChoice(chosenFiles);
    const xlsx = options.xlsx === true;
    try {
      const result = certificates ? await cecalc.certificates(chosenFiles, options)
                                  : await cecalc.batch(file, options);
      if (!current()) return;
      const hintSeparator = !certificates && result.status === 1 && result.rows > 0 && result.failed === result.rows
        ? await otherSeparatorFits(file, options).catch(() => null) : null;
      say(batchStatus, statusText(result), ...(target === null ? []
        : result.written > 0 ? [["batch.written", { name: target.name, bytes: result.written }]]
        : [["batch.nothingWritten", { name: target.name }]]));
      batchMessages.textContent = result.stderr;
      if (hintSeparator !== null) {
        say(batchHint, separatorHintText(hintSeparator));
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
        say(batchDownload, [result.status === 2 ? "batch.savePart" : "batch.save",
                            { name: batchDownload.download }]);
        batchDownload.hidden = false;
        unsavedResult = true;
      }
      printResult({ kind: "batch", name: file.name, status: said.get(batchStatus),
                    messages: result.stderr, hint: hintSeparator !== null ? said.get(batchHint) : null,
                    conditions: options.extras === true });
    } catch (error) {
      if (!current()) return;
      if (error.name === "AbortError") say(batchStatus, ["batch.cancelled"]);
      else if (error.name === "ResultTooLargeError") say(batchStatus, ...tooLargeText(error));
      else say(batchStatus, String(error.message));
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
    say(batchHint);
    batchHint.hidden = true;
    unsavedResult = false;
    batchDownload.hidden = true;
    batchDownload.removeAttribute("href");
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
  }

  function clearBatch() {
    clearBatchResult();
    batchFile.value = "";
    chooseFile(null);
    say(batchStatus);
    batchExtras.checked = false;
    batchSeparator.value = "";
    document.querySelector('input[name="batch-format"][value="csv"]').checked = true;
  }

  // A button that opens the file chooser of its input, and takes the files
  // dropped on it as chosen.
  function setUpDropZone(zone, input, onFile) {
    zone.addEventListener("click", () => input.click());
    input.addEventListener("change", () => onFile(...input.files));
    for (const type of ["dragenter", "dragover"]) {
      zone.addEventListener(type, (event) => {
        event.preventDefault();
        zone.classList.add("over");
      });
    }
    zone.addEventListener("dragleave", () => zone.classList.remove("over"));
    zone.addEventListener("drop", (event) => {
      event.preventDefault();
      zone.classList.remove("over");
      if (event.dataTransfer.files.length > 0) onFile(...event.dataTransfer.files);
    });
  }

  function setUpBatch() {
    setUpDropZone(dropZone, batchFile, chooseFile);
    batchDownload.addEventListener("click", () => { unsavedResult = false; });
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
  // language, the link reads them the same), the page's language where one
  // was chosen, and the extras' inputs that are filled in.
  function inputsFragment() {
    const params = new URLSearchParams();
    symbols.forEach((symbol, i) => params.set(symbol, edits[i].value));
    params.set("separator", currentSeparator());
    if (languageChoice.value !== "auto") params.set("lang", languageChoice.value);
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
    symbols.forEach((symbol, i) => {
      if (params.has(symbol)) edits[i].value = params.get(symbol);
    });
    const lang = params.get("lang");
    if (lang !== null && Object.hasOwn(TEXTS, lang)) {
      languageChoice.value = lang;
      applyTexts();
    }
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

  // --- Print ------------------------------------------------------------------

  // The page prints as one sheet: the inputs and the last result (the report
  // or the error box's message, the extras' lines, or the batch's summary),
  // as they were when it was computed; before any, the inputs as they stand.
  const printView = document.getElementById("print-view");
  let printed = null;

  // The extras' inputs that are filled in, by their labels' keys.
  function filledConditions() {
    const filled = [];
    if (heatInputMode.value === "arc") filled.push(["extras.heatInputMode", ["extras.mode.arc"]]);
    for (const input of Object.values(extrasInputs)) {
      const label = document.querySelector(`label[for="${input.id}"]`);
      if (!input.disabled && input.value !== "") filled.push([label.dataset.text, input.value]);
    }
    return filled;
  }

  function printResult(result) {
    printed = { ...result, fields: fieldTexts(), separator: currentSeparator(),
                conditions: result.kind === "extras" || result.conditions ? filledConditions() : [] };
    renderPrintView();
  }

  function renderPrintView() {
    const shown = printed || { kind: null, fields: fieldTexts(), separator: currentSeparator(),
                               conditions: filledConditions() };
    const add = (parent, tag, text, lang) => {
      const element = document.createElement(tag);
      if (text !== undefined) element.textContent = text;
      if (lang) element.lang = lang;
      parent.append(element);
      return element;
    };
    printView.replaceChildren();
    add(printView, "h1", t("page.heading"));
    if (shown.kind !== "batch") {
      add(printView, "h2", t("print.composition"));
      const table = add(printView, "table");
      const heads = add(table, "tr");
      const values = add(table, "tr");
      symbols.forEach((symbol, i) => {
        add(heads, "th", symbol).scope = "col";
        add(values, "td", shown.fields[i]);
      });
      add(printView, "p", t("print.separator", { separator: shown.separator }));
    }
    if (shown.conditions.length > 0) {
      add(printView, "h2", t("print.conditions"));
      const table = add(printView, "table");
      for (const [key, value] of shown.conditions) {
        const row = add(table, "tr");
        add(row, "th", t(key)).scope = "row";
        add(row, "td", Array.isArray(value) ? t(value[0]) : value);
      }
    }
    if (shown.kind === "report" || shown.kind === "extras") {
      add(printView, "h2", t(shown.kind === "report" ? "print.report" : "print.extras"));
      add(printView, "pre", shown.text, shown.lang);
    } else if (shown.kind === "batch") {
      add(printView, "h2", t("print.batch"));
      add(printView, "p", t("print.file", { name: shown.name }));
      add(printView, "p", render(shown.status));
      if (shown.messages !== "") add(printView, "pre", shown.messages, "en");
      if (shown.hint) add(printView, "p", render(shown.hint));
    }
  }

  // --- Installed and offline -----------------------------------------------

  // Served, the page has a service worker that keeps its files, so that it
  // opens offline and can be installed; opened from disk it needs none.
  function registerServiceWorker() {
    if (!("serviceWorker" in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register("service_worker.js").catch(() => {});
  }

  // --- Start ----------------------------------------------------------------

  function start() {
    buildWindow();
    applyTexts();
    fitWindow();
    new ResizeObserver(fitWindow).observe(windowFrame.parentElement);
    coarsePointer.addEventListener("change", placeTapZones);
    setUpBoxes();
    setUpExitConfirm();
    client.addEventListener("keydown", onWindowKey);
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
    languageChoice.addEventListener("change", applyTexts);
    window.addEventListener("languagechange", applyTexts);
    window.addEventListener("beforeprint", renderPrintView);
    // A box open while the page was printed, hidden from the print, keeps
    // the focus on its button.
    window.addEventListener("afterprint", () => {
      const open = document.querySelector("dialog[open]");
      if (open && !open.contains(document.activeElement)) open.querySelector("button").focus();
    });
    heatInputMode.addEventListener("change", showHeatInputMode);
    document.getElementById("extras-calculate").addEventListener("click", () => {
      if (coreReady) calculateExtras(); else cecalc.ready.then(calculateExtras);
    });
    document.getElementById("link-make").addEventListener("click", makeLink);
    window.addEventListener("hashchange", applyFragment);
    setUpBatch();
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
      registerServiceWorker();
    }, (error) => {
      say(loading, ["loading.failed", { message: error.message }]);
    });
  }

  start();
})();
