/*
 * zelka.h — the C interface of zelka, optical chemical structure recognition.
 *
 * A host opens a session, loads a picture of a structure drawing, asks for
 * recognition and fetches the molecule as MDL molfile V3000 text:
 *
 *     uint64_t id = zelkaAllocSessionId();
 *     zelkaSetSessionId(id);                     current on this thread
 *     if (!zelkaLoadPngImageFromFile("mol.png") || !zelkaRecognize())
 *        fprintf(stderr, "%s\n", zelkaGetLastError());
 *     char* text; int length;
 *     if (zelkaSaveMolToBuffer(&text, &length)) { puts(text); zelkaFreeBuffer(text); }
 *     zelkaReleaseSessionId(id);
 *
 * Functions that can fail return 1 on success and 0 on failure; the text of
 * the last failure stays readable through zelkaGetLastError until the next
 * failure.  Every function acts on the calling thread's current session; a
 * thread without one gets 0 (or a null/neutral value) and the last-error
 * text says so.  A session must be used by one thread at a time; different
 * sessions may run on different threads at once.
 *
 * Log lines of a session go to standard output until zelkaSetLogPrinter or
 * zelkaDisableLog says otherwise.
 */
#ifndef ZELKA_H
#define ZELKA_H

#include <stdint.h>

#if defined(_WIN32)
#define ZELKA_API __declspec(dllexport)
#elif defined(__GNUC__)
#define ZELKA_API __attribute__((visibility("default")))
#else
#define ZELKA_API
#endif

/* Pictures larger than this are refused with a clear error before any pixel
 * buffer is allocated: at most ZELKA_MAX_IMAGE_SIDE pixels a side and
 * ZELKA_MAX_IMAGE_PIXELS pixels in all (PNG and raw input alike). */
#define ZELKA_MAX_IMAGE_SIDE 32768
#define ZELKA_MAX_IMAGE_PIXELS 268435456

