// Serves the built page on 127.0.0.1 for a browser on this computer.
//
//   node serve.js DIR [PORT]
//
// Only files inside DIR are served, read-only, with their types; the
// address goes to standard output. PORT 0 (the default) takes a free one.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
};

function serve(dir, port = 0) {
  const root = fs.realpathSync(dir);
  const server = http.createServer((request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
      response.end(text);
    };
    if (request.method !== "GET" && request.method !== "HEAD") return send(405, "GET only\n");
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    } catch (error) {
      return send(400, "bad address\n");
    }
    if (name.endsWith("/")) name += "index.html";
    // The real path must stay inside the folder: no "..", no link out.
    let file;
    try {
      file = fs.realpathSync(path.join(root, name));
    } catch (error) {
      return send(404, "not found\n");
    }
    if (file !== root && !file.startsWith(root + path.sep)) return send(404, "not found\n");
    const type = TYPES[path.extname(file)];
    if (!type || !fs.statSync(file).isFile()) return send(404, "not found\n");
    response.writeHead(200, {
      "Content-Type": type,
      "X-Content-Type-Options": "nosniff",
      "Cache-Control": "no-cache",
    });
    if (request.method === "HEAD") return response.end();
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error("usage: node serve.js DIR [PORT]");
    process.exit(2);
  }
  serve(dir, Number(port || 0)).then((server) => {
    const { port: chosen } = server.address();
    console.log(`cecalc is served at http://127.0.0.1:${chosen}/ (cecalc.html: http://127.0.0.1:${chosen}/cecalc.html); Ctrl+C stops it`);
  }, (error) => {
    console.error(`cannot serve: ${error.message}`);
    process.exit(1);
  });
}
