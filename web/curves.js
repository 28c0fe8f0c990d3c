// The extras' two curves on the page, as SVG drawn here without a plotting
// library: the preheat against the plate thickness, and t8/5 against the
// heat input with the target band, the heat-input window and the change of
// heat flow. The samples are the core's (cecalc.curves), the same the
// desktop program's weldability window draws. Each curve can be saved as
// SVG and PNG.
//
//   cecalcCurves.draw(container, curves, separator)   curves: cecalc.curves(...)
//   cecalcCurves.clear(container)
"use strict";

(function () {
  // The curves' texts, from the page's table (texts.js) in the page's
  // language: a key "curves.NAME" gives words.NAME, and the marks put in
  // their values.
  const KEYS = ["preheatTitle", "preheatX", "preheatY", "methodFrom", "methodTo", "coolingTitle",
                "coolingX", "coolingY", "flowChange", "flowLegend", "saveSvg", "savePng"];

  function curveTexts() {
    const table = globalThis.CECALC_TEXTS[document.documentElement.lang === "zh-Hans" ? "zh-Hans" : "en"];
    const words = {};
    for (const key of KEYS) words[key] = table[`curves.${key}`];
    const mark = (key) => (x, y) => table[key].replace("{x}", x).replace("{y}", y);
    words.preheatMark = mark("curves.preheatMark");
    words.coolingMark = mark("curves.coolingMark");
    return words;
  }

  const SVG = "http://www.w3.org/2000/svg";

  function element(name, attributes, text) {
    const node = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function numberText(value, separator) {
    const text = String(Number(value.toPrecision(6)));
    return separator === "." ? text : text.replace(".", separator);
  }

  // A step of 1, 2 or 5 times a power of ten that cuts range into about count.
  function tickStep(range, count) {
    const raw = range / count;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const factor of [1, 2, 5, 10]) if (factor * power >= raw) return factor * power;
    return 10 * power;
  }

  function ticks(min, max, count) {
    const step = tickStep(max - min, count);
    const values = [];
    for (let v = Math.ceil(min / step) * step; v <= max + step * 1e-9; v += step) {
      values.push(Math.abs(v) < step * 1e-9 ? 0 : v);
    }
    return values;
  }

  // What a curve draws, in its own units, as the window's drawing has it.
  function preheatFrame(curve, words, separator) {
    const ys = curve.points.map((p) => p[1]).concat([curve.mark[1]]);
    const lo = Math.min(...ys);
    const hi = Math.max(...ys);
    const pad = Math.max(10, (hi - lo) * 0.1);
    return {
      kind: "preheat",
      title: words.preheatTitle, xLabel: words.preheatX, yLabel: words.preheatY,
      points: curve.points.map(([x, y]) => ({ x, y, twoD: false })),
      // A little beyond the last point, so that the method's limit shows.
      xMin: Math.min(0, curve.points[0][0]), xMax: curve.points[curve.points.length - 1][0] * 1.05,
      yMin: Math.floor((lo - pad) / 10) * 10, yMax: Math.ceil((hi + pad) / 10) * 10,
      xBands: [], yBand: null,
      xLines: [{ at: curve.method[0], label: words.methodFrom }, { at: curve.method[1], label: words.methodTo }],
      mark: curve.mark,
      markLabel: words.preheatMark(numberText(curve.mark[0], separator), numberText(curve.mark[1], separator)),
      legend: null,
      // The preheat rises from the bottom left: its verticals are labelled
      // at the bottom, its point at the top left.
      labelsLow: true,
    };
  }

  function coolingFrame(curve, words, separator) {
    const last = curve.points[curve.points.length - 1];
    let hi = curve.mark[1] * 1.5;
    if (curve.target) hi = Math.max(hi, curve.target[1] * 1.6);
    hi = Math.max(hi, Math.min(last[1], 60), 1);
    const window = curve.window;
    const xBands = window === null ? [] : window.hole === null ? [[window.min, window.max]]
      : [[window.min, window.hole[0]], [window.hole[1], window.max]];
    return {
      kind: "cooling",
      title: words.coolingTitle, xLabel: words.coolingX, yLabel: words.coolingY,
      points: curve.points.map(([x, y, flow]) => ({ x, y, twoD: flow === 2 })),
      xMin: 0, xMax: last[0], yMin: 0, yMax: hi,
      xBands, yBand: curve.target,
      xLines: curve.transition === null ? [] : [{ at: curve.transition, label: words.flowChange }],
      mark: curve.mark,
      markLabel: words.coolingMark(numberText(curve.mark[0], separator), numberText(curve.mark[1], separator)),
      legend: words.flowLegend,
      labelsLow: false,
    };
  }

  // The SVG of a frame at width pixels, its text at 12 pixels whatever the
  // width, so that it reads the same on a phone and on a desktop.
  function render(frame, width, separator) {
    const font = 12;
    const line = font * 1.3;
    const height = Math.round(Math.max(220, Math.min(width * 0.62, 380)));
    const svg = element("svg", {
      xmlns: SVG, width, height, viewBox: `0 0 ${width} ${height}`, role: "img",
      "font-family": "DejaVu Sans, sans-serif", "font-size": font, class: "curve",
    });
    svg.append(element("title", {}, frame.title));
    svg.append(element("rect", { x: 0, y: 0, width, height, fill: "#fff" }));
    const yTicks = ticks(frame.yMin, frame.yMax, 6);
    const xTicks = ticks(frame.xMin, frame.xMax, width < 420 ? 5 : 7);
    const tickWidth = Math.max(...yTicks.map((v) => numberText(v, separator).length)) * font * 0.62;
    const left = line * 1.4 + tickWidth + font * 0.6;
    const plot = { left, top: line * (width < 420 ? 2.4 : 1.6), right: width - font, bottom: height - line * 2.8 };
    const px = (x) => plot.left + (x - frame.xMin) / (frame.xMax - frame.xMin) * (plot.right - plot.left);
    const py = (y) => plot.bottom - (y - frame.yMin) / (frame.yMax - frame.yMin) * (plot.bottom - plot.top);
    const clamp = (v, a, b) => Math.min(Math.max(v, a), b);
    // The title, in two lines where the width is a phone's.
    const title = element("text", { x: width / 2, y: line, "text-anchor": "middle" });
    if (width < 420) {
      const cut = frame.title.search(/[（(]/);
      const parts = cut > 0 ? [frame.title.slice(0, cut).trim(), frame.title.slice(cut)] : [frame.title];
      parts.forEach((part, i) => title.append(element("tspan", { x: width / 2, dy: i === 0 ? 0 : line }, part)));
    } else {
      title.textContent = frame.title;
    }
    svg.append(title);
    const clipId = `clip-${frame.kind}`;
    const clip = element("clipPath", { id: clipId });
    clip.append(element("rect", { x: plot.left, y: plot.top, width: plot.right - plot.left, height: plot.bottom - plot.top }));
    svg.append(clip);
    const inside = element("g", { "clip-path": `url(#${clipId})` });
    if (frame.yBand) {
      const top = py(frame.yBand[1]);
      const bottom = py(frame.yBand[0]);
      inside.append(element("rect", { x: plot.left, y: top, width: plot.right - plot.left,
                                      height: Math.max(0, bottom - top), fill: "rgba(255,200,80,0.35)",
                                      class: "target-band" }));
    }
    for (const [from, to] of frame.xBands) {
      const a = clamp(px(from), plot.left, plot.right);
      const b = clamp(px(to), plot.left, plot.right);
      inside.append(element("rect", { x: a, y: plot.top, width: Math.max(0, b - a), height: plot.bottom - plot.top,
                                      fill: "rgba(60,170,90,0.27)", class: "window-band" }));
    }
    svg.append(inside);
    for (const y of yTicks) {
      svg.append(element("line", { x1: plot.left, x2: plot.right, y1: py(y), y2: py(y), stroke: "#d7d7d7" }));
      svg.append(element("text", { x: plot.left - font * 0.4, y: py(y) + font * 0.35, "text-anchor": "end", class: "tick" },
                         numberText(y, separator)));
    }
    for (const x of xTicks) {
      svg.append(element("line", { x1: px(x), x2: px(x), y1: plot.top, y2: plot.bottom, stroke: "#d7d7d7" }));
      svg.append(element("text", { x: px(x), y: plot.bottom + line, "text-anchor": "middle", class: "tick" },
                         numberText(x, separator)));
    }
    svg.append(element("rect", { x: plot.left, y: plot.top, width: plot.right - plot.left,
                                 height: plot.bottom - plot.top, fill: "none", stroke: "#000" }));
    svg.append(element("text", { x: (plot.left + plot.right) / 2, y: plot.bottom + line * 2.2, "text-anchor": "middle",
                                 class: "axis-label" }, frame.xLabel));
    svg.append(element("text", { x: 0, y: 0, "text-anchor": "middle", class: "axis-label",
                                 transform: `translate(${line * 0.9} ${(plot.top + plot.bottom) / 2}) rotate(-90)` },
                       frame.yLabel));
    const lines = element("g", { "clip-path": `url(#${clipId})` });
    frame.xLines.forEach((marker, i) => {
      const x = px(marker.at);
      lines.append(element("line", { x1: x, x2: x, y1: plot.top, y2: plot.bottom, stroke: "#5a5a5a",
                                     "stroke-dasharray": "5 4", class: "flow-change" }));
      const right = x + marker.label.length * font * 0.6 < plot.right;
      lines.append(element("text", { x: right ? x + font * 0.3 : x - font * 0.3,
                                     y: frame.labelsLow ? plot.bottom - line * (0.5 + i) : plot.top + line * (i + 2),
                                     "text-anchor": right ? "start" : "end", fill: "#3c3c3c" }, marker.label));
    });
    // The curve, one path per run of the same heat flow.
    let run = null;
    frame.points.forEach((point, i) => {
      const colour = frame.kind === "cooling" && point.twoD ? "#c82828" : "#1450c8";
      const at = `${px(point.x).toFixed(2)} ${py(point.y).toFixed(2)}`;
      if (run === null || run.colour !== colour) {
        const previous = i > 0 ? frame.points[i - 1] : null;
        run = { colour, d: previous ? `M${px(previous.x).toFixed(2)} ${py(previous.y).toFixed(2)} L${at}` : `M${at}` };
        run.path = element("path", { fill: "none", stroke: colour, "stroke-width": 2,
                                     class: colour === "#c82828" ? "curve-2d" : "curve-3d" });
        lines.append(run.path);
      } else {
        run.d += ` L${at}`;
      }
      run.path.setAttribute("d", run.d);
    });
    lines.append(element("circle", { cx: px(frame.mark[0]), cy: py(frame.mark[1]), r: 4.5, fill: "#ffdc00",
                                     stroke: "#000", class: "mark" }));
    svg.append(lines);
    svg.append(frame.labelsLow
      ? element("text", { x: plot.left + font * 0.4, y: plot.top + line, "text-anchor": "start",
                          class: "mark-label" }, frame.markLabel)
      : element("text", { x: plot.right - font * 0.4, y: plot.bottom - line * 0.5, "text-anchor": "end",
                          class: "mark-label" }, frame.markLabel));
    if (frame.legend) {
      // At the top left, where t8/5 is short.
      svg.append(element("text", { x: plot.left + font * 0.4, y: plot.top + line, "text-anchor": "start",
                                   fill: "#1450c8" }, frame.legend));
    }
    return svg;
  }

  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function svgText(svg) {
    return new XMLSerializer().serializeToString(svg);
  }

  // The PNG of an SVG, drawn through an image of its data: address (which
  // the page's policy allows).
  function pngOf(svg) {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = Number(svg.getAttribute("width")) * 2;
        canvas.height = Number(svg.getAttribute("height")) * 2;
        const context = canvas.getContext("2d");
        context.scale(2, 2);
        context.drawImage(image, 0, 0);
        canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("no PNG"))), "image/png");
      };
      image.onerror = () => reject(new Error("the SVG could not be drawn"));
      const bytes = new TextEncoder().encode(svgText(svg));
      let binary = "";
      for (const byte of bytes) binary += String.fromCharCode(byte);
      image.src = "data:image/svg+xml;base64," + btoa(binary);
    });
  }

  function figure(frame, container, separator, words) {
    const box = document.createElement("figure");
    box.className = `curve-figure curve-${frame.kind}`;
    // As wide as the panel, and no wider than the screen (a phone's too).
    const screenWidth = document.documentElement.clientWidth || window.innerWidth || 640;
    const width = Math.round(Math.max(260, Math.min(container.clientWidth || 640, screenWidth - 32, 720)));
    const svg = render(frame, width, separator);
    box.append(svg);
    const buttons = document.createElement("div");
    buttons.className = "curve-buttons";
    const name = frame.kind === "preheat" ? "preheat-curve" : "t85-curve";
    const svgButton = document.createElement("button");
    svgButton.type = "button";
    svgButton.textContent = words.saveSvg;
    svgButton.className = "curve-save-svg";
    svgButton.addEventListener("click", () =>
      download(new Blob([svgText(svg)], { type: "image/svg+xml" }), `${name}.svg`));
    const pngButton = document.createElement("button");
    pngButton.type = "button";
    pngButton.textContent = words.savePng;
    pngButton.className = "curve-save-png";
    pngButton.addEventListener("click", () =>
      pngOf(svg).then((blob) => download(blob, `${name}.png`), () => {}));
    buttons.append(svgButton, pngButton);
    box.append(buttons);
    container.append(box);
  }

  let last = null;

  function clear(container) {
    container.replaceChildren();
    last = null;
  }

  function draw(container, curves, separator) {
    container.replaceChildren();
    last = { container, curves, separator };
    if (!curves || curves.error !== undefined) return;
    const words = curveTexts();
    if (curves.preheat) figure(preheatFrame(curves.preheat, words, separator), container, separator, words);
    if (curves.cooling) figure(coolingFrame(curves.cooling, words, separator), container, separator, words);
  }

  // Drawn again at the new width when the window's width changes.
  let resizeTimer = null;
  window.addEventListener("resize", () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      if (last !== null) draw(last.container, last.curves, last.separator);
    }, 150);
  });

  // In the page's new language, where it has curves.
  function redraw() {
    if (last !== null) draw(last.container, last.curves, last.separator);
  }

  window.cecalcCurves = Object.freeze({ draw, clear, redraw, pngOf });
})();
