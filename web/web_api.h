// What the browser page calls in the WebAssembly module: the Calculate
// command, the extras and the batch mode, each a C function that takes UTF-8
// texts in the module's memory and leaves its answer in one result text.
// They are the page's bridge onto the shared commands: the page's options
// and conditions, named by its keys, are read into the same requests as the
// command line's options, and the messages name the keys.
//
// The functions are the page's only way into the core, so they catch every
// error: nothing may unwind into JavaScript. Each call replaces the result
// text of the call before; the page copies it out at once. One module
// instance serves one thread (the page, or one batch worker), so the result
// text needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A text handed over from JavaScript: a pointer into the module's memory and
// its length in bytes (no terminating zero). A null data pointer stands for a
// value that was not given.
struct WebText {
  const char* data;
  std::size_t size;
};

// The result of the last call.
const char* cecalc_result_data();
std::size_t cecalc_result_size();

// The Calculate command on the twelve field texts (field order C ... Co):
// returns 0 with the report text as the result (ten lines, each ending in a
// lone CR but the last), or 1 with the error box's text (the message with
// its period rule).
int cecalc_calculate(const WebText* texts, char decimal_separator);

// The extras on the twelve field texts: CET and CEN, and with the welding
// conditions the method B preheat and what lies outside its range, then the
// cooling time t8/5 and the heat-input window. The conditions are count
// pairs of a key of the welding conditions' table ("thickness", "joint" ...)
// and its text. Returns 0 with the lines the single mode prints after the
// report (each ending in LF), or 1 with the error box's text: the message,
// naming the keys, with the period rule.
int cecalc_extras(const WebText* texts, char decimal_separator, const WebText* keys,
                  const WebText* values, std::size_t count);

// The curves of the extras for the same texts and conditions as
// cecalc_extras: returns 0 with their samples as JSON, {"preheat": ... or
// null, "cooling": ... or null} (commands/weldability.h, CurvesJson), each
// curve there only where its inputs are all given and read; or 1 with the
// error box's text of what cecalc_extras refuses.
int cecalc_curves(const WebText* texts, char decimal_separator, const WebText* keys,
                  const WebText* values, std::size_t count);

// The batch mode, fed its input piece by piece: the page reads a file
// without waiting, so the run stops where the input it has runs out and
// goes on with the next piece. The output goes through cecalc_host_write as
// the rows are done.
//
// cecalc_batch_start begins a run (ending any run before it). Its options
// are count pairs of a key and its text: "json", "extras" and "xlsx" (their
// texts are not read: given is on; "xlsx" makes the output a workbook,
// written whole once the run has ended), "separator" ("comma", "semicolon" or "tab"),
// "decimal" ("comma" or "point": the cells' decimal separator, as
// --decimal), "jobs" (taken and checked; the output is the same for any
// number), and the welding conditions' keys. input_name names the input in messages (not
// given: "standard input"). Returns 0 when the run waits for its input, or
// 2 with the reason, ending in LF, when the options cannot run.
int cecalc_batch_start(const WebText* keys, const WebText* values, std::size_t count,
                       char decimal_separator, const WebText* input_name);
// Where the next size bytes of the input go, or null when no run waits for
// input or there is no memory for them.
char* cecalc_batch_space(std::size_t size);
// Goes on with the run after size bytes were written at cecalc_batch_space;
// 0 says the input has ended, -1 that it cannot be read any further.
// Returns -1 while the run waits for more, else the exit status (0, 1 when
// rows failed, 2 when the run failed), with the result the messages, each
// ending in LF; that ends the run.
int cecalc_batch_continue(std::int32_t size);
// The rows of the run that cecalc_batch_continue ended last, and how many of
// them failed: the page words its answer by them (every row failed, or
// some). Both 0 after a run that ended with status 2, whose rows are not
// all known. Doubles, which hold any count exactly that a page can read.
double cecalc_batch_rows();
double cecalc_batch_failed_rows();

// The batch mode on mill certificates, handed one file at a time (the page
// reads each file whole; a certificate is at most a few MiB). The output
// goes through cecalc_host_write as each file's rows are done.
//
// cecalc_certificates_start begins a run (ending any run before it), with
// the options of cecalc_batch_start ("json", "extras", "xlsx", "separator"
// for the output's, "decimal", "jobs", the welding conditions) and "belowLimit"
// ("limit" or "zero"). Returns 0 when the run waits for its files, or 2
// with the reason, ending in LF.
int cecalc_certificates_start(const WebText* keys, const WebText* values, std::size_t count,
                              char decimal_separator);
// Where the bytes of the next file go (size of them), or null when no run
// waits for files or there is no memory for them.
char* cecalc_certificates_space(std::size_t size);
// Writes the rows of the file whose size bytes were written at
// cecalc_certificates_space, named name; where read_error is given, the
// file could not be read and gets one row saying so. A size beyond the
// largest certificate read (64 MiB) gets the row that says so, and its
// bytes need not be written. Returns 0, or 2 with
// the reason when the run failed (which ends it).
int cecalc_certificates_add(const WebText* name, std::size_t size, const WebText* read_error);
// Ends the run (writing the workbook, with "xlsx"): returns its exit status
// (0, or 1 when rows failed; 2 when the workbook cannot be written) with
// the message as the result; cecalc_batch_rows and
// cecalc_batch_failed_rows tell its rows.
int cecalc_certificates_finish();

// One certificate file (size bytes written at cecalc_certificates_space,
// outside a run) read for the window's fields: returns 0 with a JSON array
// of its analyses as the result, each {"certificate", "heat", "analysis",
// "contents": twelve texts with decimal_separator, "note", "error"}.
int cecalc_certificate_fields(const WebText* name, std::size_t size, char decimal_separator);

// Supplied by the host (the page's JavaScript; a test in a native build):
// takes the next piece of the output; returns 0, or -1 when it cannot be
// kept.
std::int32_t cecalc_host_write(const char* data, std::size_t size);
}
