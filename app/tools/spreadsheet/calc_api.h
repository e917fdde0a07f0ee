/* The C contract between mb and mb_calc.so, the module that edits a series
   live in LibreOffice Calc through UNO. mb loads the module with dlopen when
   an edit starts, so that mb builds and runs on a machine without LibreOffice;
   a module that does not load means "Calc is not installed".

   One entry, MbCalcEntry(), returns a table of functions. The table and the
   strings it points to belong to the module and live while it is loaded.

   Threads
   - start, read, close, alive, release and end_office are called by the host from one thread at
     a time (the host's UI thread, or a thread of its own for start).
   - The event callbacks come on UNO bridge threads, at any time between start
     and release, never after release has returned. They must not call back
     into the module and should only hand the event on (a queued post).

   Ownership
   - Everything passed to start is copied by the module before it returns.
   - read returns a TBarSeries allocated as the plug-in contract says (the
     record with new, the columns with new[]); the host releases it with
     FreeBarSeries.
   - Texts written into the caller's error buffer are UTF-8, cut to its size
     and always terminated. */
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_CALC_API_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_CALC_API_H

#include <stddef.h>
#include <stdint.h>

#include "plugin_api/mbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MB_CALC_API_VERSION 3
#define MB_CALC_ENTRY "MbCalcEntry"

/* The largest series a sheet holds: 1,048,576 rows less the title row. */
#define MB_CALC_MAX_BARS 1048575

typedef struct MbCalcSession MbCalcSession;

/* Why start failed. */
enum MbCalcFailure {
  MbCalcNotInstalled = 1, /* no office program at the given folder */
  MbCalcNoConnection = 2, /* it did not start or answer, or refused the document */
  MbCalcTooLong = 3,      /* more bars than a sheet holds */
  MbCalcForeignPipe = 4,  /* what sits at the pipe's socket is not this user's */
  MbCalcTimedOut = 5      /* something of this user's accepts on the pipe but does not answer */
};

/* Why a session ended without the host closing it. */
enum MbCalcEnd {
  MbCalcDocumentGone = 1, /* the document was closed behind the session's back */
  MbCalcOfficeGone = 2    /* the office program quit */
};

typedef struct MbCalcEvents {
  void* context;
  /* The user asked to close the workbook (window, menu, Ctrl+W, or quitting
     the office program while the workbook has changes). The module has
     refused the command: the workbook stays open until the host calls close.
     modified is 1 when a cell changed since start. */
  void (*closing)(void* context, int modified);
  /* The document went away without close (MbCalcEnd). */
  void (*ended)(void* context, int reason);
} MbCalcEvents;

typedef struct MbCalcStart {
  const char* office_dir;    /* folder of the soffice program, with its closing "/" */
  const char* pipe_name;     /* the UNO pipe the office program accepts on */
  const char* profile_url;   /* a private profile (file URL), or null for the user's */
  int headless;              /* 1: start the office program without a display */
  const char* sheet_name;    /* the ticker or file name; cleaned of what Calc refuses */
  const char* const* titles; /* seven column titles for row 1 */
  const TBarSeries* bars;    /* Count from 1 to MB_CALC_MAX_BARS */
  MbCalcEvents events;
  int answer_timeout_ms; /* how long an office that accepted may take to answer; 0: 20 s */
} MbCalcStart;

typedef struct MbCalcApi {
  int version; /* MB_CALC_API_VERSION */
  /* Connects to the office program (starting it when nothing answers on the
     pipe; only ever to a socket of this user's, and giving up when it does
     not answer within answer_timeout_ms), makes a new spreadsheet, writes the titles and bars, shows it and
     starts watching it. Null on failure, with *failure (MbCalcFailure) and a
     text in error. */
  MbCalcSession* (*start)(const MbCalcStart* args, int* failure, char* error, size_t error_size);
  /* Reads the bars back: rows 2 to the last row that has a value in columns
     A to G. An empty value cell (or an error value) gives 0. Null with a text
     in error when the sheet cannot be read, or a row holds no bar: a date
     that does not read as one, or a value that is not a number (the text
     names the row; the workbook stays as it is). */
  TBarSeries* (*read)(MbCalcSession* session, char* error, size_t error_size);
  /* Carries out the close the user asked for (or closes the document when
     none was asked). No event follows. */
  void (*close)(MbCalcSession* session);
  /* 1 while the document can still be reached; 0 once it or the office is
     gone (the office may end without a word, by a crash). */
  int (*alive)(MbCalcSession* session);
  /* Stops watching and frees the session; the workbook, if still open, is
     left to the user. No callback runs after it returns. */
  void (*release)(MbCalcSession* session);
  /* Ends the office program that start launched, unless a document is open
     in it: asks it to quit, waits a few seconds, then kills its processes.
     An office that was running already (a LibreOffice of the user's, which
     took the pipe over from the one launched) is left alone. The host calls
     it when it ends, after releasing its sessions. */
  void (*end_office)(void);
} MbCalcApi;

typedef const MbCalcApi* (*MbCalcApiEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
