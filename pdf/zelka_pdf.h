/*
 * zelka_pdf.h — pages of a PDF as pictures, for hosts of zelka.
 *
 * A small library beside libzelka, built when Debian's poppler (C++
 * interface, libpoppler-cpp-dev) is found: the command links it and the
 * Python package loads it when present.  A page is rendered as 8-bit grey
 * (0 black .. 255 white, rows top first) at the resolution asked for, with
 * anti-aliasing, ready for zelkaLoadGreyscaleRawImage.  Pages count from 0.
 * Functions may run on several threads at once; the last error text is
 * the calling thread's own.
 */
#ifndef ZELKA_PDF_H
#define ZELKA_PDF_H

#include "zelka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the `length` bytes at `data` start like a PDF file ("%PDF-"). */
ZELKA_API int zelkaPdfIsPdf(const char* data, int length);
/* The number of pages of the PDF file at `path`; -1 when it cannot be read
 * (zelkaPdfGetLastError says why). */
ZELKA_API int zelkaPdfPageCount(const char* path);
/* Renders page `page` of the PDF at `path` at `dpi` dots per inch (1..1200)
 * into a new buffer of *width x *height bytes, released with
 * zelkaPdfFreePixels.  Fails (0) for an unreadable or locked file, a page
 * out of range, a resolution out of range or a page over zelka's picture
 * size limits. */
ZELKA_API int zelkaPdfRenderPage(const char* path, int page, double dpi, unsigned char** pixels, int* width,
                                 int* height);
ZELKA_API void zelkaPdfFreePixels(unsigned char* pixels);
/* The text of the calling thread's last failure ("No error" before any). */
ZELKA_API const char* zelkaPdfGetLastError(void);

#ifdef __cplusplus
}
#endif

#endif
