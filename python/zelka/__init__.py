"""zelka — optical chemical structure recognition from Python.

A picture of a 2-D structure drawing goes in, an MDL molfile (V3000) comes
out.  This package drives the C library ``libzelka.so`` through ctypes::

    import zelka

    rec = zelka.Recognizer(labels="expand")     # one session
    molfile = rec.recognize("drawing.png")      # path, or PNG bytes
    mol = zelka.to_rdkit(molfile)               # needs RDKit

``labels`` says how a label of several atoms (CH3, COOH, OMe) is written:
``"text"`` keeps it as one atom spelling the label (what drawing programs
show, but RDKit refuses such a molfile), ``"expand"`` writes its atoms and
bonds, ``"sgroups"`` does the same and adds a superatom S-group naming the
label.  Use ``"expand"`` or ``"sgroups"`` for toolkits.

Threads: each Recognizer owns one library session and makes it current on
the calling thread for every call, so one Recognizer per thread runs in
parallel (the library releases the GIL while it works).  A Recognizer used
from a second thread while a call is running refuses with RecognitionError
instead of corrupting the session.

The library is found through the environment variable ZELKA_LIBRARY (a path
to libzelka.so), else next to where the build or the install put this
package, else by the system's loader.
"""
import ctypes
import ctypes.util
import os
import threading

__all__ = ["Recognizer", "RecognitionError", "recognize", "to_rdkit", "LABEL_MODES", "library_path"]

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
_load_file = _declare("zelkaLoadPngImageFromFile", ctypes.c_int, ctypes.c_char_p)
_load_png = _declare("zelkaLoadPngImageFromBuffer", ctypes.c_int, ctypes.c_char_p, ctypes.c_int)
_load_raw = _declare("zelkaLoadGreyscaleRawImage", ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_int)
_recognize = _declare("zelkaRecognize", ctypes.c_int)
_save_buffer = _declare("zelkaSaveMolToBuffer", ctypes.c_int, ctypes.POINTER(ctypes.c_void_p),
                        ctypes.POINTER(ctypes.c_int))
_free_buffer = _declare("zelkaFreeBuffer", None, ctypes.c_void_p)
_disable_log = _declare("zelkaDisableLog", ctypes.c_int)
_set_printer = _declare("zelkaSetLogPrinter", ctypes.c_int, _PRINTER)
configs_count = _declare("zelkaGetConfigsCount", ctypes.c_int)()


def _check(ok):
    if not ok:
        raise RecognitionError(_last_error().decode("utf-8", "replace"))


class Recognizer:
    """One recognition session.

    profile       "standard" (default: where improvements land) or "classic"
                  (the algorithm of the first versions, exactly)
    config        built-in configuration 0..4
    filter        pre-filter "blur", "sharp" or None/"none"
    binarization  binarization level 0..255, or None for the configuration's
    labels        "text" (default), "expand" or "sgroups" (see the module doc)
    log           None to keep the library quiet, or a callable that gets each
                  log line (str, ending in a line feed) on the calling thread

    Invalid values raise RecognitionError with the library's text.  Use it
    as a context manager, or call close(), to release the session at once.
    """

    def __init__(self, config=0, filter=None, binarization=None, labels="text", log=None, profile="standard"):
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
                self._set_label_mode(labels)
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
        """The label mode: "text", "expand" or "sgroups" (settable)."""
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

    # -- recognition ----------------------------------------------------------

    def _molfile(self):
        _check(_recognize())
        buf = ctypes.c_void_p()
        length = ctypes.c_int()
        _check(_save_buffer(ctypes.byref(buf), ctypes.byref(length)))
        try:
            # The buffer holds the text without its final line feed.
            text = ctypes.string_at(buf.value, length.value - 1).decode("ascii", "replace")
        finally:
            _free_buffer(buf)
        return text + "\n"

    def recognize(self, source):
        """Recognizes a PNG picture, given as a path (str, bytes path or
        os.PathLike) or as the PNG file's contents (bytes, bytearray,
        memoryview).  Returns the molfile text (ending in "M  END\\n")."""
        if isinstance(source, (bytes, bytearray, memoryview)) and bytes(source[:8]) == b"\x89PNG\r\n\x1a\n":
            data = bytes(source)
            with self._session():
                _check(_load_png(data, len(data)))
                return self._molfile()
        if isinstance(source, (bytearray, memoryview)):
            raise RecognitionError("LogicException: File is not in PNG format")
        path = os.fsencode(source)
        with self._session():
            _check(_load_file(path))
            return self._molfile()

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