#ifdef __cplusplus
extern "C" {
#endif

/* Sessions -------------------------------------------------------------- */

/* Reserves a new session id (0, 1, 2, ...; released ids are reused first).
 * The calling thread's current session does not change. */
ZELKA_API uint64_t zelkaAllocSessionId(void);
/* Makes `id` the calling thread's current session, creating it on first use
 * with configuration 0 and logging to standard output. */
ZELKA_API void zelkaSetSessionId(uint64_t id);
/* Destroys session `id` and queues the id for reuse.  The calling thread has
 * no current session afterwards.  An id that is not allocated is reported on
 * standard error and otherwise ignored. */
ZELKA_API void zelkaReleaseSessionId(uint64_t id);

/* Picture input ----------------------------------------------------------- */

/* Decodes a PNG file as 8-bit grey. */
ZELKA_API int zelkaLoadPngImageFromFile(const char* path);
/* Decodes a PNG held in memory: `length` bytes at `data` (at least 8). */
ZELKA_API int zelkaLoadPngImageFromBuffer(const char* data, int length);
/* Decodes a picture of any format zelka reads, told by its first bytes (the
 * file name does not matter): PNG, JPEG (grey, colour, CMYK; EXIF
 * orientation applied), TIFF (any libtiff compression, CCITT Group 3/4
 * included; pages), GIF (frames), BMP (1..32 bits, RLE), WebP (lossy,
 * lossless, animated) and PBM/PGM/PPM (plain and raw).  Every picture
 * becomes 8-bit grey (BT.601 luma, alpha composited over white, 16-bit
 * samples scaled down) and turned upright.  A file of several pictures (TIFF
 * pages, GIF or WebP animation frames, where picture N is the animation as
 * shown after its frame N) gives its first.
 * Failures: "LogicException: Unknown image format" when no supported
 * signature starts the data; "Exception: Jpeg error", "Tiff error", "Gif
 * error", "Webp error", "Bmp error", "Pnm error" (and PNG's "Png error"), each
 * followed by ": " and the reason where there is one, for a damaged or
 * truncated file; "LogicException: JPEG image is too large (limits: ...)"
 * (TIFF, GIF, ... in the same words) over the size limits.  A file that fails
 * to decode leaves no picture loaded; one refused before decoding (unknown
 * format, unreadable path) leaves the previous picture. */
ZELKA_API int zelkaLoadImageFromFile(const char* path);
/* The same for `length` bytes at `data`. */
ZELKA_API int zelkaLoadImageFromBuffer(const char* data, int length);
/* Picture `page` (0 for the first) of a file of several; any other page than
 * 0 of a single picture, or past the last, fails with "LogicException: Page N
 * is out of range (the file has M pages)" and leaves no picture loaded. */
ZELKA_API int zelkaLoadImagePageFromFile(const char* path, int page);
ZELKA_API int zelkaLoadImagePageFromBuffer(const char* data, int length, int page);
/* The number of pictures in the file of the last successful load (1 for a
 * single picture, a PNG or a raw one); 0 when none has been loaded. */
ZELKA_API int zelkaGetImagePageCount(void);
/* Copies width x height bytes, row-major, top row first, 0 black .. 255
 * white.  Negative or too large sizes and a null `pixels` (when there is
 * anything to copy) fail. */
ZELKA_API int zelkaLoadGreyscaleRawImage(const char* pixels, int width, int height);

/* Parameters --------------------------------------------------------------- */

/* The number of built-in configurations (5); needs no session. */
ZELKA_API int zelkaGetConfigsCount(void);
/* Loads configuration 0..4; fails with "LogicException: Invalid config
 * number" otherwise and changes nothing. */
ZELKA_API int zelkaSetConfigNumber(int number);
/* Binarization level (0..255) used by the next recognitions, until the next
 * zelkaSetConfigNumber. */
ZELKA_API int zelkaSetBinarizationLevel(int level);
/* Pre-filter: "blur", "sharp", or anything else for none.  The text is
 * copied. */
ZELKA_API int zelkaSetFilter(const char* name);
/* How the molfile writes a label of several atoms (CH3, COOH, H3CO, OMe):
 *   "text"     one atom whose symbol spells the label, as drawn (the classic
 *              profile's default);
 *   "expand"   the label's atoms and bonds (CH3 -> C, COOH -> C(=O)O, NO2 ->
 *              the charged nitro group, Me/Et/Ph/tBu/Boc/Ts ... their groups),
 *              bonded to the skeleton through the label's attachment atom;
 *   "sgroups"  as "expand", plus one superatom S-group (SUP) per label with
 *              the label text as its name, for drawing programs (the
 *              standard profile's default: molfiles every toolkit reads).
 * In the last two a label that cannot be expanded ("?", unknown text) is
 * written as the query atom "A".  Any other text fails with
 * "LogicException: Invalid label mode ..." and changes nothing.  The mode
 * holds for the session until changed, whatever the profile;
 * zelkaSetConfigNumber keeps it.  Until it is set the profile's default
 * applies. */
ZELKA_API int zelkaSetLabelMode(const char* mode);
/* The recognition a session runs:
 *   "standard"  where every session starts, and where improvements land;
 *   "classic"   the algorithm of the first versions, exactly, for those whose
 *               results depend on it.
 * Any other text (or null) fails with "LogicException: Unknown profile ..."
 * and changes nothing.  The profile holds until changed; zelkaSetConfigNumber
 * keeps it.  Options set explicitly (zelkaSetBinarizationLevel,
 * zelkaSetFilter, zelkaSetLabelMode) win over what a profile would choose;
 * a configuration's own binarization level and filter are the classic ones,
 * which the standard profile may choose per picture. */
ZELKA_API int zelkaSetProfile(const char* name);
/* The session's own abbreviations, used by the "expand" and "sgroups" label
 * modes beside the built-in table (Me, Ph, Boc, Ts, TBS, Fmoc ...): an entry
 * adds a name or overrides a built-in one of the same name.  The text holds
 * one entry a line, "NAME SMILES", blank lines and "#" comments allowed;
 * NAME starts with a letter (letters, digits, ' and _ follow) and the
 * SMILES's first atom takes the bond from the rest of the drawing.  SMILES
 * subset: atoms B C N O P S F Cl Br I, bracket atoms with isotope, H count
 * and charge ([Si], [N+], [O-], [13CH3]), bonds - = #, branches, ring
 * closures 1-9, rings written in Kekule form (no aromatic lower-case atoms).
 * Each call replaces the session's previous entries; null or "" removes
 * them.  A bad line fails with "LogicException: Abbreviations line N: ..."
 * and leaves the session's entries as they were.  The entries hold until
 * replaced; zelkaSetConfigNumber and zelkaSetProfile keep them. */
ZELKA_API int zelkaSetAbbreviations(const char* text);
/* The same, read from a file (FileNotFoundException when it cannot be
 * opened). */
ZELKA_API int zelkaLoadAbbreviationsFromFile(const char* path);

/* Recognition and output ------------------------------------------------- */

/* Recognizes the loaded picture; the host's picture is not modified. */
ZELKA_API int zelkaRecognize(void);
/* Writes the last recognized molecule as a molfile. */
ZELKA_API int zelkaSaveMolToFile(const char* path);
/* Hands out the molfile text in a new NUL-terminated buffer (without its
 * final line feed) and its length plus one; release it with zelkaFreeBuffer. */
ZELKA_API int zelkaSaveMolToBuffer(char** buffer, int* length);
/* The confidence of the last recognition: the estimated probability (0..1)
 * that its structure is exactly right, from what the reading left
 * unexplained (labels not read or not attached, free bond ends, too many
 * bonds at an atom, loose pieces, uneven bonds, odd rings and elements)
 * through a model fitted on recognitions of benchmark drawings.  0 before
 * the first recognition and after a failed one.  The standard profile also
 * writes it into the molfile header's comment line ("zelka confidence
 * 0.873"); classic leaves that line empty.  A null `confidence` fails. */
ZELKA_API int zelkaGetConfidence(double* confidence);
/* Which reading of the last recognition was kept: "base" for the usual
 * choices, or the name of the variant (another ink level, scale or filter)
 * that the standard profile read when the first reading was doubtful and
 * that scored higher; "" before the first recognition and after a failed
 * one; null without a current session.  Valid until the next recognition. */
ZELKA_API const char* zelkaGetVariant(void);
/* Releases a buffer of zelkaSaveMolToBuffer; null is ignored. */
ZELKA_API void zelkaFreeBuffer(char* buffer);
/* Writes the loaded picture as a PNG file; does nothing when no picture is
 * loaded. */
ZELKA_API int zelkaSavePngImageToFile(const char* path);

/* Result geometry ----------------------------------------------------------
 *
 * What the last recognition found, for a host that draws it over the
 * picture.  Coordinates are the loaded picture's own pixels whatever scale
 * the recognition worked at: x to the right, y down, the pixel in column c
 * and row r covering [c, c+1) x [r, r+1) (its centre is (c+0.5, r+0.5)).
 * Atoms and bonds are numbered from 0 in the order the molfile writes them
 * with the label mode "text" (atom i is the molfile's atom i+1).  Before any
 * recognition and after a failed one the result is empty.  Any null out
 * pointer is skipped; an index out of range fails with "LogicException: ...
 * index N out of range ...". */

/* The numbers of atoms, bonds and labels (attached or not). */
ZELKA_API int zelkaGetResultSize(int* atoms, int* bonds, int* labels);
/* Atom `index`: its position, and the label it carries (-1: an unlabelled
 * carbon). */
ZELKA_API int zelkaGetResultAtom(int index, double* x, double* y, int* label);
/* Bond `index`: its atoms, its order (1, 2, 3, or 4 for aromatic) and its
 * stereo mark (0 none, 1 a solid wedge, 3 a hashed wedge; a wedge's narrow
 * end, the stereo centre, is `begin`).  A wavy line (stereo unknown, CFG=2
 * in the molfile) is a single bond of mark 0 here. */
ZELKA_API int zelkaGetResultBond(int index, int* begin, int* end, int* order, int* stereo);
/* Label `index`: the box of its characters, the atom it was attached to (-1
 * when the recognition attached it to none: text left unread) and its text
 * as read ("OH", "CH3", "NH4+"; '?' for a character that could not be
 * read).  The text stays valid until the next recognition or the release
 * of the session. */
ZELKA_API int zelkaGetResultLabel(int index, int* x, int* y, int* width, int* height, int* atom,
                                  const char** text);
/* The box of the drawing the recognition read (the largest connected piece
 * of ink with what lies near it); 0 x 0 when the picture had no ink. */
ZELKA_API int zelkaGetResultDrawingBox(int* x, int* y, int* width, int* height);

/* Every structure of a page ------------------------------------------------
 *
 * A page, a figure or a rendered PDF page holds several drawings among text
 * lines, tables, arrows and captions.  With zelkaSetFindAllStructures(1)
 * zelkaRecognize finds every drawing of the picture and recognizes each on
 * its own (the profile's readings applying to each); a picture that is one
 * drawing is read exactly as without it.  Without it the recognition reads
 * the largest drawing (with what stands beside it), as it always has, and
 * that reading is the one structure (none when the picture had no ink).
 * Structures are numbered from 0 in reading order: rows from the top, left
 * to right within a row.  After a recognition structure 0 is selected; the
 * functions that give the result (zelkaSaveMolToBuffer, zelkaSaveMolToFile,
 * zelkaGetConfidence, zelkaGetVariant and the result geometry, in the
 * picture's own pixels) act on the selected one.  Before any recognition,
 * after a failed one and after a new picture is loaded these functions fail
 * with "LogicException: No recognition ..."; an index out of range fails
 * with "LogicException: Structure index N out of range ...". */

/* Whether the next recognitions find every drawing of the picture (nonzero)
 * or read the largest one (0, where every session starts).  Reading a whole
 * page costs a recognition per drawing. */
ZELKA_API int zelkaSetFindAllStructures(int enabled);
/* The number of structures the last recognition found.  A null `count`
 * fails. */
ZELKA_API int zelkaGetStructureCount(int* count);
/* Makes structure `index` the one the result functions act on. */
ZELKA_API int zelkaSelectStructure(int index);
/* The box of structure `index` in the picture's pixels (origin top-left):
 * its drawing with its labels and the fragments kept beside it; null out
 * pointers are skipped. */
ZELKA_API int zelkaGetStructureBox(int index, int* x, int* y, int* width, int* height);
/* The confidence of structure `index` (as zelkaGetConfidence gives it for
 * the selected one).  A null `confidence` fails. */
ZELKA_API int zelkaGetStructureConfidence(int index, double* confidence);

/* Errors, host data, log --------------------------------------------------- */

/* The text of the last failure of the current session ("No error" before
 * any); valid until the next failure or the release of the session. */
ZELKA_API const char* zelkaGetLastError(void);
/* Stores the host's pointer into *out (a null `out` is accepted). */
ZELKA_API int zelkaGetSessionSpecificData(void** out);
/* Keeps a pointer for the host; the library never dereferences or frees it. */
ZELKA_API int zelkaSetSessionSpecificData(void* data);
/* Every later log line is handed to `printer`, one NUL-terminated line ending
 * in a line feed per call, on the calling thread; null silences the log. */
ZELKA_API int zelkaSetLogPrinter(void (*printer)(const char*));
ZELKA_API int zelkaDisableLog(void);

#ifdef __cplusplus
}
#endif

#endif
