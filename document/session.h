// Session files of the job document: the top-level writer and reader, the document record
// and the VIEWS section.
//
// Sections: results; writing; reading; the parts of the file.
//
// Layout: the header; the main window's placement (blob 22); the document record; the
// DATABASE section (session_records.h); the VIEWS section (session_views.h). A file is
// replaced only when the whole new session was written, and never with one this reader
// would refuse: a count over 32767, a motion that cannot be stored, a number that is not
// finite or a mode no operation has makes the save fail with the reason, the old file
// untouched. Texts over the format's 254 characters: the ones the reader discards are cut,
// the folders and file names kept for information are stored empty (the reader then keeps
// its own value), and a library name or the post file in use refuses the save with a
// message that says what to do.
#pragma once

#include <cstddef>
#include <string>

#include "document/bstream.h"

class CQuenvarDoc;

// --- results -----------------------------------------------------------------------------------

enum SessionWriteResult : int {
  SESSION_OK = 0,
  SESSION_NO_DOCUMENT = -1,
  SESSION_CANNOT_CREATE = -2,  // the file (its temporary beside the target) cannot be created
  SESSION_VIEWS_FAILED = -3,   // a view's frame placement could not be read
  SESSION_WRITE_FAILED = -4,   // a write, the flush, the sync, the close or the rename failed
  SESSION_UNSTORABLE = -5,     // the job holds what a session file cannot store
};

// The message for a write result; null for SESSION_OK.
const char* session_result_text(int result);

// What a write or a read came to, beyond its result.
struct SessionReport {
  int damaged = 0;      // reading: the file was opened but a later part could not be read
  std::string message;  // what went wrong ("" when nothing did), for the user
};

// --- writing -------------------------------------------------------------------------------------

// Writes the document's session to path: a SessionWriteResult. On any failure path is as it
// was and report->message says why (report may be null).
int session_write(CQuenvarDoc* doc, const char* path, SessionReport* report = nullptr);
// The same into memory (*out receives the file's bytes; partial after a failure).
int session_write_mem(CQuenvarDoc* doc, std::string* out, SessionReport* report = nullptr);

// --- reading -------------------------------------------------------------------------------------

// Reads a session into the document (cleared by the caller beforehand): 1 when the file
// was opened and its header accepted, else 0. Reading stops at the first part that fails;
// what was read before stays. When that happens after the header (result 1) the file is
// damaged: report->damaged is set, "Error reading session file.  " is shown in an error box
// and the session is left without a name, so that the next Save asks where to write it.
int session_read(CQuenvarDoc* doc, const char* path, SessionReport* report = nullptr);
int session_read_mem(CQuenvarDoc* doc, const void* data, size_t size, SessionReport* report = nullptr);

// --- the parts of the file -------------------------------------------------------------------------

// The document record, its 39 items in order. Counts outside their tables (materials 40,
// tools 50, group slots 4, post files 40, layers 64), an operation mode or type outside 1-8
// and a number that is not finite fail the read; colours are kept to the palette; the DXF
// merge state is written as zeros and ignored on reading. A library path stored empty is
// the job's library (by its units) in the data folder.
int session_write_doc(BSTREAM* s, CQuenvarDoc* doc);
int session_read_doc(BSTREAM* s, CQuenvarDoc* doc);
// Mark "VIEWS", the count and one 500-byte record per CAM view (SessionCamView), at most
// 10. 0, with nothing written, when a view's frame placement cannot be read.
int session_write_views(BSTREAM* s, CQuenvarDoc* doc);
// Reads every record, then replaces the document's CAM views with one new view per record
// and activates the last. A count of 0 keeps the views; a count above 10 fails.
int session_read_views(BSTREAM* s, CQuenvarDoc* doc);
