"""zelka — optical chemical structure recognition from Python.

A picture of a 2-D structure drawing goes in, an MDL molfile (V3000) comes
out.  This package drives the C library ``libzelka.so`` through ctypes::

    import zelka

    rec = zelka.Recognizer()                    # one session
    molfile = rec.recognize("drawing.tif")      # path, file bytes, array, PIL image
    result = rec.read("drawing.jpg")            # .molfile, .smiles() (RDKit)
    mol = zelka.to_rdkit(molfile)               # needs RDKit
    svg = rec.overlay("drawing.png", "read.svg")  # what was read, drawn over it
    page = rec.read("page.png", all=True)       # every structure of a page:
    for s in page.structures:                   #   each a Result with .box
        print(s.box, s.smiles())
    for s in rec.read_document("paper.pdf"):    # every structure of every page
        print(s.page, s.box, s.confidence)

Pictures may be PNG, JPEG, TIFF, GIF, BMP, WebP or PBM/PGM/PPM files (told
by their bytes; ``page`` picks a TIFF page or an animation frame), numpy
arrays (grey, RGB or RGBA) or PIL images; PDF pages are rendered through
``libzelka_pdf.so`` (built beside libzelka when poppler is found; the
variable ZELKA_PDF_LIBRARY may name it).

``labels`` says how a label of several atoms (CH3, COOH, OMe) is written:
``"text"`` keeps it as one atom spelling the label (what drawing programs
show, but RDKit refuses such a molfile), ``"expand"`` writes its atoms and
bonds, ``"sgroups"`` does the same and adds a superatom S-group naming the
label.  Left unset, the profile chooses: ``"sgroups"`` in the standard
profile (molfiles every toolkit reads), ``"text"`` in the classic one.

Threads: each Recognizer owns one library session and makes it current on
the calling thread for every call, so one Recognizer per thread runs in
parallel (the library releases the GIL while it works).  A Recognizer used
from a second thread while a call is running refuses with RecognitionError
instead of corrupting the session.

The library is found through the environment variable ZELKA_LIBRARY (a path
to libzelka.so), else next to where the build or the install put this
package, else by the system's loader.
"""
import base64
import ctypes
import ctypes.util
import math
import os
import struct
import threading

__all__ = ["Recognizer", "RecognitionError", "Result", "recognize", "to_rdkit", "overlay_svg", "LABEL_MODES",
           "library_path"]

LABEL_MODES = ("text", "expand", "sgroups")
PROFILES = ("standard", "classic")


