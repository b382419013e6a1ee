/*
 * CInterface.cpp — the exported zelka* functions and their error boundary.
 *
 * Every guarded function is one call of `guarded`, which finds the calling
 * thread's SessionState, runs the body on it and turns any exception into
 * the return value 0 and the session's last-error text.  This is the only
 * place where exceptions stop: none may cross an extern "C" function.
 *   - the library's own family: its what() text;
 *   - std::bad_alloc: "OutOfMemoryException: ..." (a hostile picture may ask
 *     for more memory than there is);
 *   - anything else: "Exception: ..." with what we know of it.
 * A thread without a current session gets 0 and NO_SESSION_TEXT.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "zelka.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "api/RecognitionSettings.h"
#include "api/ResultGeometry.h"
#include "api/Session.h"
#include "api/SessionManager.h"
#include "api/SessionState.h"
#include "io/DebugDirectory.h"
#include "io/ImageFiles.h"
#include "io/ImageLoader.h"
#include "io/Output.h"
#include "io/Png.h"
#include "io/Scanner.h"
#include "recognition/Pages.h"
#include "recognition/Recognition.h"
#include "recognition/Variants.h"
#include "molfile/LabelMode.h"
#include "molfile/MolfileSaver.h"

using namespace zelka;

namespace
{
   const char* const NO_SESSION_TEXT =
      "LogicException: No session is current on this thread (call zelkaSetSessionId first)";

   SessionState* currentState()
   {
      ZelkaSession* s = SessionManager::current();
      return s ? s->state : nullptr;
   }

   void recordError(SessionState& state, const char* text)
   {
      state.errorText.clear();
      ArrayOutput out(state.errorText);
      out.writeStringZ(text);
   }

   // The session's label mode, as zelkaSetLabelMode stored it, or its
   // profile's when it was never set.
   LabelMode sessionLabelMode()
   {
      return parseLabelMode(getSettings().labelMode());
   }

   // The standard profile names the reading's confidence in the header's
   // comment line; classic leaves the line empty, as it always has.
   MolfileSaver saver(Output& out, const SessionState& st, LabelMode mode)
   {
      MolfileSaver s(out, mode);
      if (getSettings().getProfile() == Profile::Standard && !st.result->variant.empty())
      {
         char comment[64];
         snprintf(comment, sizeof comment, "zelka confidence %.3f", st.result->confidence);
         s.setComment(comment);
      }
      return s;
   }

   template <typename Body> int guarded(Body body)
   {
      SessionState* state = currentState();
      if (state == nullptr)
         return 0;
      // The body's own objects (open files, savers) are gone by the time the
      // text is recorded: they live inside the try block.
      try
      {
         body(*state);
         return 1;
      }
      catch (const Exception& e)
      {
         recordError(*state, e.what());
      }
      catch (const std::bad_alloc&)
      {
         recordError(*state, "OutOfMemoryException: not enough memory");
      }
      catch (const std::exception& e)
      {
         recordError(*state, Exception("%s", e.what()).what());
      }
      catch (...)
      {
         recordError(*state, "Exception: unknown error");
      }
      return 0;
   }

   const ResultGeometry& geometryOf(SessionState& st)
   {
      if (!st.geometry)
         st.geometry.reset(new ResultGeometry(ResultGeometry::of(*st.result)));
      return *st.geometry;
   }

   void checkIndex(const char* what, int index, size_t count)
   {
      if (index < 0 || (size_t)index >= count)
         throw LogicException("%s index %d out of range (the result has %d)", what, index, (int)count);
   }

   template <typename T> void put(T* out, T value)
   {
      if (out != nullptr)
         *out = value;
   }

   // A new picture: the last recognition's structures no longer describe
   // it.
   void forgetStructures(SessionState& st)
   {
      st.recognized = false;
      st.structures.clear();
      st.selected = 0;
   }

   void checkRecognized(const SessionState& st)
   {
      if (!st.recognized)
         throw LogicException("No recognition of the loaded picture yet (call zelkaRecognize first)");
   }

   void checkStructure(const SessionState& st, int index)
   {
      checkRecognized(st);
      if (index < 0 || (size_t)index >= st.structures.size())
         throw LogicException("Structure index %d out of range (the recognition found %d)", index,
                              (int)st.structures.size());
   }

   // The result of structure `index`, wherever it lives now.
   const RecognitionResult& structureResult(const SessionState& st, int index)
   {
      return index == st.selected ? *st.result : *st.structures[index].result;
   }

   void checkImageSize(long long width, long long height)
   {
      if (width < 0 || height < 0)
         throw LogicException("Invalid image size %lld x %lld", width, height);
      if (width > ZELKA_MAX_IMAGE_SIDE || height > ZELKA_MAX_IMAGE_SIDE ||
          width * height > ZELKA_MAX_IMAGE_PIXELS)
         throw LogicException("Image is too large: %lld x %lld (limits: %d pixels a side, %d pixels in all)",
                              width, height, ZELKA_MAX_IMAGE_SIDE, ZELKA_MAX_IMAGE_PIXELS);
   }
}

extern "C" {

ZELKA_API int zelkaGetConfigsCount(void)
{
   return RecognitionSettings::CONFIGS_COUNT;
}

ZELKA_API uint64_t zelkaAllocSessionId(void)
{
   try
   {
      return SessionManager::getInstance()->allocSID();
   }
   catch (...)
   {
      return 0;
   }
}

ZELKA_API void zelkaSetSessionId(uint64_t id)
{
   try
   {
      SessionManager::getInstance()->setSID(id);
      ZelkaSession* s = SessionManager::current();
      if (s != nullptr && s->state == nullptr)
         s->state = new SessionState();
   }
   catch (...)
   {
      // Nothing to report to: the thread is left without a usable session,
      // which every later call reports as such.
   }
}

ZELKA_API void zelkaReleaseSessionId(uint64_t id)
{
   try
   {
      // The released session's own record goes, whichever session is
      // current: another session's picture and result must survive.
      SessionManager* m = SessionManager::getInstance();
      ZelkaSession* s = m->find(id);
      if (s != nullptr)
      {
         delete s->state;
         s->state = nullptr;
      }
      m->releaseSID(id);
   }
   catch (...)
   {
   }
}

ZELKA_API const char* zelkaGetLastError(void)
{
   SessionState* state = currentState();
   return state ? state->errorText.c_str() : NO_SESSION_TEXT;
}

ZELKA_API int zelkaSetConfigNumber(int number)
{
   return guarded([&](SessionState&) { getSettings().initConfig(number); });
}

ZELKA_API int zelkaSetBinarizationLevel(int level)
{
   return guarded([&](SessionState&) { getSettings().setBinarizationLevel(level); });
}

ZELKA_API int zelkaSetFilter(const char* name)
{
   return guarded([&](SessionState&) { getSettings().setFilter(name); });
}

ZELKA_API int zelkaSetProfile(const char* name)
{
   return guarded([&](SessionState&) { getSettings().setProfile(name); });
}

ZELKA_API int zelkaSetLabelMode(const char* mode)
{
   return guarded([&](SessionState&) {
      // parseLabelMode refuses a null or unknown name before anything is
      // set.
      parseLabelMode(mode);
      getSettings().setString("LabelMode", mode);
   });
}

ZELKA_API int zelkaLoadPngImageFromFile(const char* path)
{
   return guarded([&](SessionState& st) {
      if (path == nullptr)
         throw NullPointerException("path is null");
      forgetStructures(st);
      ImageFiles::loadImageFromFile(st.image, path);
      st.imagePages = 1;
   });
}

ZELKA_API int zelkaLoadPngImageFromBuffer(const char* data, int length)
{
   return guarded([&](SessionState& st) {
      if (data == nullptr)
         throw NullPointerException("PNG data is null");
      if (length < 8)
         throw LogicException("PNG data too short: %d bytes", length);
      BufferScanner scanner(data, length);
      PngLoader loader(scanner);
      forgetStructures(st);
      st.image.clear();
      loader.loadImage(st.image);
      st.imagePages = 1;
   });
}

ZELKA_API int zelkaLoadImagePageFromFile(const char* path, int page)
{
   return guarded([&](SessionState& st) {
      int pages = 0;
      forgetStructures(st);
      ImageLoader::loadFromFile(st.image, path, page, pages);
      st.imagePages = pages;
   });
}

ZELKA_API int zelkaLoadImagePageFromBuffer(const char* data, int length, int page)
{
   return guarded([&](SessionState& st) {
      if (data == nullptr)
         throw NullPointerException("image data is null");
      if (length < 0)
         throw LogicException("Invalid image data length %d", length);
      int pages = 0;
      forgetStructures(st);
      ImageLoader::loadFromBuffer(st.image, (const unsigned char*)data, (size_t)length, page, pages);
      st.imagePages = pages;
   });
}

ZELKA_API int zelkaLoadImageFromFile(const char* path)
{
   return zelkaLoadImagePageFromFile(path, 0);
}

ZELKA_API int zelkaLoadImageFromBuffer(const char* data, int length)
{
   return zelkaLoadImagePageFromBuffer(data, length, 0);
}

ZELKA_API int zelkaGetImagePageCount(void)
{
   SessionState* state = currentState();
   return state ? state->imagePages : 0;
}

ZELKA_API int zelkaLoadGreyscaleRawImage(const char* pixels, int width, int height)
{
   return guarded([&](SessionState& st) {
      checkImageSize(width, height);
      long long n = (long long)width * height;
      if (n > 0 && pixels == nullptr)
         throw NullPointerException("pixels are null");
      forgetStructures(st);
      st.image.clear();
      st.image.init(width, height);
      if (n > 0)
         memcpy(st.image.data(), pixels, (size_t)n);
      st.imagePages = 1;
   });
}

namespace
{
   // The dictionary is parsed whole before it replaces the session's: a
   // malformed line leaves the earlier dictionary in place.
   void replaceAbbreviations(SessionState& st, const std::string& text)
   {
      AbbreviationDictionary read;
      read.read(text);
      st.abbreviations = read;
   }
}

ZELKA_API int zelkaSetAbbreviations(const char* text)
{
   return guarded([&](SessionState& st) { replaceAbbreviations(st, text != nullptr ? text : ""); });
}

ZELKA_API int zelkaLoadAbbreviationsFromFile(const char* path)
{
   return guarded([&](SessionState& st) {
      if (path == nullptr)
         throw NullPointerException("path is null");
      std::string text;
      FileScanner(path).readAll(text);
      replaceAbbreviations(st, text);
   });
}

ZELKA_API int zelkaSavePngImageToFile(const char* path)
{
   return guarded([&](SessionState& st) {
      if (path == nullptr)
         throw NullPointerException("path is null");
      if (st.image.isInit() && st.image.getWidth() > 0 && st.image.getHeight() > 0)
         ImageFiles::saveImageToFile(st.image, path);
   });
}

ZELKA_API int zelkaRecognize(void)
{
   return guarded([&](SessionState& st) {
      // A failed recognition leaves no result behind: saving then writes
      // an empty molecule, never a half-made or an earlier one.  Emptying
      // allocates nothing, so it cannot fail itself; it comes first, before
      // anything that can.
      st.result->molecule.clear();
      st.result->measured = Measurements();
      st.result->diagnostics = Diagnostics();
      st.result->symbols.clear();
      st.geometry.reset();
      st.result->confidence = 0.0;
      st.result->variant.clear();
      forgetStructures(st);
      RecognitionSettings& settings = getSettings();
      const RecognitionParams params = settings.recognitionParams();
      std::unique_ptr<DebugDirectory> debug;
      if (settings["DebugSession"].boolValue)
         debug.reset(new DebugDirectory("output"));
      if (st.findAll)
      {
         std::vector<PageStructure> found = recognizePage(st.image, params, getLog());
         if (!found.empty())
         {
            st.result = std::move(found[0].result);
            settings.publish(st.result->measured);
         }
         else
            st.result.reset(new RecognitionResult());
         st.structures = std::move(found);
      }
      else
      {
         st.result = recognizeBest(st.image, params, getLog(), debug.get());
         settings.publish(st.result->measured);
         if (st.result->molecule.getSkeleton().getVerticesCount() > 0)
         {
            st.structures.resize(1);
            st.structures[0].box = resultBox(*st.result);
         }
      }
      st.recognized = true;
   });
}

ZELKA_API int zelkaSaveMolToFile(const char* path)
{
   return guarded([&](SessionState& st) {
      if (path == nullptr)
         throw NullPointerException("path is null");
      // The mode is checked before the file is made.
      const LabelMode mode = sessionLabelMode();
      AbbreviationScope abbreviations(&st.abbreviations);
      FileOutput out("%s", path);
      saver(out, st, mode).saveMolecule(st.result->molecule);
      out.close();
   });
}

ZELKA_API int zelkaSaveMolToBuffer(char** buffer, int* length)
{
   return guarded([&](SessionState& st) {
      if (buffer == nullptr || length == nullptr)
         throw NullPointerException("buffer or length is null");
      const LabelMode mode = sessionLabelMode();
      AbbreviationScope abbreviations(&st.abbreviations);
      ArrayOutput out(st.molfileText);
      saver(out, st, mode).saveMolecule(st.result->molecule);
      // The text ends in the line feed after "M  END"; the host gets it
      // without that line feed, NUL-terminated, and its length plus one.
      size_t n = st.molfileText.size();
      char* copy = new char[n];
      memcpy(copy, st.molfileText.data(), n);
      copy[n - 1] = 0;
      *buffer = copy;
      *length = (int)n;
   });
}

ZELKA_API int zelkaGetConfidence(double* confidence)
{
   return guarded([&](SessionState& st) {
      if (confidence == nullptr)
         throw NullPointerException("confidence is null");
      *confidence = st.result->confidence;
   });
}

ZELKA_API const char* zelkaGetVariant(void)
{
   SessionState* state = currentState();
   return state ? state->result->variant.c_str() : nullptr;
}

ZELKA_API void zelkaFreeBuffer(char* buffer)
{
   delete[] buffer;
}

ZELKA_API int zelkaGetSessionSpecificData(void** out)
{
   return guarded([&](SessionState& st) {
      if (out != nullptr)
         *out = st.hostData;
   });
}

ZELKA_API int zelkaSetSessionSpecificData(void* data)
{
   return guarded([&](SessionState& st) { st.hostData = data; });
}

ZELKA_API int zelkaDisableLog(void)
{
   return guarded([&](SessionState&) { getLog().setPrinter(nullptr); });
}

ZELKA_API int zelkaSetLogPrinter(void (*printer)(const char*))
{
   return guarded([&](SessionState&) { getLog().setPrinter(printer); });
}

ZELKA_API int zelkaGetResultSize(int* atoms, int* bonds, int* labels)
{
   return guarded([&](SessionState& st) {
      const ResultGeometry& g = geometryOf(st);
      put(atoms, (int)g.atoms.size());
      put(bonds, (int)g.bonds.size());
      put(labels, (int)g.labels.size());
   });
}

ZELKA_API int zelkaGetResultAtom(int index, double* x, double* y, int* label)
{
   return guarded([&](SessionState& st) {
      const ResultGeometry& g = geometryOf(st);
      checkIndex("Atom", index, g.atoms.size());
      const ResultGeometry::Atom& a = g.atoms[index];
      put(x, a.x);
      put(y, a.y);
      put(label, a.label);
   });
}

ZELKA_API int zelkaGetResultBond(int index, int* begin, int* end, int* order, int* stereo)
{
   return guarded([&](SessionState& st) {
      const ResultGeometry& g = geometryOf(st);
      checkIndex("Bond", index, g.bonds.size());
      const ResultGeometry::Bond& b = g.bonds[index];
      put(begin, b.begin);
      put(end, b.end);
      put(order, b.order);
      put(stereo, b.stereo);
   });
}

ZELKA_API int zelkaGetResultLabel(int index, int* x, int* y, int* width, int* height, int* atom,
                                  const char** text)
{
   return guarded([&](SessionState& st) {
      const ResultGeometry& g = geometryOf(st);
      checkIndex("Label", index, g.labels.size());
      const ResultGeometry::Label& l = g.labels[index];
      put(x, l.x);
      put(y, l.y);
      put(width, l.width);
      put(height, l.height);
      put(atom, l.atom);
      put(text, l.text.c_str());
   });
}

ZELKA_API int zelkaSetFindAllStructures(int enabled)
{
   return guarded([&](SessionState& st) { st.findAll = enabled != 0; });
}

ZELKA_API int zelkaGetStructureCount(int* count)
{
   return guarded([&](SessionState& st) {
      if (count == nullptr)
         throw NullPointerException("count is null");
      checkRecognized(st);
      *count = (int)st.structures.size();
   });
}

ZELKA_API int zelkaSelectStructure(int index)
{
   return guarded([&](SessionState& st) {
      checkStructure(st, index);
      if (index == st.selected)
         return;
      // Swapping moves no picture data, so it cannot fail half way.
      std::swap(st.result, st.structures[st.selected].result);
      std::swap(st.result, st.structures[index].result);
      st.selected = index;
      st.geometry.reset();
   });
}

ZELKA_API int zelkaGetStructureBox(int index, int* x, int* y, int* width, int* height)
{
   return guarded([&](SessionState& st) {
      checkStructure(st, index);
      const Rectangle& box = st.structures[index].box;
      put(x, box.x);
      put(y, box.y);
      put(width, box.width);
      put(height, box.height);
   });
}

ZELKA_API int zelkaGetStructureConfidence(int index, double* confidence)
{
   return guarded([&](SessionState& st) {
      if (confidence == nullptr)
         throw NullPointerException("confidence is null");
      checkStructure(st, index);
      *confidence = structureResult(st, index).confidence;
   });
}

ZELKA_API int zelkaGetResultDrawingBox(int* x, int* y, int* width, int* height)
{
   return guarded([&](SessionState& st) {
      const ResultGeometry& g = geometryOf(st);
      put(x, g.drawingX);
      put(y, g.drawingY);
      put(width, g.drawingWidth);
      put(height, g.drawingHeight);
   });
}

}