class RecognitionError(Exception):
    """A failure reported by the library; ``message`` is its last-error text
    (for example "FileNotFoundException: can't open file x.png")."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


def _candidates():
    env = os.environ.get("ZELKA_LIBRARY")
    if env:
        yield env
        return
    try:
        from . import _library
    except ImportError:
        _library = None
    if _library is not None:
        path = getattr(_library, "LIBRARY", None)
        if path:
            yield path
        rel = getattr(_library, "LIBRARY_RELATIVE", None)
        if rel:
            yield os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), rel))
    found = ctypes.util.find_library("zelka")
    if found:
        yield found
    yield "libzelka.so.0"
    yield "libzelka.so"


def _load():
    errors = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path), path
        except OSError as e:
            errors.append("%s: %s" % (path, e))
    raise ImportError("cannot load libzelka (set ZELKA_LIBRARY to its path): " + "; ".join(errors))


_lib, library_path = _load()

_PRINTER = ctypes.CFUNCTYPE(None, ctypes.c_char_p)


def _declare(name, restype, *argtypes):
    f = getattr(_lib, name)
    f.restype = restype
    f.argtypes = list(argtypes)
    return f


_alloc = _declare("zelkaAllocSessionId", ctypes.c_uint64)
_set_session = _declare("zelkaSetSessionId", None, ctypes.c_uint64)
_release = _declare("zelkaReleaseSessionId", None, ctypes.c_uint64)
_last_error = _declare("zelkaGetLastError", ctypes.c_char_p)
_set_config = _declare("zelkaSetConfigNumber", ctypes.c_int, ctypes.c_int)
_set_binarization = _declare("zelkaSetBinarizationLevel", ctypes.c_int, ctypes.c_int)
_set_filter = _declare("zelkaSetFilter", ctypes.c_int, ctypes.c_char_p)
_set_labels = _declare("zelkaSetLabelMode", ctypes.c_int, ctypes.c_char_p)
_set_profile = _declare("zelkaSetProfile", ctypes.c_int, ctypes.c_char_p)
_set_abbreviations = _declare("zelkaSetAbbreviations", ctypes.c_int, ctypes.c_char_p)
_load_abbreviations = _declare("zelkaLoadAbbreviationsFromFile", ctypes.c_int, ctypes.c_char_p)
_load_file = _declare("zelkaLoadPngImageFromFile", ctypes.c_int, ctypes.c_char_p)
_load_png = _declare("zelkaLoadPngImageFromBuffer", ctypes.c_int, ctypes.c_char_p, ctypes.c_int)
_load_raw = _declare("zelkaLoadGreyscaleRawImage", ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_int)
_load_page_file = _declare("zelkaLoadImagePageFromFile", ctypes.c_int, ctypes.c_char_p, ctypes.c_int)
_load_page_buffer = _declare("zelkaLoadImagePageFromBuffer", ctypes.c_int, ctypes.c_char_p, ctypes.c_int,
                             ctypes.c_int)
_page_count = _declare("zelkaGetImagePageCount", ctypes.c_int)
_recognize = _declare("zelkaRecognize", ctypes.c_int)
_save_buffer = _declare("zelkaSaveMolToBuffer", ctypes.c_int, ctypes.POINTER(ctypes.c_void_p),
                        ctypes.POINTER(ctypes.c_int))
_free_buffer = _declare("zelkaFreeBuffer", None, ctypes.c_void_p)
_get_confidence = _declare("zelkaGetConfidence", ctypes.c_int, ctypes.POINTER(ctypes.c_double))
_get_variant = _declare("zelkaGetVariant", ctypes.c_char_p)
_disable_log = _declare("zelkaDisableLog", ctypes.c_int)
_set_printer = _declare("zelkaSetLogPrinter", ctypes.c_int, _PRINTER)
configs_count = _declare("zelkaGetConfigsCount", ctypes.c_int)()
_INT = ctypes.POINTER(ctypes.c_int)
_DOUBLE = ctypes.POINTER(ctypes.c_double)
_result_size = _declare("zelkaGetResultSize", ctypes.c_int, _INT, _INT, _INT)
_result_atom = _declare("zelkaGetResultAtom", ctypes.c_int, ctypes.c_int, _DOUBLE, _DOUBLE, _INT)
_result_bond = _declare("zelkaGetResultBond", ctypes.c_int, ctypes.c_int, _INT, _INT, _INT, _INT)
_result_label = _declare("zelkaGetResultLabel", ctypes.c_int, ctypes.c_int, _INT, _INT, _INT, _INT, _INT,
                         ctypes.POINTER(ctypes.c_char_p))
_result_drawing = _declare("zelkaGetResultDrawingBox", ctypes.c_int, _INT, _INT, _INT, _INT)
_set_find_all = _declare("zelkaSetFindAllStructures", ctypes.c_int, ctypes.c_int)
_structure_count = _declare("zelkaGetStructureCount", ctypes.c_int, _INT)
_select_structure = _declare("zelkaSelectStructure", ctypes.c_int, ctypes.c_int)
_structure_box = _declare("zelkaGetStructureBox", ctypes.c_int, ctypes.c_int, _INT, _INT, _INT, _INT)

_pdf = None


def _pdf_library():
    """libzelka_pdf, loaded on first use; RecognitionError without it."""
    global _pdf
    if _pdf is not None:
        return _pdf
    names = [os.environ.get("ZELKA_PDF_LIBRARY")] if os.environ.get("ZELKA_PDF_LIBRARY") else []
    if os.path.dirname(library_path):
        names.append(os.path.join(os.path.dirname(library_path), "libzelka_pdf.so"))
    names += [ctypes.util.find_library("zelka_pdf"), "libzelka_pdf.so.0", "libzelka_pdf.so"]
    for name in names:
        if not name:
            continue
        try:
            lib = ctypes.CDLL(name)
        except OSError:
            continue
        lib.zelkaPdfPageCount.restype = ctypes.c_int
        lib.zelkaPdfPageCount.argtypes = [ctypes.c_char_p]
        lib.zelkaPdfRenderPage.restype = ctypes.c_int
        lib.zelkaPdfRenderPage.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_double,
                                           ctypes.POINTER(ctypes.c_void_p), _INT, _INT]
        lib.zelkaPdfFreePixels.restype = None
        lib.zelkaPdfFreePixels.argtypes = [ctypes.c_void_p]
        lib.zelkaPdfGetLastError.restype = ctypes.c_char_p
        lib.zelkaPdfGetLastError.argtypes = []
        _pdf = lib
        return lib
    raise RecognitionError("PDF files need libzelka_pdf (zelka built with poppler); set ZELKA_PDF_LIBRARY to it")


def _is_pdf(source):
    if isinstance(source, (bytes, bytearray, memoryview)) and bytes(source[:5]) == b"%PDF-":
        return True
    if isinstance(source, (str, os.PathLike)) or isinstance(source, bytes):
        try:
            with open(source, "rb") as f:
                return f.read(5) == b"%PDF-"
        except (OSError, TypeError, ValueError):
            return False
    return False


def _check(ok):
    if not ok:
        raise RecognitionError(_last_error().decode("utf-8", "replace"))


class Result:
    """One recognized picture.

    molfile     the molfile text (ending in "M  END\\n")
    confidence  the estimated probability (0..1) that the structure is
                exactly right
    variant     which reading was kept: "base", or the variant (another ink
                level, scale or filter) the standard profile read when the
                first reading was doubtful
    pages       the number of pictures in the file read (TIFF pages,
                animation frames; 1 otherwise)
    box         (x, y, width, height) of the structure in the picture's
                pixels, origin top-left; None when nothing was read
    page        the page (from 0) the structure stands on
    structures  every structure of the picture, each a Result with its own
                .box: with read(..., all=True) each drawing found, else the
                one reading (none when the picture had no ink)
    smiles()    RDKit's canonical SMILES of the molfile with labels expanded
    """

    __slots__ = ("molfile", "confidence", "variant", "pages", "_expanded", "box", "page", "structures")

    def __init__(self, molfile, confidence, variant, pages=1, expanded=None, box=None, page=0, structures=None):
        self.molfile = molfile
        self.confidence = confidence
        self.variant = variant
        self.pages = pages
        self._expanded = expanded if expanded is not None else molfile
        self.box = box
        self.page = page
        self.structures = structures if structures is not None else []

    def smiles(self):
        """RDKit's canonical SMILES of the molfile with labels expanded (the
        same as `zelka --format smiles`).  ImportError without RDKit,
        ValueError when RDKit cannot read the molecule."""
        from rdkit import Chem
        return Chem.MolToSmiles(to_rdkit(self._expanded))

    def __repr__(self):
        return "Result(confidence=%.3f, variant=%r, box=%r)" % (self.confidence, self.variant, self.box)


class Recognizer:
    """One recognition session.

    profile       "standard" (default: where improvements land) or "classic"
                  (the algorithm of the first versions, exactly)
    config        built-in configuration 0..4
    filter        pre-filter "blur", "sharp" or None/"none"
    binarization  binarization level 0..255, or None for the configuration's
    labels        "text", "expand" or "sgroups" (see the module doc), or None
                  for the profile's ("sgroups" in standard, "text" in classic)
    log           None to keep the library quiet, or a callable that gets each
                  log line (str, ending in a line feed) on the calling thread
    abbreviations your own abbreviations for the "expand" and "sgroups" label
                  modes, beside the built-in ones or replacing them: a path to
                  a file (str or os.PathLike) or a dict {name: SMILES}; the
                  SMILES's first atom takes the bond (format in the README)

    Invalid values raise RecognitionError with the library's text.  Use it
    as a context manager, or call close(), to release the session at once.
    """

    def __init__(self, config=0, filter=None, binarization=None, labels=None, log=None, profile="standard",
                 abbreviations=None):
        self._lock = threading.Lock()
        self._printer = None
        self._id = _alloc()
        self._open = True
        try:
            with self._session():
                if profile not in PROFILES:
                    raise RecognitionError("LogicException: Unknown profile '%s' (expected classic or standard)"
                                           % (profile,))
                _check(_set_profile(profile.encode()))
                self._profile = profile
                _check(_set_config(int(config)))
                if filter is not None:
                    _check(_set_filter(str(filter).encode()))
                if binarization is not None:
                    level = int(binarization)
                    if not 0 <= level <= 255:
                        raise ValueError("binarization level must be 0..255, not %d" % level)
                    _check(_set_binarization(level))
                self._labels = None
                if labels is not None:
                    self._set_label_mode(labels)
                self._set_abbreviations(abbreviations)
                self._set_log(log)
        except BaseException:
            self.close()
            raise

    # -- session handling ------------------------------------------------

    class _Current:
        def __init__(self, rec):
            self._rec = rec

        def __enter__(self):
            rec = self._rec
            if not rec._lock.acquire(blocking=False):
                raise RecognitionError("Recognizer is in use by another call (one Recognizer per thread)")
            if not rec._open:
                rec._lock.release()
                raise RecognitionError("Recognizer is closed")
            _set_session(rec._id)
            return rec

        def __exit__(self, *exc):
            self._rec._lock.release()
            return False

    def _session(self):
        return Recognizer._Current(self)

    def close(self):
        """Releases the session; later calls raise RecognitionError."""
        if not getattr(self, "_open", False):
            return
        if not self._lock.acquire(blocking=False):
            raise RecognitionError("Recognizer is in use by another call and cannot be closed now")
        try:
            if self._open:
                self._open = False
                _release(self._id)
                self._printer = None
        finally:
            self._lock.release()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # -- settings -----------------------------------------------------------

    def _set_label_mode(self, mode):
        if mode not in LABEL_MODES:
            raise RecognitionError("LogicException: Invalid label mode '%s' (expected text, expand or sgroups)"
                                   % (mode,))
        _check(_set_labels(mode.encode()))
        self._labels = mode

    def _set_abbreviations(self, abbreviations):
        if abbreviations is None:
            _check(_set_abbreviations(None))
        elif isinstance(abbreviations, dict):
            lines = []
            for name, smiles in abbreviations.items():
                if any(c.isspace() for c in str(name) + str(smiles)) or not name or not smiles:
                    raise RecognitionError("LogicException: abbreviation %r: %r is not one name and one SMILES"
                                           % (name, smiles))
                lines.append("%s %s" % (name, smiles))
            _check(_set_abbreviations("\n".join(lines).encode()))
        else:
            _check(_load_abbreviations(os.fsencode(abbreviations)))

    def _set_log(self, log):
        if log is None:
            _check(_disable_log())
            self._printer = None
            return
        if not callable(log):
            raise TypeError("log must be a callable or None")

        def printer(line):
            log(line.decode("utf-8", "replace"))

        self._printer = _PRINTER(printer)
        _check(_set_printer(self._printer))

    @property
    def labels(self):
        """The label mode: "text", "expand" or "sgroups" (settable; the
        profile's while it is not set)."""
        if self._labels is None:
            return "text" if self._profile == "classic" else "sgroups"
        return self._labels

    @labels.setter
    def labels(self, mode):
        with self._session():
            self._set_label_mode(mode)

    @property
    def profile(self):
        """The profile: "standard" or "classic" (settable)."""
        return self._profile

    @profile.setter
    def profile(self, name):
        if name not in PROFILES:
            raise RecognitionError("LogicException: Unknown profile '%s' (expected classic or standard)" % (name,))
        with self._session():
            _check(_set_profile(name.encode()))
            self._profile = name
            if self._labels is None:
                # read() may have set the former profile's mode explicitly.
                _check(_set_labels(self.labels.encode()))

    # -- recognition ----------------------------------------------------------

    def _molfile(self):
        _check(_recognize())
        return self._saved()

    def _saved(self):
        buf = ctypes.c_void_p()
        length = ctypes.c_int()
        _check(_save_buffer(ctypes.byref(buf), ctypes.byref(length)))
        try:
            # The buffer holds the text without its final line feed.
            text = ctypes.string_at(buf.value, length.value - 1).decode("ascii", "replace")
        finally:
            _free_buffer(buf)
        return text + "\n"

    def _load(self, source, page):
        """Loads `source` into the current session (see recognize)."""
        page = int(page)
        # Bytes are a file's contents when they start as one; else a path.
        contents = isinstance(source, (bytearray, memoryview)) or (isinstance(source, bytes) and
                                                                   _is_picture(source))
        if contents:
            data = bytes(source)
            _check(_load_page_buffer(data, len(data), page))
            return
        pil = _pil_image(source)
        if pil is not None:
            data = _pil_to_png(pil)
            _check(_load_page_buffer(data, len(data), page))
            return
        if hasattr(source, "__array_interface__"):
            if page != 0:
                raise RecognitionError("LogicException: Page %d is out of range (the file has 1 page)" % page)
            grey, w, h = _array_to_grey(source)
            _check(_load_raw(grey, w, h))
            return
        _check(_load_page_file(os.fsencode(source), page))

    def recognize(self, source, page=0):
        """Recognizes a picture, given as a path (str, bytes path or
        os.PathLike), as a file's contents (bytes starting with a picture
        format's signature, bytearray, memoryview), as a numpy array (grey
        2-D, or RGB / RGBA 3-D, 8 or 16 bits) or as a PIL image.  Files are
        PNG, JPEG, TIFF, GIF, BMP, WebP or PBM/PGM/PPM; `page` picks a TIFF
        page or an animation frame (0 for the first).  Returns the molfile
        text (ending in "M  END\\n")."""
        with self._session():
            self._load(source, page)
            return self._molfile()

    def read(self, source, page=0, all=False, dpi=300):
        """Recognizes a picture as recognize() takes it and returns a Result:
        .molfile (in this recognizer's label mode), .smiles() (RDKit's
        canonical SMILES of the molfile with labels expanded), .pages (the
        file's number of pictures), .confidence (the estimated probability
        that the structure is exactly right), .variant (the reading kept),
        .box and .structures.  With `all` every drawing of the picture is
        found and read on its own: .structures lists them in reading order
        (rows from the top, left to right) and the Result itself is the
        first (an empty molfile when there is none).  A PDF (a path or its
        bytes) is read a page at a time, rendered at `dpi`."""
        with self._session():
            pages = self._load_any(source, page, dpi)
            _check(_set_find_all(1 if all else 0))
            try:
                _check(_recognize())
            finally:
                _set_find_all(0)
            count = ctypes.c_int()
            _check(_structure_count(ctypes.byref(count)))
            structures = [self._structure(k, page, pages) for k in range(count.value)]
            if count.value > 0:
                _check(_select_structure(0))
                first = structures[0]
                return Result(first.molfile, first.confidence, first.variant, pages, first._expanded, first.box,
                              page, structures)
            molfile, confidence, variant, expanded = self._reading()
        return Result(molfile, confidence, variant, pages, expanded, None, page, structures)

    def read_document(self, source, pages=None, dpi=300):
        """Every structure of every page of a PDF, TIFF or other picture file
        (a path or its bytes), as a list of Results with .page and .box, in
        page order.  `pages` is a range or list of page numbers from 0
        (default every page); PDF pages are rendered at `dpi`."""
        with self._session():
            total = self._load_any(source, 0, dpi)
        chosen = range(total) if pages is None else pages
        found = []
        for p in chosen:
            found.extend(self.read(source, page=p, all=True, dpi=dpi).structures)
        return found

    def _load_any(self, source, page, dpi):
        """Loads `source` (a PDF rendered at `dpi` too) and returns the number
        of pages of its file."""
        if not _is_pdf(source):
            self._load(source, page)
            return _page_count()
        lib = _pdf_library()
        if isinstance(source, (bytes, bytearray, memoryview)) and bytes(source[:5]) == b"%PDF-":
            import tempfile
            with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
                f.write(bytes(source))
                f.flush()
                return self._load_pdf(lib, f.name.encode(), page, dpi)
        return self._load_pdf(lib, os.fsencode(source), page, dpi)

    def _load_pdf(self, lib, path, page, dpi):
        total = lib.zelkaPdfPageCount(path)
        if total < 0:
            raise RecognitionError(lib.zelkaPdfGetLastError().decode("utf-8", "replace"))
        pixels = ctypes.c_void_p()
        w, h = ctypes.c_int(), ctypes.c_int()
        if not lib.zelkaPdfRenderPage(path, int(page), float(dpi), ctypes.byref(pixels), ctypes.byref(w),
                                      ctypes.byref(h)):
            raise RecognitionError(lib.zelkaPdfGetLastError().decode("utf-8", "replace"))
        try:
            _check(_load_raw(ctypes.string_at(pixels.value, w.value * h.value), w.value, h.value))
        finally:
            lib.zelkaPdfFreePixels(pixels)
        return total

    def _reading(self):
        """The molfile, confidence, variant and expanded molfile of the
        session's selected reading."""
        molfile = self._saved()
        confidence = ctypes.c_double()
        _check(_get_confidence(ctypes.byref(confidence)))
        variant = _get_variant()
        variant = variant.decode("ascii", "replace") if variant else ""
        mode = self.labels
        if mode == "expand":
            expanded = molfile
        else:
            _check(_set_labels(b"expand"))
            try:
                expanded = self._saved()
            finally:
                _check(_set_labels(mode.encode()))
        return molfile, confidence.value, variant, expanded

    def _structure(self, index, page, pages):
        _check(_select_structure(index))
        molfile, confidence, variant, expanded = self._reading()
        box = [ctypes.c_int() for _ in range(4)]
        _check(_structure_box(index, *(ctypes.byref(b) for b in box)))
        return Result(molfile, confidence, variant, pages, expanded, tuple(b.value for b in box), page)

    def recognize_array(self, pixels, width=None, height=None):
        """Recognizes 8-bit grey pixels, 0 black to 255 white, row by row from
        the top: a 2-D array (numpy uint8 array, or any buffer of shape
        (height, width)), or a flat buffer of width * height bytes with
        `width` and `height` given.  Returns the molfile text."""
        view = memoryview(pixels)
        if view.itemsize != 1 or view.format not in ("B", "b", "c"):
            raise TypeError("pixels must be 8-bit values, not format %r" % view.format)
        if view.ndim == 2:
            h, w = view.shape
            if (width is not None and width != w) or (height is not None and height != h):
                raise ValueError("width/height %s x %s disagree with the array's shape %d x %d"
                                 % (width, height, w, h))
        elif view.ndim == 1 or view.ndim == 0:
            if width is None or height is None:
                raise ValueError("a flat buffer needs width and height")
            w, h = int(width), int(height)
            if w < 0 or h < 0 or w * h != view.nbytes:
                raise ValueError("buffer of %d bytes does not hold %s x %s pixels" % (view.nbytes, width, height))
        else:
            raise ValueError("pixels must be two-dimensional, not %d-dimensional" % view.ndim)
        data = view.tobytes()  # C order, contiguous
        with self._session():
            _check(_load_raw(data, w, h))
            return self._molfile()


    # -- what was read, in the picture's pixels ------------------------------

    def _geometry(self):
        ints = [ctypes.c_int() for _ in range(6)]
        refs = [ctypes.byref(i) for i in ints]
        _check(_result_size(*refs[:3]))
        n_atoms, n_bonds, n_labels = (i.value for i in ints[:3])
        x, y = ctypes.c_double(), ctypes.c_double()
        atoms = []
        for i in range(n_atoms):
            _check(_result_atom(i, ctypes.byref(x), ctypes.byref(y), refs[0]))
            atoms.append({"x": x.value, "y": y.value, "label": ints[0].value})
        bonds = []
        for i in range(n_bonds):
            _check(_result_bond(i, *refs[:4]))
            bonds.append(dict(zip(("begin", "end", "order", "stereo"), (v.value for v in ints[:4]))))
        labels = []
        text = ctypes.c_char_p()
        for i in range(n_labels):
            _check(_result_label(i, *refs[:5], ctypes.byref(text)))
            label = dict(zip(("x", "y", "width", "height", "atom"), (v.value for v in ints[:5])))
            label["text"] = (text.value or b"").decode("utf-8", "replace")
            labels.append(label)
        _check(_result_drawing(*refs[:4]))
        return {"atoms": atoms, "bonds": bonds, "labels": labels,
                "drawing": tuple(v.value for v in ints[:4])}

    def geometry(self):
        """What the last recognition read, in the picture's own pixels (x to
        the right, y down, pixel (c, r) covering [c, c+1) x [r, r+1)), to
        draw from: a dict with
          "atoms"   [{"x", "y", "label"}]: label is an index into "labels"
                    or -1; atom i is the molfile's atom i+1 (label mode text)
          "bonds"   [{"begin", "end", "order", "stereo"}]: atom indexes, order
                    1, 2, 3 or 4 (aromatic), stereo 0, 1 (wedge from begin)
                    or 3 (hashed wedge)
          "labels"  [{"x", "y", "width", "height", "atom", "text"}]: atom -1
                    for text attached to no atom
          "drawing" (x, y, width, height) of the drawing that was read."""
        with self._session():
            return self._geometry()

    def overlay(self, source, path=None):
        """Recognizes a PNG picture (a path or the PNG file's bytes, as
        recognize takes it) and returns an SVG of what was read drawn over
        it, the picture embedded: bonds coloured by order and stereo, atoms
        as dots, labels with the text read, a box per structure, and in red
        what was left unread (text attached to no atom, characters not read,
        bond ends without a label).  With `path` (ending in .svg) the SVG is
        also written there; for a PNG overlay use the command's --overlay."""
        if path is not None and not os.fsdecode(path).lower().endswith(".svg"):
            raise ValueError("overlay writes SVG (a path ending in .svg); the zelka command's --overlay "
                             "writes PNG too")
        if isinstance(source, (bytes, bytearray, memoryview)) and bytes(source[:8]) == _PNG_SIGNATURE:
            png = bytes(source)
        elif isinstance(source, (bytearray, memoryview)):
            png = b""
        else:
            try:
                with open(source, "rb") as f:
                    png = f.read()
            except OSError:
                raise RecognitionError("FileNotFoundException: can't open file %s" % os.fsdecode(source)) from None
        size = _png_size(png)
        if size is None:
            raise RecognitionError("LogicException: File is not in PNG format")
        with self._session():
            _check(_load_png(png, len(png)))
            _check(_recognize())
            geometry = self._geometry()
        svg = overlay_svg(geometry, size[0], size[1], png)
        if path is not None:
            with open(path, "w", encoding="utf-8") as f:
                f.write(svg)
        return svg


_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_SIGNATURES = (_PNG_SIGNATURE, b"\xff\xd8\xff", b"II*\0", b"MM\0*", b"II+\0", b"MM\0+", b"GIF87a", b"GIF89a", b"BM")


def _is_picture(data):
    """Whether bytes start as a picture file the library reads (else they are
    taken for a path)."""
    if data.startswith(_SIGNATURES):
        return True
    if data[:4] == b"RIFF" and data[8:12] == b"WEBP":
        return True
    return len(data) > 2 and data[:1] == b"P" and data[1:2] in b"123456" and data[2:3] in b" \t\r\n#"


def _pil_image(source):
    """The PIL image `source` is, or None (PIL is optional and not imported
    here unless the caller has)."""
    import sys
    module = sys.modules.get("PIL.Image")
    if module is not None and isinstance(source, module.Image):
        return source
    return None


def _pil_to_png(image):
    """A PIL image as PNG bytes, which the library reads as it reads files
    (colour to luma, alpha over white)."""
    import io
    if image.mode not in ("1", "L", "LA", "P", "PA", "RGB", "RGBA", "I;16", "I"):
        image = image.convert("RGBA" if "A" in image.mode else "RGB")
    buf = io.BytesIO()
    image.save(buf, format="PNG")
    return buf.getvalue()


def _array_to_grey(array):
    """A numpy array as (grey bytes, width, height): 2-D grey or 3-D with 1, 3
    or 4 channels (RGB, RGBA; alpha over white), 8 or 16 bits or bool."""
    import numpy
    a = numpy.asarray(array)
    if a.dtype == numpy.bool_:
        a = a.astype(numpy.uint8) * 255
    elif a.dtype == numpy.uint16:
        a = (a.astype(numpy.float64) / 65535.0 * 255.0).astype(numpy.uint8)
    elif a.dtype != numpy.uint8:
        raise TypeError("pixels must be uint8, uint16 or bool, not %s" % a.dtype)
    if a.ndim == 3 and a.shape[2] == 1:
        a = a[:, :, 0]
    if a.ndim == 3 and a.shape[2] in (3, 4):
        f = a.astype(numpy.float32)
        grey = numpy.floor(f[:, :, 0] * numpy.float32(0.299) + f[:, :, 2] * numpy.float32(0.114)
                           + f[:, :, 1] * numpy.float32(0.587))
        if a.shape[2] == 4:
            alpha = f[:, :, 3] / numpy.float32(255)
            grey = numpy.floor(grey * alpha + (1 - alpha) * 255)
        a = grey.astype(numpy.uint8)
    if a.ndim != 2:
        raise ValueError("pixels must be 2-D grey or 3-D with 1, 3 or 4 channels, not of shape %s" % (a.shape,))
    h, w = a.shape
    return numpy.ascontiguousarray(a).tobytes(), w, h




def _png_size(png):
    if len(png) < 24 or png[:8] != _PNG_SIGNATURE or png[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", png[16:24])


# The same colours as the command's overlays and review pages.
_COLOURS = {"single": "#1e63d0", "double": "#0a8a3a", "triple": "#7b1fa2", "aromatic": "#e07b00",
            "wedge": "#00838f", "atom": "#262626", "label": "#0a8a3a", "warning": "#e5002b", "box": "#808080"}


def _escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def overlay_svg(geometry, width, height, png=None):
    """The SVG of a geometry (Recognizer.geometry()) over a picture of
    width x height pixels, with the picture's PNG bytes embedded when given."""
    atoms, bonds, labels = geometry["atoms"], geometry["bonds"], geometry["labels"]
    lengths = sorted(math.hypot(atoms[b["end"]]["x"] - atoms[b["begin"]]["x"],
                                atoms[b["end"]]["y"] - atoms[b["begin"]]["y"]) for b in bonds)
    bond = lengths[len(lengths) // 2] if lengths else 40.0
    stroke, dot, gap = max(1.2, bond * 0.045), max(2.0, bond * 0.07), max(2.0, bond * 0.08)
    c = _COLOURS
    out = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           'width="%d" height="%d" viewBox="0 0 %d %d">' % (width, height, width, height),
           "<style>text{font-family:sans-serif}</style>"]
    if png:
        out.append('<image width="%d" height="%d" xlink:href="data:image/png;base64,%s"/>'
                   % (width, height, base64.b64encode(png).decode("ascii")))
    degree = [0] * len(atoms)
    neighbours = [[] for _ in atoms]
    for b in bonds:
        degree[b["begin"]] += 1
        degree[b["end"]] += 1
        neighbours[b["begin"]].append(b["end"])
        neighbours[b["end"]].append(b["begin"])
    # A box around each connected piece, its atoms and their labels.
    pad, seen = max(3.0, bond * 0.15), [False] * len(atoms)
    out.append('<g fill="none" stroke="%s" stroke-dasharray="%.1f %.1f">' % (c["box"], gap * 2, gap))
    for start in range(len(atoms)):
        if seen[start]:
            continue
        seen[start], stack, xs, ys = True, [start], [], []
        while stack:
            a = stack.pop()
            xs += [atoms[a]["x"] - pad, atoms[a]["x"] + pad]
            ys += [atoms[a]["y"] - pad, atoms[a]["y"] + pad]
            if atoms[a]["label"] >= 0:
                lb = labels[atoms[a]["label"]]
                xs += [lb["x"] - pad, lb["x"] + lb["width"] + pad]
                ys += [lb["y"] - pad, lb["y"] + lb["height"] + pad]
            for n in neighbours[a]:
                if not seen[n]:
                    seen[n] = True
                    stack.append(n)
        out.append('<rect class="structure" x="%.1f" y="%.1f" width="%.1f" height="%.1f"/>'
                   % (min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)))
    out.append("</g>")
    out.append('<g stroke-width="%.1f" stroke-linecap="round" opacity="0.80">' % stroke)
    for b in bonds:
        p, q = atoms[b["begin"]], atoms[b["end"]]
        length = math.hypot(q["x"] - p["x"], q["y"] - p["y"]) or 1.0
        nx, ny = -(q["y"] - p["y"]) / length, (q["x"] - p["x"]) / length
        if b["stereo"]:
            kind = "wedge" if b["stereo"] == 1 else "hashed"
            out.append('<polygon class="bond %s" fill="%s" points="%.1f,%.1f %.1f,%.1f %.1f,%.1f"/>'
                       % (kind, c["wedge"], p["x"], p["y"], q["x"] + nx * gap, q["y"] + ny * gap,
                          q["x"] - nx * gap, q["y"] - ny * gap))
            continue
        order = b["order"]
        colour = c[{2: "double", 3: "triple", 4: "aromatic"}.get(order, "single")]
        offsets = {2: (-gap / 2, gap / 2), 3: (-gap, 0, gap)}.get(order, (0,))
        dash = ' stroke-dasharray="4 3"' if order == 4 else ""
        for off in offsets:
            out.append('<line class="bond order%d" stroke="%s"%s x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f"/>'
                       % (order, colour, dash, p["x"] + nx * off, p["y"] + ny * off, q["x"] + nx * off,
                          q["y"] + ny * off))
    out.append("</g>")
    out.append('<g fill="%s" stroke="#ffffff" stroke-width="%.1f">' % (c["atom"], max(0.8, dot * 0.3)))
    for a in atoms:
        out.append('<circle class="atom" cx="%.1f" cy="%.1f" r="%.1f"/>'
                   % (a["x"], a["y"], dot * 0.6 if a["label"] >= 0 else dot))
    out.append("</g>")
    out.append('<g fill="none" stroke="%s" stroke-width="%.1f">' % (c["warning"], stroke))
    for a, d in zip(atoms, degree):
        if d == 1 and a["label"] < 0:
            out.append('<circle class="free-end" cx="%.1f" cy="%.1f" r="%.1f"/>' % (a["x"], a["y"], dot * 2.2))
    out.append("</g>")
    for label in labels:
        unread = label["atom"] < 0 or "?" in label["text"]
        colour = c["warning" if unread else "label"]
        text = label["text"] or "?"
        font = max(9.0, min(32.0, label["height"] * 0.7))
        ty = label["y"] - font - 3 if label["y"] - font - 3 >= 0 else label["y"] + label["height"] + 1
        out.append('<g class="label%s"><rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="%s"/>'
                   '<text x="%d" y="%.1f" font-size="%.1f" fill="%s">%s</text></g>'
                   % (" unread" if unread else "", label["x"] - 1, label["y"] - 1, label["width"] + 2,
                      label["height"] + 2, colour, label["x"], ty + font * 0.9, font, colour, _escape(text)))
    out.append("</svg>\n")
    return "\n".join(out)


def recognize(source, **options):
    """One picture with a recognizer of its own: recognize(path, labels="expand")."""
    with Recognizer(**options) as rec:
        return rec.recognize(source)


def to_rdkit(molfile, sanitize=True):
    """The molfile as an RDKit molecule (RDKit is optional: ImportError
    without it).  A text-mode molfile with label atoms such as "CH3" cannot
    be read by RDKit: recognize with labels="expand" or "sgroups".  Raises
    ValueError when RDKit cannot read the text."""
    try:
        from rdkit import Chem
    except ImportError as e:
        raise ImportError("zelka.to_rdkit needs RDKit (Debian package python3-rdkit)") from e
    mol = Chem.MolFromMolBlock(molfile, sanitize=sanitize)
    if mol is None:
        hint = ""
        if "M  V30 BEGIN SGROUP" not in molfile and _has_label_text(molfile):
            hint = " (it holds label text atoms: recognize with labels='expand' or 'sgroups')"
        raise ValueError("RDKit cannot read this molfile" + hint)
    return mol


def _has_label_text(molfile):
    from rdkit import Chem
    table = Chem.GetPeriodicTable()
    elements = {table.GetElementSymbol(z) for z in range(1, 119)} | {"A", "Q", "*", "R#", "R"}
    inside = False
    for line in molfile.splitlines():
        if line.startswith("M  V30 BEGIN ATOM"):
            inside = True
        elif line.startswith("M  V30 END ATOM"):
            inside = False
        elif inside:
            fields = line.split()
            if len(fields) > 3 and fields[3] not in elements:
                return True
    return False
